// The system as the program sees it: every operation it asks of the system
// (descriptors, files and locks, the environment, the clock, signals and
// the end of the process) is a member of Env. PosixEnv (Env::Default()) is
// the real system; FakeEnv (system/fake_env.h) is a system in memory for
// tests, whose faults a test sets: a full disk, a write that stops
// partway, a file gone between a check and the open, a lock held.
//
// Descriptors are the currency: a stream is a descriptor of an Env, and 0,
// 1 and 2 are standard input, output and error in every Env. Nothing here
// allocates; paths and names are bounded texts.
#ifndef OSKA_SYSTEM_ENV_H_
#define OSKA_SYSTEM_ENV_H_

#include <cstddef>
#include <string_view>

namespace oska::sys {

constexpr int kStdin = 0;
constexpr int kStdout = 1;
constexpr int kStderr = 2;

// Open flags for Env::OpenFile.
enum class Open { kRead, kReadRegular, kCreate, kCreateNew, kWrite };

// What opening a file met: nothing (the file is open); no such file (the
// name, or a directory on its way, does not exist, or symbolic links loop);
// or any other refusal of the system.
enum class OpenError { kNone, kNoSuchFile, kRefused };
struct Opened {
  int fd;  // the open descriptor; -1 unless error is kNone
  OpenError error;
  int code = 0;  // the system's error number of a refusal (errno), else 0
};

// The advisory lock of an open file: shared among readers, or exclusive.
enum class Lock { kShared, kExclusive };

// What stands at a name: nothing, a regular file, a directory, anything
// else (a symbolic link, a FIFO, a device); kUnknown when the system cannot
// tell (errno says why).
enum class PathKind { kNothing, kRegular, kDirectory, kOther, kUnknown };

// Broken-down local time.
struct LocalTime {
  int year, month, day, hour, minute, second, hundredth;
};

class Env {
 public:
  virtual ~Env() = default;

  // The real system, alive for the whole program.
  static Env& Default();

  // ---- descriptors ----
  // Reads up to n bytes of `fd` into buf. Returns the count, 0 at the end,
  // -1 when the system reports a failure. A descriptor left non-blocking
  // waits until it can go on; an interrupted call is retried.
  virtual long Read(int fd, char* buf, long n) = 0;
  // Writes the n bytes to `fd`, retrying short writes, waiting like Read.
  // Returns how many were written: n, or fewer when the rest could not be
  // written (what went out before the failure stays written).
  // Async-signal-safe.
  virtual long Write(int fd, const char* buf, long n) = 0;
  // True when `fd` is a terminal.
  virtual bool IsTerminal(int fd) = 0;
  // True when `fd` is open on a regular file or a pipe (FIFO), the kinds of
  // standard input that another descriptor can reach behind its back; false
  // for a terminal or another device.
  virtual bool IsFileOrPipe(int fd) = 0;
  // True when `fd` is open on a character or block device.
  virtual bool IsDevice(int fd) = 0;

  // ---- files ----
  // True when `path` names an existing regular file.
  virtual bool IsRegularFile(const char* path) = 0;
  // True when `path` names anything that exists (a dangling symbolic link
  // does not count).
  virtual bool PathExists(const char* path) = 0;
  // True when both paths name the same existing file.
  virtual bool SameFile(const char* a, const char* b) = 0;
  // True when descriptors `a` and `b` are open on the same file.
  virtual bool SameOpenFile(int a, int b) = 0;
  // True when descriptor `fd` is open on the file that `path` names.
  virtual bool SameOpenFile(int fd, const char* path) = 0;
  // Opens `path` for reading (kRead); for reading only when it is a regular
  // file, without waiting for a FIFO's writer (kReadRegular; anything else
  // is refused); for writing, creating it when it does not exist but never
  // emptying it (kCreate); for writing a file created new, never through a
  // link, refused when anything at all (a file, a symbolic link, even a
  // dangling one) has the name (kCreateNew: a temporary file); or an
  // existing file or device for writing (kWrite). A new file gets mode 0666
  // less the umask, the mode of the file it is to become. Nothing opened
  // takes descriptor 0, 1 or 2, even when the caller closed them, and
  // nothing opened passes to another program. On a refusal errno says why.
  virtual Opened OpenFile(const char* path, Open how) = 0;
  // A new file without a name, for reading and writing, in $TMPDIR (else
  // /tmp); gone when closed. Above descriptor 2 like OpenFile's.
  virtual Opened OpenScratchFile() = 0;
  // Moves `fd`'s position back to its first byte.
  virtual bool Rewind(int fd) = 0;
  // What stands at `path`, a symbolic link at its end not followed.
  virtual PathKind KindOf(const char* path) = 0;
  // Empties `fd` when it is a regular file; anything else is left as it is.
  // False when the system refuses.
  virtual bool EmptyFile(int fd) = 0;
  // Takes the lock of `fd` without waiting. False only when another open
  // file holds a lock that excludes it; a file system without locks counts
  // as locked.
  virtual bool LockFile(int fd, Lock how) = 0;
  // Closes `fd`, unless it is 0, 1 or 2. False (errno says why) when the
  // system reports a failure at the close, such as a write that a network
  // file system or a quota took and then could not keep: the file may not
  // hold what was written. The descriptor is released either way.
  virtual bool CloseFile(int fd) = 0;
  // Gives the file `from` the name `to`, replacing what `to` named. False
  // (errno says why) when the system refuses.
  virtual bool RenameFile(const char* from, const char* to) = 0;
  // Removes the name `path`. False when the system refuses (or there is
  // none). Async-signal-safe.
  virtual bool RemoveFile(const char* path) = 0;

  // ---- the program's surroundings ----
  // The environment, as "NAME=value" entries ending in a null pointer.
  virtual const char* const* Environment() = 0;
  // The directory of the running executable, without a trailing slash;
  // empty when it cannot be found.
  virtual std::string_view ExeDir() = 0;
  // The local time of the moment of the call.
  virtual LocalTime Now() = 0;
  // Waits `seconds`.
  virtual void Sleep(int seconds) = 0;
  // n bytes that nobody can foresee, from the system's random source.
  virtual void RandomBytes(void* buf, size_t n) = 0;

  // ---- signals and the end ----
  // Installs `handler` for the console break (SIGINT; async-signal-safe
  // handlers only), unless the caller started the program with it ignored
  // (a background job), and makes writes to a closed pipe, or past a file
  // size limit, fail instead of ending the process (IgnoreWriteSignals).
  virtual void InstallSignals(void (*handler)(int)) = 0;
  // Makes writes to a closed pipe, or past a file size limit, fail (EPIPE,
  // EFBIG) instead of ending the process.
  virtual void IgnoreWriteSignals() = 0;
  // Installs `handler` for the signals that stop a program from outside,
  // SIGINT, SIGTERM and SIGHUP, each unless it was ignored at start.
  virtual void CatchStops(void (*handler)(int)) = 0;
  // Ends the process by signal `sig`, as its default action does, the
  // handler notwithstanding. Async-signal-safe.
  [[noreturn]] virtual void EndBySignal(int sig) = 0;
  // Ends the process at once with `status`: nothing is flushed, no handler
  // runs. Async-signal-safe.
  [[noreturn]] virtual void ExitNow(int status) = 0;

  // ---- helpers on top of the above ----
  // The value of the variable whose name equals `name` exactly; null when
  // there is none.
  const char* FindEnv(std::string_view name);
  // The value of the variable whose name equals `name` without regard to
  // letter case, a name spelt exactly as given winning; null when none.
  const char* FindEnvCaseless(std::string_view name);
  // A short wait so that a message on a terminal can be read; no wait when
  // standard output is not a terminal.
  void Pause();
  // The system's text for the error number `code` of an Opened ("No such
  // file or directory").
  const char* DescribeError(int code);
};

// A byte stream that a unit reads or writes.
class Stream {
 public:
  virtual ~Stream() = default;
  // Reads up to n bytes into buf. Returns the count, 0 at the end, -1 when
  // the system reports a failure.
  virtual long Read(char* buf, long n) = 0;
  // Writes the n bytes. Returns how many were written: n, or fewer when
  // the rest could not be written.
  virtual long Put(const char* buf, long n) = 0;
  // Put, true when all n bytes were written.
  bool Write(const char* buf, long n) { return Put(buf, n) == n; }
  // The descriptor behind the stream, or -1 (used by the break handler).
  virtual int Fd() const { return -1; }
};

// A stream over a descriptor of an Env. Close() releases it unless it is
// 0, 1 or 2.
class FdStream : public Stream {
 public:
  FdStream() = default;
  FdStream(Env& env, int fd) : env_(&env), fd_(fd) {}
  long Read(char* buf, long n) override;
  long Put(const char* buf, long n) override;
  int Fd() const override { return fd_; }
  Env* env() const { return env_; }
  void Close();

 protected:
  Env* env_ = nullptr;
  int fd_ = -1;
};

// Standard output of an Env, shown as its console can: at a UTF-8
// terminal bytes 128-255 as the code page 437 characters they stand for;
// at a terminal in any other locale, which cannot show them, the banner's
// frame drawn with ASCII (FrameToAscii) and every other byte unchanged; to
// a file or pipe all bytes unchanged.
class ConsoleOut : public FdStream {
 public:
  explicit ConsoleOut(Env& env) : FdStream(env, kStdout) {}
  long Put(const char* buf, long n) override;
  // Decides, from the descriptor and the locale, how to show bytes.
  void Setup();

 private:
  enum class Shown { kBytes, kUtf8, kAsciiFrame };
  Shown shown_ = Shown::kBytes;
};

// The ASCII stand-in for a code page 437 double-line frame character: '+'
// for the corners and T-pieces (201 203 187 200 202 188), '=' for the
// horizontal line (205), '|' for the vertical (186); any other byte itself.
char FrameToAscii(char c);

// UTF-8 bytes of code page 437 character `c`, written to out (room for 3);
// returns their count.
int Cp437ToUtf8(unsigned char c, char* out);

// True when the locale name says UTF-8 ("C.UTF-8", "en_US.utf8", ...).
bool NamesUtf8(std::string_view locale);

// A stream that takes every byte and keeps none; nothing to read.
class DiscardStream : public Stream {
 public:
  long Read(char*, long) override { return -1; }
  long Put(const char*, long n) override { return n; }
};

// A stream over caller-owned memory, for tests and fuzzing: reads come from
// `in`, writes go to `out` up to its capacity (a full buffer fails the
// write, like a full disk, keeping what fitted).
class MemoryStream : public Stream {
 public:
  MemoryStream(std::string_view in, char* out, size_t capacity)
      : in_(in), out_(out), cap_(capacity) {}
  long Read(char* buf, long n) override;
  long Put(const char* buf, long n) override;
  std::string_view Written() const { return {out_, len_}; }

 private:
  std::string_view in_;
  size_t pos_ = 0;
  char* out_;
  size_t cap_;
  size_t len_ = 0;
};

}  // namespace oska::sys

#endif  // OSKA_SYSTEM_ENV_H_
