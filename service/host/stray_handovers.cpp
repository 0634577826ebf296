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
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

}  // namespace

std::string WhyNotHandedOver(const platform::WaitingFile& file) {
  if (file.account)
    return "it belongs to uid " + std::to_string(file.owner) + ", not to uid " + std::to_string(*file.account);
  return "no account hands its settings over under that name";
}

void SetStrayHandOversAside(const std::string& dataFolder, const platform::HandOverFolder& look) {
  size_t told = 0;
  size_t untold = 0;
  for (const platform::WaitingFile& stray : look.strays) {
    const auto text = SetHandOverAside(platform::JoinPath(dataFolder, stray.name), WhyNotHandedOver(stray), stray);
    if (!text) continue;
    if (told < kMostStrayLinesATick) {
      platform::ReportEvent(platform::kMirvaleServiceName, platform::EventType::Error, *text);
      ++told;
    } else {
      ++untold;
    }
  }
  if (untold > 0)
    LogServiceWarning("… and " + WithThousands(untold) + " more set aside in " + dataFolder +
                      " (files at settings hand-over names that were nobody's)");
  if (look.straysNotListed > 0)
    LogServiceWarning(WithThousands(look.straysNotListed) + " more such files in " + dataFolder +
                      " wait for the next tick");
}

}  // namespace mirvale
