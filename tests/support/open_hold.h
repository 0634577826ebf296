#pragma once
// Holds a process at the exact point where it opens a file in a folder (fanotify's permission
// events, root only): the first open of a path that passes `held` waits until Release (or the
// hold ends), every other open goes on at once. So a test stops the real service after one step
// and before the next without timing it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <unistd.h>

namespace testing_support {

class OpenHold {
 public:
  OpenHold(const std::string& folder, std::function<bool(const std::string&)> held) : held_(std::move(held)) {
    fan_ = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
    wake_ = eventfd(0, EFD_CLOEXEC);
    if (fan_ < 0 || wake_ < 0 ||
        fanotify_mark(fan_, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD, folder.c_str()) != 0)
      return;
    thread_ = std::thread([this] { Run(); });
  }
  ~OpenHold() {
    if (thread_.joinable()) {
      stopping_ = true;
      Release();
      thread_.join();
    }
    if (fan_ >= 0) close(fan_);
    if (wake_ >= 0) close(wake_);
  }
  OpenHold(const OpenHold&) = delete;
  OpenHold& operator=(const OpenHold&) = delete;

  bool Made() const { return thread_.joinable(); }

  // True once an open is held.
  bool WaitHeld(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return holding_.has_value(); });
  }

  // Lets the held open go on.
  void Release() {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(wake_, &one, sizeof one);
  }

 private:
  void Answer(int fd) {
    fanotify_response response{fd, FAN_ALLOW};
    [[maybe_unused]] ssize_t written = write(fan_, &response, sizeof response);
    close(fd);
  }

  void Run() {
    bool heldOnce = false;
    for (;;) {
      pollfd waiting[2] = {{fan_, POLLIN, 0}, {wake_, POLLIN, 0}};
      if (poll(waiting, 2, -1) < 0) continue;
      if (waiting[1].revents) {
        uint64_t count = 0;
        [[maybe_unused]] ssize_t got = read(wake_, &count, sizeof count);
        std::lock_guard lock(mutex_);
        if (holding_ && *holding_ >= 0) Answer(*holding_), holding_ = -1;
        if (stopping_) return;
      }
      if (!(waiting[0].revents & POLLIN)) continue;
      alignas(fanotify_event_metadata) char events[4096];
      const ssize_t got = read(fan_, events, sizeof events);
      auto* event = reinterpret_cast<fanotify_event_metadata*>(events);
      for (ssize_t left = got; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
        if (event->fd < 0) continue;
        char path[4096] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(event->fd);
        const ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
        if (!heldOnce && length > 0 && held_(std::string(path, static_cast<size_t>(length)))) {
          heldOnce = true;
          std::lock_guard lock(mutex_);
          holding_ = event->fd;
          changed_.notify_all();
          continue;
        }
        Answer(event->fd);
      }
    }
  }

  std::function<bool(const std::string&)> held_;
  int fan_ = -1;
  int wake_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<int> holding_;  // the held open's event fd; -1 once answered
};

}  // namespace testing_support
