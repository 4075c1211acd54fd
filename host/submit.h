// Code submission (the host's routine vector 31): a submission area accumulates program text
// and runs it through the program driver as a separate task, with host options saved, set for
// the run and restored afterwards. Areas serve one submission at a time; runs are serialised.
#pragma once

namespace qor {

struct QORSUBMIT;  // a submission area

// A host option to set while the submitted text runs.
struct XALOPTION {
  const char* name;
  unsigned char type;  // kXalBoolean, kXalInteger or kXalCharacter
  long number;         // value of a boolean or integer option
  const char* text;    // value of a character option
};
constexpr unsigned char kXalBoolean = 0;
constexpr unsigned char kXalInteger = 1;
constexpr unsigned char kXalCharacter = 2;

// Echo modes: none, the log, or (any other value) the listing.
constexpr int kXalEchoNone = 0;
constexpr int kXalEchoLog = -1;
constexpr int kXalEchoListing = 1;

// Host results: 0 success, 1 failure, 99 invalid argument.
int xalinit(QORSUBMIT** area);                                // a new, empty area
int xalbufs(QORSUBMIT* area, const char* text, long length);  // appends text (-1: up to NUL)
int xalstup(QORSUBMIT* area, int echo, int count, const XALOPTION* options);  // prepares a run
int xalproc(QORSUBMIT* area);               // runs the prepared text and waits for it
int xalstat(QORSUBMIT* area, int* status);  // status of the last run: 0 success, negative
                                            //   failure (minus the largest step code)
int xalterm(QORSUBMIT* area);               // ends the area

}  // namespace qor
