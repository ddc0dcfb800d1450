#include <algorithm>

#include "core/node_id.h"
#include "cp/audio/audio_clients.h"
#include "cp/audio/audio_profiles.h"
#include "cp/core/cp_task_test_hooks.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "platform/board/dsp_model.h"
#include "tests/cp/audio_fixture.h"
#include "tests/doubles/cp/cp_task_taps.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/radio_hw/audio_start.h"

namespace {

std::vector<uint32_t> g_codes[2];
void ClientA(uint32_t code) { g_codes[0].push_back(code); }
void ClientB(uint32_t code) { g_codes[1].push_back(code); }

struct PersSeen {
  uint16_t id;
  std::vector<uint8_t> body;
};
std::vector<PersSeen> g_pers;
void PersSink(uint16_t id, const uint8_t* body, uint32_t size) { g_pers.push_back({id, {body, body + size}}); }

std::vector<uint16_t> g_requests;
void Words(uint32_t, const uint16_t* request, const uint16_t*) { g_requests.push_back(*request); }

std::vector<uint16_t> g_routes;
void Routes(uint16_t id, const char*) { g_routes.push_back(id); }

class ClientsTest : public AudioCpTest {
 protected:
  void SetUp() override {
    AudioCpTest::SetUp();
    for (auto& c : g_codes) c.clear();
    g_pers.clear();
    g_requests.clear();
    g_routes.clear();
    pers_MessageTap(PersSink);
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    cp_RouteTap(nullptr);
    AudioCpTest::TearDown();
  }
  static uint32_t Gate14() { return cp_AudioClientsView().gate14_state; }
  static std::vector<std::vector<uint8_t>> ModeReports() {
    std::vector<std::vector<uint8_t>> out;
    for (const PersSeen& p : g_pers)
      if (p.id == CP_MSG_OUTPUT_MODE_REPORT) out.push_back(p.body);
    return out;
  }
};

// The user-14 gateway's answers: registering again in each state, another
// client, unregistering by another and by the holder, a null client.
TEST_F(ClientsTest, GatewayCodes) {
  struct Case {
    const char* what;
    std::function<void()> setup;  // on the CP task before the first registration
    uint32_t state;               // reached after it
    std::vector<uint32_t> first;  // codes of the first registration
    std::vector<uint32_t> again;  // codes of the second one
  };
  const std::vector<Case> cases = {
      // User 13 holds the output: user 14 stays requested.
      {"requested", [] { cp_HwFlagsRequest(13, 1); }, CP_GATE_REQUESTED, {}, {}},
      // The inhibit side outranks: unit 2 stays off, no grant.
      {"started", [] { cp_HwFlagsInhibit(15, 1); }, CP_GATE_STARTED, {0}, {0}},
      {"granted", [] {}, CP_GATE_GRANTED, {0, 2}, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    OnCp(c.setup);
    cp_AudioClientRegisterPost(ClientA);
    tk::RunFor(10);
    EXPECT_EQ(Gate14(), c.state);
    EXPECT_EQ(g_codes[0], c.first);
    g_codes[0].clear();
    cp_AudioClientRegisterPost(ClientA);
    tk::RunFor(10);
    EXPECT_EQ(g_codes[0], c.again);
    EXPECT_EQ(Gate14(), c.state) << "no second request";
    cp_AudioClientRegisterPost(ClientB);
    tk::RunFor(10);
    EXPECT_EQ(g_codes[1], (std::vector<uint32_t>{CP_CLIENT_REFUSED}));
    EXPECT_EQ(tk::LogCount(CP_LOG_CLIENT_OTHER), 1u);
    cp_AudioClientUnregisterPost(ClientB);
    tk::RunFor(10);
    EXPECT_EQ(g_codes[1], (std::vector<uint32_t>{CP_CLIENT_REFUSED, CP_CLIENT_NOT_HOLDER}));
    g_codes[0].clear();
    cp_AudioClientUnregisterPost(ClientA);
    tk::RunFor(10);
    EXPECT_EQ(g_codes[0], (std::vector<uint32_t>{CP_CLIENT_UNREGISTERED}));
    EXPECT_EQ(Gate14(), CP_GATE_NONE);
    EXPECT_EQ(cp_AudioArbiterView().request & (1u << 14), 0u);
    cp_AudioClientRegisterPost(nullptr);
    cp_AudioClientUnregisterPost(ClientA);
    tk::RunFor(10);
    EXPECT_EQ(tk::LogCount(CP_LOG_CLIENT_NULL), 1u);
    EXPECT_EQ(tk::LogCount(CP_LOG_CLIENT_NO_HOLDER), 1u);
  }
}

// Pre-empted by user 13 the client hears 1 and its route type is undone;
// registering again in the stopped state answers 1.
TEST_F(ClientsTest, PreemptionStopsTheClientAndUndoesItsRoutes) {
  cp_AudioClientRegisterPost(ClientA);
  tk::RunFor(10);
  EXPECT_EQ(cp_AudioClientsView().route_type_flag, 1u);
  OnCp([] { cp_HwFlagsRequest(13, 1); }, 10);
  EXPECT_EQ(g_codes[0], (std::vector<uint32_t>{0, 2, 1}));
  EXPECT_EQ(Gate14(), CP_GATE_STOPPED);
  EXPECT_EQ(cp_AudioClientsView().route_type_flag, 0u);
  EXPECT_EQ(cp_AudioArbiterView().active, cp_AudioUserRow(13)) << "the release let user 13 in";
  cp_AudioClientRegisterPost(ClientA);
  tk::RunFor(10);
  EXPECT_EQ(g_codes[0], (std::vector<uint32_t>{0, 2, 1, 1}));
}

// Output mode 1 reports its start and its end once each, 20 bytes.
TEST_F(ClientsTest, DeviceOutputModeOneReports) {
  cp_AudioOutputRegisterPost(1, ClientA);
  tk::RunFor(10);
  EXPECT_EQ(g_codes[0], (std::vector<uint32_t>{0, 2}));
  cp_AudioOutputRegisterPost(1, ClientA);  // again while granted: no second report
  tk::RunFor(10);
  OnCp([] { cp_HwFlagsRequest(3, 1); }, 10);  // pre-empted: the end
  EXPECT_EQ(g_codes[0], (std::vector<uint32_t>{0, 2, 2, 1}));
  const auto r = ModeReports();
  ASSERT_EQ(r.size(), 2u);
  const uint8_t n = sys_LocalNodeId();
  EXPECT_EQ(r[0], (std::vector<uint8_t>{n, 0, n, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(r[1], (std::vector<uint8_t>{n, 0, n, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  cp_AudioOutputUnregisterPost(ClientB);
  cp_AudioOutputUnregisterPost(ClientA);
  tk::RunFor(10);
  EXPECT_EQ(g_codes[1], (std::vector<uint32_t>{CP_CLIENT_NOT_HOLDER}));
  EXPECT_EQ(g_codes[0].back(), uint32_t{CP_CLIENT_UNREGISTERED});
  EXPECT_EQ(cp_AudioClientsView().gate1_state, CP_GATE_NONE);
  EXPECT_EQ(ModeReports().size(), 2u);
}

TEST_F(ClientsTest, RouteModeStartStopAndBlock) {
  StartAudioOnCp();  // the DSP's audio routing, as the CP start-up starts it
  cp_HwFlagsListenerAddPost(Words);
  OnCp([] { cp_AudioRouteModeStart(1); });
  EXPECT_EQ(g_requests, (std::vector<uint16_t>{0x1000}));
  EXPECT_EQ(cp_AudioRouteModeActive(), 1u);
  OnCp([] {
    cp_AudioRouteModeStop();
    cp_AudioRouteModeBlock();
    cp_AudioRouteModeStart(0);
  });
  EXPECT_EQ(cp_AudioRouteModeActive(), 0u) << "blocked";
  EXPECT_EQ(g_requests, (std::vector<uint16_t>{0x1000, 0}));
  OnCp([] {
    cp_AudioRouteModeUnblock();
    cp_AudioRouteModeMark();
  });
  EXPECT_EQ(cp_AudioRouteModeActive(), 1u) << "marked without a request";
  EXPECT_EQ(g_requests.size(), 2u);
}

// Unit 3's report enables and disables recording; the check answers 4 until
// armed.
TEST_F(ClientsTest, RecordingFollowsUnitThree) {
  OnCp([] { cp_HwFlagsRequest(0, 1); });
  EXPECT_EQ(cp_AudioClientsView().rec_enabled, 1u);
  OnCp([] { cp_HwFlagsRequest(0, 0); });
  EXPECT_EQ(cp_AudioClientsView().rec_enabled, 0u);
  uint32_t check = 0;
  OnCp([&check] { check = cp_RecordingCheck(); });
  EXPECT_EQ(check, 4u);
  OnCp([&check] {
    (void)cp_RecordingInit();
    (void)cp_RecordingArm();
    check = cp_RecordingCheck();
  });
  EXPECT_EQ(check, 1u);
  OnCp([&check] {
    cp_RecordingDisarm();
    check = cp_RecordingCheck();
  });
  EXPECT_EQ(check, 4u);
}

TEST_F(ClientsTest, HoldAndEventTimers) {
  OnCp([] { cp_Inhibit7HoldStart(0); });
  EXPECT_EQ(cp_AudioClientsView().hold_pending, 1u);
  EXPECT_FALSE(cp_AudioClientsView().hold_timer);
  OnCp([] { cp_Inhibit7HoldCommit(); });
  EXPECT_EQ(cp_AudioArbiterView().inhibit, 0x80u);
  OnCp([] {
    cp_Inhibit7Clear();
    cp_Inhibit7HoldStart(100);
  }, 130);
  EXPECT_EQ(cp_AudioClientsView().hold_pending, 0u) << "expired";
  OnCp([] { cp_Inhibit7HoldCommit(); });
  EXPECT_EQ(cp_AudioArbiterView().inhibit, 0u);
  cp_RouteTap(Routes);
  OnCp([] { cp_EventTimerStart(0); }, 50);
  EXPECT_FALSE(cp_AudioClientsView().event_timer);
  OnCp([] { cp_EventTimerStart(40); }, 60);
  EXPECT_EQ(std::count(g_routes.begin(), g_routes.end(), CP_MSG_EVENT_TIMER), 1);
}

}  // namespace

// The alert slots' profile hook: entering the special route sets request bit
// 14 and applies the slot's profile type (DSP 146 with the type's audio
// mode); leaving clears the bit.
TEST_F(ClientsTest, SpecialRouteTakesTheAlertProfile) {
  const std::pair<uint32_t, uint8_t> cases[] = {{1, 0}, {2, 1}, {5, 2}, {6, 3}};
  for (const auto& [type, mode] : cases) {
    SCOPED_TRACE(type);
    board_DspClearLogs();
    cp_AudioSpecialEnterPost(type);
    tk::RunFor(5);
    EXPECT_NE(cp_AudioArbiterView().request & (1u << 14), 0u);
    EXPECT_EQ(cp_AudioProfileView().type, type);
    std::vector<uint8_t> modes;
    for (const auto& c : board_DspCommands())
      if (c.opcode == 146 && !c.items.empty() && !c.items[0].data.empty()) modes.push_back(c.items[0].data.back());
    ASSERT_FALSE(modes.empty());
    EXPECT_EQ(modes.back(), mode);
    cp_AudioSpecialLeavePost();
    tk::RunFor(5);
    EXPECT_EQ(cp_AudioArbiterView().request & (1u << 14), 0u) << "the special route left";
  }
}
