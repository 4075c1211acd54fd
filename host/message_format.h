// A numbered message formatted into a caller's buffer, as front-end methods hand message texts
// back to their windows instead of writing them to the log.
#pragma once

namespace qor {

// Message (set, number) formatted with its arguments into buf (room bytes, NUL-terminated, cut
// to fit); the formatted length, or -1 when the catalogue has no such message (buf empty).
int xpmstr(char* buf, int room, int set, int number, ...);
// The same without the level prefix ("ERROR: ", "WARNING: ", "NOTE: ") that the message's
// text asks for, for a record that carries its level apart from its text (the graphs'
// messages and labels).
int xpmtext(char* buf, int room, int set, int number, ...);

}  // namespace qor
