// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/failure.h"

namespace sonavell::launcher {

// Every view returned refers to a string literal, so it stays valid for the whole run.
std::string_view message(Failure failure) {
  switch (failure) {
    case Failure::CantOpen: return "Can't open file!";
    case Failure::InvalidData: return "Invalid data in the file!";
    case Failure::CantReadTrailer: return "Failed to read data from the file!";
    case Failure::CantReadPayload: return "Failed to read file or invalid data in file!";
    case Failure::NoTemporaryFolder: return "Can't retrieve the temporary directory!";
    case Failure::NoMemory: return "Insufficient memory!";
    case Failure::DecompressFailed: return "Failed to decompress data!";
    case Failure::NoRuntimeRecord: return "Not found the kernel library!";
    case Failure::RuntimeNotLoaded: return "Failed to load kernel library!";
    case Failure::RuntimeNoExport: return "The kernel library is invalid!";
    case Failure::RuntimeNullEntry: return "The interface of kernel library is invalid!";
  }
  // Reached only by a value that matches no case above; it gets the InvalidData text.
  return "Invalid data in the file!";
}

// NoMemory with cause "mmap" gives "Error: Insufficient memory! (mmap)"; an empty cause leaves out
// the parentheses. No newline is added.
std::string errorLine(Failure failure, std::string_view cause) {
  std::string line = "Error: " + std::string(message(failure));
  if (!cause.empty()) line += " (" + std::string(cause) + ")";
  return line;
}

}  // namespace sonavell::launcher
