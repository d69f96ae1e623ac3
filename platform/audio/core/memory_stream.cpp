// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/core/memory_stream.h"

#include <algorithm>
#include <cstring>

namespace sonavell::audio {

namespace {

using VirtualFile = MemoryStream::VirtualFile;

sf_count_t virtualLength(void* user) { return static_cast<VirtualFile*>(user)->length; }

// `SEEK_SET` is the case that leaves the base at 0. A target outside 0 to `length` returns -1 and
// leaves `at` where it was; landing exactly on `length` is allowed. With a length of 1000,
// `SEEK_END` and -44 moves to 956, and `SEEK_CUR` with +50 from there would be 1006 and is
// refused.
sf_count_t virtualSeek(sf_count_t offset, int whence, void* user) {
  auto* virtualFile = static_cast<VirtualFile*>(user);
  sf_count_t base = 0;
  if (whence == SEEK_CUR) base = virtualFile->at;
  if (whence == SEEK_END) base = virtualFile->length;
  const sf_count_t target = base + offset;
  if (target < 0 || target > virtualFile->length) return -1;
  virtualFile->at = target;
  return target;
}

sf_count_t virtualRead(void* out, sf_count_t count, void* user) {
  auto* virtualFile = static_cast<VirtualFile*>(user);
  // A read near the end is cut short: length 100, `at` 90 and count 64 give 10 bytes, and the next
  // read gives 0. The inner max keeps the upper bound from falling below 0, which `std::clamp`
  // must not be given.
  const sf_count_t n = std::clamp<sf_count_t>(virtualFile->length - virtualFile->at, 0,
                                              std::max<sf_count_t>(count, 0));
  std::memcpy(out, virtualFile->data + virtualFile->at, static_cast<size_t>(n));
  virtualFile->at += n;
  return n;
}

sf_count_t virtualWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t virtualTell(void* user) { return static_cast<VirtualFile*>(user)->at; }

SF_VIRTUAL_IO virtualIo{virtualLength, virtualSeek, virtualRead, virtualWrite, virtualTell};

// The file's own sample type: the three a take can hold.
std::optional<SampleType> fileSampleType(int format) {
  // The format word also carries the container and byte order; the mask leaves only the sample
  // encoding.
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8: return SampleType::u8;
    case SF_FORMAT_PCM_16: return SampleType::s16;
    case SF_FORMAT_FLOAT: return SampleType::f32;
    default: return std::nullopt;
  }
}

}  // namespace

std::shared_ptr<MemoryStream> MemoryStream::open(const uint8_t* bytes, size_t length,
                                                 DWORD outputRate, ConverterMaker makeConverter,
                                                 std::string& error) {
  // On the heap because libsndfile keeps this address for its callbacks: moving the `unique_ptr`
  // into the stream leaves the address as it was.
  auto virtualFile =
      std::make_unique<VirtualFile>(VirtualFile{bytes, static_cast<sf_count_t>(length), 0});
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&virtualIo, SFM_READ, &info, virtualFile.get());
  if (file == nullptr) {
    // No handle exists after a failed open, so the reason is asked for with null.
    error = sf_strerror(nullptr);
    return nullptr;
  }
  const auto type = fileSampleType(info.format);
  // The test for fewer than one channel comes before the cast, which would turn a negative count
  // into a huge one.
  if (!type || info.channels < 1 || static_cast<DWORD>(info.channels) > maxChannels ||
      info.samplerate <= 0) {
    error = "unsupported sample layout";
    sf_close(file);
    return nullptr;
  }
  const Format format{static_cast<DWORD>(info.samplerate), static_cast<DWORD>(info.channels),
                      *type};
  auto converter = makeConverter(format, outputRate);
  // Until the stream is constructed nothing owns `file`, so each early return closes it by hand.
  if (!converter) {
    error = "no converter for this layout";
    sf_close(file);
    return nullptr;
  }
  return std::make_shared<MemoryStream>(format, std::move(converter), std::move(virtualFile), file,
                                        info.frames);
}

MemoryStream::MemoryStream(Format format, std::unique_ptr<Converter> converter,
                           std::unique_ptr<VirtualFile> virtualFile, SNDFILE* file,
                           sf_count_t frames)
    : Stream(ChannelKind::memoryStream, format, std::move(converter)),
      virtualFile_(std::move(virtualFile)),
      file_(file),
      frames_(frames) {}

// Runs before the members are destroyed, so `virtualFile_` outlives the handle that points to it.
MemoryStream::~MemoryStream() { sf_close(file_); }

size_t MemoryStream::pull(float* out, size_t frames) {
  // Counts frames, not samples: 480 stereo frames fill 960 floats. The end of the data and a
  // failed read both come out as 0.
  const sf_count_t n = sf_readf_float(file_, out, static_cast<sf_count_t>(frames));
  if (n <= 0) return 0;
  decodedFrames_.fetch_add(static_cast<QWORD>(n), std::memory_order_relaxed);
  writableHistory().append(out, static_cast<size_t>(n));
  return static_cast<size_t>(n);
}

// The seek is in audio frames, not bytes of the image; the count restarts with it so that the
// position agrees.
void MemoryStream::rewind() {
  sf_seek(file_, 0, SEEK_SET);
  decodedFrames_.store(0, std::memory_order_relaxed);
}

std::optional<QWORD> MemoryStream::positionBytes() const {
  // Follows what `pull` has decoded: 44100 frames of 4 bytes give 176400. The atomic count lets
  // this be read without the render lock.
  return decodedFrames_.load(std::memory_order_relaxed) * format().frameBytes();
}

std::optional<QWORD> MemoryStream::lengthBytes() const {
  return static_cast<QWORD>(frames_) * format().frameBytes();
}

}  // namespace sonavell::audio
