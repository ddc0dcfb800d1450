// The trunking core in a whole radio on the factory codeplug with the P25
// site model on the air, alternate state. The test plays the parts of the
// hunt controller and the trunking operation, which are not built yet: it
// asks for the network change and the control channel tune, posts the
// status reports, and keeps the operation idle. Followed from the trunked
// channel's selection to the control channel (hunt 1, then 2 at the first
// signalling block, the site taken and reported, the quality window full),
// a traffic request for a scripted group call (hunt 3, then 4 with its voice,
// the network's release back to the control channel), and the control
// channel falling silent (hunt 0 after the supervision and hold times, the
// loss told to the roaming module, the hunt restarted).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cp/core/shared_state.h"
#include "cp/network/network_record.h"
#include "pers/core/pers_routing.h"
#include "platform/board/dsp_model.h"
#include "platform/board/p25_site_model.h"
#include "platform/board/rf_fpga_model.h"
#include "serial_cmd/scp_inband_standins.h"
#include "tests/trunking/hunt_tap.h"
#include "tests/p25/alternate_fixture.h"
#include "trunking/trk_channel_requests.h"
#include "trunking/trk_config.h"
#include "trunking/channel_table.h"
#include "trunking/trk_hunt_standins.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_iden.h"
#include "trunking/trk_network_setup.h"
#include "trunking/trk_override_standins.h"
#include "trunking/trk_quality.h"
#include "trunking/trk_test_standins.h"
#include "trunking/trk_traffic_clients.h"
#include "trunking/trk_admission.h"

namespace {

using Strings = std::vector<std::string>;

constexpr uint16_t kCallGroup = 0x0456;
constexpr p25model::Channel kCallChannel = {1, 240};

// What the PERS task was sent: network answers and site reports (bytes).
std::vector<uint16_t> g_network_answers;
std::vector<std::vector<uint8_t>> g_site_reports;
// Hunt states as the hunt listener heard them.
std::vector<uint32_t> g_hunt_states;
// What the traffic client was told.
Strings g_client_heard;

const TrafficClientOps kClient{
    [](const TrafficStatus* s) {
      g_client_heard.push_back("status " + std::to_string(s->klass) + " " + std::to_string(s->code) + " " +
                               std::to_string(s->value));
    },
    [](const TrafficResult* r) {
      g_client_heard.push_back("result " + std::to_string(r->klass) + " " + std::to_string(r->code));
    },
    [](const uint8_t* released) { g_client_heard.push_back("ended " + std::to_string(*released)); }};

const TrkHuntListenerRequest kHuntListener{0, [](const HuntNotice* n) { g_hunt_states.push_back(n->state); }};

bool Called(const std::string& name) {
  const Strings& calls = trk_HuntStandinsFake()->calls;
  return std::find(calls.begin(), calls.end(), name) != calls.end();
}

uint64_t NowMs() { return kern_Now() / KERN_COUNTS_PER_MS; }

// The last n calls the hunt's stand-ins recorded.
Strings LastCalls(size_t n) {
  const Strings& calls = trk_HuntStandinsFake()->calls;
  return Strings(calls.end() - static_cast<std::ptrdiff_t>(std::min(n, calls.size())), calls.end());
}

class TrunkingEndToEndTest : public AlternateStateTest {
 protected:
  void SetUp() override {
    AlternateStateTest::SetUp();
    g_network_answers.clear();
    g_site_reports.clear();
    g_hunt_states.clear();
    g_client_heard.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* bytes, uint32_t size) {
      if (id == TRK_MSG_NETWORK_ACCEPTED || id == TRK_MSG_NETWORK_REFUSED) g_network_answers.push_back(id);
      if (id == TRK_MSG_SITE_RANKING) g_site_reports.emplace_back(bytes, bytes + size);
    });
    trk_HuntStandinsTestReset();
    HuntTapInto(*trk_HuntStandinsFake());
    // The trunked channel table empty (an earlier test may have filled it).
    RunOnTask(TASK_CP, [] { trk_ChannelTableReset(); });
    scp_ReportFake()->lines.clear();
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    scp_InbandFake()->session = nullptr;
    board_P25SiteOff();
    AlternateStateTest::TearDown();
  }
};

TEST_F(TrunkingEndToEndTest, TrunkedSelectionReachesTheHuntAndItsNetworkChangeTellsPers) {
  SendSelect(2);  // the trunked channel
  tk::RunFor(50);
  const Strings& calls = trk_HuntStandinsFake()->calls;
  EXPECT_TRUE(Called("trk_HuntSelectChannel 2 2")) << ::testing::PrintToString(calls);

  // The hunt controller asks for the network change of network 2 itself.
  tk::RunFor(20);
  EXPECT_EQ(g_network_answers, std::vector<uint16_t>{TRK_MSG_NETWORK_ACCEPTED});
}

// From the trunked selection to the control channel, a group call on a
// traffic channel and back, and the silent control channel.
TEST_F(TrunkingEndToEndTest, ControlChannelTrafficCallAndSilence) {
  const P25SiteScenario site = board_P25SiteDefaultScenario();
  board_P25SiteOn(site);
  board_P25SiteScriptCall({kCallChannel, kCallGroup, 0x123456, 2});
  static int session;  // any session: the reports only need one to exist
  scp_InbandFake()->session = reinterpret_cast<ScpSession*>(&session);
  trk_AddHuntListener(&kHuntListener);
  SendSelect(2);
  tk::RunFor(50);
  ASSERT_TRUE(Called("trk_HuntSelectChannel 2 2"));

  // The hunt controller's network change runs to its end: the conventional
  // channel runs on the network service's record, so the service is the
  // active client and the hunt is told the network changed.
  tk::RunFor(100);
  ASSERT_EQ(g_network_answers, std::vector<uint16_t>{TRK_MSG_NETWORK_ACCEPTED});
  EXPECT_TRUE(Called("trk_HuntCandidateFound"));
  RunOnTask(TASK_CP, [] {
    EXPECT_FALSE(trk_ChannelRequestIsBusy());
    EXPECT_EQ(trk_ChannelRequestView().active, trk_NetworkChangeOps());
  });

  // The trunked network's configuration, loaded as the network context
  // loads a channel's network (nothing loads it yet for a network the hunt
  // changed to), and the trunking operation idle.
  RunOnTask(TASK_CP, [] {
    static NetworkRecord r;
    r = NetworkRecord{};
    r.channel = 2;
    r.network = 2;
    trk_CompleteNetworkRecord(&r);
    trk_ApplyConfiguration(&r.trunking);
    trk_SetTrunkingOperation(TRK_OP_IDLE);
  });

  // The control channel's frequency from the codeplug's identifier preset.
  static uint32_t f;
  static TrkChannel control;
  control = {site.control.identifier, site.control.number};
  RunOnTask(TASK_CP, [] {
    const HomeSystem home = trk_GetHomeSystemRecord();
    f = trk_ChannelRxFrequency(control, home.system_id, home.wacn);
  });
  ASSERT_EQ(f, board_P25SiteRxHz(site.control));
  static uint32_t accepted;
  RunOnTask(TASK_CP, [] { accepted = trk_TuneToControlChannel(f, 0, 0, nullptr); });
  ASSERT_EQ(accepted, 1u);
  ASSERT_EQ(tk::RunUntil([] { return !g_hunt_states.empty() && g_hunt_states.back() == TRK_HUNT_ON_CONTROL; }, 1'000),
            KERN_RUN_CONDITION);
  EXPECT_NEAR(board_RfFpgaRxFrequency(), f, 50);
  EXPECT_EQ(g_hunt_states, (std::vector<uint32_t>{TRK_HUNT_GOTO_CONTROL, TRK_HUNT_ON_CONTROL}));
  EXPECT_FALSE(Called("trk_HuntControlChannelConfirmed")) << "state 2 came with the first block, before the site";

  // The site's broadcasts: the site evaluation takes the channel and the
  // site is reported found.
  tk::RunFor(300);
  EXPECT_TRUE(Called("trk_OperationAcquired"));
  EXPECT_TRUE(Called("trk_HuntControlChannelConfirmed"));
  ASSERT_FALSE(g_site_reports.empty());
  // The message's body, after its 8-byte head.
  const std::vector<uint8_t>& found = g_site_reports.front();
  ASSERT_EQ(found.size(), TRK_SITE_RANKING_BYTES - 8);
  EXPECT_EQ(found[4] << 8 | found[5], 1) << "one record: found";
  EXPECT_EQ(found[8] << 8 | found[9], site.site);
  EXPECT_EQ(found[10] << 8 | found[11], site.rfss);

  // The status reports, as the hunt posts them with the site settled.
  trk_ReportSetControlChannel(1);
  trk_ReportSetSiteTable(1);
  trk_PostReportControlChannel();
  trk_PostReportSiteTable();
  tk::RunFor(10);
  const Strings& lines = scp_ReportFake()->lines;
  ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0].substr(0, 2), "~c");
  EXPECT_NE(lines[0].find("I0101L01C70S"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].substr(lines[0].size() - 6), "N293A1");
  EXPECT_EQ(lines[1], ".");
  EXPECT_EQ(lines[2].substr(0, 2), "~S");
  EXPECT_EQ(lines[2].substr(10), "WabcdeS123");
  EXPECT_EQ(lines[3], ".");

  // A hundred messages fill the quality window, every one received.
  ASSERT_EQ(tk::RunUntil([] { return trk_QualityView().full != 0; }, 5'000), KERN_RUN_CONDITION);
  EXPECT_EQ(trk_QualityView().rate, TRK_QUALITY_MAX);
  EXPECT_EQ(trk_QualityView().lost, 0u);

  // A client's traffic request for the scripted call's channel: hunt 3, then
  // 4 with the call's voice, and the client is told it is on the channel.
  static uint8_t slot;
  RunOnTask(TASK_CP, [&] {
    slot = trk_RegisterClient(&kClient);
    // A return lands on the control channel of the table's current entry,
    // the site learned from its broadcasts.
    trk_SetCurrentChannelEntry(trk_FindChannelEntry(site.site, site.rfss, 0, 0), 0);
  });
  g_hunt_states.clear();
  const TrafficRequest request{slot, 0, {}, 0, 0, {kCallChannel.identifier, kCallChannel.number}, 1};
  trk_PostClientRequest(&request);
  ASSERT_EQ(tk::RunUntil([] { return !g_client_heard.empty(); }, 1'000), KERN_RUN_CONDITION);
  EXPECT_EQ(g_client_heard, Strings{"status 0 0 0"});
  EXPECT_EQ(g_hunt_states, (std::vector<uint32_t>{TRK_HUNT_GOTO_TRAFFIC, TRK_HUNT_ON_TRAFFIC}));
  EXPECT_NEAR(board_RfFpgaRxFrequency(), board_P25SiteRxHz(kCallChannel), 50);

  // The call's terminator releases the channel to the group: the radio
  // returns to the control channel and the client hears it was released.
  ASSERT_EQ(tk::RunUntil([] { return Called("trk_CoreReturnUnderWay"); }, 2'000), KERN_RUN_CONDITION);
  EXPECT_TRUE(board_P25SiteCallPlayed());
  ASSERT_EQ(tk::RunUntil([] { return g_hunt_states.back() == TRK_HUNT_ON_CONTROL; }, 1'000), KERN_RUN_CONDITION);
  EXPECT_EQ(g_hunt_states, (std::vector<uint32_t>{TRK_HUNT_GOTO_TRAFFIC, TRK_HUNT_ON_TRAFFIC, TRK_HUNT_GOTO_CONTROL,
                                                  TRK_HUNT_ON_CONTROL}));
  EXPECT_EQ(g_client_heard, (Strings{"status 0 0 0", "ended 1"}));
  EXPECT_NEAR(board_RfFpgaRxFrequency(), f, 50);

  // The control channel falls silent while the link keeps its sync (with
  // the site's table entry no longer usable, so sync alone does not keep the
  // radio there): hunt 0 after the supervision and hold times, loss code 2
  // told to the roaming module and the hunt restarted.
  trk_HuntStandinsFake()->site_state = 2;
  g_hunt_states.clear();
  board_P25SiteSilence(true);
  uint64_t silent = NowMs();
  ASSERT_EQ(tk::RunUntil([] { return !g_hunt_states.empty(); }, 20'000), KERN_RUN_CONDITION);
  EXPECT_NEAR(static_cast<double>(NowMs() - silent), 5'000 + 10'000, 200) << "supervision, then the hold time";
  EXPECT_EQ(g_hunt_states, std::vector<uint32_t>{TRK_HUNT_UNKNOWN});
  EXPECT_EQ(LastCalls(2), (Strings{"trk_RoamingReportLoss 2", "trk_HuntControlChannelLost"}));

  // Back on the control channel; silent again, and the DSP reports the
  // signal ended and the squelch closed: no sync, so hunt 0 as soon as
  // supervision runs out, loss code 5.
  board_P25SiteSilence(false);
  trk_HuntStandinsFake()->site_state = 0;
  RunOnTask(TASK_CP, [] { ASSERT_EQ(trk_TuneToControlChannel(f, 0, 0, nullptr), 1u); });
  ASSERT_EQ(tk::RunUntil([] { return g_hunt_states.back() == TRK_HUNT_ON_CONTROL; }, 1'000), KERN_RUN_CONDITION);
  tk::RunFor(300);
  g_hunt_states.clear();
  board_P25SiteSilence(true);
  silent = NowMs();
  tk::RunFor(300);  // the frames already sent are read
  board_DspSetSquelch(false);
  const uint8_t payload[2] = {0, 0};
  board_DspInjectUnsolicited(46, payload, 2);
  tk::RunFor(10);
  RunOnTask(TASK_CP, [] { EXPECT_NE(trk_GetLinkState(), 1u) << "no sync"; });
  ASSERT_EQ(tk::RunUntil([] { return !g_hunt_states.empty(); }, 20'000), KERN_RUN_CONDITION);
  EXPECT_NEAR(static_cast<double>(NowMs() - silent), 5'000, 200) << "supervision alone";
  EXPECT_EQ(g_hunt_states, std::vector<uint32_t>{TRK_HUNT_UNKNOWN});
  EXPECT_EQ(LastCalls(2), (Strings{"trk_RoamingReportLoss 5", "trk_HuntControlChannelLost"}));
}

}  // namespace
