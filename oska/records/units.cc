// Units 5 and 6, the other units of the tests and line control on unit 6.
#include "oska/records/units.h"

#include <atomic>
#include <string_view>

#include "oska/records/errors.h"
#include "oska/records/runtime.h"

namespace oska {
namespace {

Source unit5;  // on standard input until connected
bool unit5_ready = false;

// Unit 6: null while unattached; its first write attaches the console.
sys::Stream* unit6 = nullptr;

// What the break handler needs of unit 6: the descriptor of its destination
// (-1 when it has none, as for a stream in memory) and the open-line flag,
// lock-free so that the handler may read them.
std::atomic<int> unit6_fd = -1;
std::atomic<int> open_line = 0;
static_assert(std::atomic<int>::is_always_lock_free);

struct OtherUnit {
  int unit;
  sys::Stream* stream;
};
OtherUnit others[8];

sys::Stream* FindOther(int unit) {
  for (const OtherUnit& o : others) {
    if (o.stream != nullptr && o.unit == unit) return o.stream;
  }
  return nullptr;
}

// The final line end is unit 6's; the run-time support writes it when the
// program ends.
void RegisterLineEnd() { SetFinalLineEnd(FinalLineEnd, BreakLineEnd); }

sys::Stream* AttachedUnit6() {
  if (unit6 == nullptr) {
    RegisterLineEnd();
    sys::ConsoleOut& console = sys::StandardOutput();
    console.Setup();
    unit6 = &console;
    unit6_fd = console.Fd();
    open_line = 1;
  }
  return unit6;
}

// The bytes that the first character of a record on unit 6 stands for.
std::string_view LineControl(char first) {
  switch (first) {
    case '0':
      return "\r\n\r\n";
    case '1':
      return "\f\r";
    case '+':
      return "\r";
    case '-':
      return "";
    default:
      return "\r\n";
  }
}

void EmitUnit6(int stmt, const char* rec, int len) {
  sys::Stream* out = AttachedUnit6();
  if (len == 0) {
    if (!out->Write("\r\n", 2)) IoError(stmt, errors::kPrefixNotWritten);
    return;
  }
  // Set first, so that a failure or a break between the writes still ends
  // the line.
  open_line = 1;
  std::string_view prefix = LineControl(rec[0]);
  if (!prefix.empty() && !out->Write(prefix.data(), static_cast<long>(prefix.size()))) {
    IoError(stmt, errors::kPrefixNotWritten);
  }
  if (len > 1 && !out->Write(rec + 1, len - 1)) IoError(stmt, errors::kRecordNotWritten);
}

}  // namespace

void ResetUnits() {
  ConnectUnit5(&sys::StandardInput(), false);
  unit6_fd = -1;
  open_line = 0;
  unit6 = nullptr;
  for (OtherUnit& o : others) o = {0, nullptr};
}

Source& Unit5() {
  if (!unit5_ready) ConnectUnit5(&sys::StandardInput(), false);
  return unit5;
}

void ConnectUnit5(sys::Stream* stream, bool lf_ends_line) {
  unit5.Reset(stream, lf_ends_line);
  unit5_ready = true;
}

void RefuseUnit5(int error) {
  ConnectUnit5(nullptr);
  unit5.refused = error;
}

void ConnectUnit6(sys::Stream* stream) {
  RegisterLineEnd();
  FinalLineEnd();
  unit6_fd = -1;
  unit6 = stream;
  open_line = 0;
  unit6_fd = stream != nullptr ? stream->Fd() : -1;
}

void ConnectOtherUnit(int unit, sys::Stream* stream) {
  for (OtherUnit& o : others) {
    if (o.stream != nullptr && o.unit == unit) {
      o.stream = stream;
      return;
    }
  }
  if (stream == nullptr) return;
  for (OtherUnit& o : others) {
    if (o.stream == nullptr) {
      o = {unit, stream};
      return;
    }
  }
}

void EmitRecord(int unit, int stmt, const char* rec, int len) {
  if (unit == kUnitOut) {
    EmitUnit6(stmt, rec, len);
    return;
  }
  // A unit that is not connected cannot take the record.
  sys::Stream* out = FindOther(unit);
  if (out == nullptr) IoError(stmt, errors::kRecordNotWritten);
  if (len > 0 && !out->Write(rec, len)) IoError(stmt, errors::kRecordNotWritten);
  if (!out->Write("\r\n", 2)) IoError(stmt, errors::kRecordNotWritten);
}

bool FinalLineEnd() {
  if (!open_line) return true;
  open_line = 0;
  sys::Stream* out = unit6 != nullptr ? unit6 : &sys::StandardOutput();
  return out->Write("\r\n", 2);
}

void BreakLineEnd() {
  if (open_line && unit6_fd >= 0) sys::RawWrite(unit6_fd, "\r\n", 2);
}

}  // namespace oska
