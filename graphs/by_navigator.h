// The BY-group navigator: opens one data set member, splits its observations into BY groups
// (runs of equal BY values), keeps the sorted distinct values of every BY variable, moves by
// group or by one variable's value, and reads the X variables of the current group.
#pragma once
#include <cstdint>

#include "host/dataset.h"
#include "host/pool.h"
#include "support/value_sets.h"

namespace qor {

constexpr int kZbyRidSize = 24;
constexpr int kZbyLineMax = 1024;
constexpr int kZbyNameMax = 32;
constexpr int kZbyNumericSize = 12;  // a numeric BY value is held as its formatted text
constexpr int kZbyNoFormat = 99;

// Action codes of zbynav1 and zbynavp.
constexpr int kZbyFirst = 1, kZbyLast = 2, kZbyNext = 3, kZbyPrev = 4, kZbyTotal = 5, kZbyReset = 6,
              kZbySet = 7;

// Results besides 0: 1 no group found, 2 at the first, 3 at the last, 5 no total, 9 no BY
// variable, 100 error state, 110 not positioned, 120 no X variable, 130 wrong type, 150 data
// not usable, 160 open or binding failed, 170 memory, 180 bad argument, 9999 internal error.
constexpr int kZbyErrorState = 100;
constexpr int kZbyInternal = 9999;

struct ZBYDSVAR {
  XVDESC desc;
  short role;    // -1 excluded, 0 BY, 1 X
  short xindex;  // position among the X variables
};

struct ZBYVAR {
  short name_length;
  char name[kZbyNameMax + 1];
  XVDESC desc;
  short number;
  short Type;
  short NValues;
  short Size;
  char* values;
  int Offset;
  char* keypos;
  ZVALSET* valset;
  double numvalue;
  int format;
  short total, first, last, prev, current;
};

struct BYNAV_INFO {
  short name_length;
  char name[kZbyNameMax + 1];
  char* values;
  short Type;
  short NValues;
  short ValSize;
  short total;
  short Index;
};

struct ZBYGROUP {
  ZTRENODE* left;
  ZTRENODE* right;
  short balance;
  ZBYGROUP* next;
  ZBYGROUP* prev;
  char rid[kZbyRidSize];
  int number;
  int first_obs;
  int nobs;
};

struct ZBYKEYS {
  int ngroups;
  short key_length;
  short* sizes;
  char** keys;
};

struct ZBYNAV {
  QORPOOL* pool;
  int ErrorFlag;
  int SetupFlag;
  int PosFlag;
  int ExclFlag;
  XODS* ds;
  XVSEL* xget;
  XVSEL* byget;
  int NVar;
  ZBYDSVAR* vars;
  int Nby;
  int NNumBy;
  ZBYVAR* by;
  BYNAV_INFO* info;
  ZBYKEYS keys;
  int Size;
  char* lastkey;
  char* BYValue;
  int MaxObs;
  int TotObs;
  int NBYGroups;
  ZBYGROUP* firstgroup;
  ZBYGROUP* lastgroup;
  ZTRENODE* root;
  ZBYGROUP* probe;
  char* nextfree;
  int BySize;
  int nfree;
  int Offset;
  char rid[kZbyRidSize];
  int CurNObs;
  ZBYGROUP* curgroup;
  ZBYGROUP* prevgroup;
  int NX;
  int NNumX;
  int NCharX;
  short* xvarnums;
  double* numbuf;
  char* charbuf;
  double* numstore;
  char* charstore;
  double** numout;
  char** charout;
  short* charlen;
  char BYLine[kZbyLineMax + 1];
  int BYLineLen;
};

[[nodiscard]] int zbynavo(ZBYNAV** result, const char* libref, short member_length,
                          const char* member, int exclusion, char* label);
// Closes the navigator and frees it: a close of what was only read, not nodiscard.
int zbynavc(ZBYNAV* nav);
// Why the last zbynavo of this thread failed: kZbyOpenOk when it did not (or was not called
// since zbynav_forget_open_cause), else the cause.
constexpr int kZbyOpenOk = 0, kZbyOpenNoLibrary = 1, kZbyOpenNoMember = 2, kZbyOpenNotData = 3,
              kZbyOpenDamaged = 4, kZbyOpenNoObservations = 5, kZbyOpenTooFewVariables = 6,
              kZbyOpenOther = 7;
// The cause (a value of the list above, not a status to check).
int zbynav_open_cause();
void zbynav_forget_open_cause();
// The host status of the member open that failed with kZbyOpenOther (0 for the other causes).
// zbynavo logs no message of its own for a failed member open: its caller reports the cause once,
// as the failure of the graph or as a data set left out of it.
[[nodiscard]] int zbynav_open_status();
[[nodiscard]] int zbynavv(ZBYNAV* nav, short name_length, const char* name, int type, int role,
                          int required, XVDESC* desc);
[[nodiscard]] int zbynavb(ZBYNAV* nav, int* nby, BYNAV_INFO** info, ZBYKEYS** keys);
[[nodiscard]] int zbynav1(ZBYNAV* nav, int index, int action, int value, int* nobs, int* group,
                          char** byline, int* byline_length);
[[nodiscard]] int zbynavp(ZBYNAV* nav, int action, int* nobs, int* group, char** byline,
                          int* byline_length);
[[nodiscard]] int zbynavg(ZBYNAV* nav, int* nobs, int* group, int nnum, double*** numout, int nchar,
                          char*** charout);
[[nodiscard]] int zbynavt(ZBYNAV* nav, int index);
void zbynavd(ZBYNAV* nav);

// In-order walk of a tree: each call with the root returns the next node, null at the end.
ZTRENODE* ztreord(ZTRENODE* root);

}  // namespace qor
