#pragma once
// How one member's edit joins the settings other members (and the service) wrote meanwhile,
// without widgets. Three documents take part: the base (what this desktop last loaded or
// committed), mine (the base with this user's edit) and theirs (what the service holds now).
//
// The rule, for each option field of the document and each record by its key (pools,
// devices and queries inside a pool, restore requests, automatic scans, actions): what only
// one side changed is taken from that side; what both changed alike stays; what both changed
// differently is a conflict. A record's own fields (a pool's protocol settings, an action's
// conditions) change together as one part, so no record is ever made of halves of two edits;
// the keyed records inside it (a pool's devices and queries) merge one by one. A pool, an
// automatic scan or an action both added under the same key, differently, is never merged into
// one: it is another member's record, not a change of this user's.
#include <string>
#include <utility>
#include <vector>

#include "common/mirvale_doc.h"

namespace mirvale {

// The kinds of record whose key a user chooses when adding one.
enum class NamedRecord { Pool, AutomaticScan, Action };

struct SettingsMerge {
  CMirvaleDoc merged;  // every conflict decided for mine; a record both added stays theirs
  // What both changed differently, in words ("pool labsnmp", "the scan logging", "pool p2
  // (deleted by another member)").
  std::vector<std::string> conflicts;
  // Records this user added under a key another member added meanwhile, with other contents.
  std::vector<std::pair<NamedRecord, std::string>> addedByBoth;
};

SettingsMerge MergeSettings(const CMirvaleDoc& base, const CMirvaleDoc& mine, const CMirvaleDoc& theirs);

// The base with the records this user's own earlier save (own, one whose answer never came)
// added, where they stand in theirs as that save wrote them: of the records both added, those are
// this user's, so a retry changes them rather than clashing with them.
CMirvaleDoc WithOwnAddedRecords(CMirvaleDoc base, const CMirvaleDoc& own, const CMirvaleDoc& theirs,
                                const std::vector<std::pair<NamedRecord, std::string>>& addedByBoth);

}  // namespace mirvale
