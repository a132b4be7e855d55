// A system in memory, for tests: files by name, the console as texts, a
// clock that stands still, and the faults a test sets on them. Names are
// taken as spelt: "sub/DECK.DAT" is one name, not a directory walk; two
// names are one file when the test links them.
//
//   FakeEnv env;
//   env.AddFile("DECK.DAT", "END\r\n");
//   env.Type("DECK.DAT\r\nREPORT.TXT\r\n");
//   ... run the program on env ...
//   env.FileText("REPORT.TXT"), env.ErrorText(), env.OutputText()
#ifndef OSKA_SYSTEM_FAKE_ENV_H_
#define OSKA_SYSTEM_FAKE_ENV_H_

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "system/env.h"

namespace oska::sys {

class FakeEnv : public Env {
 public:
  // A link loop is a name that the system cannot follow: no file for the
  // existence test, no such file for the open.
  enum class Kind { kRegular, kDirectory, kFifo, kDevice, kTerminal, kLinkLoop };

  // One file, and what it does when used.
  struct File {
    Kind kind = Kind::kRegular;
    std::string data;
    // What opening it meets: kNone, or the system's refusal (a file the
    // user may not read, a link loop in its place).
    OpenError open_error = OpenError::kNone;
    // The bytes it can hold (a full disk, a file size limit); -1 for any.
    long capacity = -1;
    bool read_fails = false;             // every read fails (a directory, a bad disk)
    bool locked_elsewhere = false;       // another process holds a lock on it
    Lock elsewhere = Lock::kExclusive;   // and of which kind
    long bytes_read = 0;                 // read so far, through any descriptor
    long writes = 0;                     // write calls that reached it
  };

  // The program ended through ExitNow.
  struct Exit {
    int status;
  };

  FakeEnv();

  // ---- the test's side ----
  // Adds (or replaces) the file `name`; returns it for further settings.
  File& AddFile(const std::string& name, std::string data = {}, Kind kind = Kind::kRegular);
  // `alias` names the same file as `name` (a hard link, another spelling).
  void Link(const std::string& name, const std::string& alias);
  // Removes the name (a file already open stays open).
  void Remove(const std::string& name);
  // Renames `from` to `to`.
  void Rename(const std::string& from, const std::string& to);
  // The file of that name; null when there is none.
  File* Find(const std::string& name);
  // Its bytes; empty when there is none.
  std::string FileText(const std::string& name);
  bool Exists(const std::string& name) { return Find(name) != nullptr; }
  // Every name, in order ("/dev/null" among them).
  std::vector<std::string> Names() const;

  // The console: what is typed, whether it is a terminal, and what the
  // program writes to standard output and standard error.
  void Type(std::string keys) { stdin_->data = std::move(keys); }
  File& StandardInput() { return *stdin_; }
  File& StandardOutput() { return *stdout_; }
  File& StandardError() { return *stderr_; }
  std::string OutputText() { return stdout_->data; }
  std::string ErrorText() { return stderr_->data; }

  // Variables of the environment, "NAME=value".
  void SetEnvironment(std::vector<std::string> entries);
  void SetExeDir(std::string dir) { exe_dir_ = std::move(dir); }
  void SetNow(LocalTime t) { now_ = t; }
  // Runs before every OpenFile, with the name about to be opened: a test's
  // way to change the files between a check and the open.
  std::function<void(FakeEnv&, const std::string& name)> before_open;
  // The error (EIO, EDQUOT ...) that closing a descriptor open for writing
  // reports from now on: a network disk or a quota that took the writes
  // and could not keep them. 0 for none.
  int close_error = 0;

  // What the program did.
  int seconds_slept() const { return slept_; }
  void (*break_handler() const)(int) { return handler_; }
  void (*stop_handler() const)(int) { return stop_handler_; }
  bool write_signals_ignored() const { return write_signals_ignored_; }
  // The descriptors still open (0, 1 and 2 not counted).
  int open_descriptors() const { return static_cast<int>(fds_.size()) - 3; }

  // ---- Env ----
  long Read(int fd, char* buf, long n) override;
  long Write(int fd, const char* buf, long n) override;
  bool IsTerminal(int fd) override;
  bool IsFileOrPipe(int fd) override;
  bool IsDevice(int fd) override;
  bool IsRegularFile(const char* path) override;
  bool PathExists(const char* path) override;
  bool SameFile(const char* a, const char* b) override;
  bool SameOpenFile(int a, int b) override;
  bool SameOpenFile(int fd, const char* path) override;
  Opened OpenFile(const char* path, Open how) override;
  Opened OpenScratchFile() override;
  bool Rewind(int fd) override;
  PathKind KindOf(const char* path) override;
  bool EmptyFile(int fd) override;
  bool LockFile(int fd, Lock how) override;
  bool CloseFile(int fd) override;
  bool RenameFile(const char* from, const char* to) override;
  bool RemoveFile(const char* path) override;
  const char* const* Environment() override { return environ_.data(); }
  std::string_view ExeDir() override { return exe_dir_; }
  LocalTime Now() override { return now_; }
  void Sleep(int seconds) override { slept_ += seconds; }
  // Bytes a test can foresee: 0, 1, 2 ... from the first call on.
  void RandomBytes(void* buf, size_t n) override;
  void InstallSignals(void (*handler)(int)) override {
    handler_ = handler;
    write_signals_ignored_ = true;
  }
  void IgnoreWriteSignals() override { write_signals_ignored_ = true; }
  void CatchStops(void (*handler)(int)) override { stop_handler_ = handler; }
  // Ends as ExitNow does, with the shell's status of the signal.
  [[noreturn]] void EndBySignal(int sig) override;
  [[noreturn]] void ExitNow(int status) override;

 private:
  struct Descriptor {
    std::shared_ptr<File> file;
    long pos = 0;
    bool reads = false;
    bool writes = false;
    bool locked = false;
    Lock lock = Lock::kShared;
  };

  std::shared_ptr<File> FileOf(int fd);
  std::shared_ptr<File> Named(const char* path);

  std::map<std::string, std::shared_ptr<File>> files_;
  std::map<int, Descriptor> fds_;
  std::shared_ptr<File> stdin_, stdout_, stderr_;
  int next_fd_ = 3;
  std::vector<std::string> entries_;
  std::vector<const char*> environ_;
  std::string exe_dir_ = "/opt/oska/bin";
  LocalTime now_ = {2026, 3, 7, 14, 5, 9, 37};
  int slept_ = 0;
  void (*handler_)(int) = nullptr;
  void (*stop_handler_)(int) = nullptr;
  bool write_signals_ignored_ = false;
  unsigned char random_ = 0;
};

}  // namespace oska::sys

#endif  // OSKA_SYSTEM_FAKE_ENV_H_
