// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A scripted audio library: the calls of platform/audio.h, linked in place of
// the real library by tests that need exact control of devices, blocks,
// levels and positions. It plays nothing; it records every call with its
// arguments and answers from what the test scripted.
//
// Handles count up from 1 and are never reused; a handle the script does not
// know is refused as the real library refuses it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio.h"

namespace sonavell::scripted {

struct Call {
  std::string name;           // "BASS_RecordStart", ...
  std::vector<int64_t> args;  // integers as passed; pointers as their address
};

// Forgets everything: devices, channels, scripted answers, recorded calls.
void reset();

// Capture devices BASS_RecordGetDeviceInfo reports, in order; nullopt gives a
// device whose name pointer is null. As in the real library, a walk from
// device 0 takes the list as it is then, and the numbers of later queries
// are those of that walk.
void setDevices(std::vector<std::optional<std::string>> names);
// The same with the driver field's identity of each device (nullopt: null).
struct Device {
  std::optional<std::string> name;
  std::optional<std::string> driver;
};
void setDevicesWithDrivers(std::vector<Device> devices);

// While set, a walk from device 0 finds the list unreadable, as on a sound
// server that does not answer: FALSE with BASS_ERROR_NOTAVAIL, and the
// numbers of the walk before stand.
void failListing(bool fail);

// Every call so far, oldest first, and those of one name.
std::vector<Call> calls();
std::vector<Call> callsNamed(const std::string& name);
void clearCalls();

// Makes BASS_RecordInit (and so the next BASS_RecordStart) fail.
void failRecordInit(bool fail);

// The next BASS_RecordStart that succeeds delivers these blocks from a
// capture thread before it returns, as a real device may when the window
// thread is slow to go on.
void deliverWhenStarted(std::vector<std::vector<uint8_t>> blocks);

// The running recording: its handle (0 when none) and whether it is paused.
DWORD recordHandle();
bool recordPaused();
// Calls the capture callback with the block, on the calling thread, unless no
// recording runs or it is paused. Returns what the callback returned (FALSE
// when not delivered).
BOOL deliver(const void* bytes, DWORD length);
// The same, from a fresh thread, joined before returning.
BOOL deliverOnThread(const void* bytes, DWORD length);

// Answers for a channel (a recording or a stream).
void setLevel(DWORD handle, DWORD level);     // default: 0 for a live channel
void setPosition(DWORD handle, QWORD bytes);  // default: 0
void setLength(DWORD handle, QWORD bytes);    // default: a memory stream's data size
void setFloatData(DWORD handle, std::vector<float> interleaved);  // BASS_DATA_FLOAT
void setFftData(DWORD handle, std::vector<float> magnitudes);     // BASS_DATA_FFT2048
// Makes BASS_ChannelGetData fail for the handle.
void failData(DWORD handle, bool fail);

// Streams: whether the handle is a live stream, whether it plays, what was
// pushed into a push stream.
bool streamAlive(HSTREAM handle);
bool streamPlaying(HSTREAM handle);
std::vector<uint8_t> pushed(HSTREAM handle);
// Runs the stream's BASS_SYNC_END callback as the library would at the end, on
// the calling thread (or a fresh thread, joined); false when it has none.
bool fireEndSync(HSTREAM handle);
bool fireEndSyncOnThread(HSTREAM handle);
// Runs the running recording's BASS_SYNC_DEV_FAIL callback from a fresh
// thread (joined), as the library does when a device that a start on a sound
// server went on to open turns out not to open; false when it has none.
bool failDeviceLater();

// Whether BASS_Init succeeded and BASS_Free has not run since.
bool outputOpen();

}  // namespace sonavell::scripted
