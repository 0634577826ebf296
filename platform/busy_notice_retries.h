#pragma once
// A notice whose listener's backlog was full (another account may be crowding it) is tried again
// for a short while on a thread of its own, each listener apart: the sender never waits on a
// listener, and no listener waits on another.
#include <chrono>
#include <string>
#include <string_view>

namespace platform {

// How long a busy listener is tried again, and how often.
inline constexpr std::chrono::milliseconds kBusyNoticeWait{1000};
inline constexpr std::chrono::milliseconds kBusyNoticePause{10};
// Listeners tried again at once; a notice for one more is dropped, as one for a full one would.
inline constexpr size_t kMostBusyListeners = 256;

// Tries the notice at socketPath again until it is delivered, nothing listens there any more or
// kBusyNoticeWait has passed; a later notice for the same listener replaces an earlier one.
// Returns at once.
void RetryBusyNotice(const std::string& socketPath, std::string_view message);

}  // namespace platform
