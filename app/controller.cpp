// The record and pause buttons. The recorder's state is the two buttons'
// captions, compared exactly; nothing else remembers it.
#include <string>

#include "app/handlers.h"
#include "app/size_text.h"
#include "app/values.h"
#include "platform/runtime_client.h"
#include "recorder/capture.h"
#include "recorder/capture_settings.h"
#include "recorder/take.h"

namespace sonavell::app {
namespace {

constexpr const char* kRecord = "按钮1";
constexpr const char* kPause = "按钮4";
constexpr const char* kStartCaption = "开始录音";
constexpr const char* kStopCaption = "停止录音";
constexpr const char* kPauseCaption = "暂停录音";
constexpr const char* kResumeCaption = "继续录音";

void setListsEnabled(bool enabled) {
  for (const char* list : {"组合框1", "组合框2", "组合框3"}) rt().setEnabled(list, enabled);
}

void setTakeButtonsEnabled(bool enabled) {
  rt().setEnabled("按钮2", enabled);
  rt().setEnabled("按钮3", enabled);
}

void showTakeSize() { rt().setText("编辑框4", "文件大小 " + sizeText(take::length())); }

void startSequence() {
  take::empty();
  values::spectrumActive = 1;
  setListsEnabled(false);
  setTakeButtonsEnabled(false);
  recorder::openCapture();
  rt().setVisible("标签4", false);
  rt().setEnabled(kPause, true);
  rt().setInterval("时钟1", 30);
  rt().setText("编辑框1", "录制中");
  rt().setText("标签4", "未检测到声音信号");
}

void stopSequence() {
  rt().repaint("画板2");
  rt().setInterval("时钟1", 0);
  rt().setText("编辑框1", "停止中");
  rt().setText("标签4", "等待录音中");
  rt().setText(kPause, kPauseCaption);
  rt().setEnabled(kPause, false);
  values::spectrumActive = 0;
  recorder::closeCapture();
  setListsEnabled(true);
  if (take::length() == 0) return;  // nothing captured: no take to hear or save
  setTakeButtonsEnabled(true);
  // The lists were locked for the whole recording: these are its settings.
  take::complete(recorder::sampleRate(), recorder::bitsPerSample(), recorder::kChannels);
  showTakeSize();
  take::giveBackLater();
}

}  // namespace

void onRecordClick() {
  const bool starting = rt().text(kRecord) == kStartCaption;
  rt().setText(kRecord, starting ? kStopCaption : kStartCaption);
  if (rt().text(kRecord) == kStopCaption)
    startSequence();
  else
    stopSequence();
}

void onPauseClick() {
  const bool resuming = rt().text(kPause) == kResumeCaption;
  rt().setText("编辑框1", resuming ? "录制中" : "暂停中");
  rt().setText(kPause, resuming ? kPauseCaption : kResumeCaption);
  rt().setInterval("时钟1", resuming ? 30 : 0);
  values::spectrumActive = resuming ? 1 : 0;
  rt().repaint("画板2");
  if (resuming) {
    recorder::resumeCapture();
  } else {
    showTakeSize();  // the raw bytes so far, no header yet
    recorder::pauseCapture();
  }
}

}  // namespace sonavell::app
