// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A memory stream: decodes a WAV image in place through libsndfile's virtual
// I/O, without copying it. Position and length count bytes of the decoded
// data in the file's own sample format.
//
// Threading: as every stream (stream.h): open() on the caller's thread,
// frames pulled on the output thread under the stream's render lock,
// position and length read from any thread.
#pragma once

#include <sndfile.h>

#include <memory>
#include <string>

#include "platform/audio/core/stream.h"

namespace sonavell::audio {

class MemoryStream final : public Stream {
 public:
  // The image must stay unchanged and alive until the stream is freed. Null
  // when libsndfile cannot read it or SDL cannot convert its layout; `error`
  // then says why.
  static std::shared_ptr<MemoryStream> open(const uint8_t* image, size_t length, DWORD outputRate,
                                            ConverterMaker makeConverter, std::string& error);
  ~MemoryStream() override;

  std::optional<QWORD> positionBytes() const override;
  std::optional<QWORD> lengthBytes() const override;

  // The WAV image as libsndfile's virtual I/O reads it: a file of `length`
  // bytes at `data`, read from `at` on.
  struct VirtualFile {
    const uint8_t* data;
    sf_count_t length;
    sf_count_t at;
  };

  MemoryStream(Format format, std::unique_ptr<Converter> converter,
               std::unique_ptr<VirtualFile> virtualFile, SNDFILE* file, sf_count_t frames);

 protected:
  size_t pull(float* out, size_t frames) override;
  bool finite() const override { return true; }
  void rewind() override;

 private:
  std::unique_ptr<VirtualFile> virtualFile_;
  SNDFILE* file_;  // guarded by renderMutex_
  const sf_count_t frames_;
  std::atomic<QWORD> decodedFrames_{0};
};

}  // namespace sonavell::audio
