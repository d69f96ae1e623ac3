// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The record and pause buttons. The recorder's state is the two buttons'
// captions, compared exactly; nothing else remembers it.
#include <string>

#include "app/capture_settings.h"
#include "app/handlers.h"
#include "app/spectrum_drawing.h"
#include "app/take_size_readout.h"
#include "app/windows/main_window.h"
#include "platform/runtime_client.h"
#include "recorder/capture.h"
#include "recorder/frame_layout.h"
#include "recorder/take.h"
#include "values/values.h"

namespace sonavell::app {

using namespace main_window;

namespace {

constexpr const char* kStartCaption = "开始录音";
constexpr const char* kStopCaption = "停止录音";
constexpr const char* kPauseCaption = "暂停录音";
constexpr const char* kResumeCaption = "继续录音";
constexpr const char* kNotOpened = "录音设备打开失败 , 设备可能已拔出或被占用！";
constexpr const char* kTitle = "系统提示";
// Why the recording stopped by itself, once it has stopped.
constexpr const char* kOutOfMemory = "内存不足，录音已停止。已录制的内容可以试听和保存。";
constexpr const char* kOutOfMemoryAtOnce = "内存不足，无法录音。";
constexpr const char* kWavLimit =
    "录音已达到 WAV 文件的 4 GB 上限，录音已停止。已录制的内容可以试听和保存。";

void setListsEnabled(bool enabled) {
  for (const char* list : {kDeviceList, kRateList, kFormatList}) rt().setEnabled(list, enabled);
}

void setTakeButtonsEnabled(bool enabled) {
  rt().setEnabled(kPreviewButton, enabled);
  rt().setEnabled(kSaveButton, enabled);
}

// False when the device did not open: nothing records then, and nothing of
// the last take has been let go, so it can still be heard and saved.
bool startSequence() {
  if (!recorder::openCapture(deviceNumber(), sampleRate(), sampleFlags())) return false;
  giveCanvasToSpectrum();
  setListsEnabled(false);
  setTakeButtonsEnabled(false);
  rt().setEnabled(kPauseButton, true);
  rt().setInterval(kRecordingTimer, 30);
  rt().setText(kStatusBox, "录制中");
  rt().setText(kIndicatorLabel, "未检测到声音信号");
  return true;
}

// The window as a recording leaves it: no timer, no spectrum, the pause
// button back to its first caption and disabled.
void showRecordingEnded() {
  rt().repaint(kSpectrumCanvas);
  rt().setInterval(kRecordingTimer, 0);
  rt().setText(kStatusBox, "停止中");
  rt().setText(kIndicatorLabel, "等待录音中");
  rt().setText(kPauseButton, kPauseCaption);
  rt().setEnabled(kPauseButton, false);
  values::spectrumActive = 0;
}

void stopSequence() {
  showRecordingEnded();
  recorder::closeCapture();
  setListsEnabled(true);
  if (recorder::take::length() == 0) return;  // nothing captured: no take to hear or save
  setTakeButtonsEnabled(true);
  // The lists were locked for the whole recording: these are its settings.
  recorder::take::complete(sampleRate(), bitsPerSample(), recorder::kChannels);
  showTakeSize();
  recorder::take::giveBackLater();
}

// A recording that records nothing would look like one until stopped: the
// window stays as it was, the last take with it, and says why.
void refuseStart() {
  rt().setText(kRecordButton, kStartCaption);
  recorder::closeCapture();
  rt().messageBox(kNotOpened, kMessageError, kTitle, rt().mainWindow());
}

// Shown after the stop, so the take behind the box can already be heard and
// saved.
const char* fullText(recorder::take::TakeFull why) {
  if (why == recorder::take::TakeFull::wavLimit) return kWavLimit;
  return recorder::take::length() > 0 ? kOutOfMemory : kOutOfMemoryAtOnce;
}

}  // namespace

void onRecordClick() {
  const bool starting = rt().text(kRecordButton) == kStartCaption;
  rt().setText(kRecordButton, starting ? kStopCaption : kStartCaption);
  if (rt().text(kRecordButton) == kStopCaption) {
    if (!startSequence()) refuseStart();
  } else {
    stopSequence();
  }
}

void onPauseClick() {
  const bool resuming = rt().text(kPauseButton) == kResumeCaption;
  rt().setText(kStatusBox, resuming ? "录制中" : "暂停中");
  rt().setText(kPauseButton, resuming ? kPauseCaption : kResumeCaption);
  rt().setInterval(kRecordingTimer, resuming ? 30 : 0);
  if (resuming)
    giveCanvasToSpectrum();
  else
    values::spectrumActive = 0;
  rt().repaint(kSpectrumCanvas);
  if (resuming) {
    recorder::resumeCapture();
  } else {
    showTakeSize();  // the raw bytes so far, no header yet
    recorder::pauseCapture();
  }
}

// A take whose device turned out not to open once its start had returned (on
// a sound server the device opens meanwhile): nothing was recorded, the
// window goes back to idle without a take, and says why, as a start refused
// at once does.
void onCaptureNotOpened() {
  if (rt().text(kRecordButton) != kStopCaption) return;
  showRecordingEnded();
  rt().setText(kRecordButton, kStartCaption);
  recorder::closeCapture();
  setListsEnabled(true);
  rt().messageBox(kNotOpened, kMessageError, kTitle, rt().mainWindow());
}

// A full take ends its recording as a press on the record button would, and
// the user is told why it stopped; a recording the user has stopped already
// is left alone.
void onTakeFull() {
  if (rt().text(kRecordButton) != kStopCaption) return;
  const recorder::take::TakeFull why = recorder::take::fullBecause();
  onRecordClick();
  rt().messageBox(fullText(why), kMessageError, kTitle, rt().mainWindow());
}

}  // namespace sonavell::app
