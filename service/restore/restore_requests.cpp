/*
 * Fingerprints set and restore requests and carries their results between a run and the settings
 * document. ForEachPendingRequest picks the requests with an empty result, and DigestOfRequest
 * hashes what each asks. MergeRestoreResults writes a result back only where the key, the pending
 * state and the digest all still match.
 */
#include <cstdint>

#include "crypto/sha256.h"
#include "service/restore/restore_requests.h"

namespace mirvale {

RequestDigest DigestOfRequest(const CRestoreItem& request) {
  Sha256State state;
  sha256_begin(&state);
  for (const std::string* field : {&request.m_strPool, &request.m_strAddress, &request.m_strName, &request.m_strQuery,
                                   &request.m_strOid, &request.m_strValue, &request.m_strUser}) {
    const uint64_t length = field->size();
    // Each length goes in before its bytes, which keeps field boundaries apart: ("ab", "c") and
    // ("a", "bc") hash differently.
    sha256_feed(&state, &length, sizeof length);
    sha256_feed(&state, field->data(), field->size());
  }
  RequestDigest digest;
  sha256_finish(&state, digest.data());
  return digest;
}

void ForEachPendingRequest(const CMirvaleDoc& doc,
                           const std::function<void(const std::string&, const CRestoreItem&)>& visit) {
  for (const auto& [key, item] : doc.m_mapRestore) {
    if (item->m_strResult.empty()) visit(key, *item);
  }
}

size_t MergeRestoreResults(CMirvaleDoc& doc, std::vector<RestoreOutcome>& done) {
  size_t written = 0;
  for (const auto& outcome : done) {
    // An empty result would leave the request looking pending, so it is not written.
    if (outcome.result.empty()) continue;
    CRestoreItem* current = doc.m_mapRestore.Find(outcome.key);
    if (!current || !current->m_strResult.empty() || DigestOfRequest(*current) != outcome.asked) continue;
    current->m_strResult = outcome.result;
    ++written;
  }
  std::vector<RestoreOutcome>().swap(done);
  return written;
}

}  // namespace mirvale
