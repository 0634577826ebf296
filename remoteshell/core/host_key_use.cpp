/*
 * Keeps the day a cached host was first stored and the day its key last matched, as whole days
 * since the Unix epoch in UTC, written as "<stored>,<used>". host_key_established marks which
 * hosts are never evicted, and host_key_gives_way_before ranks the rest for eviction.
 */
#include "remoteshell/core/host_key_use.h"

#include <algorithm>
#include <charconv>
#include <ctime>

namespace {

constexpr time_t kSecondsPerDay = 86400;

std::optional<uint32_t> parse_day(std::string_view text) {
  uint32_t day = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), day);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return day;
}

}  // namespace

// Whole days since the epoch in UTC, the same count that host_key_use_text turns back into a
// calendar date.
uint32_t host_key_use_today() { return static_cast<uint32_t>(std::time(nullptr) / kSecondsPerDay); }

std::optional<HostKeyUse> parse_host_key_use(std::string_view text) {
  size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  auto stored = parse_day(text.substr(0, comma));
  auto used = parse_day(text.substr(comma + 1));
  if (!stored || !used || *used < *stored) return std::nullopt;
  return HostKeyUse{*stored, *used};
}

std::string format_host_key_use(const HostKeyUse& use) {
  return std::to_string(use.stored) + "," + std::to_string(use.used);
}

bool host_key_established(const std::optional<HostKeyUse>& use, uint32_t today) {
  // The min keeps a last use after today (a clock set back) from wrapping to a huge gap. Example:
  // stored 100, used 140, today 150 gives 40 days known and 10 since use, so the host is
  // established.
  return use && use->used - use->stored >= kEstablishedDays && today - std::min(use->used, today) < kRecentUseDays;
}

bool host_key_gives_way_before(const std::optional<HostKeyUse>& a, const std::optional<HostKeyUse>& b) {
  if (!b) return false;
  if (!a) return true;
  const uint32_t knownA = a->used - a->stored;
  const uint32_t knownB = b->used - b->stored;
  return knownA != knownB ? knownA < knownB : a->used < b->used;
}

std::string host_key_use_text(const std::optional<HostKeyUse>& use) {
  if (!use) return "no use recorded";
  time_t seconds = static_cast<time_t>(use->used) * kSecondsPerDay;
  std::tm day{};
  gmtime_r(&seconds, &day);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &day);
  return std::string("last used ") + text;
}
