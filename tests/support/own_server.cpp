// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/own_server.h"

#include <signal.h>

#include <cstdlib>
#include <fstream>

namespace sonavell::test {
namespace {

// Steers a sound server process through its pid file, with signals, and through the services
// script for a restart. The environment gives the directory and the stack once, at construction;
// the pid is read afresh for each signal, so a restarted server is found again.
std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

OwnServer::OwnServer()
    : dir_(env("SONAVELL_SERVICES")),
      stack_(env("SONAVELL_SOUND_STACK") == "pipewire" ? "pipewire" : "pulseaudio") {}

OwnServer::~OwnServer() { resume(); }

bool OwnServer::present() const {
  return env("SONAVELL_SERVER_OF_MY_OWN") == "1" && !dir_.empty() &&
         !env("SONAVELL_SERVICES_SCRIPT").empty() && pid() > 0;
}

bool OwnServer::kill9() { return signal(SIGKILL); }

bool OwnServer::stop() { return stopped_ = signal(SIGSTOP); }

bool OwnServer::resume() {
  if (!stopped_) return true;
  // Cleared before the signal goes out, so the destructor does not send a second one.
  stopped_ = false;
  return signal(SIGCONT);
}

bool OwnServer::restart() const {
  const std::string command =
      env("SONAVELL_SERVICES_SCRIPT") + " restart " + dir_ + " " + stack_ + " >/dev/null";
  return std::system(command.c_str()) == 0;
}

pid_t OwnServer::pid() const {
  std::ifstream file(dir_ + (stack_ == "pipewire" ? "/pipewire-pulse.pid" : "/pulse.pid"));
  long pid = -1;
  file >> pid;
  // A missing or unreadable file ends as -1, which keeps kill() from getting 0 or a negative pid
  // and so signalling whole groups of processes.
  return pid > 0 ? static_cast<pid_t>(pid) : -1;
}

bool OwnServer::signal(int number) const {
  const pid_t p = pid();
  return p > 0 && ::kill(p, number) == 0;
}

}  // namespace sonavell::test
