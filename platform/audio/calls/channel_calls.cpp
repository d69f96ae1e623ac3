// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The calls on any channel: a recording or a stream, found by its handle.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/audio.h"
#include "platform/audio/core/channel_data.h"
#include "platform/audio/core/handles.h"
#include "platform/audio/core/recording.h"
#include "platform/audio/core/stream.h"

using namespace sonavell::audio;

namespace {
constexpr DWORD failedData = std::numeric_limits<DWORD>::max();
constexpr QWORD failedPosition = std::numeric_limits<QWORD>::max();
}  // namespace

extern "C" BOOL BASS_ChannelPlay(DWORD handle, BOOL restart) {
  auto channel = findChannel(handle);
  return channel && channel->play(restart != FALSE) ? TRUE : FALSE;
}

extern "C" BOOL BASS_ChannelPause(DWORD handle) {
  auto channel = findChannel(handle);
  return channel && channel->pause() ? TRUE : FALSE;
}

extern "C" HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD, SYNCPROC* proc, void* user) {
  auto channel = findChannel(handle);
  if (!channel || proc == nullptr) return 0;
  // A recording whose device opens on its own thread tells a failure so.
  if (channel->kind() == ChannelKind::recording && type == BASS_SYNC_DEV_FAIL)
    return static_cast<Recording*>(channel.get())->addFailSync(proc, user);
  // Only a memory stream has an end to reach.
  if (channel->kind() != ChannelKind::memoryStream || type != BASS_SYNC_END) return 0;
  return static_cast<Stream*>(channel.get())->addEndSync(proc, user);
}

extern "C" BOOL BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info) {
  auto channel = findChannel(handle);
  if (!channel || info == nullptr) return FALSE;
  const Format& f = channel->format();
  *info = BASS_CHANNELINFO{};
  info->freq = f.rate;
  info->chans = f.channels;
  info->flags = f.flags();
  info->kind = static_cast<DWORD>(channel->kind());
  info->bits = f.bytesPerSample() * 8;
  return TRUE;
}

extern "C" DWORD BASS_ChannelGetLevel(DWORD handle) {
  auto channel = findChannel(handle);
  if (!channel) return failedData;
  if (!channel->live()) return 0;  // a stream that does not play is not heard
  return peakLevel(channel->history(), std::max<size_t>(channel->format().rate / 50, 1));
}

extern "C" QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode) {
  auto channel = findChannel(handle);
  if (!channel || mode != BASS_POS_BYTE) return failedPosition;
  return channel->positionBytes().value_or(failedPosition);
}

extern "C" QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode) {
  auto channel = findChannel(handle);
  if (!channel || mode != BASS_POS_BYTE) return failedPosition;
  return channel->lengthBytes().value_or(failedPosition);
}

extern "C" double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos) {
  auto channel = findChannel(handle);
  if (!channel) return -1.0;
  const Format& f = channel->format();
  return static_cast<double>(pos) / (static_cast<double>(f.rate) * f.channels * f.bytesPerSample());
}

extern "C" DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length) {
  auto channel = findChannel(handle);
  if (!channel || buffer == nullptr) return failedData;
  const History& history = channel->history();
  if (length == BASS_DATA_FFT2048) {
    std::array<float, fftBins> bins;
    if (!fft2048(history, bins.data())) return failedData;
    std::memcpy(buffer, bins.data(), fftBins * sizeof(float));
    return fftBins * sizeof(float);
  }
  if ((length & BASS_DATA_FLOAT) != 0 && (length & 0x80000000u) == 0) {
    const DWORD bytes = length & ~static_cast<DWORD>(BASS_DATA_FLOAT);
    const size_t frameBytes = sizeof(float) * history.channels();
    const size_t frames = std::min<size_t>(bytes / frameBytes, History::capacityFrames);
    std::vector<float> floats(frames * history.channels());
    latestFloats(history, floats.data(), frames);
    // An empty request leaves the buffer untouched; memcpy may not see a null source even for 0
    // bytes.
    if (!floats.empty()) std::memcpy(buffer, floats.data(), floats.size() * sizeof(float));
    return static_cast<DWORD>(floats.size() * sizeof(float));
  }
  return failedData;  // sample data in the channel's own format is not offered
}
