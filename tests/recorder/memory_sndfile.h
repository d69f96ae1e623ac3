// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A WAV image in memory opened with libsndfile's virtual I/O: the reference
// reader judges what the take buffer wrote.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace sonavell::recorder {

// Feeds a caller's byte array to libsndfile through callbacks that receive this object as their
// user data and share the position at_. The array is not copied, so it must outlive the object.
// Check ok() before rawSamples(), which reads on from where the previous call ended.
class MemorySndfile {
 public:
  MemorySndfile(const uint8_t* bytes, uint32_t length) : bytes_(bytes), length_(length) {
    io_.get_filelen = [](void* self) -> sf_count_t {
      return static_cast<MemorySndfile*>(self)->length_;
    };
    io_.seek = [](sf_count_t offset, int whence, void* self) -> sf_count_t {
      auto* f = static_cast<MemorySndfile*>(self);
      const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->at_ : f->length_;
      f->at_ = base + offset;
      return f->at_;
    };
    io_.read = [](void* out, sf_count_t count, void* self) -> sf_count_t {
      auto* f = static_cast<MemorySndfile*>(self);
      // Hands out only what is left: 100 bytes asked for at 1000 of 1044 give 44, and a position
      // past the end gives 0.
      const sf_count_t n = std::max<sf_count_t>(0, std::min(count, f->length_ - f->at_));
      std::memcpy(out, f->bytes_ + f->at_, size_t(n));
      f->at_ += n;
      return n;
    };
    io_.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
    io_.tell = [](void* self) -> sf_count_t { return static_cast<MemorySndfile*>(self)->at_; };
    // Opening already calls back to parse the header, so the callbacks must be set by now.
    file_ = sf_open_virtual(&io_, SFM_READ, &info_, this);
  }
  ~MemorySndfile() {
    if (file_) sf_close(file_);
  }
  // A copy would close the same handle twice.
  MemorySndfile(const MemorySndfile&) = delete;
  MemorySndfile& operator=(const MemorySndfile&) = delete;

  bool ok() const { return file_ != nullptr; }
  // After a failed open file_ is null, and libsndfile then tells why the last open failed.
  std::string error() const { return sf_strerror(file_); }
  const SF_INFO& info() const { return info_; }
  // The data chunk's bytes as the reader found them.
  std::vector<uint8_t> rawSamples(size_t bytes) {
    std::vector<uint8_t> out(bytes);
    out.resize(size_t(sf_read_raw(file_, out.data(), sf_count_t(bytes))));
    return out;
  }

 private:
  const uint8_t* bytes_;
  sf_count_t length_;
  sf_count_t at_ = 0;
  SF_VIRTUAL_IO io_{};
  SF_INFO info_{};
  SNDFILE* file_ = nullptr;
};

}  // namespace sonavell::recorder
