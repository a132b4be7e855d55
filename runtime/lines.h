// Input lines and numeric fields.
//
// A line is the bytes up to the next CR LF; only that pair ends it (or LF
// alone, for a console that is a terminal). Ctrl-Z at the start of a line
// ends the source for good. Every reading error ends the program through
// IoError with the reading statement's number.
#ifndef OSKA_RUNTIME_LINES_H_
#define OSKA_RUNTIME_LINES_H_

#include <span>
#include <string_view>

#include "runtime/source.h"
#include "system/env.h"

namespace oska {

// Reads the next line of `src` into `text`: its first text.size()
// characters, blank-padded. Returns false at the end of the source.
// Fails with 3023 (no line end before the end), 3024 (longer than the
// maximum record length), 3087 (the system failed the read); the first two
// with the source's LF hint when the line holds a bare LF.
bool ReadLine(Source& src, std::span<char> text, int stmt);

// ReadLine without the padding: the line's first text.size() characters
// go to `text` and the rest of `text` is left as it was. Returns how many
// characters it stored (the line's length, at most text.size()), or -1 at
// the end of the source. The same errors as ReadLine. For a wide text that
// is trimmed at once (a typed name), it spares filling and scanning the
// blanks.
long ReadLineText(Source& src, std::span<char> text, int stmt);

// Reads the numeric field of `w` columns at column `c` (from 1) of `text`.
// Stores in `next` the column where the next item begins (c + w, or just
// after a comma that ended the field). Fails with 2519 or 2530.
float ReadRealField(std::string_view text, int c, int w, int& next, int stmt);

// The field reader itself: 0 and the value, or the error number.
struct Field {
  int error;
  float value;
  int next;
};
Field ReadField(std::string_view text, int c, int w);

}  // namespace oska

#endif  // OSKA_RUNTIME_LINES_H_
