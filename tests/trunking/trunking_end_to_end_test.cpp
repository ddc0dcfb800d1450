// The trunking core and the control channel hunt in a whole radio on the
// factory codeplug with the P25 site model on the air, alternate state, the
// trunked channel table seeded with the model's site. Followed from the
// trunked channel's selection through the hunt (the first tuning to the
// table's current entry, the site's first event, settle, registration and
// affiliation) to service, a traffic request for a scripted group call (hunt
// 3, then 4 with its voice, the network's release back to the control
// channel), and the control channel falling silent (hunt 0 after the
// supervision and hold times, the loss told to the roaming module, a new
// hunt pass); and, from an empty table, the site learned on the fallback
// frequency and tuned directly after a reboot.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "cp/core/shared_state.h"
#include "cp/network/network_context.h"
#include "cp/network/network_record.h"
#include "drivers/structured_log.h"
#include "pers/core/pers_routing.h"
#include "platform/board/dsp_model.h"
#include "platform/board/p25_site_model.h"
#include "platform/board/rf_fpga_model.h"
#include "serial_cmd/scp_reports.h"
#include "serial_cmd/scp_session.h"
#include "serial_cmd/scp_reports_test_hooks.h"
#include "serial_cmd/scp_session_test_hooks.h"
#include "storage/flash_fs.h"
#include "storage/nv_store.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/doubles/trunking/hunt_taps.h"
#include "tests/serial_cmd/scp_taps.h"
#include "tests/trunking/hunt_tap.h"
#include "tests/trunking/qos_log_kit.h"
#include "tests/trunking/registered_radio_fixture.h"
#include "tests/trunking/site_kit.h"
#include "trunking/channel_table.h"
#include "trunking/entry_tuning.h"
#include "trunking/hunt_controller.h"
#include "trunking/operation_state.h"
#include "trunking/trk_admission.h"
#include "trunking/trk_channel_requests.h"
#include "trunking/trk_config.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_iden.h"
#include "trunking/trk_network_setup.h"
#include "trunking/trk_quality.h"
#include "trunking/trk_traffic_clients.h"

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
  const Strings& calls = HuntTapCalls().calls;
  return std::find(calls.begin(), calls.end(), name) != calls.end();
}

uint64_t NowMs() { return kern_Now() / KERN_COUNTS_PER_MS; }

// The last n inputs the hunt controller was given.
Strings LastCalls(size_t n) {
  const Strings& calls = HuntTapCalls().calls;
  return Strings(calls.end() - static_cast<std::ptrdiff_t>(std::min(n, calls.size())), calls.end());
}

class TrunkingEndToEndTest : public RegisteredRadioTest {
 protected:
  void SetUp() override {
    RegisteredRadioTest::SetUp();
    g_network_answers.clear();
    g_site_reports.clear();
    g_hunt_states.clear();
    g_client_heard.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* bytes, uint32_t size) {
      if (id == TRK_MSG_NETWORK_ACCEPTED || id == TRK_MSG_NETWORK_REFUSED) g_network_answers.push_back(id);
      if (id == TRK_MSG_SITE_RANKING) g_site_reports.emplace_back(bytes, bytes + size);
    });
    HuntTapInto(HuntTapCalls());
    HuntTapCalls().calls.clear();
    scp_tap::Taps()->lines.clear();
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    scp_TestSessionClose();
    trk_HuntSetStateTap(nullptr);
    RegisteredRadioTest::TearDown();
  }
};

TEST_F(TrunkingEndToEndTest, TrunkedSelectionReachesTheHuntAndItsNetworkChangeTellsPers) {
  SendSelect(2);  // the trunked channel
  tk::RunFor(50);
  const Strings& calls = HuntTapCalls().calls;
  EXPECT_TRUE(Called("trk_HuntSelectChannel 2 2")) << ::testing::PrintToString(calls);

  // The hunt controller asks for the network change of network 2 itself.
  tk::RunFor(20);
  EXPECT_EQ(g_network_answers, std::vector<uint16_t>{TRK_MSG_NETWORK_ACCEPTED});
}

// A session's re-selection of the trunked entry that already runs (the
// emergency's channel step, a service session) keeps the hunt's search and
// opens no network; the PERS task still hears once that the selected channel
// runs (0x0C10), or the session waits until its supervision fails it.
std::vector<uint16_t> g_running_reports;
TEST_F(TrunkingEndToEndTest, AReselectionOfTheRunningNetworkTellsPersItRuns) {
  Registered();
  g_network_answers.clear();
  g_running_reports.clear();
  pers_MessageTap([](uint16_t id, const uint8_t*, uint32_t) {
    if (id == TRK_MSG_NETWORK_ACCEPTED || id == TRK_MSG_NETWORK_REFUSED) g_network_answers.push_back(id);
    if (id == CP_EVT_CHANNEL_RUNNING) g_running_reports.push_back(id);
  });
  const uint32_t state = trk_HuntControlState();
  SendSelect(2);
  tk::RunFor(200);
  EXPECT_EQ(g_running_reports.size(), 1u) << "the running channel reported once";
  EXPECT_TRUE(g_network_answers.empty()) << "no network change";
  EXPECT_EQ(trk_HuntControlState(), state) << "the search goes on as it was";
  EXPECT_EQ(trk_RegistrationState(), 11u) << "still registered";
}

// The hunt controller's states as entered, with the time (ms).
std::vector<std::pair<uint32_t, uint64_t>> g_ctl_states;

// From the selection to service without a search.
const std::vector<uint32_t> kToService = {TRK_CTL_HUNTING, TRK_CTL_PASS, TRK_CTL_ACQUIRING, TRK_CTL_REGISTERING,
                                          TRK_CTL_IN_SERVICE};

std::vector<uint32_t> CtlStates() {
  std::vector<uint32_t> out;
  for (const auto& [state, ms] : g_ctl_states) out.push_back(state);
  return out;
}
uint64_t CtlEntered(uint32_t state) {
  for (const auto& [s, ms] : g_ctl_states)
    if (s == state) return ms;
  return 0;
}

// The trunking operations seen (each change, as the driver saw it between
// steps) while running until the hunt is in service.
std::vector<uint32_t> g_ops;
KernRunResult RunToService(uint64_t limit_ms) {
  g_ops.clear();
  return tk::RunUntil(
      [] {
        const uint32_t op = trk_GetTrunkingOperation();
        if (g_ops.empty() || g_ops.back() != op) g_ops.push_back(op);
        return trk_HuntControlState() == TRK_CTL_IN_SERVICE;
      },
      limit_ms);
}
bool OperationSeen(uint32_t op) { return std::find(g_ops.begin(), g_ops.end(), op) != g_ops.end(); }

// From the trunked selection, with the site's entry seeded as the table's
// current one, to service; a group call on a traffic channel and back; the
// silent control channel and the new hunt pass.
TEST_F(TrunkingEndToEndTest, SeededSiteToServiceTrafficCallAndSilence) {
  const P25SiteScenario site = board_P25SiteDefaultScenario();
  board_P25SiteScriptCall({kCallChannel, kCallGroup, 0x123456, 2});
  scp_TestSessionOpen();
  trk_ReportSetRegistration(1);
  trk_AddHuntListener(&kHuntListener);
  QosLogStart();
  g_ctl_states.clear();
  trk_HuntSetStateTap([](uint32_t, uint32_t state) { g_ctl_states.push_back({state, NowMs()}); });

  // The selection: the hunt's network change, then its first pass tunes the
  // table's current entry (INITIALISE, then IDLE without a search), acquires,
  // and the site's first event confirms the channel within the wait; the
  // hunt settles, registers and affiliates.
  SelectTrunked();
  ASSERT_EQ(RunToService(10'000), KERN_RUN_CONDITION);
  EXPECT_EQ(CtlStates(), kToService);
  EXPECT_TRUE(OperationSeen(TRK_OP_INITIALISE));
  EXPECT_FALSE(OperationSeen(TRK_OP_LEARNING));
  EXPECT_EQ(g_ops.back(), TRK_OP_IDLE);
  EXPECT_LT(CtlEntered(TRK_CTL_REGISTERING) - CtlEntered(TRK_CTL_ACQUIRING), TRK_ACQUIRE_WAIT_MS);
  EXPECT_EQ(g_network_answers, std::vector<uint16_t>{TRK_MSG_NETWORK_ACCEPTED});
  static uint32_t f;
  RunOnTask(TASK_CP, [] { f = trk_EntryRxFrequency(0); });
  ASSERT_EQ(f, board_P25SiteRxHz(site.control));
  EXPECT_NEAR(board_RfFpgaRxFrequency(), f, 50);
  EXPECT_EQ(trk_GetHuntState(), TRK_HUNT_ON_CONTROL);
  RunOnTask(TASK_CP, [] {
    EXPECT_TRUE(trk_IsRegistered());
    EXPECT_EQ(trk_GetAffiliatedGroup(), kRegGroup);
  });

  // The site reported found, and the registration report's line
  // (registered unit, group, announcement group).
  ASSERT_FALSE(g_site_reports.empty());
  const std::vector<uint8_t>& found = g_site_reports.back();  // the body, after its 8-byte head
  ASSERT_EQ(found.size(), TRK_SITE_RANKING_BYTES - 8);
  EXPECT_EQ(found[4] << 8 | found[5], 1) << "one record: found";
  EXPECT_EQ(found[8] << 8 | found[9], site.site);
  EXPECT_EQ(found[10] << 8 | found[11], site.rfss);
  tk::RunFor(10);
  const Strings& lines = scp_tap::Taps()->lines;
  const auto reg = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("~r", 0) == 0; });
  ASSERT_NE(reg, lines.end()) << ::testing::PrintToString(lines);
  EXPECT_EQ(reg->substr(10), "U000001G0001A0000");

  // The quality log: the hunt pass (reason 2), then service (1).
  tk::RunFor(2'000);
  EXPECT_EQ(QosReasons(), (std::vector<uint8_t>{2, 1}));

  // A client's traffic request for the scripted call's channel: hunt 3, then
  // 4 with the call's voice, and the client is told it is on the channel.
  static uint8_t slot;
  RunOnTask(TASK_CP, [&] { slot = trk_RegisterClient(&kClient); });
  g_hunt_states.clear();
  const TrafficRequest request{slot, 0, {}, 0, 0, {kCallChannel.identifier, kCallChannel.number}, 1};
  trk_PostClientRequest(&request);
  ASSERT_EQ(tk::RunUntil([] { return !g_client_heard.empty(); }, 1'000), KERN_RUN_CONDITION);
  EXPECT_EQ(g_client_heard, Strings{"status 0 0 0"});
  EXPECT_EQ(g_hunt_states, (std::vector<uint32_t>{TRK_HUNT_GOTO_TRAFFIC, TRK_HUNT_ON_TRAFFIC}));
  EXPECT_NEAR(board_RfFpgaRxFrequency(), board_P25SiteRxHz(kCallChannel), 50);

  // The call's terminator releases the channel to the group: the radio
  // returns to the control channel (the table's current entry) and the
  // client hears it was released; the hunt stayed in service.
  ASSERT_EQ(tk::RunUntil(
                [] {
                  return std::find(g_hunt_states.begin(), g_hunt_states.end(), TRK_HUNT_GOTO_CONTROL) !=
                         g_hunt_states.end();
                },
                2'000),
            KERN_RUN_CONDITION);
  EXPECT_TRUE(board_P25SiteCallPlayed());
  ASSERT_EQ(tk::RunUntil([] { return g_hunt_states.back() == TRK_HUNT_ON_CONTROL; }, 1'000), KERN_RUN_CONDITION);
  EXPECT_EQ(g_hunt_states, (std::vector<uint32_t>{TRK_HUNT_GOTO_TRAFFIC, TRK_HUNT_ON_TRAFFIC, TRK_HUNT_GOTO_CONTROL,
                                                  TRK_HUNT_ON_CONTROL}));
  EXPECT_EQ(g_client_heard, (Strings{"status 0 0 0", "ended 1"}));
  EXPECT_NEAR(board_RfFpgaRxFrequency(), f, 50);
  EXPECT_EQ(trk_HuntControlState(), TRK_CTL_IN_SERVICE);

  // The control channel falls silent while the link keeps its sync (with
  // the site's table entry no longer usable, so sync alone does not keep the
  // radio there): hunt 0 after the supervision and hold times, loss code 2
  // marking the current frequency, and a new hunt pass.
  RunOnTask(TASK_CP, [] { TrkUnconfirmCurrentSiteEntry(); });
  g_hunt_states.clear();
  g_ctl_states.clear();
  board_P25SiteSilence(true);
  const uint64_t silent = NowMs();
  ASSERT_EQ(tk::RunUntil([] { return !g_hunt_states.empty(); }, 20'000), KERN_RUN_CONDITION);
  EXPECT_NEAR(static_cast<double>(NowMs() - silent), 5'000 + 10'000, 200) << "supervision, then the hold time";
  EXPECT_EQ(g_hunt_states, std::vector<uint32_t>{TRK_HUNT_UNKNOWN});
  EXPECT_EQ(LastCalls(1), (Strings{"trk_HuntControlChannelLost"}));
  static uint32_t mark;
  RunOnTask(TASK_CP, [] { mark = trk_GetEntryMark(0); });
  EXPECT_EQ(mark, 2u) << "loss code 2 marks the current frequency";
  ASSERT_FALSE(g_ctl_states.empty());
  EXPECT_EQ(g_ctl_states.front().first, TRK_CTL_PASS) << "a new pass";
  tk::RunFor(2'000);
  const std::vector<uint8_t> reasons = QosReasons();
  ASSERT_GE(reasons.size(), 3u);
  EXPECT_EQ(reasons[2], 2) << "the new pass";
}

// An empty table and the site on the fallback frequency: the first pass has
// no entry to tune, tunes the fallback frequency and learns there; the site
// learned from its broadcasts (variable 75 written) is found and the hunt
// goes in service. After a reboot the learned entry is tuned directly.
TEST_F(TrunkingEndToEndTest, EmptyTableLearnsTheSiteOnTheFallbackFrequency) {
  std::vector<uint8_t> empty(TRK_CHANNEL_IMAGE_BYTES);
  trk_EncodeChannelImage(0, nullptr, empty.data());
  SeedTable(empty, TRK_NO_ENTRY);
  const P25SiteScenario site = board_P25SiteFallbackScenario();
  board_P25SiteOn(site);
  static uint32_t fallback;
  RunOnTask(TASK_CP, [] { fallback = trk_GetDefaultFrequency(); });
  ASSERT_EQ(fallback, board_P25SiteRxHz(site.control));
  g_ctl_states.clear();
  trk_HuntSetStateTap([](uint32_t, uint32_t state) { g_ctl_states.push_back({state, NowMs()}); });

  SelectTrunked();
  ASSERT_EQ(RunToService(30'000), KERN_RUN_CONDITION);
  EXPECT_TRUE(OperationSeen(TRK_OP_LEARNING));
  EXPECT_NEAR(board_RfFpgaRxFrequency(), fallback, 50);
  // The learned entry, stored: the site on channel {2, 0} both ways.
  static std::array<uint8_t, TRK_CHANNEL_IMAGE_BYTES> image;
  static bool read;
  for (int tries = 0; tries < 50; ++tries) {
    RunOnTask(TASK_CP, [] { read = nv_Read(TRK_NV_CHANNEL_TABLE, image.data(), TRK_CHANNEL_IMAGE_BYTES); });
    if (read && image[1] == 1) break;
    tk::RunFor(100);
  }
  ASSERT_TRUE(read);
  uint16_t count = 0;
  StoredChannelEntry entries[TRK_CHANNEL_TABLE_MAX];
  ASSERT_TRUE(trk_DecodeChannelImage(image.data(), &count, entries));
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(entries[0].key, trk_ChannelKey(kRegWacn, kRegSystem));
  EXPECT_EQ(entries[0].site, site.site);
  EXPECT_EQ(entries[0].rfss, site.rfss);
  EXPECT_EQ(entries[0].rxChannel, 0x2000);

  // Booted again: the first pass tunes the learned entry, without learning.
  tk::MachineReset();
  BootAlternate(true);
  board_P25SiteOn(site);
  g_ctl_states.clear();
  SelectTrunked();
  ASSERT_EQ(RunToService(10'000), KERN_RUN_CONDITION);
  EXPECT_EQ(CtlStates(), kToService);
  EXPECT_TRUE(OperationSeen(TRK_OP_INITIALISE));
  EXPECT_FALSE(OperationSeen(TRK_OP_LEARNING));
  EXPECT_NEAR(board_RfFpgaRxFrequency(), fallback, 50);
}

}  // namespace
