// Which requests a run carries out, and how results find their way back into a settings
// document that may have been replaced meanwhile.
#include "service/restore/restore_requests.h"

#include <gtest/gtest.h>

namespace mirvale {
namespace {

CRestoreItem Request(const std::string& value, const std::string& result = "") {
  return CRestoreItem{"lab", "10.0.0.1", "r1", "sysLocation", "1.3.6.1.2.1.1.6.0", value, result, "admin"};
}

// Both "Successful" and "Failed" count as answered; only an empty result is pending.
TEST(RestoreRequests, PendingAreThoseWithoutResultInMapOrder) {
  CMirvaleDoc doc;
  doc.m_mapRestore.Set("c", Request("3"));
  doc.m_mapRestore.Set("a", Request("1", "Successful"));
  doc.m_mapRestore.Set("b", Request("2"));
  doc.m_mapRestore.Set("d", Request("4", "Failed"));
  std::vector<std::string> pending;
  ForEachPendingRequest(doc, [&](const std::string& key, const CRestoreItem& request) {
    pending.push_back(key + "=" + request.m_strValue);
  });
  // Keys are visited in map order, so b comes before c even though c was set first.
  EXPECT_EQ(pending, (std::vector<std::string>{"b=2", "c=3"}));
}

TEST(RestoreRequests, ResultsMergeIntoTheSamePendingRequestOnly) {
  CMirvaleDoc current;
  current.m_mapRestore.Set("same", Request("1"));
  current.m_mapRestore.Set("answered", Request("2", "Failed"));
  current.m_mapRestore.Set("replaced", Request("new value"));
  current.m_mapRestore.Set("added", Request("4"));
  current.m_mapRestore.Set("shifted", Request("1"));

  // Each outcome carries the key, the digest of the request as it was run, and its result; a
  // result is written only where the current request under that key has the same digest and no
  // result yet.
  std::vector<RestoreOutcome> done = {
      {"same", DigestOfRequest(Request("1")), "Successful"},
      {"answered", DigestOfRequest(Request("2")), "Successful"},
      {"replaced", DigestOfRequest(Request("old value")), "Successful"},
      {"removed", DigestOfRequest(Request("5")), "Successful"},
      {"added", DigestOfRequest(Request("4")), ""},  // carried no result: nothing to write
      // The same texts cut elsewhere between fields ask something else.
      {"shifted",
       DigestOfRequest(CRestoreItem{"la", "b10.0.0.1", "r1", "sysLocation", "1.3.6.1.2.1.1.6.0", "1", "", "admin"}),
       "Successful"},
  };
  // Only "same" meets every condition, so one result is written.
  EXPECT_EQ(MergeRestoreResults(current, done), 1u);
  EXPECT_EQ(current.m_mapRestore.Find("same")->m_strResult, "Successful");
  EXPECT_EQ(current.m_mapRestore.Find("answered")->m_strResult, "Failed") << "a result is never replaced";
  EXPECT_EQ(current.m_mapRestore.Find("replaced")->m_strResult, "") << "a different request under the key";
  EXPECT_FALSE(current.m_mapRestore.Contains("removed"));
  EXPECT_EQ(current.m_mapRestore.Find("added")->m_strResult, "");
  EXPECT_EQ(current.m_mapRestore.Find("shifted")->m_strResult, "");
  EXPECT_EQ(current.m_mapRestore.size(), 5u);
  // The merge takes every outcome out of the vector, whether it was written or not.
  EXPECT_TRUE(done.empty());
}

}  // namespace
}  // namespace mirvale
