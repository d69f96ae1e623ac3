// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include <array>
#include <cstdlib>
#include <vector>

#include "platform/audio.h"
#include "platform/runtime_client.h"
#include "spectrum/frame.h"
#include "spectrum/operations.h"
#include "spectrum/state.h"

namespace sonavell::spectrum {
namespace {

// Beyond this many channels the byte count of the sample request would run
// into the flag bits of BASS_ChannelGetData's length; such a count is treated
// as a failed query rather than sent as a request of another kind.
constexpr uint32_t kMaxChannels = (BASS_DATA_FLOAT - 1) / (kImageWidth * sizeof(float));

Frame queryWaveform(DWORD channel) {
  BASS_CHANNELINFO info{};
  BASS_ChannelGetInfo(channel, &info);
  const uint32_t channels = info.chans <= kMaxChannels ? info.chans : 0;
  // Zeroed: a failed query leaves silence, a flat line per channel.
  std::vector<float> samples(std::size_t(channels) * kImageWidth);
  if (channels > 0) {
    const DWORD bytes = static_cast<DWORD>(samples.size() * sizeof(float));
    BASS_ChannelGetData(channel, samples.data(), bytes | BASS_DATA_FLOAT);
  }
  return waveformFrame(channels, samples);
}

Frame queryBars(DWORD channel) {
  std::array<float, kFftBins> magnitudes{};  // a failed query leaves no bars
  BASS_ChannelGetData(channel, magnitudes.data(), BASS_DATA_FFT2048);
  return barFrame(magnitudes);
}

void paint(const Frame& image) {
  const BitmapDescription& d = moduleState.description;
  rt().paintIndexed(moduleState.canvas, IndexedBitmap{image.data(), d.width, std::abs(d.height),
                                                      d.height > 0, d.colours.data()});
}

}  // namespace

void 开始绘制频谱(uint32_t channel, int32_t style) {
  if (style != 0 && style != 1) return;
  if (moduleState.canvas == 0) return;
  paint(style == 0 ? queryWaveform(channel) : queryBars(channel));
}

}  // namespace sonavell::spectrum
