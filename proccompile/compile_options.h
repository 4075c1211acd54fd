// Procedure COMPILE's PROC statement: its options and flags read from the statement text, and
// the words of the step's own statements (VAR, BY, OUTPUT), split the same way.
#pragma once
#include <string>
#include <vector>

namespace qor {

// Listing flags of the step.
struct CompileListing {
  bool source = false, program = false, dependencies = false, code = false, methods = false,
       xref = false, details = false;
};

// A data set named by an option or statement: libref (WORK when none) and member, upper case.
struct CompileDataset {
  std::string libref;
  std::string member;
  bool given() const { return !member.empty(); }
};

struct CompileOptions {
  CompileDataset data;                 // DATA=
  CompileDataset out;                  // OUT=
  std::vector<std::string> libraries;  // LIBRARY=, INLIB=, CATNAME=, LIBNAME=
  bool catalog_output = false;         // OUTLIB=, OUTCAT= or PACKAGE= given
  std::string out_libref = "WORK";     // the catalog that receives methods
  std::string out_member;
  std::string out_path;  // OUTLIB= given as a quoted directory path: the catalog's file
  std::string package;  // PACKAGE=, at most 32 characters
  std::string environment;  // ENV=, at most 1024 characters
  std::string label;        // LABEL=
  std::string model;        // MODEL=: the name the compiled program is saved under
  CompileListing listing;
  bool hide = false, purge = false;
  int debug = 0;  // DEBUG[=n]: its low byte; nonzero lists the symbol table and sets DETAILS
};

// The words of a statement: names (with their points), quoted texts with their quotes, numbers
// and the single characters = ( ) , / { } [ ] *.
std::vector<std::string> split_words(const std::string& text);
// Upper case of a word.
std::string upper(std::string text);
// A data set or catalog name: "lib.member" or "member" (library WORK); quotes removed.
CompileDataset dataset_of(const std::string& word);

// Reads the PROC COMPILE statement (its text after PROC COMPILE); 0, or 1 after a message when
// an option is not known or lacks its value.
[[nodiscard]] int read_compile_options(const std::string& text, CompileOptions* options);

}  // namespace qor
