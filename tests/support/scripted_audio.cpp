// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/scripted_audio.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace sonavell::scripted {
namespace {

// Answers BASS recording, stream and channel calls from memory, with no sound device. Tests set
// devices, data and failures through sonavell::scripted; the extern "C" functions serve the code
// under test from the same State and, but for BASS_ErrorGetCode, log their arguments there. The
// state mutex guards that State and is released before a user callback runs, so the callback can
// call back in. Capture callbacks also hold callbackMutex, which is taken before the state mutex
// wherever both are needed.
enum class Kind : DWORD { Recording = 1, Push = 2, Memory = 3 };

// One record for all three kinds; each uses the fields it needs. A freed channel stays in the map
// with alive false, so its pushed bytes and its sync can still be reached until reset().
struct Channel {
  Kind kind{};
  DWORD freq = 0, chans = 0, flags = 0;
  // Playing and paused are never both true. Both are false before the first play and after a
  // capture callback has asked to stop.
  bool alive = true, playing = false, paused = false;
  DWORD level = 0;
  QWORD position = 0;
  // Empty until a memory stream is created or setLength() is called; BASS_ChannelGetLength then
  // answers all ones.
  std::optional<QWORD> length;
  std::vector<float> floats, fft;
  bool failData = false;
  std::vector<uint8_t> pushed;
  RECORDPROC* recordProc = nullptr;
  void* recordUser = nullptr;
  // Holds the one sync a channel can have: the end of a stream, or the failed device of a
  // recording.
  SYNCPROC* endProc = nullptr;
  void* endUser = nullptr;
  HSYNC endSync = 0;
};

struct State {
  std::mutex mutex;
  std::vector<Device> devices;
  std::vector<Device> listed;  // as the last walk from device 0 took them
  bool walked = false;
  // The first is the test's wish; the second is what the current walk took from it, so a change
  // midway does not disturb that walk.
  bool listingFails = false, unreadable = false;
  std::vector<Call> calls;
  std::map<DWORD, Channel> channels;
  // Numbers channels and syncs alike. It starts at 1 because 0 stands for failure or no recording.
  DWORD nextHandle = 1;
  bool outputOpen = false, recordDeviceOpen = false, failRecordInit = false;
  DWORD record = 0;
  std::vector<std::vector<uint8_t>> atStart;
};

State& state() {
  static State s;
  return s;
}

// Held for the whole of a capture callback; BASS_RecordFree takes it too, so
// no callback runs after it returns.
std::mutex& callbackMutex() {
  static std::mutex m;
  return m;
}

template <class... Args>
void log(State& s, const char* name, Args... args) {
  // The caller must hold the state mutex. Arguments are widened to int64_t, so a DWORD of all ones
  // is logged as 4294967295, not -1.
  s.calls.push_back({name, {static_cast<int64_t>(args)...}});
}

int64_t address(const void* p) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(p)); }

// Null for an unknown or freed handle, 0 included. The pointer may be used only while the caller
// holds the state mutex.
Channel* live(State& s, DWORD handle) {
  const auto it = s.channels.find(handle);
  return it != s.channels.end() && it->second.alive ? &it->second : nullptr;
}

// The 8-bit flag wins over the float flag; with neither, samples are 16-bit.
DWORD bytesPerSample(DWORD flags) {
  if (flags & BASS_SAMPLE_8BITS) return 1;
  if (flags & BASS_SAMPLE_FLOAT) return 4;
  return 2;
}

// Goes from the highest byte down, so the lowest is shifted in last: 44 AC 00 00 in hex gives
// 0xAC44, which is 44100. Width may be at most 4.
uint32_t readLe(const uint8_t* p, int width) {
  uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

constexpr DWORD kFail = static_cast<DWORD>(-1);

// As the real library's: per thread, set by BASS_RecordGetDeviceInfo alone.
thread_local int lastError = BASS_OK;

}  // namespace

void reset() {
  // Waits for a running capture callback before its channel is dropped. A capture callback must
  // therefore not call reset() itself, as its thread already holds this mutex.
  std::lock_guard cb(callbackMutex());
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.devices.clear();
  s.listed.clear();
  s.walked = false;
  s.listingFails = s.unreadable = false;
  s.calls.clear();
  s.channels.clear();
  s.outputOpen = s.recordDeviceOpen = s.failRecordInit = false;
  s.atStart.clear();
  s.record = 0;
  // Handles keep counting up: a handle from before the reset stays unknown.
}

void setDevices(std::vector<std::optional<std::string>> names) {
  std::vector<Device> devices;
  for (auto& name : names) devices.push_back({std::move(name), std::nullopt});
  setDevicesWithDrivers(std::move(devices));
}

void setDevicesWithDrivers(std::vector<Device> devices) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  // Once a walk has taken a list, the new devices are seen only when device 0 is asked for again.
  s.devices = std::move(devices);
}

void failListing(bool fail) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.listingFails = fail;
}

std::vector<Call> calls() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.calls;
}

std::vector<Call> callsNamed(const std::string& name) {
  std::vector<Call> out;
  // Works on the copy that calls() returns, so the mutex is not held while filtering.
  for (auto& c : calls())
    if (c.name == name) out.push_back(c);
  return out;
}

void clearCalls() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.calls.clear();
}

void failRecordInit(bool fail) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.failRecordInit = fail;
}

void deliverWhenStarted(std::vector<std::vector<uint8_t>> blocks) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  // Kept for the next successful BASS_RecordStart, which uses them up.
  s.atStart = std::move(blocks);
}

DWORD recordHandle() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.record;
}

bool recordPaused() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  Channel* c = live(s, s.record);
  return c && c->paused;
}

BOOL deliver(const void* bytes, DWORD length) {
  // Held until the callback has returned, so BASS_RecordFree waits for it. The callback must not
  // call BASS_RecordFree or deliver() on its own thread, which would wait for itself.
  std::lock_guard cb(callbackMutex());
  RECORDPROC* proc = nullptr;
  void* user = nullptr;
  DWORD handle = 0;
  {
    State& s = state();
    std::lock_guard lock(s.mutex);
    Channel* c = live(s, s.record);
    // Nothing is delivered without a live recording, while it is paused, or after its callback has
    // returned FALSE.
    if (!c || c->paused || !c->playing) return FALSE;
    proc = c->recordProc;
    user = c->recordUser;
    handle = s.record;
  }
  // Called with the state mutex released, so the callback can use the channel functions.
  const BOOL more = proc(handle, bytes, length, user);
  if (!more) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Looked up again by handle, because the callback may have started another recording
    // meanwhile; that one must keep playing.
    if (Channel* c = live(s, handle)) c->playing = false;
  }
  return more;
}

BOOL deliverOnThread(const void* bytes, DWORD length) {
  BOOL result = FALSE;
  // The callback runs on a thread other than the caller's. The join makes the references to the
  // locals valid throughout and the result ready to return.
  std::thread([&] { result = deliver(bytes, length); }).join();
  return result;
}

void setLevel(DWORD handle, DWORD level) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  // An unknown or freed handle is ignored here, as in the setters below.
  if (Channel* c = live(s, handle)) c->level = level;
}

void setPosition(DWORD handle, QWORD bytes) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (Channel* c = live(s, handle)) c->position = bytes;
}

void setLength(DWORD handle, QWORD bytes) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (Channel* c = live(s, handle)) c->length = bytes;
}

void setFloatData(DWORD handle, std::vector<float> interleaved) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (Channel* c = live(s, handle)) c->floats = std::move(interleaved);
}

void setFftData(DWORD handle, std::vector<float> magnitudes) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (Channel* c = live(s, handle)) c->fft = std::move(magnitudes);
}

void failData(DWORD handle, bool fail) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (Channel* c = live(s, handle)) c->failData = fail;
}

bool streamAlive(HSTREAM handle) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  Channel* c = live(s, handle);
  return c && c->kind != Kind::Recording;
}

bool streamPlaying(HSTREAM handle) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  Channel* c = live(s, handle);
  return c && c->kind != Kind::Recording && c->playing;
}

std::vector<uint8_t> pushed(HSTREAM handle) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  // Searches the map directly instead of through live(), so what was pushed can be read after the
  // stream is freed.
  const auto it = s.channels.find(handle);
  return it == s.channels.end() ? std::vector<uint8_t>{} : it->second.pushed;
}

// Fires even when the stream has been freed meanwhile, as a notification
// already on its way from the library's thread would.
bool fireEndSync(HSTREAM handle) {
  SYNCPROC* proc = nullptr;
  void* user = nullptr;
  HSYNC sync = 0;
  {
    State& s = state();
    std::lock_guard lock(s.mutex);
    const auto it = s.channels.find(handle);
    // Tells the test that no sync was set, or that reset() has forgotten the handle.
    if (it == s.channels.end() || !it->second.endProc) return false;
    proc = it->second.endProc;
    user = it->second.endUser;
    sync = it->second.endSync;
  }
  // Runs with no mutex held, so the callback may free the stream or the recording.
  proc(sync, handle, 0, user);
  return true;
}

bool failDeviceLater() {
  const DWORD handle = recordHandle();
  bool result = false;
  // Uses the same path as a stream's end, since a recording keeps its device failure sync in the
  // same fields.
  if (handle != 0) std::thread([&] { result = fireEndSync(handle); }).join();
  return result;
}

bool fireEndSyncOnThread(HSTREAM handle) {
  bool result = false;
  std::thread([&] { result = fireEndSync(handle); }).join();
  return result;
}

bool outputOpen() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.outputOpen;
}

}  // namespace sonavell::scripted

using namespace sonavell::scripted;

extern "C" {

BOOL BASS_RecordGetDeviceInfo(DWORD device, BASS_DEVICEINFO* info) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  log(s, "BASS_RecordGetDeviceInfo", device, address(info));
  // Set ahead of the checks, so the early returns for a null info and for an index past the end
  // report this error.
  lastError = BASS_ERROR_DEVICE;
  if (!info) return FALSE;
  // Device 0 begins a new walk and copies the list; later indexes read that copy. If three devices
  // were copied and the test then sets one, device 2 still answers until device 0 is asked for
  // again.
  if (device == 0 || !s.walked) {
    s.unreadable = s.listingFails;
    if (!s.unreadable) {
      s.listed = s.devices;
      s.walked = true;
    }
  }
  if (s.unreadable) {
    lastError = BASS_ERROR_NOTAVAIL;
    return FALSE;
  }
  if (device >= s.listed.size()) return FALSE;
  lastError = BASS_OK;
  // Texts outlive the walks, as the real library's live until BASS_Free.
  static std::set<std::string> handedOut;
  const auto text = [](const std::optional<std::string>& t) {
    // A set does not move its strings when it grows, so the pointers stay valid, and equal texts
    // share one pointer. A device without a text gives null.
    return t ? handedOut.insert(*t).first->c_str() : nullptr;
  };
  info->name = text(s.listed[device].name);
  info->driver = text(s.listed[device].driver);
  info->flags = BASS_DEVICE_ENABLED | (device == 0 ? BASS_DEVICE_DEFAULT : 0);
  return TRUE;
}

int BASS_ErrorGetCode(void) { return lastError; }

BOOL BASS_Init(int device, DWORD freq, DWORD flags, void* window, const void* clsid) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  log(s, "BASS_Init", device, freq, flags, address(window), address(clsid));
  s.outputOpen = true;
  return TRUE;
}

BOOL BASS_Free(void) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  log(s, "BASS_Free");
  if (!s.outputOpen) return FALSE;
  // Streams die with the output, but recordings go on, as they belong to the recording device.
  for (auto& [handle, c] : s.channels)
    if (c.kind != Kind::Recording) c.alive = false;
  s.outputOpen = false;
  return TRUE;
}

BOOL BASS_RecordInit(int device) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  log(s, "BASS_RecordInit", device);
  // -1 asks for the default device and is accepted even with an empty list. Other numbers are
  // checked against the list the caller last walked, if it has walked one, so they mean the
  // devices it saw.
  const bool known = device == -1 || (device >= 0 && static_cast<size_t>(device) <
                                                         (s.walked ? s.listed : s.devices).size());
  // A refused call also marks a device opened earlier as closed.
  s.recordDeviceOpen = known && !s.failRecordInit;
  return s.recordDeviceOpen ? TRUE : FALSE;
}

HRECORD BASS_RecordStart(DWORD freq, DWORD chans, DWORD flags, RECORDPROC* proc, void* user) {
  State& s = state();
  std::vector<std::vector<uint8_t>> early;
  HRECORD handle = 0;
  {
    std::lock_guard lock(s.mutex);
    log(s, "BASS_RecordStart", freq, chans, flags, address(reinterpret_cast<const void*>(proc)),
        address(user));
    if (!s.recordDeviceOpen || !proc) return 0;
    // There is one recording at a time: a new start ends the old one, whose handle is then unknown
    // to live().
    if (Channel* old = live(s, s.record)) old->alive = false;
    Channel c;
    c.kind = Kind::Recording;
    c.freq = freq;
    c.chans = chans;
    c.flags = flags;
    c.playing = true;
    c.recordProc = proc;
    c.recordUser = user;
    s.record = s.nextHandle++;
    s.channels[s.record] = c;
    handle = s.record;
    // Taken out under the mutex, so these blocks reach this recording and no later one.
    early = std::exchange(s.atStart, {});
  }
  // Done outside the block above because deliver() takes the state mutex itself. The blocks arrive
  // in order before the caller has the handle; once the callback returns FALSE, the remaining ones
  // are dropped.
  for (const auto& block : early) deliverOnThread(block.data(), DWORD(block.size()));
  return handle;
}

BOOL BASS_RecordFree(void) {
  // Waits for a callback in progress, and only then logs the call and ends the recording.
  std::lock_guard cb(callbackMutex());
  State& s = state();
  std::lock_guard lock(s.mutex);
  log(s, "BASS_RecordFree");
  const bool wasOpen = s.recordDeviceOpen;
  if (Channel* c = live(s, s.record)) c->alive = false;
  s.record = 0;
  s.recordDeviceOpen = false;
  return wasOpen ? TRUE : FALSE;
}

HSTREAM BASS_StreamCreate(DWORD freq, DWORD chans, DWORD flags, STREAMPROC* proc, void* user) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  log(s, "BASS_StreamCreate", freq, chans, flags, address(reinterpret_cast<const void*>(proc)),
      address(user));
  // Accepts push streams alone, and only while the output is open. The new stream does not play
  // until BASS_ChannelPlay.
  if (!s.outputOpen || proc != STREAMPROC_PUSH || freq == 0 || chans == 0) return 0;
  Channel c;
  c.kind = Kind::Push;
  c.freq = freq;
  c.chans = chans;
  c.flags = flags;
  const DWORD handle = s.nextHandle++;
  s.channels[handle] = c;
  return handle;
}

DWORD BASS_StreamPutData(HSTREAM handle, const void* buffer, DWORD length) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  log(s, "BASS_StreamPutData", handle, address(buffer), length);
  Channel* c = live(s, handle);
  // A null buffer is accepted when length is 0, and then adds nothing.
  if (!c || c->kind != Kind::Push || (!buffer && length)) return kFail;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  c->pushed.insert(c->pushed.end(), bytes, bytes + length);
  // Nothing ever drains the queue, so this is the total pushed so far: 100 bytes and then 50
  // return 100 and then 150.
  return static_cast<DWORD>(c->pushed.size());
}

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  log(s, "BASS_StreamCreateFile", mem, address(file), static_cast<int64_t>(offset),
      static_cast<int64_t>(length), flags);
  // Only memory files from offset 0 are taken, with at least the 44 header bytes that are read
  // below.
  if (!s.outputOpen || !mem || !file || offset != 0 || length < 44) return 0;
  const auto* h = static_cast<const uint8_t*>(file);
  if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0) return 0;
  Channel c;
  c.kind = Kind::Memory;
  // Fields are read at fixed places, so the data must follow a plain 44-byte header without extra
  // chunks before it.
  c.chans = readLe(h + 22, 2);
  c.freq = readLe(h + 24, 4);
  const uint32_t bits = readLe(h + 34, 2);
  c.flags = bits == 8 ? BASS_SAMPLE_8BITS : bits == 32 ? BASS_SAMPLE_FLOAT : 0;
  // The stated data size is cut to what the buffer holds: 5000 stated in a file of 1044 bytes
  // gives 1000.
  c.length = std::min<QWORD>(readLe(h + 40, 4), length - 44);
  if (c.chans == 0 || c.freq == 0) return 0;
  const DWORD handle = s.nextHandle++;
  s.channels[handle] = c;
  return handle;
}

BOOL BASS_StreamFree(HSTREAM handle) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  log(s, "BASS_StreamFree", handle);
  Channel* c = live(s, handle);
  if (!c || c->kind == Kind::Recording) return FALSE;
  c->alive = false;
  c->playing = false;
  return TRUE;
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  log(s, "BASS_ChannelPlay", handle, restart);
  Channel* c = live(s, handle);
  if (!c) return FALSE;
  c->playing = true;
  c->paused = false;
  // Only a memory stream is rewound; a recording or push stream keeps its position.
  if (restart && c->kind == Kind::Memory) c->position = 0;
  return TRUE;
}

BOOL BASS_ChannelPause(DWORD handle) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  log(s, "BASS_ChannelPause", handle);
  Channel* c = live(s, handle);
  // A channel must be playing to be paused, so a second pause in a row returns FALSE.
  if (!c || !c->playing) return FALSE;
  c->playing = false;
  c->paused = true;
  return TRUE;
}

HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD param, SYNCPROC* proc, void* user) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  log(s, "BASS_ChannelSetSync", handle, type, static_cast<int64_t>(param),
      address(reinterpret_cast<const void*>(proc)), address(user));
  Channel* c = live(s, handle);
  // A recording's one sync tells that its device did not open; a stream's
  // that it reached its end.
  const DWORD allowed = c && c->kind == Kind::Recording ? BASS_SYNC_DEV_FAIL : BASS_SYNC_END;
  if (!c || type != allowed || !proc) return 0;
  c->endProc = proc;
  c->endUser = user;
  // A second sync on the same channel replaces the first, and only the newest number is passed to
  // the callback.
  c->endSync = s.nextHandle++;
  return c->endSync;
}

BOOL BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  log(s, "BASS_ChannelGetInfo", handle, address(info));
  Channel* c = live(s, handle);
  if (!c || !info) return FALSE;
  *info = {};
  info->freq = c->freq;
  info->chans = c->chans;
  info->flags = c->flags;
  info->kind = static_cast<DWORD>(c->kind);
  // Derived from the flags, so a stream made without a format flag reports 16 bits.
  info->bits = bytesPerSample(c->flags) * 8;
  return TRUE;
}

DWORD BASS_ChannelGetLevel(DWORD handle) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  log(s, "BASS_ChannelGetLevel", handle);
  Channel* c = live(s, handle);
  return c ? c->level : kFail;
}

QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  log(s, "BASS_ChannelGetPosition", handle, mode);
  Channel* c = live(s, handle);
  // Positions are kept in bytes alone; another mode or a dead handle gives all ones.
  return c && mode == BASS_POS_BYTE ? c->position : static_cast<QWORD>(-1);
}

QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  log(s, "BASS_ChannelGetLength", handle, mode);
  Channel* c = live(s, handle);
  return c && mode == BASS_POS_BYTE && c->length ? *c->length : static_cast<QWORD>(-1);
}

double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  log(s, "BASS_ChannelBytes2Seconds", handle, static_cast<int64_t>(pos));
  Channel* c = live(s, handle);
  // Also turns away all ones, so a failed position or length passed straight in gives -1 and not a
  // huge time.
  if (!c || c->freq == 0 || c->chans == 0 || pos == static_cast<QWORD>(-1)) return -1;
  // At 44100 Hz, 2 channels and 16 bits, 176400 bytes are 176400 / (44100 * 2 * 2) = 1 second.
  return static_cast<double>(pos) /
         (static_cast<double>(c->freq) * c->chans * bytesPerSample(c->flags));
}

DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  log(s, "BASS_ChannelGetData", handle, address(buffer), length);
  Channel* c = live(s, handle);
  if (!c || c->failData || !buffer) return kFail;
  auto* out = static_cast<float*>(buffer);
  // Compared as a whole value before the float flag is tested. The buffer must have room for 1024
  // floats; magnitudes the test did not set read as 0.
  if (length == BASS_DATA_FFT2048) {
    for (size_t i = 0; i < 1024; ++i) out[i] = i < c->fft.size() ? c->fft[i] : 0.0f;
    return 1024 * sizeof(float);
  }
  if (length & BASS_DATA_FLOAT) {
    // With the flag taken off, the rest is the size in bytes.
    const DWORD bytes = length & ~static_cast<DWORD>(BASS_DATA_FLOAT);
    const size_t count = bytes / sizeof(float);
    // Reading uses nothing up: each call starts at the first sample again and fills with zeros
    // past the end. A size of 10 bytes gives 2 floats and returns 8.
    for (size_t i = 0; i < count; ++i) out[i] = i < c->floats.size() ? c->floats[i] : 0.0f;
    return static_cast<DWORD>(count * sizeof(float));
  }
  return kFail;
}

}  // extern "C"
