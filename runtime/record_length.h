// The maximum record length: the longest line read and the longest record
// written. 1024 unless the command line sets one (1..65527).
#ifndef OSKA_RUNTIME_RECORD_LENGTH_H_
#define OSKA_RUNTIME_RECORD_LENGTH_H_

#include <string_view>

#include "runtime/record_limits.h"

namespace oska {

int MaxRecord();
// Sets it, held to 1..65527 (for tests).
void SetMaxRecord(int n);

// Takes it from the command tail (the arguments joined by blanks): a slash,
// R or r, optional blanks and a decimal number. Zero is error 3070, above
// 65527 error 3088 (fatal, reported by UnitError). Any other tail leaves it
// as it is.
void SetMaxRecordFromCommand(std::string_view tail);

}  // namespace oska

#endif  // OSKA_RUNTIME_RECORD_LENGTH_H_
