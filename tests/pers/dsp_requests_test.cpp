// DSP request slots, the DSP status watchdog and the DSP id text on a radio
// booted into the CP task's alternate state, with the DSP model answering.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "cp/core/cp_task.h"
#include "pers/status/dsp_requests.h"
#include "platform/board/dsp_cipher_model.h"
#include "platform/board/dsp_model.h"
#include "tests/pers/alternate_radio_fixture.h"

namespace {

struct Reply {
  uint16_t id;
  uint16_t status;
};
std::vector<Reply> g_a;
std::vector<std::vector<uint8_t>> g_b;  // empty: a null payload (failure)

void HandlerA(uint16_t id, uint16_t status) { g_a.push_back({id, status}); }
void HandlerB(const uint8_t* p) { g_b.push_back(p == nullptr ? std::vector<uint8_t>{} : std::vector<uint8_t>(p, p + 4)); }
// Requesters told apart: their tag, then the first octet or "-" for none.
std::vector<std::string> g_order;
template <char Tag>
void Tagged(const uint8_t* p) {
  g_order.push_back(std::string(1, Tag) + (p == nullptr ? "-" : std::to_string(p[0])));
}

// Request A: id, then recognisable bytes outside the key bytes [16, 80).
std::vector<uint8_t> RecordA(uint16_t id) {
  std::vector<uint8_t> r(PERS_DSP_RECORD_A_BYTES, 0);
  sys_PutBe16(r.data(), id);
  for (uint32_t i = 2; i < 16; ++i) r[i] = static_cast<uint8_t>(0x30 + i);
  sys_PutBe16(r.data() + 80, 0);
  return r;
}

class DspRequestsTest : public AlternateRadioTest {
 protected:
  void SetUp() override {
    AlternateRadioTest::SetUp();
    g_a.clear();
    g_b.clear();
  }
  static size_t Sent(uint16_t opcode) {
    size_t n = 0;
    for (const DspLoggedCommand& c : board_DspCommands()) n += c.opcode == opcode ? 1 : 0;
    return n;
  }
  static void Inject(uint16_t id, std::vector<uint8_t> payload) {
    board_DspInjectUnsolicited(id, payload.data(), static_cast<uint16_t>(payload.size()));
  }
  static void Report(uint16_t status) {
    Inject(100, {static_cast<uint8_t>(status >> 8), static_cast<uint8_t>(status)});
  }
};

TEST_F(DspRequestsTest, StartUpSendsTheInitialisationOnce) {
  EXPECT_EQ(Sent(107), 1u) << "the trunking start-up of the alternate state";
  OnCp([] { pers_DspRequestsInit(); });
  EXPECT_EQ(Sent(107), 1u);
}

// Replies reach the handler of their id or selector once; a failure status
// clears the slot and reaches the handler; DSP bytes never stop the radio.
TEST_F(DspRequestsTest, ReplyRouting) {
  struct Case {
    const char* what;
    bool b;             // request B (selector = id), else A
    uint16_t id;
    bool registered;
    uint16_t status;
    size_t calls;       // handler calls
    uint32_t log;       // 0: none
  };
  const Case cases[] = {
      {"A id 0", false, 0, true, 0, 1, 0},
      {"A id 1", false, 1, true, 0, 1, 0},
      {"A id 2", false, 2, true, 0, 1, 0},
      {"A id 5", false, 5, true, 0, 1, 0},
      {"A id 3, nobody waits", false, 3, false, 0, 0, 0},
      {"A id 4 failed", false, 4, true, 9, 1, PERS_LOG_REPLY_A_STATUS},
      {"A id 6", false, 6, false, 0, 0, PERS_LOG_REPLY_A_ID},
      {"A id 0xFFFF", false, 0xFFFF, false, 0, 0, PERS_LOG_REPLY_A_ID},
      {"B selector 0", true, 0, true, 0, 1, 0},
      {"B selector 3", true, 3, true, 0, 1, 0},
      {"B selector 0 failed", true, 0, true, 2, 1, PERS_LOG_REPLY_B_STATUS},
      {"B nobody waits", true, 1, false, 0, 0, PERS_LOG_REPLY_B_NO_HANDLER},
  };
  board_DspCipherSilent(32, true);  // the test answers
  board_DspCipherSilent(102, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_a.clear();
    g_b.clear();
    tk::ClearLogs();
    OnCp([&c] {
      if (!c.registered) return;
      if (c.b) {
        const PersDspRecordB r{4, static_cast<uint8_t>(c.id)};
        pers_RegisterDspHandlerB(&r, HandlerB);
      } else {
        pers_RegisterDspHandlerA(RecordA(c.id).data(), HandlerA);
      }
    });
    std::vector<uint8_t> reply(c.b ? PERS_DSP_REPLY_B_BYTES : PERS_DSP_REPLY_A_BYTES, 0);
    if (c.b) {
      sys_PutBe16(reply.data(), c.status);
      reply[2] = static_cast<uint8_t>(c.id);
      for (uint32_t i = 0; i < 4; ++i) reply[4 + i] = static_cast<uint8_t>(0xA0 + i);
    } else {
      sys_PutBe16(reply.data(), c.id);
      sys_PutBe16(reply.data() + 2, c.status);
    }
    // Twice: the second finds the slot empty.
    OnCp([&] {
      for (int i = 0; i < 2; ++i) c.b ? pers_DspReplyB(reply.data()) : pers_DspReplyA(reply.data());
    });
    if (c.b) {
      ASSERT_EQ(g_b.size(), c.calls);
      if (c.calls == 1) {
        EXPECT_EQ(g_b[0], c.status == 0 ? (std::vector<uint8_t>{0xA0, 0xA1, 0xA2, 0xA3}) : std::vector<uint8_t>{});
      }
      EXPECT_FALSE(pers_DspHandlerBPending(static_cast<uint8_t>(c.id)));
    } else {
      ASSERT_EQ(g_a.size(), c.calls);
      if (c.calls == 1) {
        EXPECT_EQ(g_a[0].id, c.id);
        EXPECT_EQ(g_a[0].status, c.status);
      }
    }
    if (c.log != 0) {
      EXPECT_TRUE(tk::Logged(c.log));
    }
  }
}

// Each id and selector class has its own slot; the commands carry exactly
// the record's bytes.
TEST_F(DspRequestsTest, Registration) {
  board_DspCipherSilent(32, true);
  board_DspCipherSilent(102, true);
  board_DspClearLogs();
  OnCp([] {
    for (uint16_t id = 0; id < PERS_DSP_A_IDS; ++id) pers_RegisterDspHandlerA(RecordA(id).data(), HandlerA);
    const PersDspRecordB b0{0x0102, 0};
    const PersDspRecordB b1{0x0304, 7};
    pers_RegisterDspHandlerB(&b0, HandlerB);
    pers_RegisterDspHandlerB(&b1, HandlerB);
  });
  std::vector<std::vector<uint8_t>> a, b;
  for (const DspLoggedCommand& c : board_DspCommands()) {
    if (c.opcode == 108) a.push_back(c.items.at(0).data);
    if (c.opcode == 144) b.push_back(c.items.at(0).data);
  }
  ASSERT_EQ(a.size(), PERS_DSP_A_IDS);
  for (uint16_t id = 0; id < PERS_DSP_A_IDS; ++id) EXPECT_EQ(a[id], RecordA(id));
  EXPECT_EQ(b, (std::vector<std::vector<uint8_t>>{{1, 2, 0, 0}, {3, 4, 7, 0}}));

}

// A caller's misuse stops the radio (one stop per machine).
class DspRequestsMisuse : public DspRequestsTest, public testing::WithParamInterface<int> {};

TEST_P(DspRequestsMisuse, Stops) {
  static const std::vector<uint8_t> id6 = RecordA(6), id1 = RecordA(1);
  static const PersDspRecordB b{2, 9};
  struct Case {
    const char* what;
    void (*run)();
    uint32_t info1, info2;
  };
  static const Case cases[] = {
      {"A without a record", [] { pers_RegisterDspHandlerA(nullptr, HandlerA); }, 0, 0},
      {"A id 6", [] { pers_RegisterDspHandlerA(id6.data(), HandlerA); }, 6, 0},
      {"A id 1 pending", [] { pers_RegisterDspHandlerA(id1.data(), HandlerA); pers_RegisterDspHandlerA(id1.data(), HandlerA); }, 1, 1},
      {"B without a handler", [] { pers_RegisterDspHandlerB(&b, nullptr); }, 0, 0},
  };
  const Case& c = cases[GetParam()];
  SCOPED_TRACE(c.what);
  board_DspCipherSilent(32, true);
  board_DspCipherSilent(102, true);
  EXPECT_FATAL(OnCp(c.run), c.info1, c.info2);
}
std::string DspRequestsMisuseName(const testing::TestParamInfo<int>& i) {
  static const char* const names[] = {"ANoRecord", "AId6", "AId1Pending", "BNoHandler"};
  return names[i.param];
}
INSTANTIATE_TEST_SUITE_P(Cases, DspRequestsMisuse, testing::Range(0, 4), DspRequestsMisuseName);

// Regression: a second request B of a selector class while one waited
// stopped the radio. Requests queue behind the one sent (4 at most), each
// command goes out once the answer before it was handed on, every requester
// gets its own octets in order, and one more than the queue holds fails its
// requester with a null payload through a posted call, never inside the
// registration and never stopping the radio.
TEST_F(DspRequestsTest, RequestsOfOneClassQueueAndEachGetsItsOwnOctets) {
  board_DspCipherSilent(102, true);  // the test answers
  board_DspClearLogs();
  tk::ClearLogs();
  g_order.clear();
  OnCp([] {
    static const PersDspRecordB r{4, 0};
    for (PersDspHandlerB h : {Tagged<'a'>, Tagged<'b'>, Tagged<'c'>, Tagged<'d'>, Tagged<'e'>, Tagged<'f'>}) {
      pers_RegisterDspHandlerB(&r, h);
    }
    EXPECT_TRUE(g_order.empty()) << "the refusal is posted, not run inside";
  });
  EXPECT_EQ(Sent(144), 1u) << "one command out per class";
  EXPECT_EQ(g_order, std::vector<std::string>{"f-"}) << "the sixth fails";
  EXPECT_TRUE(tk::Logged(PERS_LOG_REQUEST_B_FULL));
  for (uint8_t k = 1; k <= 5; ++k) {
    std::vector<uint8_t> reply(PERS_DSP_REPLY_B_BYTES, 0);
    reply[4] = k;  // each answer's octets told apart
    OnCp([&reply] { pers_DspReplyB(reply.data()); });
    EXPECT_EQ(Sent(144), k < 5 ? k + 1u : 5u) << "the next goes out after the answer";
  }
  EXPECT_EQ(g_order, (std::vector<std::string>{"f-", "a1", "b2", "c3", "d4", "e5"}));
  EXPECT_FALSE(pers_DspHandlerBPending(0));
}

// Replies from the DSP model through the CP task's rows 32 and 102: taken in
// the alternate state; reply A also in the start-up state (the key slot loads
// of keyloading mode, which never starts the CP task) and while running,
// reply B also while running.
TEST_F(DspRequestsTest, ModelRepliesByCpState) {
  struct Case {
    uint32_t state;
    size_t a, b;
  };
  const Case cases[] = {
      {CP_STATE_ALTERNATE, 1, 1},
      {CP_STATE_RUNNING, 1, 1},
      {CP_STATE_STARTUP, 1, 0},
      {CP_STATE_SHUTDOWN, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    g_a.clear();
    g_b.clear();
    OnCp([&c] {
      pers_DspRequestsReset();
      (void)cp_CpStateSet(c.state);
      pers_RegisterDspHandlerA(RecordA(2).data(), HandlerA);
      const PersDspRecordB r{4, 0};
      pers_RegisterDspHandlerB(&r, HandlerB);
    });
    tk::RunFor(20);
    EXPECT_EQ(g_a.size(), c.a);
    EXPECT_EQ(g_b.size(), c.b);
    if (c.a == 1) {
      EXPECT_EQ(g_a[0].id, 2u);
    }
  }
}

// The status watchdog on the virtual clock: 10 s after the last report other
// than 1 the radio stops with that status.
TEST_F(DspRequestsTest, WatchdogStopsTenSecondsAfterTheLastBadReport) {
  Report(2);
  tk::RunFor(9'990);
  EXPECT_FATAL(tk::RunFor(20), 2, 0);
}

TEST_F(DspRequestsTest, WatchdogRestartsOnAFurtherBadReport) {
  Report(2);
  tk::RunFor(9'000);
  Report(3);
  tk::RunFor(9'990);
  EXPECT_EQ(pers_DspLastStatus(), 3u);
  EXPECT_FATAL(tk::RunFor(20), 3, 0);
}

// A DSP that recovered (report 1) does not restart the radio.
TEST_F(DspRequestsTest, ReportOfOneCancelsTheWatchdog) {
  Report(2);
  tk::RunFor(5'000);
  Report(1);
  tk::RunFor(30'000);
  EXPECT_EQ(pers_DspLastStatus(), 1u);
  EXPECT_FALSE(pers_DspWatchdogRunning());
}

// An expiry already posted when a later report arrives is stale: dropped,
// counted, and the stop (if any) follows the later report.
TEST_F(DspRequestsTest, ExpiryOvertakenByAReportIsDropped) {
  struct Case {
    uint16_t later;
    bool stops;
  };
  for (const Case c : {Case{1, false}, Case{3, true}}) {
    SCOPED_TRACE(c.later);
    OnCp([] { pers_DspRequestsReset(); });
    OnCp([&c] {
      pers_DspStatusReport(2);
      pers_DspWatchdogExpireNow();  // on its way to this task
      pers_DspStatusReport(c.later);
    });
    tk::RunFor(9'990);
    EXPECT_EQ(pers_DspWatchdogStale(), 1u);
    if (c.stops) {
      EXPECT_FATAL(tk::RunFor(20), 3, 0);
    } else {
      tk::RunFor(20'000);
    }
  }
}

TEST_F(DspRequestsTest, ReportsOutsideTheRunningStatesAreDropped) {
  for (uint32_t s : {uint32_t{CP_STATE_STARTUP}, uint32_t{CP_STATE_SHUTDOWN}}) {
    SCOPED_TRACE(s);
    OnCp([s] {
      pers_DspRequestsReset();
      (void)cp_CpStateSet(s);
    });
    Report(2);
    tk::RunFor(11'000);
    EXPECT_EQ(pers_DspLastStatus(), 0u);
  }
}

// 13 words high byte first, and position 26 is always the terminator.
TEST_F(DspRequestsTest, IdTextIsAlwaysTerminated) {
  struct Case {
    const char* what;
    std::vector<uint8_t> answer;  // empty: the model's own text
    std::string want;
  };
  std::vector<uint8_t> full(26);
  for (uint32_t i = 0; i < 26; ++i) full[i] = static_cast<uint8_t>('a' + i);
  const Case cases[] = {
      {"model text", {}, "SIMULATED DSP PROGRAM 1.00"},
      {"26 letters, no zero", full, "abcdefghijklmnopqrstuvwxyz"},
      {"short text", {'K', 'R', 0, 0}, "KR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board_DspClearAnswers();
    if (!c.answer.empty()) {
      std::vector<uint8_t> a = c.answer;
      a.resize(26, 0);
      board_DspSetAnswer(143, a);
    }
    char out[PERS_DSP_ID_TEXT_BYTES + 1];
    std::memset(out, 0x7F, sizeof out);
    RunOnTask(TASK_PERS, [&out] { pers_ReadDspIdText(out); });
    EXPECT_EQ(out[26], 0);
    EXPECT_EQ(out[27], 0x7F) << "nothing written past the text";
    EXPECT_EQ(std::string(out), c.want);
  }
}

}  // namespace
