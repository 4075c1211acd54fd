// A numbered message formatted into a caller's buffer, as front-end methods hand message texts
// back to their windows instead of writing them to the log.
#pragma once

namespace qor {

// Message (set, number) formatted with its arguments into buf (room bytes, NUL-terminated, cut
// to fit); the formatted length, or -1 when the catalogue has no such message (buf empty).
int xpmstr(char* buf, int room, int set, int number, ...);

}  // namespace qor
