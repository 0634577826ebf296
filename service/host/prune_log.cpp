#include "service/host/prune_log.h"

#include <pwd.h>

namespace mirvale {

namespace {

constexpr size_t kMostPoolLines = 16;
constexpr size_t kMostDevicesALine = 32;
// Pool names and addresses come from the settings: a long one is cut.
constexpr size_t kMostNameBytes = 128;

std::string Shown(const std::string& name) {
  return name.size() <= kMostNameBytes ? name : name.substr(0, kMostNameBytes) + "...";
}

std::string Counted(size_t count, const char* what) {
  return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

std::string PoolLine(const std::string& pool, const std::set<std::string>& addresses) {
  std::string line = "Prune deleted the stored results of pool \"" + Shown(pool) + "\":";
  size_t shown = 0;
  for (const std::string& address : addresses) {
    if (shown == kMostDevicesALine) break;
    line += (shown++ == 0 ? " " : ", ") + Shown(address);
  }
  if (addresses.size() > shown) line += " and " + Counted(addresses.size() - shown, "more device");
  return line;
}

}  // namespace

std::string AccountText(uid_t uid) {
  std::string text = "uid " + std::to_string(uid);
  passwd entry{};
  passwd* found = nullptr;
  std::string buffer(16384, '\0');
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
    text += " (" + std::string(found->pw_name) + ")";
  return text;
}

std::vector<std::string> PruneEventLines(const PrunedResults& pruned, uid_t asker, std::optional<uid_t> settingsOwner,
                                         const std::set<std::string>& askersPools) {
  size_t devices = 0;
  for (const auto& [pool, addresses] : pruned) devices += addresses.size();
  // A prune that deleted nothing is not logged, so that repeated requests cannot flood the log.
  if (devices == 0) return {};
  std::string first = "Prune asked by " + AccountText(asker) + " under the settings " +
                      (settingsOwner ? "handed over by " + AccountText(*settingsOwner)
                                     : std::string("in force since the service started")) +
                      ": deleted the stored results of " + Counted(devices, "device") + " in " +
                      Counted(pruned.size(), "pool");
  std::vector<std::string> lines{first};
  // Every pool the asker did not make is named, before any it did, so that a member's own pools
  // never hide the removal of another's among the ones counted.
  for (const auto& [pool, addresses] : pruned)
    if (!askersPools.count(pool)) lines.push_back(PoolLine(pool, addresses));
  size_t untold = 0;
  for (const auto& [pool, addresses] : pruned) {
    if (!askersPools.count(pool)) continue;
    if (lines.size() <= kMostPoolLines)
      lines.push_back(PoolLine(pool, addresses));
    else
      ++untold;
  }
  if (untold > 0)
    lines.push_back("Prune deleted the stored results of " + Counted(untold, "more pool") + " that " +
                    AccountText(asker) + " made");
  return lines;
}

}  // namespace mirvale
