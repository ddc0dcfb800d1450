// A booted radio with signalling on the CP task (SignallingTest) in the
// running CP state, the transmit permission check, the channel activity
// monitor and their stand-ins fresh, and helpers on the CP task that put the
// signal monitor, the subaudible decoder and the shared radio state where a
// case wants them.
#pragma once

#include <vector>

#include "cp/audio/signal_monitor.h"
#include "cp/channel/conv_requests.h"
#include "cp/core/cp_task.h"
#include "cp/core/shared_state.h"
#include "cp/network/activity_monitor.h"
#include "cp/network/tx_permission.h"
#include "radio_hw/subaudible.h"
#include "tests/radio_hw/signalling_fixture.h"
#include "tests/core/boot_resets.h"

enum Decoder : uint32_t { kUnconfigured, kStopped, kMatching, kOther };

class ChannelCheckTest : public SignallingTest {
 protected:
  void SetUp() override {
    SignallingTest::SetUp();
    cp_CpStateSet(CP_STATE_RUNNING);
    OnCp([] {
      ResetCpActivityMonitor();
      Network(1);
    });
    tk::ClearLogs();
  }
  // The rest run on the CP task.
  static void Network(uint32_t type, uint32_t word4 = 0) {
    RadioSharedState* r = cp_SharedStateModify();
    r->NetworkType = type;
    r->TrunkWord4 = word4;
  }
  // The signal monitor's value without telling its listeners.
  static void Carrier(uint32_t s) { cp_SignalMonitorTestSet(s, 0); }
  // A reading that reaches the listeners.
  static void Reading(uint32_t s) {
    cp_SignalMonitorTestSet(s, 0);
    cp_SignalMonitorOverride(s);
  }
  // A tone decoder stopped and started again, then told what it hears; or
  // no decoder set up.
  static void SetDecoder(Decoder d) {
    static SubaudibleSetup none{};
    static SubaudibleSetup tone{};
    tone.bytes[3] = 1;  // tone mode, 100.0 Hz
    tone.bytes[10] = 0x03;
    tone.bytes[11] = 0xE8;
    sig_DecoderSetup(d == kUnconfigured ? &none : &tone);
    if (d == kUnconfigured) return;
    sig_DecoderStop();
    sig_DecoderStart();
    if (d == kMatching) sig_DecoderReport(1);
    if (d == kOther) sig_DecoderReport(0);
  }
  // Permission answers that reached the request layer (nothing waits there,
  // so each is logged with the answer).
  static std::vector<uint32_t> Answers() {
    std::vector<uint32_t> out;
    for (const HalLogRecord& r : tk::Logs())
      if (r.line == CP_LOG_CONV_PERMIT_IDLE) out.push_back(r.aux1);
    return out;
  }
};
