// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Every handler the main window's events run (bound in app/image.cpp), the
// recorder's and the preview's events, and the end-of-program routine. All run
// on the window thread.
#pragma once

namespace sonavell::app {

void onCreated();     // start-up: devices, status line, output, spectrum module
void onDestroying();  // shutdown: recording device, then output
void atExit();        // end of program: the take is released

void onRecordClick();                             // 按钮1: start or stop a recording
void onPauseClick();                              // 按钮4: pause or resume
void onPreviewClick();                            // 按钮2: start or stop the preview
void onSaveClick();                               // 按钮3: save the take
void onMonitorClick();                            // 选择框1: live monitor on or off
void onHelpRelease(int x, int y, int modifiers);  // 标签5: open the help window
void onDeviceListOpening();  // 组合框1: read the devices again, keep the one chosen

void onRecordingTick();  // 时钟1, every 30 ms while recording
void onPreviewTick();    // 时钟2, every 30 ms while previewing
void onIndicatorTick();  // 时钟3, every 700 ms, always

// Events of the recorder and the preview, registered with them at start-up;
// both arrive on the window thread.
void onTakeFull();      // the take holds no more: the recording stops
void onCaptureNotOpened();  // the take's device did not open after all: back to idle, told
void onPreviewEnded();  // the preview played to its end: the preview stops

}  // namespace sonavell::app
