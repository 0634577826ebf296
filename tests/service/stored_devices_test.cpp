// The device database kept encoded writes the very bytes a whole encoding of the same devices
// writes, whatever changed since the last save and wherever the record classes were first named.
#include "service/store/stored_devices.h"

#include <functional>

#include <gtest/gtest.h>

#include "common/archive_error.h"

using namespace mirvale;

namespace {

using DeviceAt = std::function<CDbItem&(const std::string& key)>;

void SetLines(CDbItem& device, int count, const std::string& text) {
  for (int line = 1; line <= count; ++line)
    device.m_pQueries.Set(std::to_string(line), CDbQuery{"", "", std::to_string(line), text, "1700000000", "", ""});
}

struct Step {
  const char* what;
  std::function<void(const DeviceAt& device)> change;
};

// Each step changes the same devices in a plain map and in the store, which then writes what
// a whole encoding of the map writes.
const Step kSteps[] = {
    {"a first device without values", [](const DeviceAt& device) { device("q/1").m_strName = "r1"; }},
    {"a device with values after it, naming the value class late",
     [](const DeviceAt& device) { SetLines(device("q/2"), 3, "interface eth0"); }},
    {"a value of that device changes", [](const DeviceAt& device) { SetLines(device("q/2"), 1, "hostname r2"); }},
    {"16,384 devices without values before them: the value class takes a long tag",
     [](const DeviceAt& device) {
       for (int i = 0; i < 16384; ++i) device("e/" + std::to_string(10000 + i)).m_strStatus = "Finished";
     }},
    {"a device with values sorting first: every class index moves",
     [](const DeviceAt& device) { SetLines(device("a/1"), 2, "!"); }},
    {"more devices change between two saves than stay decoded",
     [](const DeviceAt& device) {
       for (int i = 0; i < 600; i += 2) SetLines(device("e/" + std::to_string(10000 + i)), i % 5, "line");
     }},
    {"the first device changes its name only", [](const DeviceAt& device) { device("a/1").m_strName = "first"; }},
};

}  // namespace

TEST(StoredDevices, WritesTheWholeEncodingsBytesAfterEachChangeAndReload) {
  DeviceDatabaseMap model;
  StoredDevices stored;
  for (const Step& step : kSteps) {
    step.change([&](const std::string& key) -> CDbItem& { return model.FindOrAdd(key); });
    step.change([&](const std::string& key) -> CDbItem& { return stored.ChangeOrAdd(key); });
    // Reading devices changes nothing.
    for (int i = 0; i < 300; ++i) stored.Find("e/" + std::to_string(10001 + i));
    const std::string expected = EncodeDeviceDatabase(model);
    EXPECT_TRUE(JoinPieces(stored.Encode()) == expected) << step.what;
    EXPECT_TRUE(JoinPieces(stored.Encode()) == expected) << step.what << ", saved twice";
    StoredDevices reloaded;
    reloaded.Decode(expected);
    EXPECT_TRUE(JoinPieces(reloaded.Encode()) == expected) << step.what << ", reloaded";
  }
  // Devices taken whole, as the prune gives them back.
  model.Remove("a/1");
  stored.Assign(model);
  EXPECT_TRUE(JoinPieces(stored.Encode()) == EncodeDeviceDatabase(model)) << "a prune removed the first device";
  EXPECT_EQ(stored.Decoded(), model);
}

TEST(StoredDevices, AFileWithAKeyTwiceKeepsTheLaterDeviceAsTheWholeDecodingDoes) {
  DeviceDatabaseMap two;
  SetLines(two.FindOrAdd("p/1"), 2, "first");
  SetLines(two.FindOrAdd("p/2"), 1, "second");
  std::string bytes = EncodeDeviceDatabase(two);
  bytes[bytes.rfind("p/2") + 2] = '1';
  StoredDevices stored;
  stored.Decode(bytes);
  EXPECT_EQ(JoinPieces(stored.Encode()), EncodeDeviceDatabase(DecodeDeviceDatabase(bytes)));
  EXPECT_THROW(stored.Decode(bytes.substr(0, bytes.size() - 1)), ArchiveError);
  EXPECT_EQ(stored.size(), 1u) << "a file that does not decode leaves the devices as they were";
}
