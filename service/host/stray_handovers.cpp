/*
 * Sets aside each stray file found at a hand-over name and rations the reports of it per owner
 * uid. A day window counts error events told one by one, up to kMostToldADay. Set-asides past that
 * are counted as untold and summed in one warning at most every kSummedEvery. An owner with
 * nothing untold and both windows past is erased from the map.
 */
#include "service/host/stray_handovers.h"

#include "common/settings_file.h"
#include "platform/event_log.h"
#include "platform/folders.h"
#include "platform/service_control_codes.h"
#include "service/host/service_log.h"

namespace mirvale {
namespace {

// "19936" as "19,936".
std::string WithThousands(size_t count) {
  std::string digits = std::to_string(count);
  // Commas go in from the right, every three digits: for "19936", at 5 gives "19,936", and at 2
  // ends the loop.
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

bool Due(const std::optional<std::time_t>& last, std::time_t now, std::time_t every) {
  // A window never opened, or a clock that went back (now before last), counts as due, so the
  // window starts again rather than staying shut.
  return !last || now < *last || now - *last >= every;
}

}  // namespace

std::string WhyNotHandedOver(const platform::WaitingFile& file) {
  if (file.account)
    return "it belongs to uid " + std::to_string(file.owner) + ", not to uid " + std::to_string(*file.account);
  return "no account hands its settings over under that name";
}

void StrayHandOvers::SetAside(const std::string& dataFolder, const platform::HandOverFolder& look, std::time_t now) {
  for (const platform::WaitingFile& stray : look.strays) {
    const auto text = SetHandOverAside(platform::JoinPath(dataFolder, stray.name), WhyNotHandedOver(stray), stray);
    // A stray for which SetHandOverAside gives no text is neither reported nor counted against its
    // owner.
    if (!text) continue;
    Owner& owner = owners_[stray.owner];
    if (Due(owner.dayFrom, now, kDay)) {
      owner.dayFrom = now;
      owner.toldToday = 0;
    }
    if (owner.toldToday < kMostToldADay) {
      platform::ReportEvent(platform::kMirvaleServiceName, platform::EventType::Error, *text);
      ++owner.toldToday;
    } else {
      ++owner.untold;
    }
  }
  for (auto owner = owners_.begin(); owner != owners_.end();) {
    Owner& counts = owner->second;
    if (counts.untold > 0 && Due(counts.summedAt, now, kSummedEvery)) {
      LogServiceWarning("… and " + WithThousands(counts.untold) + " more of uid " + std::to_string(owner->first) +
                        " set aside in " + dataFolder + " (files at settings hand-over names that were nobody's)");
      counts.untold = 0;
      counts.summedAt = now;
    }
    const bool quiet = counts.untold == 0 && Due(counts.dayFrom, now, kDay) && Due(counts.summedAt, now, kSummedEvery);
    owner = quiet ? owners_.erase(owner) : std::next(owner);
  }
  // This warning is rationed once per kSummedEvery for the whole folder, not per owner.
  if (look.straysNotListed > 0 && Due(notListedToldAt_, now, kSummedEvery)) {
    LogServiceWarning(WithThousands(look.straysNotListed) + " more such files in " + dataFolder +
                      " wait for the next tick");
    notListedToldAt_ = now;
  }
}

}  // namespace mirvale
