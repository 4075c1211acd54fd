// Code submission: the run context's submission area, through which every producer of
// generated QOR code hands it to the host's code submission service to run as a separate
// piece of work, with host options saved, set for the run and restored after it.
#pragma once
#include <cstdint>

namespace qor {

struct RSKCON;
struct QORSUBMIT;

constexpr unsigned char kOptionBoolean = 0;
constexpr unsigned char kOptionInteger = 1;
constexpr unsigned char kOptionCharacter = 2;

constexpr int kSubmitSaveRoom = 1024;   // saved texts of one submission's character options
constexpr int kSubmitLineLength = 255;  // longer lines are broken at a blank

// A host option to set while the submitted text runs.
struct SubmitOption {
  const char* name;
  long value;          // boolean or integer value
  const char* text;    // character value
  unsigned char type;  // kOptionBoolean, kOptionInteger or kOptionCharacter
};

// The value an option had before a submission: for a boolean or integer option -1 means
// "not to be restored"; for a character option a null text means the same.
struct SavedOption {
  long value;
  const char* text;
};

// The submission area of a run context (host task RISKSUBM).
struct SubmissionArea {
  unsigned char state;  // 0 nothing submitted, 1 text handed over, 2 text run
  char save_text[kSubmitSaveRoom];
  int save_capacity;
  SavedOption* saved;
  unsigned char unavailable;  // the host reported submission as unavailable
  QORSUBMIT* task;
  RSKCON* con;
};

// A new area for the run context, or null after a message.
SubmissionArea* zsubini(RSKCON* con);
// The run context that owns an area.
RSKCON* zsubcon(SubmissionArea* area);
// Submits text (length -1: NUL-terminated); runs it when run is nonzero, with the options
// set. Echo mode: 0 none, -1 the log, other values the listing. 0 or the failing code.
[[nodiscard]] int zsubmitz(const char* text, long length, SubmissionArea* area, int run, int count,
                           const SubmitOption* options, int echo);
// The entry every producer calls: flushes the output of the run context's compiled program
// and submits with the run context's SUBMIT trace setting as echo mode.
[[nodiscard]] int zsubmit(const char* text, long length, SubmissionArea* area, int run, int count,
                          const SubmitOption* options);
// Ends host submission for the area and frees it.
void zsubend(SubmissionArea* area);
// Breaks lines longer than kSubmitLineLength at a blank outside quoted strings and comments,
// in place.
void prepare_qorcode(char* text, long length);

}  // namespace qor
