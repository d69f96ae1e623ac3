// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Why a start failed, and the one line the user is shown for it.
//
// Threading: the launcher's one thread, before the runtime or any other
// thread exists.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace sonavell::launcher {

enum class Failure {
  CantOpen,     // the executable cannot be opened
  InvalidData,  // a malformed trailer, payload, block or record
  CantReadTrailer,
  CantReadPayload,    // not reachable, short, or not starting with the signature
  NoTemporaryFolder,  // the unpack folder cannot be made ours
  NoMemory,
  DecompressFailed,
  NoRuntimeRecord,
  RuntimeNotLoaded,
  RuntimeNoExport,
  RuntimeNullEntry,
};

std::string_view message(Failure failure);

// The line on standard error: "Error: <message>", then the cause in
// parentheses when there is one.
std::string errorLine(Failure failure, std::string_view cause);

// A value, or the failure that prevented it. `cause` is what the system said,
// with the path it concerned ("/tmp/sonavell: Permission denied"); empty for
// a payload that is simply malformed.
template <class T>
class Outcome {
 public:
  Outcome(T value) : value_(std::move(value)) {}
  Outcome(Failure failure, std::string cause = {}) : failure_(failure), cause_(std::move(cause)) {}
  explicit operator bool() const { return value_.has_value(); }
  T& operator*() { return *value_; }
  T* operator->() { return &*value_; }
  Failure failure() const { return failure_; }
  const std::string& cause() const { return cause_; }

 private:
  std::optional<T> value_;
  Failure failure_ = Failure::InvalidData;
  std::string cause_;
};

}  // namespace sonavell::launcher
