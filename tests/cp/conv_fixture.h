// The conventional channel on a booted radio for the request layer and the
// adapter: the link running for a fake owner (fake modes), the real channel
// machine on a scripted RF fake with the adapter's state hooks, a permission
// check answering from a script, and clients that record their reports.
#pragma once

#include <string>
#include <vector>

#include "core/bitfield.h"
#include "cp/channel/conv_adapter.h"
#include "cp/channel/conv_machine.h"
#include "cp/channel/conv_requests.h"
#include "cp/core/cp_task.h"
#include "p25/p25_cp_handlers.h"
#include "pers/pers_cp_services.h"
#include "tests/cp/channel_fixture.h"
#include "tests/storage/codeplug_build.h"
#include "trunking/cfg_override_flag.h"

namespace conv {

// Scripted RF at the machine's seam: the call-backs are kept for answers.
struct Rf {
  RfCallback rx_cb;
  RfCallback tx_cb;
  std::vector<std::string> ops;
};
inline Rf g_rf;
inline void Startup(IotxrxHopCallback) { g_rf.ops.push_back("startup"); }
inline void RxStart(RfClient*, RfCallback cb) {
  g_rf.ops.push_back("rx_start");
  g_rf.rx_cb = cb;
}
inline void TxPrepare(RfClient*, RfCallback) { g_rf.ops.push_back("tx_prepare"); }
inline void TxFull(RfClient*, RfCallback cb) {
  g_rf.ops.push_back("tx_full");
  g_rf.tx_cb = cb;
}
inline void TxStop(RfClient*, RfCallback cb) {
  g_rf.ops.push_back("tx_stop");
  if (cb != nullptr) g_rf.tx_cb = cb;
}
inline void RxWhenReady(RfCallback cb) {
  g_rf.ops.push_back("rx_when_ready");
  g_rf.rx_cb = cb;
}
inline bool Ready() { return true; }
inline bool Configured(const RfClient*) { return true; }
inline int16_t Level() { return 0; }
inline const ConvRfOps kRf{&Startup, &RxStart, &TxPrepare, &TxFull, &TxStop, &RxWhenReady, &Ready, &Configured, &Level};

// The permission check: answers from a script; the last answer repeats.
inline std::vector<uint32_t> g_answers;
inline std::vector<TxPermissionRequest> g_checks;
inline uint32_t Check(TxPermissionRequest r) {
  g_checks.push_back(r);
  if (g_answers.empty()) return 0;
  const uint32_t a = g_answers.front();
  if (g_answers.size() > 1) g_answers.erase(g_answers.begin());
  return a;
}

// Client reports: "<slot>:<client index>:<value>", completions "done:<result>",
// the failure listener "fail:<bits>".
inline std::vector<std::string> g_log;
inline void Log(std::string s) { g_log.push_back(std::move(s)); }
template <int Slot>
void Report(const ConvRequest*, uint32_t index, uint32_t, uint32_t value) {
  Log(std::to_string(Slot) + ":" + std::to_string(index) + ":" + std::to_string(value));
}
inline const ConvClientOps kClient{&Report<0>, &Report<1>, &Report<2>, &Report<3>};
inline void Done(uint32_t result) { Log("done:" + std::to_string(result)); }
inline void Failed(const ConvRequest*, uint32_t bits) { Log("fail:" + std::to_string(bits)); }

inline ConvRequest Request(uint32_t kind, uint8_t client, uint32_t type, uint32_t activity_kind) {
  ConvRequest r{};
  r.kind = kind;
  r.client = client;
  r.type = type;
  r.activity_kind = activity_kind;
  return r;
}

}  // namespace conv

class ConvTest : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    conv::g_rf = conv::Rf{};
    conv::g_answers.clear();
    conv::g_checks.clear();
    conv::g_log.clear();
    cfg_OverrideFlagTestReset();
    // The factory codeplug: the signal monitor and the network flags read it.
    ASSERT_EQ(BuildCodeplugInstance(0, fc_FactoryInstance(0)), 0u);
    ASSERT_EQ(BuildCodeplugInstance(1, fc_FactoryInstance(1)), 0u);
    tk::ClearLogs();
  }
  void TearDown() override {
    cp_ConvRfOpsSet(nullptr);
    cp_ConvAdapterTrace(nullptr);
    // Plain resets: after an expected stop the CP task no longer runs.
    cp_ConvFailureListenerSet(nullptr);
    cp_ConvRequestsTestReset();
    cp_ConvAdapterTestReset();
    ChannelTest::TearDown();
  }

  // The link running for owner A (fake modes) with a permission check, and
  // the machine listening with the adapter's hooks.
  void Running(uint32_t tx_param = 0x77) {
    Start();
    chan::g_owner[0].record = chan::Record(0, 150'000'000);
    chan::g_owner[0].record.tx_param = tx_param;
    chan::g_owner[0].record.permit_check = &conv::Check;
    ASSERT_EQ(Register(0, &chan::Owner<0>::kOps), 0u);
    Answer(chan::g_rf.size() - 1);
    Complete(0, CP_MODE_SELECTED);
    ASSERT_TRUE(cp_IsChannelLinkRunning());
    cp_ConvRfOpsSet(&conv::kRf);
    OnCp([] {
      cp_ConvRequestsTestReset();
      cp_ConvAdapterTestReset();
      cp_ConvTestSetState(CONV_LISTENING, cp_ConvHookTable());
      cp_ConvFailureListenerSet(&conv::Failed);
    });
    chan::g_pers.clear();
    conv::g_rf.ops.clear();
  }

  uint32_t Client() {
    uint32_t i = 99;
    OnCp([&] { i = cp_ConvClientRegister(1, &conv::kClient); });
    return i;
  }
  void Ask(const ConvRequest& r) {
    OnCp([&] { cp_ConvOperationStart(&r, &conv::Done, 0); });
  }
  // Client 0's request waits for its permission check; client 1's is queued.
  void PendingWithQueued() {
    const uint32_t a = Client(), b = Client();
    conv::g_answers = {6};
    Ask(conv::Request(0, static_cast<uint8_t>(a), 2, 0));
    Ask(conv::Request(1, static_cast<uint8_t>(b), 4, 13));
  }
  // The RF completions as the RF control gives them on IO_HI.
  static void TxAnswer(uint32_t code = IOTXRX_EVT_READY, uint32_t value = 0) {
    ASSERT_NE(conv::g_rf.tx_cb, nullptr);
    const RfEvent e{0, code, value};
    conv::g_rf.tx_cb(&e);
    tk::RunFor(5);
  }
  static void RxAnswer() {
    ASSERT_NE(conv::g_rf.rx_cb, nullptr);
    const RfEvent e{0, IOTXRX_EVT_READY, 0};
    conv::g_rf.rx_cb(&e);
    tk::RunFor(5);
  }
  static uint32_t Phase() { return cp_ConvRequestView().phase; }
  static uint32_t State() { return cp_ConvMachineView().state; }
  // The transmitter keyed for the layer: TX_STARTING answered.
  void Keyed() {
    ASSERT_EQ(State(), uint32_t{CONV_TX_STARTING});
    TxAnswer();
    ASSERT_EQ(State(), uint32_t{CONV_TRANSMITTING});
  }
  // De-keying answered: TX_STOPPING to LISTENING.
  void Dekeyed() {
    ASSERT_EQ(State(), uint32_t{CONV_TX_STOPPING});
    RxAnswer();
    tk::RunFor(5);
  }
};
