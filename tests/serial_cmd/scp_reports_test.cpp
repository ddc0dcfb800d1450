// The short event report, its gates, the translator's rows and the ready
// state on an activated port-0 session.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "calls/call_requests.h"
#include "calls/channel_selection.h"
#include "calls/session_slots_test_hooks.h"
#include "calls/slots/channel_requests.h"
#include "core/bitfield.h"
#include "core/heap.h"
#include "messages/pers.h"
#include "mmi/engine/remote_display.h"
#include "serial_cmd/scp_report_codes.h"
#include "storage/codeplug_db.h"
#include "tests/serial_cmd/scp_fixture.h"
#include "trunking/cfg_lists.h"
#include "trunking/cfg_network.h"


namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes* b, size_t at, uint32_t v) {
  if (b->size() < at + 4) b->resize(at + 4);
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
void Put16(Bytes* b, size_t at, uint16_t v) {
  if (b->size() < at + 2) b->resize(at + 2);
  (*b)[at] = static_cast<uint8_t>(v >> 8);
  (*b)[at + 1] = static_cast<uint8_t>(v);
}
// A message body (from byte 8) of `size` bytes with fields at their message
// offsets.
struct Body {
  Bytes b;
  explicit Body(size_t size) : b(size - 8, 0) {}
  Body& W(size_t at, uint32_t v) {
    Put32(&b, at - 8, v);
    return *this;
  }
  Body& H(size_t at, uint16_t v) {
    Put16(&b, at - 8, v);
    return *this;
  }
  Body& B(size_t at, uint8_t v) {
    b.at(at - 8) = v;
    return *this;
  }
};

}  // namespace

TEST_F(ScpTest, EventReportWidths) {
  struct Case {
    uint32_t code;
    int32_t a;
    int32_t b;
    std::string out;
  };
  const Case cases[] = {
      {0x22, 7, 10, "p0622070AEE\r."},      // two decimal digits, two hex digits
      {0x2C, 0x1234, 5, "p062C1234EB\r."},  // four hex digits, b never written
      {0x23, 0x22, 1, "p052322131\r."},     // key code 40 pressed
      {0x1F, 0, -1, "p031F086\r."},         // -1 leaves b out
      {0x26, 2, 0xA, Frame('p', "2602A") + "."},
      {0x05, -1, -1, Frame('p', "05") + "."},
      {0x35, 1, 0x123, Frame('p', "351123") + "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Take();
    OnPers([&] { scp_SendEventReport(c.code, c.a, c.b); });
    EXPECT_EQ(Take(), c.out);
  }
}

TEST_F(ScpTest, EventReportGates) {
  auto Report = [this] {
    Take();
    OnPers([] { scp_SendEventReport(0x05, -1, -1); });
    return Take();
  };
  scp_ReportSwitches()->unsolicited = 0;
  EXPECT_EQ(Report(), "") << "unsolicited reports off";
  scp_ReportSwitches()->unsolicited = 1;
  scp_AltSessionTestSet(true);
  EXPECT_EQ(Report(), "") << "remote control session active";
  scp_AltSessionTestSet(false);
  scp_GetSession()->transparent = 1;
  EXPECT_EQ(Report(), "") << "transparent with reports suppressed";
  scp_GetSession()->reports_suppressed = 0;
  EXPECT_EQ(Report(), "+++" + Frame('p', "05")) << "transparent: the prefix, no idle marker";
  scp_GetSession()->transparent = 0;
  EXPECT_EQ(Report(), Frame('p', "05") + ".");
}

// One row per message id with its fields filled: the exact bytes.
TEST_F(ScpTest, TranslatorRows) {
  struct Case {
    const char* what;
    uint16_t id;
    Bytes body;
    std::string out;
  };
  scp_ReportSwitches()->hardware_flag = 1;
  scp_ReportSwitches()->w_reports = 1;
  scp_HandlerState()->flags[SCP_FLAG_A] = 1;
  scp_HandlerState()->flags[SCP_FLAG_D] = 1;
  const Case cases[] = {
      {"key 40 pressed", 0x1CD0, Body(20).W(12, 1).W(16, 40).b, "p052322131\r."},
      {"key 31 released", 0x1CD0, Body(20).W(12, 0).W(16, 31).b, Frame('p', "231F0") + "."},
      {"key 2 only with action 3", 0x1CD0, Body(20).W(12, 1).W(16, 2).b, ""},
      {"key 2 action 3", 0x1CD0, Body(20).W(12, 3).W(16, 2).b, Frame('p', "23023") + "."},
      {"call result 1", 0x1C0B, Body(24).W(12, 2).W(20, 1).b, Frame('p', "17") + "."},
      {"call result other", 0x1C0B, Body(24).W(12, 3).W(20, 4).b, Frame('p', "18") + "."},
      {"indication kind 7", 0x1C0F, Body(20).W(12, 7).b, Frame('p', "3A") + "."},
      {"indication kind 1 code 6", 0x1C0F, Body(20).W(12, 1).W(16, 6).b, Frame('p', "00") + "."},
      {"indication kind 3", 0x1C0F, Body(20).W(12, 3).b, ""},
      {"flag 1C1D", 0x1C1D, Body(13).B(12, 1).b, Frame('p', "1C1") + "."},
      {"busy 1C80", 0x1C80, Body(24).B(9, 1).W(20, 1).b, Frame('e', "005")},
      {"interface state", 0x1C82, Body(184).W(16, 3).B(124, 1).B(126, 1).b, Frame('p', "3B1") + "."},
      {"interface state unchanged", 0x1C82, Body(184).W(16, 3).B(124, 1).B(126, 1).b, ""},
      {"call status 0", 0x1C89, Body(16).W(12, 0).b, Frame('p', "03") + "."},
      {"call status 4", 0x1C89, Body(16).W(12, 4).b, Frame('p', "04") + "."},
      {"channel mode index 2", 0x1CCB, Body(20).W(16, 2).b, Frame('p', "392")},
      {"keypad 0", 0x1CDC, Body(8).b, Frame('d', "0")},
      // The update status as the engine's remote display sends it (u16 at 12).
      {"keypad F busy", MSG_ID_REMOTE_STATUS, Body(16).H(12, MMI_REMOTE_STATUS_BUSY).b, Frame('d', "F2")},
      {"keypad F texts lost", MSG_ID_REMOTE_STATUS, Body(16).H(12, MMI_REMOTE_STATUS_LOST).b, Frame('d', "F6")},
      {"keypad F complete", MSG_ID_REMOTE_STATUS, Body(16).H(12, MMI_REMOTE_STATUS_DONE).b, Frame('d', "F0")},
      {"keypad 2", 0x1CDE, Body(19).H(12, 0x123).H(14, 0x45).H(16, 6).B(18, 0x7F).b, Frame('d', "21230450067F")},
      {"list", 0x1D20, Body(28).W(12, 11).W(16, 7).B(20, 1).B(21, 2).B(22, 3).B(24, 'x').B(25, 'y').b,
       Frame('d', "500E08010203xy")},
      {"sub-kind 9", 0x1CE6, Body(24).W(12, 9).W(16, 0x12).W(20, 0x34).b, Frame('i', "011234")},
      {"radio status", 0x1CE9, Body(28).H(12, 2).H(14, 3).H(16, 1).H(18, 2).H(20, 0x1234).H(22, 4).H(24, 5).H(26, 6).b,
       Frame('p', "2A02030102123404050006")},
      {"address", 0x1CF7, Body(24).W(12, 1).W(16, 0).W(20, 0xC0A80702).b, Frame('p', "29CA192.168.7.2")},
      {"address inactive", 0x1CF7, Body(24).W(12, 0).W(16, 1).b, Frame('p', "29PI")},
      {"1CFA status 3", 0x1CFA, Body(16).W(12, 3).b, Frame('p', "25") + "."},
      {"zone result 0", 0x1D28, Body(16).H(12, 0).b, Frame('e', "003") + "."},
      {"zone result 1", 0x1D28, Body(16).H(12, 1).b, "."},
      {"numeric status", 0x2C01, Body(28).H(8, 1).H(10, 22).H(12, 333).B(14, 4).H(16, 55).W(20, 6).W(24, 7).b,
       Frame('p', "3C0010220033304005567")},
      {"q 0C", 0x2C02, Body(10).B(8, 8).B(9, 9).b, Frame('q', "0C008009") + "."},
      {"2C05", 0x2C05, Body(8).b, Frame('p', "02") + "."},
      {"selection 1000", 0x2C09, Body(16).W(12, 0xAB).b, Frame('i', "1000AB")},
      {"selection 1001", 0x2C3B, Body(16).W(12, 1).b, Frame('i', "100101")},
      {"short data", 0x2C38, Body(14).H(8, 3).B(10, 'a').B(11, 'b').B(12, 'c').b, Frame('s', "abc")},
      {"busy 2C3A", 0x2C3A, Body(8).b, Frame('e', "005")},
      {"2C4E", 0x2C4E, Body(12).W(8, 0xBEEF).b, Frame('p', "2CBEEF") + "."},
      {"2C50", 0x2C50, Body(8).b, Frame('p', "19") + "."},
      {"2C54", 0x2C54, Body(8).b, Frame('p', "20") + "."},
      {"2C56", 0x2C56, Body(8).b, Frame('p', "07") + "."},
      {"short message logged and dropped", 0x1CD0, Body(19).b, ""},
      {"id not in the table", 0x1C01, Body(40).b, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Take();
    tk::ClearLogs();
    Translate(c.id, c.body);
    EXPECT_EQ(Take(), c.out);
  }
}

TEST_F(ScpTest, ShortMessagesAreLoggedNotRead) {
  const uint16_t ids[] = {0x1C0B, 0x1C82, 0x1CD0, 0x1CF7, 0x2C01, 0x2C08};
  for (uint16_t id : ids) {
    SCOPED_TRACE(id);
    tk::ClearLogs();
    Take();
    Translate(id, Bytes(2, 0xFF));
    EXPECT_EQ(Take(), "");
    EXPECT_EQ(tk::LogCount(SCP_LOG_SHORT_MESSAGE), 1u);
  }
}

TEST_F(ScpTest, KeyReportMaskWithholdsKeypadReports) {
  scp_ReportSwitches()->key_mask = 1u << 2;
  Translate(0x1CDE, Body(19).b);
  EXPECT_EQ(Take(), "");
  scp_ReportSwitches()->key_press = 0;
  Translate(0x1CD0, Body(20).W(12, 1).W(16, 40).b);
  EXPECT_EQ(Take(), "") << "key-press reports off";
}

// The hex dump's bytes travel inside 0x2C07 (its length at 8): at most 63
// printed; a length the message does not hold is logged and prints nothing;
// nothing is left on the heap with or without a session.
TEST_F(ScpTest, HexDumpPrintsTheBytesItCarries) {
  auto Post = [](uint32_t count, uint32_t held) {
    Bytes body(4 + held, 0);
    Put32(&body, 0, count);
    for (uint32_t i = 0; i < held; i++) body[4 + i] = static_cast<uint8_t>(i);
    uint32_t before = 0, after = 0;
    OnPers([&] { before = sys_HeapLiveBlocks(); });
    PostToPers(0x2C07, body);
    OnPers([&] { after = sys_HeapLiveBlocks(); });
    return after == before;
  };
  Take();
  EXPECT_TRUE(Post(3, 3));
  EXPECT_EQ(Take(), Frame('z', "000102"));
  EXPECT_TRUE(Post(200, 200));
  EXPECT_EQ(Take(), Frame('z', [] {
              std::string s;
              char h[3];
              for (int i = 0; i < 63; i++) {
                snprintf(h, sizeof h, "%02X", i);
                s += h;
              }
              return s;
            }()))
      << "at most 63 bytes";
  tk::ClearLogs();
  EXPECT_TRUE(Post(5, 4));
  EXPECT_EQ(Take(), "") << "5 bytes claimed, 4 held";
  EXPECT_TRUE(tk::Logged(SCP_LOG_SHORT_MESSAGE));
  scp_TestSessionClose();
  EXPECT_TRUE(Post(3, 3)) << "no session";
}

// Ready state: 0x2C36 reports 5 once, 0x2C37 reports 6 once the port has
// reported, and a completion asked while a not-ready report is pending runs
// after 20 ms only when the state is ready and the session machine idle.
TEST_F(ScpTest, ReadyStateWalk) {
  Take();
  PostToPers(0x2C36, {});
  EXPECT_EQ(Take(), Frame('p', "05") + ".");
  PostToPers(0x2C36, {});
  EXPECT_EQ(Take(), "") << "already ready";
  PostToPers(0x2C37, {});
  EXPECT_EQ(Take(), Frame('p', "06") + ".");
  EXPECT_EQ(scp_ReadyState()->state, 1);
  PostToPers(0x2C36, {});
  Take();
  PostToPers(0x2C57, {});
  EXPECT_EQ(Take(), Frame('p', "08") + ".");
  EXPECT_EQ(scp_ReadyState()->pending, 1) << "a not-ready report pending";
  static int runs;
  runs = 0;
  OnPers([] { scp_PostDeferredEvent([] { runs++; }); });
  EXPECT_EQ(runs, 0) << "kept for 20 ms";
  tk::RunFor(40);
  EXPECT_EQ(scp_ReadyState()->pending, 0);
  EXPECT_EQ(runs, 1) << "ready and the session machine idle";
  OnPers([] { scp_PostDeferredEvent([] { runs++; }); });
  EXPECT_EQ(runs, 2) << "nothing pending: at once";
  OnPers([] { call_SessionSlotsTestReset(false); });
  OnPers([] { scp_PostDeferredEvent([] { runs++; }); });
  EXPECT_EQ(runs, 2) << "the session machine not started, so not idle";
  OnPers([] { call_SessionSlotsTestReset(true); });
}

// A completion asked for while a not-ready report is pending, with a
// session slot in use: the timer ends the wait, the call-back does not run
// and is not kept for later.
TEST_F(ScpTest, DeferredCompletionDroppedWhileTheSessionMachineIsBusy) {
  PostToPers(0x2C36, {});
  PostToPers(0x2C57, {});
  ASSERT_EQ(scp_ReadyState()->pending, 1);
  static int runs;
  static uint8_t slot;
  runs = 0;
  OnPers([] {
    call_SessionSlotsTestHoldReports(true);
    const SessionSlotParams p{};
    slot = call_SessionSlotOpen(0, nullptr, 0, &p, 7, 0);
    call_SessionSlotsTestHoldReports(false);
  });
  ASSERT_NE(slot, SLOT_NONE);
  OnPers([] { scp_PostDeferredEvent([] { runs++; }); });
  tk::RunFor(40);
  EXPECT_EQ(scp_ReadyState()->pending, 0);
  EXPECT_EQ(runs, 0) << "the session machine is busy";
  OnPers([] { call_SessionSlotClose(slot, 3); });
  tk::RunFor(40);
  EXPECT_EQ(runs, 0) << "dropped, not run when the machine becomes idle";
}

TEST_F(ScpTest, ReportCodeTable) {
  struct Case {
    uint32_t type;
    uint16_t code;
  };
  const Case cases[] = {{0, 0},     {9, 9},     {10, 12},   {11, 14},   {130, 133}, {131, 135}, {168, 173},
                        {200, 205}, {201, 208}, {202, 320}, {206, 209}, {211, 210}, {216, 0},   {233, 306},
                        {255, 248}, {256, 0},   {292, 284}, {293, 284}, {300, 303}, {333, 329}, {334, 330},
                        {335, 0},   {332, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(scp_ReportCode(c.type), c.code);
  }
  EXPECT_EQ(scp_ReportPosition(4), 0);
  EXPECT_EQ(scp_ReportPosition(13), 14);
  EXPECT_EQ(scp_ReportPosition(14), 0);
}

TEST_F(ScpTest, HardwareFlagReportKeepsToFiveLetters) {
  scp_ReportSwitches()->hardware_flag = 1;
  struct Case {
    uint32_t kind;
    uint16_t flags;
    std::string payload;
  };
  const Case cases[] = {
      {1, 0, "38"},
      {1, (1 << 13) | (1 << 0), "38cr"},
      {1, 0xFFFF, "38csmie"},  // eight reported bits set: the first five
      {2, 0xFFFF, "38"},
  };
  for (const Case& c : cases) {
    Take();
    OnPers([&] { scp_HardwareFlagReport(c.kind, c.flags); });
    EXPECT_EQ(Take(), Frame('p', c.payload) + ".");
  }
}

TEST_F(ScpTest, RawLines) {
  Take();
  OnPers([] {
    scp_TxRxLine(451'012'500, 460'000'125);
    scp_DiagLine(0xFFFF - 12, 0xB0FF, 0xF0FF);
    scp_DiagLine(0xFFFF, 0xB0FF, 1234);
    scp_DiagLine(5, 1234, 0xF0FF);
    scp_DiagLine(5, 1234, 5678);
  });
  EXPECT_EQ(Take(),
            "TxRx:460.   125:451. 12500\r"  // "%3u.%6u": blank-padded
            "D:012:----:--\rD:65535:----:12\rD:65530:12.34:--\rD:65530:12.34:56\r");
}

// The channel of the start was reported once: an unforced request for the
// same channel reports nothing (the idle marker ends it), a forced one
// reports it again; with channel-change reports off nothing unforced goes.
TEST_F(ScpTest, SameChannelTwiceGivesOneReport) {
  Take();
  Translate(0x2C1E, {});
  EXPECT_EQ(Take(), ".");
  Translate(0x2C0D, {});
  EXPECT_EQ(Take(), Frame('p', "210010001") + ".");
  Translate(0x2C00, Bytes{0, 1});  // forced by byte 9
  EXPECT_EQ(Take(), Frame('p', "210010001") + ".");
  Translate(0x2C03, Bytes{0, 0});  // the channel from a data block: kind 3, never unforced
  EXPECT_EQ(Take(), ".");
  Translate(0x2C03, Bytes{0, 1});
  EXPECT_EQ(Take(), Frame('p', "213010001") + ".");
}

// Before the port has reported (0x2C2E), 0x2C37 only marks a not-ready report
// pending; the port's report then sends it.
TEST_F(ScpTest, NotReadyWaitsForThePortReport) {
  OnPers([] {
    scp_ReportsTestReset();  // a ready state the port has not reported to yet
    scp_ReportSwitchesLoad();
  });
  Take();
  Translate(0x2C37, {});
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(scp_ReadyState()->pending, 1);
  Translate(0x2C2E, {});
  EXPECT_EQ(Take(), Frame('p', "06") + ".");
  EXPECT_EQ(scp_ReadyState()->port_reported, 1);
  EXPECT_EQ(scp_ReadyState()->pending, 0);
  EXPECT_EQ(scp_ReadyState()->state, 1);
}

// The channel report by the call session summary: its rows,
// forced and unforced, with channel-change reports on and off. Entry 1
// carries number 42, zone list 0 number 77. A number that cannot be read
// comes from a held address the codeplug has no entry for: zone 0, and the
// radio keeps running (its zone lookup used to stop it).
class ScpChannelReportTest : public ScpTest {
 protected:
  void SetUp() override { Start({{{0x10704, 1}, 42}, {{0x11020, 0}, 77}}); }
};

TEST_F(ScpChannelReportTest, SummaryRowsForcedAndUnforced) {
  constexpr uint16_t kEntry = 1;
  constexpr uint16_t kList = 0;
  constexpr uint16_t kBlock = 7;
  constexpr uint16_t kNotAnEntry = 0x7000;
  enum Setup { kNone, kTrunkedHeld, kTrunkedList, kConventional, kConventionalBlock, kConventionalMark };
  struct Row {
    const char* name;
    Setup setup;
    uint16_t target;  // the held entry, the list or the conventional channel
    uint8_t kind;
    int zone;  // -1: the entry's zone, -2: the list's zone
    uint16_t number;
    int unforced;  // 0 never sent, 1 sent while change reports are on, 2 always
  };
  const Row rows[] = {
      {"no session", kNone, 0, 9, 0, 0, 0},
      {"trunked, number readable", kTrunkedHeld, kEntry, 2, -1, 42, 1},
      {"trunked list, number readable", kTrunkedList, kList, 1, -2, 77, 1},
      {"conventional, data block channel", kConventionalBlock, 0xFFFF, 4, 0, kBlock, 2},
      {"conventional, no channel", kConventional, 0xFFFF, 9, 0, 0, 0},
      {"conventional, channel from a data block", kConventionalMark, kEntry, 3, -1, 42, 0},
      {"conventional", kConventional, kEntry, 0, -1, 42, 1},
      {"trunked, held address not an entry", kTrunkedHeld, kNotAnEntry, 9, 0, 65535, 0},
  };
  for (const Row& r : rows) {
    for (uint8_t change = 0; change <= 1; ++change) {
      for (bool forced : {true, false}) {
        SCOPED_TRACE(testing::Message() << r.name << (change != 0 ? ", changes on" : ", changes off")
                                        << (forced ? ", forced" : ", unforced"));
        OnPers([] {
          scp_ReportsTestReset();
          scp_ReportSwitchesLoad();
          scp_ReportSwitches()->channel_name = 0;
        });
        if (r.setup == kConventionalBlock) {
          scp_HandlerState()->block_state = SCP_BLOCK_READY;
          Translate(0x2C08, Bytes{0, kBlock, 11});  // the block went on channel 7
        }
        if (r.setup == kConventionalMark) Translate(0x2C03, Bytes{0, 0});
        Take();
        // The summary's session and the report in one step: the session
        // machine gets no turn in between.
        static Row row;
        static uint8_t changes;
        static bool force;
        static uint16_t zone;
        row = r;
        changes = change;
        force = forced;
        OnPers([] {
          scp_ReportSwitches()->channel_change = changes;
          call_RequestsTestReset();
          call_SelectionTestRecord()->held = 0;
          uint32_t h = 5;
          if (row.setup == kTrunkedHeld || row.setup == kTrunkedList) {
            // A held session opens on entry 1; the held address is the row's.
            (void)call_OpenTrunkedSession(4, 2, row.setup == kTrunkedHeld ? 1 : row.target, 0, 0, 0, &h, nullptr);
            if (row.setup == kTrunkedHeld) {
              call_SelectionTestRecord()->held = 1;
              call_SelectionTestRecord()->heldAddress = row.target;
            }
          } else if (row.setup != kNone) {
            (void)call_OpenSession(8, 4, 2, 0, &h, nullptr, row.target, 0, 0);
          }
          zone = row.zone == -1 ? cfg_GetEntryZoneId(row.target) : row.zone == -2 ? cfg_GetZoneListZoneId(row.target)
                                                                                  : static_cast<uint16_t>(row.zone);
          alignas(8) uint8_t m[8] = {};
          *reinterpret_cast<TaskMessage*>(m) = {sizeof m, static_cast<uint16_t>(force ? 0x2C0D : 0x2C1E),
                                                MSG_KIND_PLAIN};
          scp_OnPersMessage(reinterpret_cast<TaskMessage*>(m));
        });
        char payload[16];
        // The frame has nine characters: 65535 (no number) keeps its last four digits.
        snprintf(payload, sizeof payload, "21%X%02u%04u", r.kind, zone, r.number % 10000u);
        const bool sent = forced || r.unforced == 2 || (r.unforced == 1 && change != 0);
        const std::string want = (sent ? Frame('p', payload) : "") + ".";
        // What the session machine reports afterwards of the session it was
        // handed (a trunked one starts its own channel change) follows.
        EXPECT_EQ(Take().substr(0, want.size()), want);
      }
    }
  }
  OnPers([] {
    call_SelectionTestRecord()->held = 0;
    call_RequestsTestReset();
  });
}

// A channel number in zone 0 (the current zone: that of the session's
// channel entry) is selected through the zone item requests; a number the
// zone does not hold, one above 16 bits or no current entry selects nothing.
TEST_F(ScpTest, ChannelNumberSelectedInTheCurrentZone) {
  static uint32_t answers[5];
  static uint16_t entry_number;
  OnPers([] {
    call_RequestsTestReset();
    call_SelectionTestRecord()->held = 0;
    constexpr uint16_t kEntry = 1;
    entry_number = static_cast<uint16_t>(db_ReadField(nullptr, 0x10704, kEntry, 0, 16, 0, 0));
    answers[0] = call_SelectChannel(0, entry_number, 0, 0, 1);  // no session yet
    uint32_t h = 5;
    (void)call_OpenSession(8, 4, 2, 0, &h, nullptr, kEntry, 0, 0);
    answers[1] = call_SelectChannel(0, entry_number, 0, 0, 1);
    answers[2] = call_SelectChannel(cfg_GetEntryZoneId(kEntry), entry_number, 0, 0, 1);
    answers[3] = call_SelectChannel(0, 9999, 0, 0, 1);
    answers[4] = call_SelectChannel(0, 0x10000u + entry_number, 0, 0, 1);
  });
  const auto sent = Heard(CALL_MSG_CHANNEL_REQUEST);
  EXPECT_EQ(answers[0], 0u) << "no current zone without a session";
  EXPECT_EQ(answers[1], 1u) << "number " << entry_number << " in the current zone";
  EXPECT_EQ(answers[2], 1u) << "the same number in its zone named";
  EXPECT_EQ(answers[3], 0u) << "a number the zone does not hold";
  EXPECT_EQ(answers[4], 0u) << "a number above 16 bits is not cut to one";
  ASSERT_EQ(sent.size(), 2u);
  for (const Bytes& b : sent) EXPECT_EQ(sys_GetBe32(b.data() + 4), 1u) << "entry 1 requested";
  OnPers([] { call_RequestsTestReset(); });
}
