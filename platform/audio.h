// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The audio library: capture devices, output, push and memory streams, levels,
// sample and FFT data. C linkage, so the application and the spectrum module
// see nothing but these calls, and tests can link a scripted library of the
// same calls in its place (tests/support/scripted_audio.h).
//
// Threading: every call may be made from any thread, including from inside a
// capture callback (BASS_StreamPutData, BASS_ChannelPlay there are expected).
// Callbacks run on the library's own threads, never on the caller's.
//
// Handles are 32-bit, never reused within a process; 0 and a freed handle are
// refused harmlessly by every call (FALSE, 0, -1 or a negative number).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t DWORD;
typedef uint64_t QWORD;
typedef int32_t BOOL;
typedef DWORD HRECORD;  // a recording channel
typedef DWORD HSTREAM;  // a push or memory stream
typedef DWORD HSYNC;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// Sample flags (the sample-format list's values).
#define BASS_SAMPLE_8BITS 1      // 8-bit unsigned samples
#define BASS_SAMPLE_FLOAT 0x100  // 32-bit little-endian float samples; neither flag: 16-bit signed

// BASS_ChannelGetData length flags.
#define BASS_DATA_FLOAT 0x40000000    // OR with a byte count: the newest frames as floats
#define BASS_DATA_FFT2048 0x80000003  // 1024 magnitudes of a 2048-point FFT, see below

#define BASS_SYNC_END 2  // a sync that fires once when playback reaches the end
// On a recording: fires once when its device could not be opened (a start on
// a sound server returns before the device opens); at once if set after.
#define BASS_SYNC_DEV_FAIL 14
#define BASS_POS_BYTE 0  // positions and lengths in bytes of the channel's own format

typedef struct {
  const char* name;    // UTF-8, valid until BASS_Free; null when the device has no name
  const char* driver;  // the device's own identity, kept while it comes and goes (on a
                       // sound server its stable name, "x.monitor"); null where there is none
  DWORD flags;         // BASS_DEVICE_ENABLED, BASS_DEVICE_DEFAULT
} BASS_DEVICEINFO;

#define BASS_DEVICE_ENABLED 1
#define BASS_DEVICE_DEFAULT 2

typedef struct {
  DWORD freq;   // sample rate in Hz
  DWORD chans;  // channel count
  DWORD flags;  // sample flags of the channel's own format
  DWORD kind;   // 1 recording, 2 push stream, 3 memory stream
  DWORD bits;   // bits per sample
  DWORD unused1;
  DWORD unused2;
  DWORD unused3;
} BASS_CHANNELINFO;

// Capture callback: one call per captured block, on the library's recording
// thread. Returning FALSE ends the capture.
typedef BOOL RECORDPROC(HRECORD handle, const void* buffer, DWORD length, void* user);
// Stream data callback; only the push form (STREAMPROC_PUSH) is supported.
typedef DWORD STREAMPROC(HSTREAM handle, void* buffer, DWORD length, void* user);
#define STREAMPROC_PUSH ((STREAMPROC*)(intptr_t)-1)
// Sync callback, on a library thread.
typedef void SYNCPROC(HSYNC handle, DWORD channel, DWORD data, void* user);

// Why BASS_RecordGetDeviceInfo returned FALSE (BASS_ErrorGetCode).
#define BASS_OK 0
#define BASS_ERROR_DEVICE 23    // no such device: the list read, and it ends before this one
#define BASS_ERROR_NOTAVAIL 37  // the list could not be read now: the walk before stands

// Devices. Capture devices are numbered 0, 1, 2, ...; FALSE past the last one.
// On a sound server they are its sources, shown by description ("name (2)"
// for the second of one description) and told apart by the driver field.
// A walk from device 0 takes the list afresh; one that cannot be read (a
// sound server that does not answer, or is gone) is FALSE from device 0 on
// with BASS_ERROR_NOTAVAIL, and leaves the numbers of the walk before as
// they were. It never waits for a sound server, but briefly for its first
// answer; on a server it reads what the server's own change events left.
BOOL BASS_RecordGetDeviceInfo(DWORD device, BASS_DEVICEINFO* info);
// BASS_OK, or why the last BASS_RecordGetDeviceInfo on this thread returned
// FALSE. No other call sets it.
int BASS_ErrorGetCode(void);
// Opens output device `device` (-1: the default; 0, 1, ...: the output
// devices in SDL's order) for streams to play through.
BOOL BASS_Init(int device, DWORD freq, DWORD flags, void* window, const void* clsid);
// Frees the output device and every stream on it.
BOOL BASS_Free(void);

// Capture. `device` -1 is the default capture device (on a sound server its
// default source as the server names it when the recording opens); 0, 1, ... number the
// devices as the last walk of the list from device 0 found them, and that
// very device is opened (by its identity where it has one, else by its
// name), so one unplugged and plugged in again is found again, and never
// another in its place.
BOOL BASS_RecordInit(int device);
// Starts capturing `chans` channels at `freq` Hz in the format of `flags`, in
// blocks of about 100 ms. Returns the recording channel, which the callback also
// receives; 0 on failure (the device is not there). One recording at a time.
// On a sound server it returns at once and the device opens meanwhile: the
// blocks begin once it is open, and a device that cannot be opened is told
// by BASS_SYNC_DEV_FAIL on the channel instead of a 0.
// A device that goes away while it records leaves the recording silent (its
// level 0, no blocks) until that device is back; the blocks then go on into
// the same recording.
HRECORD BASS_RecordStart(DWORD freq, DWORD chans, DWORD flags, RECORDPROC* proc, void* user);
// Frees the recording channel and device; no callback runs after it returns,
// and it never waits for a sound server: the device may finish closing after.
// From inside a capture callback BASS_RecordInit, BASS_RecordStart and
// BASS_RecordFree are refused (they could only wait for that callback), and
// BASS_ChannelPause on the recording stops delivery at once.
BOOL BASS_RecordFree(void);

// Streams.
HSTREAM BASS_StreamCreate(DWORD freq, DWORD chans, DWORD flags, STREAMPROC* proc, void* user);
// Queues bytes on a push stream; returns the bytes now queued on it, or
// (DWORD)-1. While a stream is fed at about the pace it plays, a standing
// backlog of more than 80 ms is skipped, so a live monitor never lags behind.
// Its position counts bytes played or skipped, its length bytes ever queued.
DWORD BASS_StreamPutData(HSTREAM handle, const void* buffer, DWORD length);
// With mem TRUE, a stream decoding the WAV image at `file` in place: the bytes
// must stay unchanged and alive until the stream is freed.
HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags);
BOOL BASS_StreamFree(HSTREAM handle);

// Channels (recordings and streams). BASS_ChannelSetSync: BASS_SYNC_END on a
// memory stream, BASS_SYNC_DEV_FAIL on a recording.
BOOL BASS_ChannelPlay(DWORD handle, BOOL restart);  // resumes a paused recording
BOOL BASS_ChannelPause(DWORD handle);
HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD param, SYNCPROC* proc, void* user);
BOOL BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info);
// Peak of the most recent 20 ms, 0 to 32768 linearly: left in the low 16
// bits, right in the high 16 bits (a mono channel's in both); -1 on failure.
DWORD BASS_ChannelGetLevel(DWORD handle);
// Byte position / length in the channel's own format; (QWORD)-1 on failure.
QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode);
QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode);
// bytes / (rate × channels × bytes per sample); negative on failure.
double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos);
// BASS_DATA_FLOAT | bytes: the newest frames as interleaved floats (a recording:
// the newest captured; a playing stream: what is being heard now).
// BASS_DATA_FFT2048: 1024 floats, bin k at k × rate / 2048 Hz, of the newest
// 2048 frames with the channels averaged, Hann window, scaled so that a
// full-scale sine at a bin centre reads about 1.0: bin k is |X[k]| / 512
// (X the FFT of the windowed frames), bin 0 half that, so a constant c reads
// |c| in bin 0 (and in bin 1, the window's leakage).
// Returns the bytes written; on failure -1 and the buffer is left as it was.
DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length);

#ifdef __cplusplus
}
#endif
