#pragma once
// Names in the data folder that are nobody's hand-over (a file at another account's name, at a
// made-up account's, or of a form no desktop writes any more) are set aside at each tick, each as
// the one copy kept of its owner's. However many a member makes, they cost a bounded number of
// event lines a tick: the first ones are told one by one, the rest summed.
#include <string>

#include "platform/handover_file.h"

namespace mirvale {

// Event lines that tell one stray each, a tick; the summary line comes on top.
inline constexpr size_t kMostStrayLinesATick = 64;

void SetStrayHandOversAside(const std::string& dataFolder, const platform::HandOverFolder& look);

// Why a file at a hand-over name is not its hand-over ("it belongs to uid 1001, not to uid 1002").
std::string WhyNotHandedOver(const platform::WaitingFile& file);

}  // namespace mirvale
