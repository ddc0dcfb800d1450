// Accessory connection machine: the two-second start with a request kept
// and replaced, message 9's bytes, its state table cell by cell through the
// accessory's messages (the messages sent back, the status codes and event
// 0x27), a status with the reply flag answered once, link loss and the
// registration loss in linked, and a codeplug that switches it off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/fault_log.h"
#include "packet_data/accessory/acc_connection.h"
#include "packet_data/accessory/acc_link_tx.h"
#include "trunking/registration_records.h"
#include "packet_data/accessory/acc_tsbk_relay.h"
#include "packet_data/accessory/acc_units.h"
#include "serial_cmd/scp_reports_test_hooks.h"
#include "serial_cmd/scp_session_test_hooks.h"
#include "tests/packet_data/acc_fixture.h"
#include "tests/serial_cmd/scp_taps.h"
#include "trunking/trk_config.h"

namespace acc_connection_test {

// Message 9 from the accessory.
tk::Bytes ConnStatus(uint32_t mode, uint32_t kind, uint32_t state, uint32_t value, uint8_t reply) {
  uint8_t b[ACC_CONN_STATUS_BYTES];
  pd_AccConnStatusEncode(mode, kind, state, value, reply, b);
  return {b, b + sizeof b};
}
constexpr uint16_t kStatusEvent = 0x1C5C;

class AccConnectionTest : public acc_fixture::AccTest {
 protected:
  void SetUp() override {
    acc_fixture::AccTest::SetUp();
    scp_tap::Taps()->reports.clear();
  }
  // The whole start-up, the accessory waking the link at once.
  void Start(bool type6 = false) {
    Plug(type6, acc_fixture::DefaultSettings(), 1, true);
    OnCp([] { pd_AccConnStart(); });
    peer_.Wake();
    ASSERT_EQ(pd_AccConnView().state, uint32_t{ACC_CONN_STARTING});
  }
  // Start, then the two ticks, with the link up.
  void StartIdle() {
    Start();
    for (uint32_t t = 0; t < 4'000 && pd_AccConnView().linkUp == 0; t += 100) Run(100);
    Run(2'100);
    ASSERT_EQ(pd_AccConnView().state, uint32_t{ACC_CONN_IDLE});
    ASSERT_EQ(pd_AccConnView().linkUp, 1u) << int(io_LinkStats().msg_state) << " " << int(pd_AccTxView().linkUp) << " started " << int(pd_AccTxView().linkStarted) << " logged " << tk::Logged(PD_ACC_LOG_LINK_START);
    peer_.messages().clear();
  }
  static void Request(uint16_t kind) {
    static uint16_t k;
    k = kind;
    OnCp([] { pd_AccConnRequestPost(&k); });
  }
  std::vector<uint8_t> SentTypes() {
    std::vector<uint8_t> t;
    for (const auto& m : peer_.messages()) t.push_back(m.type);
    peer_.messages().clear();
    return t;
  }
  static std::vector<std::string> LinkEvents() {
    std::vector<std::string> out;
    for (const std::string& r : scp_tap::Taps()->reports)
      if (r.rfind("scp_SendEventReport(39,", 0) == 0) out.push_back(r);
    scp_tap::Taps()->reports.clear();
    return out;
  }
};

TEST_F(AccConnectionTest, ConnectionStatusGolden) {
  uint8_t b[ACC_CONN_STATUS_BYTES];
  pd_AccConnStatusEncode(2, 1, ACC_CONN_LINKED, 0x00123456, 0, b);
  EXPECT_EQ(tk::Bytes(b, b + sizeof b),
            (tk::Bytes{0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0x12, 0x34, 0x56, 0, 0, 0, 0}));
  pd_AccConnStatusEncode(3, 4, ACC_CONN_IDLE, 0xA1B2C3D4, 1, b);
  EXPECT_EQ(tk::Bytes(b, b + sizeof b),
            (tk::Bytes{0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 4, 0xA1, 0xB2, 0xC3, 0xD4, 1, 0, 0, 0}));
}

TEST_F(AccConnectionTest, TwoSecondStartKeepsTheLatestRequestForTheSecondTick) {
  RunOnTask(TASK_CP, [] { trk_ConfigSetOwnUnitId(0x654321); });  // the link identity off a trunked system
  Start();
  Request(2);
  Run(400);
  EXPECT_EQ(pd_AccConnView().pendingKind, 2u);
  Run(700);  // first tick at 1000 ms
  EXPECT_EQ(pd_AccConnView().state, uint32_t{ACC_CONN_SETTLING});
  EXPECT_TRUE(pd_AccConnView().tickExists);
  Request(1);  // replaces the kind 2
  Run(100);
  EXPECT_EQ(pd_AccConnView().pendingKind, 1u);
  EXPECT_EQ(pd_AccConnView().state, uint32_t{ACC_CONN_SETTLING});
  Run(1'100);  // second tick: idle, then the kept request
  EXPECT_FALSE(pd_AccConnView().tickExists) << "the tick is deleted after the start";
  EXPECT_EQ(pd_AccConnView().state, uint32_t{ACC_CONN_READY});
  EXPECT_EQ(pd_AccStatusCodeGet(), PD_ACC_CODE_OFFERED);
  ASSERT_FALSE(Pers(kStatusEvent).empty());
  EXPECT_EQ(LinkEvents(), (std::vector<std::string>{"scp_SendEventReport(39,0,-1)"})) << "idle reports 0";
}

TEST_F(AccConnectionTest, RequestKindsAndTheFlagsTheyClear) {
  StartIdle();
  // A refused kind still clears the accessory's ready and mode flags.
  for (uint16_t kind : {0, 3, 4, 5}) {
    Send(ACC_MSG_READINESS, {1});
    Send(ACC_MSG_CONN_STATUS, ConnStatus(2, 0, 4, 0, 0));  // both idle: no evaluation
    OnCp([] { pd_AccConnTestState(ACC_CONN_IDLE); });
    ASSERT_EQ(pd_AccConnView().peerReady, 1u);
    ASSERT_EQ(pd_AccConnView().modesAgree, 1u);
    Request(kind);
    Run(20);
    EXPECT_EQ(pd_AccConnView().peerReady, 0u) << kind;
    EXPECT_EQ(pd_AccConnView().modesAgree, 0u) << kind;
    EXPECT_EQ(pd_AccConnView().state, uint32_t{ACC_CONN_IDLE}) << "mode 2 refuses kind " << kind;
  }
  Request(2);
  Run(20);
  EXPECT_EQ(pd_AccConnView().state, uint32_t{ACC_CONN_READY});
}

// Every cell of the machine's table in mode 2, each from a fresh state: the
// state reached, the messages sent and the status code.
TEST_F(AccConnectionTest, StateTableCellByCell) {
  StartIdle();
  enum Ev { kRequest, kRestart7, kCommand, kReady20, kEvaluate };
  struct Cell {
    uint32_t from;
    Ev ev;
    uint32_t to;
    std::vector<uint8_t> sent;
    uint32_t code;  // the status code after (it starts at 0)
  };
  const std::vector<Cell> cells = {
      {0, kRequest, 0, {}, 0},  {0, kRestart7, 4, {7}, 1}, {0, kCommand, 0, {}, 0},
      {0, kReady20, 6, {9}, 0}, {0, kEvaluate, 0, {}, 0},
      {2, kRequest, 2, {}, 0},  {2, kRestart7, 2, {}, 0},  {2, kCommand, 2, {}, 0},
      {2, kReady20, 6, {9}, 0}, {2, kEvaluate, 2, {}, 0},
      {3, kRequest, 3, {}, 0},  {3, kRestart7, 3, {}, 0},  {3, kCommand, 3, {}, 0},
      {3, kReady20, 6, {9}, 0}, {3, kEvaluate, 3, {}, 0},
      {4, kRequest, 5, {9, 9, 10}, 3}, {4, kRestart7, 4, {}, 0}, {4, kCommand, 4, {}, 0},
      {4, kReady20, 6, {9}, 0}, {4, kEvaluate, 5, {9, 10}, 3},
      {5, kRequest, 5, {}, 0},  {5, kRestart7, 4, {7}, 1}, {5, kCommand, 4, {7}, 1},
      {5, kReady20, 6, {9}, 0}, {5, kEvaluate, 5, {}, 3},
      {6, kRequest, 6, {}, 0},  {6, kRestart7, 4, {7}, 1}, {6, kCommand, 4, {7}, 1},
      {6, kReady20, 6, {}, 0},  {6, kEvaluate, 5, {10}, 3},
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(std::to_string(c.from) + " event " + std::to_string(c.ev));
    static uint32_t from;
    from = c.from;
    OnCp([] {
      pd_AccStatusCodeSet(0, 0);
      pd_AccModeSet(ACC_MODE_STANDARD);
      pd_AccConnTestState(from);
    });
    Run(20);
    peer_.messages().clear();
    switch (c.ev) {
      case kRequest: Request(1); break;
      case kRestart7: peer_.Send(ACC_MSG_RESTART, {}); break;
      case kCommand: OnCp([] { pd_AccRestartCommandPost(); }); break;
      case kReady20: peer_.Send(ACC_MSG_READY, {}); break;
      case kEvaluate: OnCp([] { pd_AccConnEvaluate(); }); break;
    }
    Run(60);
    EXPECT_EQ(pd_AccConnView().state, c.to);
    EXPECT_EQ(SentTypes(), c.sent);
    EXPECT_EQ(pd_AccStatusCodeGet(), c.code);
  }
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

// The start-up tick's column: in 0 and 4 a fault is logged and nothing
// changes (the tick keeps running); in 5 the tick is deleted.
TEST_F(AccConnectionTest, TickColumn) {
  Start();
  Run(500);  // half-way to the first tick
  struct Cell {
    uint32_t state;
    bool logged;
    bool tickAfter;
  };
  for (const Cell& c : std::vector<Cell>{{0, true, true}, {4, true, true}, {5, false, false}}) {
    SCOPED_TRACE(c.state);
    static uint32_t state;
    state = c.state;
    OnCp([] { pd_AccConnTestState(state); });
    tk::ClearLogs();
    Run(1'000);  // one tick
    EXPECT_EQ(pd_AccConnView().state, c.state);
    EXPECT_EQ(tk::Logged(PD_ACC_LOG_CONN_TICK), c.logged);
    EXPECT_EQ(pd_AccConnView().tickExists, c.tickAfter);
  }
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

TEST_F(AccConnectionTest, LinkedAndIdleReportEvent27) {
  StartIdle();
  LinkEvents();
  Send(ACC_MSG_READY, {});
  EXPECT_EQ(pd_AccConnView().state, uint32_t{ACC_CONN_LINKED}) << "20 in idle links without a readiness check";
  EXPECT_EQ(pd_AccConfigView()->inputs.linkUp, 1u);
  Send(ACC_MSG_RESTART, {});
  EXPECT_EQ(pd_AccConnView().state, uint32_t{ACC_CONN_IDLE});
  EXPECT_EQ(LinkEvents(),
            (std::vector<std::string>{"scp_SendEventReport(39,1,-1)", "scp_SendEventReport(39,0,-1)"}));
}

TEST_F(AccConnectionTest, StatusWithReplyFlagAnsweredOnceAndIdleStatusNotEvaluated) {
  RunOnTask(TASK_CP, [] { trk_ConfigSetOwnUnitId(0x654321); });  // the link identity off a trunked system
  StartIdle();
  // Both idle: answered (reply flag) but no evaluation.
  Send(ACC_MSG_CONN_STATUS, ConnStatus(2, 0, 4, 0x77, 1));
  auto status = peer_.Take(ACC_MSG_CONN_STATUS);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->payload, ConnStatus(2, 0, ACC_CONN_IDLE, 0x654321, 0)) << "answered without asking again";
  EXPECT_TRUE(SentTypes().empty()) << "answered once";
  EXPECT_EQ(pd_AccConnView().state, uint32_t{ACC_CONN_IDLE});
  EXPECT_EQ(pd_AccConfigView()->peerValue, 0x77u);
  EXPECT_EQ(pd_AccConnView().modesAgree, 1u);
  // Without the flag: nothing sent back.
  Send(ACC_MSG_CONN_STATUS, ConnStatus(2, 0, 4, 0x77, 0));
  EXPECT_TRUE(SentTypes().empty());
}

TEST_F(AccConnectionTest, ReadyWhenEveryInputHoldsThenLinkDownTearsDown) {
  StartIdle();
  // Operating mode 1 (kind 1 tracked): network ready, kind acceptable.
  OnCp([] { pd_AccOperatingModeChanged(1, 1); });
  Send(ACC_MSG_CONN_STATUS, ConnStatus(2, 0, 5, 0, 0));
  EXPECT_EQ(pd_AccConnView().state, uint32_t{ACC_CONN_READY});
  peer_.messages().clear();
  Send(ACC_MSG_READINESS, {1});
  EXPECT_TRUE(peer_.Expect(ACC_MSG_READY, {})) << "both ready: 20 offered";
  Send(ACC_MSG_READY, {});
  ASSERT_EQ(pd_AccConnView().state, uint32_t{ACC_CONN_LINKED});
  // The link goes down: peerReady cleared, linked falls back to ready.
  OnCp([] {
    const uint8_t down = 0;
    pd_AccLinkStateListener(&down);
  });
  Run(20);
  EXPECT_EQ(pd_AccConnView().peerReady, 0u);
  EXPECT_EQ(pd_AccConnView().state, uint32_t{ACC_CONN_READY});
  EXPECT_EQ(pd_AccConfigView()->inputs.linkUp, 0u);
}

TEST_F(AccConnectionTest, LosingTheRegistrationOnATrunkedModeDropsLinkedToReady) {
  StartIdle();
  RunOnTask(TASK_PERS, [] { pd_AccRegistrationListenerAdd(nullptr); });
  OnCp([] {
    cp_SharedStateModify()->NetworkType = 3;
    pd_AccOperatingModeChanged(3, 3);  // trunked: network ready, kind 3 acceptable
  });
  RunOnTask(TASK_PERS, [] {
    RegistrationRecord r{};
    r.regField0 = 7;
    r.regField1 = 2;
    r.regUnitId = 0x1234;
    trk_PostRegistration(&r);
  });
  Run(40);
  ASSERT_EQ(pd_AccConnView().registered, 1u);
  EXPECT_EQ(pd_AccConnView().regFirst, 7u);
  Send(ACC_MSG_CONN_STATUS, ConnStatus(2, 0, 5, 0, 0));
  Send(ACC_MSG_READINESS, {1});
  Send(ACC_MSG_READY, {});
  ASSERT_EQ(pd_AccConnView().state, uint32_t{ACC_CONN_LINKED});
  peer_.messages().clear();
  // Lost, and the site table does not hold the last pair: not registered.
  RunOnTask(TASK_PERS, [] { trk_PostRegistrationLost(0); });
  Run(40);
  EXPECT_EQ(pd_AccConnView().registered, 0u);
  EXPECT_EQ(pd_AccConnView().state, uint32_t{ACC_CONN_READY});
  EXPECT_TRUE(peer_.Expect(ACC_MSG_READINESS, {0}));
}

TEST_F(AccConnectionTest, SwitchedOffByTheCodeplugStaysOff) {
  Plug(false);  // the factory's 0x12211 is 0
  OnCp([] { pd_AccConnStart(); });
  Run(2'200);
  EXPECT_EQ(pd_AccConnView().state, uint32_t{ACC_CONN_OFF});
  EXPECT_EQ(pd_AccConnView().enabled, 0u);
  EXPECT_EQ(pd_AccTxView().linkStarted, 0u) << "the link is not started";
  EXPECT_FALSE(tk::Logged(PD_ACC_LOG_CONN_NO_FIELD));
}

}  // namespace acc_connection_test

namespace acc_connection_test {

// The accessory on port 0 with a type-6 network (mode 3) from the start to
// the attach and back, on the virtual clock.
TEST_F(AccConnectionTest, Mode3EndToEnd) {
  acc_fixture::Settings s = acc_fixture::DefaultSettings();
  s[PD_ACC_FIELD_SETTING32] = 0;
  Plug(true, s, 1, true);
  OnCp([] { pd_AccConnStart(); });
  peer_.Wake();
  for (uint32_t t = 0; t < 4'000 && pd_AccConnView().linkUp == 0; t += 100) Run(100);
  Run(2'100);
  ASSERT_EQ(pd_AccConnView().state, uint32_t{ACC_CONN_IDLE});
  ASSERT_EQ(pd_AccModeGet(), ACC_MODE_TYPE6);
  acc_fixture::g_pers.clear();
  // A connection request of kind 2: offered, status code 3.
  Request(2);
  Run(40);
  EXPECT_EQ(pd_AccConnView().state, uint32_t{ACC_CONN_READY});
  auto codes = [] {
    std::vector<uint32_t> c;
    for (const auto& b : Pers(kStatusEvent))
      if (sys_GetBe32(b.data() + 4) == PD_ACC_STATUS_CATEGORY) c.push_back(sys_GetBe32(b.data() + 8));
    return c;
  };
  EXPECT_EQ(codes(), std::vector<uint32_t>{3});
  // The accessory's status (mode 3, kind 1), then its ready: linked, the
  // network attach runs and attaches at once (setting32 0).
  Send(ACC_MSG_CONN_STATUS, ConnStatus(3, 1, 5, 0x99, 0));
  Send(ACC_MSG_READY, {});
  EXPECT_EQ(pd_AccConnView().state, uint32_t{ACC_CONN_LINKED});
  EXPECT_EQ(pd_AccAttachView().state, uint32_t{PD_ACC_ATTACH_ATTACHED});
  EXPECT_EQ(codes(), (std::vector<uint32_t>{3, 2, 0}));
  bool attached = false;
  for (const std::string& r : scp_tap::Taps()->reports) attached = attached || r == "scp_SendEventReport(43,1,-1)";
  EXPECT_TRUE(attached) << "event 0x2B with 1";
  // A unit's registration request heard on air is relayed (17); the
  // accessory's network accepts it (16) and the unit table holds it.
  peer_.messages().clear();
  static TrkEvent e;
  e = {};
  const uint8_t req[10] = {0xAC, 0, 0, 0, 0, 0x01, 0x23, 0, 0, 0x42};
  trk_EventWrite(&e, TRK_EV_ID, 4, 0x2C);
  for (int i = 0; i < 10; ++i) e.bytes[TRK_EV_RAW + i] = req[i];
  OnCp([] { pd_AccTsbkEventMode3(&e); });
  Run(40);
  auto relayed = peer_.Take(ACC_MSG_TSBK_B);
  ASSERT_TRUE(relayed.has_value());
  EXPECT_EQ(relayed->payload[3], 0x42);
  tk::Bytes answer = acc_fixture::Be32(0x42);
  for (uint8_t o : {0xAC, 0, 0x00, 0x01, 0, 0, 0x42, 0, 0, 0x42}) answer.push_back(o);
  answer.push_back(0);
  answer.push_back(0);
  Send(ACC_MSG_TSBK_A, answer);
  ASSERT_GE(pd_AccUnitFind(0x42), 0);
  EXPECT_EQ(pd_AccUnitGet(static_cast<uint16_t>(pd_AccUnitFind(0x42))).state, uint32_t{ACC_UNIT_REGISTERED});
  // The link goes down: back to ready, the network attach torn down.
  OnCp([] {
    const uint8_t down = 0;
    pd_AccLinkStateListener(&down);
  });
  Run(40);
  EXPECT_EQ(pd_AccConnView().state, uint32_t{ACC_CONN_READY});
  EXPECT_EQ(pd_AccAttachView().state, uint32_t{PD_ACC_ATTACH_OFF});
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

TEST_F(AccConnectionTest, Mode3OperatingKindOutsideTheTableIsNotTaken) {
  Plug(true, acc_fixture::DefaultSettings(), 1, true);
  OnCp([] { pd_AccConnStart(); });
  peer_.Wake();
  Run(2'100);
  Send(ACC_MSG_CONN_STATUS, ConnStatus(3, 2, 5, 0, 0));
  EXPECT_TRUE(tk::Logged(PD_ACC_LOG_CONN_KIND));
  Send(ACC_MSG_READY, {});
  EXPECT_EQ(pd_AccConnView().operatingKind, 0u);
  EXPECT_EQ(tk::LastFatal(), nullptr) << "an accessory's kind 2 must not stop the radio";
}

}  // namespace acc_connection_test
