/*
 * Holds the length limit in State() and fills it from a clamped number or from a hand parse of the
 * command tail.
 */
#include "runtime/record_length.h"

#include "runtime/errors.h"
#include "runtime/runtime.h"
#include "runtime/state.h"

namespace oska {

int MaxRecord() { return State().max_record; }

void SetMaxRecord(int n) {
  if (n < 1) n = 1;
  if (n > kMaxRecordLimit) n = kMaxRecordLimit;
  State().max_record = n;
}

void SetMaxRecordFromCommand(std::string_view tail) {
  size_t k = 0;
  while (k < tail.size() && tail[k] == ' ') ++k;
  if (k + 1 >= tail.size() || tail[k] != '/' || (tail[k + 1] != 'R' && tail[k + 1] != 'r')) return;
  k += 2;
  while (k < tail.size() && tail[k] == ' ') ++k;
  long n = 0;
  for (; k < tail.size() && tail[k] >= '0' && tail[k] <= '9'; ++k) {
    n = n * 10 + (tail[k] - '0');
    // Pinned at 65528, n cannot overflow however many digits follow, and it stays above the limit
    // for the 3088 check.
    if (n > kMaxRecordLimit) n = kMaxRecordLimit + 1;  // saturates
  }
  if (n == 0) UnitError(errors::kRecordLengthZero);
  if (n > kMaxRecordLimit) UnitError(errors::kRecordLengthTooBig);
  State().max_record = static_cast<int>(n);
}

}  // namespace oska
