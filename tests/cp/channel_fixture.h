// A radio booted with the CP task started and RF control over the FPGA
// model, the physical channel, the channel modes and the link machine fresh;
// fake channel modes 0, 1 (linked to 0) and 2 that record their calls and
// report completions on command, owners that record their slot calls, and a
// scripted RF fake at the combined receiver and transmitter request.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "calls/channel_link.h"
#include "calls/tx_level_limit.h"
#include "core/bitfield.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/phys_channel.h"
#include "cp/channel/tx_timeout.h"
#include "cp/core/cp_task.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "platform/board/dsp_model.h"
#include "radio_hw/iotxrx_rxtx.h"
#include "tests/doubles/radio_hw/iotxrx_rxtx_tap.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"

namespace chan {

inline std::vector<std::string> g_calls;
inline void Call(std::string s) { g_calls.push_back(std::move(s)); }

struct PersSeen {
  uint16_t id;
  std::vector<uint8_t> body;
};
inline std::vector<PersSeen> g_pers;
inline void PersSink(uint16_t id, const uint8_t* body, uint32_t size) { g_pers.push_back({id, {body, body + size}}); }
inline size_t PersCount(uint16_t id) {
  size_t n = 0;
  for (const auto& p : g_pers) n += p.id == id ? 1 : 0;
  return n;
}

// RF fake: every request recorded; answered at once when auto_answer.
struct RfSeen {
  IotxrxRxTxRecord record;
};
inline std::vector<IotxrxRxTxRecord> g_rf;
inline bool g_rf_auto = false;
inline void RfAnswer(size_t i) {
  const uint32_t result[2] = {0, 0};
  g_rf.at(i).done(result, g_rf.at(i).tx_client);
}
inline void RfTap(const IotxrxRxTxRecord& r) {
  g_rf.push_back(r);
  if (g_rf_auto) RfAnswer(g_rf.size() - 1);
}

// Fake modes.
inline uint8_t g_busy[3];
inline std::vector<std::string> g_notices;
template <int N>
struct FakeMode {
  static std::string P(const char* op) { return "m" + std::to_string(N) + "." + op; }
  static void Select(void*) { Call(P("select")); }
  static void Release() { Call(P("release")); }
  static void Suspend() { Call(P("suspend")); }
  static void Resume() { Call(P("resume")); }
  static void Event(const ChannelEventRecord* r) { Call(P("event") + std::to_string(r->code)); }
  static void Stop(const void*) { Call(P("stop")); }
  static void Abort() { Call(P("abort")); }
  static uint8_t Busy() { return g_busy[N]; }
  static void Notify(bool current, uint32_t kind, bool flag) {
    g_notices.push_back(P("notify") + std::to_string(current) + std::to_string(kind) + std::to_string(flag));
  }
  static void Periodic(const uint8_t* item) { Call(P("periodic") + std::to_string(item[0])); }
};
inline const ChannelModeOps kMode0{CP_MODE_NONE,
                                   &FakeMode<0>::Select,
                                   &FakeMode<0>::Release,
                                   &FakeMode<0>::Suspend,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   &FakeMode<0>::Abort,
                                   &FakeMode<0>::Busy,
                                   nullptr,
                                   &FakeMode<0>::Notify,
                                   nullptr};
inline const ChannelModeOps kMode1{0,
                                   &FakeMode<1>::Select,
                                   &FakeMode<1>::Release,
                                   &FakeMode<1>::Suspend,
                                   &FakeMode<1>::Resume,
                                   &FakeMode<1>::Event,
                                   &FakeMode<1>::Stop,
                                   nullptr,
                                   &FakeMode<1>::Busy,
                                   nullptr,
                                   nullptr,
                                   &FakeMode<1>::Periodic};
inline const ChannelModeOps kMode2{
    CP_MODE_NONE,         &FakeMode<2>::Select,  &FakeMode<2>::Release, &FakeMode<2>::Suspend, &FakeMode<2>::Resume,
    &FakeMode<2>::Event,  &FakeMode<2>::Stop,    &FakeMode<2>::Abort,   &FakeMode<2>::Busy,    nullptr,
    &FakeMode<2>::Notify, &FakeMode<2>::Periodic};

// Owners A, B, C: records, answers and slot calls.
struct OwnerFake {
  ChannelConfigRecord record;
  uint32_t defer_answer;
  uint32_t handover_answer = 1;
  ChannelOwnerDoneFn handover_done;
};
inline OwnerFake g_owner[3];
template <int N>
struct Owner {
  static std::string P(const char* op) { return std::string(1, static_cast<char>('A' + N)) + "." + op; }
  static uint32_t Defer(uint32_t take) {
    Call(P("defer") + std::to_string(take));
    return g_owner[N].defer_answer;
  }
  static ChannelConfigRecord* Get() {
    Call(P("get_config"));
    return &g_owner[N].record;
  }
  static void Prepare(ChannelConfigRecord* r) { Call(P(r == &g_owner[N].record ? "prepare" : "prepare?")); }
  static void Running(ChannelConfigRecord* r) { Call(P(r == &g_owner[N].record ? "running" : "running?")); }
  static uint32_t Handover(ChannelConfigRecord*, ChannelOwnerDoneFn done) {
    Call(P("handover"));
    g_owner[N].handover_done = done;
    return g_owner[N].handover_answer;
  }
  static void Release(ChannelConfigRecord* r) { Call(P(r == &g_owner[N].record ? "release_config" : "release?")); }
  static constexpr ChannelOwnerOps kOps{&Defer, &Get, &Prepare, &Running, &Handover, &Release};
  static constexpr ChannelOwnerOps kNoHandover{&Defer, &Get, &Prepare, &Running, nullptr, &Release};
};

inline ChannelConfigRecord Record(uint32_t kind, uint32_t rx_hz, bool tx = true) {
  ChannelConfigRecord r{};
  r.kind = kind;
  r.modem_index = 1;
  r.channel_number = static_cast<uint16_t>(kind + 100);
  r.rx_frequency = rx_hz;
  r.rx_option1 = 1;
  r.has_tx = tx ? 1 : 0;
  r.tx_frequency = rx_hz + 5'000'000;
  r.tx_level = 3;
  r.tx_param = 0x77;
  r.timeout_enabled = 1;
  r.timeout_s = 60;
  r.interval_s = 9;
  r.lockout_s = 30;
  r.self = &r;
  return r;
}

}  // namespace chan

class ChannelTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    cp_TxTimeoutTestReset();
    chan::g_calls.clear();
    chan::g_pers.clear();
    chan::g_rf.clear();
    chan::g_notices.clear();
    chan::g_rf_auto = false;
    for (auto& b : chan::g_busy) b = 0;
    for (auto& o : chan::g_owner) o = chan::OwnerFake{};
    BootFirmware(BOOTLDR_POWER_UP, CP_MSG_START, true);
    pers_MessageTap(chan::PersSink);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(200);
    // The CP start-up has readied the channel for the conventional machine;
    // these tests start it themselves with fake modes.
    cp_PhysChannelTestReset();
    cp_ChannelModesTestReset();
    call_ChannelLinkTestReset();
    call_TxLevelTestReset();
  }
  void TearDown() override {
    iotxrx_RxTxTap(nullptr);
    pers_MessageTap(nullptr);
    cp_PhysChannel().link.history = nullptr;
    tk::MachineTest::TearDown();
  }

 public:
  // Runs fn on the CP task.
  void OnCp(std::function<void()> fn) {
    RunOnTask(TASK_CP, std::move(fn));
    tk::RunFor(5);
  }
  // The channel started with the fake modes and the RF fake, link idle.
  void Start(bool fake_rf = true) {
    if (fake_rf) iotxrx_RxTxTap(&chan::RfTap);
    OnCp([] {
      cp_PhysChannelInit();
      cp_SetChannelModeOps(0, &chan::kMode0);
      cp_SetChannelModeOps(1, &chan::kMode1);
      cp_SetChannelModeOps(2, &chan::kMode2);
    });
    cp_PhysChannel().link.history = &hist_;
    hist_ = SmHistory{};
    seen_ = 0;
    chan::g_calls.clear();
  }
  void Complete(uint32_t mode, uint32_t kind) {
    OnCp([=] { cp_OnChannelModeEvent(mode, kind, 0); });
  }
  uint32_t Register(uint32_t type, const ChannelOwnerOps* ops) {
    uint32_t r = 99;
    OnCp([&] { r = cp_RegisterChannelOwner(type, ops); });
    return r;
  }
  void Answer(size_t i) { chan::RfAnswer(i), tk::RunFor(5); }
  // The states entered since the last call.
  std::vector<int> States() {
    std::vector<int> out;
    for (; seen_ != hist_.index; seen_ = (seen_ + 1) % SM_HISTORY_ENTRIES) out.push_back(hist_.ring[seen_].cell);
    return out;
  }
  uint32_t LinkState() { return cp_PhysChannel().link.state; }
  // A full DSP signal report (message 1: no crossing bits, the level in
  // tenths of a dBm) at the receiver's frequency, and 5 ms run.
  static void SignalReport(int16_t level) {
    uint8_t p[4];
    sys_PutBe16(p, 0);
    sys_PutBe16(p + 2, static_cast<uint16_t>(level));
    board_DspInjectUnsolicited(1, p, 4);
    tk::RunFor(5);
  }
  SmHistory hist_{};
  uint32_t seen_ = 0;
};
