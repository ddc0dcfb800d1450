// The channel client adapter: registration, the owner operations forwarded
// to a fake client, prepare's settings in order, the state hooks with their
// reports and hook client, the one-shot; and a fake client through the
// adapter on the real link, modes and machine, keying through the request
// layer, with a hook client running the transmit time-out.
#include "cp/channel/conv_adapter.h"

#include "calls/tx_level_limit.h"
#include "cp/channel/tx_timeout.h"
#include "radio_hw/subaudible.h"
#include "tests/cp/conv_fixture.h"

namespace {

using chan::g_calls;
using conv::Request;
using Strings = std::vector<std::string>;

// The adapter's client: owner operations that record their calls on its
// extended record.
ConvChannelRecord g_record;
uint32_t g_handover_answer = 7;
uint32_t Defer(uint32_t take) {
  g_calls.push_back("defer" + std::to_string(take));
  return 0x100;  // the low byte is the answer
}
ChannelConfigRecord* Get() {
  g_calls.push_back("get_config");
  return &g_record.base;
}
void Prep(ChannelConfigRecord* r) { g_calls.push_back(r == &g_record.base ? "prepare" : "prepare?"); }
void Run(ChannelConfigRecord* r) { g_calls.push_back(r == &g_record.base ? "running" : "running?"); }
uint32_t Hand(ChannelConfigRecord*, ChannelOwnerDoneFn) {
  g_calls.push_back("handover");
  return g_handover_answer;
}
void Rel(ChannelConfigRecord* r) { g_calls.push_back(r == &g_record.base ? "release" : "release?"); }
constexpr ChannelOwnerOps kClientOps{&Defer, &Get, &Prep, &Run, &Hand, &Rel};

template <int N>
void HookCall() {
  g_calls.push_back("hook" + std::to_string(N));
}
const ConvStateHooks kHookClient{&HookCall<0>, &HookCall<1>, &HookCall<2>, &HookCall<3>,
                                 &HookCall<4>, &HookCall<5>, &HookCall<6>};

// A hook client that runs the transmit time-out as the network context does.
void KeyUp() { cp_TxTimeoutKeyUp(); }
void DeKey() { cp_TxTimeoutDeKey(); }
const ConvStateHooks kTimeoutClient{nullptr, nullptr, nullptr, nullptr, &KeyUp, &DeKey, nullptr};

std::vector<std::string> g_trace;
void Trace(const char* step, uint32_t value) { g_trace.push_back(std::string(step) + "=" + std::to_string(value)); }

ConvChannelRecord Extended(uint32_t kind, uint32_t hz) {
  ConvChannelRecord r{};
  r.base = chan::Record(kind, hz);
  r.flag_a = 1;
  r.audio_setting = 4;
  r.audio_route_select = 1;
  r.route22 = 1;
  r.route_flag = 1;
  r.route_entry0 = 1;
  r.audio_pair = 1;
  r.path_flag = 1;
  r.signalling.rx_type = SIG_MODE_TONE;
  r.signalling.rx_tone = 1000;
  r.signalling.rx_param = 7;
  r.signalling.tx_type = SIG_MODE_CODE;
  r.signalling.tx_value = 0123;
  r.signalling.tx_deviation = 300;
  r.variant = 2;
  r.hook_client = &kHookClient;
  return r;
}

class ConvAdapterTest : public ConvTest {
 protected:
  void SetUp() override {
    ConvTest::SetUp();
    g_record = Extended(0, 150'000'000);
    g_handover_answer = 7;
    g_trace.clear();
    cp_ConvAdapterTrace(&Trace);
  }
  uint32_t Reg(const ChannelOwnerOps* ops, bool takeover = false) {
    uint32_t r = 99;
    OnCp([&] { r = takeover ? cp_ConvChannelOpsRegisterTakeover(ops) : cp_ConvChannelOpsRegister(ops); });
    return r;
  }
};

TEST_F(ConvAdapterTest, RegistrationAnswers) {
  Start();
  OnCp([] { cp_ConvAdapterTestReset(); });
  EXPECT_EQ(Reg(&kClientOps, true), 3u) << "a type-1 owner while the link is idle";
  EXPECT_EQ(cp_ConvAdapterView().client, nullptr) << "dropped again";
  EXPECT_EQ(Reg(&kClientOps), 0u);
  EXPECT_EQ(cp_PhysChannel().ops, cp_ConvAdapterOps());
  EXPECT_EQ(cp_PhysChannel().owner_type, 0u);
  EXPECT_EQ(Reg(&chan::Owner<1>::kOps), 1u) << "a client is held";
  EXPECT_EQ(cp_ConvAdapterView().client, &kClientOps);
}

// The owner operations through the real link: the client's slots, the
// record's self reference and hook table, and prepare's settings in order.
TEST_F(ConvAdapterTest, OwnerOperationsForwardAndPrepareAppliesTheRecord) {
  Start();
  OnCp([] { cp_ConvAdapterTestReset(); });
  ASSERT_EQ(Reg(&kClientOps), 0u);
  Answer(chan::g_rf.size() - 1);
  Complete(0, CP_MODE_SELECTED);
  EXPECT_EQ(g_calls, (Strings{"get_config", "prepare", "m0.select", "running"}));
  EXPECT_EQ(g_record.base.self, &g_record.base);
  EXPECT_EQ(g_record.base.conv_hooks, cp_ConvHookTable());
  EXPECT_EQ(g_trace,
            (Strings{"audio_setting=4", "route_select=1", "route22=1", "route_flag=0", "route_entry0=1", "audio_pair=1",
                     "option=0", "path_flag=1", "monitor=1", "rx_setup=1", "tx_setup=2", "option=2"}));
  EXPECT_EQ(sig_ReceiveMode(), SIG_MODE_TONE);
  EXPECT_EQ(sig_TransmitMode(), SIG_MODE_CODE);
  SubaudibleSetup rx{};
  sig_GetReceiveSetup(&rx);
  EXPECT_EQ(sys_GetBe32(rx.bytes + 8), 1000u);
  EXPECT_EQ(rx.bytes[14], 7);
  SubaudibleSetup tx{};
  sig_GetTransmitSetup(&tx);
  EXPECT_EQ(sys_GetBe32(tx.bytes + 4), 0123u);
  EXPECT_EQ(sys_GetBe16(tx.bytes + 12), 300u) << "the code level input";
  const ConvAdapterView v = cp_ConvAdapterView();
  EXPECT_EQ(v.client, nullptr);
  EXPECT_EQ(v.previous_client, &kClientOps);
  EXPECT_EQ(v.previous_record, &g_record);
  EXPECT_EQ(v.hook_client, &kHookClient);

  // handover: the previous client's answer (low byte); the hook client goes.
  g_handover_answer = 0x107;
  uint32_t answer = 0;
  OnCp([&] { answer = cp_ConvAdapterOps()->handover(&g_record.base, nullptr); });
  EXPECT_EQ(answer, 7u);
  EXPECT_EQ(cp_ConvAdapterView().hook_client, nullptr);

  // release_config while the link runs keeps the current client.
  g_calls.clear();
  OnCp([] {
    cp_ConvAdapterTestReset();
    (void)cp_ConvChannelOpsRegister(&kClientOps);
  });
  OnCp([] {
    cp_ConvAdapterOps()->release_config(&g_record.base);
    EXPECT_EQ(cp_ConvAdapterOps()->defer_query(0), 0u);
  });
  EXPECT_EQ(cp_ConvAdapterView().client, &kClientOps);
  EXPECT_EQ(cp_ConvAdapterView().previous_client, nullptr);
  EXPECT_EQ(g_calls.back(), "defer1");
}

TEST_F(ConvAdapterTest, HandoverAndMissingParts) {
  Start();
  OnCp([] {
    cp_ConvHookClientSet(&kTimeoutClient);
    cp_ConvHookClientSet(&kHookClient);  // logged and replaced
    EXPECT_EQ(cp_ConvAdapterView().hook_client, &kHookClient);
    EXPECT_EQ(cp_ConvAdapterOps()->handover(&g_record.base, nullptr), 1u) << "no previous client";
  });
  EXPECT_EQ(tk::LogCount(CP_LOG_ADAPTER_HOOK_HELD), 1u);
  EXPECT_EQ(cp_ConvAdapterView().hook_client, nullptr);
  OnCp([] {
    EXPECT_EQ(cp_ConvAdapterOps()->defer_query(1), 1u);
    cp_ConvAdapterOps()->handover(nullptr, nullptr);
  });
  EXPECT_EQ(tk::LogCount(CP_LOG_ADAPTER_NO_CLIENT), 1u);
  EXPECT_EQ(tk::LogCount(CP_LOG_ADAPTER_NULL_RECORD), 1u);
}

TEST_F(ConvAdapterTest, MissingClientOrRecordStops) {
  Start();
  EXPECT_FATAL(OnCp([] { (void)cp_ConvAdapterOps()->get_config(); }), 0, 0);
  TearDown();
  SetUp();
  Start();
  EXPECT_FATAL(OnCp([] { cp_ConvAdapterOps()->prepare(&g_record.base); }), 2, 1);
}

// Each hook's work, then the hook client's slot: the transmit-level report
// with flag 0 at TX_STARTING and 1 at TRANSMITTING, the end reports.
TEST_F(ConvAdapterTest, HooksReportAndForward) {
  Running();
  OnCp([] { cp_ConvHookClientSet(&kHookClient); });
  g_calls.clear();
  OnCp([] { call_TxLimitOn(); });
  Ask(Request(0, CP_CONV_CLIENT_NONE, 2, 0));
  ASSERT_EQ(chan::PersCount(CP_MSG_TX_LEVEL_REPORT), 1u);
  const bool at_limit = call_TxLevelAtLimit(cp_GetTxLevel());
  EXPECT_EQ(chan::g_pers.back().body, (std::vector<uint8_t>{static_cast<uint8_t>(at_limit), 0}));
  Keyed();
  ASSERT_EQ(chan::PersCount(CP_MSG_TX_LEVEL_REPORT), 2u);
  size_t last = 0;
  for (size_t i = 0; i < chan::g_pers.size(); ++i)
    if (chan::g_pers[i].id == CP_MSG_TX_LEVEL_REPORT) last = i;
  EXPECT_EQ(chan::g_pers[last].body, (std::vector<uint8_t>{static_cast<uint8_t>(at_limit), 1}));
  OnCp([] { cp_ConvActivityEnd(0, true); });
  Dekeyed();
  EXPECT_EQ(chan::PersCount(CP_EVT_CONV_TX_ENDED), 1u);
  EXPECT_EQ(g_calls, (Strings{"hook3", "hook4", "hook6", "hook5", "hook1"}));
  EXPECT_EQ(Phase(), 0u) << "0x1005 reached the request layer";
}

TEST_F(ConvAdapterTest, OneShotRunsAtTheNextTransmitting) {
  Running();
  static int runs;
  runs = 0;
  uint32_t r = 0;
  OnCp([&] { r = cp_ConvCallWhenTransmitting([] { ++runs; }); });
  EXPECT_EQ(r, 1u);
  OnCp([&] { r = cp_ConvCallWhenTransmitting([] { runs += 10; }); });
  EXPECT_EQ(r, 0u);
  EXPECT_EQ(tk::LogCount(CP_LOG_ADAPTER_ONE_SHOT), 1u);
  EXPECT_EQ(runs, 0);
  Ask(Request(0, CP_CONV_CLIENT_NONE, 2, 0));
  Keyed();
  EXPECT_EQ(runs, 1);
  OnCp([&] { r = cp_ConvCallWhenTransmitting([] { runs += 100; }); });
  EXPECT_EQ(runs, 101) << "already transmitting: at once";
  EXPECT_EQ(cp_ConvAdapterView().one_shot, nullptr);
}

// ---- Integrated ------------------------------------------------------------------

// A client through the adapter on the real link, channel modes and machine:
// LISTENING, a request, TRANSMITTING, the end, LISTENING again; the hook
// client's time-out runs while transmitting.
TEST_F(ConvAdapterTest, ClientThroughTheRealLinkAndMachine) {
  OnCp([] {
    cp_ChannelModesReset();
    cp_ConvStart();
  });
  iotxrx_RxTxTap(&chan::RfTap);
  cp_ConvRfOpsSet(&conv::kRf);
  g_record = Extended(0, 150'000'000);
  g_record.base.timeout_s = 30;
  g_record.base.lockout_s = 0;
  g_record.base.permit_check = &conv::Check;
  g_record.hook_client = &kTimeoutClient;
  g_record.variant = 0;
  g_record.signalling = ChannelSignalling{};
  ASSERT_EQ(Reg(&kClientOps), 0u);
  Answer(chan::g_rf.size() - 1);
  // The machine restarts reception for the selection, then LISTENING.
  ASSERT_EQ(State(), uint32_t{CONV_RX_STARTING});
  RxAnswer();
  EXPECT_EQ(State(), uint32_t{CONV_LISTENING});
  EXPECT_TRUE(cp_IsChannelLinkRunning());
  chan::g_pers.clear();

  Ask(Request(1, CP_CONV_CLIENT_NONE, 2, 0));
  Keyed();
  EXPECT_EQ(cp_ConvAdapterView().hook_client, &kTimeoutClient);
  EXPECT_EQ(cp_ConvMachineView().hooks, cp_ConvHookTable());
  EXPECT_EQ(cp_TxTimeoutView().timeout_s, 30u);
  EXPECT_EQ(cp_TxTimeoutView().enabled, 1u);
  EXPECT_TRUE(cp_TxTimeoutView().timeout_running);
  tk::RunFor(19'900);
  EXPECT_EQ(chan::PersCount(CP_EVT_TX_PREALERT), 0u);
  tk::RunFor(200);
  EXPECT_EQ(chan::PersCount(CP_EVT_TX_PREALERT), 1u);
  OnCp([] { cp_ConvActivityEnd(0, true); });
  Dekeyed();
  EXPECT_EQ(State(), uint32_t{CONV_LISTENING});
  EXPECT_FALSE(cp_TxTimeoutView().timeout_running);
  EXPECT_EQ(chan::PersCount(CP_MSG_TX_LEVEL_REPORT), 2u);
  EXPECT_EQ(chan::PersCount(CP_EVT_CONV_TX_ENDED), 1u);
  EXPECT_EQ(Phase(), 0u) << "CP 0x1005 ended the layer's transmission";
  tk::RunFor(20'000);
  EXPECT_EQ(chan::PersCount(CP_EVT_TX_TIMEOUT), 0u);
}

}  // namespace
