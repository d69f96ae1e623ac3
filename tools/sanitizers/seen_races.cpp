// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Races the ThreadSanitizer runs must go on reporting with this folder's
// suppressions and preloaded library: a thread writes a buffer of ours and
// a counter with no lock, while the window thread's event loop either copies
// the buffer into a QByteArray or reads the counter in a timer's handler.
// Each case (the first argument) ends with the sanitizer's report; a
// suppression or an unwatched thread that hid it would let the run end
// quietly, which the test registered beside it takes for a failure.
#include <QByteArray>
#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

unsigned char buffer[256];
int counter;
std::atomic<bool> writing{true};

// The unguarded writes, as an audio thread that forgot its atomics would make them.
void writeUnguarded() {
  for (unsigned char k = 0; writing.load(std::memory_order_relaxed); ++k) {
    for (auto& b : buffer) b = k;
    ++counter;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s qt-copy|timer-handler\n", argv[0]);
    return 2;
  }
  QCoreApplication app(argc, argv);
  std::thread writer(writeUnguarded);
  long seen = 0;
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (std::strcmp(argv[1], "qt-copy") == 0)
      seen += QByteArray(reinterpret_cast<const char*>(buffer), sizeof buffer).count('\0');
    else
      seen += counter;
    if (++ticks == 200) app.quit();
  });
  tick.start(1);
  app.exec();
  writing = false;
  writer.join();
  std::printf("no race reported (%ld)\n", seen);
  return 0;
}
