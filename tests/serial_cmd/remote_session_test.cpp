// The remote control session through the port on the virtual clock: its
// start messages and ready frame, the remote lines and their answers, the
// U and UZ families, the UY reports, the events it turns into frames, and
// its end, after which uppercase lines are ordinary lines again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/node_id.h"
#include "core/time_base.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/cp_task.h"
#include "cp/core/cp_task_test_hooks.h"
#include "keymgmt/kmm_message12.h"
#include "serial_cmd/remote_session.h"
#include "tests/doubles/cp/cp_task_taps.h"
#include "tests/serial_cmd/scp_fixture.h"

namespace {

std::vector<std::pair<uint16_t, scp_test::Bytes>>& CpHeard() {
  static std::vector<std::pair<uint16_t, scp_test::Bytes>> h;
  return h;
}
std::vector<scp_test::Bytes> CpBodies(uint16_t id) {
  std::vector<scp_test::Bytes> out;
  for (const auto& [i, b] : CpHeard()) {
    if (i == id) out.push_back(b);
  }
  return out;
}

class ScpRemoteTest : public ScpTest {
 protected:
  void SetUp() override {
    ScpTest::SetUp();
    TapCpMessages();
  }
  void TapCpMessages() {
    CpHeard().clear();
    cp_MessageTap([](const TaskMessage* m) {
      if ((m->id >= 0x180D && m->id <= 0x1814) || m->id == 0x1832 || (m->id >= 0x185B && m->id <= 0x185E) ||
          m->id == 0x186B || m->id == 0x182E) {
        const auto* b = reinterpret_cast<const uint8_t*>(m);
        CpHeard().push_back({m->id, scp_test::Bytes(b + 8, b + m->size)});
        return true;
      }
      return false;
    });
  }
  void TearDown() override {
    cp_MessageTap(nullptr);
    ScpTest::TearDown();
  }
  // Starts the session and makes it ready; the wide frequency range and the
  // band-13 limits are the test's.
  std::string StartRemote() {
    std::string out = Send(Line('f', "00"));
    if (out.find(Frame('M', "R")) == std::string::npos) {
      OnPers([] { scp_RemoteReady(); });
      out += Take();
    }
    ScpRemoteRadio* r = scp_RemoteRadio();
    if (r != nullptr) {
      r->min_hz = 136'000'000;
      r->max_hz = 900'000'000;
      r->band13 = 1;
    }
    return out;
  }
  static std::string Remote(char letter, const std::string& payload) { return Send(Line(letter, payload)); }
  static std::string Plus(const std::string& s) { return Frame('+', s); }
  static std::string Minus(uint32_t code, char letter) {
    char p[4];
    snprintf(p, sizeof p, "%02u%c", code, letter);
    return Frame('-', p);
  }
};

}  // namespace

TEST_F(ScpRemoteTest, StartAndReady) {
  const std::string out = StartRemote();
  EXPECT_TRUE(scp_IsAltSessionActive());
  EXPECT_EQ(out.find(Frame('M', "R")), out.rfind(Frame('M', "R"))) << out;
  EXPECT_NE(out.find(Frame('M', "R")), std::string::npos) << out;
  EXPECT_EQ(out.find('.', 1), std::string::npos) << "after the line's own idle marker, only remote frames";
  const auto status = Heard(0x1C5C);
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(scp_test::Bytes(status[0].begin() + 4, status[0].begin() + 14),
            (scp_test::Bytes{0, 0, 0, 17, 0, 0, 0, 0, 0, 0}));
  const uint8_t node = sys_LocalNodeId();
  const uint8_t port = sys_LocalPortId();
  ASSERT_EQ(Heard(0x1C80).size(), 1u);
  EXPECT_EQ(Heard(0x1C80)[0], (scp_test::Bytes{4, 1, node, port, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0}));
  EXPECT_EQ(Heard(0x2848).size(), 1u);
  EXPECT_EQ(Heard(0x2845).size(), 1u);
  EXPECT_EQ(scp_RemoteRadio()->i_mode, 8u);
}

TEST_F(ScpRemoteTest, LinesAndAnswers) {
  StartRemote();
  std::string bad = Line('A', "0670");
  bad[bad.size() - 2] = bad[bad.size() - 2] == '0' ? '1' : '0';
  struct Case {
    std::string line;
    std::string out;
  };
  const Case cases[] = {
      {bad, Minus(2, 'A')},
      {Line('A', "0600"), Minus(3, 'A')},
      {Line('A', "0670"), Plus("A")},
      {Line('A', "067"), Minus(3, 'A')},
      {Line('X', ""), Minus(1, 'X')},
      {Line('C', "138"), Minus(3, 'C')},
      {Line('C', "137"), Plus("C")},
      {Line('R', "800000000"), Minus(7, 'R')},
      {Line('R', "765000000"), Plus("R")},
      {Line('R', "100000000"), Minus(3, 'R')},
      {Line('T', "800000000"), Plus("T")},
      {Line('T', "780000000"), Minus(7, 'T')},
      {Line('T', "851000000"), Plus("T")},
      {Line('Q', "P"), Frame('Q', "P") + Plus("Q")},
      {Line('Q', "B"), Minus(3, 'Q')},
      {Line('J', "256"), Minus(3, 'J')},
      {Line('K', "R2"), Plus("K")},
      {Line('Z', ""), Minus(1, 'Z')},
      {Line('U', "ZE"), Minus(6, 'U')},
      {Line('U', "Q1"), Minus(1, 'U')},
      {Line('U', "C4"), Minus(3, 'U')},
      {Line('S', "0ABV-"), Plus("S")},
      {Line('S', "0AB*"), Minus(3, 'S')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Send(c.line), c.out);
  }
  EXPECT_EQ(CpBodies(0x180E).size(), 2u) << "0600 is refused but still sent";
  EXPECT_EQ(CpBodies(0x180E)[0], (scp_test::Bytes{0, 0, 0x02, 0x58}));
  EXPECT_EQ(CpBodies(0x1811)[0], (scp_test::Bytes{0, 0, 0, 0137}));
  EXPECT_EQ(Heard(0x2847).size(), 3u) << "A twice and C once";
  EXPECT_EQ(Heard(0x282E).size(), 1u) << "S dials as d type 0";
  EXPECT_EQ(scp_RemoteRadio()->rx_hz, 765'000'000u);
  EXPECT_EQ(scp_RemoteRadio()->k_code, 1u);
  // The CP task tuned the channel: the last accepted frequencies, and K R2's
  // bandwidth type 1 on the receiver alone.
  static uint32_t tuned[4];
  RunOnTask(TASK_CP, [] {
    tuned[0] = cp_GetRxFrequency();
    tuned[1] = cp_GetTxFrequency();
    tuned[2] = cp_PhysChannel().rx.bandwidth;
    tuned[3] = cp_PhysChannel().tx.bandwidth;
  });
  EXPECT_EQ(tuned[0], 765'000'000u);
  EXPECT_EQ(tuned[1], 851'000'000u);
  EXPECT_EQ(tuned[2], 1u);
  EXPECT_NE(tuned[3], 1u) << "R sets the receiver's bandwidth only";
}

// N's text travels in 0x1814 itself (flag, length, the characters), so the
// CP task's copy needs no pointer into the session; N0 alone clears it.
// The same bytes drive the tone encoder in SeqToneTest.OverrideTextFromTheRemoteSessionsBytes.
TEST_F(ScpRemoteTest, NCarriesItsTextInTheMessage) {
  StartRemote();
  scp_RemoteRadio()->test_allowed = 1;
  EXPECT_EQ(Remote('N', "112-34"), Plus("N"));
  EXPECT_EQ(Remote('N', "0"), Plus("N"));
  EXPECT_EQ(Remote('N', "11234567890"), Minus(3, 'N')) << "9 characters";
  const std::vector<scp_test::Bytes> want = {
      {1, 5, 0, 0, '1', '2', '-', '3', '4', 0, 0, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  EXPECT_EQ(CpBodies(0x1814), want);
}

// Busy (0x2C58 until 0x2C59) refuses every command, U and its UZA included,
// unless remote reports are on.
TEST_F(ScpRemoteTest, BusyRefusesUntilReportsAreOn) {
  StartRemote();
  PostToPers(0x2C58, {});
  EXPECT_TRUE(scp_RemoteRadio()->busy);
  EXPECT_EQ(Remote('A', "0670"), Minus(5, 'A'));
  EXPECT_EQ(Remote('U', "ZA1"), Minus(5, 'U'));
  PostToPers(0x2C59, {});
  EXPECT_FALSE(scp_RemoteRadio()->busy);
  EXPECT_TRUE(Remote('U', "ZA1").ends_with(Plus("U")));
  PostToPers(0x2C58, {});
  EXPECT_EQ(Remote('A', "0670"), Plus("A")) << "remote reports on";
}

TEST_F(ScpRemoteTest, UzFamily) {
  StartRemote();
  const std::string uza = Remote('U', "ZA1");
  ASSERT_GT(uza.size(), 30u);
  EXPECT_EQ(uza.substr(0, 10), "+1CUZA01FF") << uza;
  EXPECT_NE(uza.find("03.03"), std::string::npos);
  EXPECT_TRUE(uza.ends_with(Plus("U")));
  EXPECT_EQ(scp_RemoteReportsEnabled(), 1);
  // The link test messages only while the CP task takes them (its
  // alternate state); in another state they would stop the radio.
  uint32_t state = 0;
  RunOnTask(TASK_CP, [&state] {
    state = cp_CpStateGet();
    (void)cp_CpStateSet(CP_STATE_RUNNING);
  });
  EXPECT_EQ(Remote('U', "ZF"), Minus(6, 'U'));
  EXPECT_EQ(Remote('U', "ZM1"), Minus(6, 'U'));
  EXPECT_TRUE(CpBodies(0x185E).empty());
  RunOnTask(TASK_CP, [&state] { (void)cp_CpStateSet(state); });
  // UZF: 40 digits in their fixed widths; 39 digits refused.
  EXPECT_EQ(Remote('U', "ZF" + std::string(39, '1')), Minus(3, 'U'));
  EXPECT_EQ(Remote('U', "ZF" "123" "456" "789A" "0000BEEF" "12345678" "9B" "CDEF" "01" "2345" "67"), Plus("U"));
  ASSERT_EQ(CpBodies(0x185E).size(), 1u);
  EXPECT_EQ(CpBodies(0x185E)[0], (scp_test::Bytes{1,    0,    0x01, 0x23, 0x04, 0x56, 0x78, 0x9A, 0, 0, 0xBE, 0xEF,
                                                  0x12, 0x34, 0x56, 0x78, 0,    0x9B, 0xCD, 0xEF, 0, 1, 0x23, 0x45,
                                                  0,    0x67, 0,    0}));
  EXPECT_EQ(Remote('U', "ZF" "12G" + std::string(37, '0')), Minus(3, 'U')) << "a field that does not parse";
  // The CP task's answer comes back as UZF.
  PostToPers(0x2C5A, {0, 0, 0x01, 0x23, 0x04, 0x56, 0x78, 0x9A, 0, 0, 0xBE, 0xEF, 0x12, 0x34, 0x56, 0x78,
                      0, 0x9B, 0xCD, 0xEF, 0, 1, 0x23, 0x45, 0, 0x67, 0, 0});
  EXPECT_EQ(Take(), Plus("UZF123456789A0000BEEF123456789BCDEF01234567"));
  EXPECT_EQ(Remote('U', "ZL" "0001000200030004" "5"), Plus("U"));
  EXPECT_EQ(CpBodies(0x185C)[0], (scp_test::Bytes{0, 1, 0, 5, 0, 2, 0, 3, 0, 4, 0, 0}));
  EXPECT_EQ(Remote('U', "ZL" "000100020003000" "Z5"), Minus(3, 'U'));
  EXPECT_EQ(Remote('U', "ZN2"), Minus(1, 'U'));
  EXPECT_EQ(Remote('U', "ZN7"), Minus(3, 'U'));
}

// UZO's data link setting goes in the setting's own form (the value after
// the address, where the PERS request dispatch reads it) and reaches the CP
// task as 0x182E {6, value}; sent as a 12-byte word it was dropped as short.
TEST_F(ScpRemoteTest, UzoReachesTheCpTask) {
  StartRemote();
  (void)Remote('U', "ZA1");  // the UZ commands need the remote reports on
  for (const uint8_t v : {1, 0}) {
    SCOPED_TRACE(v);
    CpHeard().clear();
    EXPECT_EQ(Remote('U', std::string("ZO") + static_cast<char>('0' + v)), Plus("U"));
    tk::RunFor(50);
    EXPECT_EQ(CpBodies(0x182E), (std::vector<scp_test::Bytes>{{0, 0, 0, 6, 0, 0, 0, v}}));
  }
  EXPECT_EQ(Remote('U', "ZO2"), Minus(3, 'U'));
}

// At the fastest line rate (460800) the frames leave faster than the pauses.
TEST_F(ScpRemoteTest, KeyListWithPauses) {
  TearDown();
  Start({{{0x1090A, 0}, 11}});
  TapCpMessages();
  StartRemote();
  Remote('U', "ZA1");
  Type(Line('U', "ZJ"), 0);
  std::string out;
  uint64_t at4 = 0;
  uint64_t at5 = 0;
  for (int i = 0; i < 2000 && out.find("+01U") == std::string::npos; ++i) {
    uint8_t buf[512];
    size_t n;
    while ((n = board_SerialTake(scp_test::kController, buf, sizeof buf)) != 0) out.append(reinterpret_cast<char*>(buf), n);
    if (at4 == 0 && out.find("UZJ04") != std::string::npos) at4 = sys_NowMs();
    if (at5 == 0 && out.find("UZJ05") != std::string::npos) at5 = sys_NowMs();
    tk::RunFor(1);
  }
  size_t frames = 0;
  for (size_t at = 0; (at = out.find("UZJ", at)) != std::string::npos; ++at) frames++;
  EXPECT_EQ(frames, SCP_REMOTE_KEY_RECORDS);
  EXPECT_NE(out.find(Plus("UZJ00NULL")), std::string::npos);
  EXPECT_NE(out.find(Plus("UZJ83NULL")), std::string::npos);
  // A 20 ms pause after index 0, 4, 8, ... (seen within the 1 ms polling step).
  EXPECT_GE(at5 - at4, 19u);
}

TEST_F(ScpRemoteTest, QualityReports) {
  StartRemote();
  EXPECT_EQ(Remote('U', "Y11F3"), Minus(3, 'U'));
  EXPECT_EQ(Remote('U', "Y11F4"), Plus("U"));
  Take();
  tk::RunFor(1000);
  const std::string out = Take();
  size_t reports = 0;
  for (size_t at = 0; (at = out.find("+", at)) != std::string::npos; ++at) reports += out.compare(at + 3, 2, "UY") == 0;
  EXPECT_GE(reports, 2u) << out;
  EXPECT_LE(reports, 3u) << out;
  EXPECT_EQ(Remote('U', "Y0"), Plus("U"));
  Take();
  tk::RunFor(1000);
  EXPECT_EQ(Take(), "");
}

TEST_F(ScpRemoteTest, EventsAndSymbols) {
  StartRemote();
  PostToPers(0x1C72, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3});
  EXPECT_EQ(Take(), Frame('M', "P"));
  PostToPers(0x1C72, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
  EXPECT_TRUE(scp_RemoteRadio()->busy);
  PostToPers(0x1C72, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_FALSE(scp_RemoteRadio()->busy);
  // Received symbols above the I mode's count; a block of 20 reports 13.
  uint8_t record[4 + 13];
  const uint32_t count = 20;
  std::memcpy(record, &count, 4);
  for (uint8_t i = 0; i < 13; ++i) record[4 + i] = i + 5;
  RunOnTask(TASK_CP, [&record] { scp_RemoteSymbolsPost(record); });
  tk::RunFor(20);
  EXPECT_EQ(Take(), Frame('V', std::string("56789ABCDEF-") + '\0'));
  EXPECT_TRUE(tk::Logged(SCP_LOG_REMOTE_SYMBOLS));
  const uint32_t few = 8;
  std::memcpy(record, &few, 4);
  RunOnTask(TASK_CP, [&record] { scp_RemoteSymbolsPost(record); });
  tk::RunFor(20);
  EXPECT_EQ(Take(), "") << "not above the I mode (8)";
}

TEST_F(ScpRemoteTest, EndReturnsToLineMode) {
  StartRemote();
  EXPECT_TRUE(Remote('E', "").starts_with(Plus("E")));
  EXPECT_FALSE(scp_IsAltSessionActive());
  EXPECT_EQ(Heard(0x2846).size(), 1u);
  EXPECT_EQ(Heard(0x284A).size(), 1u);
  const auto status = Heard(0x1C5C);
  ASSERT_GE(status.size(), 2u);
  EXPECT_EQ(status.back()[11], 1) << "code 1 at the exit";
  EXPECT_EQ(Remote('A', "0670"), "." + Frame('e', "001") + ".") << "an ordinary line again";
}

namespace {

// Three boots in one process (as tests and fuzz targets boot), each leaving a
// remote control session, the key management idle timer and the PERS
// channel selector's timer running: every later boot starts them afresh
// (the boot fixture's one reset list) instead of freeing the earlier
// machine's session block or restarting its timer, and nothing stops.
TEST_F(ScpRemoteTest, ThreeBootsInOneProcessEachStartFromTheirOwnState) {
  for (int boot = 0; boot < 3; ++boot) {
    SCOPED_TRACE(boot);
    if (boot > 0) {
      tk::MachineReset();
      board_SerialSetInstant(true);
      BootFirmware(BOOTLDR_POWER_UP, PERS_CP_START_DECIDE, true);
      ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
      tk::RunFor(2'000);
      (void)Take();
      EXPECT_EQ(scp_RemoteRadio(), nullptr) << "no session of the earlier boot";
    }
    ASSERT_NE(scp_GetSession(), nullptr);
    (void)StartRemote();
    ASSERT_NE(scp_RemoteRadio(), nullptr) << "a remote session is running";
    OnPers([] { kmm_IdleTimerStart(60'000); });
    EXPECT_TRUE(kmm_IdleTimerTestCalls().running);
    tk::RunFor(500);
  }
}

}  // namespace
