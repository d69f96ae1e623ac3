// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The few operating-system services the launcher needs. os_posix.cpp and
// message_box_x11.cpp are the Linux implementation; another platform is one
// more file beside them. Where a call can fail, `cause` (when not null)
// receives the path concerned and the system's reason for it.
//
// Threading: the launcher's one thread, before the runtime or any other
// thread exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonavell::launcher::os {

// The longest path the platform accepts, with its terminating 0.
size_t pathLimit();

// The full path of the running executable.
std::optional<std::string> executablePath(std::string* cause);

// A file opened for reading; closed when it goes.
class ReadFile {
 public:
  static std::optional<ReadFile> open(const std::string& path, std::string* cause);
  ReadFile(ReadFile&& other) noexcept;
  ReadFile& operator=(ReadFile&&) = delete;
  ~ReadFile();
  // Moves to `back` bytes before the end; gives the new position.
  std::optional<uint64_t> seekFromEnd(uint64_t back);
  // Reads until `into` is full, the file ends or a read fails; gives the count.
  size_t read(std::span<uint8_t> into);
  // Why the last seek or read fell short.
  std::string lastCause() const;

 private:
  ReadFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
  int lastError_ = 0;  // 0: the file simply ended
};

// $TMPDIR when set and not empty, else /tmp; always ends in '/'.
std::string temporaryDirectory();

// A folder only the current user can change, into which files are unpacked.
class PrivateFolder {
 public:
  // Creates `path` with mode 0700, or takes an existing one only if it is a
  // real directory (not a symbolic link) of the current user that nobody
  // else may write to.
  static std::optional<PrivateFolder> claim(const std::string& path, std::string* cause);
  // A new folder of mode 0700 named `path` and six random characters, for
  // when `path` itself cannot be claimed.
  static std::optional<PrivateFolder> makeFresh(const std::string& path, std::string* cause);
  PrivateFolder(PrivateFolder&& other) noexcept;
  PrivateFolder& operator=(PrivateFolder&&) = delete;
  ~PrivateFolder();
  // The folder's full path, without a trailing '/'.
  const std::string& path() const { return path_; }
  // True when `name` in the folder is already a regular file of the current
  // user (not a symbolic link) holding exactly `bytes`.
  bool holds(const std::string& name, std::span<const uint8_t> bytes);
  // Puts `bytes` in the folder under `name`, replacing a file of that name.
  // The bytes go to a temporary name first and are renamed into place, so a
  // copy of the program that has the old file loaded keeps its file intact.
  // False, with nothing changed, when the file cannot be written in full.
  bool writeFile(const std::string& name, std::span<const uint8_t> bytes, std::string* cause);
  // Removes the file `name` from the folder, if there is one.
  void removeFile(const std::string& name);
  // False when the folder's file system refuses to run code from its files
  // (mounted noexec, as on many hardened systems).
  bool allowsRunning() const;

 private:
  PrivateFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
};

// Removes the folder at `path` with the files in it (not following links);
// for a folder the launcher made itself.
void removeFolder(const std::string& path);

// Removes the file at `path`; the folder at `path` if it holds nothing
// (true once it is gone).
void removeFile(const std::string& path);
bool removeFolderIfEmpty(const std::string& path);

// A file held in memory only, with `bytes` as its content and sealed against
// change, for loading code where no folder may run it. Gives a path that
// opens it for the life of the process; nothing when the system makes no
// memory file or lets none be mapped as code.
std::optional<std::string> fileInMemory(const std::string& name, std::span<const uint8_t> bytes,
                                        std::string* cause);

// The user's own folders that may hold code to load when the temporary one
// may not, in the order to try them: $XDG_RUNTIME_DIR, then $XDG_CACHE_HOME
// or ~/.cache (made, mode 0700, when missing). Only absolute paths; each
// ends in '/'.
std::vector<std::string> runnableDirectories();

// Loads the shared library at `path` with every symbol bound now; null on
// failure, with the loader's reason in `cause`.
void* loadLibrary(const std::string& path, std::string* cause);
void* findSymbol(void* library, const char* name, std::string* cause);

// Writes one line to standard error.
void printErrorLine(std::string_view text);

// Shows a modal message box titled `title` on the user's desktop and returns
// once it has been dismissed. False, having shown nothing, when there is no
// display to show it on.
bool showMessageBox(std::string_view title, std::string_view text);

}  // namespace sonavell::launcher::os
