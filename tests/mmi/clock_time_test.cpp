// Clock and time helpers: the 12-hour form both ways, month lengths with
// leap years, date normalisation, offsets with day roll-over (more than a
// day too), the time notification's state on the engine, the clock settings,
// and a 0x1D03 injected at the PERS task reaching the engine through the
// hub's copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "mmi/engine/clock_time.h"
#include "pers/services/pers_channel_info.h"
#include "storage/codeplug_db.h"
#include "tests/mmi/engine_link_fixture.h"
#include "tests/mmi/mode2_radio_fixture.h"
#include "ui/position/clock_screen.h"

namespace {

struct ClockDay {
  TimeOfDay time;
  ClockDate date;
};

std::string ClockText(const TimeOfDay& t, const ClockDate& d) {
  char s[48];
  std::snprintf(s, sizeof s, "%02u:%02u:%02u %u/%u/%u w%u", t.hour, t.minute, t.second, d.day, d.month, d.year,
                d.weekday);
  return s;
}

// A 0x1D03: hh:mm:ss on day/month of 2000 + year, the weekday, the word and
// the valid byte.
Bytes ClockUpdatePayload(TimeOfDay t, ClockDate d, uint32_t word, uint8_t valid) {
  return Cat({{t.hour, t.minute, t.second, 0, d.day, d.month}, Be16(d.year), Be32(d.weekday), Be32(word), {valid}});
}

class ClockTimeTest : public EngineLinkTest {
 protected:
  void SetUp() override {
    EngineLinkTest::SetUp();
    RunOnTask(TASK_UIMMI_ENGINE, [] {
      mmi_ClockInit();
      ui_ClockTestReset();
    });
  }
  // A 0x1D03 handed to the engine's handler; the stand-ins' calls.
  std::vector<std::string> Update(TimeOfDay t, ClockDate d, uint32_t word, uint8_t valid) {
    static Bytes m;
    m = Cat({Bytes(12, 0), ClockUpdatePayload(t, d, word, valid)});
    HeardList().clear();
    return CallsOf([] {
      auto* msg = reinterpret_cast<TaskMessage*>(m.data());
      msg->size = static_cast<uint16_t>(m.size());
      msg->id = MSG_ID_CLOCK_UPDATE;
      mmi_OnClockUpdate(msg);
    });
  }
  static size_t ClockEvents() { return HeardOf(TASK_UIMMI_ENGINE, MSG_ID_CLOCK_CHANGED).size(); }
};

TEST(ClockArithmeticTest, TwelveHourFormBothWays) {
  struct Case {
    uint8_t hour, minute;
    uint8_t hour12, pm;
  };
  const Case cases[] = {{0, 30, 12, 0}, {11, 59, 11, 0}, {12, 0, 12, 1}, {13, 5, 1, 1}, {23, 59, 11, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute));
    const TimeOfDay t{c.hour, c.minute, 7};
    const Time12 twelve = ui_TimeTo12Hour(t, MMI_TIME_FORMAT_12);
    EXPECT_EQ(twelve.hour, c.hour12);
    EXPECT_EQ(twelve.pm, c.pm);
    EXPECT_EQ(twelve.minute, c.minute);
    EXPECT_EQ(twelve.format, MMI_TIME_FORMAT_12);
    const TimeOfDay back = ui_TimeFrom12Hour(twelve);
    EXPECT_EQ(back.hour, c.hour);
    EXPECT_EQ(back.minute, c.minute);
    EXPECT_EQ(back.second, 7);
    // Any other format keeps the 24-hour hour.
    const Time12 same = ui_TimeTo12Hour(t, 0);
    EXPECT_EQ(same.hour, c.hour);
    EXPECT_EQ(same.pm, 0);
    EXPECT_EQ(ui_TimeFrom12Hour(same).hour, c.hour);
  }
  EXPECT_EQ(ui_TimeToSeconds({23, 59, 59}), 86399u);
  const TimeOfDay t = ui_SecondsToTime(86399);
  EXPECT_EQ(ClockText(t, {}), "23:59:59 0/0/0 w0");
  uint32_t grid = 0;
  ui_MgrsSixDigits(512345, 5432199, &grid);
  EXPECT_EQ(grid, 123321u);
}

class ClockLogTest : public BootedTest {};

TEST_F(ClockLogTest, LeapYearsAndMonthLengths) {
  struct Case {
    uint32_t month, year, days;
  };
  const Case cases[] = {{2, 2000, 29}, {2, 2024, 29}, {2, 1900, 28}, {2, 2100, 28}, {2, 2023, 28},
                        {1, 2023, 31}, {4, 2024, 30}, {12, 2100, 31}};
  for (const Case& c : cases) EXPECT_EQ(ui_DaysInMonthOfYear(c.month, c.year), c.days) << c.month << "/" << c.year;
  EXPECT_FALSE(tk::Logged(MMI_LOG_MONTH_RANGE));
  EXPECT_EQ(ui_DaysInMonth(13), 31u);
  EXPECT_EQ(ui_DaysInMonth(0), 31u);
  EXPECT_EQ(tk::LogCount(MMI_LOG_MONTH_RANGE), 2u);
}

TEST_F(ClockLogTest, DateNormalisation) {
  struct Case {
    const char* name;
    ClockDate in;
    ClockDate want;
    std::vector<uint32_t> logs;
  };
  const Case cases[] = {
      {"day 0 of January", {0, 1, 2024, 2}, {31, 12, 2023, 2}, {}},
      {"day 0 of March, leap year", {0, 3, 2024, 2}, {29, 2, 2024, 2}, {}},
      {"day 32 of January", {32, 1, 2024, 2}, {1, 2, 2024, 2}, {}},
      {"day 32 of December", {32, 12, 2023, 2}, {1, 1, 2024, 2}, {}},
      {"day 31 of February", {31, 2, 2024, 2}, {1, 3, 2024, 2}, {MMI_LOG_DAY_FAR_PAST_END}},
      {"weekday 7", {5, 5, 2024, 7}, {5, 5, 2024, 0}, {}},
      {"weekday -1", {5, 5, 2024, 0xFFFFFFFFu}, {5, 5, 2024, 6}, {}},
      {"weekday 9", {5, 5, 2024, 9}, {5, 5, 2024, 9}, {MMI_LOG_WEEKDAY_INVALID}},
      {"month 13", {5, 13, 2024, 1}, {5, 13, 2024, 1}, {MMI_LOG_MONTH_INVALID, MMI_LOG_MONTH_RANGE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tk::ClearLogs();
    ClockDate d = c.in;
    ui_DateNormalize(&d);
    EXPECT_EQ(ClockText({}, d), ClockText({}, c.want));
    for (const uint32_t line : {MMI_LOG_DAY_FAR_PAST_END, MMI_LOG_DAY_INVALID, MMI_LOG_MONTH_INVALID,
                                MMI_LOG_WEEKDAY_INVALID, MMI_LOG_MONTH_RANGE}) {
      const bool want = std::find(c.logs.begin(), c.logs.end(), line) != c.logs.end();
      EXPECT_EQ(tk::Logged(line), want) << line;
    }
  }
}

// Offsets in minutes, with the day rolled as often as the offset needs: an
// offset of more than a day (the 16-bit setting allows 45 days) gave hours of
// 24 and more, or a negative second count, when only one day was rolled.
TEST_F(ClockLogTest, OffsetsRollTheDateAsFarAsNeeded) {
  struct Case {
    const char* name;
    ClockDay in;
    int32_t minutes;
    uint32_t negative;
    const char* want;
  };
  const Case cases[] = {
      {"-60 at 00:30 on 1 March 2024", {{0, 30, 0}, {1, 3, 2024, 5}}, -60, 0, "23:30:00 29/2/2024 w4"},
      {"60 back by the flag", {{0, 30, 0}, {1, 3, 2024, 5}}, 60, 1, "23:30:00 29/2/2024 w4"},
      {"+90 at 23:00 on 31 December", {{23, 0, 0}, {31, 12, 2023, 0}}, 90, 0, "00:30:00 1/1/2024 w1"},
      {"+30 at 23:30", {{23, 30, 0}, {10, 6, 2024, 1}}, 30, 0, "00:00:00 11/6/2024 w2"},
      {"no roll", {{12, 0, 0}, {10, 6, 2024, 1}}, -719, 0, "00:01:00 10/6/2024 w1"},
      {"+2000 minutes at 23:00", {{23, 0, 0}, {31, 1, 2024, 3}}, 2000, 0, "08:20:00 2/2/2024 w5"},
      {"-2000 minutes at 00:30", {{0, 30, 0}, {1, 3, 2024, 5}}, -2000, 0, "15:10:00 28/2/2024 w3"},
      {"+65535 minutes", {{0, 0, 0}, {1, 1, 2024, 1}}, 65535, 0, "12:15:00 15/2/2024 w4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TimeOfDay t{};
    ClockDate d{};
    ui_TimeApplyOffset(&c.in.time, &c.in.date, &t, &d, c.minutes, c.negative);
    EXPECT_EQ(ClockText(t, d), c.want);
  }
  // In place.
  ClockDay day{{23, 0, 0}, {31, 12, 2023, 0}};
  ui_TimeApplyOffset(&day.time, &day.date, &day.time, &day.date, 90, 0);
  EXPECT_EQ(ClockText(day.time, day.date), "00:30:00 1/1/2024 w1");
  EXPECT_TRUE(tk::Logs().empty());
}

TEST_F(ClockTimeTest, NotificationsAndTheValidState) {
  const TimeOfDay t{13, 5, 0};
  const ClockDate d{1, 3, 24, 5};
  // The first valid time: stored, the clock request, valid.
  EXPECT_EQ(Update(t, d, 7, 1), (std::vector<std::string>{"ui_EventDeliver 0x804F"}));
  EXPECT_EQ(ui_ClockDateNow().year, 2024);
  EXPECT_EQ(mmi_ClockValid(), 1u);
  EXPECT_EQ(mmi_ClockWord(), 7u);
  EXPECT_EQ(ClockEvents(), 0u);
  // Later valid times are only stored.
  EXPECT_TRUE(Update(t, d, 8, 1).empty()) << "the same time again changes nothing";
  EXPECT_EQ(mmi_ClockWord(), 8u);
  // The first invalid one: not valid, the clock change event; a second does
  // nothing.
  EXPECT_EQ(Update(t, d, 9, 0), (std::vector<std::string>{"ui_EventDeliver 0x8050"}));
  EXPECT_EQ(mmi_ClockValid(), 0u);
  EXPECT_EQ(ClockEvents(), 1u);
  EXPECT_TRUE(Update(t, d, 9, 0).empty());
  EXPECT_EQ(ClockEvents(), 0u);
  EXPECT_EQ(mmi_ClockWord(), 8u) << "an invalid time keeps the word";
  // The first valid one after them.
  EXPECT_TRUE(Update(t, d, 10, 1).empty());
  EXPECT_EQ(mmi_ClockValid(), 1u);
  // A short notification is logged and changes nothing.
  static Bytes shortOne;
  shortOne = Bytes(MMI_CLOCK_UPDATE_SIZE - 1, 0);
  EXPECT_TRUE(CallsOf([] {
                auto* msg = reinterpret_cast<TaskMessage*>(shortOne.data());
                msg->size = static_cast<uint16_t>(shortOne.size());
                msg->id = MSG_ID_CLOCK_UPDATE;
                mmi_OnClockUpdate(msg);
              }).empty());
  EXPECT_EQ(tk::LogCount(MMI_LOG_CLOCK_SHORT), 1u);
  EXPECT_EQ(mmi_ClockValid(), 1u);
}

TEST_F(ClockTimeTest, FirstTimeWithTheClockOptionButNoFlagInvalidatesFirst) {
  RegisterLocalHead();
  CurrentHeadRecord().timeOffsetKind = 1;  // an offset kind, none present
  EXPECT_EQ(Update({1, 2, 3}, {4, 5, 6, 0}, 0, 1),
            (std::vector<std::string>{"ui_EventDeliver 0x804F", "ui_EventDeliver 0x8050"}));
  EXPECT_EQ(ClockEvents(), 1u);
  EXPECT_EQ(mmi_ClockValid(), 1u);
}

// The first valid time notice asks a head that takes the clock for it
// (0x1D02, kind 1, value 1) through the clock store's notice handling; later
// notices do not ask again.
TEST_F(ClockTimeTest, FirstValidNoticeAsksTheHeadForItsClock) {
  RegisterLocalHead();
  CurrentHeadRecord().headByte0 = 1;
  (void)Update({9, 8, 7}, {6, 5, 24, 3}, 0, 1);
  const std::vector<::Heard> asked = HeardOf(TASK_PERS, MSG_ID_CLOCK_QUERY);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(sys_GetBe32(asked[0].body.data() + 4), 1u);
  EXPECT_EQ(sys_GetBe16(asked[0].body.data() + 8), 1u);
  (void)Update({9, 8, 8}, {6, 5, 24, 3}, 0, 1);
  EXPECT_TRUE(HeardOf(TASK_PERS, MSG_ID_CLOCK_QUERY).empty());
}

TEST_F(ClockTimeTest, ResendNeedsTheFlagAndAStoredTime) {
  RegisterLocalHead();
  CurrentHeadRecord().timeOffsetKind = 1;
  CurrentHeadRecord().timeOffsetPresent = 1;
  EXPECT_TRUE(CallsOf([] { mmi_ClockResend(); }).empty()) << "no time stored";
  Update({9, 8, 7}, {6, 5, 24, 3}, 0, 1);
  RunOnTask(TASK_UIMMI_ENGINE, [] { ui_ClockTestReset(); });
  (void)CallsOf([] { mmi_ClockResend(); });
  EXPECT_EQ(ui_ClockDateNow().day, 6) << "the stored time back in the clock store";
  CurrentHeadRecord().timeOffsetPresent = 0;
  EXPECT_TRUE(CallsOf([] { mmi_ClockResend(); }).empty());
}

TEST_F(ClockTimeTest, SettingsAndTheClosedInstance) {
  ASSERT_FALSE(db_IsInstanceOpen(2)) << "a fresh radio has no codeplug";
  EXPECT_FATAL(RunOnTask(TASK_UIMMI_ENGINE, [] { (void)mmi_CfgClockOffset(); }), MMI_FIELD_DATE_ORDER, 0u);
}

TEST_F(ClockTimeTest, SettingsFromTheCodeplug) {
  struct Case {
    uint32_t format, offset;
    uint32_t wantDefault;
  };
  for (const Case& c : {Case{0, 0, 1}, Case{1, 1500, 0}, Case{2, 65535, 0}}) {
    BuildWith(2, {{MMI_FIELD_CLOCK_FORMAT, c.format}, {MMI_FIELD_DATE_ORDER, c.offset}});
    EXPECT_EQ(mmi_CfgClockFormatDefault(), c.wantDefault);
    EXPECT_EQ(mmi_CfgClockOffset(), c.offset);
  }
}

// A radio started into PERS mode 2: a time notification posted to the PERS
// task reaches the engine as the hub's copy and makes the clock valid.
using ClockEndToEndTest = Mode2RadioTest;

TEST_F(ClockEndToEndTest, TimeAtThePersTaskMakesTheEngineClockValid) {
  ASSERT_EQ(mmi_ClockValid(), 0u);
  const uint8_t N = sys_LocalNodeId();
  const Bytes payload = ClockUpdatePayload({13, 5, 0}, {1, 3, 24, 5}, 0x01020304, 1);
  SendBytes(TASK_PERS, MSG_ID_CLOCK_UPDATE, Cat({{N, 0, N, 0}, payload}));
  tk::RunFor(50);
  const std::vector<Heard> copies = HeardOf(TASK_UIMMI_ENGINE, MSG_ID_CLOCK_UPDATE);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].body[3], PERS_ENGINE_PORT);
  EXPECT_EQ(mmi_ClockValid(), 1u);
  EXPECT_EQ(mmi_ClockWord(), 0x01020304u);
  EXPECT_EQ(ui_ClockDateNow().year, 2024);
  EXPECT_EQ(ui_ClockDateNow().month, 3);
}

}  // namespace
