// The indication map: every row of both variants against the listing in
// indication_map_rows.csv, the getters' answers beyond the map, the
// exclusive group's rule, and the chain walk through the indication
// processing.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mmi/engine/indication_map.h"
#include "tests/mmi/indication_fixture.h"

namespace {

struct MapRow {
  uint32_t id, variant, drives, record, tone, chain;
};

std::vector<MapRow> ListedRows() {
  const std::string here = __FILE__;
  std::ifstream in(here.substr(0, here.rfind('/')) + "/indication_map_rows.csv");
  std::vector<MapRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    MapRow r{};
    char c = 0;
    s >> r.id >> c >> r.variant >> c >> r.drives >> c >> r.record >> c >> r.tone >> c >> r.chain;
    rows.push_back(r);
  }
  return rows;
}

class IndicationMapTest : public IndicationTest {
 protected:
  void TearDown() override {
    mmi_IndicationMapSelect(1);
    IndicationTest::TearDown();
  }
};

// Both variants row by row; the second is in use before any selection; ids
// above 202 are logged and answer 0 (the record 0xFFFF).
TEST_F(IndicationMapTest, EveryRowOfBothVariants) {
  const std::vector<MapRow> rows = ListedRows();
  ASSERT_EQ(rows.size(), 2u * MMI_INDICATION_IDS);
  EXPECT_EQ(mmi_IndicationLedIndex(15), 12u) << "the second variant before a selection";
  uint32_t differing = 0;
  for (const MapRow& r : rows) {
    SCOPED_TRACE(r.variant * 1000 + r.id);
    mmi_IndicationMapSelect(r.variant == 1 ? 0 : 1);
    EXPECT_EQ(mmi_IndicationLedFlag(r.id), r.drives);
    EXPECT_EQ(mmi_IndicationLedIndex(r.id), r.record);
    EXPECT_EQ(mmi_IndicationValue(r.id), r.tone);
    EXPECT_EQ(mmi_IndicationExtra(r.id), r.chain);
    if (r.variant == 1) {
      mmi_IndicationMapSelect(1);
      if (mmi_IndicationLedIndex(r.id) != r.record || mmi_IndicationLedFlag(r.id) != r.drives) differing++;
    }
  }
  EXPECT_EQ(differing, 2u) << "rows 15 and 98";
  tk::ClearLogs();
  for (const uint32_t id : {203u, 204u, 0xFFFFFFFFu}) {
    EXPECT_EQ(mmi_IndicationLedFlag(id), 0u);
    EXPECT_EQ(mmi_IndicationLedIndex(id), 0xFFFFu);
    EXPECT_EQ(mmi_IndicationValue(id), 0u);
    EXPECT_EQ(mmi_IndicationExtra(id), 0u);
  }
  EXPECT_EQ(tk::LogCount(MMI_LOG_MAP_ID), 12u);
}

// Every member of the group: raising one while another is on sends that
// one off with argument 1 first; any member's off leaves none on; ids out
// of the group neither read nor change the member on.
TEST_F(IndicationMapTest, ExclusiveGroup) {
  const std::vector<uint32_t> members = {149, 150, 152, 153, 161, 168, 169, 189, 190, 191, 193, 194, 197, 200};
  for (uint32_t id = 0; id <= 210; id++) {
    const bool member = std::find(members.begin(), members.end(), id) != members.end();
    EXPECT_EQ(mmi_IndicationIsExclusive(id), member) << id;
  }
  TapIndicationsIntoCalls();
  uint32_t previous = MMI_INDICATION_NONE;
  for (const uint32_t id : members) {
    SCOPED_TRACE(id);
    calls_.clear();
    static uint32_t raised;
    raised = id;
    Do([] { (void)mmi_IndicationSetExclusive(1, raised, 7); });
    std::vector<std::string> want;
    if (previous != MMI_INDICATION_NONE) want.push_back("ind 0 " + std::to_string(previous) + " 1");
    want.push_back("ind 1 " + std::to_string(id) + " 7");
    EXPECT_EQ(calls_, want);
    EXPECT_EQ(mmi_IndicationExclusiveCurrent(), id);
    previous = id;
  }
  // A non-member leaves the member on; any member's off clears it.
  calls_.clear();
  Do([] { (void)mmi_IndicationSetExclusive(1, 20, 0); });
  EXPECT_EQ(calls_, std::vector<std::string>{"ind 1 20 0"});
  EXPECT_EQ(mmi_IndicationExclusiveCurrent(), 200u);
  calls_.clear();
  Do([] { (void)mmi_IndicationSetExclusive(0, 149, 0); });
  EXPECT_EQ(calls_, std::vector<std::string>{"ind 0 149 0"});
  EXPECT_EQ(mmi_IndicationExclusiveCurrent(), MMI_INDICATION_NONE);
  calls_.clear();
  Do([] { (void)mmi_IndicationSetExclusive(1, 150, 0); });
  EXPECT_EQ(calls_, std::vector<std::string>{"ind 1 150 0"}) << "nothing on to switch off";
}

// Indication 20 on (drives an indicator, record 127: no pattern) switches
// 21 off through chain code 3, which sends the stop of its tone (10).
TEST_F(IndicationMapTest, ChainTwentyToTwentyOne) {
  Do([] { mmi_NoticesEnable(); });
  Clear();
  Do([] { mmi_IndicationEvent(1, 20, 0); });
  tk::RunFor(100);
  EXPECT_EQ(Notices(), std::vector<HeardNotice>{Off(21)});
  EXPECT_TRUE(Reports().empty()) << "no indicator pattern";
}

}  // namespace
