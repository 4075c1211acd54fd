// Formats and informats of the host: look-up by name and kind (xfrname, vector 30), the
// split of a format text into name, width and decimals (zspltfm, vector 31) and the number
// formatter that writes a value into a fixed field with a format value (xpfs).
#pragma once

namespace qor {

namespace vector31 {
constexpr int kSlotZspltfm = 244;
}

// Kinds of look-up.
constexpr int kXfNumericFormat = 'F';       // 70
constexpr int kXfCharacterFormat = 'C';     // character formats ($...)
constexpr int kXfNumericInformat = 'I';
constexpr int kXfCharacterInformat = 'J';
// Width or decimals not written in a format text.
constexpr int kXfUnset = 0xFFFF;

struct XFRINFO {
  int value;  // the format's code (a multiple of 256; callers add the decimals)
  int min_width, max_width, default_width;
  int min_decimals, max_decimals, default_decimals;
};

// The code of format name (length bytes; 0: NUL-terminated; trailing blanks ignored) of a kind,
// with its ranges in info when info is not null; 0 when there is no such format.
int xfrname(const char* name, int length, int kind, int flags, XFRINFO* info);

// Splits text (length bytes, or NUL-terminated when 0) such as "COMMA16.2", "$CHAR10.", "8.2"
// or "DATE9." into name (upper case, NUL-terminated, room 33), width and decimals (kXfUnset
// when not written). Returns 0, or 1 when the text is not a format.
int zspltfm(const char* text, int length, char* name, int* width, int* decimals);

// Writes value into field, exactly width characters (no NUL), right-aligned, with the format
// whose value is format (an XFRINFO value plus its decimals). The format's width is the field
// width brought into the format's range; asterisks fill a field the text does not fit. A value
// that names no numeric format, such as the host's own codes below 256 for "no format given",
// writes with BEST. A missing value shows "." or its letter. Returns 0, or 99 when field is
// null or width below 1.
int xpfs(double value, int format, int width, char* field);

}  // namespace qor
