// Stand-in for the OLAP cubes of a run's output: a run that asks for them (option CUBE) is
// told that they are not available and goes on.
#pragma once

namespace qor {

struct RSKCON;
struct RSKOUT;

// Creates the cubes of the run's output; 0 after the note.
int create_cubes(RSKCON* con, RSKOUT* output);

}  // namespace qor
