// The emergency procedure in a booted radio on the factory codeplug (with
// zone-channel entry 0 as the selected address): the machine started, its
// dispatches kept in a history, every message it and its channel step send
// tapped with its task, and the stand-ins of the steps and services not built
// yet logging to the one ordered log L().
#pragma once

#include <string>
#include <vector>

#include "calls/arbiter/activity_arbiter.h"
#include "calls/data_path.h"
#include "calls/data_support.h"
#include "tests/doubles/calls/message_requests_tap.h"
#include "tests/doubles/pers/emergency_mode_taps.h"
#include "tests/trunking/crypto_tap.h"
#include "calls/call_pers_services.h"
#include "cp/network/selected_channel.h"
#include "calls/emergency/emergency_alarm.h"
#include "calls/emergency/emergency_channel.h"
#include "calls/emergency/emergency_cycle.h"
#include "calls/emergency/emergency_exit.h"
#include "tests/doubles/calls/emergency_taps.h"
#include "calls/service_requests.h"
#include "core/state_machine.h"
#include "pers/core/indexed_ops.h"
#include "pers/core/pers_startup.h"
#include "pers/trunked/emergency_mode.h"
#include "tests/calls/calls_fixture.h"
#include "trunking/site_events.h"
#include "tests/core/boot_resets.h"
#include "tests/doubles/calls/arbiter_tap.h"

class EmergencyTest : public CallsTest {
 protected:
  struct Sent {
    uint32_t task;
    uint16_t id;
    Bytes body;  // from byte 8
  };

  void SetUp() override {
    CallsTest::SetUp();
    // A new machine: the alarm's data requests of an earlier test belong to
    // the last one.
    OnPers([] {
      call_ServiceRequestsTestReset();
      msg_DataPathTestReset();
      msg_DataCallReset();
    });
    // An emergency input that reported action 0: the exit ends it.
    pers_EmergencyInputTestSet(1, 0);
    ResetCallPersServices();
    CryptoTapIntoStandins();
    CryptoEmergencyRecord().log = &L();
    // Emergency mode's flag messages 0x1860 as "flag <value>".
    pers_EmergencyModeTestSendTap([](uint32_t, const TaskMessage* m) {
      if (m->id == PERS_MSG_EMERGENCY_FLAG) L().push_back("flag " + std::to_string(reinterpret_cast<const uint8_t*>(m)[8]));
    });
    MessageRequestsIntoLog();
    // The arbiter's client-less re-evaluation (a channel change) in the log.
    call_ArbiterTestTap(
        [](const std::string& call, ArbiterClient* client) {
          if (client == nullptr) L().push_back(call);
        },
        false);
    Sel().lastSelectedEntry = 0;
    Out().clear();
    call_EmergencySetSendTap([](uint32_t task, const TaskMessage* m) {
      const auto* b = reinterpret_cast<const uint8_t*>(m);
      Out().push_back({task, m->id, Bytes(b + 8, b + m->size)});
    });
    pers_ModeTestSet(PERS_MODE_RADIO_LOCATION);  // the request dispatch takes the 0x1400 and 0x1C00 rows
    OnPers([] {
      cp_SelectedChannelSet(0);  // entry 0 selected, as the power-up selection leaves it
      ResetCallEmergency();
      call_EmergencyChannelTestReset();
      call_EmergencyCycleTestReset();
      History() = {};
      call_EmergencySetHistory(&History());
      call_EmergencyStart();
    });
    Out().clear();
    L().clear();
    tk::ClearLogs();
  }
  void TearDown() override {
    CryptoTapOff();
    call_MessageRequestsTestTap(nullptr);
    call_ArbiterTestTap(nullptr, false);
    call_EmergencySetSendTap(nullptr);
    pers_EmergencyModeTestSendTap(nullptr);
    // A test that ended in an expected stop has no task left to run.
    if (tk::LastFatal() == nullptr) {
      OnPers([] {
        call_EmergencySetHistory(nullptr);
        call_ActivityStackTestReset();
      });
    }
    CallsTest::TearDown();
  }

  // A fresh procedure, idle, with no flags kept from an earlier one.
  static void Restart() {
    tk::RunFor(50);
    OnPers([] {
      // The alarm's and the exit's timers live in this boot's heap: ended
      // as a start ends them, so none fires into the next procedure.
      call_EmergencyAlarmReset();
      call_EmergencyExitStart();
      call_ActivityStackTestReset();
      call_RequestsTestReset();
      call_EmergencyChannelTestReset();
      call_EmergencyCycleTestReset();
      ResetCallEmergency();
      call_EmergencyStart();
    }, 20);
  }
  // The channel selection busy (a trunked list of mode 3 in service) or idle.
  static void SelectionBusy(bool busy) {
    Sel().trunkedActive = busy ? 1 : 0;
    Sel().loadedList = busy ? 0 : 0xFFFF;
    Sel().listMode = busy ? 3 : 0;
  }
  static std::vector<Sent>& Out() {
    static std::vector<Sent> v;
    return v;
  }
  static SmHistory& History() {
    static SmHistory h;
    return h;
  }
  // The states the machine entered since the start, in order (the history's
  // cells that name a state).
  static std::vector<uint32_t> Walk() {
    std::vector<uint32_t> out;
    const SmHistory& h = History();
    for (uint32_t i = 0; i < h.index && i < SM_HISTORY_ENTRIES; ++i)
      if (h.ring[i].cell >= 0 && h.ring[i].cell < static_cast<int32_t>(EMERGENCY_STATES))
        out.push_back(static_cast<uint32_t>(h.ring[i].cell));
    return out;
  }
  // The ids the emergency procedure sent, in order ("P" PERS, "C" CP).
  static std::vector<std::string> OutIds() {
    std::vector<std::string> out;
    for (const Sent& s : Out()) {
      char t[16];
      snprintf(t, sizeof t, "%s%04X", s.task == TASK_CP ? "C" : "P", s.id);
      out.push_back(t);
    }
    return out;
  }
  static Bytes Last(uint16_t id) {
    for (auto it = Out().rbegin(); it != Out().rend(); ++it)
      if (it->id == id) return it->body;
    return {};
  }
  // An emergency intent 0x1C88 (action at byte 12) from (node, port).
  static void Intent(uint32_t action, uint8_t node = 7, uint8_t port = 3, uint64_t ms = 20) {
    alignas(8) uint8_t m[16] = {};
    *reinterpret_cast<TaskMessage*>(m) = {sizeof m, EMERGENCY_MSG_INTENT, 0};
    m[8] = node;
    m[9] = port;
    sys_PutBe32(m + 12, action);
    sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
    tk::RunFor(ms);
  }
  static int32_t State() { return call_EmergencyState(); }
  static const EmergencyRecord& Rec() { return *call_EmergencyRecordGet(); }
};
