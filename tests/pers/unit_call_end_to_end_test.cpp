// The trunked unit-to-unit call in a whole radio registered on the site
// model: the site's answer request reaches the unit call through the
// receive path, the decoders and the event bus; the radio's answers go out
// over the air to the site model; the site's grant tunes the RF FPGA model
// to the traffic channel; the messages the call sends reach the PERS task;
// at the channel's release the call ends and the group call gets the radio
// back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "calls/arbiter/activity_arbiter.h"
#include "calls/indications.h"
#include "pers/core/pers_routing.h"
#include "pers/trunked/activity_rows.h"
#include "pers/trunked/unit_call.h"
#include "tests/trunking/registered_radio_fixture.h"
#include "trunking/trk_activity_standins.h"

namespace {

namespace pm = p25model;

// What reached the PERS task, as short texts: "ind <kind> <code> <value>",
// "1C20", "1C21", "2C49 <unit as six hex digits> <emergency>".
std::vector<std::string> g_pers_seen;

void TapPers(uint16_t id, const uint8_t* body, uint32_t) {
  char text[64];
  if (id == CALL_MSG_INDICATION) {
    std::snprintf(text, sizeof text, "ind %u %u %u", sys_GetBe32(body + 4), sys_GetBe32(body + 8),
                  sys_GetBe32(body + 12));
  } else if (id == PERS_MSG_CALL_PARTY) {
    std::snprintf(text, sizeof text, "2C49 %.6s %u", reinterpret_cast<const char*>(body + 24), sys_GetBe32(body + 16));
  } else if (id == 0x1C20 || id == 0x1C21) {
    std::snprintf(text, sizeof text, "%X", id);
  } else {
    return;
  }
  g_pers_seen.push_back(text);
}

class UnitCallEndToEnd : public RegisteredRadioTest {
 protected:
  static constexpr uint32_t kParty = 0x000777;
  static constexpr pm::Channel kTraffic = {1, 240};

  void SetUp() override {
    RegisteredRadioTest::SetUp();
    g_pers_seen.clear();
    RunOnTask(TASK_PERS, [] { pers_MessageTap(TapPers); });
  }
  void TearDown() override {
    if (tk::LastFatal() == nullptr) RunOnTask(TASK_PERS, [] { pers_MessageTap(nullptr); });
    RegisteredRadioTest::TearDown();
  }
  static std::vector<P25SiteInbound> Inbound(uint8_t opcode) {
    std::vector<P25SiteInbound> out;
    for (const P25SiteInbound& i : board_P25SiteInbound())
      if (i.opcode == opcode) out.push_back(i);
    return out;
  }
  static UnitCallView View() {
    static UnitCallView v;
    RunOnTask(TASK_PERS, [] { v = pers_UnitCallTestView(); });
    return v;
  }
  static uint32_t RowState(uint32_t kind) {
    static uint32_t state;
    RunOnTask(TASK_PERS, [kind] { state = pers_ActivityRowState(kind); });
    return state;
  }
  static bool Seen(const std::string& what) {
    return std::find(g_pers_seen.begin(), g_pers_seen.end(), what) != g_pers_seen.end();
  }
};

// One boot: registered on the site, the trunking side's start of the
// activity rows played by the test (as it plays the hunt). The site's answer
// request to the radio's unit rings the unit call, which answers "wait" over
// the air; the user's answer (the row's aux) sends "proceed" at once and the
// wait answer is not repeated; the site's grant moves the call on to the
// traffic channel request.
TEST_F(UnitCallEndToEnd, AnswerRequestRingsAndTheAnswerGoesOutOverTheAir) {
  Registered();
  RunOnTask(TASK_PERS, [] { trk_ActivityApiStart(); });
  tk::RunFor(50);
  board_P25SiteInboundClear();

  board_P25SiteExtra({pm::UnitAnswerRequest(0, kRegUnit, kParty)});
  ASSERT_EQ(tk::RunUntil([] { return !Inbound(0x05).empty(); }, 1'000), KERN_RUN_CONDITION);
  EXPECT_EQ(Inbound(0x05)[0].answer, 34) << "wait";
  EXPECT_EQ(Inbound(0x05)[0].target, kParty);
  EXPECT_EQ(View().state, 4u) << "ringing";
  EXPECT_EQ(RowState(ACTIVITY_KIND_UNIT_CALL), ACTIVITY_CONNECTED);
  tk::RunFor(100);
  EXPECT_TRUE(Seen("2C49 000777 0"));
  EXPECT_TRUE(Seen("1C20"));
  EXPECT_TRUE(Seen("ind 5 0 0"));

  // The answer: proceed goes out within the transmitter's turn-around, not
  // after the site failed to react to the wait answer five times.
  const uint64_t answered = kern_Now() / KERN_COUNTS_PER_MS;
  RunOnTask(TASK_PERS, [] {
    static const uint32_t kind = ACTIVITY_KIND_UNIT_CALL;
    pers_ActivityPostAux(&kind);
  });
  ASSERT_EQ(tk::RunUntil([] { return Inbound(0x05).size() >= 2; }, 3'000), KERN_RUN_CONDITION);
  EXPECT_EQ(Inbound(0x05)[1].answer, 32) << "proceed";
  EXPECT_LT(Inbound(0x05)[1].ms - answered, 3'000u) << Inbound(0x05)[1].ms - answered;
  EXPECT_EQ(View().state, 5u) << "answering";
  EXPECT_TRUE(Seen("ind 1 6 0"));

  // The site's grant of the unit-to-unit voice channel: the call asks for
  // the traffic channel and the hunt goes to it.
  board_P25SiteExtra({pm::UnitVoiceGrant(kTraffic, kRegUnit, kParty)});
  ASSERT_EQ(tk::RunUntil([] { return trk_GetHuntState() == 3u; }, 1'000), KERN_RUN_CONDITION)
      << "going to the traffic channel";
  EXPECT_EQ(View().state, 8u) << "traffic channel requested";
  tk::RunFor(2'000);
  size_t waits = 0;
  for (const P25SiteInbound& i : Inbound(0x05)) waits += i.answer == 34 ? 1 : 0;
  EXPECT_EQ(waits, 1u) << "the wait answer was superseded, not repeated";
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

}  // namespace
