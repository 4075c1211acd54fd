// The hold an editor window takes on the member it edits, so that two people never edit one
// member at once: the second window to open it is told who has it and browses it instead.
#pragma once
#include <string>

#include "records/edit_name.h"

namespace qor::edwin {

// Takes the hold of a window (owner) on one member (kind: "cmpsub", "model", "action", ...) of
// a catalog of a library, through an exclusively locked file "<catalog>.<entry>.<kind>._edit_"
// beside the catalog that names the holder. The system releases it when the process ends,
// whatever way it ends. A hold the owner takes replaces its hold of the same kind on another
// member. Answers 0 when the owner holds the member now (or held it already), kHoldNone when no
// hold can be made there (the library is not assigned or its directory cannot hold the file:
// the save then fails or succeeds on its own), or kHoldTaken with *holder set to who holds it
// ("NAME (process N on HOST) since DATE") when another window does.
constexpr int kHoldNone = -1, kHoldTaken = -2;
[[nodiscard]] int take_hold(const void* owner, const std::string& library,
                            const std::string& catalog, const std::string& entry,
                            const std::string& kind, std::string* holder);
// Gives back every hold of the owner (the window closes).
void release_holds(const void* owner);
// The holds a catalog operation (a copy, delete or rename of an entry, a check that stores the
// compiled member, a fit that stores its parameters) takes for its own time on each entry it
// writes, renames or deletes, so that it never changes an entry a window edits and no window
// starts editing one while it runs. Released when it goes.
class OperationHold {
 public:
  OperationHold() = default;
  OperationHold(const OperationHold&) = delete;
  OperationHold& operator=(const OperationHold&) = delete;
  ~OperationHold();
  // 0 when the operation may go on (the entry is held now, or no hold can be made there); when a
  // window holds it, logs 421/3136 (entry, member type, who has it), puts it into *line when
  // given (200 characters) and answers kHoldTaken.
  [[nodiscard]] int take(const char* library, const EditName* catalog, const EditName* entry,
                         const std::string& kind, const char* member_type, char* line = nullptr);

 private:
  char owners_[4] = {};
  int count_ = 0;
};

// The login name of the person this process runs for ("?" when the system has none).
std::string login_name();

}  // namespace qor::edwin
