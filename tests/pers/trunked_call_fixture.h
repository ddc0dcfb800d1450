// A booted radio on the trunked network (NetScanTest with its codeplug),
// registered as unit kOwn on system kSystem/kWacn, for the trunked call
// machines: the stand-ins of trunking's call target, the CP posts, the call
// features and the network scan's notices fresh and logging into L();
// trunking's inbound requests stopped at the queue's door, the traffic
// channel requests and the messages to the PERS task written into L() as
// short texts:
//   "isp <opcode> #<handle>" [" answer <code>" for 0x05 and 0x0A]
//                            [" count <n> <digits>" for 0x08]
//   "cancel <handle>"
//   "client <R given> <R id>/<R number> <explicit> <T id>/<T number> <kind>"
//   "ind <kind> <code> <value>"
//   "frame <flags> <call type> <option> <direction> <block 0 unit> <block 1
//     unit> '<block 0 alias>' '<block 0 digits>' '<block 1 digits>' '<block
//     1 long text>'" (units in hex)
//   "1C20 <record text B> <emergency>", "1C21 '<record text A>'", "1C2A"
// and the row's call-backs as "ended|connected|incoming <kind>".
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "calls/call_features_test_hooks.h"
#include "core/bitfield.h"
#include "core/msg.h"
#include "cp/core/shared_state.h"
#include "cp/network/radio_state.h"
#include "pers/trunked/activity_rows.h"
#include "tests/cp/netscan_fixture.h"
#include "tests/doubles/calls/call_features_tap.h"
#include "tests/doubles/cp/radio_state_tap.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/doubles/trunking/call_mark_tap.h"
#include "tests/doubles/trunking/isp_queue_taps.h"
#include "tests/doubles/trunking/traffic_client_taps.h"
#include "tests/trunking/crypto_tap.h"
#include "tests/trunking/registration_kit.h"
#include "trunking/isp_queue.h"
#include "trunking/trk_channel_context.h"
#include "trunking/selected_group.h"
#include "trunking/trk_traffic_clients.h"

class TrunkedCallTest : public NetScanTest {
 protected:
  static constexpr uint32_t kOwn = 0x123456;
  static constexpr uint16_t kSystem = 0x123;
  static constexpr uint32_t kWacn = 0xABCDE;

  void SetUp() override {
    NetScanTest::SetUp();
    Plan();
    call_FeaturesTestReset();
    trk_CallMarkTestTap([](uint8_t on) { L().push_back("mark " + std::to_string(on)); });
    CryptoSelectionRecord().log = &L();
    CryptoTapIntoStandins();
    cp_RadioStateTap(&TapRadioState);
    // The feature requests as the log shows them.
    call_FeaturesTestTap([](const char* call, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
      std::string s = call;
      if (s == "call_FeatureRequest") {
        s += " " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " mode " + std::to_string(d);
      } else if (s == "call_FeatureEvent") {
        s += " " + std::to_string(a);
      } else {
        return;
      }
      L().push_back(s);
    });
    reg_KitNotRegistered();
    reg_KitRegisteredSystem(kSystem, kWacn);
    trk_RegistrationRecordsTestEdit()->registration.regUnitId = kOwn;
    trk_ChannelContextTestEdit()->ownSuid = {kOwn, kSystem, kWacn};
    pers_MessageTap(&TapMessage);
    trk_ClientRequestTap(&TapClient);
    trk_IspQueueTestReset();
    trk_IspTestSetNextHandle(0x41);
    trk_IspSetQueueTap(&TapIsp);
    trk_IspSetCancelTap([](uint32_t h) { L().push_back("cancel " + std::to_string(h)); });
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    trk_ClientRequestTap(nullptr);
    trk_IspSetQueueTap(nullptr);
    trk_IspSetCancelTap(nullptr);
    CryptoTapOff();
    call_FeaturesTestReset();
    cp_RadioStateTap(nullptr);
    trk_CallMarkTestTap(nullptr);
    NetScanTest::TearDown();
  }

  // The call tone module stopped on the CP task (DSP 132 with 0).
  static void TapRadioState(const char* step) {
    if (std::string(step) == "dsp_Cmd132(0)") L().push_back("call tone stop");
  }
  static void TapMessage(uint16_t id, const uint8_t* body, uint32_t) {
    char text[240];
    const auto str = [](const uint8_t* at) { return reinterpret_cast<const char*>(at); };
    if (id == 0x1C0F) {
      std::snprintf(text, sizeof text, "ind %u %u %u", sys_GetBe32(body + 4), sys_GetBe32(body + 8),
                    sys_GetBe32(body + 12));
    } else if (id == 0x1C13) {
      const uint8_t* f = body + 4;
      std::snprintf(text, sizeof text, "frame %u %u %u %u %X %X '%s' '%s' '%s' '%s'", sys_GetBe32(f + 12),
                    sys_GetBe32(f + 24), sys_GetBe16(f + 28), sys_GetBe32(f + 32), sys_GetBe32(f + 60 + 48),
                    sys_GetBe32(f + 244 + 48), str(f + 61), str(f + 60 + 53), str(f + 244 + 53),
                    str(f + 244 + 69));
    } else if (id == 0x1C20) {
      std::snprintf(text, sizeof text, "1C20 %s %u", str(body + 12 + 53), body[380]);
    } else if (id == 0x1C21) {
      std::snprintf(text, sizeof text, "1C21 '%s'", str(body + 8 + 1));
    } else if (id == 0x1C2A) {
      std::snprintf(text, sizeof text, "1C2A");
    } else {
      return;
    }
    L().push_back(text);
  }
  static void TapClient(const TrafficRequest* r) {
    char text[64];
    std::snprintf(text, sizeof text, "client %u %u/%u %u %u/%u %u", r->has_channel_r, r->channel_r.identifier,
                  r->channel_r.number, r->explicit_r, r->channel_t.identifier, r->channel_t.number, r->kind);
    L().push_back(text);
  }
  static void TapIsp(const IspRequest* r, uint32_t handle, IspDoneFn) {
    std::string s = "isp " + std::to_string(r->opcode) + " #" + std::to_string(handle);
    if (r->opcode == 0x05 || r->opcode == 0x0A) s += " answer " + std::to_string(r->words[3]);
    if (r->opcode == 0x08) {
      const uint8_t* o = trk_IspOctets(r);
      s += " count " + std::to_string(o[1]) + " ";
      for (uint32_t i = 0; i < o[1] && i < 34; ++i)
        s += static_cast<char>('0' + ((o[3 + i / 2] >> (i % 2 == 0 ? 4 : 0)) & 0x0F));
    }
    L().push_back(s);
  }
  static void Ended(uint32_t kind, const ActivityRequest*) { L().push_back("ended " + std::to_string(kind)); }
  static void Connected(uint32_t kind, const ActivityRequest*) {
    L().push_back("connected " + std::to_string(kind));
  }
  static void Incoming(uint32_t kind, const ActivityRequest*) { L().push_back("incoming " + std::to_string(kind)); }

  static void Pers(std::function<void()> fn) { OnPers(std::move(fn)); }
  static bool Has(const Strings& log, const std::string& what) {
    return std::find(log.begin(), log.end(), what) != log.end();
  }
  // Every entry of `want` is in the log. (The order is not compared: the
  // messages reach the PERS task after the stand-ins' direct calls.)
  // The call target: "<mode> <kind> <unit> <System ID> <WACN> <target unit>
  // <talkgroup>" (the mode and the shared state's talkgroup fields).
  static std::string Target() {
    const RadioSharedState& s = *cp_SharedStateGet();
    return std::to_string(trk_GetCallTargetMode()) + " " + std::to_string(s.TxCallType) + " " +
           std::to_string(s.SuidUnit) + " " + std::to_string(s.SuidSystem) + " " + std::to_string(s.SuidWacn) + " " +
           std::to_string(s.TxTargetUnit) + " " + std::to_string(s.TxTalkgroup);
  }
  static void ExpectAll(const Strings& log, const Strings& want) {
    for (const std::string& w : want)
      EXPECT_TRUE(Has(log, w)) << w << " missing from\n" << ::testing::PrintToString(log);
  }
  // A posting entry called as its source calls it, on the CP task.
  static void FromCp(std::function<void()> fn) {
    RunOnTask(TASK_CP, std::move(fn));
    tk::RunFor(5);
  }
};
