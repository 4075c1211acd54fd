// Metadata registration of cube outputs. This host has no metadata repository and no
// registration programs, so the registration services work out what they would register (the
// cubes of a library, the repository queries, with every name quoted), log it as a note and
// change nothing. They act only while the run context's registration flag is on. Also the
// publishing keys of a cube's information map.
#pragma once

#include <string>

namespace qor {

struct RSKCON;
struct RSKOUT;

// The run context's registration flag (PROC RADA REGHCUB, the list-method front end): cube
// outputs are registered after a run and their registrations removed at termination.
void set_cube_registration(RSKCON* con, bool on);
bool cube_registration(const RSKCON* con);

// A name as a quoted literal of a repository query: in apostrophes, apostrophes doubled.
std::string repository_literal(const std::string& name);
// The query that finds a registration by name ("OBJNAME='name'") and the one that finds the
// registration of a directory by the host's identifier ("ID='A0000001.identifier'").
std::string repository_name_query(const std::string& name);
std::string repository_directory_query(const std::string& identifier);

// Registers the cube members of an output's library (its libref and directory); without an
// output, the first call that would start the registration program. The first call of a run
// context passes FIRST 2 (front end, mode 1) or 1, every later call 0. 0.
int rssrmbs(RSKCON* con, RSKOUT* output);
// Registers one cube libref.member; 0, or 1 after a message when the name "libref.member"
// is longer than 41 characters.
[[nodiscard]] int rssrmbt(RSKCON* con, const char* libref, const char* member, int member_length);
// Registers an output's library as a repository named like its libref; 0.
int rssrmbr(RSKCON* con, RSKOUT* output);
// 1 when the library (libref blank padded) holds the data sets CNTAINER and MRRGSTRY and
// MRRGSTRY has an observation, else 0.
int rssrmbx(RSKCON* con, const char* libref);
// After an output moved: the registration named like its libref takes the new directory; 0.
int rssrmbm(RSKCON* con, RSKOUT* output);
// Removes the registration of a directory; 0.
int rssrmbz(RSKCON* con, const char* path, int path_length);
// Removes the registrations named like an output's libref; 0.
int rssrmbd(RSKCON* con, RSKOUT* output);
// A repository request made when outputs are saved ("_ALL_"); 0.
int rssrmbc(RSKCON* con, const char* text, int length);
// -1 on an error, 0 when the directory is not registered, 1 with the registered name (at most
// 60 characters, NUL-terminated) in name. Without a repository no directory is registered.
[[nodiscard]] int isDirInGQTManager(RSKCON* con, const char* path, int length, char name[61]);
// Deletes every registration of a name; 0.
int deleteReposRegister(RSKCON* con, const char* name, int length);

// The information map of a cube: nothing to create on this host.
void create_information_map();
// The map's name (project name, "_" and n) into name and its publishing keys, one key=value
// line each, into text. The project is the running one (its options give the OLAP and
// domain settings), else the context's current options hold them. 0, or 1 after a message
// when a buffer is too small or a setting holds a line break (nothing is written then).
[[nodiscard]] int create_im_publish_info(RSKCON* con, char* text, int text_room, char* name,
                                         int name_room, int n);

}  // namespace qor
