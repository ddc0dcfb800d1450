// The transmit level limit and override over the real transmitter client.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cp/network/network_context.h"
#include "messages/cp.h"
#include "radio_hw/iotxrx_tx.h"
#include "storage/codeplug_db.h"
#include "storage/factory_codeplug.h"
#include "tests/cp/channel_fixture.h"

class TxLevelTest : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    Start(false);
  }
  // Instance 1 built from the factory schema with the limit field's value
  // (none: the factory value).
  void SetLimitField(int32_t value = -1) {
    static std::vector<FcValue> values;
    static FcInstance one;
    static uint32_t status;
    static bool done;
    one = fc_FactoryInstance(1);
    values.assign(one.values, one.values + one.valueCount);
    for (FcValue& v : values) {
      if (v.id == CALL_FIELD_TX_LIMIT && value >= 0) v.number = static_cast<uint32_t>(value);
    }
    one.values = values.data();
    one.valueCount = static_cast<uint32_t>(values.size());
    done = false;
    sys_PostCallNoArgs(TASK_CP, [](void*) {
      status = fc_BuildInstance(1, one);
      done = true;
    });
    ASSERT_EQ(tk::RunUntil([] { return done; }, 600'000), KERN_RUN_CONDITION);
    ASSERT_EQ(status, 0u);
  }
  // The transmitter client's row after the posts ran.
  uint32_t Row() {
    tk::RunFor(20);
    return iotxrx_GetTxPowerRow(cp_GetTxClientHandle());
  }
  void Nominal(uint32_t level) {
    OnCp([=] { cp_SetTxLevel(level); });
  }
  // The message as its sender builds it (messages/cp.h).
  void Msg180d(uint32_t level, uint8_t flag) {
    alignas(8) uint8_t b[TX_LEVEL_BYTES];
    msg_TxLevelPut(b, {level, flag});
    Bytes180d(std::vector<uint8_t>(b, b + sizeof b));
  }
  void Bytes180d(std::vector<uint8_t> bytes) {
    OnCp([=]() mutable { call_HandleCpMsg180dForTest(reinterpret_cast<TaskMessage*>(bytes.data())); });
  }
  static void call_HandleCpMsg180dForTest(TaskMessage* m) { call_HandleTxLevelMessage(m); }
};

TEST_F(TxLevelTest, FactoryLimitIsFive) {
  SetLimitField();
  uint32_t v = 0;
  OnCp([&] { v = db_ReadField(nullptr, CALL_FIELD_TX_LIMIT, 0, 0, 16, 0, 0); });
  EXPECT_EQ(v, 5u);
}

TEST_F(TxLevelTest, LimitOnAndOff) {
  struct Case {
    uint32_t field;
    uint32_t nominal;
    uint32_t row_on;      // after limit on (the row set before: 1)
    uint32_t effective4;  // call_EffectiveTxLevel(4) while on
    bool at_limit3;       // call_TxLevelAtLimit(3) while on
  };
  const Case cases[] = {
      {3, 5, 3, 3, true},
      {5, 2, 1, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "field " << c.field << " nominal " << c.nominal);
    SetLimitField(c.field);
    Nominal(c.nominal);
    OnCp([] { call_SetTxLevelDirect(1); });
    EXPECT_EQ(Row(), 1u);
    call_TxLimitOnPost();
    EXPECT_EQ(Row(), c.row_on);
    EXPECT_EQ(call_TxLevelView().limit_active, 1u);
    uint32_t eff = 0;
    bool at = false;
    OnCp([&] {
      eff = call_EffectiveTxLevel(4);
      at = call_TxLevelAtLimit(3);
    });
    EXPECT_EQ(eff, c.effective4);
    EXPECT_EQ(at, c.at_limit3);
    call_TxLimitOffPost();
    EXPECT_EQ(Row(), c.nominal);
    EXPECT_EQ(call_TxLevelView().limit_active, 0u);
    OnCp([&] { at = call_TxLevelAtLimit(5); });
    EXPECT_FALSE(at);
  }
}

TEST_F(TxLevelTest, MessageSetsOrClearsTheOverride) {
  SetLimitField(3);
  Nominal(2);
  // Level 6 without the flag: the nominal level, the limit cleared, 0x0C0F.
  call_TxLimitOnPost();
  Msg180d(6, 0);
  EXPECT_EQ(Row(), 2u);
  EXPECT_EQ(call_TxLevelView().limit_active, 0u);
  EXPECT_EQ(chan::PersCount(CALL_EVT_TX_OVERRIDE), 1u);
  // With the flag: the limit cleared, 0x0C0F, the level posted and kept.
  call_TxLimitOnPost();
  tk::RunFor(20);
  Msg180d(4, 1);
  EXPECT_EQ(Row(), 4u);
  EXPECT_EQ(chan::PersCount(CALL_EVT_TX_OVERRIDE), 2u);
  const CallTxLevelView v = call_TxLevelView();
  EXPECT_EQ(v.limit_active, 0u);
  EXPECT_EQ(v.override_active, 1u);
  EXPECT_EQ(v.override_level, 4u);
  uint32_t eff = 0;
  OnCp([&] { eff = call_EffectiveTxLevel(1); });
  EXPECT_EQ(eff, 4u);
  // A later limit-on: the override is ignored.
  call_TxLimitOnPost();
  tk::RunFor(20);
  OnCp([&] { eff = call_EffectiveTxLevel(1); });
  EXPECT_EQ(eff, 1u);
  // The flag clear ends the override.
  Msg180d(2, 0);
  call_TxLimitOffPost();
  tk::RunFor(20);
  OnCp([&] { eff = call_EffectiveTxLevel(1); });
  EXPECT_EQ(eff, 1u);
  OnCp([] { call_ClearTxOverride(); });
}

// The remote session's P command sends the level big-endian with the flag
// byte after it: a handler reading the host's order took 3 as 0x03000000.
TEST_F(TxLevelTest, TheRemoteSessionsBytesSetTheLevel) {
  SetLimitField();
  Nominal(2);
  // The head (the host's), then level 3 and flag 0 from byte 8.
  std::vector<uint8_t> b = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0};
  const TaskMessage head{TX_LEVEL_BYTES, MSG_ID_TX_LEVEL, MSG_KIND_PLAIN};
  std::memcpy(b.data(), &head, sizeof head);
  Bytes180d(b);
  EXPECT_EQ(Row(), 3u);
  EXPECT_EQ(call_TxLevelView().override_active, 0u);
  // Level 4 with the flag: an override of 4.
  b[11] = 4;
  b[12] = 1;
  Bytes180d(b);
  EXPECT_EQ(Row(), 4u);
  EXPECT_EQ(call_TxLevelView().override_active, 1u);
  EXPECT_EQ(call_TxLevelView().override_level, 4u);
  OnCp([] { call_ClearTxOverride(); });
}

TEST_F(TxLevelTest, NominalOverrideKeepsAPowerRowTheTransmitterHas) {
  SetLimitField();
  Nominal(3);
  Msg180d(6, 1);
  EXPECT_EQ(Row(), 3u);
  EXPECT_EQ(call_TxLevelView().override_level, 3u);
  // A transmitter configuration later carries it.
  OnCp([] { cp_SetTxFrequency(156'000'000); });
  EXPECT_EQ(Row(), 3u);
}

// A channel selection (CP message 0x1800) ends an override of 0x180D.
TEST_F(TxLevelTest, ChannelSelectionClearsTheOverride) {
  SetLimitField();
  Nominal(2);
  Msg180d(4, 1);
  uint32_t eff = 0;
  OnCp([&] { eff = call_EffectiveTxLevel(1); });
  ASSERT_EQ(eff, 4u);
  OnCp([] {
    alignas(8) uint8_t m[12] = {};
    *reinterpret_cast<TaskMessage*>(m) = {sizeof m, 0x1800, MSG_KIND_PLAIN};
    m[8] = 0xFF;  // no channel
    m[9] = 0xFF;
    cp_OnChannelSelectMessage(reinterpret_cast<TaskMessage*>(m));
  });
  OnCp([&] { eff = call_EffectiveTxLevel(1); });
  EXPECT_EQ(eff, 1u);
  EXPECT_EQ(call_TxLevelView().override_active, 0u);
}
