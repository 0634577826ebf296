#pragma once
// The set and restore requests of the settings document: which of them a run carries out, and
// how their results go back. A run carries out the pending requests of the settings it started
// with and merges the results into whatever document is current when it ends, so that settings
// taken over in the meantime (control 134) keep their own changes and still receive the results.
// It keeps each request's key, a digest of what it asked and its result, never a copy of the
// requests: with settings at every cap those would cost as much as the settings' own.
#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "common/mirvale_doc.h"

namespace mirvale {

using RequestDigest = std::array<unsigned char, 32>;

// SHA-256 over every field of the request but its result, each after its length: two requests
// share it only when they ask the same.
RequestDigest DigestOfRequest(const CRestoreItem& request);

struct RestoreOutcome {
  std::string key;  // the request's key in m_mapRestore
  RequestDigest asked;
  std::string result;
};

// Calls visit(key, request) for each request that carries no result yet, in the map's order. A
// request with a result was carried out by an earlier run and is never sent again.
void ForEachPendingRequest(const CMirvaleDoc& doc,
                           const std::function<void(const std::string&, const CRestoreItem&)>& visit);

// Writes each carried-out request's result into the document's request under the same key,
// when that request is still pending and asks for the same thing (a request replaced meanwhile
// keeps its own state). Returns the number of results written; done is emptied, its memory
// given up, so that it is not held while the settings are saved.
size_t MergeRestoreResults(CMirvaleDoc& doc, std::vector<RestoreOutcome>& done);

}  // namespace mirvale
