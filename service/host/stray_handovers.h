#pragma once
// Names in the data folder that are nobody's hand-over (a file at another account's name, at a
// made-up account's, or of a form no desktop writes any more) are set aside at each tick, each as
// the one copy kept of its owner's. However many a member makes, and however often, they cost it
// a small, fixed amount of event log a day: of each owner's set-asides, the first
// kMostToldADay a day are told one by one, and the rest summed in at most one line an hour.
#include <cstddef>
#include <ctime>
#include <map>
#include <optional>
#include <string>

#include <sys/types.h>

#include "platform/handover_file.h"

namespace mirvale {

class StrayHandOvers {
 public:
  static constexpr size_t kMostToldADay = 16;
  static constexpr std::time_t kDay = 24 * 3600;
  static constexpr std::time_t kSummedEvery = 3600;

  // Sets the strays found by look aside, at the time now.
  void SetAside(const std::string& dataFolder, const platform::HandOverFolder& look, std::time_t now);

 private:
  struct Owner {
    std::time_t dayFrom = 0;
    size_t toldToday = 0;
    size_t untold = 0;
    std::optional<std::time_t> summedAt;
  };
  std::map<uid_t, Owner> owners_;  // only owners with a day's count running or something untold
  std::optional<std::time_t> notListedToldAt_;
};

// Why a file at a hand-over name is not its hand-over ("it belongs to uid 1001, not to uid 1002").
std::string WhyNotHandedOver(const platform::WaitingFile& file);

}  // namespace mirvale
