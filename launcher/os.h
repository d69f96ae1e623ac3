// The few operating-system services the launcher needs. os_posix.cpp is the
// Linux implementation; another platform is one more file beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace sonavell::launcher::os {

// The longest path the platform accepts, with its terminating 0.
size_t pathLimit();

// The full path of the running executable.
std::optional<std::string> executablePath();

// A file opened for reading; closed when it goes.
class ReadFile {
 public:
  static std::optional<ReadFile> open(const std::string& path);
  ReadFile(ReadFile&& other) noexcept;
  ReadFile& operator=(ReadFile&&) = delete;
  ~ReadFile();
  // Moves to `back` bytes before the end; gives the new position.
  std::optional<uint64_t> seekFromEnd(uint64_t back);
  // Reads until `into` is full, the file ends or a read fails; gives the count.
  size_t read(std::span<uint8_t> into);

 private:
  explicit ReadFile(int fd) : fd_(fd) {}
  int fd_;
};

// $TMPDIR when set and not empty, else /tmp; always ends in '/'.
std::string temporaryDirectory();

// A folder only the current user can change, into which files are unpacked.
class PrivateFolder {
 public:
  // Creates `path` with mode 0700, or takes an existing one only if it is a
  // real directory (not a symbolic link) of the current user that nobody
  // else may write to.
  static std::optional<PrivateFolder> claim(const std::string& path);
  PrivateFolder(PrivateFolder&& other) noexcept;
  PrivateFolder& operator=(PrivateFolder&&) = delete;
  ~PrivateFolder();
  // Puts `bytes` in the folder under `name`, replacing a file of that name.
  // The bytes go to a temporary name first and are renamed into place, so a
  // copy of the program that has the old file loaded keeps its file intact.
  // False, with nothing changed, when the file cannot be written in full.
  bool writeFile(const std::string& name, std::span<const uint8_t> bytes);

 private:
  explicit PrivateFolder(int fd) : fd_(fd) {}
  int fd_;
};

// Loads the shared library at `path` with every symbol bound now; null on failure.
void* loadLibrary(const std::string& path);
void* findSymbol(void* library, const char* name);

// Writes one line to standard error.
void printErrorLine(std::string_view text);

}  // namespace sonavell::launcher::os
