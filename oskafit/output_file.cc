#include "oskafit/output_file.h"

#include <cstdio>
#include <cstring>

namespace oskafit {

bool CanTakeName(oska::sys::Env& env, const char* path) {
  return !env.PathExists(path) || env.IsRegularFile(path);
}

bool OutputFile::Create(const std::string& path) {
  if (path.size() > kMaxPath) return false;
  for (int k = 0; k < kTemporaryNames; ++k) {
    std::snprintf(temp_, sizeof temp_, "%s.oska-fit-%d", path.c_str(), k);
    const oska::sys::Opened o = env_.OpenFile(temp_, oska::sys::Open::kCreateNew);
    if (o.error == oska::sys::OpenError::kNone) {
      fd_ = o.fd;
      path_ = path;
      return true;
    }
  }
  temp_[0] = '\0';
  return false;
}

bool OutputFile::Write(std::string_view bytes) {
  const long n = static_cast<long>(bytes.size());
  return fd_ >= 0 && env_.Write(fd_, bytes.data(), n) == n;
}

bool OutputFile::Commit() {
  if (fd_ < 0) return false;
  // A close that reports the writes lost, or a name that came to hold a
  // pipe, a device or a directory meanwhile: the deck does not take it.
  const bool kept = env_.CloseFile(fd_);
  fd_ = -1;
  if (!kept || !CanTakeName(env_, path_.c_str()) || !env_.RenameFile(temp_, path_.c_str())) {
    env_.RemoveFile(temp_);
    temp_[0] = '\0';
    return false;
  }
  temp_[0] = '\0';
  return true;
}

void OutputFile::Abandon() {
  if (fd_ >= 0) env_.CloseFile(fd_);
  fd_ = -1;
  RemoveNow();
  temp_[0] = '\0';
}

void OutputFile::RemoveNow() const {
  if (temp_[0] != '\0') env_.RemoveFile(temp_);
}

}  // namespace oskafit
