// The knob walk end to end in the test kit: the board control line moves
// the 16-position knob on the I/O expander model, the selector driver
// settles and reports, the key link turns the report into 0x1CB9, the
// engine's selectors store the position and PERS hears 0x1C5D {3}. On a
// radio started as in the field and in normal operation, each move's
// request to the PERS task and the channel request of the factory's knob
// table, byte for byte.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "calls/slots/channel_requests.h"
#include "drivers/position_selector.h"
#include "mmi/engine/accessory_selectors.h"
#include "sim/board_commands.h"
#include "tests/doubles/mmi/engine_taps.h"
#include "tests/mmi/operating_radio_fixture.h"

namespace {

std::vector<std::pair<uint32_t, uint8_t>>& StoredPositions() {
  static std::vector<std::pair<uint32_t, uint8_t>> stored;
  return stored;
}

class SelectorEndToEndTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    TapBoth();
    StoredPositions().clear();
    mmi_SelectorStoreTap([](uint32_t s, uint8_t p) { StoredPositions().emplace_back(s, p); });
  }
  void TearDown() override {
    mmi_SelectorStoreTap(nullptr);
    UntapBoth();
    BootedTest::TearDown();
  }
};


TEST_F(SelectorEndToEndTest, KnobMovesReachTheEngineAndPers) {
  for (const uint8_t position : {5, 9}) {
    SCOPED_TRACE(int(position));
    StoredPositions().clear();
    HeardList().clear();
    const std::string line = "knob " + std::to_string(position);
    ASSERT_EQ(sim_BoardCommand(line.data(), line.size()), "ok");
    // Nothing before the driver's settle time has passed.
    tk::RunFor(IO_SELECTOR_SETTLE_MS - 20);
    EXPECT_TRUE(StoredPositions().empty());
    tk::RunFor(100);
    EXPECT_EQ(StoredPositions(), (std::vector<std::pair<uint32_t, uint8_t>>{{0, position}}));
    const auto notices = HeardOf(TASK_PERS, MSG_ID_SELECTOR_CHANGE);
    ASSERT_EQ(notices.size(), 1u);
    ASSERT_EQ(notices[0].body.size(), 8u);
    EXPECT_EQ(sys_GetBe32(notices[0].body.data() + 4), MMI_SELECTOR_CHANGE_WORD);
  }
}

class KnobRadioTest : public OperatingRadioTest {
 protected:
  // The channel requests keep the last knob key for a zone change (its
  // position's row in table 0x1DA); a later test's machine starts in this
  // process with it unless it is forgotten here.
  void TearDown() override {
    RunOnTask(TASK_PERS, [] { call_ChannelRequestsTestReset(); });
    OperatingRadioTest::TearDown();
  }
  // The bodies (bytes 8 on) of the messages the PERS task heard with this id.
  static std::vector<std::vector<uint8_t>> AtPers(uint16_t id) {
    std::vector<std::vector<uint8_t>> out;
    for (const Heard& h : HeardOf(TASK_PERS, id)) out.push_back(h.body);
    return out;
  }
};

// Each knob position the factory's table 0x1DA holds: the engine's request
// 0x1C7E of type 2 (20 bytes: the local node as sender and receiver, u32 at
// 12 = 2, u16 at 16 the position, u16 at 18 = 0, the zone on show), then
// the channel request 0x2800 that the table's row gives (20 bytes: u32 at 12
// the zone-channel entry of table 0x107 with that zone and number, byte 16 =
// 1, byte 17 = 0, u16 at 18 = 0xFFFF). A position without a row sends its
// 0x1C7E and no channel request.
TEST_F(KnobRadioTest, MovesSendTheirRequestAndTheRowsChannel) {
  struct Row {
    uint16_t zone, position;
    uint32_t entry;  // zone 1's CHANNEL 1..3
  };
  const std::vector<Row> golden = {{1, 1, 0}, {1, 2, 1}, {1, 3, 2}};
  // The golden rows are the factory's table 0x1DA (kind 0), one for one.
  std::map<uint16_t, std::map<uint32_t, uint32_t>> rows;  // record -> field -> value
  const FcInstance factory = fc_FactoryInstance(1);
  for (uint32_t i = 0; i < factory.valueCount; i++) {
    const FcValue& v = factory.values[i];
    if (v.id >= 0x1DA00 && v.id <= 0x1DA03) rows[v.record][v.id] = v.number;
  }
  std::vector<std::pair<uint16_t, uint16_t>> inFactory;  // (zone, key)
  for (auto& [record, f] : rows) {
    EXPECT_EQ(f[0x1DA00], 0u) << record;
    EXPECT_EQ(f[0x1DA02], f[0x1DA01]) << "zone 1's number is its position, record " << record;
    inFactory.emplace_back(static_cast<uint16_t>(f[0x1DA03]), static_cast<uint16_t>(f[0x1DA01]));
  }
  std::vector<std::pair<uint16_t, uint16_t>> inGolden;
  for (const Row& r : golden) inGolden.emplace_back(r.zone, r.position);
  ASSERT_EQ(inFactory, inGolden);

  const uint8_t node = sys_LocalNodeId();
  auto move = [](uint16_t position) {
    HeardList().clear();
    const std::string line = "knob " + std::to_string(position);
    ASSERT_EQ(sim_BoardCommand(line.data(), line.size()), "ok");
    tk::RunFor(3'000);  // the settle time, the request, the channel's answer
  };
  auto request1C7E = [node](uint16_t position) {
    return std::vector<uint8_t>{node, 0, node, 0, 0, 0, 0, 2, static_cast<uint8_t>(position >> 8),
                                static_cast<uint8_t>(position), 0, 0};
  };
  // The start's position is 1 and is in force: 2, 3, then back to 1.
  for (const uint16_t position : {2, 3, 1}) {
    SCOPED_TRACE(position);
    const Row& row = golden[position - 1];
    move(position);
    EXPECT_EQ(AtPers(0x1C7E), std::vector<std::vector<uint8_t>>{request1C7E(position)});
    const std::vector<uint8_t> channel = {node, 0, 0, 0, static_cast<uint8_t>(row.entry >> 24),
                                          static_cast<uint8_t>(row.entry >> 16), static_cast<uint8_t>(row.entry >> 8),
                                          static_cast<uint8_t>(row.entry), 1, 0, 0xFF, 0xFF};
    EXPECT_EQ(AtPers(0x2800), std::vector<std::vector<uint8_t>>{channel});
  }
  move(9);
  EXPECT_EQ(AtPers(0x1C7E), std::vector<std::vector<uint8_t>>{request1C7E(9)});
  EXPECT_TRUE(AtPers(0x2800).empty()) << "position 9 has no row";
}

}  // namespace
