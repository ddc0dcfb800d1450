// Transparent data mode on port 0 of a radio started in the field way: the
// t command, the bytes handed to the CP side, and the escape sequence with
// its guard times on the virtual clock. The CP side's answer to each channel
// data request (0x180A) is played by the test: 0x0C08 for its slot.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "calls/slots/request_messages.h"
#include "core/time_base.h"
#include "cp/core/cp_task_test_hooks.h"
#include "cp/network/inband_modem.h"
#include "cp/network/inband_service.h"
#include "serial_cmd/transparent_mode.h"
#include "tests/doubles/cp/cp_task_taps.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/serial_cmd/scp_fixture.h"

namespace {

struct CpSeen {
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> messages;  // 0x1815-0x1817, 0x180A
  std::string handed;                                                // the bytes of each hand-over
  std::vector<std::vector<uint8_t>> handovers;                       // the 0x2836 bodies
  std::vector<std::vector<uint8_t>> requests;                         // every 0x180A body, as sent
  size_t accepted = 0;                                                // messages looked at by AcceptRequests
};
CpSeen& Seen() {
  static CpSeen s;
  return s;
}

}  // namespace

class TransparentTest : public ScpTest {
 protected:
  void SetUp() override {
    ScpTest::SetUp();
    Watch();
  }
  void Start2(const scp_test::Rows& rows) {
    TearDown();
    Start(rows);
    Watch();
  }
  static void Watch() {
    Seen() = {};
    cp_MessageTap([](const TaskMessage* m) {
      if (m->id < 0x1815 || m->id > 0x1817) {
        if (m->id != 0x180A) return false;
      }
      const auto* b = reinterpret_cast<const uint8_t*>(m);
      Seen().messages.push_back({m->id, std::vector<uint8_t>(b + 8, b + m->size)});
      if (m->id == 0x180A) Seen().requests.emplace_back(b + 8, b + m->size);
      return m->id == 0x180A;  // the request is the test's to answer
    });
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      if (id != SCP_MSG_DATA_HANDOVER) return;
      Seen().handovers.emplace_back(b, b + n);
      // The block holds the handed bytes as data words, high byte first.
      const uint16_t* words = cp_ServiceBlockGet();
      for (uint32_t i = 0; i < cp_ServiceLengthGet(); ++i)
        Seen().handed.push_back(static_cast<char>((i & 1u) == 0 ? words[i / 2] >> 8 : words[i / 2] & 0xFF));
    });
  }
  void TearDown() override {
    cp_MessageTap(nullptr);
    ScpTest::TearDown();
  }
  // Answers every request the CP side has been sent (done B unless told),
  // as the CP task would after transmitting.
  static void AnswerRequests(uint16_t answer = 0x0C08) {
    for (auto& [id, body] : Seen().messages) {
      if (id != 0x180A || body.empty()) continue;
      const uint8_t slot = body[4];
      body.clear();
      PostToPers(answer, {slot, 0, 0, 0, 0, 0, 0, 0});
    }
  }
  // Answers each new request as started (0x0C0B), as the CP task does when
  // a send begins: its supervision ends, its end comes later.
  static void AcceptRequests() {
    for (; Seen().accepted < Seen().messages.size(); ++Seen().accepted) {
      const auto& [id, body] = Seen().messages[Seen().accepted];
      if (id == 0x180A && !body.empty()) PostToPers(0x0C0B, {body[4], 0, 0, 0, 0, 0, 0, 0});
    }
  }
  std::vector<uint8_t> ModeMessages() {
    std::vector<uint8_t> out;
    for (const auto& [id, body] : Seen().messages) {
      if (id == 0x1816) out.push_back(body[0]);
    }
    return out;
  }
  // Feeds bytes after `gap` ms of silence; the radio answers each request.
  void Feed(const std::string& bytes, uint32_t gap) {
    tk::RunFor(gap);
    Type(bytes, 15);
    AnswerRequests();
  }
  // Sends "t" and steps the clock 1 ms at a time until the mode is entered:
  // the guard time counts from there. Returns the ms it took.
  static uint32_t Enter() {
    Take();
    const std::string line = Line('t', "+");
    board_SerialFeed(scp_test::kController, reinterpret_cast<const uint8_t*>(line.data()), line.size());
    uint32_t ms = 0;
    while (scp_IsTransparentModeActive() == 0 && ms < 100) {
      tk::RunFor(1);
      ms++;
    }
    return ms;
  }
};

// Each case enters the mode at time 0 (the guard time counts from there),
// feeds its steps, then waits 3 s.
TEST_F(TransparentTest, EscapeSequence) {
  struct Step {
    uint32_t gap;
    std::string bytes;
  };
  struct Case {
    const char* what;
    uint32_t escape_disabled;  // 0x10911
    std::vector<Step> steps;
    std::string handed;
    bool mode_ends;
  };
  const Case cases[] = {
      // The escape timer runs on 10 ms ticks and never fires early: 932 ms
      // are never the guard time, 950 ms always are.
      {"+++ after the guard time, then silence", 0, {{950, "+++"}}, "+++", true},
      {"+++ and CR", 0, {{1000, "+++\r"}}, "+++\r", true},
      {"++ then 1000 ms: handed over, mode stays", 0, {{1000, "++"}}, "++", false},
      {"++++ is data", 0, {{1000, "++++"}}, "++++", false},
      {"932 ms of silence: data", 0, {{932, "+++"}}, "+++", false},
      // 850 ms after the answer, 885 ms after the byte (typed 15 ms, answered 20 ms).
      {"a byte resets the guard time", 0, {{1000, "a"}, {850, "+++"}}, "a+++", false},
      {"+ then ++ within the second: an escape", 0, {{1000, "+"}, {100, "++"}}, "+++", true},
      {"escape disabled", 1, {{1000, "+++"}}, "+++", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start2({{{0x10911, 0}, c.escape_disabled}});
    Enter();
    ASSERT_EQ(scp_IsTransparentModeActive(), 1u);
    for (const Step& s : c.steps) Feed(s.bytes, s.gap);
    tk::RunFor(3000);
    AnswerRequests();
    EXPECT_EQ(Seen().handed, c.handed);
    EXPECT_EQ(scp_IsTransparentModeActive(), c.mode_ends ? 0u : 1u);
    EXPECT_EQ(ModeMessages(), c.mode_ends ? (std::vector<uint8_t>{1, 0}) : (std::vector<uint8_t>{1}));
    EXPECT_EQ(Take(), c.mode_ends ? ".\r." : ".") << "the line end and idle marker, without prefix";
  }
}

// A send that takes long (the channel's hang time before a resend): the
// device's bytes keep arriving while the hand-over waits for its answer. The
// escape's silences count from the device's bytes, not from the answer, so
// the escape typed during the send ends the mode, its characters still go as
// data after what went before, and nothing typed after it overtakes them.
// Each case enters the mode, sends "x" after the guard time and leaves its
// hand-over unanswered while the steps are typed; the answer comes `answer_at`
// ms after the last step.
TEST_F(TransparentTest, EscapeTypedWhileASendIsOutstanding) {
  struct Step {
    uint32_t gap;
    std::string bytes;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    uint16_t answer;
    uint32_t answer_at;
    std::string handed;
    bool mode_ends;
  };
  const Case cases[] = {
      {"+++ after the guard time, done", {{1000, "+++"}}, 0x0C09, 500, "x+++", true},
      {"+++ after the guard time, done (re-arm)", {{1000, "+++"}}, 0x0C08, 500, "x+++", true},
      {"+++ and CR", {{1000, "+++\r"}}, 0x0C09, 500, "x+++\r", true},
      {"answered after the escape's silence: its characters first", {{1000, "+++"}}, 0x0C09, 2500, "x+++", true},
      {"refused: what came meanwhile is discarded, the escape holds", {{1000, "+++"}}, 0x0C0A, 500, "x", true},
      {"+ then ++ within the second", {{1000, "+"}, {300, "++"}}, 0x0C09, 300, "x+++", true},
      {"+++ then a byte: data in order", {{1000, "+++"}, {500, "y"}}, 0x0C09, 300, "x+++y", false},
      {"++ then 1000 ms: data", {{1000, "++"}}, 0x0C09, 1200, "x++", false},
      {"++++ is data", {{1000, "++++"}}, 0x0C09, 500, "x++++", false},
      // Left to the CP side: the escape's guard time had not passed.
      {"+++ 500 ms after x: data", {{500, "+++"}}, 0x0C09, 500, "x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start2({});
    Enter();
    Feed("", 1000);
    Type("x", 15);
    AcceptRequests();
    for (const Step& s : c.steps) {
      tk::RunFor(s.gap);
      Type(s.bytes, 15);
    }
    tk::RunFor(c.answer_at);
    AnswerRequests(c.answer);
    // The held characters' own send, and the mode's end after it.
    for (int i = 0; i < 3; ++i) {
      AcceptRequests();
      tk::RunFor(1000);
      AnswerRequests(c.answer);
    }
    EXPECT_EQ(Seen().handed, c.handed);
    EXPECT_EQ(scp_IsTransparentModeActive(), c.mode_ends ? 0u : 1u);
    EXPECT_EQ(Take(), c.mode_ends ? ".\r." : ".");
  }
}

// The escape's silence after the characters counts from their arrival: with
// the answer 1500 ms after them, the mode ends 2000 ms after them, not 2000 ms
// after the answer.
TEST_F(TransparentTest, EscapeSilenceCountsFromTheDevicesBytes) {
  Enter();
  Feed("", 1000);
  Type("x", 15);
  AcceptRequests();
  tk::RunFor(1000);
  const uint64_t typed = sys_NowMs();
  Type("+++", 15);
  tk::RunFor(1500);
  AnswerRequests(0x0C09);  // "x" done: "+++" goes
  AcceptRequests();
  AnswerRequests(0x0C09);
  tk::RunFor(typed + 1950 - sys_NowMs());
  EXPECT_EQ(scp_IsTransparentModeActive(), 1u);
  tk::RunFor(typed + 2100 - sys_NowMs());
  EXPECT_EQ(scp_IsTransparentModeActive(), 0u);
  EXPECT_EQ(Seen().handed, "x+++");
}

// After the mode ends the port reads command lines again; the line end
// follows the CRLF option.
TEST_F(TransparentTest, LineModeAfterTheEscape) {
  Start2({{{0x10932, 0}, 1}});
  Enter();
  Feed("+++", 1000);
  tk::RunFor(2000);
  EXPECT_EQ(Take(), ".\r\n.");
  EXPECT_EQ(Send("e01XE2\r"), ".");
}

// A frame sent while transparent carries three prefix characters and no
// idle marker follows.
TEST_F(TransparentTest, FramesCarryThePrefix) {
  ASSERT_EQ(Send(Line('t', "#")), ".");
  OnPers([] { scp_SendErrorReply(scp_GetSession(), 0, 5); });
  EXPECT_EQ(Take(), "###" + Frame('e', "005"));
}

TEST_F(TransparentTest, CommandRefusals) {
  struct Case {
    const char* what;
    scp_test::Rows rows;
    std::string payload;
    std::string reply;
  };
  const Case cases[] = {
      {"second character X", {}, "+X", ".e03003A5\r."},
      {"H on an analog channel", {}, "+H", ".e03006A2\r."},
      {"mode not allowed", {{{0x10900, 0}, 0}}, "+", ".e03006A2\r."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start2(c.rows);
    EXPECT_EQ(Send(Line('t', c.payload)), c.reply);
    EXPECT_EQ(scp_IsTransparentModeActive(), 0u);
    EXPECT_TRUE(ModeMessages().empty());
  }
}

// The hand-over message: 16 bytes, address 3, 1, 3, 1, a zero word (the
// session's host address went out in it, read by no one); the request it starts carries the buffer, the length and the
// session's transparent and data request flags.
TEST_F(TransparentTest, HandOverMessages) {
  Enter();
  Feed("xy", 1000);
  Feed("abcdefgh", 0);  // more than four bytes: the CP side reads them itself
  // The bytes the CP side did not take are handed over again (length 0).
  ASSERT_GE(Seen().handovers.size(), 2u);
  const std::vector<uint8_t>& h = Seen().handovers.front();
  EXPECT_EQ(h, (std::vector<uint8_t>{3, 1, 3, 1, 0, 0, 0, 0})) << "no host address in the message";
  const std::vector<std::vector<uint8_t>>& requests = Seen().requests;
  EXPECT_EQ(Seen().handed, "xy") << "the second hand-over holds no byte read here";
  // Read as the CP task reads each (the body from byte 8): the plain form in
  // the attached buffer (the in-band modem's), the same bytes as the
  // request's octets (the P25 data bridge's), the session's flags in their
  // own bytes. The later hand-overs hold no byte read here.
  ASSERT_GE(requests.size(), 2u);
  for (size_t i = 0; i < requests.size(); ++i) {
    const std::string want = i == 0 ? "xy" : "";
    SCOPED_TRACE(i);
    ASSERT_EQ(requests[i].size() + sizeof(TaskMessage), call_DataRequestBytes(want.size()));
    std::vector<uint8_t> whole(sizeof(TaskMessage), 0);
    whole.insert(whole.end(), requests[i].begin(), requests[i].end());
    CallDataBody r{};
    ASSERT_TRUE(call_DataBodyGet(whole.data(), static_cast<uint32_t>(whole.size()), &r));
    EXPECT_EQ(r.plain_count, want.size());
    EXPECT_EQ(r.octet_count, want.size());
    EXPECT_EQ(std::string(whole.begin() + CALL_REQ_AT_OCTETS, whole.end()), want);
    EXPECT_EQ(r.transparent, 1u) << "transparent";
  }
  // The data packet path's length and flag: no hand-over until it ends.
  OnPers([] { scp_DataLengthSet(15, 1); });
  EXPECT_EQ(scp_DataRequestFlagGet(), 1u);
  EXPECT_EQ(scp_DataStateGet(), 3u);
  OnPers([] { scp_DataPathBusySet(0); });
  EXPECT_EQ(scp_DataRequestFlagGet(), 0u);
}
