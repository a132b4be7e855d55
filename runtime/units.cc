// Units 5 and 6, the other units of the tests and line control on unit 6.
#include "runtime/units.h"

#include <cstring>
#include <string_view>

#include "runtime/errors.h"
#include "runtime/record_length.h"
#include "runtime/runtime.h"
#include "runtime/state.h"

namespace oska {
namespace {

sys::Stream* FindOther(int unit) {
  for (const RunState::OtherUnit& o : State().others) {
    if (o.stream != nullptr && o.unit == unit) return o.stream;
  }
  return nullptr;
}

// The final line end is unit 6's; the run-time support writes it when the
// program ends.
void RegisterLineEnd() { SetFinalLineEnd(FinalLineEnd, BreakLineEnd); }

sys::Stream* AttachedUnit6() {
  RunState& s = State();
  if (s.unit6 == nullptr) {
    RegisterLineEnd();
    s.console.Setup();
    s.unit6 = &s.console;
    s.unit6_fd = s.console.Fd();
    s.open_line = 1;
  }
  return s.unit6;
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

// A record goes out through a fixed buffer of the session's state: its
// line control, its text and its line end in one write, for any record up
// to the longest the program builds (a longer one, only ever handed over by
// a test, goes in more).
class RecordOut {
 public:
  explicit RecordOut(sys::Stream* out) : out_(out) {}

  void Add(const char* p, long n) {
    while (n > 0 && !failed_) {
      long room = kRoom - used_;
      long k = n < room ? n : room;
      std::memcpy(buf_ + used_, p, static_cast<size_t>(k));
      used_ += k;
      p += k;
      n -= k;
      if (used_ == kRoom) Flush();
    }
  }
  void Add(std::string_view s) { Add(s.data(), static_cast<long>(s.size())); }

  // Hands the rest to the stream; returns how many bytes of the record went
  // out in all.
  long Send() {
    Flush();
    return sent_;
  }

 private:
  void Flush() {
    if (used_ == 0 || failed_) return;
    long put = out_->Put(buf_, used_);
    sent_ += put;
    failed_ = put < used_;
    used_ = 0;
  }

  static constexpr long kRoom = sizeof RunState::unit6_line;
  char* buf_ = State().unit6_line;
  sys::Stream* out_;
  long used_ = 0;
  long sent_ = 0;
  bool failed_ = false;
};

void EmitUnit6(int stmt, const char* rec, int len) {
  sys::Stream* out = AttachedUnit6();
  // An empty record is a line end; any other opens the line, set first so
  // that a failure or a break still ends it.
  std::string_view prefix = "\r\n";
  if (len > 0) {
    State().open_line = 1;
    prefix = LineControl(rec[0]);
  }
  RecordOut record(out);
  record.Add(prefix);
  if (len > 1) record.Add(rec + 1, len - 1);
  long sent = record.Send();
  if (sent < static_cast<long>(prefix.size())) IoError(stmt, errors::kPrefixNotWritten);
  if (sent < static_cast<long>(prefix.size()) + (len > 1 ? len - 1 : 0)) {
    IoError(stmt, errors::kRecordNotWritten);
  }
}

}  // namespace

Source& Unit5() {
  RunState& s = State();
  if (!s.unit5_ready) ConnectUnit5(&s.keyboard, false);
  return s.unit5;
}

void ConnectUnit5(sys::Stream* stream, bool lf_ends_line, std::string_view lf_hint) {
  RunState& s = State();
  s.unit5.Reset(stream, lf_ends_line, lf_hint);
  s.unit5_ready = true;
}

void RefuseUnit5(int error) {
  ConnectUnit5(nullptr);
  State().unit5.refused = error;
}

void ConnectUnit6(sys::Stream* stream) {
  RegisterLineEnd();
  FinalLineEnd();
  RunState& s = State();
  s.unit6_fd = -1;
  s.unit6 = stream;
  s.open_line = 0;
  s.unit6_fd = stream != nullptr ? stream->Fd() : -1;
}

void ConnectOtherUnit(int unit, sys::Stream* stream) {
  for (RunState::OtherUnit& o : State().others) {
    if (o.stream != nullptr && o.unit == unit) {
      o.stream = stream;
      return;
    }
  }
  if (stream == nullptr) return;
  for (RunState::OtherUnit& o : State().others) {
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
  RecordOut record(out);
  if (len > 0) record.Add(rec, len);
  record.Add("\r\n");
  if (record.Send() < len + 2) IoError(stmt, errors::kRecordNotWritten);
}

bool FinalLineEnd() {
  RunState& s = State();
  if (!s.open_line) return true;
  s.open_line = 0;
  sys::Stream* out = s.unit6 != nullptr ? s.unit6 : &s.console;
  return out->Write("\r\n", 2);
}

void BreakLineEnd() {
  RunState& s = State();
  if (s.open_line && s.unit6_fd >= 0) s.env.Write(s.unit6_fd, "\r\n", 2);
}

}  // namespace oska
