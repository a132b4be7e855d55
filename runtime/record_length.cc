#include "runtime/record_length.h"

#include "runtime/errors.h"
#include "runtime/runtime.h"

namespace oska {
namespace {

int max_record = kMaxRecordDefault;

}  // namespace

int MaxRecord() { return max_record; }

void SetMaxRecord(int n) {
  if (n < 1) n = 1;
  if (n > kMaxRecordLimit) n = kMaxRecordLimit;
  max_record = n;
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
    if (n > kMaxRecordLimit) n = kMaxRecordLimit + 1;  // saturates
  }
  if (n == 0) UnitError(errors::kRecordLengthZero);
  if (n > kMaxRecordLimit) UnitError(errors::kRecordLengthTooBig);
  max_record = static_cast<int>(n);
}

}  // namespace oska
