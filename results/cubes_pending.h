// Stand-in for the cubes of a run's output, which the cube work of the results replaces: a
// run that asks for cubes (option CUBE) is told that they are not available and goes on.
#pragma once

namespace qor {

struct RSKCON;
struct RSKOUT;

// Creates the cubes of the run's output; 0 after the note.
int create_cubes(RSKCON* con, RSKOUT* output);

// The cube writer's marks around a crossing of the run's cells: rskhcb1 finds the crossing's
// hierarchy and selects its table, rskhcb2 closes the table. No output has a cube writer yet,
// so there is no table to select or close; 0.
int rskhcb1(RSKCON* con, void* cube_writer);
int rskhcb2(RSKCON* con, void* cube_writer);

}  // namespace qor
