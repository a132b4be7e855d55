/*
 * Keeps a small file system in memory behind the Env calls, so that tests can run a program and
 * inspect or spoil its files. Names map to shared File objects, and OpenFile or OpenScratchFile
 * adds a descriptor holding such a file with its own position and directions. Calls taking a path
 * look in the name map, calls taking a number in the descriptor map. As both maps share ownership,
 * a file renamed, removed or replaced stays usable through descriptors already open on it.
 */
#include "system/fake_env.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace oska::sys {

FakeEnv::FakeEnv()
    : stdin_(std::make_shared<File>()),
      stdout_(std::make_shared<File>()),
      stderr_(std::make_shared<File>()) {
  stdin_->kind = Kind::kFifo;  // typed keys arrive as through a pipe
  stdout_->kind = Kind::kFifo;
  stderr_->kind = Kind::kFifo;
  // The console files sit only in the descriptor table, so no path finds them and Names does not
  // list them.
  fds_[kStdin] = {stdin_, 0, true, false};
  fds_[kStdout] = {stdout_, 0, false, true};
  fds_[kStderr] = {stderr_, 0, false, true};
  AddFile("/dev/null", {}, Kind::kDevice);
  // Even an empty environment needs its closing null pointer, which this call puts in place.
  SetEnvironment({});
}

FakeEnv::File& FakeEnv::AddFile(const std::string& name, std::string data, Kind kind) {
  auto file = std::make_shared<File>();
  file->data = std::move(data);
  file->kind = kind;
  // A directory still opens with kRead; it is the read that then fails.
  if (kind == Kind::kDirectory) file->read_fails = true;
  files_[name] = file;
  return *file;
}

void FakeEnv::Link(const std::string& name, const std::string& alias) {
  if (auto it = files_.find(name); it != files_.end()) files_[alias] = it->second;
}

void FakeEnv::Remove(const std::string& name) { files_.erase(name); }

void FakeEnv::Rename(const std::string& from, const std::string& to) {
  auto it = files_.find(from);
  if (it == files_.end()) return;
  // This copy keeps the file alive across the erase. Erasing before inserting also lets a rename
  // to the same name keep the file.
  std::shared_ptr<File> file = it->second;
  files_.erase(it);
  files_[to] = file;
}

FakeEnv::File* FakeEnv::Find(const std::string& name) {
  auto it = files_.find(name);
  return it == files_.end() ? nullptr : it->second.get();
}

std::vector<std::string> FakeEnv::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, file] : files_) names.push_back(name);
  return names;
}

std::string FakeEnv::FileText(const std::string& name) {
  File* f = Find(name);
  return f != nullptr ? f->data : std::string();
}

void FakeEnv::SetEnvironment(std::vector<std::string> entries) {
  entries_ = std::move(entries);
  environ_.clear();
  // The pointers lead into the strings of entries_, so entries_ must be filled first and left
  // alone afterwards; another SetEnvironment invalidates pointers handed out before.
  for (const std::string& e : entries_) environ_.push_back(e.c_str());
  environ_.push_back(nullptr);
}

std::shared_ptr<FakeEnv::File> FakeEnv::FileOf(int fd) {
  auto it = fds_.find(fd);
  return it == fds_.end() ? nullptr : it->second.file;
}

std::shared_ptr<FakeEnv::File> FakeEnv::Named(const char* path) {
  auto it = files_.find(path);
  return it == files_.end() ? nullptr : it->second;
}

long FakeEnv::Read(int fd, char* buf, long n) {
  auto it = fds_.find(fd);
  if (it == fds_.end() || !it->second.reads || n < 0) return -1;
  Descriptor& d = it->second;
  if (d.file->read_fails) return -1;
  long left = static_cast<long>(d.file->data.size()) - d.pos;
  // With 10 bytes, position 8 and n = 4, 2 bytes are read, and the next read gives 0, the end. If
  // the file was emptied meanwhile, left is negative and the count is held at 0.
  long count = std::max(0L, std::min(n, left));
  if (count > 0) std::memcpy(buf, d.file->data.data() + d.pos, static_cast<size_t>(count));
  d.pos += count;
  d.file->bytes_read += count;
  return count;
}

// A write goes at the descriptor's position, as far as the capacity allows.
long FakeEnv::Write(int fd, const char* buf, long n) {
  auto it = fds_.find(fd);
  if (it == fds_.end() || !it->second.writes || n < 0) return 0;
  Descriptor& d = it->second;
  File& f = *d.file;
  ++f.writes;
  // With capacity 10, position 8 and n = 5, room is 2: two bytes are stored, errno becomes ENOSPC
  // and 2 is returned.
  long room = f.capacity < 0 ? n : std::max(0L, f.capacity - d.pos);
  long count = std::min(n, room);
  if (count < n) errno = ENOSPC;  // as a full disk says
  if (f.kind == Kind::kDevice) return count;  // a device keeps nothing
  size_t at = static_cast<size_t>(d.pos);
  // The position can lie past the end once the file was emptied; the gap is filled with zeros.
  if (f.data.size() < at) f.data.resize(at, '\0');
  // Overwrites what is there and appends the rest: 5 bytes at position 4 of a 6-byte file replace
  // 2 and leave 9.
  f.data.replace(at, std::min(f.data.size() - at, static_cast<size_t>(count)), buf,
                 static_cast<size_t>(count));
  d.pos += count;
  return count;
}

bool FakeEnv::IsTerminal(int fd) {
  auto f = FileOf(fd);
  return f != nullptr && f->kind == Kind::kTerminal;
}

bool FakeEnv::IsFileOrPipe(int fd) {
  auto f = FileOf(fd);
  return f != nullptr && (f->kind == Kind::kRegular || f->kind == Kind::kFifo);
}

bool FakeEnv::IsDevice(int fd) {
  auto f = FileOf(fd);
  return f != nullptr && (f->kind == Kind::kDevice || f->kind == Kind::kTerminal);
}

bool FakeEnv::IsRegularFile(const char* path) {
  auto f = Named(path);
  return f != nullptr && f->kind == Kind::kRegular;
}

bool FakeEnv::PathExists(const char* path) {
  auto f = Named(path);
  return f != nullptr && f->kind != Kind::kLinkLoop;
}

bool FakeEnv::SameFile(const char* a, const char* b) {
  auto fa = Named(a);
  // The null test keeps two missing names from counting as one file.
  return fa != nullptr && fa == Named(b);
}

bool FakeEnv::SameOpenFile(int a, int b) {
  auto fa = FileOf(a);
  return fa != nullptr && fa == FileOf(b);
}

bool FakeEnv::SameOpenFile(int fd, const char* path) {
  auto f = FileOf(fd);
  return f != nullptr && f == Named(path);
}

Opened FakeEnv::OpenFile(const char* path, Open how) {
  if (before_open) before_open(*this, path);
  // Looked up only after the hook, so that the open meets whatever the hook changed.
  std::shared_ptr<File> file = Named(path);
  // Tested before the link loop and the set faults, so any entry at all under the name gives
  // EEXIST.
  if (how == Open::kCreateNew && file != nullptr) {
    errno = EEXIST;
    return {-1, OpenError::kRefused, EEXIST};
  }
  if (file == nullptr) {
    if (how != Open::kCreate && how != Open::kCreateNew) {
      return {-1, OpenError::kNoSuchFile, ENOENT};
    }
    file = std::make_shared<File>();
    files_[path] = file;
  }
  if (file->kind == Kind::kLinkLoop) return {-1, OpenError::kNoSuchFile, ELOOP};
  if (file->open_error != OpenError::kNone) {
    return {-1, file->open_error, file->open_error == OpenError::kNoSuchFile ? ENOENT : EACCES};
  }
  // No mode empties the file here: kCreate on an existing one starts at position 0 over the old
  // bytes until EmptyFile is called.
  const bool writes = how == Open::kCreate || how == Open::kCreateNew || how == Open::kWrite;
  if (writes && file->kind == Kind::kDirectory) return {-1, OpenError::kRefused, EISDIR};
  if (how == Open::kReadRegular && file->kind != Kind::kRegular) {
    return {-1, OpenError::kRefused, EINVAL};
  }
  // Numbers are not reused after a close, so a stale one cannot reach a later file.
  int fd = next_fd_++;
  fds_[fd] = {file, 0, !writes, writes};
  return {fd, OpenError::kNone};
}

Opened FakeEnv::OpenScratchFile() {
  int fd = next_fd_++;
  // Without a name, the file lives only as long as this descriptor. Reads and writes share one
  // position, so Rewind must come before reading back.
  fds_[fd] = {std::make_shared<File>(), 0, true, true};
  return {fd, OpenError::kNone};
}

bool FakeEnv::Rewind(int fd) {
  auto it = fds_.find(fd);
  if (it == fds_.end()) return false;
  it->second.pos = 0;
  return true;
}

PathKind FakeEnv::KindOf(const char* path) {
  auto f = Named(path);
  if (f == nullptr) return PathKind::kNothing;
  if (f->kind == Kind::kRegular) return PathKind::kRegular;
  if (f->kind == Kind::kDirectory) return PathKind::kDirectory;
  return PathKind::kOther;
}

bool FakeEnv::RenameFile(const char* from, const char* to) {
  auto source = Named(from), target = Named(to);
  if (source == nullptr || (target != nullptr && target->kind == Kind::kDirectory)) {
    // Rename ignores a missing source, so the failure is reported here; a target that is not a
    // directory is simply replaced.
    errno = source == nullptr ? ENOENT : EISDIR;
    return false;
  }
  Rename(from, to);
  return true;
}

void FakeEnv::RandomBytes(void* buf, size_t n) {
  // The counter runs on between calls and wraps from 255 to 0: after a first call for 16 bytes,
  // the next starts at 16.
  for (size_t k = 0; k < n; ++k) static_cast<unsigned char*>(buf)[k] = random_++;
}

bool FakeEnv::EmptyFile(int fd) {
  auto f = FileOf(fd);
  if (f == nullptr) return false;
  // Other kinds report success with their data untouched, and open positions do not move.
  if (f->kind == Kind::kRegular) f->data.clear();
  return true;
}

bool FakeEnv::LockFile(int fd, Lock how) {
  auto it = fds_.find(fd);
  if (it == fds_.end()) return false;
  const std::shared_ptr<File>& file = it->second.file;
  // Two locks agree only when both are shared.
  auto excludes = [how](Lock held) { return how == Lock::kExclusive || held == Lock::kExclusive; };
  if (file->locked_elsewhere && excludes(file->elsewhere)) return false;
  for (const auto& [other, d] : fds_) {
    // Locks belong to descriptors, so two opens of one file can exclude each other. Skipping fd
    // itself lets a holder change its lock's kind; a refusal leaves the lock it had.
    if (other != fd && d.file == file && d.locked && excludes(d.lock)) return false;
  }
  it->second.locked = true;
  it->second.lock = how;
  return true;
}

bool FakeEnv::CloseFile(int fd) {
  // The three console descriptors stay in the table, which open_descriptors relies on when it
  // subtracts 3.
  if (fd <= 2) return true;
  auto it = fds_.find(fd);
  // Worked out before the erase, which invalidates the iterator. The descriptor and its lock are
  // gone even when the close reports an error.
  const bool fails = it != fds_.end() && it->second.writes && close_error != 0;
  fds_.erase(fd);
  if (fails) errno = close_error;
  return !fails;
}

bool FakeEnv::RemoveFile(const char* path) { return files_.erase(path) == 1; }

// Throwing unwinds the program's stack back to the test, which can catch Exit and read the status.
void FakeEnv::ExitNow(int status) { throw Exit{status}; }

// SIGINT, signal 2, gives status 130.
void FakeEnv::EndBySignal(int sig) { throw Exit{128 + sig}; }

}  // namespace oska::sys
