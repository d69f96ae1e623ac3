#include "launcher/os.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/write_all.h"

namespace sonavell::launcher::os {

size_t pathLimit() { return PATH_MAX; }

std::optional<std::string> executablePath() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path) return std::nullopt;
  return std::string(path, static_cast<size_t>(n));
}

std::optional<ReadFile> ReadFile::open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return ReadFile(fd);
}

ReadFile::ReadFile(ReadFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

ReadFile::~ReadFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<uint64_t> ReadFile::seekFromEnd(uint64_t back) {
  struct stat st;
  if (fstat(fd_, &st) != 0 || st.st_size < 0 || static_cast<uint64_t>(st.st_size) < back)
    return std::nullopt;
  off_t at = lseek(fd_, st.st_size - static_cast<off_t>(back), SEEK_SET);
  if (at < 0) return std::nullopt;
  return static_cast<uint64_t>(at);
}

size_t ReadFile::read(std::span<uint8_t> into) {
  size_t done = 0;
  while (done < into.size()) {
    ssize_t n = ::read(fd_, into.data() + done, into.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

std::string temporaryDirectory() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = dir && *dir ? dir : "/tmp";
  if (path.back() != '/') path += '/';
  return path;
}

std::optional<PrivateFolder> PrivateFolder::claim(const std::string& path) {
  // An existing folder is checked through the descriptor opened without
  // following a link, so what is checked is what is written into.
  mkdir(path.c_str(), 0700);
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return PrivateFolder(fd);
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

PrivateFolder::~PrivateFolder() {
  if (fd_ >= 0) ::close(fd_);
}

bool PrivateFolder::writeFile(const std::string& name, std::span<const uint8_t> bytes) {
  // The temporary name does not grow with the record's name, and carries the
  // process id so two copies unpacking at once never share one.
  static unsigned counter = 0;
  std::string temp = ".unpack-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = openat(fd_, temp.c_str(), flags, 0600);
  if (fd < 0 && errno == EEXIST) {  // left by a crashed run that had our pid
    unlinkat(fd_, temp.c_str(), 0);
    fd = openat(fd_, temp.c_str(), flags, 0600);
  }
  if (fd < 0) return false;
  bool written = platform::writeAll(fd, bytes.data(), bytes.size());
  if (::close(fd) != 0) written = false;
  if (written && renameat(fd_, temp.c_str(), fd_, name.c_str()) == 0) return true;
  unlinkat(fd_, temp.c_str(), 0);
  return false;
}

void* loadLibrary(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW); }

void* findSymbol(void* library, const char* name) { return dlsym(library, name); }

void printErrorLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  platform::writeAll(STDERR_FILENO, line.data(), line.size());  // nowhere to report a failure
}

}  // namespace sonavell::launcher::os
