// Node ids, platform entries and the bearer registry.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/node_id.h"
#include "core/port_channel.h"
#include "core/port_channel_test_hooks.h"
#include "core/upcalls.h"
#include "platform/testkit/testkit.h"

namespace {

TEST(NodeIds, MapBothWays) {
  const struct {
    uint32_t variant;
    uint8_t node;
  } map[] = {{1, 8}, {2, 7}, {3, 9}, {4, 10}, {5, 11}, {0, 12}, {6, 12}, {255, 12}};
  for (const auto& m : map) EXPECT_EQ(sys_NodeIdFromVariant(m.variant), m.node) << m.variant;
  for (uint32_t v = 1; v <= 5; v++) EXPECT_EQ(sys_VariantFromNodeId(sys_NodeIdFromVariant(v)), v);
  EXPECT_EQ(sys_VariantFromNodeId(12), 6u);
  EXPECT_EQ(sys_VariantFromNodeId(6), 6u);
  EXPECT_EQ(sys_LocalPortId(), 0u);
}

// Kind 1 played by counting operations.
struct KindFake {
  uint32_t channel_opens, closes, ops[3];
  uint32_t open_result = 1;
  uint16_t record;
  const BearerCallbacks* callbacks;
};
KindFake g_kind;
uint32_t KindCreate(uint32_t, const BearerCallbacks* callbacks, uint16_t record) {
  ++g_kind.channel_opens;
  g_kind.record = record;
  g_kind.callbacks = callbacks;
  return g_kind.open_result;
}
constexpr PortChannelOps kKindOps = {KindCreate, [](uint32_t) { ++g_kind.closes; },
                                     [](uint32_t) { ++g_kind.ops[0]; }, [](uint32_t) { ++g_kind.ops[1]; },
                                     [](uint32_t) { ++g_kind.ops[2]; }};
KindFake* Kind() { return &g_kind; }

class PortChannelTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    sys_PortChannelTestReset();
    sys_PortChannelTestLocationOps(&kKindOps);
    g_kind = {};
  }
  void TearDown() override {
    sys_PortChannelTestLocationOps(nullptr);
    tk::MachineTest::TearDown();
  }
  static void ExpectStop(const std::function<void()>& fn) {
    try {
      fn();
      ADD_FAILURE() << "no stop";
    } catch (const tk::FatalStop& stop) {
      EXPECT_EQ(stop.info1, 0u);
      EXPECT_EQ(stop.info2, 0u);
    }
  }
};

TEST_F(PortChannelTest, PlatformEntriesAndCallbackPair) {
  EXPECT_EQ(sys_PlatformEntryName(1), nullptr);
  PlatformEntry& e = sys_PlatformEntries()[2];
  e.variant = 3;
  strcpy(e.platform_name, "P");
  strcpy(e.instance_name, "I");
  EXPECT_STREQ(sys_PlatformEntryName(3), "P");
  EXPECT_STREQ(sys_PlatformEntryInstance(3), "I");
  EXPECT_EQ(sys_PlatformEntryInstance(4), nullptr);
  uint8_t b = 7;
  sys_ClearByte(&b);
  EXPECT_EQ(b, 0);
}

TEST_F(PortChannelTest, SlotsOpenOperateCloseAndStop) {
  static const BearerCallbacks kCallbacks = {};
  EXPECT_EQ(sys_PortChannelOpen(SYS_PORT_KIND_LOCATION, &kCallbacks, 5), 0u);
  EXPECT_EQ(sys_PortChannelOpen(SYS_PORT_KIND_LOCATION, &kCallbacks, 7), 1u);
  EXPECT_EQ(Kind()->channel_opens, 2u);
  EXPECT_EQ(Kind()->record, 7u);
  EXPECT_EQ(Kind()->callbacks, &kCallbacks);
  sys_PortChannelOp1(0);
  sys_PortChannelOp2(0);
  sys_PortChannelOp3(1);
  sys_PortChannelOp3(SYS_PORT_CHANNEL_NONE);  // does nothing
  EXPECT_EQ(Kind()->ops[0], 1u);
  EXPECT_EQ(Kind()->ops[1], 1u);
  EXPECT_EQ(Kind()->ops[2], 1u);
  ExpectStop([] { sys_PortChannelOpen(SYS_PORT_KIND_LOCATION, &kCallbacks, 0); });
  sys_PortChannelClose(0);
  EXPECT_EQ(Kind()->closes, 1u);
  ExpectStop([] { sys_PortChannelOp1(0); });
  ExpectStop([] { sys_PortChannelOp2(2); });
}

TEST_F(PortChannelTest, UnknownKindStopsAndFailingCreateFreesTheSlot) {
  ExpectStop([] { sys_PortChannelOpen(2, nullptr, 1); });
  sys_PortChannelsReset();
  // A create that fails answers none and leaves the slot free: the next
  // open takes slot 0 again, and a slot operation on it still stops.
  Kind()->open_result = 0;
  EXPECT_EQ(sys_PortChannelOpen(SYS_PORT_KIND_LOCATION, nullptr, 1), SYS_PORT_CHANNEL_NONE);
  ExpectStop([] { sys_PortChannelOp1(0); });
  Kind()->open_result = 1;
  EXPECT_EQ(sys_PortChannelOpen(SYS_PORT_KIND_LOCATION, nullptr, 1), 0u);
  EXPECT_EQ(sys_PortChannelOpen(SYS_PORT_KIND_LOCATION, nullptr, 1), 1u);
}

}  // namespace
