// The host object system as the engine reaches it at run-context start-up: the root object
// of a task (xobinit), whose methods are called with wobmth and take argument records, and
// the binary-table set-up of routine vector 448 (xbinit).
#pragma once

#include <cstdint>

namespace qor {

// Host objects: an object's first word is its class; a class hashes its method entries by
// (method number AND mask) and names its parent class.
struct WOBDESC {
  std::uint32_t (*routine)(void* object, void* entry_data, void* word, int argc, void** argv);
  void* word;
};
struct WOBENTRY {
  WOBENTRY* next;
  int number;
  void* data;
  WOBDESC* desc;
};
struct WOBCLASS {
  WOBCLASS* parent;
  unsigned mask;
  WOBENTRY** table;  // mask + 1 chains
};
struct WOBOBJECT {
  WOBCLASS* cls;
};

// One argument record of an object method: identifier, type and value.
struct WOBARG {
  int id;
  int type;
  const void* value;  // kWobText: the characters; kWobObjectSlot: a WOBOBJECT** to fill
  int length;         // kWobText: the number of characters
};

// Argument types.
constexpr int kWobObjectSlot = 12;
constexpr int kWobText = 20;

// The root's method that hands out a named object of a class, and its argument identifiers.
constexpr int kRootGetObject = 147;
constexpr int kArgClassName = 143;
constexpr int kArgResult = 144;
constexpr int kArgObjectName = 146;

// The root object of the object system for a task (null: the calling task).
WOBOBJECT* xobinit(void* task);

// Sets up the host's binary tables for the session; 0.
int xbinit();

}  // namespace qor

// The output delivery system (KPW). The root's method 147 with class "kpw" and name "manager"
// hands out the output manager; the manager's method 147 with class "kpw", kind "data" and a
// name makes an output data object. Method numbers of the manager and its data objects:
namespace qor {
namespace kpw {
constexpr int kGetObject = 147;      // manager: a data object (kArgClassName, kArgObjectName,
                                     // kName, kArgResult)
constexpr int kStartOutput = 435;    // manager: a procedure's output begins
constexpr int kSetTitle = 439;       // manager: kTitleLevel, kTitleJustify, kTitleLabel
constexpr int kAddColumn = 338;      // data object: one column bound to a value field
constexpr int kCloseColumns = 298;   // data object: the column list is complete
constexpr int kAddRow = 329;         // data object: a row from the bound fields
constexpr int kEndObject = 325;      // data object: no more rows
constexpr int kCloseObject = 299;    // data object: closed; its tables are written
constexpr int kTable = 422;          // manager: kDataObject, kTemplate, kTableFlag, kOutputSlot,
                                     // kLabel (its caption; optional)
constexpr int kPublish = 428;        // manager: kOutput (a table handle) is written now
constexpr int kGraph = 2826;         // manager: kName, kLabel, kTemplate, kDataObject, kTitle
constexpr int kQuerySetting = 1334;  // manager: kName (setting), kValueSlot (int*)
constexpr int kResultGraphs = 1336;  // manager: kName ("LIBREF.MEMBER" of a result data set):
                                     // its result graphs on the open HTML page

// Argument identifiers.
constexpr int kName = 149;
constexpr int kLabel = 150;
constexpr int kTitleLevel = 440;
constexpr int kTitleJustify = 148;
constexpr int kTitleLabel = 577;
constexpr int kColumnType = 339;
constexpr int kFormatName = 340;
constexpr int kFormatWidth = 341;
constexpr int kFormatDecimals = 342;
constexpr int kValueAddress = 343;
constexpr int kDataObject = 423;
constexpr int kTemplate = 424;
constexpr int kTableFlag = 425;
constexpr int kOutputSlot = 426;
constexpr int kOutput = 427;
constexpr int kTitle = 2827;
constexpr int kValueSlot = 1335;

// Argument types besides kWobText and kWobObjectSlot: an integer held in the record's length,
// a label made by kpwtxt or kpwmsg (value: a KPWLABEL*), the address of a value field.
constexpr int kInteger = 3;
constexpr int kLabelType = 66;
constexpr int kAddress = 7;

// Column types: a number (the field is a double) or a text (the field holds kTextWidth
// characters, blank-padded).
constexpr int kNumericColumn = 5;
constexpr int kTextColumn = 2;
constexpr int kTextWidth = 256;

// Statuses: an unknown template, a bad argument list, an object in the wrong state, a file
// that cannot be written.
constexpr int kStatusBadTemplate = -2;
constexpr int kStatusBadArguments = -3;
constexpr int kStatusBadState = -4;
constexpr int kStatusWriteFailed = -5;
}  // namespace kpw

// A label of the output system: a text of at most 256 characters.
struct KPWLABEL {
  int length;
  char text[256];
};

// Fills label with text (length characters; longer texts are cut at 256); 0.
int kpwtxt(KPWLABEL* label, const char* text, int length);
// Fills label with the text of message (set, number) without its level prefix; 0, or 1 when
// the catalogue has no such message (the label then holds "set/number").
int kpwmsg(KPWLABEL* label, int set, int number);

}  // namespace qor
