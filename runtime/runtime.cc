// The call chain of program units, the stop, the break and the run-time
// error reports. Reports are written to standard error with raw writes, so
// nothing is held back when the program ends.
#include "runtime/runtime.h"

#include <cstring>

#include "runtime/errors.h"
#include "runtime/state.h"
#include "system/env.h"

namespace oska {
namespace {

// The final line end when the output layer has registered none.
bool NoLineEnd() { return true; }

bool FinalLineEndOfOutput() {
  bool (*final)() = State().final_line_end;
  return final != nullptr ? final() : NoLineEnd();
}

[[noreturn]] void End(int status) {
  if (void (*end)(int) = State().program_end; end != nullptr) end(status);
  throw ProgramExit{status};
}

int StoredFrames() {
  const RunState& s = State();
  return s.depth < RunState::kMaxFrames ? s.depth : RunState::kMaxFrames;
}

// A report under construction, written with one raw write.
class Report {
 public:
  void Put(std::string_view s) {
    size_t n = s.size() < sizeof buf_ - len_ ? s.size() : sizeof buf_ - len_;
    std::memcpy(buf_ + len_, s.data(), n);
    len_ += n;
  }
  // `s` padded with blanks to `width` characters.
  void PutPadded(std::string_view s, size_t width) {
    Put(s);
    for (size_t k = s.size(); k < width; ++k) Put(" ");
  }
  void PutInt(int v) {
    char digits[12];
    int n = 0;
    long long u = v < 0 ? -static_cast<long long>(v) : v;
    do {
      digits[n++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u > 0);
    if (v < 0) Put("-");
    while (n > 0) Put(std::string_view(&digits[--n], 1));
  }
  void PutHex5(unsigned v) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int shift = 16; shift >= 0; shift -= 4) Put(std::string_view(&kHex[(v >> shift) & 15], 1));
  }
  // "Called at <unit> + 0x<site>" CR LF.
  void PutCall(std::string_view unit, unsigned site) {
    Put("Called at ");
    PutPadded(unit, 8);
    Put(" + 0x");
    PutHex5(site);
    Put("\r\n");
  }
  void Send() { System().Write(sys::kStderr, buf_, static_cast<long>(len_)); }

 private:
  char buf_[4096];
  size_t len_ = 0;
};

// The message file's path in the state, `dir` and `name` joined (cut to
// the room there is).
void SetPath(std::string_view dir, std::string_view name) {
  char* path = State().message_path;
  constexpr size_t kRoom = sizeof RunState::message_path;
  size_t n = 0;
  for (std::string_view part : {dir, name}) {
    size_t k = part.size() < kRoom - 1 - n ? part.size() : kRoom - 1 - n;
    std::memcpy(path + n, part.data(), k);
    n += k;
  }
  path[n] = '\0';
}

// Chosen at the first report unless set.
const char* MessagePath() {
  RunState& s = State();
  if (!s.message_path_set) {
    s.message_path_set = true;
    std::string_view dir = s.env.ExeDir();
    s.message_path[0] = '\0';
    if (!dir.empty()) {
      SetPath(dir, "/oska.msg");
      if (!s.env.IsRegularFile(s.message_path)) {
        SetPath(dir, "/../share/oska/oska.msg");
        if (!s.env.IsRegularFile(s.message_path)) SetPath(dir, "/oska.msg");
      }
    }
  }
  return s.message_path;
}

[[noreturn]] void MessageFileUnreadable() {
  static constexpr char kText[] = "\r\nError in reading error messages file\r\n";
  System().Write(sys::kStderr, kText, sizeof kText - 1);
  FinalLineEndOfOutput();
  End(kExitMessageFile);
}

// The message text of one number.
struct Message {
  bool known = false;
  char text[256];
  size_t len = 0;
};

// Finds the line of one number in the message file, a character at a time:
// lines are "<number> <text>", "#" lines and empty lines are comments.
class MessageScan {
 public:
  explicit MessageScan(int number) : number_(number) {}

  // True once the number's line has ended.
  bool Feed(char c) {
    bool digit = c >= '0' && c <= '9';
    switch (state_) {
      case kLineStart:
        negative_ = c == '-';
        value_ = digit ? c - '0' : 0;
        state_ = c == '\n' ? kLineStart : negative_ ? kSign : digit ? kNumber : kSkip;
        return false;
      case kSign:
        value_ = digit ? c - '0' : 0;
        state_ = digit ? kNumber : c == '\n' ? kLineStart : kSkip;
        return false;
      case kNumber:
        if (digit) {
          if (value_ < 1'000'000'000'000LL) value_ = value_ * 10 + (c - '0');
          return false;
        }
        if ((negative_ ? -value_ : value_) != number_ ||
            !(c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
          state_ = c == '\n' ? kLineStart : kSkip;
          return false;
        }
        message_.known = true;
        state_ = kGap;
        return c == '\n';
      case kGap:
        if (c == ' ' || c == '\t') return false;
        state_ = kText;
        [[fallthrough]];
      case kText:
        if (c == '\n') return true;
        if (message_.len < sizeof message_.text) message_.text[message_.len++] = c;
        return false;
      case kSkip:
        if (c == '\n') state_ = kLineStart;
        return false;
    }
    return false;
  }

  // The text found, CR stripped; known is false when the number has none.
  // A last line without its line end counts.
  Message Result() {
    if (state_ == kNumber && (negative_ ? -value_ : value_) == number_) message_.known = true;
    while (message_.len > 0 && message_.text[message_.len - 1] == '\r') --message_.len;
    return message_;
  }

 private:
  enum State { kLineStart, kSign, kNumber, kGap, kText, kSkip };
  int number_;
  State state_ = kLineStart;
  bool negative_ = false;
  long long value_ = 0;
  Message message_;
};

// The message of `number`: none when the file cannot be opened or is not
// a regular file (a FIFO, a device or a directory would hang or fail the
// report); a file without it, or one that fails to be read, ends the
// program. At most kMessageFileBound bytes are read.
constexpr long kMessageFileBound = 1 << 20;

Message FindMessage(int number) {
  const char* path = MessagePath();
  if (path[0] == '\0') return Message();
  sys::Opened opened = System().OpenFile(path, sys::Open::kReadRegular);
  if (opened.error != sys::OpenError::kNone) return Message();
  sys::FdStream file(System(), opened.fd);
  MessageScan scan(number);
  char block[4096];
  bool done = false;
  for (long left = kMessageFileBound; !done && left > 0; left -= sizeof block) {
    long got = file.Read(block, sizeof block);
    if (got < 0) {
      file.Close();
      MessageFileUnreadable();
    }
    if (got == 0) break;
    for (long k = 0; k < got && !done; ++k) done = scan.Feed(block[k]);
  }
  file.Close();
  Message found = scan.Result();
  if (!found.known) MessageFileUnreadable();
  return found;
}

// The message line, when the number has one, and the line end.
void PutMessage(Report& report, const Message& message) {
  if (message.known) {
    report.Put("\r\n      ");
    report.Put(std::string_view(message.text, message.len));
  }
  report.Put("\r\n");
}

// One line for each unit entered, innermost first, naming its caller.
void PutChain(Report& report) {
  const RunState::Frame* frames = State().frames;
  for (int k = StoredFrames() - 1; k >= 0; --k) {
    if (k == 0 && std::strcmp(frames[0].name, "OSKA") == 0) continue;  // the root
    report.PutCall(k > 0 ? frames[k - 1].name : "OSKA", frames[k].site);
  }
}

[[noreturn]] void Fatal() {
  FinalLineEndOfOutput();
  End(kExitError);
}

}  // namespace

UnitScope::UnitScope(const char* name, unsigned site) {
  RunState& s = State();
  if (s.depth < RunState::kMaxFrames) s.frames[s.depth] = {name, site};
  ++s.depth;
}

UnitScope::~UnitScope() { --State().depth; }

const char* CurrentUnit() {
  return State().depth == 0 ? "OSKA" : State().frames[StoredFrames() - 1].name;
}

void Stop(int status) {
  // A report cut short is a failure even though the program stops.
  if (!FinalLineEndOfOutput()) UnitError(errors::kPrefixNotWritten);
  End(status);
}

namespace {

// Ends a report whose first line `report` holds up to the unit's name: the
// number, its message and the chain of calls, with the calling unit first
// when `caller` is given. A message file that cannot serve ends the program
// before anything is written.
void SendReport(Report& report, int number, const char* caller = nullptr, unsigned site = 0,
                std::string_view hint = {}) {
  Message message = FindMessage(number);
  report.Put("  Error number ");
  report.PutInt(number);
  PutMessage(report, message);
  while (!hint.empty()) {
    size_t end = hint.find('\n');
    report.Put("      ");
    report.Put(hint.substr(0, end));
    report.Put("\r\n");
    hint = end == std::string_view::npos ? std::string_view() : hint.substr(end + 1);
  }
  if (caller != nullptr) report.PutCall(caller, site);
  PutChain(report);
  report.Send();
}

}  // namespace

void IoError(int stmt, int number) { IoError(stmt, number, {}); }

void IoError(int stmt, int number, std::string_view hint) {
  Report report;
  report.Put("\r\nError at line ");
  report.PutInt(stmt);
  report.Put(" in ");
  report.PutPadded(CurrentUnit(), 8);
  SendReport(report, number, nullptr, 0, hint);
  Fatal();
}

void UnitError(int number) {
  Report report;
  report.Put("\r\nError in ");
  report.PutPadded(CurrentUnit(), 8);
  SendReport(report, number);
  Fatal();
}

// The function stands in the chain as a unit called from the current one.
void MathError(const char* tag, int number, unsigned site) {
  Report report;
  report.Put("\r\nError in F@");
  report.PutPadded(tag, 6);
  SendReport(report, number, CurrentUnit(), site);
}

void SetProgramEnd(void (*end)(int)) { State().program_end = end; }

void SetFinalLineEnd(bool (*final)(), void (*on_break)()) {
  State().final_line_end = final;
  State().break_line_end = on_break;
}

void SetMessageFile(const char* path) {
  State().message_path_set = path != nullptr;
  if (path != nullptr) SetPath(path, "");
}

void OnBreak(int) {
  static constexpr char kText[] = "\r\nExecution terminated because of CTRL-BREAK\r\n";
  RunState& s = State();
  s.env.Write(sys::kStderr, kText, sizeof kText - 1);
  if (s.break_line_end != nullptr) s.break_line_end();
  s.env.ExitNow(kExitBreak);
}

}  // namespace oska
