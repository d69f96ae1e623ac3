// Why a start failed, and the one line the user is shown for it.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

namespace sonavell::launcher {

enum class Failure {
  CantOpen,            // the executable cannot be opened
  InvalidData,         // a malformed trailer, payload, block or record
  CantReadTrailer,
  CantReadPayload,     // not reachable, short, or not starting with the signature
  NoTemporaryFolder,   // the unpack folder cannot be made ours
  NoMemory,
  DecompressFailed,
  NoRuntimeRecord,
  RuntimeNotLoaded,
  RuntimeNoExport,
  RuntimeNullEntry,
};

std::string_view message(Failure failure);

// A value, or the failure that prevented it.
template <class T>
class Outcome {
 public:
  Outcome(T value) : value_(std::move(value)) {}
  Outcome(Failure failure) : failure_(failure) {}
  explicit operator bool() const { return value_.has_value(); }
  T& operator*() { return *value_; }
  T* operator->() { return &*value_; }
  Failure failure() const { return failure_; }

 private:
  std::optional<T> value_;
  Failure failure_ = Failure::InvalidData;
};

}  // namespace sonavell::launcher
