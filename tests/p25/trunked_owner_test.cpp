// The trunked channel owner over the physical channel and its link machine
// (fake channel modes, RF requests recorded): start by operation type with
// its saved configuration, the record handed to the channel, running,
// hand-over and release, and the small predicates and invokers.
#include <gtest/gtest.h>

#include "core/heap.h"
#include "cp/channel/conv_adapter.h"
#include "p25/link/trunked_owner.h"
#include "tests/cp/channel_fixture.h"
#include "trunking/trk_channel_requests.h"

namespace {

constexpr uint32_t kRxHz = 851'000'000;

// The owner's "request finished" calls: the channel request sequencer, idle
// in these tests, logs each one with (flag 1, status 0).
uint32_t Finishes() {
  uint32_t n = 0;
  for (const HalLogRecord& l : tk::Logs()) n += l.line == TRK_LOG_REQUEST_IDLE && l.aux1 == 1 && l.aux2 == 0;
  return n;
}

TrunkedOwnerConfig Config(uint32_t data_mode = 0) {
  TrunkedOwnerConfig c{};
  c.channel = chan::Record(0, kRxHz);
  c.channel.rx_option2 = 1;
  c.data_mode = data_mode;
  return c;
}

class TrunkedOwnerTest : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    OnCp([] {
      trk_ChannelOwnerTestReset();
    });
  }
  // Mode 0 selected; its busy answer is chan::g_busy[0].
  void ModeActive() {
    static uint8_t arg;
    OnCp([] { (void)cp_SelectChannelMode(0, &arg, nullptr); });
    Complete(0, CP_MODE_SELECTED);
  }
  uint32_t StartOwner(uint32_t type, const TrunkedOwnerConfig& c) {
    uint32_t r = 99;
    OnCp([&] { r = trk_ChannelOwnerStart(type, c); });
    return r;
  }
};

struct StartCase {
  const char* name;
  uint32_t type;
  bool already_active;
  bool link_ready;  // the channel started: the registry can accept
  uint8_t busy;     // the active mode's busy answer
  // Expected.
  uint32_t result;
  uint8_t active;
};

TEST_F(TrunkedOwnerTest, StartByTypeRegistryAnswerAndBusyMode) {
  const StartCase cases[] = {
      {"control, accepted", 2, false, true, 0, 0, 1},        {"traffic, accepted", 3, false, true, 0, 0, 1},
      {"control, link not ready", 2, false, false, 0, 1, 0}, {"traffic, mode busy", 3, false, true, 1, 2, 0},
      {"control, already active", 2, true, true, 0, 0, 1},   {"retune", 4, false, true, 0, 0, 1},
      {"retune, mode busy", 4, false, true, 1, 2, 0},        {"retune, already active", 4, true, false, 0, 0, 1},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    if (c.link_ready) Start();
    ModeActive();
    chan::g_busy[0] = c.busy;
    uint32_t tx_before = 0;
    TrunkedOwnerConfig config = Config(1);
    if (c.type == 4) config.channel.kind = 855'500'000;  // the first word: the frequency
    uint32_t r = 99;
    OnCp([&] {
      if (c.already_active) {  // a retune still pending
        chan::g_busy[0] = 0;
        ASSERT_EQ(trk_ChannelOwnerStart(4, Config()), 0u);
        chan::g_busy[0] = c.busy;
      }
      tx_before = cp_GetTxFrequency();
      r = trk_ChannelOwnerStart(c.type, config);
      EXPECT_EQ(trk_ChannelOwnerView().active, c.active);  // before any deferred call
    });
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(tk::Logged(TRK_LOG_OWNER_TWICE), c.already_active);
    const TrunkedOwnerView& v = trk_ChannelOwnerView();
    EXPECT_EQ(v.type, c.type);
    EXPECT_EQ(v.saved.data_mode, 1u);
    if (c.type == 2) {
      EXPECT_EQ(v.saved.channel.tx_frequency, config.channel.tx_frequency);
      EXPECT_EQ(v.saved.channel.has_tx, 1u);
      EXPECT_EQ(v.saved.channel.lockout_s, 30u);
    }
    if (c.type == 3) {
      EXPECT_EQ(v.saved.channel.channel_number, 100u);
      EXPECT_EQ(v.saved.channel.rx_frequency, kRxHz);
      EXPECT_EQ(v.saved.channel.rx_option2, 1u);
      EXPECT_EQ(v.saved.channel.has_tx, 0u);
      EXPECT_EQ(v.saved.channel.tx_frequency, 0u);
    }
    if (c.type == 4) {
      EXPECT_EQ(v.retune_hz, 855'500'000u);
      EXPECT_EQ(cp_GetTxFrequency(), c.result == 0 ? 855'500'000u : tx_before);
      tk::RunFor(5);  // the deferred completion: inactive, the queue continued
      EXPECT_EQ(trk_ChannelOwnerView().active, 0u);
      EXPECT_EQ(Finishes(), (c.result == 0 ? 1u : 0u) + (c.already_active ? 1u : 0u));
    }
  }
}

TEST_F(TrunkedOwnerTest, UnknownTypeIsFatal) {
  EXPECT_FATAL(OnCp([] { (void)trk_ChannelOwnerStart(5, Config()); }), 5, 0);
}

TEST_F(TrunkedOwnerTest, ConfigRecordByType) {
  TrunkedOwnerConfig config = Config();
  OnCp([&] {
    // Control channel: the whole configuration.
    EXPECT_EQ(trk_ChannelOwnerStart(2, config), 1u);  // link not started: refused, inactive
    tk::ClearLogs();
    ChannelConfigRecord* r = trk_ChannelOwnerGetConfig();
    EXPECT_TRUE(tk::Logged(TRK_LOG_OWNER_INACTIVE));
    EXPECT_EQ(r->self, r);
    EXPECT_EQ(r->conv_hooks, cp_ConvHookTable());
    EXPECT_EQ(r->tx_frequency, config.channel.tx_frequency);
    EXPECT_EQ(r->timeout_s, 60u);
    EXPECT_EQ(r->has_tx, 1u);
    sys_Free(r);
    // Traffic channel: receive side, transmit part absent.
    (void)trk_ChannelOwnerStart(3, config);
    r = trk_ChannelOwnerGetConfig();
    EXPECT_EQ(r->self, r);
    EXPECT_EQ(r->conv_hooks, cp_ConvHookTable());
    EXPECT_EQ(r->rx_frequency, kRxHz);
    EXPECT_EQ(r->modem_index, 1u);
    EXPECT_EQ(r->has_tx, 0u);
    EXPECT_EQ(r->tx_frequency, 0u);
    sys_Free(r);
  });
}

// Running, hand-over and release as the channel link calls them.
TEST_F(TrunkedOwnerTest, RunningHandoverAndReleaseOffAndOnPacketData) {
  for (uint32_t data_mode : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE(data_mode);
    OnCp([&] {
      trk_ChannelOwnerTestReset();
      tk::ClearLogs();
      (void)trk_ChannelOwnerStart(3, Config(data_mode));
      trk_ChannelOwnerClear();
      EXPECT_EQ(trk_ChannelOwnerView().active, 0u);
      (void)trk_ChannelOwnerStart(3, Config(data_mode));  // refused (link idle), so start it by hand
    });
    OnCp([&] {
      ChannelConfigRecord* r = trk_ChannelOwnerGetConfig();
      trk_ChannelOwnerPrepare(r);
      trk_ChannelOwnerRunning(r);
      EXPECT_TRUE(tk::Logged(TRK_LOG_OWNER_INACTIVE));  // the refused start left it inactive
      EXPECT_EQ(cp_ConvAdapterView().hook_client, trk_OwnerConvHooks());
      EXPECT_EQ(Finishes(), 1u);
      EXPECT_EQ(trk_ChannelOwnerHandover(r, nullptr), 1u);
      EXPECT_EQ(cp_ConvAdapterView().hook_client, nullptr);
      trk_ChannelOwnerReleaseConfig(r);  // freed: the sanitizer and heap count see a double free or leak
      EXPECT_FALSE(tk::Logged(TRK_LOG_OWNER_NULL));
      trk_ChannelOwnerPrepare(nullptr);
      EXPECT_TRUE(tk::Logged(TRK_LOG_OWNER_NULL));
    });
  }
}

TEST_F(TrunkedOwnerTest, OnPacketDataTable) {
  struct Row {
    uint32_t type;
    uint32_t data_mode;
    bool active;
    bool want;
  };
  const Row rows[] = {{2, 1, true, true},  {3, 2, true, true},   {2, 0, true, false},
                      {3, 3, true, false}, {2, 1, false, false}, {4, 1, true, false}};
  for (const Row& row : rows) {
    TearDown();
    SetUp();
    Start();
    OnCp([&] {
      trk_ChannelOwnerTestReset();
      (void)trk_ChannelOwnerStart(row.type, Config(row.data_mode));
      if (!row.active) trk_ChannelOwnerClear();
      EXPECT_EQ(trk_ChannelOwnerOnPacketData(), row.want) << row.type << " " << row.data_mode;
    });
    tk::RunFor(5);
  }
}

uint32_t g_done, g_value, g_calls;
void Recorded(uint32_t done, uint32_t value) {
  g_done = done;
  g_value = value;
  g_calls++;
}
uint32_t g_handover_done;
void HandoverDone() { g_handover_done++; }

TEST_F(TrunkedOwnerTest, SelectHooksAndInvokers) {
  const TrunkedOwnerTable& t = trk_ChannelOwnerTable();
  EXPECT_EQ(t.select.on_running, &trk_ChannelOwnerContinue);
  EXPECT_EQ(t.ops.defer_query, nullptr);
  EXPECT_EQ(t.ops.get_config, &trk_ChannelOwnerGetConfig);
  OnCp([&] {
    g_handover_done = 0;
    EXPECT_EQ(t.select.on_handover(HandoverDone), 1u);
    EXPECT_EQ(g_handover_done, 0u) << "the answer ends the hand-over: no completion is kept or called";
    tk::ClearLogs();
    t.select.on_running();
    EXPECT_EQ(Finishes(), 1u);
  });
  trk_InvokeDone(Recorded);
  EXPECT_EQ(g_done, 1u);
  EXPECT_EQ(g_value, 0u);
  trk_InvokeWith(Recorded, 0x55);
  EXPECT_EQ(g_done, 0u);
  EXPECT_EQ(g_value, 0x55u);
  EXPECT_EQ(g_calls, 2u);
}

}  // namespace
