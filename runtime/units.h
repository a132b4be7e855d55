// Units and line control. Unit 5 is the input (the console until the deck
// is connected), unit 6 the output (standard output until opened). On unit 6
// the first character of a record selects the line control written before
// the rest of it; every other unit ends its records with CR LF.
#ifndef OSKA_RUNTIME_UNITS_H_
#define OSKA_RUNTIME_UNITS_H_

#include "runtime/lines.h"
#include "system/env.h"

namespace oska {

constexpr int kUnitIn = 5;
constexpr int kUnitOut = 6;

// The input source of unit 5.
Source& Unit5();
// Connects unit 5 to `stream` (read from its first byte). `lf_hint` is
// what a report of a line that fails for its LF line ends adds (Source).
void ConnectUnit5(sys::Stream* stream, bool lf_ends_line = false,
                  std::string_view lf_hint = {});
// Connects unit 5 to a file that could not be opened: its first read fails
// with `error`.
void RefuseUnit5(int error);

// Connects unit 6 to `stream`, first ending the pending line of its old
// destination. A null stream detaches it: its next write attaches it to
// standard output again.
void ConnectUnit6(sys::Stream* stream);

// Attaches `stream` as unit `unit` (any number but 5 and 6), for tests.
void ConnectOtherUnit(int unit, sys::Stream* stream);

// Writes one finished record of `len` characters to `unit` by the rules
// above: its line control (or line end) and its text in one write. A write
// that ends inside the line control is error 3032, one that ends inside the
// text (or the line end of another unit) 3033, raised with IoError(stmt);
// the bytes that went out before it stay written.
void EmitRecord(int unit, int stmt, const char* rec, int len);

// When the open-line flag of unit 6 is set: CR LF to its destination, flag
// cleared. Returns false when that write failed.
bool FinalLineEnd();

// The final line end for the break handler: CR LF to unit 6's descriptor
// when its line is open. Async-signal-safe.
void BreakLineEnd();

}  // namespace oska

#endif  // OSKA_RUNTIME_UNITS_H_
