// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// From launching the program to its main window shown on the X display:
// through the payload (unpacking and loading the runtime) beside the same
// program with the runtime linked in. Needs DISPLAY; the sound server is
// whatever the environment names (tools/services.sh gives one).
// SONAVELL_INSTALLED=/usr/bin/sonavell adds an installed copy (cmake --install
// or the package) beside the build tree's, in the same run.
// SONAVELL_NOEXEC_TMPDIR=DIR, a folder on a file system mounted noexec, adds
// the program started with TMPDIR=DIR, where its runtime must run from memory
// (as root: unshare -m, then mount -t tmpfs -o noexec none DIR in there).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

extern char** environ;

namespace {

Display* display = nullptr;

int ignoreError(Display*, XErrorEvent*) { return 0; }

bool isMainWindow(Window w) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(display, w, &a) || a.map_state != IsViewable) return false;
  if (a.width != 568 || a.height != 360) return false;
  char* name = nullptr;
  const bool named = XFetchName(display, w, &name) && name && std::strcmp(name, "Sonavell") == 0;
  if (name) XFree(name);
  return named;
}

bool mainWindowShown() {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
    return false;
  bool found = false;
  for (unsigned i = 0; i < count && !found; ++i) found = isMainWindow(children[i]);
  if (children) XFree(children);
  return found;
}

void launchToWindow(benchmark::State& state, const char* program) {
  if (!display) {
    state.SkipWithError("no X display (DISPLAY)");
    return;
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  for (auto _ : state) {
    char* argv[] = {const_cast<char*>(program), nullptr};
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("cannot start the program");
      return;
    }
    bool shown = false;
    while (!(shown = mainWindowShown()) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!shown) {
      state.SkipWithError("the main window did not show within 10 s");
      return;
    }
  }
}

// The same with TMPDIR set for the program alone.
void launchToWindowWithTmpdir(benchmark::State& state, const char* program, std::string tmpdir) {
  const char* old = getenv("TMPDIR");
  const std::string saved = old ? old : "";
  setenv("TMPDIR", tmpdir.c_str(), 1);
  launchToWindow(state, program);
  if (old)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

BENCHMARK_CAPTURE(launchToWindow, through_payload, SONAVELL_PROGRAM)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(launchToWindow, runtime_linked_in, SONAVELL_DIRECT)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  display = XOpenDisplay(nullptr);
  if (display) XSetErrorHandler(ignoreError);
  benchmark::Initialize(&argc, argv);
  if (const char* installed = getenv("SONAVELL_INSTALLED"); installed && *installed)
    benchmark::RegisterBenchmark("launchToWindow/installed", launchToWindow, installed)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
  if (const char* noexec = getenv("SONAVELL_NOEXEC_TMPDIR"); noexec && *noexec)
    benchmark::RegisterBenchmark("launchToWindow/through_payload_noexec_tmpdir",
                                 launchToWindowWithTmpdir, SONAVELL_PROGRAM, std::string(noexec))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (display) XCloseDisplay(display);
  return 0;
}
