// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include "platform/write_all.h"

namespace sonavell::platform {
namespace {

bool fail(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
  return false;
}

std::string folderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A fresh hidden file beside the target, so the final rename stays within one
// file system.
int openTemporary(const std::string& folder, std::string& name) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    name =
        folder + "/.sonavell-save-" + std::to_string(::getpid()) + "-" + std::to_string(random());
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Where a save to `path` must land: a symbolic link is followed to the file it
// names, however many links deep and whether or not that file exists yet, so
// the link stays a link. Only the last component matters: folders on the way
// are followed by the system itself. False with errno set for a loop or an
// unreadable link.
bool resolveLinks(const std::string& path, std::string& target) {
  target = path;
  // The system's own limit for links followed in one path.
  constexpr int kMaxLinks = 40;
  for (int followed = 0;; ++followed) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT;  // a new file there
    if (!S_ISLNK(st.st_mode)) return true;
    if (followed == kMaxLinks) {
      errno = ELOOP;
      return false;
    }
    std::vector<char> buffer(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(target.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) >= buffer.size()) {  // the link changed under us
      errno = EAGAIN;
      return false;
    }
    const std::string next(buffer.data(), static_cast<size_t>(n));
    target = next.front() == '/' ? next : folderOf(target) + "/" + next;
  }
}

// The rename itself reaches the disk only with its folder. It has happened
// either way, so a folder that cannot be flushed is no failure of the write.
void syncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool writeFileReplacing(const std::string& path, std::span<const std::byte> bytes,
                        std::string* error) {
  if (path.empty() || path.back() == '/') {
    errno = EISDIR;
    return fail(error, "no file name");
  }

  std::string target;
  if (!resolveLinks(path, target)) return fail(error, "cannot follow the link " + path);

  mode_t mode = 0;
  struct stat existing {};
  const bool replacing = ::stat(target.c_str(), &existing) == 0;
  if (replacing) {
    if (!S_ISREG(existing.st_mode)) {
      errno = EISDIR;
      return fail(error, "not a regular file");
    }
    if (::access(target.c_str(), W_OK) != 0) return fail(error, "cannot replace");
    mode = existing.st_mode & 07777;
  }

  const std::string folder = folderOf(target);
  std::string temp;
  const int fd = openTemporary(folder, temp);
  if (fd < 0) return fail(error, "cannot create a file in " + folder);

  // A new file was created with 0666 less the umask, as any new file is.
  const bool written = writeAll(fd, bytes.data(), bytes.size()) &&
                       (!replacing || ::fchmod(fd, mode) == 0) && ::fsync(fd) == 0;
  const int savedErrno = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    ::unlink(temp.c_str());
    errno = savedErrno;
    return fail(error, "cannot write");
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int renameErrno = errno;
    ::unlink(temp.c_str());
    errno = renameErrno;
    return fail(error, "cannot replace");
  }
  syncFolder(folder);
  return true;
}

}  // namespace sonavell::platform
