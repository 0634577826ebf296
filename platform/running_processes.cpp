#include "platform/running_processes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/unix_socket.h"

namespace platform {
namespace {

// The effective uid on the "Uid:" line of /proc/<pid>/status (the owner of /proc/<pid> is root's
// for a process that changed its ids without a new program since).
std::optional<uid_t> EffectiveUidOf(int procFd, const char* pid) {
  UniqueFd status(openat(procFd, (std::string(pid) + "/status").c_str(), O_RDONLY | O_CLOEXEC));
  if (!status) return std::nullopt;
  char text[4096];
  const ssize_t got = read(status.get(), text, sizeof text - 1);
  if (got <= 0) return std::nullopt;
  text[got] = '\0';
  const char* line = std::strstr(text, "\nUid:");
  if (!line) return std::nullopt;
  unsigned long real = 0;
  unsigned long effective = 0;
  if (std::sscanf(line, "\nUid: %lu %lu", &real, &effective) != 2) return std::nullopt;
  return static_cast<uid_t>(effective);
}

}  // namespace

void ForEachRunningProcess(const std::function<void(uid_t, pid_t)>& visit) {
  DIR* processes = opendir("/proc");
  if (!processes) return;
  while (const dirent* entry = readdir(processes)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    if (const std::optional<uid_t> uid = EffectiveUidOf(dirfd(processes), entry->d_name))
      visit(*uid, static_cast<pid_t>(pid));
  }
  closedir(processes);
}

}  // namespace platform
