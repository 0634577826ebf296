/*
 * Keeps, for each listener socket path, the latest busy notice and its deadline, and retries them
 * all from one background thread started on first use. Add only fills the table under the mutex.
 * Run copies the table, releases the mutex while it pauses and delivers, then removes the entries
 * that are finished.
 */
#include "platform/busy_notice_retries.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/notice_socket.h"

namespace platform {
namespace {

class BusyNoticeRetrier {
 public:
  void Add(const std::string& path, std::string_view message) {
    {
      std::lock_guard lock(mutex_);
      // At the cap a new path is dropped, but a path already waiting is still replaced with the
      // newer notice and a fresh deadline.
      if (waiting_.size() >= kMostBusyListeners && waiting_.count(path) == 0) return;
      waiting_[path] = Waiting{std::string(message), std::chrono::steady_clock::now() + kBusyNoticeWait};
      if (!started_) {
        // Never joined: it outlives every sender, and the retrier is never destroyed.
        std::thread([this] { Run(); }).detach();
        started_ = true;
      }
    }
    added_.notify_one();
  }

 private:
  struct Waiting {
    std::string message;
    std::chrono::steady_clock::time_point giveUp;
  };

  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      added_.wait(lock, [this] { return !waiting_.empty(); });
      std::map<std::string, Waiting> round = waiting_;
      lock.unlock();
      std::this_thread::sleep_for(kBusyNoticePause);
      std::map<std::string, bool> done;
      for (const auto& [path, waiting] : round)
        done[path] = DeliverNotice(path, waiting.message) != NoticeDelivery::Busy ||
                     std::chrono::steady_clock::now() >= waiting.giveUp;
      lock.lock();
      // One added for a listener meanwhile is a later notice: it is tried anew.
      for (const auto& [path, finished] : done) {
        auto now = waiting_.find(path);
        // An entry whose deadline differs was replaced by Add during delivery, so it stays for the
        // next round.
        if (finished && now != waiting_.end() && now->second.giveUp == round[path].giveUp) waiting_.erase(now);
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable added_;
  std::map<std::string, Waiting> waiting_;
  bool started_ = false;
};

}  // namespace

void RetryBusyNotice(const std::string& socketPath, std::string_view message) {
  // Created on first use and never deleted, so the detached thread never sees it destroyed at
  // exit.
  static BusyNoticeRetrier* retrier = new BusyNoticeRetrier;
  retrier->Add(socketPath, message);
}

}  // namespace platform
