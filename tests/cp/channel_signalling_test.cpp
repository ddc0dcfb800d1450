// Channel signalling: the subaudible choice built from the channel, its
// override and the profile; the parameter set, query and test messages; and
// the override storage.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "cp/network/network_record.h"
#include "cp/core/cp_task.h"
#include "cp/core/shared_state.h"
#include "cp/network/channel_signalling.h"
#include "radio_hw/subaudible.h"
#include "storage/codeplug_db.h"
#include "tests/cp/seq_tone_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Channel 0 (network 0, profile 0): transmit tone 2, receive code 1; tone
// record 2 = 1000, 3 = 1100; code record 1 = 0x123. Profile 0: flag 1,
// gating 1, test code inversions 1/0, tone parameter 7, tone time 3, code
// time 2, tone level 40, code level 60, receive parameter 0x109. Deviations:
// tone 500, code 600.
const std::map<std::pair<uint32_t, uint16_t>, uint32_t> kPlug = {
    {{0x10514, 0}, 1},   {{0x10516, 0}, 2},    {{0x10515, 0}, 2},    {{0x10517, 0}, 1},     {{0x10528, 0}, 1},
    {{0x10529, 0}, 0},   {{0x13200, 2}, 1000}, {{0x13200, 3}, 1100}, {{0x13D00, 1}, 0x123}, {{0x12400, 0}, 1},
    {{0x12401, 0}, 1},   {{0x12402, 0}, 1},    {{0x12403, 0}, 0},    {{0x12404, 0}, 7},     {{0x12405, 0}, 3},
    {{0x12406, 0}, 2},   {{0x12407, 0}, 40},   {{0x12408, 0}, 60},   {{0x12409, 0}, 0x109}, {{0x03606, 0}, 500},
    {{0x03605, 0}, 600},
};

class ChannelSignallingTest : public SeqToneFixture {
 protected:
  void SetUp() override {
    SeqToneFixture::SetUp();
    Plug(kPlug);
  }
  // One record in the network record cache, so that a clear shows.
  void Cached() {
    OnCp([] {
      cp_NetworkRecordCacheClear();
      static NetworkRecord r{};
      cp_NetworkRecordCacheAdd(&r);
    });
  }
  ChannelSignalling Build(uint16_t channel) {
    ChannelSignalling s{};
    OnCp([&] { cp_ChannelSignallingBuild(channel, 0, &s); });
    return s;
  }
  static std::vector<uint8_t> Msg(uint16_t id, const Bytes& body) {
    std::vector<uint8_t> m(sizeof(TaskMessage) + body.size(), 0);
    auto* head = reinterpret_cast<TaskMessage*>(m.data());
    head->size = static_cast<uint16_t>(m.size());
    head->id = id;
    std::copy(body.begin(), body.end(), m.begin() + sizeof(TaskMessage));
    return m;
  }
  void Param(uint16_t id, const Bytes& body) {
    auto m = Msg(id, body);
    OnCp([&m] { cp_ChannelParamMessage(reinterpret_cast<TaskMessage*>(m.data())); });
    tk::RunFor(5);
  }
  static uint32_t Field(uint32_t id, uint16_t record) { return db_ReadField(nullptr, id, record, 0, 32, 0, 0); }
  static Bytes TxSetup() {
    SubaudibleSetup s{};
    sig_GetTransmitSetup(&s);
    return Bytes(s.bytes, s.bytes + SIG_SETUP_BYTES);
  }
  static Bytes RxSetup() {
    SubaudibleSetup s{};
    sig_GetReceiveSetup(&s);
    return Bytes(s.bytes, s.bytes + SIG_SETUP_BYTES);
  }
  static Bytes Setup(std::initializer_list<std::pair<uint32_t, uint32_t>> u32,
                     std::initializer_list<std::pair<uint32_t, uint16_t>> u16 = {},
                     std::initializer_list<std::pair<uint32_t, uint8_t>> u8 = {}) {
    Bytes b(SIG_SETUP_BYTES, 0);
    for (auto [at, v] : u32) sys_PutBe32(b.data() + at, v);
    for (auto [at, v] : u16) sys_PutBe16(b.data() + at, v);
    for (auto [at, v] : u8) b[at] = v;
    return b;
  }
};

TEST_F(ChannelSignallingTest, BuildFromTheChannelAndItsProfile) {
  ChannelSignalling s = Build(0);
  EXPECT_EQ(s.tx_type, 1u);
  EXPECT_EQ(s.tx_value, 1000u);
  EXPECT_EQ(s.tx_level, 40);
  EXPECT_EQ(s.tx_tone_param, 7);
  EXPECT_EQ(s.tx_deviation, 500);
  EXPECT_EQ(s.time_ms, 150);
  EXPECT_EQ(s.rx_type, 2u);
  EXPECT_EQ(s.rx_gating, 1);
  EXPECT_EQ(s.profile_flag, 1);
  EXPECT_EQ(s.rx_code, 0x123u);
  EXPECT_EQ(s.rx_tone, 1) << "receive code not inverted";
  EXPECT_EQ(s.rx_param, 0x09) << "the parameter's low byte";
  // No signalling: gating from the profile, nothing else.
  s = Build(1);
  EXPECT_EQ(s.tx_type, 0u);
  EXPECT_EQ(s.rx_type, 0u);
  EXPECT_EQ(s.rx_gating, 1) << "profile field 0x12401";
  // The run-time override replaces the four channel fields: transmit code 1,
  // receive tone 3.
  OnCp([] {
    const ChannelOverride ov = {0, 2, 1, 1, 3};
    ASSERT_TRUE(cp_ChannelOverrideStore(0, &ov));
  });
  s = Build(0);
  EXPECT_EQ(s.tx_type, 2u);
  EXPECT_EQ(s.tx_value, 0x123u);
  EXPECT_EQ(s.tx_level, 0) << "transmit code inverted";
  EXPECT_EQ(s.tx_deviation, 60) << "the code level";
  EXPECT_EQ(s.code_deviation, 600);
  EXPECT_EQ(s.time_ms, 100);
  EXPECT_EQ(s.rx_type, 1u);
  EXPECT_EQ(s.rx_tone, 1100);
  EXPECT_EQ(s.rx_param, 0x09);
  // Transmit follows receive: the receive tone with the tone's profile values.
  OnCp([&s] { cp_ChannelSignallingTxFromRx(&s, 0); });
  EXPECT_EQ(s.tx_type, 1u);
  EXPECT_EQ(s.tx_value, 1100u);
  EXPECT_EQ(s.tx_level, 40);
  EXPECT_EQ(s.tx_deviation, 500);
  EXPECT_EQ(s.time_ms, 150);
  // An unknown type stops the radio.
  OnCp([] {
    const ChannelOverride ov = {0, 3, 1, 0, 0};
    ASSERT_TRUE(cp_ChannelOverrideStore(0, &ov));
  });
  EXPECT_FATAL(Build(0), 3u, 0u);
  TearDown();
  SetUp();
}

TEST_F(ChannelSignallingTest, ParameterSetWrittenInModeZero) {
  Plug({{{0x12801, 1}, 2}, {{0x12802, 1}, 1}, {{0x12803, 1}, 1}, {{0x12804, 1}, 3}});
  // Set 0 writes nothing.
  Param(0x184a, {0, 0, 0, 0});
  EXPECT_EQ(Count(CP_EVT_CHANNEL_PARAMS), 0u);
  Cached();
  Param(0x184a, {0, 1, 0, 1});  // set 1 on entry 1 (channel 1)
  EXPECT_EQ(cp_NetworkRecordCacheCount(), 0u) << "the channel parameters changed";
  EXPECT_EQ(Field(0x10514, 1), 1u);
  EXPECT_EQ(Field(0x10515, 1), 2u);
  EXPECT_EQ(Field(0x10516, 1), 3u);
  EXPECT_EQ(Field(0x10517, 1), 1u);
  EXPECT_EQ(Count(CP_EVT_CHANNEL_PARAMS), 1u);
  EXPECT_FALSE(cp_ChannelOverrideFind(1, nullptr));
}

TEST_F(ChannelSignallingTest, ParameterSetAsOverrideInModeOne) {
  Plug({{{0x1153D, 1}, 1}, {{0x12801, 1}, 2}, {{0x12802, 1}, 1}, {{0x12803, 1}, 1}, {{0x12804, 1}, 3}});
  Cached();
  Param(0x184a, {0, 1, 0, 1});
  EXPECT_EQ(cp_NetworkRecordCacheCount(), 0u) << "the channel parameters changed";
  ChannelOverride ov{};
  ASSERT_TRUE(cp_ChannelOverrideFind(1, &ov));
  EXPECT_EQ((std::vector<uint16_t>{ov.tx_type, ov.tx_index, ov.rx_type, ov.rx_index}),
            (std::vector<uint16_t>{1, 3, 2, 1}));
  EXPECT_EQ(Field(0x10514, 1), 0u) << "the codeplug keeps its values";
  Cached();
  Param(0x184a, {0, 1, 0, 1});
  EXPECT_EQ(Count(CP_EVT_CHANNEL_PARAMS), 1u) << "the same override again changes nothing";
  EXPECT_EQ(cp_NetworkRecordCacheCount(), 1u);
  Param(0x184a, {0, 0, 0, 1});
  EXPECT_FALSE(cp_ChannelOverrideFind(1, nullptr));
  Param(0x184a, {0, 0, 0, 1});
  EXPECT_EQ(Count(CP_EVT_CHANNEL_PARAMS), 2u);
  // Another mode does nothing.
  Plug({{{0x1153D, 1}, 2}, {{0x12803, 1}, 1}});
  Param(0x184a, {0, 1, 0, 1});
  EXPECT_FALSE(cp_ChannelOverrideFind(1, nullptr));
}

TEST_F(ChannelSignallingTest, QueriesEchoAndReport) {
  Param(0x184b, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0, 0, 0x99});
  EXPECT_EQ(Body(CP_MSG_OVERRIDE_STATE), (Bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0, 0, 0x99, 0}));
  // Without an override: the channel fields in the order 14, 16, 15, 17.
  Param(0x184c, {0, 0, 0, 0xAB, 0, 0, 0, 0xCD, 0, 0});
  EXPECT_EQ(Body(CP_MSG_OVERRIDE_VALUES), (Bytes{0xAB, 0xCD, 0, 0, 0, 0, 0, 1, 0, 2, 0, 2, 0, 1}));
  OnCp([] {
    const ChannelOverride ov = {0, 2, 5, 1, 6};
    ASSERT_TRUE(cp_ChannelOverrideStore(0, &ov));
  });
  Param(0x184b, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0, 0, 0x99});
  EXPECT_EQ(Body(CP_MSG_OVERRIDE_STATE).back(), 1);
  Param(0x184c, {0, 0, 0, 0xAB, 0, 0, 0, 0xCD, 0, 0});
  EXPECT_EQ(Body(CP_MSG_OVERRIDE_VALUES), (Bytes{0xAB, 0xCD, 1, 0, 0, 0, 0, 2, 0, 5, 0, 1, 0, 6}));
}

// Regression: a parameter set for an entry, or a value query for a channel,
// that names no record stopped the radio; the PERS relays pass these values
// from their requesters as given. Logged and dropped now.
TEST_F(ChannelSignallingTest, EntryOrChannelWithoutARecordIsDropped) {
  Param(0x184a, {0, 1, 0x03, 0x04});
  Param(0x184c, {0, 0, 0, 0xAB, 0, 0, 0, 0xCD, 0x07, 0x77});
  EXPECT_EQ(tk::LogCount(CP_LOG_CHANNEL_PARAM_RANGE), 2u);
  EXPECT_TRUE(Body(CP_MSG_OVERRIDE_VALUES).empty());
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

TEST_F(ChannelSignallingTest, TenOverridesAtMost) {
  OnCp([] {
    const ChannelOverride ov = {0, 1, 1, 1, 1};
    for (uint16_t ch = 0; ch < CP_OVERRIDE_ENTRIES; ++ch) EXPECT_TRUE(cp_ChannelOverrideStore(ch, &ov));
    EXPECT_FALSE(cp_ChannelOverrideStore(10, &ov)) << "an eleventh channel";
    EXPECT_TRUE(cp_ChannelOverrideStore(3, &ov)) << "a stored channel takes its own entry";
    EXPECT_TRUE(cp_ChannelOverrideRemove(4));
    EXPECT_FALSE(cp_ChannelOverrideRemove(4));
    EXPECT_TRUE(cp_ChannelOverrideStore(10, &ov)) << "the freed entry";
  });
  // The variable holds what RAM holds: reloading gives the same entries.
  OnCp([] { cp_ChannelOverrideLoad(); });
  EXPECT_TRUE(cp_ChannelOverrideFind(10, nullptr));
  EXPECT_FALSE(cp_ChannelOverrideFind(4, nullptr));
}

TEST_F(ChannelSignallingTest, TransmitTestsWithAndWithoutAPendingNetwork) {
  auto test = [this](uint16_t id, uint32_t value) {
    auto m = Msg(id, {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                      static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
    OnCp([&m] { cp_SignallingTestMessage(reinterpret_cast<TaskMessage*>(m.data())); });
  };
  test(0x180f, 0xFFFF03E8);  // only the low 16 bits are the tone
  EXPECT_EQ(TxSetup(), Setup({{0, 1}}, {{4, 1000}, {10, 500}}, {{8, CP_TX_LEVEL_TONE}}));
  test(0x1812, 0x123);
  EXPECT_EQ(TxSetup(), Setup({{0, 2}, {4, 0x123}}, {{10, CP_TX_LEVEL_CODE}, {12, 600}}));
  OnCp([] { cp_PendingChannelSet(1, 0); });
  test(0x180f, 1000);
  EXPECT_EQ(TxSetup(), Setup({{0, 1}}, {{4, 1000}, {6, 7}, {10, 500}, {14, 150}}, {{8, 40}}));
  test(0x1812, 0x123);
  EXPECT_EQ(TxSetup(), Setup({{0, 2}, {4, 0x123}}, {{10, 60}, {12, 600}, {14, 100}}, {{8, 0}}))
      << "test path code inverted: not-inverted 0";
  test(0x180f, 0);
  EXPECT_EQ(sig_TransmitMode(), uint32_t{SIG_MODE_NONE}) << "value 0 switches the encoder off";
}

TEST_F(ChannelSignallingTest, ReceiveTests) {
  auto test = [this](uint16_t id, uint32_t value) {
    auto m = Msg(id, {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                      static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
    OnCp([&m] { cp_SignallingTestMessage(reinterpret_cast<TaskMessage*>(m.data())); });
  };
  test(0x180e, 1000);
  EXPECT_EQ(RxSetup(), Setup({{0, 1}, {8, 1000}}));
  OnCp([] { cp_PendingChannelSet(1, 0); });
  test(0x1811, 0x123);
  EXPECT_EQ(RxSetup(), Setup({{0, 2}, {8, 0x123}}, {}, {{12, 1}, {13, 0x09}}));
  test(0x180e, 1000);
  EXPECT_EQ(RxSetup(), Setup({{0, 1}, {8, 1000}}, {}, {{14, 0x09}}));
  test(0x180e, 0);
  EXPECT_EQ(sig_ReceiveMode(), uint32_t{SIG_MODE_NONE}) << "value 0 only switches the decoder off";
}

// The four test messages through the CP task: dropped on a P25 channel.
TEST_F(ChannelSignallingTest, TestMessagesDroppedOnAP25Channel) {
  cp_CpStateSet(CP_STATE_RUNNING);
  auto m = Msg(0x180f, {0, 0, 0x03, 0xE8});
  OnCp([&m] {
    cp_SharedStateModify()->ChannelKind = 2;
    cp_TaskMessage(reinterpret_cast<TaskMessage*>(m.data()));
  });
  EXPECT_EQ(sig_TransmitMode(), uint32_t{SIG_MODE_NONE});
  OnCp([&m] {
    cp_SharedStateModify()->ChannelKind = 1;
    cp_TaskMessage(reinterpret_cast<TaskMessage*>(m.data()));
  });
  EXPECT_EQ(sig_TransmitMode(), uint32_t{SIG_MODE_TONE});
}

}  // namespace
