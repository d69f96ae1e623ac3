// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "launcher/os.h"
#include "platform/write_all.h"

namespace sonavell::launcher::os {
namespace {

// "<path>: <the system's reason for `error`>", when the caller asked for it.
bool failWith(std::string* cause, const std::string& path, int error) {
  if (cause) *cause = path + ": " + std::strerror(error);
  return false;
}

bool failWith(std::string* cause, const std::string& path, const char* reason) {
  if (cause) *cause = path + ": " + reason;
  return false;
}

}  // namespace

size_t pathLimit() { return PATH_MAX; }

std::optional<std::string> executablePath(std::string* cause) {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path) {
    failWith(cause, "/proc/self/exe", n < 0 ? errno : ENAMETOOLONG);
    return std::nullopt;
  }
  return std::string(path, static_cast<size_t>(n));
}

std::optional<ReadFile> ReadFile::open(const std::string& path, std::string* cause) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    failWith(cause, path, errno);
    return std::nullopt;
  }
  return ReadFile(fd, path);
}

ReadFile::ReadFile(ReadFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), lastError_(other.lastError_) {
  other.fd_ = -1;
}

ReadFile::~ReadFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<uint64_t> ReadFile::seekFromEnd(uint64_t back) {
  struct stat st;
  lastError_ = 0;
  if (fstat(fd_, &st) != 0) lastError_ = errno;
  if (lastError_ || st.st_size < 0 || static_cast<uint64_t>(st.st_size) < back) return std::nullopt;
  off_t at = lseek(fd_, st.st_size - static_cast<off_t>(back), SEEK_SET);
  if (at < 0) {
    lastError_ = errno;
    return std::nullopt;
  }
  return static_cast<uint64_t>(at);
}

size_t ReadFile::read(std::span<uint8_t> into) {
  size_t done = 0;
  while (done < into.size()) {
    ssize_t n = ::read(fd_, into.data() + done, into.size() - done);
    if (n < 0 && errno == EINTR) continue;
    lastError_ = n < 0 ? errno : 0;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

std::string ReadFile::lastCause() const {
  std::string cause;
  if (lastError_)
    failWith(&cause, path_, lastError_);
  else
    failWith(&cause, path_, "the file ends too soon");
  return cause;
}

std::string temporaryDirectory() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = dir && *dir ? dir : "/tmp";
  if (path.back() != '/') path += '/';
  return path;
}

namespace {

// Why an existing path, opened without following a link, is not a folder to
// unpack into; null when it is a directory of ours nobody else may write to.
const char* unsafeBecause(const struct stat& st) {
  if (!S_ISDIR(st.st_mode)) return "not a folder";
  if (st.st_uid != geteuid()) return "a folder of another user";
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "a folder others may write to";
  return nullptr;
}

}  // namespace

std::optional<PrivateFolder> PrivateFolder::claim(const std::string& path, std::string* cause) {
  // An existing folder is checked through the descriptor opened without
  // following a link, so what is checked is what is written into.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    failWith(cause, path, errno);
    return std::nullopt;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    failWith(cause, path, errno == ELOOP ? "a symbolic link" : std::strerror(errno));
    return std::nullopt;
  }
  struct stat st;
  const char* unsafe = fstat(fd, &st) != 0 ? std::strerror(errno) : unsafeBecause(st);
  if (unsafe) {
    ::close(fd);
    failWith(cause, path, unsafe);
    return std::nullopt;
  }
  return PrivateFolder(fd, path);
}

std::optional<PrivateFolder> PrivateFolder::makeFresh(const std::string& path, std::string* cause) {
  std::string name = path + "-XXXXXX";
  if (!mkdtemp(name.data())) {
    failWith(cause, name, errno);
    return std::nullopt;
  }
  int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    failWith(cause, name, errno);
    return std::nullopt;
  }
  return PrivateFolder(fd, name);
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

PrivateFolder::~PrivateFolder() {
  if (fd_ >= 0) ::close(fd_);
}

bool PrivateFolder::holds(const std::string& name, std::span<const uint8_t> bytes) {
  int fd = openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
              static_cast<uint64_t>(st.st_size) == bytes.size();
  std::vector<uint8_t> chunk(same ? 64 * 1024 : 0);
  for (size_t at = 0; same && at < bytes.size();) {
    ssize_t n = ::read(fd, chunk.data(), std::min(chunk.size(), bytes.size() - at));
    if (n < 0 && errno == EINTR) continue;
    same = n > 0 && std::memcmp(chunk.data(), bytes.data() + at, static_cast<size_t>(n)) == 0;
    at += n > 0 ? static_cast<size_t>(n) : 0;
  }
  ::close(fd);
  return same;
}

bool PrivateFolder::writeFile(const std::string& name, std::span<const uint8_t> bytes,
                              std::string* cause) {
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
  if (fd < 0) return failWith(cause, path_ + "/" + name, errno);
  errno = 0;
  int error = platform::writeAll(fd, bytes.data(), bytes.size()) ? 0 : (errno ? errno : EIO);
  if (::close(fd) != 0 && !error) error = errno;
  if (!error && renameat(fd_, temp.c_str(), fd_, name.c_str()) == 0) return true;
  if (!error) error = errno;
  unlinkat(fd_, temp.c_str(), 0);
  return failWith(cause, path_ + "/" + name, error);
}

void PrivateFolder::removeFile(const std::string& name) { unlinkat(fd_, name.c_str(), 0); }

bool PrivateFolder::allowsRunning() const {
  struct statvfs st;
  return fstatvfs(fd_, &st) != 0 || (st.f_flag & ST_NOEXEC) == 0;
}

void removeFolder(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") unlinkat(fd, entry->d_name, 0);
  }
  closedir(dir);
  rmdir(path.c_str());
}

void removeFile(const std::string& path) { unlink(path.c_str()); }

bool removeFolderIfEmpty(const std::string& path) { return rmdir(path.c_str()) == 0; }

namespace {
// Newer kernels may be set to make memory files non-executable unless this
// is asked for; older ones do not know the flag and refuse it.
constexpr unsigned kMemoryFileExecutable = 0x0010U;
}  // namespace

std::optional<std::string> fileInMemory(const std::string& name, std::span<const uint8_t> bytes,
                                        std::string* cause) {
  const unsigned flags = MFD_CLOEXEC | MFD_ALLOW_SEALING;
  int fd = memfd_create(name.c_str(), flags | kMemoryFileExecutable);
  // An older kernel does not know the flag (EINVAL); one set to make no
  // executable memory file (vm.memfd_noexec=2) refuses it (EACCES). The
  // file it makes instead cannot be run as a program, which loading never
  // asks; whether it may be mapped as code is tried below.
  if (fd < 0 && (errno == EINVAL || errno == EACCES || errno == EPERM))
    fd = memfd_create(name.c_str(), flags);
  if (fd < 0) {
    failWith(cause, "memfd " + name, errno);
    return std::nullopt;
  }
  errno = 0;
  if (!platform::writeAll(fd, bytes.data(), bytes.size()) ||
      fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    failWith(cause, "memfd " + name, errno ? errno : EIO);
    ::close(fd);
    return std::nullopt;
  }
  // A security module may forbid code from memory files; the loader would
  // then fail with no word of why.
  void* code =
      bytes.empty() ? MAP_FAILED : mmap(nullptr, 1, PROT_READ | PROT_EXEC, MAP_PRIVATE, fd, 0);
  if (code == MAP_FAILED) {
    const std::string why =
        std::string("may not be run: ") + std::strerror(bytes.empty() ? EINVAL : errno);
    failWith(cause, "memfd " + name, why.c_str());
    ::close(fd);
    return std::nullopt;
  }
  munmap(code, 1);
  // Left open: the path names the file only while this descriptor lives.
  return "/proc/self/fd/" + std::to_string(fd);
}

std::vector<std::string> runnableDirectories() {
  std::vector<std::string> found;
  const auto add = [&](std::string path) {
    if (path.empty() || path.front() != '/') return false;
    if (path.back() != '/') path += '/';
    found.push_back(std::move(path));
    return true;
  };
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  add(runtime ? runtime : "");
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  if (!add(cache ? cache : "") && home && add(std::string(home) + "/.cache"))
    mkdir(found.back().c_str(), 0700);  // a user's cache folder is made when first needed
  return found;
}

// The runtime's own libraries (the toolkit) are searched before the
// executable's: otherwise each of the toolkit's thousands of symbols is first
// looked for in every library the executable brings along, which made a start
// through the payload a fifth slower than the program linked as one. The
// sanitizers' runtimes refuse this order, since they must come first.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kRuntimeFirst = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
constexpr int kRuntimeFirst = 0;
#else
constexpr int kRuntimeFirst = RTLD_DEEPBIND;
#endif
#else
constexpr int kRuntimeFirst = RTLD_DEEPBIND;
#endif

void* loadLibrary(const std::string& path, std::string* cause) {
  void* library = dlopen(path.c_str(), RTLD_NOW | kRuntimeFirst);
  if (!library && cause) {
    const char* why = dlerror();
    *cause = why ? why : path + ": cannot be loaded";
  }
  return library;
}

void* findSymbol(void* library, const char* name, std::string* cause) {
  dlerror();
  void* symbol = dlsym(library, name);
  if (!symbol && cause) {
    const char* why = dlerror();
    *cause = why ? why : std::string(name) + ": not found";
  }
  return symbol;
}

void printErrorLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  platform::writeAll(STDERR_FILENO, line.data(), line.size());  // nowhere to report a failure
}

}  // namespace sonavell::launcher::os
