// Site events in a whole radio on the P25 site model: after registration and
// affiliation the PERS task sees the trunked status 0x2C01 (registered, the
// scenario's site, RFSS and talkgroup) and the registration status 0x1C82
// (affiliated); when the control channel falls silent the hunt loses it,
// and the site-event period later the trunked status shows hunt state 0 and
// the trunking state 0x1C86 {0, 1, 4} follows.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/bitfield.h"
#include "pers/core/pers_routing.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/trunking/registered_radio_fixture.h"
#include "tests/trunking/site_kit.h"
#include "trunking/selected_group.h"
#include "trunking/site_events.h"

namespace site_events_end_to_end {

std::vector<std::pair<uint16_t, std::vector<uint8_t>>> g_site_messages;  // bodies from byte 8

class SiteEventsEndToEnd : public RegisteredRadioTest {
 protected:
  void SetUp() override {
    RegisteredRadioTest::SetUp();
    g_site_messages.clear();
    // The kit's start skips the mode-2 start, which starts the site events.
    RunOnTask(TASK_PERS, [] { trk_SiteEventsInit(); });
    pers_MessageTap([](uint16_t id, const uint8_t* body, uint32_t n) {
      if (id == TRK_MSG_TRUNKED_STATUS || id == 0x1C82 || id == 0x1C86)
        g_site_messages.emplace_back(id, std::vector<uint8_t>(body, body + n));
    });
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    RegisteredRadioTest::TearDown();
  }
  static std::vector<std::vector<uint8_t>> Seen(uint16_t id) {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& [i, b] : g_site_messages)
      if (i == id) out.push_back(b);
    return out;
  }
};

TEST_F(SiteEventsEndToEnd, RegisteredThenTheSiteFallsSilent) {
  Registered();
  tk::RunFor(2'000);
  bool registeredStatus = false;
  for (const auto& b : Seen(TRK_MSG_TRUNKED_STATUS)) {
    if (sys_GetBe32(b.data() + 16) != TRK_STATUS_REGISTERED) continue;
    registeredStatus = true;
    EXPECT_EQ(sys_GetBe16(b.data() + 2), 1u) << "Site ID";
    EXPECT_EQ(sys_GetBe16(b.data() + 0), trk_GetRegisteredField1()) << "RFSS ID";
    EXPECT_EQ(sys_GetBe16(b.data() + 4), trk_GetSelectedGroupId()) << "the selected talkgroup";
    EXPECT_EQ(sys_GetBe32(b.data() + 12), 2u) << "on the control channel";
  }
  EXPECT_TRUE(registeredStatus);
  const auto reports = Seen(0x1C82);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(sys_GetBe32(reports.back().data() + 16), 3u) << "affiliated";
  EXPECT_EQ(sys_GetBe16(reports.back().data() + 12), kRegGroup);
  EXPECT_TRUE(trk_IsSiteEventActive());

  // The control channel falls silent (its table entry no longer usable, so
  // the link's sync alone does not keep the radio there): the hunt's loss
  // after the supervision and hold times, then the site-event period.
  RunOnTask(TASK_CP, [] { TrkUnconfirmCurrentSiteEntry(); });
  g_site_messages.clear();
  board_P25SiteSilence(true);
  const uint64_t silent = kern_Now() / KERN_COUNTS_PER_MS;
  ASSERT_EQ(tk::RunUntil([] { return !trk_IsSiteEventActive(); }, 20'000), KERN_RUN_CONDITION);
  const uint64_t lost = kern_Now() / KERN_COUNTS_PER_MS;
  ASSERT_EQ(tk::RunUntil([] { return !Seen(0x1C86).empty() && Seen(0x1C86).back()[15] == 4; }, 11'000),
            KERN_RUN_CONDITION);
  const uint64_t ended = kern_Now() / KERN_COUNTS_PER_MS;
  EXPECT_GT(lost - silent, 5'000u) << "the supervision time at least";
  // The new pass's tune is a valid report again; its own loss restarts the
  // timer, so the period counts from the last invalid report.
  EXPECT_GE(ended - lost, 10'000u) << "0x12625 s after the loss";
  EXPECT_LT(ended - lost, 11'000u);
  EXPECT_EQ(Seen(0x1C86).back()[8], 1) << "state 0";
  const auto status = Seen(TRK_MSG_TRUNKED_STATUS);
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(sys_GetBe32(status.back().data() + 12), 0u) << "hunt state 0";
  EXPECT_EQ(trk_GetSiteHuntState(), 0u);
}

}  // namespace site_events_end_to_end
