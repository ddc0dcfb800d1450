// The network record: the fields built from the codeplug for conventional
// networks of types 1, 0 and 6, the fatal rows, the trunking fill details,
// the in-band data mode, the cache (stale until cleared, 50 records, the
// run-time steps on hits, talkaround) and the scan hand-over block.
#include <gtest/gtest.h>

#include "core/heap.h"
#include "cp/core/shared_state.h"
#include "cp/network/activity_monitor.h"
#include "cp/network/tx_permission.h"
#include "p25/p25_cp_handlers.h"
#include "radio_hw/iotxrx_band.h"
#include "tests/cp/network_fixture.h"
#include "tests/doubles/cp/network_register_tap.h"

namespace {

class NetworkRecordTest : public NetworkFixture {
 protected:
  // The record of channel, built on the CP task as the channel link would
  // (selection with talkaround); a copy, the block freed.
  NetworkRecord Record(uint16_t channel, uint8_t talkaround = 0) {
    NetworkRecord out{};
    OnCp([&] {
      cp_NetworkRegisterTap([](uint32_t, const ChannelOwnerOps*) -> uint32_t { return 0; });
      (void)cp_NetworkChannelSelect(channel, talkaround, nullptr);
      NetworkRecord* r = cp_NetworkRecordBuild();
      out = *r;
      EXPECT_EQ(r->self, r);
      EXPECT_EQ(r->conv.base.self, &r->conv.base);
      sys_Free(r);
      cp_NetworkRegisterTap(nullptr);
    });
    return out;
  }
};

TEST_F(NetworkRecordTest, ConventionalNetworksGolden) {
  struct Case {
    uint32_t type;        // of network 1 (channel 1)
    uint32_t trunk_word;  // TrunkWord4
    uint8_t p25, second;
    uint32_t digital_mode;
    uint8_t analog;  // the monitor's second flag
  };
  const Case cases[] = {{0, 0, 1, 0, 0, 0}, {6, 0, 0, 1, 0, 0}, {6, 1, 0, 1, 0, 0}, {6, 2, 1, 0, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " word " << c.trunk_word);
    Build({{{0x1C800, 1}, c.type},   {{0x10511, 1}, 3},    {{0x10519, 1}, 2},    {{0x10512, 1}, 1},
           {{0x1052B, 1}, 1},        {{0x10526, 1}, 2},    {{0x10502, 1}, 1},    {{0x10507, 1}, 1},
           {{0x10508, 1}, 1},        {{0x1051D, 1}, 1},    {{0x10504, 1}, 1},    {{0x11500, 1}, 1},
           {{0x11506, 1}, 1},        {{0x11546, 1}, 5},    {{0x1152A, 1}, 9},    {{0x11560, 1}, 1},
           {{0x1C801, 1}, 0x123456}, {{0x1C806, 1}, 1},    {{0x1C816, 1}, 0x11}, {{0x1C819, 1}, 0x44},
           {{0x1C824, 1}, 250},      {{0x1C825, 1}, 1000}, {{0x1C828, 1}, 700},  {{0x1C827, 1}, 4}});
    OnCp([&] {
      cp_SharedStateModify()->TrunkWord4 = c.trunk_word;
      cp_NetworkRecordCacheClear();
    });
    const NetworkRecord r = Record(1);
    const ChannelConfigRecord& b = r.conv.base;
    EXPECT_EQ(b.kind, 1u);
    EXPECT_EQ(b.modem_index, 3u);
    EXPECT_EQ(b.channel_number, 0u);
    EXPECT_EQ(b.rx_frequency, 452'000'000u);
    EXPECT_EQ(b.tx_frequency, 452'000'000u);
    EXPECT_EQ(b.rx_option1, iotxrx_IsFrequencyOnRaster(452'000'000) ? 1 : 0);
    EXPECT_EQ(b.rx_option2, 1);
    EXPECT_EQ(b.has_tx, 1);
    EXPECT_EQ(b.tx_level, 2u);
    EXPECT_EQ(b.tx_param, 1u);
    EXPECT_EQ(b.timeout_enabled, 1);
    EXPECT_EQ(b.timeout_s, 30u);
    EXPECT_EQ(b.interval_s, 5u);
    EXPECT_EQ(b.lockout_s, 9u);
    EXPECT_EQ(b.permit_check, &cp_NetTxPermissionCheck);
    EXPECT_EQ(b.end_notify, &cp_NetTxPermissionCancel);
    EXPECT_EQ((std::vector<uint8_t>{r.conv.flag_a, r.conv.audio_setting, r.conv.audio_route_select, r.conv.route22,
                                    r.conv.route_flag, r.conv.route_entry0, r.conv.audio_pair, r.conv.path_flag}),
              (std::vector<uint8_t>{1, 0, 0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(r.conv.variant, 0u);
    EXPECT_EQ(r.conv.hook_client, cp_NetworkRecordOps());
    EXPECT_EQ(r.conv.monitor.rf_setting, 1);
    EXPECT_EQ(r.conv.monitor.burst, c.analog);
    EXPECT_EQ(r.network, 1u);
    EXPECT_EQ(r.channel, 1u);
    EXPECT_EQ(r.params.subtype, 5u);
    EXPECT_EQ(r.inband.enabled, 1u);
    const TrunkingConfig& t = r.trunking;
    EXPECT_EQ((std::vector<uint32_t>{t.p25_digital, t.second_digital, t.simplex, t.trunked_extra, t.network_type}),
              (std::vector<uint32_t>{c.p25, c.second, 1, 0, c.type}));
    EXPECT_EQ(t.own_unit_id, 0x123456u);
    EXPECT_EQ(t.system_id + t.wacn, 0u);
    EXPECT_EQ(t.rx_nac, 0x293u);
    EXPECT_EQ(t.tx_nac, 0x293u);
    EXPECT_EQ(t.flag_11560, 1);
    EXPECT_EQ(t.flag_11500, c.type == 0 ? 1 : 0) << "type 0 with the word 0x1C814 0 only";
    EXPECT_EQ(t.flag_1c806, 1);
    EXPECT_EQ(t.digital_mode, c.digital_mode);
    EXPECT_EQ(t.talkgroup, 1u);
    EXPECT_EQ(t.time1, 1200u) << "250 ms in symbol periods";
    EXPECT_EQ(t.time2, 4800u);
    EXPECT_EQ(t.time3, 0u);
    EXPECT_EQ(t.flag_1052b, 1);
    EXPECT_EQ(t.channel_word, 2u);
    EXPECT_EQ((std::vector<uint16_t>(t.net_words, t.net_words + 4)), (std::vector<uint16_t>{0x11, 0, 0, 0x44}));
    EXPECT_EQ(t.channel, 1u);
    EXPECT_EQ(t.network, 1u);
    EXPECT_EQ(pd_ArqConfigGet().timeout_ms, 700u);
    EXPECT_EQ(pd_ArqConfigGet().retries, 4u);
    EXPECT_EQ(cp_LastChannelGet(), 1u);
    EXPECT_EQ(cp_LastNetworkGet(), 1u);
    uint16_t pending = 0;
    OnCp([&] { EXPECT_EQ(cp_PendingChannelGet(&pending), 1u); });
    EXPECT_EQ(pending, 1u);
  }
  // Channel 0: analog network 0 of type 1 (channel kind 0), simplex.
  Build({});
  const NetworkRecord a = Record(0);
  EXPECT_EQ(a.conv.base.kind, 0u);
  EXPECT_EQ(a.trunking.network_type, 1u);
  EXPECT_EQ(a.trunking.simplex, 1);
  EXPECT_EQ(a.trunking.p25_digital + a.trunking.second_digital, 0);
  EXPECT_EQ(a.conv.monitor.burst, 1) << "analog";
}

TEST_F(NetworkRecordTest, FillDetails) {
  // Receiver option 1 from the raster, inverted by 0x10501.
  const bool on = iotxrx_IsFrequencyOnRaster(451'000'000);
  Build({{{0x10501, 0}, 1}});
  EXPECT_EQ(Record(0).conv.base.rx_option1, on ? 0 : 1);
  // A P25 trunked system is never simplex, and its channel word is the
  // network's 0x1E606, not the channel's 0x10526; sub-type 6 leaves the
  // union zero.
  Build({{{0x1C800, 1}, 3}, {{0x11527, 0}, 6}, {{0x1E606, 1}, 5}, {{0x10526, 1}, 2}});
  OnCp([] { cp_NetworkRecordCacheClear(); });
  const NetworkRecord trunked = Record(1);
  EXPECT_EQ(trunked.trunking.simplex, 0);
  EXPECT_EQ(trunked.trunking.channel_word, 5u);
  const NetworkRecord six = Record(0);
  EXPECT_EQ(six.params.subtype, 6u);
  const auto* u = reinterpret_cast<const uint8_t*>(&six.params.seq);
  EXPECT_TRUE(std::all_of(u, u + sizeof six.params.seq, [](uint8_t x) { return x == 0; }));
  // In-band data mode: 2 gives 1, 1 gives 0, 3 writes nothing.
  struct Case {
    uint32_t field, mode;
  };
  for (const Case& c : {Case{2, 1}, Case{1, 0}, Case{3, 0}}) {
    Build({{{0x1092E, 0}, c.field}});
    OnCp([] { cp_NetworkRecordCacheClear(); });
    EXPECT_EQ(Record(0).inband.mode, c.mode) << c.field;
  }
  Build({{{0x1092E, 0}, 2}});
  OnCp([] { cp_NetworkRecordCacheClear(); });
  (void)Record(0);
  Build({{{0x1092E, 0}, 3}});
  EXPECT_EQ(Record(0).inband.mode, 0u) << "a cached record keeps the mode of its cached copy";
}

TEST_F(NetworkRecordTest, FatalRows) {
  Build({{{0x11527, 0}, 8}});
  EXPECT_FATAL(Record(0), 8u, 0u);
  TearDown();
  SetUp();
  Build({{{0x1C800, 1}, 6}});
  OnCp([] { cp_SharedStateModify()->TrunkWord4 = 3; });
  EXPECT_FATAL(Record(1), 3u, 1u);
  // A channel field with 0 or 2 elements: 0x10512 made a counted field.
  constexpr FcFieldRun kCounted[] = {{15, 1, 0, 1}, {2, 32, 0, 1}, {1, 16, 0, 1}, {1, 16, 1, 2},
                                     {1, 8, 0, 1},  {2, 8, 0, 1},  {6, 16, 0, 1}, {6, 1, 0, 1},
                                     {2, 16, 0, 1}, {1, 1, 0, 1},  {2, 16, 0, 1}, {5, 1, 0, 1},
                                     {2, 1, 0, 1},  {1, 8, 0, 1},  {1, 16, 0, 1}};
  const FcTable table5 = {5, 3, kCounted, 15, 48};
  for (uint32_t n : {0u, 2u}) {
    TearDown();
    SetUp();
    Build({}, {}, {{{0x10512, 0}, std::vector<uint32_t>(n, 1)}}, {table5});
    EXPECT_FATAL(Record(0), 0x10512u, n);
  }
}

TEST_F(NetworkRecordTest, CacheStaleUntilClearedAndFull) {
  Build({});
  EXPECT_EQ(Record(1).conv.base.modem_index, 0u);
  EXPECT_EQ(cp_NetworkRecordCacheCount(), 1u);
  Build({{{0x10511, 1}, 7}});
  EXPECT_EQ(Record(1).conv.base.modem_index, 0u) << "the cached record";
  OnCp([] { cp_NetworkRecordCacheClear(); });
  EXPECT_EQ(Record(1).conv.base.modem_index, 7u);
  // 49 others and channel 1 fill the cache; channel 0 is built every time.
  OnCp([] {
    cp_NetworkRecordCacheClear();
    static NetworkRecord other{};
    for (uint16_t i = 0; i < 49; ++i) {
      other.channel = static_cast<uint16_t>(100 + i);
      cp_NetworkRecordCacheAdd(&other);
    }
  });
  (void)Record(1);
  EXPECT_EQ(cp_NetworkRecordCacheCount(), 50u);
  EXPECT_EQ(Record(0).conv.base.modem_index, 0u);
  Build({{{0x10511, 0}, 4}, {{0x10511, 1}, 9}});
  EXPECT_EQ(Record(0).conv.base.modem_index, 4u) << "not cached: read again";
  EXPECT_EQ(Record(1).conv.base.modem_index, 7u) << "cached";
  EXPECT_EQ(cp_NetworkRecordCacheCount(), 50u);
}

TEST_F(NetworkRecordTest, TalkaroundAndRunTimeStepsOnHits) {
  Build({{{0x10510, 1}, 453'000'000}, {{0x10521, 1}, 1}});
  // Miss and hit: transmit on the receive frequency; the cache keeps 0x1050F.
  EXPECT_EQ(Record(1, 1).conv.base.tx_frequency, 453'000'000u);
  EXPECT_EQ(Record(1, 1).conv.base.tx_frequency, 453'000'000u);
  NetworkRecord cached{};
  OnCp([&] { ASSERT_TRUE(cp_NetworkRecordCacheFind(1, &cached)); });
  EXPECT_EQ(cached.conv.base.tx_frequency, 452'000'000u);
  EXPECT_EQ(Record(1).conv.base.tx_frequency, 452'000'000u);
  EXPECT_EQ(cp_LastTxFrequencyGet(), 452'000'000u);
  // Scanning (conventional state 1): the hit takes fresh scan data.
  cp_ConvScanTestReset();
  cp_ConvScanTestStateSet(5);
  cp_ConvScanTestCandidateSet({21, 0, 2});
  OnCp([] {
    const ScanRxConfig rx = {1, 0, 3, 1, 1, 1, 0, 300};
    cp_ScanRxConfigSet(&rx);
    cp_ScanTuneHintResumeSet(5);
    cp_ScanPriorityReturnSet(1);
    cp_ScanHandoverReset();
    cp_ScanHandoverValueSet(42);
  });
  const NetworkRecord r = Record(1);
  EXPECT_EQ(r.rx_config.rule, 3u);
  EXPECT_EQ(r.rx_config.miss_delay_ms, 300u);
  EXPECT_EQ(r.hints.resume_set, 1);
  EXPECT_EQ(r.hints.resume, 5u);
  EXPECT_EQ(r.sibt.decode_enable, 1) << "the priority return flag, the tone being enabled";
  EXPECT_EQ(r.conv.signalling.tx_type + r.conv.signalling.rx_type, 0u);
  EXPECT_EQ(r.conv.monitor.option1, 1) << "the hand-over block (active after its reset)";
  EXPECT_EQ(r.conv.monitor.temp_override_request, 1);
  EXPECT_EQ(r.conv.monitor.temp_override_value, 42u);
  EXPECT_EQ(cp_ConvScanLandedEntryGet(), 21u) << "the landed member noted";
  ScanRxConfig after{};
  uint8_t ret = 9;
  OnCp([&] {
    cp_ScanRxConfigTake(&after);
    cp_ScanPriorityReturnTake(&ret);
  });
  EXPECT_EQ(after.rule, 2u) << "taken by the build";
  EXPECT_EQ(ret, 0);
  const ScanHandover h = cp_ScanHandoverView();
  EXPECT_EQ(h.active, 1);
  EXPECT_EQ(h.value_present, 0) << "the block reset after the take";
  // Not scanning: the scan parts are zero.
  cp_ConvScanTestStateSet(0);
  const NetworkRecord q = Record(1);
  EXPECT_EQ(q.rx_config.rule, 0u);
  EXPECT_EQ(q.conv.monitor.option1, 0);
  EXPECT_EQ(q.sibt.decode_enable, 0);
  OnCp([] { cp_ScanHandoverClear(); });
  EXPECT_EQ(cp_ScanHandoverView().active, 0);
}

TEST_F(NetworkRecordTest, RecordOperations) {
  Build({});
  const NetworkRecordOps* ops = cp_NetworkRecordOps();
  hal_PlaceholdersClear();
  bool armed = false;
  OnCp([&] {
    cp_ActivityMonitorDisarm();
    ops->on_listening();  // activity_arm
    ops->on_listening();  // armed: nothing more
    armed = cp_ActivityMonitorArmed();
  });
  EXPECT_TRUE(armed);
  ActivityMonitorView v{};
  OnCp([&] {
    ops->on_tx_start();  // activity_stop
    ops->on_tx_stop();   // link_lost
    v = cp_ActivityMonitorView();
  });
  tk::RunFor(5);
  EXPECT_EQ(v.audio_open, 0);
  EXPECT_EQ(v.flag_a | v.flag_b | v.close_pending, 0);
}

}  // namespace
