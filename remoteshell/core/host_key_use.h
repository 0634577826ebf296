#pragma once
// When each host of the host-key cache was first stored and last used (its key matched), kept
// as "<stored>,<used>" in days since 1970 (UTC) under the host's "<port>:<escaped host>" in a key
// of its own.
//
// A full cache makes room only with hosts that are not established. A host is established once
// it has been known and used for kEstablishedDays (from the day it was stored to its last use)
// and was used within the last kRecentUseDays: however many hosts someone makes answer on a few
// days, a router known for months and scanned this month keeps its key. The others give way by
// rank, the fewest days known and used first, then the longest unused; hosts alike in both give
// way in an unforeseeable order, never by name, which whoever makes the hosts could choose. A
// host without a readable record gives way first.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr uint32_t kEstablishedDays = 30;
inline constexpr uint32_t kRecentUseDays = 31;

struct HostKeyUse {
  uint32_t stored = 0;
  uint32_t used = 0;
};

uint32_t host_key_use_today();
// nullopt when the text is not two decimal day numbers, the second not before the first.
std::optional<HostKeyUse> parse_host_key_use(std::string_view text);
std::string format_host_key_use(const HostKeyUse& use);
// Whether the host never gives way to another.
bool host_key_established(const std::optional<HostKeyUse>& use, uint32_t today);
// Orders the hosts that may give way: true when a gives way before b.
bool host_key_gives_way_before(const std::optional<HostKeyUse>& a, const std::optional<HostKeyUse>& b);
// "last used 2026-12-01" or "no use recorded", for the log.
std::string host_key_use_text(const std::optional<HostKeyUse>& use);
