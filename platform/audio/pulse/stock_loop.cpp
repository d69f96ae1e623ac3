// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The library's own pa_mainloop as a ServerLoop (server_loop.h), driven one
// turn at a time on the connection's thread and sleeping through the
// connection's poll function, as the library's threaded loop drives it.
#include <pulse/mainloop.h>

#include "platform/audio/pulse/server_loop.h"

namespace sonavell::audio {

namespace {

class StockLoop final : public ServerLoop {
 public:
  StockLoop(PollFunction poll, void* user) : loop_(pa_mainloop_new()) {
    if (loop_ != nullptr) pa_mainloop_set_poll_func(loop_, poll, user);
  }
  ~StockLoop() override {
    if (loop_ != nullptr) pa_mainloop_free(loop_);
  }
  StockLoop(const StockLoop&) = delete;
  StockLoop& operator=(const StockLoop&) = delete;

  bool ok() const override { return loop_ != nullptr; }
  pa_mainloop_api* api() override { return pa_mainloop_get_api(loop_); }
  bool iterate() override { return pa_mainloop_iterate(loop_, 1, nullptr) >= 0; }
  void wakeup() override { pa_mainloop_wakeup(loop_); }

 private:
  pa_mainloop* loop_;
};

}  // namespace

std::unique_ptr<ServerLoop> makeStockLoop(ServerLoop::PollFunction poll, void* user) {
  return std::make_unique<StockLoop>(poll, user);
}

}  // namespace sonavell::audio
