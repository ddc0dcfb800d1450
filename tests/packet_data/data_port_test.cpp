// The serial data port's slots on a radio started on the factory codeplug
// (the data port enabled, OTAP profile 7) with a recording PPP layer in
// place of lwIP's: logical port 1 given to the data port owner, the slot's
// life through every row of its lifecycle, the events its listeners hear,
// the 0x1CF7 reports the PERS task receives and the bearer notices over-the-
// air programming is sent.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/bitfield.h"
#include "drivers/serial_port_manager.h"
#include "otap/otap_entity.h"
#include "packet_data/data_port/data_port.h"
#include "packet_data/data_port/serial_transport.h"
#include "pers/core/pers_routing.h"
#include "platform/board/serial_block.h"
#include "radio_hw/event_listeners.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/otap/otap_bearers.h"
#include "tests/storage/codeplug_build.h"

namespace data_port_test {

using Bytes = std::vector<uint8_t>;
using Rows = std::map<std::pair<uint32_t, uint16_t>, uint32_t>;

// The recording PPP layer: units are numbered in opening order.
struct FakeUnit {
  int number;
};
struct FakePpp {
  std::vector<std::string> calls;
  std::vector<FakeUnit*> units;
  bool open_fails = false;
};
FakePpp g_ppp;

FakeUnit* Fake(PdPppUnit* u) { return reinterpret_cast<FakeUnit*>(u); }
std::string Name(PdPppUnit* u) { return std::to_string(Fake(u)->number); }

PdPppUnit* FakeOpen(IoDevice*, uint32_t local, uint32_t peer, uint8_t default_route, uint32_t echo_s) {
  char text[80];
  std::snprintf(text, sizeof text, "open %08x %08x %u %u", local, peer, default_route, echo_s);
  g_ppp.calls.push_back(text);
  if (g_ppp.open_fails) return nullptr;
  g_ppp.units.push_back(new FakeUnit{static_cast<int>(g_ppp.units.size()) + 1});
  return reinterpret_cast<PdPppUnit*>(g_ppp.units.back());
}
void FakeInput(PdPppUnit* u, const uint8_t*, uint32_t length) {
  g_ppp.calls.push_back("input " + Name(u) + " " + std::to_string(length));
}
int32_t FakeClose(PdPppUnit* u, uint8_t hangup) {
  g_ppp.calls.push_back((hangup != 0 ? "hang-up " : "close ") + Name(u));
  return 0;
}
bool FakeFree(PdPppUnit* u) {
  g_ppp.calls.push_back("free " + Name(u));
  return true;
}
void FakeRelease(PdPppUnit* u) { g_ppp.calls.push_back("release " + Name(u)); }
constexpr PdPppLayer kFakeLayer = {FakeOpen, FakeInput, FakeClose, FakeFree, FakeRelease};

std::vector<uint32_t> g_events;
void HearEvent(uint32_t code) {
  if (code >= PD_EVENT_RESTART && code <= PD_EVENT_LINK_UP) g_events.push_back(code);
}
std::vector<Bytes> g_reports;  // whole 24-byte messages
std::vector<std::string> g_owner;
void Owner(uint8_t port, uint8_t up) { g_owner.push_back(std::to_string(port) + " " + std::to_string(up)); }

constexpr uint8_t kSlotPort = 1;
constexpr uint32_t kSlotController = 0;  // UART channel 1
constexpr uint32_t kSlotRadio = 0xC0A80701;
constexpr uint32_t kSlotPeer = 0xC0A80702;
// The address block lwIP's adapter builds: own, peer, netmask, two DNS.
const Bytes kBlock = {0xC0, 0xA8, 7, 1, 0xC0, 0xA8, 7, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};

class DataPortTest : public tk::MachineTest {
 protected:
  void Boot(Rows rows = {}) {
    rows.emplace(std::make_pair(PD_FIELD_ENABLE, uint16_t{0}), 1u);
    rows.emplace(std::make_pair(PD_FIELD_OTAP_ENABLE, uint16_t{0}), 1u);
    rows.emplace(std::make_pair(PD_FIELD_OTAP_PROFILE, uint16_t{0}), 7u);
    rows.emplace(std::make_pair(PD_FIELD_RATE, uint16_t{0}), 2u);
    BootAsInTheField(rows);
    ASSERT_FALSE(HasFatalFailure());
    for (FakeUnit* u : g_ppp.units) delete u;
    g_ppp = {};
    g_events.clear();
    g_reports.clear();
    g_owner.clear();
    pd_PppLayerSet(&kFakeLayer);
    board_SerialSetInstant(true);
    RunOnTask(TASK_PERS, [] { (void)path_AddEventListener(HearEvent); });
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      if (id != PD_MSG_LINK_STATE) return;
      Bytes m(8, 0);
      m.insert(m.end(), b, b + n);
      g_reports.push_back(m);
    });
    otap_bearers::Fresh();
    tk::ClearLogs();
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    pd_PppLayerSet(nullptr);
    for (FakeUnit* u : g_ppp.units) delete u;
    g_ppp = {};
    tk::MachineTest::TearDown();
  }
  static void Attach() {
    io_PortPostAssign(kSlotPort, PD_PORT_OWNER, &pd_PortOwnerOps);
    tk::RunFor(50);
  }
  static void TakeAway() {
    io_PortPostEvent(kSlotPort);
    tk::RunFor(50);
  }
  static PdPppUnit* Unit() { return pd_DataPortSlot(kSlotPort)->unit; }
  static uint32_t State() { return pd_DataPortSlot(kSlotPort)->state; }
  static void Status(PdPppUnit* unit, uint32_t code, const Bytes* block = nullptr) {
    RunOnTask(TASK_CP, [&] { pd_PppLinkStatus(unit, code, block != nullptr ? block->data() : nullptr); });
    tk::RunFor(50);
  }
  // The up flags of the reports received since the last call.
  static std::vector<uint32_t> Reports() {
    std::vector<uint32_t> up;
    for (const Bytes& m : g_reports) up.push_back(sys_GetBe32(m.data() + 12));
    g_reports.clear();
    return up;
  }
  static std::vector<uint32_t> Events() {
    auto e = g_events;
    g_events.clear();
    return e;
  }
  static std::vector<std::string> Ppp() {
    auto c = g_ppp.calls;
    g_ppp.calls.clear();
    return c;
  }
  // The OTAP entity's bearers after the notices the data port posted.
  static std::vector<std::string> Bearer() { return otap_bearers::Listed(); }
  static Bytes Line() {
    Bytes b(board_SerialSentPending(kSlotController));
    b.resize(board_SerialTake(kSlotController, b.data(), b.size()));
    return b;
  }
};

using Strings = std::vector<std::string>;
using Words = std::vector<uint32_t>;

TEST_F(DataPortTest, ALinkComesUpGoesDownAndReturnsToNegotiationOnTheSamePort) {
  Boot();
  ASSERT_TRUE(pd_DataPortInitialised());
  EXPECT_EQ(pd_DataPortOtapProfile(), 7u);
  Attach();
  EXPECT_EQ(State(), PD_SLOT_NEGOTIATING);
  EXPECT_EQ(Ppp(), Strings{"open 00000000 c0a80702 0 0"}) << "the factory's own address 0.0.0.0: asked";
  EXPECT_NE(pd_DataPortSlot(kSlotPort)->clientDetect, nullptr);
  PdPppUnit* first = Unit();

  Status(first, PD_PPP_NONE, &kBlock);
  EXPECT_EQ(State(), PD_SLOT_UP);
  EXPECT_EQ(pd_DataPortSlot(kSlotPort)->clientDetect, nullptr) << "the handshake objects go with negotiation";
  EXPECT_EQ(Events(), (Words{PD_EVENT_PPP_UP, PD_EVENT_LINK_UP}));
  EXPECT_EQ(Reports(), Words{1});
  EXPECT_EQ(Bearer(), Strings{"c0a80701 0 1500 4800 15 7"});

  // lwIP reports the end of an up link once, with the unit dead: down, then
  // at once back to negotiation with a new unit; the dead one is freed first.
  Status(first, PD_PPP_CONNECT);
  EXPECT_EQ(State(), PD_SLOT_NEGOTIATING);
  EXPECT_EQ(Events(), (Words{PD_EVENT_CONNECT_FAILED, PD_EVENT_RESTART}));
  EXPECT_EQ(Reports(), (Words{0, 0}));
  EXPECT_TRUE(Bearer().empty()) << "the bearer went down";
  EXPECT_EQ(Ppp(), (Strings{"free 1", "open 00000000 c0a80702 0 0"}));
  EXPECT_NE(Unit(), first);
}

TEST_F(DataPortTest, StatusCodesRaiseTheirEventsAndNegotiationFailuresRestart) {
  Boot();
  Attach();
  struct Case {
    uint32_t code;
    Words events;
    bool restarts;
  };
  const Case cases[] = {
      {PD_PPP_CONNECT, {PD_EVENT_CONNECT_FAILED, PD_EVENT_RESTART}, true},
      {PD_PPP_PEERDEAD, {PD_EVENT_CONNECT_FAILED, PD_EVENT_RESTART}, true},
      {PD_PPP_AUTHFAIL, {PD_EVENT_AUTH_FAILED, PD_EVENT_RESTART}, true},
      {PD_PPP_PROTOCOL, {PD_EVENT_PROTOCOL_FAILED, PD_EVENT_RESTART}, true},
      {PD_PPP_OPEN, {PD_EVENT_RESTART}, true},
      {PD_PPP_USER, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    (void)Ppp();
    PdPppUnit* before = Unit();
    Status(before, c.code);
    EXPECT_EQ(Events(), c.events);
    EXPECT_EQ(Reports(), Words{0});
    EXPECT_TRUE(Bearer().empty()) << "no bearer was up";
    EXPECT_EQ(State(), PD_SLOT_NEGOTIATING);
    EXPECT_EQ(Unit() != before, c.restarts);
  }
  // A status for a unit no slot holds: its event and a report of 0 only.
  Status(reinterpret_cast<PdPppUnit*>(&g_ppp), PD_PPP_CONNECT);
  EXPECT_EQ(Events(), Words{PD_EVENT_CONNECT_FAILED});
  EXPECT_EQ(Reports(), Words{0});
  EXPECT_EQ(State(), PD_SLOT_NEGOTIATING);
}

TEST_F(DataPortTest, TheReportCarriesTheConfiguredPeerAddressBigEndian) {
  Boot();
  Attach();
  Status(Unit(), PD_PPP_NONE, &kBlock);
  ASSERT_EQ(g_reports.size(), 1u);
  const Bytes& m = g_reports[0];
  ASSERT_EQ(m.size(), PD_LINK_STATE_SIZE);
  EXPECT_EQ(Bytes(m.begin() + 12, m.end()), (Bytes{0, 0, 0, 1, 0, 0, 0, 1, 0xC0, 0xA8, 7, 2}));
  EXPECT_EQ(m[8], m[10]) << "sender and receiver are the local node";
  g_reports.clear();
  RunOnTask(TASK_PERS, [] { pd_LinkStateReportDown(); });
  tk::RunFor(20);
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(Bytes(g_reports[0].begin() + 12, g_reports[0].end()), (Bytes{0, 0, 0, 0, 0, 0, 0, 1, 0xC0, 0xA8, 7, 2}));
}

TEST_F(DataPortTest, TakingThePortAwayHangsUpOrClosesOnCpAndDetaches) {
  Boot();
  struct Case {
    const char* name;
    bool up;
    const char* call;
  };
  const Case cases[] = {{"negotiating", false, "close"}, {"up", true, "hang-up"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Attach();
    if (c.up) Status(Unit(), PD_PPP_NONE, &kBlock);
    const std::string n = Name(Unit());
    (void)Ppp();
    TakeAway();
    EXPECT_EQ(State(), PD_SLOT_IDLE);
    EXPECT_EQ(pd_DataPortSlot(kSlotPort)->port, PD_SLOT_NO_PORT);
    EXPECT_EQ(pd_DataPortSlot(kSlotPort)->unit, nullptr);
    EXPECT_EQ(pd_DataPortSlot(kSlotPort)->clientDetect, nullptr);
    EXPECT_EQ(Ppp(), (Strings{std::string(c.call) + " " + n, "release " + n}));
  }
}

TEST_F(DataPortTest, UpAndDownNoticesFollowTheOtapSettingAndTheLineRate) {
  struct Case {
    const char* name;
    uint32_t otap;
    uint32_t rate;
    Strings bearer;
  };
  const Case cases[] = {
      {"code 2", 1, 2, {"c0a80701 0 1500 4800 15 7"}},
      {"code 0", 1, 0, {"c0a80701 0 1500 1200 15 7"}},
      {"code 12", 1, 12, {"c0a80701 0 1500 1200 15 7"}},
      {"OTAP off", 0, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Boot({{{PD_FIELD_OTAP_ENABLE, 0}, c.otap}, {{PD_FIELD_RATE, 0}, c.rate}});
    Attach();
    Status(Unit(), PD_PPP_NONE, &kBlock);
    EXPECT_EQ(Bearer(), c.bearer);
    EXPECT_EQ(Reports(), Words{1}) << "the report goes either way";
    pd_PppLayerSet(nullptr);
    tk::MachineReset();
  }
}

TEST_F(DataPortTest, LineRatesOfTheRateCodes) {
  const uint32_t want[] = {1200, 2400, 4800, 9600, 14400, 19200, 28800, 115200, 38400, 56000, 230400, 460800, 1200};
  for (uint32_t code = 0; code < 13; ++code) EXPECT_EQ(pd_LineRate(code), want[code]) << code;
  EXPECT_EQ(pd_LineRate(0xFFFFFFFF), 1200u);
}

TEST_F(DataPortTest, AMetricForTheSlotsPeerAnnouncesTheBearerAgainWithIt) {
  Boot();
  Attach();
  Status(Unit(), PD_PPP_NONE, &kBlock);
  ASSERT_EQ(Bearer(), Strings{"c0a80701 0 1500 4800 15 7"});
  RunOnTask(TASK_CP, [] {
    pd_MetricListener(0x0A000001, 3);  // another peer: nothing
    pd_MetricListener(kSlotPeer, 5);
  });
  tk::RunFor(20);
  EXPECT_EQ(Bearer(), Strings{"c0a80701 0 1500 4800 5 7"}) << "announced again with the new metric";
}

TEST_F(DataPortTest, QuietModeRaisesNothingAndASecondStartOnlyChangesQuiet) {
  Boot({{{PD_FIELD_ENABLE, 0}, 0}});
  EXPECT_FALSE(pd_DataPortInitialised()) << "disabled: the PERS start leaves the port alone";
  RunOnTask(TASK_PERS, [] { pd_PortShutdown(); });
  tk::RunFor(20);
  EXPECT_TRUE(Events().empty()) << "a power-down of a port that never started marks nothing";
  Attach();
  EXPECT_TRUE(Ppp().empty()) << "an attached port never negotiates";
  TakeAway();
  RunOnTask(TASK_PERS, [] { pd_PortInit(Owner, 1); });
  ASSERT_TRUE(pd_DataPortInitialised()) << "quiet: the enable flag is not needed";
  EXPECT_EQ(pd_DataPortOtapProfile(), PD_OTAP_PROFILE_NONE);
  Attach();
  Status(Unit(), PD_PPP_NONE, &kBlock);
  EXPECT_EQ(State(), PD_SLOT_UP);
  EXPECT_EQ(g_owner, Strings{"1 1"});
  Status(Unit(), PD_PPP_CONNECT);
  EXPECT_TRUE(Events().empty());
  EXPECT_TRUE(Reports().empty());
  EXPECT_TRUE(Bearer().empty());
  // A second start keeps the slots and only switches quiet off.
  RunOnTask(TASK_PERS, [] { pd_PortInit(nullptr, 0); });
  EXPECT_EQ(State(), PD_SLOT_NEGOTIATING);
  Status(Unit(), PD_PPP_PROTOCOL);
  EXPECT_EQ(Events(), (Words{PD_EVENT_PROTOCOL_FAILED, PD_EVENT_RESTART}));
}

TEST_F(DataPortTest, AQuietStartOverARunningPortWithdrawsTheProfileAndKeepsTheLink) {
  Boot();
  Attach();
  Status(Unit(), PD_PPP_NONE, &kBlock);
  (void)Bearer();
  (void)Events();
  (void)Reports();
  RunOnTask(TASK_PERS, [] { pd_PortInit(Owner, 1); });
  EXPECT_EQ(pd_DataPortOtapProfile(), PD_OTAP_PROFILE_NONE);
  EXPECT_EQ(State(), PD_SLOT_UP);
  Status(Unit(), PD_PPP_CONNECT);
  EXPECT_EQ(State(), PD_SLOT_NEGOTIATING);
  EXPECT_EQ(Bearer(), Strings{"c0a80701 0 1500 4800 15 7"}) << "no bearer down once the profile is gone";
  EXPECT_TRUE(Events().empty());
  EXPECT_TRUE(Reports().empty());
}

TEST_F(DataPortTest, PowerDownClosesUpLinksAndLaterStartsDoNothing) {
  Boot();
  Attach();
  Status(Unit(), PD_PPP_NONE, &kBlock);
  const std::string n = Name(Unit());
  (void)Ppp();
  (void)Events();
  RunOnTask(TASK_PERS, [] { pd_PortShutdown(); });
  tk::RunFor(50);
  EXPECT_EQ(State(), PD_SLOT_CLOSING);
  EXPECT_EQ(Ppp(), Strings{"close " + n});
  EXPECT_FALSE(pd_DataPortInitialised());
  // The other (idle) slots were marked for a start, which never comes.
  EXPECT_EQ(pd_DataPortSlot(2)->state, PD_SLOT_START_PENDING);
  RunOnTask(TASK_CP, [] { pd_SlotStart(2); });
  EXPECT_TRUE(Ppp().empty());
  Status(Unit(), PD_PPP_USER);
  EXPECT_EQ(State(), PD_SLOT_CLOSING) << "the radio's own close changes nothing";
}

TEST_F(DataPortTest, AFailedOpenStaysStartPendingUntilThePortComesBack) {
  Boot();
  g_ppp.open_fails = true;
  Attach();
  EXPECT_EQ(State(), PD_SLOT_START_PENDING);
  EXPECT_EQ(Unit(), nullptr);
  EXPECT_TRUE(tk::Logged(PD_SLOT_LOG_OPEN_FAILED));
  TakeAway();
  EXPECT_EQ(State(), PD_SLOT_IDLE);
  g_ppp.open_fails = false;
  (void)Ppp();
  Attach();
  EXPECT_EQ(State(), PD_SLOT_NEGOTIATING);
  EXPECT_EQ(Ppp(), Strings{"open 00000000 c0a80702 0 0"}) << "no close of a unit that never was";
}

// A unit that goes back to the pool starts every attached slot whose open
// failed again; slots that negotiate or are idle are left alone.
TEST_F(DataPortTest, AFailedOpenIsStartedAgainWhenAUnitGoesBackToThePool) {
  Boot();
  g_ppp.open_fails = true;
  Attach();
  ASSERT_EQ(State(), PD_SLOT_START_PENDING);
  g_ppp.open_fails = false;
  (void)Ppp();
  RunOnTask(TASK_CP, [] { pd_PppUnitFreed(); });
  tk::RunFor(50);
  EXPECT_EQ(State(), PD_SLOT_NEGOTIATING);
  EXPECT_EQ(Ppp(), Strings{"open 00000000 c0a80702 0 0"});
  RunOnTask(TASK_CP, [] { pd_PppUnitFreed(); });
  tk::RunFor(50);
  EXPECT_TRUE(Ppp().empty()) << "a negotiating slot is not started again";
  EXPECT_EQ(pd_DataPortSlot(2)->state, PD_SLOT_IDLE) << "an idle slot stays idle";
}

TEST_F(DataPortTest, ANegotiatingSlotHandsBytesToPppThenAnswersTheProbes) {
  Boot();
  Attach();
  (void)Ppp();
  (void)Line();
  const std::string probe = "ATDT123\rCLIENT";
  board_SerialFeed(kSlotController, reinterpret_cast<const uint8_t*>(probe.data()), probe.size());
  tk::RunFor(200);
  const Bytes line = Line();
  // The cable word detector sees the block before the modem emulator.
  EXPECT_EQ(std::string(line.begin(), line.end()), "CLIENTSERVERCONNECT 4800\r");
  ASSERT_FALSE(g_ppp.calls.empty());
  EXPECT_EQ(g_ppp.calls[0].rfind("input 1 ", 0), 0u);
}

}  // namespace data_port_test
