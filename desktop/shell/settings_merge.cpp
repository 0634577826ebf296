/*
 * Performs the three-way merge the header describes. Each document is flattened by its own
 * VisitFields into FieldRefs, in the same order for base, mine, theirs and the output, so fields
 * line up by index. Scalars are compared and copied through those references. Map fields call
 * MergeMap for their record type, which recurses through MergeRecord into nested maps. One
 * MergeContext gathers conflict texts and both-added keys over the whole walk.
 */
#include "desktop/shell/settings_merge.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>

namespace mirvale {
namespace {

// Gathers the outcome of one whole merge. Conflict keeps each text once, so several fields that
// OptionWords names alike, such as two e-mail fields, give one entry.
struct MergeContext {
  std::vector<std::string> conflicts;
  std::vector<std::pair<NamedRecord, std::string>> addedByBoth;
  void Conflict(std::string what) {
    if (std::find(conflicts.begin(), conflicts.end(), what) == conflicts.end()) conflicts.push_back(std::move(what));
  }
};

// A map field of one record, merged by a function that knows its record type.
using MapMerge = void (*)(const void* base, const void* mine, const void* theirs, void* out, MergeContext& context,
                          std::string_view mapName, const std::string& owner);

// One field of a record, as VisitFields lists it.
struct FieldRef {
  std::string_view name;
  const std::string* text = nullptr;
  const uint32_t* number = nullptr;
  const void* map = nullptr;
  MapMerge mergeMap = nullptr;

  // Exactly one of text, number and map is set. other must be the field at the same index of
  // another copy of the same record type, so its pointer of that kind is set too.
  bool SameScalar(const FieldRef& other) const { return text ? *text == *other.text : *number == *other.number; }
  // Only the merged copy, which the merge owns, is ever written through a reference.
  void AssignScalar(const FieldRef& from) const {
    if (text) *const_cast<std::string*>(text) = *from.text;
    else *const_cast<uint32_t*>(number) = *from.number;
  }
};

template <typename Record>
void MergeMap(const void* base, const void* mine, const void* theirs, void* out, MergeContext& context,
              std::string_view mapName, const std::string& owner);

// Collects the fields of one record in their stored order.
class FieldRefs {
 public:
  template <typename Record>
  static std::vector<FieldRef> Of(const Record& record) {
    FieldRefs refs;
    Record::VisitFields(refs, record);
    return std::move(refs.refs_);
  }
  void Field(std::string_view name, const std::string& text) { refs_.push_back({name, &text}); }
  void Field(std::string_view name, const uint32_t& number) { refs_.push_back({name, nullptr, &number}); }
  template <typename Record>
  void Field(std::string_view name, const RecordMap<Record>& map) {
    // Stores MergeMap instantiated for this record type, so a caller can merge the map without
    // knowing the type.
    refs_.push_back({name, nullptr, nullptr, &map, &MergeMap<Record>});
  }
  template <typename Record>
  void BareMap(std::string_view name, const RecordMap<Record>& map) {
    Field(name, map);
  }

 private:
  std::vector<FieldRef> refs_;
};

// What the user is told a record or an option is.
std::string RecordWord(std::string_view mapName) {
  if (mapName == "m_mapPools") return "pool";
  if (mapName == "m_pDevices") return "device";
  if (mapName == "m_pQueries") return "query";
  if (mapName == "m_mapRestore") return "set or restore request";
  if (mapName == "m_mapAutoScan") return "automatic scan";
  if (mapName == "m_mapActions") return "action";
  return std::string(mapName);
}

std::string OptionWords(std::string_view field) {
  auto starts = [&](std::string_view prefix) { return field.substr(0, prefix.size()) == prefix; };
  if (field == "m_bAutoScan") return "the automatic scanning switch";
  if (starts("m_strScan")) return "the manual scan request";
  if (starts("m_strSmtp") || starts("m_strMail") || field == "m_strTestRecipients") return "the e-mail settings";
  if (starts("m_bExport") || starts("m_strExport")) return "the export settings";
  if (field == "m_strDocName") return "the settings' version";
  // Any scalar field not matched above is named as an audit log option.
  return "the audit log settings";
}

// The maps whose keys users choose when they add a record.
std::optional<NamedRecord> NamedRecordOf(std::string_view mapName) {
  if (mapName == "m_mapPools") return NamedRecord::Pool;
  if (mapName == "m_mapAutoScan") return NamedRecord::AutomaticScan;
  if (mapName == "m_mapActions") return NamedRecord::Action;
  return std::nullopt;
}

bool SameScalars(const std::vector<FieldRef>& one, const std::vector<FieldRef>& other) {
  for (size_t i = 0; i < one.size(); ++i)
    if (!one[i].map && !one[i].SameScalar(other[i])) return false;
  return true;
}

// A record both sides kept and changed: its own fields as one part, its maps key by key.
template <typename Record>
void MergeRecord(const Record& base, const Record& mine, const Record& theirs, Record& out, MergeContext& context,
                 const std::string& what) {
  const auto b = FieldRefs::Of(base), m = FieldRefs::Of(mine), t = FieldRefs::Of(theirs), o = FieldRefs::Of(out);
  const bool mineChanged = !SameScalars(b, m);
  // Only theirs may have changed the record's own fields, so all of them are taken from theirs: a
  // field with base 1, mine 1 and theirs 2 gives 2.
  if (!mineChanged) {
    for (size_t i = 0; i < o.size(); ++i)
      if (!o[i].map) o[i].AssignScalar(t[i]);
  } else if (!SameScalars(b, t) && !SameScalars(m, t)) {
    // Both changed the own fields differently: the conflict is reported and mine's fields stay
    // whole. If theirs matches base or mine, mine stands silently.
    context.Conflict(what);
  }
  // Maps are merged whatever happened to the scalars, so a nested device change is kept even when
  // its pool conflicts.
  for (size_t i = 0; i < o.size(); ++i)
    if (o[i].map) o[i].mergeMap(b[i].map, m[i].map, t[i].map, const_cast<void*>(o[i].map), context, o[i].name, what);
}

template <typename Record>
bool SameRecord(const Record* one, const Record* other) {
  return (!one && !other) || (one && other && *one == *other);
}

template <typename Record>
void MergeMap(const void* baseMap, const void* mineMap, const void* theirsMap, void* outMap, MergeContext& context,
              std::string_view mapName, const std::string& owner) {
  const auto& base = *static_cast<const RecordMap<Record>*>(baseMap);
  const auto& mine = *static_cast<const RecordMap<Record>*>(mineMap);
  const auto& theirs = *static_cast<const RecordMap<Record>*>(theirsMap);
  // Every key of any side, sorted, so that each key is decided exactly once.
  std::set<std::string, std::less<>> keys;
  for (const auto* map : {&base, &mine, &theirs})
    for (const auto& entry : *map) keys.insert(entry.first);
  RecordMap<Record> merged;
  for (const std::string& key : keys) {
    const Record* b = base.Find(key);
    const Record* m = mine.Find(key);
    const Record* t = theirs.Find(key);
    // Mine unchanged: theirs decides, including a removal when theirs dropped the key.
    if (SameRecord(m, b)) {
      if (t) merged.Set(key, *t);
      continue;
    }
    // Theirs unchanged, or both ended alike: mine decides, including mine's removal.
    if (SameRecord(t, b) || SameRecord(m, t)) {
      if (m) merged.Set(key, *m);
      continue;
    }
    // A device d1 inside pool labsnmp gives "device d1 of pool labsnmp"; a top-level pool p2 gives
    // "pool p2".
    const std::string what = RecordWord(mapName) + " " + key + (owner.empty() ? "" : " of " + owner);
    const auto named = owner.empty() ? NamedRecordOf(mapName) : std::nullopt;
    // Both added the same user-chosen key with different contents: theirs is kept, and the key is
    // reported apart rather than as a conflict. Nested records never take this path, because named
    // is set only at the top level.
    if (!b && m && t && named) {
      context.addedByBoth.emplace_back(*named, key);
      merged.Set(key, *t);
    } else if (m && t) {
      // Both kept it (or both added it): its parts merge in turn.
      Record& out = merged.Set(key, *m);
      // A record both added without a base, in a map whose keys users do not choose, merges
      // against a default record.
      MergeRecord(b ? *b : Record{}, *m, *t, out, context, what);
    } else {
      // One side removed what the other changed: mine stands.
      context.Conflict(what + (m ? " (deleted by another member)" : " (deleted by you, changed by another member)"));
      if (m) merged.Set(key, *m);
    }
  }
  *static_cast<RecordMap<Record>*>(outMap) = std::move(merged);
}

}  // namespace

SettingsMerge MergeSettings(const CMirvaleDoc& base, const CMirvaleDoc& mine, const CMirvaleDoc& theirs) {
  // merged starts as mine, so every field below that is not replaced keeps this user's value.
  SettingsMerge result{mine, {}, {}};
  MergeContext context;
  const auto b = FieldRefs::Of(base), m = FieldRefs::Of(mine), t = FieldRefs::Of(theirs),
             o = FieldRefs::Of(result.merged);
  for (size_t i = 0; i < o.size(); ++i) {
    if (o[i].map) {
      o[i].mergeMap(b[i].map, m[i].map, t[i].map, const_cast<void*>(o[i].map), context, o[i].name, "");
    } else if (m[i].SameScalar(b[i])) {
      o[i].AssignScalar(t[i]);
    } else if (!t[i].SameScalar(b[i]) && !t[i].SameScalar(m[i])) {
      context.Conflict(OptionWords(o[i].name));
    }
  }
  result.conflicts = std::move(context.conflicts);
  result.addedByBoth = std::move(context.addedByBoth);
  return result;
}

namespace {

template <typename Record>
void AdoptOwn(RecordMap<Record>& base, const RecordMap<Record>& own, const RecordMap<Record>& theirs,
              const std::string& key) {
  const Record* written = own.Find(key);
  const Record* current = theirs.Find(key);
  // Only an exact match counts as this user's own. If the record was changed since, base stays
  // without it and the key remains both-added.
  if (written && current && *written == *current) base.Set(key, *current);
}

}  // namespace

CMirvaleDoc WithOwnAddedRecords(CMirvaleDoc base, const CMirvaleDoc& own, const CMirvaleDoc& theirs,
                                const std::vector<std::pair<NamedRecord, std::string>>& addedByBoth) {
  // Suppose an earlier save added pool x and got no answer, and theirs now holds x exactly as
  // written. Then base gains x, and a retry that edits x merges as a change of x.
  for (const auto& [kind, key] : addedByBoth) {
    switch (kind) {
      case NamedRecord::Pool: AdoptOwn(base.m_mapPools, own.m_mapPools, theirs.m_mapPools, key); break;
      case NamedRecord::AutomaticScan:
        AdoptOwn(base.m_mapAutoScan, own.m_mapAutoScan, theirs.m_mapAutoScan, key);
        break;
      case NamedRecord::Action: AdoptOwn(base.m_mapActions, own.m_mapActions, theirs.m_mapActions, key); break;
    }
  }
  return base;
}

}  // namespace mirvale
