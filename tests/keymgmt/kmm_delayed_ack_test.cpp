// The delayed acknowledgement: the ring of listed commands as table cases
// with the golden message 7 body, and the random timer on the virtual clock
// (restart, expiry, a stale expiry, a refused job, the answer to message 12
// sending at once).
#include <gtest/gtest.h>

#include "core/random.h"
#include "tests/keymgmt/kmm_timed_fixture.h"

namespace {

struct Add {
  uint32_t rsi;
  uint8_t mnType;
  uint32_t number;
  uint8_t status;
};

class KmmDelayedAckTest : public KmmTimedTest {
 protected:
  static void AddAll(const std::vector<Add>& adds) {
    static const std::vector<Add>* list;
    list = &adds;
    OnPers([] {
      for (const Add& a : *list) kmm_DelayedAckAdd(a.rsi, a.mnType, a.number, a.status);
    });
  }
};

TEST_F(KmmDelayedAckTest, ListAndMessage7Body) {
  struct Case {
    const char* what;
    std::vector<Add> adds;
    KmmBytes body;
  };
  std::vector<Add> nine;
  KmmBytes last_eight = {8};
  for (uint32_t i = 1; i <= 9; ++i) {
    nine.push_back({i, 0x10, 0x40 + i, static_cast<uint8_t>(i)});
    if (i >= 2) last_eight.insert(last_eight.end(), {0, 0, static_cast<uint8_t>(i), static_cast<uint8_t>(0x40 + i),
                                                     static_cast<uint8_t>(i)});
  }
  const Case cases[] = {
      {"empty: the count alone", {}, {0}},
      {"each number in its own width",
       {{0x98967F, 0x10, 0x1234, 0}, {1, 0x30, 0x01020304, 7}, {0x123456, 0x20, 0xABCDEF, 2}},
       {3, 0x98, 0x96, 0x7F, 0x34, 0, 0, 0, 1, 1, 2, 3, 4, 7, 0x12, 0x34, 0x56, 0xCD, 0xEF, 2}},
      {"no message number bits: not listed", {{5, 0x00, 9, 0}, {5, 0xC0, 9, 0}}, {0}},
      {"a number already listed: the first entry stays",
       {{1, 0x10, 7, 0}, {2, 0x30, 7, 5}},
       {1, 0, 0, 1, 7, 0}},
      {"a ninth entry overwrites the oldest; oldest first", nine, last_eight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnPers([] { kmm_DelayedAckTestReset(); });
    AddAll(c.adds);
    EXPECT_EQ(Build(kmm_WriteDelayedAck), c.body);
    EXPECT_EQ(Build(kmm_WriteDelayedAck), c.body) << "sending does not empty the list";
  }
  EXPECT_EQ(tk::LogCount(KMM_LOG_ACK_WRITE), 0u);
}

// Two delayed-response commands: the second restarts the timer with a new
// random delay; message 7 is asked for once, at the second delay. (A seed
// whose two delays are short keeps the virtual run small.)
TEST_F(KmmDelayedAckTest, TimerRestartsAndExpires) {
  uint32_t seed = 1, first = 0, second = 0;
  for (;; ++seed) {
    sys_RandomSeed(seed);
    first = sys_RandomRange(KMM_ACK_DELAY_MIN_MS, KMM_ACK_DELAY_MAX_MS);
    second = sys_RandomRange(KMM_ACK_DELAY_MIN_MS, KMM_ACK_DELAY_MAX_MS);
    if (first < 150000 && second < 150000 && first != second) break;
  }
  sys_RandomSeed(seed);
  OnPers([] {
    kmm_DelayedAckAdd(1, 0x10, 1, 0);
    kmm_DelayedAckSchedule();
  });
  EXPECT_TRUE(kmm_DelayedAckTestTimerExists());
  EXPECT_GE(kmm_DelayedAckTestRemainingMs() + 10, first - 10);
  tk::RunFor(std::min(first, second) / 2);
  OnPers([] {
    kmm_DelayedAckAdd(1, 0x10, 2, 0);
    kmm_DelayedAckSchedule();
  });
  const uint32_t remaining = kmm_DelayedAckTestRemainingMs();
  EXPECT_LE(remaining, second + 20);  // rounded up to the 10 ms tick
  EXPECT_GE(remaining + 20, second);
  tk::RunFor(remaining - 20);
  EXPECT_EQ(kmm_EngineTestRequestedId(), 0u) << "not before the second delay";
  tk::RunFor(60);
  EXPECT_EQ(kmm_EngineTestRequestedId(), KMM_MESSAGE_DELAYED_ACK);
  EXPECT_FALSE(kmm_DelayedAckTestTimerExists()) << "deleted at its expiry";
  EXPECT_EQ(Build(kmm_WriteDelayedAck), (KmmBytes{2, 0, 0, 1, 1, 0, 0, 0, 1, 2, 0}));
}

// Every delay drawn lies within 60 s .. 3600 s.
TEST_F(KmmDelayedAckTest, DelayWithinItsRange) {
  for (uint32_t seed : {1u, 2u, 77u, 0xFFFFFFFFu}) {
    sys_RandomSeed(seed);
    OnPers([] { kmm_DelayedAckSchedule(); });
    const uint32_t ms = kmm_DelayedAckTestRemainingMs();
    EXPECT_GE(ms + 20, KMM_ACK_DELAY_MIN_MS) << seed;
    EXPECT_LE(ms, KMM_ACK_DELAY_MAX_MS) << seed;
  }
}

// An expiry posted before a restart is dropped; a refused job is logged and
// the list kept; the answer to a received message 12 sends at once.
TEST_F(KmmDelayedAckTest, StaleExpiryRefusalAndMessage12) {
  AddAll({{1, 0x10, 1, 0}});
  OnPers([] {
    kmm_DelayedAckSchedule();
    kmm_DelayedAckTimerExpired();  // as the timer service would, just before...
    kmm_DelayedAckSchedule();      // ...a restart on the PERS task
  });
  EXPECT_EQ(kmm_DelayedAckTestStale(), 1u);
  EXPECT_EQ(kmm_EngineTestRequestedId(), 0u);
  EXPECT_TRUE(kmm_DelayedAckTestTimerExists());

  kmm_EngineTestRefuseJobs(true);
  OnPers([] { kmm_DelayedAckSend(); });
  EXPECT_EQ(tk::LogCount(KMM_LOG_ACK_REFUSED), 1u);
  EXPECT_FALSE(kmm_DelayedAckTestTimerExists()) << "no timer until the next delayed-response command";
  EXPECT_EQ(kmm_DelayedAckTestList().count, 1u);
  kmm_EngineTestRefuseJobs(false);

  OnPers([] { kmm_DelayedAckSchedule(); });
  const KmmRun run = Run(kmm_AnswerMessage12, {}, KMM_MESSAGE_HELLO);
  EXPECT_EQ(kmm_EngineTestRequestedId(), KMM_MESSAGE_DELAYED_ACK) << "message 7 at once";
  EXPECT_FALSE(kmm_DelayedAckTestTimerExists());
  EXPECT_EQ(run.body, KmmBytes{0});
  EXPECT_TRUE(run.result.done);
}

}  // namespace
