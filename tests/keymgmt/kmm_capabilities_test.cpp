// The capabilities and change-RSI commands on a programmed radio: the
// capabilities bytes for each profile, and each change-RSI rule with what it
// stores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keymgmt/kmm_capabilities.h"
#include "keymgmt/kmm_rsi.h"
#include "keymgmt/kmm_status.h"
#include "storage/codeplug_writer.h"
#include "storage/nv_store.h"
#include "tests/keymgmt/kmm_handler_fixture.h"

namespace {

using KmmCapabilitiesTest = KmmHandlerTest;

constexpr uint32_t kRsiOwn = 7654321;  // 74 CB B1
constexpr uint32_t kRsiOther = 1234567;
constexpr uint32_t kRsiGroup = 10000001;
constexpr uint32_t kRsiGroup2 = 10000002;
constexpr uint32_t kRsiFacility = 9999999;

void PutRsi(KmmBytes* b, uint32_t v) { b->insert(b->end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); }

TEST_F(KmmCapabilitiesTest, CapabilitiesPerProfile) {
  const KmmBytes head = {0x03, 0x81, 0x84, 0x85, 0x02, 0x06, 0x0B};
  const KmmBytes ids = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0C,
                        0x0D, 0x0E, 0x13, 0x16, 0x17, 0x1D, 0x1E, 0x20, 0x21, 0x22};
  struct Row {
    uint16_t a, b;
    KmmBytes optional;
  };
  for (const Row& row : std::vector<Row>{{0, 0, {}}, {1, 0, {0x23, 0x24}}, {0, 5, {0x25, 0x26}},
                                         {1, 1, {0x23, 0x24, 0x25, 0x26}}}) {
    kmm_EngineTestSetProfileFlags(row.a, row.b);
    KmmBytes want = head;
    want.push_back(static_cast<uint8_t>(21 + row.optional.size()));
    want.insert(want.end(), ids.begin(), ids.end());
    want.insert(want.end(), row.optional.begin(), row.optional.end());
    want.push_back(0x27);
    const KmmRun r = Run(kmm_RespondCapabilities, {0xEE, 0xEE}, 2);
    EXPECT_EQ(r.body, want) << row.a << row.b;
    EXPECT_EQ(r.body.size(), 29u + row.optional.size());
    EXPECT_TRUE(r.result.done);
    EXPECT_EQ(r.result.status + r.result.status2, 0);
  }
}

struct RsiEntry {
  uint32_t old_rsi, new_rsi;
};

// One command of entries, each with a 2-byte number (MN bits 0x20 set by the
// test's header) unless width says otherwise.
KmmBytes ChangeCommand(const std::vector<RsiEntry>& entries, uint8_t width, uint32_t number) {
  KmmBytes b = {static_cast<uint8_t>(entries.size())};
  for (const RsiEntry& e : entries) {
    PutRsi(&b, e.old_rsi);
    PutRsi(&b, e.new_rsi);
    for (int i = width - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(number >> (8 * i)));
  }
  return b;
}

class KmmChangeRsiTest : public KmmHandlerTest {
 protected:
  // Runs a command on the key-fill link (header MN bits 0: the width comes
  // from the body length).
  KmmRun Change(const KmmBytes& command, uint8_t response_id = 4) {
    kmm_TransportTestSet(KMM_TRANSPORT_KEYFILL, 0);
    return Run(kmm_RespondChangeRsi, command, response_id);
  }
};

TEST_F(KmmChangeRsiTest, RuleTable) {
  struct Row {
    const char* name;
    uint32_t group_before;  // the group RSI held first (0 none)
    RsiEntry entry;
    uint8_t result;
    uint32_t own_after, group_after;
  };
  const std::vector<Row> rows = {
      {"both 0", 0, {0, 0}, 1, kRsiOwn, 0},
      {"individual replaced", 0, {kRsiOwn, kRsiOther}, 0, kRsiOther, 0},
      {"individual refreshed", 0, {kRsiOwn, kRsiOwn}, 0, kRsiOwn, 0},
      {"individual deleted", 0, {kRsiOwn, 0}, 1, kRsiOwn, 0},
      {"individual to a group RSI", 0, {kRsiOwn, kRsiGroup}, 1, kRsiOwn, 0},
      {"individual added while one is held", 0, {0, kRsiOther}, 5, kRsiOwn, 0},
      {"not the own individual RSI", 0, {kRsiOther, 2345678}, 2, kRsiOwn, 0},
      {"group deleted", kRsiGroup, {kRsiGroup, 0}, 0, kRsiOwn, 0},
      {"group added", 0, {0, kRsiGroup}, 0, kRsiOwn, kRsiGroup},
      {"group added while one is held", kRsiGroup, {0, kRsiGroup2}, 5, kRsiOwn, kRsiGroup},
      {"group replaced", kRsiGroup, {kRsiGroup, kRsiGroup2}, 0, kRsiOwn, kRsiGroup2},
      {"facility to itself", 0, {kRsiFacility, kRsiFacility}, 1, kRsiOwn, 0},
      {"facility added", 0, {0, kRsiFacility}, 1, kRsiOwn, 0},
  };
  for (const Row& row : rows) {
    RunOnTask(TASK_PERS, [&] {
      ASSERT_TRUE(kmm_RsiSet(1, kRsiOwn));
      ASSERT_TRUE(kmm_RsiSet(2, row.group_before));
      ASSERT_TRUE(kmm_MnSet(kRsiOwn, 2, 0x11));
      ASSERT_TRUE(kmm_MnSet(kRsiGroup, 2, 0x22));
    });
    const KmmRun r = Change(ChangeCommand({row.entry}, 2, 0x0507));
    KmmBytes want = {1};
    PutRsi(&want, row.entry.old_rsi);
    PutRsi(&want, row.entry.new_rsi);
    want.push_back(row.result);
    EXPECT_EQ(r.body, want) << row.name;
    EXPECT_EQ(r.result.status, 0) << row.name;
    EXPECT_EQ(r.result.status2, row.result) << row.name;
    EXPECT_EQ(kmm_RsiGet(1), row.own_after) << row.name;
    EXPECT_EQ(kmm_RsiGet(2), row.group_after) << row.name;
    if (row.result == 0 && row.entry.new_rsi != 0) {
      EXPECT_EQ(kmm_MnGet(row.entry.new_rsi, 0), 0x0507u) << row.name;
      if (rsi_classify(row.entry.new_rsi) == 1) {
        EXPECT_EQ(kmm_MnGet(row.entry.new_rsi, 1), 0x0507u) << row.name;
      }
    }
  }
  // Group deleted: its number stays.
  EXPECT_EQ(kmm_MnGet(kRsiGroup, 0), 0x22u);
}

TEST_F(KmmChangeRsiTest, DetailIsTheFirstFailure) {
  const KmmRun r = Change(ChangeCommand({{kRsiOwn, kRsiOwn}, {kRsiOther, 2345678}, {0, 0}}, 2, 1));
  EXPECT_EQ(r.result.status2, 2);
  EXPECT_EQ(r.body.size(), 1u + 3 * 7);
  EXPECT_EQ(Change({0}).body, KmmBytes({0}));
}

// On the key-fill link with MN bits 0 the width follows the bytes per entry.
TEST_F(KmmChangeRsiTest, KeyFillNumberWidth) {
  struct Row {
    uint16_t unread;  // for two entries
    uint8_t width;
  };
  for (const Row& row : std::vector<Row>{{12, 0}, {14, 1}, {15, 1}, {16, 2}, {18, 0}, {20, 4}}) {
    RunOnTask(TASK_PERS, [] { ASSERT_TRUE(kmm_RsiSet(1, kRsiOwn)); });
    // Two refreshes of the own RSI, the number 0x0A0B0C0D cut to the width.
    KmmBytes command = ChangeCommand({{kRsiOwn, kRsiOwn}, {kRsiOwn, kRsiOwn}}, row.width, 0x0A0B0C0D);
    command.resize(1 + row.unread, 0);
    const KmmRun r = Change(command);
    const uint32_t want = row.width == 0 ? 0 : 0x0A0B0C0D & (row.width == 4 ? 0xFFFFFFFF : (1u << 8 * row.width) - 1);
    EXPECT_EQ(r.result.status2, 0) << row.unread;
    EXPECT_EQ(kmm_MnGet(kRsiOwn, 0), want) << row.unread;
  }
  // MN bits 0x20 in the header give 2 bytes whatever the length.
  kmm_TransportTestSet(KMM_TRANSPORT_DATA, 0);
  KmmBytes frame = {3, 0, 0, 0x20};
  PutRsi(&frame, kRsiOwn);
  PutRsi(&frame, kRsiFacility);
  frame.insert(frame.end(), {0, 1});
  ByteStream* s = sys_StreamNewReader(frame.data(), static_cast<uint32_t>(frame.size()), 1);
  (void)kmm_ParseHeader(s);
  sys_StreamFree(s);
  ASSERT_EQ(kmm_RxMnType(), 0x20);
  EXPECT_EQ(Run(kmm_RespondChangeRsi, ChangeCommand({{kRsiOwn, kRsiOwn}}, 2, 0x0304), 4).result.status2, 0);
  EXPECT_EQ(kmm_MnGet(kRsiOwn, 0), 0x0304u);
}

TEST_F(KmmChangeRsiTest, RefusedStoresAndCutEntriesStoreNothing) {
  // The persistent store refuses: the group RSI is not added.
  nv_TestRefuseSessions(true);
  KmmRun r = Change(ChangeCommand({{0, kRsiGroup}}, 2, 9));
  nv_TestRefuseSessions(false);
  EXPECT_EQ(r.body.back(), 1);
  EXPECT_EQ(r.result.status2, 1);
  EXPECT_EQ(kmm_RsiGet(2), 0u);
  // The codeplug refuses the individual RSI's write.
  db_WriterTestFailNextBlock(7);
  r = Change(ChangeCommand({{kRsiOwn, kRsiOther}}, 2, 9));
  EXPECT_EQ(r.result.status2, 1);
  EXPECT_EQ(kmm_RsiGet(1), kRsiOwn);
  // An entry the body ends inside: refused, nothing stored.
  KmmBytes cut = ChangeCommand({{0, kRsiGroup}}, 0, 0);
  cut[0] = 2;  // a second entry that is not there
  cut.insert(cut.end(), {0x00, 0x00});
  kmm_TransportTestSet(KMM_TRANSPORT_DATA, 0);
  r = Run(kmm_RespondChangeRsi, cut, 4);
  EXPECT_EQ(r.body.back(), 1);
  EXPECT_EQ(kmm_RsiGet(2), kRsiGroup) << "the whole first entry applied";
  EXPECT_EQ(kmm_RsiGet(1), kRsiOwn);
  // Without a response stream: logged, applied.
  tk::ClearLogs();
  kmm_TransportTestSet(KMM_TRANSPORT_KEYFILL, 0);
  r = Run(kmm_RespondChangeRsi, ChangeCommand({{kRsiGroup, 0}}, 0, 0), 0);
  EXPECT_EQ(r.result.status2, 0);
  EXPECT_EQ(kmm_RsiGet(2), 0u);
  EXPECT_TRUE(tk::Logged(KMM_LOG_CHANGE_RSI_FIELD));
}

}  // namespace
