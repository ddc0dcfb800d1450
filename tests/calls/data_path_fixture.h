// The data path's machines in a booted radio, with the call request manager's
// session calls scripted: an open answers `openAnswer` and, unless told
// otherwise, the session is granted at once; a close answers `closeOk` and,
// unless told otherwise, completes at once. The call-backs post their PERS
// messages as the manager's would, so every step runs through the PERS
// dispatch. The outgoing call set-up session is scripted the same way
// (Pm()); the session layer and the status number service are their
// stand-ins; the serial event reports are tapped. Every call goes to the one
// ordered log L().
#pragma once

#include <string>
#include <vector>

#include "calls/call_requests.h"
#include "calls/data_path.h"
#include "calls/data_support.h"
#include "calls/message_classes.h"
#include "calls/message_service.h"
#include "calls/outgoing_call.h"
#include "calls/session_slots_test_hooks.h"
#include "calls/status_transfer.h"
#include "pers/core/pers_startup.h"
#include "serial_cmd/scp_event_report.h"
#include "tests/calls/calls_fixture.h"
#include "tests/serial_cmd/scp_taps.h"

class DataPathTest : public CallsTest {
 protected:
  struct Sessions {
    uint32_t openAnswer;
    bool autoGrant;
    bool closeOk;
    bool autoClose;
    const SessionOps* ops;
    CallClosedFn closed;
  };
  static Sessions& Sess() {
    static Sessions s;
    return s;
  }
  // The outgoing call set-up session as the machines see it.
  struct Outgoing {
    bool startOk = true;                // the start's answer
    bool active;                        // set by a started call, cleared by a test
    bool cancelOk = true;               // the cancel's answer while active
    SessionSlotParams outgoingRequest;  // the last request started
    uint32_t outgoingValue;
    const OutgoingCallOps* outgoingOps;
  };
  static Outgoing& Pm() {
    static Outgoing o;
    return o;
  }
  static bool FakeOutgoingStart(const SessionSlotParams* request, uint32_t value, const OutgoingCallOps* ops) {
    L().push_back("call_OutgoingCallStart " + std::to_string(request->kind) + " " + std::to_string(value));
    if (!Pm().startOk || Pm().active) return false;
    Pm().outgoingRequest = *request;
    Pm().outgoingValue = value;
    Pm().outgoingOps = ops;
    Pm().active = true;
    return true;
  }
  static bool FakeOutgoingCancel() {
    L().push_back("call_OutgoingCallCancel");
    return Pm().active && Pm().cancelOk;
  }
  static bool FakeOutgoingActive() { return Pm().active; }

  static uint32_t FakeFollow(uint32_t priority, uint32_t node, uint32_t port, uint32_t noWait, uint32_t* handle,
                             const SessionOps* ops) {
    L().push_back("follow " + std::to_string(priority) + " " + std::to_string(node) + " " + std::to_string(port) + " " +
                  std::to_string(noWait));
    return Opened(handle, ops);
  }
  static uint32_t FakeOpen(uint32_t priority, uint32_t node, uint32_t port, uint32_t noWait, uint32_t* handle,
                           const SessionOps* ops, uint16_t channel, uint8_t held, uint8_t timed) {
    L().push_back("open " + std::to_string(priority) + " " + std::to_string(node) + " " + std::to_string(port) + " " +
                  std::to_string(noWait) + " " + std::to_string(channel) + " " + std::to_string(held) + " " +
                  std::to_string(timed));
    return Opened(handle, ops);
  }
  static uint32_t Opened(uint32_t* handle, const SessionOps* ops) {
    *handle = 3;
    Sess().ops = ops;
    if (Sess().openAnswer != CALL_OPEN_REFUSED && Sess().autoGrant) ops->granted(3, 4, 2);
    return Sess().openAnswer;
  }
  static uint8_t FakeClose(uint32_t handle, uint32_t, uint32_t, CallClosedFn closed) {
    L().push_back("close " + std::to_string(handle));
    Sess().closed = closed;
    if (Sess().closeOk && Sess().autoClose) closed(handle, 4, 2, nullptr);
    return Sess().closeOk ? 1 : 0;
  }
  static void Report(const ScpEventReport* r) {
    L().push_back("report " + std::to_string(r->code) + " " + std::to_string(static_cast<int32_t>(r->value_a)) + " " +
                  std::to_string(static_cast<int32_t>(r->value_b)));
  }

  void SetUp() override {
    CallsTest::SetUp();
    pers_ModeTestSet(PERS_MODE_RADIO_LOCATION);  // the request dispatch takes the 0x1400 rows
    // A new machine: the handles the modules kept belong to the last one.
    OnPers([] {
      msg_DataPathTestReset();
      call_RequestSessionTestReset();
    });
    Fresh();
  }
  // Idle machines, default scripts and empty logs (also between the cases of a table).
  static void Fresh() {
    Sess() = {CALL_OPEN_STARTED, true, true, true, nullptr, nullptr};
    Pm() = {};
    OnPers([] { msg_DataSupportTestReset(); });
    call_MessageServiceTestReset();  // hears the arbiter's routing of the status transfer's results
    call_MessageClassesTestReset();
    call_SessionSlotsTestReset(true);
    // The pending address: zone-channel entry 0, the channel of a base call
    // session.
    OnPers([] {
      uint32_t handle = 0;
      if (!call_HasHeadSession()) (void)call_OpenSession(3, 4, 2, 0, &handle, nullptr, 0, 0, 0);
    });
    scp_tap::Taps()->posted = Report;
    static constexpr DataPathSessionCalls kFake = {FakeFollow, FakeOpen, FakeClose};
    static constexpr DataPathOutgoingCalls kFakeOutgoing = {FakeOutgoingStart, FakeOutgoingCancel, FakeOutgoingActive};
    OnPers([] {
      msg_DataPathTestSessions(&kFake);
      msg_DataPathTestOutgoing(&kFakeOutgoing);
      msg_DataPathReset();
      msg_DataCallReset();
    });
    L().clear();
    Bodies().clear();
    tk::ClearLogs();
  }
  void TearDown() override {
    scp_tap::Taps()->posted = nullptr;
    msg_DataPathTestSessions(nullptr);
    msg_DataPathTestOutgoing(nullptr);
    CallsTest::TearDown();
  }

  // The superseded and ended call-backs of the last opened session.
  static void Supersede() {
    OnPers([] { Sess().ops->superseded(3, 4, 2, 1, 0); });
  }
  static void EndSession() {
    OnPers([] { Sess().ops->ended(3, 0, 4, 2); });
  }
  // The close that the fake held back completes.
  static void CompleteClose() {
    OnPers([] { Sess().closed(3, 4, 2, nullptr); });
  }
  // An event of the outgoing call set-up session, which is then no longer active.
  static void Tx(uint32_t event, uint32_t code = 0) {
    OnPers([event, code] {
      Pm().active = false;
      msg_DataPathTransferEvent(event, code);
    });
  }
  // Network fields on every network of the factory codeplug.
  static Rows OnNetworks(const std::vector<std::pair<uint32_t, uint32_t>>& fields) {
    Rows rows;
    for (uint16_t network = 0; network < 3; ++network)
      for (const auto& [id, value] : fields) rows[{id, network}] = value;
    return rows;
  }
  static Bytes U32s(const std::vector<uint32_t>& words) {
    Bytes b(words.size() * 4, 0);
    for (size_t i = 0; i < words.size(); ++i) Put32(&b, i * 4, words[i]);
    return b;
  }
};
