// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/platform/audio/audio_fixtures.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <thread>

#include "platform/audio/calls/testing.h"
#include "platform/audio/sdl/sdl_session.h"

namespace sonavell::audio::test {

// Selects the SDL driver a case runs on, stores what capture callbacks deliver, and makes and
// measures signals. Drivers are chosen through environment variables of the whole process, so a
// choice lasts until the next one. Capture is filled on the thread that calls its callback and
// read from the test's thread, with a mutex around the stored blocks and atomics for the counts.
// Waiting is done by polling through waitUntil, while sine and encode make input whose tone
// leftLevel and fftPeak can find again in a channel.
void useDiskDriver(const std::filesystem::path& input, const std::filesystem::path& output,
                   int delayMs) {
  testing::restartAudio();
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILEIN", input.c_str(), 1);
  setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
  // Removed, not just skipped, so that a delay set by an earlier case does not carry over.
  if (delayMs < 0)
    unsetenv("SDL_DISKAUDIODELAY");
  else
    setenv("SDL_DISKAUDIODELAY", std::to_string(delayMs).c_str(), 1);
}

bool usePulseDriver() {
  // Checked before anything is touched: on false the earlier driver choice stays in place.
  if (std::getenv("PULSE_SERVER") == nullptr) return false;
  testing::restartAudio();
  setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
  return true;
}

TempDir::TempDir() {
  std::random_device seed;
  path_ = std::filesystem::temp_directory_path() / ("sonavell-audio-" + std::to_string(seed()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

BOOL Capture::callback(HRECORD handle, const void* buffer, DWORD length, void* user) {
  auto* self = static_cast<Capture*>(user);
  // started_ rises on entry and finished_ just before the return, so a difference between them
  // means a callback is still running.
  self->started_.fetch_add(1);
  int count;
  {
    // The lock covers only the storing. The hooks run without it, so they may call bytes() or
    // blockSizes() without a deadlock.
    std::lock_guard lock(self->mutex_);
    const auto* b = static_cast<const uint8_t*>(buffer);
    self->bytes_.insert(self->bytes_.end(), b, b + length);
    self->sizes_.push_back(length);
    self->handles_.push_back(handle);
    count = static_cast<int>(self->sizes_.size());
  }
  // The hooks are plain members without a lock, so set them before the recording starts.
  if (self->inside) self->inside(handle);
  if (self->insideWithBlock) self->insideWithBlock(handle, buffer, length);
  if (self->holdMs.load() > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(self->holdMs.load()));
  // Read after the hooks, so a hook can still change the answer for its own block. With 3, the
  // first two blocks return TRUE and the third FALSE; a negative value never stops.
  const int stop = self->stopAfter.load();
  self->finished_.fetch_add(1);
  return stop >= 0 && count >= stop ? FALSE : TRUE;
}

std::vector<uint8_t> Capture::bytes() const {
  // Returns a copy made under the lock, so it can be called while blocks still arrive.
  std::lock_guard lock(mutex_);
  return bytes_;
}

std::vector<DWORD> Capture::blockSizes() const {
  std::lock_guard lock(mutex_);
  return sizes_;
}

std::vector<HRECORD> Capture::handles() const {
  std::lock_guard lock(mutex_);
  return handles_;
}

bool Capture::waitForBlocks(int count, std::chrono::milliseconds timeout) const {
  // Counts finished callbacks, so a block still held by holdMs or a hook does not count yet.
  return waitUntil([&] { return finished_.load() >= count; }, timeout);
}

// The sync keeps the address of ends, so the counter must outlive it.
HSYNC countEnds(HSTREAM stream, std::atomic<int>& ends) {
  return BASS_ChannelSetSync(
      stream, BASS_SYNC_END, 0,
      [](HSYNC, DWORD, DWORD, void* user) { static_cast<std::atomic<int>*>(user)->fetch_add(1); },
      &ends);
}

HSYNC countFailures(HRECORD recording, std::atomic<int>& failures) {
  return BASS_ChannelSetSync(
      recording, BASS_SYNC_DEV_FAIL, 0,
      [](HSYNC, DWORD, DWORD, void* user) { static_cast<std::atomic<int>*>(user)->fetch_add(1); },
      &failures);
}

bool failsToOpen(HRECORD recording, std::chrono::milliseconds timeout) {
  if (recording == 0) return true;
  // Static: a sync may come after the recording is freed and this returned.
  static std::atomic<int> failures{0};
  // The counter is shared by all calls and never reset, so only a rise counts. It is read before
  // the sync is set, so that a failure reported at once is not missed.
  const int before = failures.load();
  if (countFailures(recording, failures) == 0) return false;
  return waitUntil([&] { return failures.load() > before; }, timeout);
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  // The condition is tested before the clock, so it is checked at least once even with a zero
  // timeout.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

DWORD flagsOfWidth(int bytesPerSample) {
  // 0 stands for 16-bit samples, the BASS default; a width other than 1 or 4 also ends there.
  return bytesPerSample == 1 ? BASS_SAMPLE_8BITS : bytesPerSample == 4 ? BASS_SAMPLE_FLOAT : 0;
}

std::vector<float> sine(double hz, double amplitude, int rate, int frames) {
  std::vector<float> out(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    // The phase is worked out from i each time, so no rounding error builds up. At 12000 Hz and a
    // rate of 48000, frames 0 to 3 are about 0, amplitude, 0 and -amplitude.
    const auto v = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * i / rate));
    out[2 * static_cast<size_t>(i)] = v;
    out[2 * static_cast<size_t>(i) + 1] = v;
  }
  return out;
}

std::vector<uint8_t> encode(const std::vector<float>& samples, int bytesPerSample) {
  std::vector<uint8_t> out;
  out.reserve(samples.size() * static_cast<size_t>(bytesPerSample));
  for (float s : samples) {
    const float c = std::clamp(s, -1.0f, 1.0f);
    if (bytesPerSample == 1) {
      // Silence is 128 and 0.5 gives 192. 1.0 would give 256, which does not fit a byte and is
      // held at 255.
      out.push_back(static_cast<uint8_t>(std::clamp(std::lround(c * 128.0f) + 128, 0L, 255L)));
    } else if (bytesPerSample == 2) {
      // 1.0 would give 32768 and is held at 32767; -1.0 gives -32768, written as the bytes 00 80.
      const auto v = static_cast<uint16_t>(
          static_cast<int16_t>(std::clamp(std::lround(c * 32768.0f), -32768L, 32767L)));
      out.push_back(static_cast<uint8_t>(v & 0xFF));
      out.push_back(static_cast<uint8_t>(v >> 8));
    } else {
      // Takes s, not the clamped c, so float samples beyond full scale keep their value.
      const auto bits = std::bit_cast<uint32_t>(s);
      for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(bits >> shift));
    }
  }
  return out;
}

std::vector<pid_t> threadsNamed(const std::string& prefix) {
  std::vector<pid_t> found;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    // A thread that ends during the walk has no readable comm and is skipped. Linux keeps at most
    // 15 characters of a thread name, so a longer prefix matches nothing.
    if (std::getline(comm, line) && line.rfind(prefix, 0) == 0)
      found.push_back(static_cast<pid_t>(std::stol(task.path().filename().string())));
  }
  return found;
}

std::vector<std::string> captureDeviceNames() {
  std::vector<std::string> names;
  BASS_DEVICEINFO info{};
  // The first refused number ends the list. A device without a name still adds an empty string, so
  // an index here equals the device number.
  for (DWORD n = 0; BASS_RecordGetDeviceInfo(n, &info); ++n)
    names.emplace_back(info.name != nullptr ? info.name : "");
  return names;
}

std::string toneCommand(const std::string& sink, int hz, double seconds) {
  // Raw audio has no header, so the rate, channels and sample format given to sox and pacat must
  // agree.
  return "sox -n -t raw -r 48000 -c 2 -b 16 -e signed-integer - synth " +
         std::to_string(seconds) + " sine " + std::to_string(hz) +
         " vol 0.5 | pacat --latency-msec=200 --device=" + sink +
         " --rate=48000 --channels=2 --format=s16le";
}

bool playTone(const std::string& sink, int hz, double seconds) {
  // Blocks until the player ends. The shell reports the status of the last command in the pipe, so
  // this is pacat's result.
  return std::system(toneCommand(sink, hz, seconds).c_str()) == 0;
}

double leftLevel(DWORD handle) {
  const DWORD level = BASS_ChannelGetLevel(handle);
  // The low 16 bits hold the left side, with 32768 as full scale: 0x4000 there gives 0.5.
  return level == 0xFFFFFFFFu ? -1.0 : static_cast<double>(level & 0xFFFF) / 32768.0;
}

int fftPeak(DWORD handle) {
  std::vector<float> fft(1024, 0.0f);
  // A 2048-point FFT fills 1024 floats, which is 4096 bytes; another count means no full result.
  // Bins are rate / 2048 wide, so at 48000 Hz a tone of 1000 Hz peaks near bin 43.
  if (BASS_ChannelGetData(handle, fft.data(), BASS_DATA_FFT2048) != 4096u) return -1;
  return static_cast<int>(std::max_element(fft.begin() + 1, fft.end()) - fft.begin());
}

int outputNumber(const std::string& name) {
  // SDL's own list, read only once its start is over: on a loaded machine
  // that start outlasts the library's own wait for it.
  testing::awaitAudioStart();
  // The result is not used: after a timeout the check below decides.
  waitUntil([] { return !sdlAudioStarting(); }, std::chrono::seconds(60));
  if (!sdlAudioUp()) return -1;
  for (int n = 0; n < SDL_GetNumAudioDevices(0); ++n)
    if (const char* device = SDL_GetAudioDeviceName(n, 0); device != nullptr && name == device)
      return n;
  return -1;
}

}  // namespace sonavell::audio::test
