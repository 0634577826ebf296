#pragma once
// The processes running now, as /proc shows them: a bound set by what the system lets its
// accounts run, never by names anyone can make in a folder.
#include <functional>

#include <sys/types.h>

namespace platform {

// Calls visit with the effective account and the id of each running process.
void ForEachRunningProcess(const std::function<void(uid_t, pid_t)>& visit);

}  // namespace platform
