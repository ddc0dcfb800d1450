// The status module's words from power-up to its start, what it keeps of the
// CP task's hand-overs, and the event fan-out's two enable flags.
#include <gtest/gtest.h>

#include <vector>

#include "pers/pers_cp_services.h"
#include "pers/pers_service_records.h"

TEST(StatusModule, WordsFromPowerUpToTheStart) {
  pers_StatusModuleTestReset();
  EXPECT_EQ(pers_GetStatusMode(), 0u);
  EXPECT_EQ(pers_IsStatusModeOn(), 0u);
  EXPECT_EQ(pers_GetStatusModeSecondary(), 0u);
  pers_StatusStateReset();
  const PersStatusModuleView v = pers_StatusModuleView();
  EXPECT_EQ(std::vector<uint32_t>(v.words, v.words + PERS_STATUS_WORDS), (std::vector<uint32_t>{0, 1, 0, 1}));
  EXPECT_EQ(pers_GetStatusMode(), 1u) << "the second word";
  EXPECT_EQ(pers_GetStatusModeAlt(), 1u);
  EXPECT_EQ(pers_IsStatusModeOn(), 1u);
  EXPECT_EQ(pers_GetStatusModeSecondary(), 1u) << "the fourth word";
  pers_StatusModuleTestReset();
}

TEST(StatusModule, KeepsWhatItIsHanded) {
  pers_StatusModuleTestReset();
  const uint16_t area[PERS_STATUS_PROFILE_VALUES] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(pers_StatusProfileSet(area), 1u);
  pers_StatusCountersSet(0, 1);
  pers_StatusModeRefresh();
  pers_StatusModeRefresh();
  EXPECT_EQ(pers_StatusRecordReports(0), 0u) << "no status record exists";
  EXPECT_EQ(pers_StatusRecordReports(1), 0u);
  pers_StatusRecordsUpdate(3);
  const PersStatusModuleView v = pers_StatusModuleView();
  EXPECT_EQ(std::vector<uint16_t>(v.profile, v.profile + PERS_STATUS_PROFILE_VALUES),
            std::vector<uint16_t>(area, area + PERS_STATUS_PROFILE_VALUES));
  EXPECT_EQ(v.counters[0], 0u);
  EXPECT_EQ(v.counters[1], 1u);
  EXPECT_EQ(v.refreshes, 2u);
  pers_StatusModuleTestReset();
}

TEST(StatusModule, ServiceRecordsKeepAtMostThree) {
  pers_ServiceRecordsTestReset();
  ChannelServiceRecord records[4] = {};
  for (uint32_t i = 0; i < 4; ++i) records[i].kind = i + 1;
  pers_ServiceRequestPost(records, 4, 0x55, 0, 1);
  const PersServiceRecordsView v = pers_ServiceRecordsView();
  EXPECT_EQ(v.count, CP_SERVICE_RECORDS);
  EXPECT_EQ(v.records[2].kind, 3u);
  EXPECT_EQ(v.request, 0x55u);
  EXPECT_EQ(v.flag, 1u);
  pers_ServiceRecordsTestReset();
}

TEST(EventFanout, BothFlagsEnableIt) {
  struct Case {
    bool first, second;
    uint32_t want;
  };
  for (const Case c : {Case{false, false, 0}, Case{true, false, 0}, Case{false, true, 0}, Case{true, true, 1}}) {
    pers_EventFanoutTestSet(c.first, c.second);
    EXPECT_EQ(pers_IsEventFanoutEnabled(), c.want) << c.first << c.second;
  }
  pers_EventFanoutTestSet(false, false);
}
