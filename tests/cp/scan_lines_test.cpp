// Scan and vote status lines as a serial peer reads them from a pipe: the
// member lines and their fields, the ignore, ranking and preamble lines, the
// rate, vote time, channel time, count and reference lines, the periodic
// passes, and 0x1855's options and device.
#include <gtest/gtest.h>

#include "core/text.h"
#include "core/time_base.h"
#include "tests/cp/vote_fixture.h"

namespace {

class ScanLinesTest : public VoteFixture {
 protected:
  // Vote list 0 with n members and penalties 8 (the factory networks).
  void List(uint16_t n) {
    Plug(n, {{{0x1C800, 0}, 0}, {{0x1C800, 1}, 0}, {{0x1C800, 2}, 0}});
    ASSERT_EQ(Load(), n);
  }
};

TEST_F(ScanLinesTest, MemberLines) {
  List(13);
  OnCp([] {
    for (int i = 0; i < 3; ++i) cp_VoteMemberPenalty(12);
    cp_VoteMemberIgnore(12, -900);
  });
  Configure(CP_LINE_OPT_MEMBER, 1);
  Configure(CP_LINE_OPT_PERIODIC, 1, 0);
  VoteScanSession& f = *cp_VoteSessionTestCreate(1);
  f.signal_kind = 1;
  DspLevel(-1105);
  OnCp([] { cp_ScanLinePeriodic(3, true, true); });
  EXPECT_EQ(Lines(), "SC:03:V:111:P:N:08\r");
  f.signal_kind = 0;
  OnCp([] { cp_ScanLineNoSignal(12, -1104); });
  EXPECT_EQ(Lines(), "VC:12:?:110:U:I:20\r");

  // zzz and s by case; the (1, 0) and (0, 0) variants always print U.
  struct Case {
    int16_t level;
    uint32_t kind, value;
    void (*line)(int16_t level);
    const char* want;
  };
  const Case cases[] = {
      {-2000, 1, 0, [](int16_t l) { cp_ScanLineVoted(1, 9, l); }, "VC:01:V:200:P:N:08\r"},
      {0, 2, 0, [](int16_t l) { cp_ScanLineVoted(1, 9, l); }, "VC:01:V:000:S:N:08\r"},
      {5, 0, 1, [](int16_t l) { cp_ScanLineVoted(1, 9, l); }, "VC:01:V:000:A:N:08\r"},
      {-4, 0, 2, [](int16_t l) { cp_ScanLineVoted(1, 9, l); }, "VC:01:V:000:U:N:08\r"},
      {-5, 1, 1, [](int16_t l) { cp_ScanLineSignal(1, l); }, "VC:01:I:001:U:N:08\r"},
      {-700, 0, 1, [](int16_t l) { cp_ScanLineNoSignal(1, l); }, "VC:01:?:070:U:N:08\r"},
  };
  for (const Case& c : cases) {
    f.signal_kind = c.kind;
    f.signal_value = c.value;
    OnCp([&] { c.line(c.level); });
    EXPECT_EQ(Lines(), c.want) << c.level;
  }
  // The DSP variants read the level; a failed read writes nothing.
  f.signal_kind = 1;
  DspLevel(-900);
  OnCp([] {
    cp_ScanLineVotedDsp(0, 9);
    cp_ScanLineSignalDsp(1);
    cp_ScanLineNoSignalDsp(2);
  });
  EXPECT_EQ(Lines(), "VC:00:V:090:P:N:08\rVC:01:I:090:U:N:08\rVC:02:?:090:U:N:08\r");
  DspNoLevel();
  OnCp([] {
    cp_ScanLineVotedDsp(0, 9);
    cp_ScanLineSignalDsp(1);
    cp_ScanLineNoSignalDsp(2);
    cp_ScanLinePeriodic(0, true, true);
  });
  EXPECT_EQ(Lines(), "");
  // Switched off: nothing.
  DspLevel(-900);
  Configure(CP_LINE_OPT_MEMBER, 0);
  Configure(CP_LINE_OPT_PERIODIC, 0);
  OnCp([] {
    cp_ScanLineVoted(0, 0, -900);
    cp_ScanLinePeriodic(0, true, true);
  });
  EXPECT_EQ(Lines(), "");
  EXPECT_FALSE(cp_ScanLineMemberOn() || cp_ScanLinePeriodicOn());
}

TEST_F(ScanLinesTest, IgnoreRankingAndPreambleLines) {
  List(12);
  Configure(CP_LINE_OPT_IGNORE, 1);
  OnCp([] {
    cp_VoteMemberIgnore(0, -900);
    cp_VoteMemberIgnore(2, -900);
    cp_VoteMemberIgnore(9, -900);
    cp_VoteMemberIgnore(11, -900);  // past the ten positions
  });
  EXPECT_EQ(Lines(), "IC:0         \rIC:0 2       \rIC:0 2      9\rIC:0 2      9\r");

  Configure(CP_LINE_OPT_RANKING, 1);
  OnCp([] {
    cp_VoteIgnoreClearAll();
    cp_VoteSamplesClear();
    cp_VoteMemberSampleSet(1, 1, -900);
    cp_VoteMemberSampleSet(11, 1, -700);
    cp_VoteMemberSampleSet(4, 1, -800);
    cp_VoteListRank();
  });
  EXPECT_EQ(Lines(), "IC:          \rCR:141       \r");

  Configure(CP_LINE_OPT_PREAMBLE, 0);
  const char* const texts[] = {"VS:Voting System Unknown\r", "VS:Non Digital Preamble\r",
                               "VS:Partial Digital Preamble\r", "VS:Full Digital Preamble\r"};
  for (uint32_t type : {0u, 1u, 2u, 3u, 7u}) {
    cp_VoteSessionTestCreate(1)->preamble = type;
    OnCp([] { cp_VoteSystemLineWrite(); });
    EXPECT_EQ(Lines(), "") << "switch off";
    Configure(CP_LINE_OPT_PREAMBLE, 1);  // enabling prints it at once
    EXPECT_EQ(Lines(), texts[type <= 3 ? type : 0]) << type;
    Configure(CP_LINE_OPT_PREAMBLE, 0);
  }
}

TEST_F(ScanLinesTest, RateVoteTimeChannelTimeAndCounts) {
  List(2);
  // SR: nothing before 1000 ms; the opening call is not counted.
  Configure(CP_LINE_OPT_RATE, 1);
  EXPECT_TRUE(cp_ScanLineRateOn());
  uint32_t opened = 0;
  uint32_t last = 0;
  auto rate = [&] {
    OnCp([&] {
      last = static_cast<uint32_t>(sys_NowMs());
      cp_ScanLineRate();
    });
  };
  rate();
  opened = last;
  for (int i = 0; i < 4; ++i) {
    tk::RunFor(230);
    rate();
  }
  ASSERT_LT(last - opened, 1000u);
  EXPECT_EQ(Lines(), "");
  tk::RunFor(100);
  rate();
  ASSERT_GE(last - opened, 1000u);
  char want[] = "SR:xx\r";
  sys_FormatDecimalN(5 * 1000 / (last - opened), 2, want + 3);
  EXPECT_EQ(Lines(), want) << "five calls counted";
  rate();
  EXPECT_EQ(Lines(), "") << "a new window opened";

  // VT: start once, stop writes the time.
  Configure(CP_LINE_OPT_TIMING, 1);
  OnCp([&] {
    opened = static_cast<uint32_t>(sys_NowMs());
    cp_ScanLineVoteTime(true);
  });
  tk::RunFor(300);
  OnCp([] { cp_ScanLineVoteTime(true); });  // already running: kept
  tk::RunFor(95);
  OnCp([&] {
    last = static_cast<uint32_t>(sys_NowMs());
    cp_ScanLineVoteTime(false);
  });
  char vt[] = "VT:xxxx\r";
  sys_FormatDecimalN(last - opened, 4, vt + 3);
  EXPECT_EQ(Lines(), vt);
  OnCp([] { cp_ScanLineVoteTime(false); });
  EXPECT_EQ(Lines(), "") << "not running";

  // CT marks 0, 1, 2: the time between start and stop.
  OnCp([] { cp_ScanLineChannelTime(0); });
  tk::RunFor(120);
  OnCp([] { cp_ScanLineChannelTime(1); });
  tk::RunFor(500);
  OnCp([] { cp_ScanLineChannelTime(2); });
  EXPECT_EQ(Lines(), "CT:0120\r");
  // Without a stop mark the stop is now; other marks clear both.
  OnCp([] { cp_ScanLineChannelTime(0); });
  tk::RunFor(60);
  OnCp([] { cp_ScanLineChannelTime(2); });
  EXPECT_EQ(Lines(), "CT:0060\r");
  OnCp([] {
    cp_ScanLineChannelTime(0);
    cp_ScanLineChannelTime(3);
    cp_ScanLineChannelTime(2);
  });
  EXPECT_EQ(Lines(), "");

  // The common switch: CC, RT; mark 2 sets the RT reference to the stop mark.
  Configure(CP_LINE_OPT_TIMING, 0);
  OnCp([] { cp_ScanLineCount(7); });
  EXPECT_EQ(Lines(), "") << "common switch off";
  Configure(CP_LINE_OPT_COMMON, 1);
  OnCp([] {
    cp_ScanLineCount(107);
    cp_ScanLineChannelTime(0);
  });
  tk::RunFor(200);
  OnCp([] {
    cp_ScanLineChannelTime(1);
    cp_ScanLineChannelTime(2);  // no CT line with the timing switch off
  });
  tk::RunFor(300);
  OnCp([] { cp_ScanLineReferenceTime(); });
  const std::string rt = Lines();
  EXPECT_EQ(rt.substr(0, 9), "CC:07\rRT:") << rt;
  EXPECT_EQ(rt.substr(9, 5), "00030") << "about 300 ms since the stop mark: " << rt;
  // Without a reference: the low six digits of now.
  std::string now;
  OnCp([&] {
    now = std::to_string(static_cast<uint32_t>(sys_NowMs()) % 1'000'000);
    cp_ScanLineReferenceTime();
  });
  now.insert(0, 6 - now.size(), '0');
  EXPECT_EQ(Lines(), "RT:" + now + "\r");
  // Mark 2 without a start mark sets the reference to now; clearing drops it.
  OnCp([] { cp_ScanLineChannelTime(2); });
  tk::RunFor(40);
  OnCp([] { cp_ScanLineReferenceTime(); });
  EXPECT_EQ(Lines().substr(0, 7), "RT:0000");
  OnCp([] {
    cp_ScanLineChannelTime(2);
    cp_ScanLineReferenceClear();
    cp_ScanLineReferenceTime();
  });
  EXPECT_NE(Lines().substr(0, 7), "RT:0000");
}

TEST_F(ScanLinesTest, PeriodicPassesEveryPeriod) {
  List(3);
  DspLevel(-500);
  Configure(CP_LINE_OPT_PERIODIC, 1, 2);
  EXPECT_TRUE(cp_ScanLinePeriodicOn());
  auto round = [this] {
    OnCp([] {
      for (uint16_t i : {1, 2, 0, 1, 2, 0, 1}) cp_ScanLinePeriodic(i, false, false);
    });
    return Lines();
  };
  const std::string pass = "SC:00:?:050:U:N:08\rSC:01:?:050:U:N:08\rSC:02:?:050:U:N:08\r";
  EXPECT_EQ(round(), pass) << "one pass from member 0, nothing outside it";
  EXPECT_EQ(round(), "") << "until the period ends";
  tk::RunFor(2100);
  EXPECT_EQ(round(), pass);
  tk::RunFor(2000);
  EXPECT_EQ(round(), pass);
  // Switched off: the timer goes, a later expiry switches nothing on.
  Configure(CP_LINE_OPT_PERIODIC, 0);
  tk::RunFor(4000);
  EXPECT_EQ(round(), "");
}

TEST_F(ScanLinesTest, ConfigureOptionsAndDevice) {
  List(2);
  cp_VoteSessionTestCreate(1)->signal_kind = 1;
  struct Case {
    uint32_t option;
    void (*line)();
    const char* want;
  };
  const Case cases[] = {
      {0, [] { cp_ScanLineCount(3); }, "CC:03\r"},
      {1, [] { cp_ScanLineVoted(0, 0, -100); }, "VC:00:V:010:P:N:08\r"},
      {2, [] { cp_ScanLineVoteTime(true), cp_ScanLineVoteTime(false); }, "VT:0000\r"},
      {3, [] { cp_ScanLineMember(true, 1, true, false, 0, -100); }, "SC:01:I:010:U:N:08\r"},
      {4, [] { cp_ScanLineRate(), cp_ScanLineRate(); }, ""},
      {5, [] { cp_ScanLineIgnored(); }, "IC:          \r"},
      {6, [] { cp_ScanLineRanking(); }, "CR:          \r"},
      {7, [] { cp_VoteSystemLineWrite(); }, "VS:Voting System Unknown\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    OnCp([&] { c.line(); });
    EXPECT_EQ(Lines(), "") << "switch off";
    Configure(c.option, 1);
    (void)Lines();
    OnCp([&] { c.line(); });
    EXPECT_EQ(Lines(), c.want);
    Configure(c.option, 0);
  }
  EXPECT_TRUE(cp_ScanLineRateOn() == false);
  // Option 9 only stores the device: a null one drops the lines (no stop).
  Configure(CP_LINE_OPT_COMMON, 1);
  Configure(9, 1, 0, false);
  OnCp([] { cp_ScanLineCount(3); });
  Configure(9, 1, 0, true);
  EXPECT_EQ(Lines(), "");
  OnCp([] { cp_ScanLineCount(4); });
  EXPECT_EQ(Lines(), "CC:04\r");
  // A short body is logged and changes nothing.
  TaskMessage m = {sizeof(TaskMessage) + 4, CP_MSG_SCAN_LINES, MSG_KIND_PLAIN};
  OnCp([&] { cp_ScanLinesConfigure(&m); });
  EXPECT_TRUE(tk::Logged(CP_LOG_LINES_SHORT));
}

// 0x1855 as the serial command protocol builds it: 24 bytes, big-endian, the
// port number where a 64-bit host's struct copy read a pointer (every
// message was refused as short, and a 32-bit build read the option in the
// host's byte order). A port number past the port table leaves no device.
TEST_F(ScanLinesTest, ConfigureBodyIsBigEndianWithAPortNumber) {
  alignas(8) uint8_t b[CP_SCAN_LINES_BYTES];
  *reinterpret_cast<TaskMessage*>(b) = {CP_SCAN_LINES_BYTES, CP_MSG_SCAN_LINES, MSG_KIND_PLAIN};
  cp_ScanLinesPut(b, {CP_LINE_OPT_PERIODIC, 1, 5, 3});
  const std::vector<uint8_t> want = {0, 0, 0, 3, 1, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 3};
  EXPECT_EQ(std::vector<uint8_t>(b + 8, b + CP_SCAN_LINES_BYTES), want);
  EXPECT_EQ(reinterpret_cast<TaskMessage*>(b)->size, 24);
  Configure(CP_LINE_OPT_COMMON, 1);
  (void)Lines();
  OnCp([] { cp_ScanLineCount(7); });
  EXPECT_EQ(Lines(), "CC:07\r");
  for (const uint32_t port : {IO_PORT_COUNT, 0xFFFFFFFFu, 0x00000103u}) {
    SCOPED_TRACE(port);
    cp_ScanLinesPut(b, {CP_LINE_OPT_COMMON, 1, 0, port});
    OnCp([&] { cp_TaskMessage(reinterpret_cast<TaskMessage*>(b)); });
    OnCp([] { cp_ScanLineCount(8); });
    EXPECT_EQ(Lines(), "") << "no device, lines dropped";
    EXPECT_EQ(tk::LastFatal(), nullptr);
  }
}

}  // namespace
