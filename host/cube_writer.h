// The host's cube writer (routine vector 416, appendage QORRAS) and the working memory of its
// callers (vector 418, slots 24 and 25). A cube is a file of class variables (dimensions) with
// their levels, analysis variables (measures) and hierarchies, each hierarchy a table of cells
// keyed by level numbers. The file format is described in docs/cube-format.md.
//
// Call order: mdopen; mddefc for every class variable, mdccmp; mddefa for every analysis
// variable, mdacmp; mdtable for every hierarchy, mdtbcmp; then, table by table, rgthier,
// mdcell for each cell, mdtbcls; mdclos. A call out of that order, or before mdopen, returns a
// writer code and changes nothing. The cube replaces the old file only at a successful mdclos;
// a cube that failed or was abandoned leaves the old file whole.
#pragma once
#include <cstdint>

namespace qor {

// The appendages that carry the two vectors, built into the platform.
constexpr int kCubeWriterVector = 416;
constexpr int kCubeMemoryVector = 418;
constexpr std::uint32_t kCubeWriterKey = 0x1001A0;  // QORRAS
constexpr std::uint32_t kCubeMemoryKey = 0x1001A2;  // QORBVRB

namespace vector416 {
constexpr int kSlotMddefc = 2;
constexpr int kSlotMdccmp = 3;
constexpr int kSlotMddefa = 4;
constexpr int kSlotMdacmp = 5;
constexpr int kSlotMdtable = 6;
constexpr int kSlotMdcell = 7;
constexpr int kSlotMdtbcmp = 8;
constexpr int kSlotMdtbcls = 9;
constexpr int kSlotMdopen = 10;
constexpr int kSlotMdclos = 11;
constexpr int kSlotRgthier = 12;
}  // namespace vector416
namespace vector418 {
constexpr int kSlotSetvmem = 24;
constexpr int kSlotFreevmem = 25;
}  // namespace vector418

// Writer codes (results of the vector 416 routines). 0 is success.
constexpr int kMdNotOpen = 4101;        // no cube is open in this writer area
constexpr int kMdOutOfOrder = 4102;     // the call is not valid at this point of the order
constexpr int kMdBadArgument = 4103;    // a null record, a bad type, a name that is blank
constexpr int kMdUnknownName = 4104;    // a hierarchy level that is no class variable
constexpr int kMdBadLevel = 4105;       // a level number outside its variable's levels
constexpr int kMdTooManyLevels = 4106;  // a hierarchy of more than kMdMaxLevels levels
constexpr int kMdDuplicateName = 4107;  // a variable or hierarchy name given twice
constexpr int kMdCountMismatch = 4108;  // fewer or more definitions than the open block said
constexpr int kMdCannotCreate = 4109;   // the file name names no library, or the file can't be made
constexpr int kMdWriteFailed = 4110;    // the cube file could not be written or renamed
constexpr int kMdAlreadyOpen = 4111;    // mdopen on an area that holds an open cube

constexpr int kMdNameLength = 32;
constexpr int kMdMaxLevels = 32;
constexpr int kMdLabelLength = 256;
// The missing-value code that declares missing_value of the open block as the missing value:
// a measure equal to it is stored as a missing cell value.
constexpr int kMdMissingDeclared = 4;
constexpr double kMdMissingValue = 1e-37;

// The writer's control area, passed first to every routine. The caller zeroes it and sets the
// session; the writer keeps its state in it from mdopen to mdclos.
struct MDAREA {
  void* session;  // the host's cube session (mdsession)
  void* writer;   // the writer's state while a cube is open
};

// The open block. Texts are blank padded.
struct MDOPEN {
  int class_count;
  int hierarchy_count;
  int analysis_count;
  char libref[8];          // library and member of the cube
  char member[32];
  char source_libref[8];   // the data set the cube is described from
  char source_member[32];
  char member_type[8];     // "DATA    "
  int missing_code;        // kMdMissingDeclared: missing_value is the missing value
  double missing_value;
  char label[kMdLabelLength];
};

// A class variable: numeric (type 1) or character (type 2), with level_count levels of
// level_width bytes each in the level sequence table passed beside it (numeric levels as their
// formatted text).
struct MDCLASS {
  char name[kMdNameLength];
  int type;
  int level_count;
  int level_width;
  char format[8];
  int format_width;
  int decimals;
  char label[kMdLabelLength];
};

// An analysis variable (a measure): one double per cell.
struct MDANALYSIS {
  char name[kMdNameLength];
  char reserved[kMdNameLength];  // blanks
  char format[8];
  int value_length;  // 8
  int format_width;
  int decimals;
  char label[kMdLabelLength];
};

// A hierarchy: its name and its levels (class variable names), outermost first.
struct MDHIER {
  int level_count;
  char name[kMdNameLength];
  int flags;  // bit 0 set
  const char (*levels)[kMdNameLength];
};

// A table of an open cube (the cells of one hierarchy), as rgthier finds it.
struct MDTABLE;

// The host's cube session: never null once the platform is loaded.
void* mdsession();

// Opening the cube, defining its class and analysis variables and its tables (hierarchies),
// each group ended by its completion call: 0, or a writer code (nothing is defined).
[[nodiscard]] int mdopen(MDAREA* area, const MDOPEN* block, const char* file_name,
                         int file_name_length, int* status);
[[nodiscard]] int mddefc(MDAREA* area, const MDCLASS* variable, const char* levels, int reserved);
[[nodiscard]] int mdccmp(MDAREA* area);
[[nodiscard]] int mddefa(MDAREA* area, const MDANALYSIS* variable);
[[nodiscard]] int mdacmp(MDAREA* area);
[[nodiscard]] int mdtable(MDAREA* area, const MDHIER* hierarchy);
[[nodiscard]] int mdtbcmp(MDAREA* area);
// The table of the hierarchy of that name (32 characters, blank padded), opened for cells;
// null when there is none or the call is out of order.
MDTABLE* rgthier(MDAREA* area, const char* name);
// Writes cells: keys holds one level number (0-based, in the order of the levels of the
// table's hierarchy) and values one double per analysis variable, for each of the cells.
// 0, or a writer code.
[[nodiscard]] int mdcell(MDAREA* area, MDTABLE* table, const int* keys, const double* values,
                         int cells);
[[nodiscard]] int mdtbcls(MDAREA* area, MDTABLE* table);
// Closes the cube: 0 writes it in place of the old file, nonzero discards it. After a cell or
// definition could not be written to the file (kMdWriteFailed) the cube is discarded and that
// code returned; refused calls (out of order, bad level, ...) wrote nothing and do not count.
[[nodiscard]] int mdclos(MDAREA* area, int discard);

// The writer's working memory: the buffers for the cells of one cube, sized from the
// variables defined so far. 0, or a writer code.
[[nodiscard]] int setvmem(MDAREA* area, void** memory);
int freevmem(MDAREA* area, void* memory);  // a free

}  // namespace qor
