// Static port mappings: groups read from codeplug tables 0x5B and 0x5C of a
// rebuilt instance 1, applied to a translating test interface.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "lwip/err.h"
#include "packet_data/ipnat/ipnat.h"
#include "packet_data/ipnat/static_mappings.h"
#include "storage/factory_codeplug.h"
#include "tests/packet_data/net_fixture.h"
#include "tests/storage/codeplug_build.h"

namespace nettest {
namespace {

struct MapRow {
  uint16_t key, protocol, outside, inside;
  std::vector<uint8_t> address;
};

// (protocol 6 or 17, outside port, inside port, inside address) of every entry.
using Entries = std::vector<std::tuple<int, uint16_t, uint16_t, uint32_t>>;

class NatStaticTest : public BootedTest {
 protected:
  // Instance 1 with the groups and mappings, then a fresh load on the PERS task.
  void Load(const std::vector<uint16_t>& groups, const std::vector<MapRow>& maps) {
    static std::vector<FcTable> tables;
    static std::vector<FcValue> values;
    static std::vector<std::vector<uint8_t>> addresses;
    FcInstance inst = fc_FactoryInstance(1);
    tables.assign(inst.tables, inst.tables + inst.tableCount);
    values.assign(inst.values, inst.values + inst.valueCount);
    addresses.clear();
    for (FcTable& t : tables) {
      if (t.table == 0x5B) t.records = static_cast<uint16_t>(groups.size());
      if (t.table == 0x5C) t.records = static_cast<uint16_t>(maps.size());
    }
    for (uint16_t r = 0; r < groups.size(); ++r) values.push_back({NAT_FIELD_GROUP_KEY, r, groups[r], nullptr, nullptr, 0});
    for (const MapRow& m : maps) addresses.push_back(m.address);
    for (uint16_t r = 0; r < maps.size(); ++r) {
      const MapRow& m = maps[r];
      values.push_back({NAT_FIELD_MAP_KEY, r, m.key, nullptr, nullptr, 0});
      values.push_back({NAT_FIELD_MAP_PROTOCOL, r, m.protocol, nullptr, nullptr, 0});
      values.push_back({NAT_FIELD_MAP_OUTSIDE, r, m.outside, nullptr, nullptr, 0});
      values.push_back({NAT_FIELD_MAP_INSIDE, r, m.inside, nullptr, nullptr, 0});
      values.push_back({NAT_FIELD_MAP_ADDRESS, r, 0, nullptr, addresses[r].data(),
                        static_cast<uint16_t>(addresses[r].size())});
    }
    inst.tables = tables.data();
    inst.tableCount = static_cast<uint32_t>(tables.size());
    inst.values = values.data();
    inst.valueCount = static_cast<uint32_t>(values.size());
    ASSERT_EQ(BuildCodeplugInstance(1, inst), 0u);
    tk::ClearLogs();
    RunOnTask(TASK_PERS, [] {
      net_NatStaticTestReset();
      net_NatStaticLoad();
    });
  }
  static std::vector<uint16_t> Keys() {
    uint16_t count = 0;
    const NatStaticGroup* g = net_NatStaticGroups(&count);
    std::vector<uint16_t> keys;
    for (uint16_t i = 0; i < count; ++i) keys.push_back(g[i].key);
    return keys;
  }
  // The entries applying `key` gives a fresh translating interface.
  static Entries Applied(uint16_t key) {
    Entries out;
    RunOnTask(TASK_CP, [&] {
      const uint16_t index = net_InterfaceAddIp(BearerSend);
      net_InterfaceSetAddress(index, 0x0A000001);
      net_InterfaceNatEnable(index);
      net_NatStaticEntriesApply(index, key);
      const IpnatRecord* r = ipnat_RecordOf(&net_InterfaceRecord(index)->nif);
      for (const IpnatEntry& e : r->tcp)
        if (e.time != 0) out.emplace_back(6, e.nat_port, e.inside_port, e.inside_address);
      for (const IpnatEntry& e : r->udp)
        if (e.time != 0) out.emplace_back(17, e.nat_port, e.inside_port, e.inside_address);
      net_InterfaceRemove(index);
    });
    return out;
  }
};

constexpr uint32_t kInside = 0xC0A80702;
const std::vector<uint8_t> kAddr = {192, 168, 7, 2};

TEST_F(NatStaticTest, FactoryCodeplugHasOneEmptyGroup) {
  Load({}, {});
  EXPECT_EQ(Keys(), std::vector<uint16_t>{NAT_GROUP_NONE});
  EXPECT_TRUE(Applied(NAT_GROUP_NONE).empty());
  EXPECT_TRUE(Applied(7).empty());
  RunOnTask(TASK_PERS, [] { net_NatStaticLoad(); });
  EXPECT_TRUE(tk::Logged(NAT_LOG_LOADED_TWICE));
  EXPECT_EQ(Keys(), std::vector<uint16_t>{NAT_GROUP_NONE});
}

TEST_F(NatStaticTest, GroupsCollectTheirMappingsAndApplyThem) {
  Load({7, 8, 7, 9}, {
                         {7, 0, 8080, 80, kAddr},             // TCP and UDP
                         {7, 2, 8080, 81, kAddr},             // TCP: the port is taken, refused
                         {7, 1, 5000, 0, kAddr},              // inside port 0: dropped silently
                         {8, 1, 6000, 60, kAddr},             // UDP
                         {8, 3, 6001, 61, kAddr},             // protocol 3: logged
                         {8, 2, 6002, 62, {192, 168}},        // a 2-byte address: logged
                         {9, 2, 0, 90, kAddr},                // group 9 keeps nothing
                     });
  EXPECT_TRUE(tk::Logged(NAT_LOG_BAD_MAPPING));
  EXPECT_EQ(Keys(), (std::vector<uint16_t>{7, 8, 7, NAT_GROUP_NONE}));
  tk::ClearLogs();
  const Entries seven = {{6, 8080, 80, kInside}, {17, 8080, 80, kInside}};
  EXPECT_EQ(Applied(7), seven) << "both key-7 groups apply; their repeats are refused";
  EXPECT_TRUE(tk::Logged(NAT_LOG_REFUSED));
  tk::ClearLogs();
  EXPECT_EQ(Applied(8), (Entries{{17, 6000, 60, kInside}}));
  EXPECT_FALSE(tk::Logged(NAT_LOG_REFUSED));
  EXPECT_TRUE(Applied(0).empty());
}

TEST_F(NatStaticTest, APortOfZeroIsDroppedWithoutALog) {
  Load({9}, {{9, 2, 9000, 0, kAddr}});
  EXPECT_FALSE(tk::Logged(NAT_LOG_BAD_MAPPING));
  EXPECT_EQ(Keys(), std::vector<uint16_t>{NAT_GROUP_NONE});
}

}  // namespace
}  // namespace nettest
