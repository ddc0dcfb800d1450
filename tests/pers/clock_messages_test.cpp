// The clock messages (0x1D02, 0x1D04 and their reports) against the real
// clock driver, and the selection report against built codeplugs.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

#include "core/bitfield.h"
#include "core/node_id.h"
#include "drivers/rtc.h"
#include "location/gps/gps_fix.h"
#include "pers/pers_post.h"
#include "pers/status/clock_messages.h"
#include "storage/factory_codeplug.h"
#include "storage/nv_store.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/pers_post_tap.h"
#include "tests/storage/codeplug_build.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Bytes>& ClockSent() {
  static std::vector<Bytes> v;
  return v;
}

std::vector<Bytes> ClockSentWithId(uint16_t id) {
  std::vector<Bytes> out;
  for (const Bytes& b : ClockSent())
    if (reinterpret_cast<const TaskMessage*>(b.data())->id == id) out.push_back(b);
  return out;
}

Bytes ClockMessage(uint16_t id, uint16_t size, const std::vector<std::pair<uint32_t, Bytes>>& fields) {
  Bytes b(size, 0);
  *reinterpret_cast<TaskMessage*>(b.data()) = {size, id, 0};
  for (const auto& [at, v] : fields) std::copy(v.begin(), v.end(), b.begin() + at);
  return b;
}

Bytes ClockBe32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

std::tm ClockTm(int year, int month, int day, int hour, int minute, int second) {
  std::tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

}  // namespace

class ClockTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    ClockSent().clear();
    pers_SetPostTap([](const TaskMessage* m) {
      const auto* b = reinterpret_cast<const uint8_t*>(m);
      ClockSent().emplace_back(b, b + m->size);
    });
    // The clock as a radio finds it that never had the time: nothing read yet.
    OnPers([] { io_RtcTestReset(); });
  }
  void TearDown() override {
    pers_SetPostTap(nullptr);
    BootedTest::TearDown();
  }
  static void OnPers(std::function<void()> fn) { RunOnTask(TASK_PERS, std::move(fn)); }
  static void Deliver(Bytes m, void (*handler)(TaskMessage*)) {
    OnPers([&] { handler(reinterpret_cast<TaskMessage*>(m.data())); });
  }
  // The time updates the location module took since `before` (they run on
  // the PERS task after the handler that posted them).
  static uint32_t TimeUpdatesSince(uint32_t before) {
    OnPers([] {});
    return gps_FixTestTimeAids() - before;
  }
  static std::tm Now() {
    std::tm t {};
    OnPers([&] { EXPECT_NE(io_RtcGetTime(&t), -1); });
    return t;
  }
};

// A radio whose clock was never read and is synchronising answers at once
// with valid 0, and once more when the clock gets its time.
TEST_F(ClockTest, RequestWhileSynchronisingReportsAgainWhenTheTimeArrives) {
  OnPers([] { io_RtcSetSyncReporting(1); });
  Deliver(ClockMessage(PERS_MSG_CLOCK_REQUEST, 20, {{12, ClockBe32(0)}}), pers_OnRequest1D02);
  auto reports = ClockSentWithId(PERS_MSG_CLOCK_REPORT);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(sys_GetBe32(&reports[0][24]), 1u) << "synchronising";
  EXPECT_EQ(reports[0][28], 0) << "not valid";

  OnPers([] {
    const std::tm t = ClockTm(2023, 3, 3, 10, 20, 30);
    ASSERT_NE(io_RtcSetTime(&t), -1);
    io_RtcSetSynchronised(1);
  });
  reports = ClockSentWithId(PERS_MSG_CLOCK_REPORT);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(sys_GetBe32(&reports[1][24]), 2u) << "synchronised";
  EXPECT_EQ(reports[1][28], 1);
  EXPECT_EQ((Bytes{reports[1].begin() + 16, reports[1].begin() + 24}), (Bytes{3, 3, 0, 23, 0, 0, 0, 5}));
}

TEST_F(ClockTest, ReportGoldenBytes) {
  OnPers([] {
    const std::tm t = ClockTm(2023, 3, 3, 10, 20, 30);
    ASSERT_NE(io_RtcSetTime(&t), -1);
  });
  Deliver(ClockMessage(PERS_MSG_CLOCK_REQUEST, 20, {}), pers_OnRequest1D02);
  const auto reports = ClockSentWithId(PERS_MSG_CLOCK_REPORT);
  ASSERT_EQ(reports.size(), 1u);
  const uint8_t n = sys_LocalNodeId();
  Bytes want = {0, 0, 0, 0, 0, 0, 0, 0, n, 0, n, 0,    10, 20, 30, 0,
                3,    3,    0,    23,   0, 0, 0, 5,    0, 0, 0, 0,    1,  0,  0,  0};
  *reinterpret_cast<TaskMessage*>(want.data()) = {32, PERS_MSG_CLOCK_REPORT, MSG_KIND_HEAP_BUILT};
  EXPECT_EQ(reports[0], want) << "kind 0: synchronisation not reported";
}

// A non-zero first word starts the clock's periodic report with the period.
TEST_F(ClockTest, PeriodicRequestReportsEveryPeriod) {
  OnPers([] {
    const std::tm t = ClockTm(2023, 3, 3, 10, 20, 30);
    ASSERT_NE(io_RtcSetTime(&t), -1);
  });
  Deliver(ClockMessage(PERS_MSG_CLOCK_REQUEST, 20, {{12, ClockBe32(1)}, {16, {0, 2}}}), pers_OnRequest1D02);
  EXPECT_TRUE(ClockSentWithId(PERS_MSG_CLOCK_REPORT).empty());
  tk::RunFor(4'100);
  const auto reports = ClockSentWithId(PERS_MSG_CLOCK_REPORT);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1][28], 1);
}

// Kind 0 sets the time and keeps the date, kind 1 the reverse, kind 2 both;
// 31 February 2023 becomes 3 March; kind 3 names no time and is answered 0.
TEST_F(ClockTest, SetKinds) {
  struct Case {
    uint32_t kind;
    std::tm want;
    uint8_t result;
  };
  const Case cases[] = {
      {0, ClockTm(2024, 6, 15, 21, 22, 0), 1},
      {1, ClockTm(2023, 3, 3, 8, 9, 0), 1},
      {2, ClockTm(2023, 3, 3, 21, 22, 0), 1},
      {3, ClockTm(2024, 6, 15, 8, 9, 0), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ClockSent().clear();
    const uint32_t updates = gps_FixTestTimeAids();
    OnPers([] {
      io_RtcSetSyncReporting(1);
      const std::tm t = ClockTm(2024, 6, 15, 8, 9, 0);
      ASSERT_NE(io_RtcSetTime(&t), -1);
      io_RtcSetSynchronised(1);
    });
    // Time 21:22:00; date 31 February 2023.
    Deliver(ClockMessage(PERS_MSG_CLOCK_SET, 28, {{12, ClockBe32(c.kind)}, {16, {21, 22, 0}}, {20, {31, 2, 0, 23, 0, 0, 0, 0}}}),
            pers_OnRequest1D04);
    const auto results = ClockSentWithId(PERS_MSG_CLOCK_SET_RESULT);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].size(), 16u);
    EXPECT_EQ(results[0][12], c.result);
    const std::tm now = Now();
    EXPECT_EQ(now.tm_year, c.want.tm_year);
    EXPECT_EQ(now.tm_mon, c.want.tm_mon);
    EXPECT_EQ(now.tm_mday, c.want.tm_mday);
    EXPECT_EQ(now.tm_hour, c.want.tm_hour);
    EXPECT_EQ(now.tm_min, c.want.tm_min);
    if (c.result == 1) {
      ASSERT_EQ(TimeUpdatesSince(updates), 1u) << "no fresh fix: the receiver step takes the time";
      const LocTimeRecord r = gps_FixTestLastTimeAid();
      EXPECT_EQ(r.mday, static_cast<uint32_t>(c.want.tm_mday));
      EXPECT_EQ(r.mon, static_cast<uint32_t>(c.want.tm_mon));
      EXPECT_EQ(r.year, static_cast<uint32_t>(c.want.tm_year));
      uint32_t sync = 0;
      OnPers([&] { sync = io_RtcGetSyncState(); });
      EXPECT_EQ(sync, 1u) << "a set time is not synchronised";
    } else {
      EXPECT_EQ(TimeUpdatesSince(updates), 0u);
    }
  }
}

TEST_F(ClockTest, DateToTimeIsUtcAndNormalises) {
  struct Case {
    PersDate date;
    PersTime time;
    int mday, mon, wday, yday;
  };
  const Case cases[] = {
      {{31, 2, 23, 0}, {0, 0, 0}, 3, 2, 5, 61},   // 31 February 2023: Friday 3 March
      {{29, 2, 24, 0}, {23, 59, 60}, 1, 2, 5, 60},  // a leap second's 60 is the next minute: 1 March 2024
      {{1, 1, 0, 0}, {0, 0, 0}, 1, 0, 6, 0},      // 1 January 2000, a Saturday
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mday);
    std::tm out {};
    EXPECT_NE(pers_DateToTime(&c.date, &c.time, &out), -1);
    EXPECT_EQ(out.tm_mday, c.mday);
    EXPECT_EQ(out.tm_mon, c.mon);
    EXPECT_EQ(out.tm_wday, c.wday);
    EXPECT_EQ(out.tm_yday, c.yday);
    EXPECT_EQ(out.tm_isdst, 0);
  }
}

TEST_F(ClockTest, ShortRequestsAreDropped) {
  const uint32_t updates = gps_FixTestTimeAids();
  Deliver(ClockMessage(PERS_MSG_CLOCK_REQUEST, 16, {}), pers_OnRequest1D02);
  Deliver(ClockMessage(PERS_MSG_CLOCK_SET, 24, {{12, ClockBe32(2)}}), pers_OnRequest1D04);
  EXPECT_TRUE(ClockSent().empty());
  EXPECT_EQ(TimeUpdatesSince(updates), 0u);
}

// ---- Selection report ----------------------------------------------------------------

class SelectionTest : public ClockTest {
 protected:
  // Instance 1 with `records` records in table 0x15D: record 0 names node 2
  // ("Selection text!", cut to 14) with value 17, record 1 names node 1
  // ("ZONE 1") with value 31.
  static void Build(uint16_t records) {
    static std::vector<FcTable> tables;
    static std::vector<FcValue> values;
    FcInstance inst = fc_FactoryInstance(1);
    tables.assign(inst.tables, inst.tables + inst.tableCount);
    for (FcTable& t : tables)
      if (t.table == 0x5D) t.records = records;
    values.assign(inst.values, inst.values + inst.valueCount);
    if (records > 0) {
      values.push_back({0x15D00, 0, 2, nullptr, nullptr, 0});
      values.push_back({0x15D01, 0, 17, nullptr, nullptr, 0});
      values.push_back({0x14900, 2, 0, "Selection text!", nullptr, 0});
    }
    if (records > 1) {
      values.push_back({0x15D00, 1, 1, nullptr, nullptr, 0});
      values.push_back({0x15D01, 1, 31, nullptr, nullptr, 0});
    }
    inst.tables = tables.data();
    inst.tableCount = static_cast<uint32_t>(tables.size());
    inst.values = values.data();
    inst.valueCount = static_cast<uint32_t>(values.size());
    ASSERT_EQ(BuildCodeplugInstance(1, inst), 0u);
  }
  static void SetVariable(int16_t v) {
    OnPers([v] {
      uint8_t b[2];
      sys_PutBe16(b, static_cast<uint16_t>(v));
      ASSERT_TRUE(nv_BeginUpdate());
      nv_Write(PERS_NV_CLOCK_SELECTION, b, 2);
      nv_EndUpdate(nullptr);
    });
  }
};

TEST_F(SelectionTest, ClosedDatabaseReportsNothingValid) {
  SetVariable(0);
  Deliver(ClockMessage(PERS_MSG_SELECTION_REQUEST, 12, {}), pers_OnRequest1D06);
  ASSERT_EQ(ClockSent().size(), 2u);
  EXPECT_EQ(reinterpret_cast<const TaskMessage*>(ClockSent()[0].data())->id, PERS_MSG_SELECTION_NOTICE);
  EXPECT_EQ((Bytes{ClockSent()[0][12], ClockSent()[0][13]}), (Bytes{1, 0}));
  const Bytes& r = ClockSent()[1];
  ASSERT_EQ(r.size(), 32u);
  EXPECT_EQ((Bytes{r[12], r[13], r[14]}), (Bytes{0, 0, 0})) << "count 0, not valid, no name";
}

// One record and no selection: the record becomes the selection, written
// as 0, with a report of the write first.
TEST_F(SelectionTest, SingleRecordIsSelectedWithTwoReports) {
  Build(1);
  int16_t before = 0;
  OnPers([&] { before = pers_GetSelection(); });
  ASSERT_EQ(before, -1);
  OnPers([] { pers_PostSelectionReport(); });
  const auto reports = ClockSentWithId(PERS_MSG_CLOCK_SELECTION_REPORT);
  ASSERT_EQ(reports.size(), 2u);
  const uint8_t n = sys_LocalNodeId();
  Bytes want(32, 0);
  *reinterpret_cast<TaskMessage*>(want.data()) = {32, PERS_MSG_CLOCK_SELECTION_REPORT, MSG_KIND_HEAP_BUILT};
  const Bytes tail = {n, 0, n, 0, 1, 1, 14};
  std::copy(tail.begin(), tail.end(), want.begin() + 8);
  std::memcpy(&want[15], "Selection text", 14);
  want[31] = 17;
  EXPECT_EQ(reports[0], want);
  EXPECT_EQ(reports[1], want);
  int16_t after = -1;
  OnPers([&] { after = pers_GetSelection(); });
  EXPECT_EQ(after, 0);
}

TEST_F(SelectionTest, SelectionByVariable) {
  Build(2);
  struct Case {
    int16_t variable;
    uint8_t valid, length;
    uint16_t value;
    const char* name;
  };
  const Case cases[] = {
      {-1, 0, 0, 0, ""},        // two records: nothing is selected by itself
      {1, 1, 6, 31, "ZONE 1"},
      {5, 0, 0, 0, ""},         // no such record: the read fails
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    SetVariable(c.variable);
    ClockSent().clear();
    OnPers([] { pers_PostSelectionReport(); });
    const auto reports = ClockSentWithId(PERS_MSG_CLOCK_SELECTION_REPORT);
    ASSERT_EQ(reports.size(), 1u);
    const Bytes& r = reports[0];
    EXPECT_EQ(r[12], 2) << "records";
    EXPECT_EQ(r[13], c.valid);
    EXPECT_EQ(r[14], c.length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[15])), c.name);
    EXPECT_EQ(sys_GetBe16(&r[30]), c.value);
  }
}

// pers_SetSelection writes the variable and reports the new selection.
TEST_F(SelectionTest, SetSelectionWritesAndReports) {
  Build(2);
  OnPers([] { pers_SetSelection(1); });
  const auto reports = ClockSentWithId(PERS_MSG_CLOCK_SELECTION_REPORT);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0][13], 1);
  EXPECT_EQ(sys_GetBe16(&reports[0][30]), 31u);
  uint8_t stored[2] = {};
  OnPers([&] { EXPECT_TRUE(nv_Read(PERS_NV_CLOCK_SELECTION, stored, 2)); });
  EXPECT_EQ((Bytes{stored[0], stored[1]}), (Bytes{0, 1})) << "big-endian";
}
