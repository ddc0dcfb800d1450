// A booted radio (SeqToneFixture: the PERS task's messages with their bodies
// in Bodies()) on the factory codeplug, with the call services fresh: the indication slot, the
// activity stack, the session table, the report hooks and the stand-ins of
// the parts not built yet, whose calls go to one ordered log L(). The
// session machine's CP messages stay off the CP task: a channel request is
// answered at once with 0x0C10.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "calls/activity_stack.h"
#include "calls/data_support.h"
#include "calls/call_pending.h"
#include "calls/call_requests.h"
#include "pers/core/pers_request_dispatch.h"
#include "calls/selection_persistence.h"
#include "calls/session_machine.h"
#include "calls/call_features_test_hooks.h"
#include "calls/message_requests_test_hooks.h"
#include "calls/session_objects_test_hooks.h"
#include "calls/channel_selection.h"
#include "calls/indications.h"
#include "core/bitfield.h"
#include "core/node_id.h"
#include "cp/netscan/net_scan.h"
#include "cp/netscan/net_scan_select.h"
#include "tests/cp/seq_tone_fixture.h"
#include "pers/call_service_hooks.h"
#include "pers/status/request_services.h"
#include "storage/nv_store.h"
#include "tests/doubles/calls/call_features_tap.h"
#include "tests/doubles/calls/message_requests_tap.h"
#include "tests/doubles/cp/net_scan_select_tap.h"
#include "trunking/report_hooks.h"
#include "trunking/trk_traffic_clients.h"
#include "tests/doubles/calls/session_recorder.h"
#include "tests/doubles/calls/session_cp_tap.h"

class CallsTest : public SeqToneFixture {
 protected:
  using Strings = std::vector<std::string>;
  using Bytes = std::vector<uint8_t>;

  // Clears the saved selection items and the session, activity and request
  // tables, so nothing a test saved reaches the tests after it.
  static void ForgetSavedSelection() {
    OnPers([] {
      if (nv_BeginUpdate()) {
        for (uint16_t item = CALL_NV_ALTERNATE_LIST; item <= CALL_NV_POWERUP; ++item) nv_Invalidate(item);
        nv_EndUpdate(nullptr);
      }
      call_SessionMachineTestReset();
      call_ActivityStackTestReset();
      call_RequestsTestReset();
    });
  }

  void SetUp() override {
    SeqToneFixture::SetUp();
    Plug({});  // the factory codeplug
    call_RequestStandinsTestReset();
    call_NetScanStandinsTestReset();
    call_SessionObjectsTestReset();
    call_FeaturesTestReset();
    call_MessageRequestsTestReset();
    pers_CallHooksTestReset();
    RunOnTask(TASK_PERS, [] { pers_SetRequestServicesReady(); });  // PERS takes the selection's reports
    pers_RequestSuspendTestSet(false);
    OnPers([] {
      pers_NetScanTestReset();  // no scan left running by an earlier test
      call_SessionMachineTestReset();
      // Users of the machine see a reselection done at once unless a test
      // says otherwise.
      call_SessionTestForceReselect(true, 0);
      // The CP task answers each channel request at once (0x0C10).
      call_SessionCpTap([](const uint8_t* m, uint32_t) {
        const uint16_t id = reinterpret_cast<const TaskMessage*>(m)->id;
        if (id != CALL_CP_CHANNEL_REQUEST && id != CALL_CP_NO_CHANNEL) return true;
        sys_PostCallNoArgs(TASK_PERS, [](void*) { call_OnEvent0C10(); });
        return true;
      });
      call_CallPendingReset();
      call_SelectionPersistenceTestReset();
      call_IndicationsTestReset();
      call_ActivityStackTestReset();
      call_RequestsTestReset();
      call_SelectionTestReset();
      trk_ReportHooksTestReset();
    });
    // A trunked channel's load opens trunking's activity links, whose
    // activities register traffic channel clients: the client table the CP
    // task's trunking start makes.
    RunOnTask(TASK_CP, [] { trk_ClientInit(); });
    L().clear();
    Req().log = &L();
    // The call features' resets and change timer calls, in the log's order.
    call_FeaturesTestTap([](const char* call, uint32_t a, uint32_t b, uint32_t, uint32_t) {
      const std::string name = call;
      if (name == "call_ResetCallFeatures") L().push_back(name);
      if (name == "call_ChangeTimer") L().push_back(name + " " + std::to_string(a) + " " + std::to_string(b));
    });
    call_NetScanFake()->log = &L();
    pers_NetScanSelectTestTap([](const std::string& call) { L().push_back(call); });
    Bodies().clear();
    tk::ClearLogs();
  }

  static void OnPers(std::function<void()> fn, uint64_t ms = 5) {
    RunOnTask(TASK_PERS, std::move(fn));
    tk::RunFor(ms);
  }
  static void OnCp(std::function<void()> fn, uint64_t ms = 5) {
    RunOnTask(TASK_CP, std::move(fn));
    tk::RunFor(ms);
  }
  // The head session (the power-up call session) active on channel 0
  // (state 6), or back as it was; OwnCallHere runs on the PERS task.
  static void OwnCallHere(bool on) {
    static uint32_t saved_state;
    static uint16_t saved_channel;
    static bool saved = false;
    uint32_t h = call_GetHeadSession();
    if (on && !call_HasHeadSession()) (void)call_StartCallSession(1, 4, 2, 0, &h, nullptr, 0, 0, 0, 0);
    h = call_GetHeadSession();
    if (on && !saved) {
      saved_state = call_GetSessionState(h);
      saved_channel = call_GetSessionChannel(h);
      saved = true;
      call_SetSessionChannel(h, 0);
      call_SetSessionState(h, 6);
      EXPECT_TRUE(call_OwnCallRunning());
    } else if (!on && saved) {
      call_SetSessionChannel(h, saved_channel);
      call_SetSessionState(h, saved_state);
      saved = false;
    }
  }
  static void OwnCall(bool on) {
    OnPers([on] { OwnCallHere(on); });
  }
  static Strings& L() {
    static Strings v;
    return v;
  }
  // The message requests' entries into L() ("name words").
  static void MessageRequestsIntoLog() {
    call_MessageRequestsTestTap([](const char* call, uint32_t a, uint32_t b, uint32_t c) {
      const std::string name = call;
      std::string s = name;
      if (name == "call_MsgRequestPost") {
        s += " " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c);
      } else if (name == "call_PostCommand") {
        s += " " + std::to_string(a) + " " + std::to_string(b);
      } else if (name != "call_MsgEmergencyAdvance") {
        s += " " + std::to_string(a);
      }
      L().push_back(s);
    });
  }
  static CallRequestFake& Req() { return *call_RequestFake(); }
  // A 0x0C07 (set-up started, tag 0) that sets the call pending flag.
  static TaskMessage* CallPending() {
    alignas(8) static uint8_t m[12];
    *reinterpret_cast<TaskMessage*>(m) = {sizeof m, 0x0C07, MSG_KIND_PLAIN};
    return reinterpret_cast<TaskMessage*>(m);
  }
  // The channel selection record (PERS task's; tests set it between runs).
  static ChannelSelection& Sel() { return *call_SelectionTestRecord(); }
  static Strings Take() {
    Strings s = L();
    L().clear();
    return s;
  }
  // The bodies (from byte 8) of the PERS messages with this id, in order.
  static std::vector<Bytes> Sent(uint16_t id) {
    std::vector<Bytes> out;
    for (const auto& [i, body] : Bodies())
      if (i == id) out.push_back(body);
    return out;
  }
  // The ids the PERS task heard among these, in order.
  static std::vector<uint16_t> Heard(const std::vector<uint16_t>& ids) {
    std::vector<uint16_t> out;
    for (const auto& [i, body] : Bodies())
      for (uint16_t want : ids)
        if (i == want) out.push_back(i);
    return out;
  }
  static uint8_t N() { return sys_LocalNodeId(); }
  static uint8_t P() { return sys_LocalPortId(); }
  // Big-endian pieces for expected bodies.
  static void Put32(Bytes* b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b->at(at + i) = static_cast<uint8_t>(v >> (24 - 8 * i));
  }
  static void Put16(Bytes* b, size_t at, uint16_t v) {
    b->at(at) = static_cast<uint8_t>(v >> 8);
    b->at(at + 1) = static_cast<uint8_t>(v);
  }
  // An expected body of a message of `size` bytes (from byte 8): the address
  // {node, port, own node, own port}, the rest zero.
  static Bytes Body(uint32_t size, uint8_t node, uint8_t port) {
    Bytes b(size - 8, 0);
    b[0] = node;
    b[1] = port;
    b[2] = N();
    b[3] = P();
    return b;
  }
};
