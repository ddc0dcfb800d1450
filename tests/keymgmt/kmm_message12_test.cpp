// Message 12 and the idle timer: the answer and the radio's own body as
// goldens, the user's request as a table of engine states with the 0x1CBC
// bytes, and the idle timer on the virtual clock (the power-down request
// after 2 minutes of silence, a restart, the action by transport kind, the
// codeplug period with its 0 and oversized values, stop and stale expiry).
#include <gtest/gtest.h>

#include "tests/keymgmt/kmm_timed_fixture.h"
#include "tests/core/boot_resets.h"

namespace {

class KmmMessage12Test : public KmmTimedTest {
 protected:
  static KmmBytes Result(uint32_t code) {
    return {4, 2, N(), P(), static_cast<uint8_t>(code >> 24), static_cast<uint8_t>(code >> 16),
            static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
  }
};

// The answer to a received message 12 from the facility, completed with its
// length as the engine completes it.
TEST_F(KmmMessage12Test, AnswerGolden) {
  static ByteStream* out;
  static KmmHandlerResult result;
  out = sys_StreamNewZeroed(512);
  OnPers([] {
    kmm_SetRxSourceRsi(9999999);
    kmm_WriteResponseHeader(out, KMM_MESSAGE_HELLO, false);
    kmm_EngineTestEnterHandler(nullptr, out);
    kmm_AnswerMessage12();
    result = kmm_EngineTestLeaveHandler();
  });
  KmmBytes frame(sys_StreamAvailable(out));
  sys_StreamReadBytes(out, frame.data(), static_cast<uint16_t>(frame.size()));
  sys_StreamFree(out);
  ASSERT_EQ(frame.size(), 11u);
  frame[1] = 0;
  frame[2] = static_cast<uint8_t>(frame.size() - 3);
  EXPECT_EQ(frame, (KmmBytes{0x0C, 0x00, 0x08, 0x00, 0x98, 0x96, 0x7F, 0x74, 0xCB, 0xB1, 0x00}));
  EXPECT_TRUE(result.done);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.status2, 0);
}

TEST_F(KmmMessage12Test, OwnBodyTellsWhetherAKeyEncryptionKeyIsHeld) {
  EXPECT_EQ(Build(kmm_WriteMessage12Body), KmmBytes{2});
  OnPers([] { ASSERT_NE(kmm_KeysTestStore(0x01, 0x84, 3, 7, KmmBytes(32, 0x5A), KEY_TYPE_TRAFFIC), 0u); });
  EXPECT_EQ(Build(kmm_WriteMessage12Body), KmmBytes{2}) << "a traffic key is no key-encryption key";
  OnPers([] { ASSERT_NE(kmm_KeysTestStore(0x01, 0x84, 4, 8, KmmBytes(32, 0x3C), KEY_TYPE_KEK), 0u); });
  EXPECT_EQ(Build(kmm_WriteMessage12Body), KmmBytes{1});
}

// A user's request by engine state: what starts and which 0x1CBC comes.
TEST_F(KmmMessage12Test, RequestResults) {
  enum Finish { kNone, kAnswered, kUnanswered };
  struct Case {
    const char* what;
    bool pending;  // a request already pending
    bool busy;
    bool refuse;
    Finish finish;
    uint8_t started;               // the message id the engine was asked for
    std::vector<uint32_t> codes;   // 0x1CBC codes, in order
    bool pendingAfter;
  };
  const Case cases[] = {
      {"idle: queued", false, false, false, kNone, 12, {}, true},
      {"answered", false, false, false, kAnswered, 12, {0}, false},
      {"not answered after the repetitions", false, false, false, kUnanswered, 12, {1}, false},
      {"busy, nothing pending", false, true, false, kNone, 0, {2}, false},
      {"busy with a request pending: no second result", true, true, false, kNone, 0, {}, true},
      {"queue refused", false, false, true, kNone, 0, {2}, false},
      {"queue refused with a request pending", true, false, true, kNone, 0, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    static const Case* cur;
    cur = &c;
    OnPers([] {
      ResetKmmEngine();
      kmm_Message12TestReset();
      if (cur->pending) {
        kmm_RequestMessage12();
        ResetKmmEngine();
      }
      kmm_EngineTestSetBusy(cur->busy);
      kmm_EngineTestRefuseJobs(cur->refuse);
    });
    HeardMessages().clear();
    OnPers([] {
      kmm_RequestMessage12();
      if (cur->finish != kNone) kmm_Message12Finished(cur->finish == kAnswered);
    });
    kmm_EngineTestRefuseJobs(false);
    EXPECT_EQ(kmm_EngineTestRequestedId(), c.started);
    std::vector<KmmBytes> want;
    for (uint32_t code : c.codes) want.push_back(Result(code));
    EXPECT_EQ(Sent(KMM_MSG_HELLO_RESULT), want);
    EXPECT_EQ(kmm_Message12TestPending(), c.pendingAfter);
  }
}

// The local UDP endpoint: 2 minutes without a key management message send
// the power-down request once; a message at 119 s starts the 2 minutes over.
TEST_F(KmmMessage12Test, SilenceOnTheLocalEndpointPowersDown) {
  pers_ModeTestSet(PERS_MODE_POWERDOWN);  // the request is heard, not acted on
  kmm_TransportTestSet(KMM_TRANSPORT_LOCAL, 0);
  OnPers([] { kmm_IdleTimerStart(KMM_IDLE_INITIAL_MS); });
  tk::RunFor(119000);
  OnPers([] { kmm_IdleTimerRestart(); });
  tk::RunFor(119000);
  EXPECT_TRUE(Sent(KMM_MSG_POWER_DOWN).empty()) << "the period started over at 119 s";
  tk::RunFor(1100);
  EXPECT_EQ(Sent(KMM_MSG_POWER_DOWN), (std::vector<KmmBytes>{{3, 0, N(), P()}}));
}

// One expiry by transport kind.
TEST_F(KmmMessage12Test, ActionByTransportKind) {
  pers_ModeTestSet(PERS_MODE_POWERDOWN);
  struct Case {
    uint32_t kind;
    uint32_t message37;
    size_t powerDowns;
  };
  for (const Case c : {Case{0, 0, 0}, Case{1, 0, 0}, Case{3, 1, 0}, Case{4, 0, 1}}) {
    SCOPED_TRACE(c.kind);
    ResetKmmEngine();
    HeardMessages().clear();
    kmm_TransportTestSet(c.kind, 0);
    OnPers([] { kmm_IdleTimerAction(); });
    EXPECT_EQ(kmm_EngineTestMessage37Count(), c.message37);
    EXPECT_EQ(Sent(KMM_MSG_POWER_DOWN).size(), c.powerDowns);
    EXPECT_EQ(kmm_RegTestView().state, KMM_REG_IDLE);
  }
}

// The codeplug period in hours: 0 stops the timer (it would fire every
// tick), above 1193 hours it is clamped to the largest 32-bit period.
TEST_F(KmmMessage12Test, CodeplugPeriod) {
  struct Case {
    uint32_t hours;
    bool running;
    uint32_t ms;
    uint32_t stoppedLogs;
    uint32_t clampedLogs;
  };
  for (const Case c : {Case{1, true, 3600000, 0, 0}, Case{2, true, 7200000, 0, 0}, Case{0, false, 0, 1, 0},
                       Case{1193, true, 4294800000u, 0, 0}, Case{1194, true, 4294800000u, 0, 1},
                       Case{65535, true, 4294800000u, 0, 1}}) {
    SCOPED_TRACE(c.hours);
    WriteCodeplug({{{KMM_FIELD_IDLE_HOURS, 0}, {c.hours, 16}}});
    tk::ClearLogs();
    OnPers([] {
      kmm_IdleTimerStart(KMM_IDLE_INITIAL_MS);
      kmm_IdleTimerConfigure(0);
    });
    const KmmIdleTimerCalls t = kmm_IdleTimerTestCalls();
    EXPECT_EQ(t.running, c.running);
    if (c.running) {
      EXPECT_EQ(t.lastPeriod, c.ms);
    }
    EXPECT_EQ(tk::LogCount(KMM_LOG_IDLE_STOPPED), c.stoppedLogs);
    EXPECT_EQ(tk::LogCount(KMM_LOG_IDLE_CLAMPED), c.clampedLogs);
  }
}

// After a stop a restart does nothing; an expiry posted before a restart is
// dropped.
TEST_F(KmmMessage12Test, StopAndStaleExpiry) {
  pers_ModeTestSet(PERS_MODE_POWERDOWN);
  kmm_TransportTestSet(KMM_TRANSPORT_LOCAL, 0);
  OnPers([] {
    kmm_IdleTimerStart(KMM_IDLE_INITIAL_MS);
    kmm_IdleTimerExpired();  // posted by the timer service...
    kmm_IdleTimerRestart();  // ...just before a message restarts the period
  });
  EXPECT_TRUE(Sent(KMM_MSG_POWER_DOWN).empty());
  OnPers([] {
    kmm_IdleTimerStop();
    kmm_IdleTimerRestart();
  });
  EXPECT_FALSE(kmm_IdleTimerTestCalls().running);
  EXPECT_EQ(kmm_IdleTimerTestCalls().restarts, 1u);
  tk::RunFor(KMM_IDLE_INITIAL_MS + 100);
  EXPECT_TRUE(Sent(KMM_MSG_POWER_DOWN).empty());
}

}  // namespace
