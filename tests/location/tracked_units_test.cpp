// Tracked unit positions on a field-started radio: the watch list's
// requests with their status answers and variable 99, the table filled from
// text notices (the oldest not-watched unit replaced when it is full), the
// unit position message 0x1CFE, locating, the recent-text store and the
// unit lists' access.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/msg.h"
#include "core/task.h"
#include "location/gps/gps_fix.h"
#include "location/units/received_positions.h"
#include "location/units/tracked_units.h"
#include "pers/core/pers_routing.h"
#include "platform/testkit/machine.h"
#include "storage/nv_store.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/location/codeplug_rows.h"
#include "trunking/trk_channel_context.h"

namespace {

using TuBody = std::vector<uint8_t>;  // a message from its +8
std::vector<std::pair<uint16_t, TuBody>> g_tuHeard;

constexpr char kUnitRmc[] = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
constexpr char kUnitGga[] = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";

class TrackedUnitsTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    BootAsInTheField();
    ASSERT_FALSE(HasFatalFailure());
    g_tuHeard.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      if (id == LOC_MSG_UNIT_STATUS || id == LOC_MSG_WATCH_CHANGED || id == LOC_MSG_UNITS_CHANGED ||
          id == LOC_MSG_UNIT_LIST || id == LOC_MSG_UNIT_LOCATION || id == LOC_MSG_UNIT_POSITION)
        g_tuHeard.emplace_back(id, TuBody(b, b + n));
    });
    static uint32_t own;
    RunOnTask(TASK_PERS, [] { own = trk_GetOwnUnitId() & 0xFFFFFF; });
    own_ = own;
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    gps_SetLatestFix(nullptr);
    tk::MachineTest::TearDown();
  }
  static void OnPers(void (*fn)()) {
    RunOnTask(TASK_PERS, fn);
    tk::RunFor(20);
  }
  // A 0x1CFD request as the user interface sends it.
  static void Request(uint32_t kind, uint32_t value, const std::string& text = "") {
    static uint8_t b[32];
    std::memset(b, 0, sizeof b);
    *reinterpret_cast<TaskMessage*>(b) = {32, 0x1CFD, MSG_KIND_PLAIN};
    sys_PutBe32(b + 12, kind);
    sys_PutBe32(b + 16, value);
    b[20] = static_cast<uint8_t>(text.size());
    std::memcpy(b + 21, text.data(), std::min<size_t>(text.size(), 10));
    OnPers([] { loc_UnitsRequest(reinterpret_cast<TaskMessage*>(b)); });
  }
  // A 0x2C41 notice of a received text (or, with sent, of the radio's own).
  static void Notice(uint32_t id, const std::string& name, uint32_t state, const std::string& text,
                     bool sent = false) {
    static std::vector<uint8_t> b;
    b.assign(50 + text.size() + 3, 0);
    *reinterpret_cast<TaskMessage*>(b.data()) = {static_cast<uint16_t>(b.size()), 0x2C41, MSG_KIND_PLAIN};
    sys_PutBe32(b.data() + 8, id);
    if (sent) {
      sys_PutBe32(b.data() + 12, 3);
      b[16] = 1;
      b[17] = 1;
    } else {
      b[12] = static_cast<uint8_t>(name.size());
      std::memcpy(b.data() + 13, name.data(), name.size());
    }
    sys_PutBe32(b.data() + 44, state);
    b[48] = 1;
    std::memcpy(b.data() + 50, text.data(), text.size());
    OnPers([] { loc_UnitTextNotice(reinterpret_cast<TaskMessage*>(b.data())); });
  }
  static std::vector<TuBody> UnitsHeard(uint16_t id) {
    std::vector<TuBody> out;
    for (const auto& [i, b] : g_tuHeard)
      if (i == id) out.push_back(b);
    return out;
  }
  // The status answers as (code, argument), in order; cleared after.
  static std::vector<std::pair<uint32_t, uint32_t>> Statuses() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const TuBody& b : UnitsHeard(LOC_MSG_UNIT_STATUS)) out.emplace_back(sys_GetBe32(b.data() + 4), b.at(8));
    g_tuHeard.clear();
    return out;
  }
  static std::vector<uint32_t> Variable99() {
    uint8_t b[LOC_WATCH_LIST_BYTES] = {};
    EXPECT_TRUE(nv_Read(LOC_NV_WATCH_LIST, b, sizeof b));
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < LOC_WATCH_MAX; i++) ids.push_back(sys_GetBe32(b + 4 * i));
    return ids;
  }
  uint32_t own_ = 0;
};

using Statuses_t = std::vector<std::pair<uint32_t, uint32_t>>;

TEST_F(TrackedUnitsTest, WatchListRequestsAnswerAndPersist) {
  locrows::Write({{{LOC_FIELD_WATCH_LIMIT, 0}, {3, 8}}});
  OnPers([] { loc_UnitsInit(); });
  struct Step {
    uint32_t kind;
    uint32_t value;
    const char* text;
    std::pair<uint32_t, uint32_t> answer;
  };
  const Step steps[] = {
      {0, 101, "", {LOC_UNIT_ADDED, 0}},
      {0, own_, "", {LOC_UNIT_NOT_ADDED, LOC_WATCH_INVALID}},  // the radio itself
      {0, 0, "", {LOC_UNIT_NOT_ADDED, LOC_WATCH_INVALID}},
      {0, 0xFFFFFF, "", {LOC_UNIT_NOT_ADDED, LOC_WATCH_INVALID}},
      {0, 101, "", {LOC_UNIT_NOT_ADDED, LOC_WATCH_ALREADY}},
      {8, 0, "102", {LOC_UNIT_ADDED, 0}},                      // a name that is a unit id
      {8, 0, "NOBODY", {LOC_UNIT_NOT_ADDED, LOC_WATCH_INVALID}},  // no alias names it
      {0, 103, "", {LOC_UNIT_ADDED, 0}},
      {0, 104, "", {LOC_UNIT_NOT_ADDED, LOC_WATCH_FULL}},      // a size limit of 3
      {10, 15, "", {LOC_UNIT_NOT_ADDED, LOC_WATCH_NO_ENTRY}},  // an index past the table
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.kind) + " " + std::to_string(s.value) + " " + s.text);
    Request(s.kind, s.value, s.text);
    EXPECT_EQ(Statuses(), Statuses_t{s.answer});
  }
  // Newest first, in variable 99.
  EXPECT_EQ(Variable99(), (std::vector<uint32_t>{103, 102, 101, 0, 0, 0, 0, 0, 0, 0}));

  // Removing by entry index: the entry of 102, then an unused one.
  static uint32_t entry;
  OnPers([] { entry = loc_UnitIndexFind(LOC_LIST_WATCHED, 1); });
  ASSERT_NE(entry, uint32_t{LOC_NO_ENTRY});
  Request(9, entry, "");
  EXPECT_EQ(Statuses(), (Statuses_t{{LOC_UNIT_REMOVED, 0}}));
  Request(9, 19, "");
  EXPECT_EQ(Statuses(), (Statuses_t{{LOC_UNIT_NOT_REMOVED, 5}}));
  EXPECT_EQ(Variable99(), (std::vector<uint32_t>{103, 101, 0, 0, 0, 0, 0, 0, 0, 0}));

  // A new start rebuilds the list (and the units' entries) from variable 99.
  OnPers([] { loc_UnitsInit(); });
  static bool both;
  static uint32_t watched;
  OnPers([] {
    both = loc_WatchListContains(103) && loc_WatchListContains(101) && !loc_WatchListContains(102);
    watched = loc_WatchListCount();
  });
  EXPECT_TRUE(both);
  EXPECT_EQ(watched, 2u);

  // Clearing empties both.
  OnPers([] { loc_UnitsClearAll(); });
  EXPECT_EQ(Variable99(), std::vector<uint32_t>(10, 0));
  ASSERT_EQ(UnitsHeard(LOC_MSG_WATCH_CHANGED).size(), 1u);
  EXPECT_EQ(UnitsHeard(LOC_MSG_WATCH_CHANGED)[0].at(4), 0u);
}

TEST_F(TrackedUnitsTest, ReportNoticeSendsTheUnitPosition) {
  // The own fix 48 deg N 11 deg E: the unit is north-east of it.
  GpsFix own{};
  GpsSentenceRecord r{};
  r.kind = GPS_SENTENCE_RMC;
  std::strcpy(r.text, "$GPRMC,123519,A,4800.000,N,01100.000,E,0,0,230394,,*00");
  gps_FixFromSentence(&r, gps_SentenceFields(r.text), &own);
  own.status = GPS_FIX_VALID;
  gps_SetLatestFix(&own);

  Notice(0x1234, "ALPHA", LOC_UNIT_REPORT, std::string(kUnitGga) + "\r\n" + kUnitRmc);
  ASSERT_EQ(UnitsHeard(LOC_MSG_UNITS_CHANGED).size(), 1u);
  const auto pos = UnitsHeard(LOC_MSG_UNIT_LOCATION);
  ASSERT_EQ(pos.size(), 1u);
  const TuBody& m = pos[0];
  ASSERT_EQ(m.size() + 8, LOC_UNIT_LOCATION_BYTES);
  EXPECT_EQ(sys_GetBe32(m.data() + 4), 1u) << "request kind 1";
  EXPECT_EQ(sys_GetBe32(m.data() + 8), 0x1234u);
  EXPECT_EQ(m.at(12), 10u);
  EXPECT_EQ(m.at(13), 1u) << "not watched yet";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data() + 14), 10), "ALPHA\n4660");
  const uint8_t* block = m.data() + LOC_UNIT_BLOCK_AT - 8;
  EXPECT_EQ(sys_GetBe32(block), uint32_t{GPS_FIX_VALID});
  EXPECT_EQ(sys_GetBe16(block + 10), 48u);  // latitude degrees
  EXPECT_EQ(block[68], 1u) << "distance and bearing";
  EXPECT_GT(sys_GetBe32(block + 72), 10000u);
  EXPECT_LT(sys_GetBe16(block + 76), 90u);
  EXPECT_EQ(sys_GetBe32(block + 80), 0u) << "received just now";
  EXPECT_EQ(block[84], 1u);
  EXPECT_EQ(block[85], 1u);
  uint32_t id = 0;
  const char* kept = loc_UnitRecentText(0, &id);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(id, 0x1234u);

  // The radio's own sending is not taken; an answer text is kept apart.
  g_tuHeard.clear();
  Notice(own_, "", LOC_UNIT_REPORT, kUnitRmc, true);
  Notice(0x1234, "ALPHA", LOC_UNIT_ANSWER, "first ");
  Notice(0x1234, "ALPHA", LOC_UNIT_ANSWER, "second");
  EXPECT_TRUE(g_tuHeard.empty());
  EXPECT_STREQ(loc_UnitAnswerText(), "first second");
  // A text without positions: status 3 and no distance.
  Notice(0x99, "", LOC_UNIT_REPORT, "$PP25,99*00");
  const auto none = UnitsHeard(LOC_MSG_UNIT_LOCATION);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(none[0].data() + 14)), "153");
  EXPECT_EQ(sys_GetBe32(none[0].data() + LOC_UNIT_BLOCK_AT - 8), uint32_t{GPS_FIX_NONE});
  EXPECT_EQ(none[0][LOC_UNIT_BLOCK_AT - 8 + 68], 0u);
}

TEST_F(TrackedUnitsTest, FullTableReplacesTheOldestUnitNotWatched) {
  Request(0, 1001, "");  // unit 1001 watched
  for (uint32_t id = 1001; id <= 1000 + LOC_UNITS; id++) {
    Notice(id, "", LOC_UNIT_OTHER, "text");
    tk::RunFor(1000);  // receive times one second apart
  }
  Notice(500, "", LOC_UNIT_OTHER, "text");
  static bool one, two, five;
  OnPers([] {
    one = false, two = false, five = false;
    for (uint32_t e = 0; e < LOC_UNITS; e++) {
      const uint32_t id = loc_UnitEntry(e)->id;
      one |= id == 1001;
      two |= id == 1002;
      five |= id == 500;
    }
  });
  EXPECT_TRUE(one) << "watched: kept although the oldest";
  EXPECT_FALSE(two) << "the oldest not watched goes";
  EXPECT_TRUE(five);
  // The lists: all 20, one watched, 19 not; an index past a list (it changed
  // since it was counted) gives an empty item, not a stop.
  static uint16_t all, others;
  static uint32_t watched;
  static uint8_t len, icon;
  static uint32_t value;
  static char text[32];
  OnPers([] {
    all = loc_StoreSection1Count();
    watched = loc_WatchListCount();
    others = loc_StoreSection2Count();
    loc_StoreItem(5, sizeof text, text, &len, &icon, &value);
  });
  EXPECT_EQ(all, 20u);
  EXPECT_EQ(watched, 1u);
  EXPECT_EQ(others, 19u);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(value, 0u);
  OnPers([] { loc_StoreItem(0, sizeof text, text, &len, &icon, &value); });
  EXPECT_STREQ(text, "1001");
  EXPECT_EQ(icon, 1u);
  EXPECT_EQ(value, 1001u);
}

TEST_F(TrackedUnitsTest, LocatingAndTheRecentStore) {
  Notice(77, "BRAVO", LOC_UNIT_OTHER, kUnitRmc);
  g_tuHeard.clear();
  Request(12, 77, "");
  EXPECT_EQ(UnitsHeard(LOC_MSG_UNIT_LOCATION).size(), 1u) << "shown at once";
  tk::RunFor(3000);
  EXPECT_EQ(UnitsHeard(LOC_MSG_UNIT_LOCATION).size(), 4u) << "and every second";
  // Another unit's report is not shown while 77 is the target.
  Notice(78, "", LOC_UNIT_REPORT, kUnitRmc);
  EXPECT_EQ(UnitsHeard(LOC_MSG_UNIT_LOCATION).size(), 4u);
  // The target's report ends the locating.
  Notice(77, "BRAVO", LOC_UNIT_REPORT, kUnitRmc);
  EXPECT_EQ(loc_UnitLocateTarget(), LOC_NO_TARGET);
  const size_t after = UnitsHeard(LOC_MSG_UNIT_LOCATION).size();
  tk::RunFor(3000);
  EXPECT_EQ(UnitsHeard(LOC_MSG_UNIT_LOCATION).size(), after);

  // Request 13: a text received less than 10 s ago goes to the received
  // position store (0x1CFB mode 3); an older one does not.
  g_tuHeard.clear();
  Notice(90, "CHARLIE", LOC_UNIT_OTHER, kUnitRmc);
  Request(13, 90, "");
  const auto stored = UnitsHeard(LOC_MSG_UNIT_POSITION);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(sys_GetBe32(stored[0].data() + 4), uint32_t{LOC_RECEIVED_QUIET});
  EXPECT_EQ(sys_GetBe32(stored[0].data() + 8), 90u);
  tk::RunFor(10000);
  Request(13, 90, "");
  EXPECT_EQ(UnitsHeard(LOC_MSG_UNIT_POSITION).size(), 1u);

  // An entry index from a request that names no unit is logged, not a stop.
  Request(6, 19, "");
  EXPECT_TRUE(tk::Logged(LOC_LOG_UNITS_INDEX));
  // A request too short for its fields is dropped.
  static uint8_t shortMsg[16];
  *reinterpret_cast<TaskMessage*>(shortMsg) = {16, 0x1CFD, MSG_KIND_PLAIN};
  OnPers([] { loc_UnitsRequest(reinterpret_cast<TaskMessage*>(shortMsg)); });
  EXPECT_TRUE(tk::Logged(LOC_LOG_UNITS_SHORT));
}

TEST_F(TrackedUnitsTest, UnitListMessageHoldsTheWatchedUnitsWithTexts) {
  Request(0, 5, "");
  Request(0, 6, "");
  Notice(5, "E", LOC_UNIT_OTHER, "x");
  Notice(7, "", LOC_UNIT_OTHER, "y");
  g_tuHeard.clear();
  Request(5, 0, "");
  const auto list = UnitsHeard(LOC_MSG_UNIT_LIST);
  ASSERT_EQ(list.size(), 1u);
  const TuBody& b = list[0];
  EXPECT_EQ(sys_GetBe32(b.data()), 1u);
  EXPECT_EQ(sys_GetBe32(b.data() + 4), 2u);
  // 576 bytes whatever the host's pointer width (the records once were the
  // host's struct, text pointer included: 656 bytes on a 64-bit host).
  ASSERT_EQ(b.size() + 8, LOC_UNIT_LIST_BYTES);
  const uint8_t* records = b.data() + LOC_UNIT_LIST_AT_RECORDS - 8;
  const TrackedUnitRecord first = loc_UnitRecordGet(records);
  EXPECT_EQ(first.id, 5u) << "watched and with a text; 6 has none, 7 is not watched";
  EXPECT_EQ(std::string(first.name), "E");
  EXPECT_EQ(first.state, uint32_t{LOC_UNIT_OTHER});
  // The first record byte for byte up to its name: in use, id 5 big-endian, "E".
  EXPECT_EQ(std::vector<uint8_t>(records, records + 10), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 5, 'E', 0}));
  EXPECT_EQ(sys_GetBe32(records + LOC_UNIT_RECORD_AT_TEXT), 0u) << "the text stays with the table";
  EXPECT_EQ(loc_UnitRecordGet(records + LOC_UNIT_RECORD_BYTES).inUse, 0u);
}

}  // namespace

namespace {

// Request 11 shows a unit only on a network whose 0x1C841 is set, and only
// while its text is no older than the minimum age (read at the start);
// request 2 forgets an entry.
TEST_F(TrackedUnitsTest, ShowIfDueAndForget) {
  static uint16_t network;
  RunOnTask(TASK_PERS, [] { network = trk_GetCurrentNetworkIndex(); });
  Notice(300, "", LOC_UNIT_OTHER, kUnitRmc);
  g_tuHeard.clear();
  Request(11, 300, "");
  EXPECT_TRUE(UnitsHeard(LOC_MSG_UNIT_LOCATION).empty()) << "0x1C841 is 0";
  locrows::Write({{{LOC_FIELD_NET_UNIT_VIEW, network}, {1, 16}}, {{LOC_FIELD_MINIMUM_AGE, 0}, {5, 16}}});
  OnPers([] { loc_UnitsInit(); });
  Notice(300, "", LOC_UNIT_OTHER, kUnitRmc);
  tk::RunFor(5000);
  g_tuHeard.clear();
  Request(11, 300, "");
  ASSERT_EQ(UnitsHeard(LOC_MSG_UNIT_LOCATION).size(), 1u) << "5 s old, minimum age 5";
  EXPECT_EQ(sys_GetBe32(UnitsHeard(LOC_MSG_UNIT_LOCATION)[0].data() + 4), 3u);
  tk::RunFor(1000);
  Request(11, 300, "");
  EXPECT_EQ(UnitsHeard(LOC_MSG_UNIT_LOCATION).size(), 1u) << "6 s old";

  static uint32_t entry;
  OnPers([] { entry = loc_UnitIndexFind(LOC_LIST_ALL, 0); });
  ASSERT_LT(entry, LOC_WATCH_MAX);
  g_tuHeard.clear();
  Request(2, entry, "");
  EXPECT_EQ(UnitsHeard(LOC_MSG_UNITS_CHANGED).size(), 1u);
  EXPECT_EQ(loc_UnitEntry(entry)->inUse, 0u);
  EXPECT_EQ(loc_UnitEntry(entry)->state, uint32_t{LOC_UNIT_CLEARED});
}

}  // namespace
