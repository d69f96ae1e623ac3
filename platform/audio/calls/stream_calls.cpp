// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The output and stream calls.
#include <limits>
#include <memory>
#include <string>

#include "platform/audio.h"
#include "platform/audio/calls/capture_list.h"
#include "platform/audio/calls/open_devices.h"
#include "platform/audio/calls/testing.h"
#include "platform/audio/core/handles.h"
#include "platform/audio/core/memory_stream.h"
#include "platform/audio/core/output_mixer.h"
#include "platform/audio/core/push_stream.h"
#include "platform/audio/core/recording.h"
#include "platform/audio/core/sync.h"
#include "platform/audio/sdl/devices.h"
#include "platform/audio/sdl/sdl_converter.h"
#include "platform/audio/sdl/sdl_session.h"

using namespace sonavell::audio;

namespace {

HSTREAM adopt(const std::shared_ptr<Stream>& stream) {
  const DWORD handle = registerChannel(stream);
  if (handle == 0 || adoptStream(handle)) return handle;
  freeStream(handle);  // the output closed meanwhile
  return 0;
}

}  // namespace

extern "C" BOOL BASS_Init(int device, DWORD freq, DWORD, void*, const void*) {
  // Made by the window at start-up, so it never waits for the sound server:
  // while SDL's start still waits for it, and on a server at all, the
  // output opens on the output's own thread once the server answers.
  if (!sdlAudioReadySoon() && !sdlAudioStarting()) return FALSE;
  // A device SDL does not know is not there: told at once.
  if (device >= 0 && sdlAudioUp() && !outputDeviceName(device)) return FALSE;
  return openOutput(device, freq, openOutputBackend, backendHooks()) ? TRUE : FALSE;
}

extern "C" BOOL BASS_Free(void) {
  // A recording freed just now may still be closing its device on its own
  // thread, inside the drivers that go from here on.
  Recording::waitForClosedDevices();
  const bool wasOpen = closeOutput();
  stopSyncThread();
  releaseDeviceNames();
  return wasOpen ? TRUE : FALSE;
}

extern "C" HSTREAM BASS_StreamCreate(DWORD freq, DWORD chans, DWORD flags, STREAMPROC* proc,
                                     void*) {
  const auto type = sampleTypeOfFlags(flags);
  if (proc != STREAMPROC_PUSH || !type || !validRateAndChannels(freq, chans)) return 0;
  const DWORD outRate = settleOutputRate();
  if (outRate == 0) return 0;
  const Format format{freq, chans, *type};
  // The stream's own converter takes it to the output's rate; SDL's then
  // maps its channels to the output's.
  auto channelMap = newConverter({outRate, format.channels, format.type}, outRate);
  if (!channelMap) return 0;
  const size_t period = outputPeriodFrames() * freq / outRate;
  return adopt(std::make_shared<PushStream>(format, std::move(channelMap), outRate, period));
}

extern "C" DWORD BASS_StreamPutData(HSTREAM handle, const void* buffer, DWORD length) {
  constexpr DWORD failed = std::numeric_limits<DWORD>::max();
  auto channel = findChannel(handle);
  if (!channel || channel->kind() != ChannelKind::pushStream) return failed;
  if (buffer == nullptr && length != 0) return failed;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  auto* stream = static_cast<PushStream*>(channel.get());
  // Pushed from a capture callback, the stream is a live monitor, and may
  // have heard this very block already, piece by piece.
  if (LiveTap* tap = captureCallbackTap();
      tap != nullptr && testing::liveTapUsed() &&
      tap->alreadyQueued(std::static_pointer_cast<PushStream>(channel), bytes, length))
    return tap->heardWhole() ? stream->queuedBytes() : failed;
  const auto queued = stream->put(bytes, length, insideCaptureCallback());
  return queued ? *queued : failed;
}

extern "C" HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length,
                                         DWORD) {
  if (!mem || file == nullptr || length == 0) return 0;
  const DWORD outRate = settleOutputRate();
  if (outRate == 0) return 0;
  if (offset > std::numeric_limits<size_t>::max() - length) return 0;
  std::string error;
  auto stream = MemoryStream::open(static_cast<const uint8_t*>(file) + offset,
                                   static_cast<size_t>(length), outRate, newConverter, error);
  return stream ? adopt(stream) : 0;
}

extern "C" BOOL BASS_StreamFree(HSTREAM handle) { return freeStream(handle) ? TRUE : FALSE; }
