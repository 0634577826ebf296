#pragma once
// Where an archive stands between two objects: the index each class was first written under
// (0: not written yet) and the next index to hand out. An object's bytes depend on nothing else,
// so bytes written from one position are the same wherever an archive stands there again, and
// a reader started at that position reads them.
#include <array>
#include <cstdint>

#include "common/class_table.h"

namespace mirvale {

struct ArchivePosition {
  std::array<uint32_t, kClassCount + 1> classIndex{};
  uint32_t nextIndex = 1;
  bool operator==(const ArchivePosition&) const = default;
};

}  // namespace mirvale
