// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A sound server of a case's own (tools/services.sh run pulseaudio|pipewire,
// with SONAVELL_SERVER_OF_MY_OWN=1 and SONAVELL_SERVICES_SCRIPT naming the
// script), never the shared one: the case kills it and starts it again, or
// stops it and lets it go on. The server is the process that speaks the
// protocol: PulseAudio, or PipeWire's pipewire-pulse.
#pragma once

#include <sys/types.h>

#include <string>

namespace sonavell::test {

class OwnServer {
 public:
  OwnServer();
  // Lets a stopped server go on.
  ~OwnServer();
  OwnServer(const OwnServer&) = delete;
  OwnServer& operator=(const OwnServer&) = delete;

  // Whether the case runs on a server of its own, so it may do as below.
  bool present() const;
  // "pulseaudio" or "pipewire".
  const std::string& stack() const { return stack_; }

  bool kill9();
  bool stop();    // SIGSTOP: the server holds its socket and answers nothing
  bool resume();  // SIGCONT, when stopped
  // Started again on the same socket with the same test sink; true once it answers.
  bool restart() const;

 private:
  pid_t pid() const;
  bool signal(int number) const;

  std::string dir_, stack_;
  bool stopped_ = false;
};

}  // namespace sonavell::test
