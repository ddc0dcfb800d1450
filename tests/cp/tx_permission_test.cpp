// The transmit permission check on a booted radio: the conventional decision
// by carrier reading, decoder state, squelch override and request bytes; the
// network type routing; the pending request with its 2000 ms time-out and
// its listeners; the late time-out that must not answer; the clear query.
#include <vector>

#include "cp/channel/phys_channel.h"
#include "tests/cp/channel_check_fixture.h"

namespace {

enum : uint8_t { kNoListener = 0, kMonitor = 1, kDecoder = 2 };

class PermitTest : public ChannelCheckTest {
 protected:
  uint32_t Check(TxPermissionRequest r) {
    uint32_t result = 99;
    OnCp([&] { result = cp_NetTxPermissionCheck(r); });
    return result;
  }
  static TxPermissionView View() { return cp_TxPermissionView(); }
};

TxPermissionRequest Req(uint32_t kind, uint8_t await = 1, uint8_t enabled = 1, uint8_t no_wait = 0) {
  return {kind, 0, await, enabled, no_wait};
}

TEST_F(PermitTest, ConventionalDecisionTable) {
  struct Case {
    uint32_t kind, s;
    Decoder d;
    uint32_t override_value;
    uint8_t await, enabled, no_wait;
    uint32_t result;
    uint8_t listener;
  };
  const Case cases[] = {
      // No reading yet: wait on the monitor when asked to, before anything else.
      {1, 0, kUnconfigured, 0, 1, 1, 0, 6, kMonitor},
      {1, 0, kUnconfigured, 0, 1, 1, 1, 6, kNoListener},  // no-wait adds no listener, at step 1 too
      {0, 0, kUnconfigured, 0, 1, 0, 0, 6, kMonitor},
      {1, 1, kUnconfigured, 0, 1, 0, 0, 0, kNoListener},  // check disabled: permitted with carrier
      {0, 1, kUnconfigured, 0, 1, 1, 0, 0, kNoListener},
      {4, 1, kOther, 0, 1, 1, 0, 0, kNoListener},
      {4, 0, kUnconfigured, 0, 0, 1, 0, 0, kNoListener},
      // Kind 1: the carrier alone.
      {1, 1, kUnconfigured, 0, 1, 1, 0, 1, kNoListener},
      {1, 2, kUnconfigured, 0, 1, 1, 0, 0, kNoListener},
      {1, 0, kUnconfigured, 0, 0, 1, 0, 6, kMonitor},
      {1, 0, kUnconfigured, 0, 0, 1, 1, 6, kNoListener},
      // Kind 2: busy only with another signal.
      {2, 2, kOther, 0, 1, 1, 0, 0, kNoListener},
      {2, 0, kOther, 0, 0, 1, 0, 6, kMonitor},
      {2, 1, kUnconfigured, 0, 1, 1, 0, 0, kNoListener},
      {2, 1, kOther, 2, 1, 1, 0, 0, kNoListener},
      {2, 1, kStopped, 3, 1, 1, 0, 0, kNoListener},
      {2, 1, kMatching, 0, 1, 1, 0, 0, kNoListener},
      {2, 1, kOther, 0, 1, 1, 0, 2, kNoListener},
      {2, 1, kOther, 1, 1, 1, 0, 2, kNoListener},
      {2, 1, kStopped, 0, 1, 1, 0, 6, kDecoder},
      {2, 1, kStopped, 1, 1, 1, 1, 6, kNoListener},
      // Kind 3: busy with the matching signal (or any carrier without a decoder).
      {3, 1, kUnconfigured, 0, 1, 1, 0, 3, kNoListener},
      {3, 1, kMatching, 0, 1, 1, 0, 3, kNoListener},
      {3, 1, kOther, 0, 1, 1, 0, 0, kNoListener},
      {3, 1, kOther, 2, 1, 1, 0, 0, kNoListener},
      {3, 1, kStopped, 3, 1, 1, 0, 6, kDecoder},
      {3, 2, kMatching, 0, 1, 1, 0, 0, kNoListener},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " s " << c.s << " d " << c.d << " override "
                                    << c.override_value << " await " << int(c.await) << " enabled " << int(c.enabled)
                                    << " no-wait " << int(c.no_wait));
    TxPermissionView v{};
    uint32_t result = 99;
    OnCp([&] {
      SetDecoder(c.d);
      Carrier(c.s);
      cp_SquelchOverrideTestSet(c.override_value);
      result = cp_NetTxPermissionCheck(Req(c.kind, c.await, c.enabled, c.no_wait));
      v = View();
      cp_NetTxPermissionCancel();
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(v.listening, c.listener);
    EXPECT_EQ(v.pending, c.result == 6 && c.no_wait == 0);
  }
  EXPECT_TRUE(Answers().empty());
}

// Types 0, 2 and 6 in its digital sub-states go to trunking's call start
// check, which sends an analog channel on to the conventional check (busy:
// 1); type 3 to the trunked start, which waits while the link is idle (6);
// types without a check are undecided and logged.
TEST_F(PermitTest, NetworkTypeRouting) {
  struct Case {
    uint32_t type, word4;
    uint32_t result;
  };
  const Case cases[] = {
      {0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {3, 0, 6}, {4, 0, 6}, {5, 0, 6}, {7, 0, 6}, {6, 0, 1}, {6, 1, 1}, {6, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " word " << c.word4);
    tk::ClearLogs();
    OnCp([&] {
      Network(c.type, c.word4);
      cp_SharedStateModify()->ChannelKind = 1;
      Carrier(1);
    });
    EXPECT_EQ(Check(Req(1, 1, 1, 1)), c.result);
    EXPECT_EQ(tk::Logged(CP_LOG_PERMIT_NET_TYPE), c.type == 4 || c.type == 5 || c.type == 7);
  }
  OnCp([] { Network(6, 3); });
  EXPECT_FATAL(Check(Req(1)), 3, 6);
}

TEST_F(PermitTest, PendingRequestAnswersAtTheTimeOut) {
  struct Case {
    uint32_t kind;
    uint32_t type;
    std::vector<uint32_t> answers;
  };
  const Case cases[] = {
      {2, 1, {1}}, {1, 1, {0}}, {0, 4, {0}},  // an undecided network type waits out its time too
      {3, 0, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " type " << c.type);
    OnCp([&] {
      cp_TxPermissionInit();
      Network(c.type);
      Carrier(0);
    });
    tk::ClearLogs();
    ASSERT_EQ(Check(Req(c.kind)), 6u);
    tk::RunFor(1990);
    EXPECT_TRUE(Answers().empty());
    tk::RunFor(20);
    EXPECT_EQ(Answers(), c.answers);
    const TxPermissionView v = View();
    EXPECT_FALSE(v.pending);
    EXPECT_FALSE(v.timer_running);
    EXPECT_EQ(v.listening, kNoListener);
  }
}

TEST_F(PermitTest, ListenerRecheckAndLateTimeOut) {
  // A kind-2 request waits on the monitor, then on the decoder, and answers
  // when the decoder hears another signal.
  OnCp([] {
    SetDecoder(kStopped);
    Carrier(0);
  });
  ASSERT_EQ(Check(Req(2)), 6u);
  tk::RunFor(1500);
  OnCp([] { Reading(1); });
  TxPermissionView v = View();
  EXPECT_TRUE(v.pending);
  EXPECT_EQ(v.listening, kDecoder);
  tk::RunFor(1500);
  EXPECT_TRUE(Answers().empty()) << "the re-check started a fresh 2000 ms";
  OnCp([] { sig_DecoderReport(0); });
  tk::RunFor(5);
  EXPECT_EQ(Answers(), std::vector<uint32_t>{2});
  v = View();
  EXPECT_FALSE(v.pending);
  EXPECT_FALSE(v.timer_running);
  EXPECT_EQ(v.listening, kNoListener);

  // A time-out that arrives after the answer does nothing.
  tk::ClearLogs();
  sys_SendEvent(TASK_CP, CP_MSG_PERMIT_TIMEOUT, 0);
  tk::RunFor(5);
  EXPECT_TRUE(Answers().empty());
  EXPECT_EQ(tk::LogCount(CP_LOG_PERMIT_LATE), 1u);

  // Nor one that arrives while the next request waits with its own timer: it
  // would answer that request early with a result for an undecided channel.
  OnCp([] { Carrier(0); });
  ASSERT_EQ(Check(Req(2)), 6u);
  sys_SendEvent(TASK_CP, CP_MSG_PERMIT_TIMEOUT, 0);
  tk::RunFor(5);
  EXPECT_TRUE(Answers().empty());
  EXPECT_EQ(tk::LogCount(CP_LOG_PERMIT_LATE), 2u);
  EXPECT_TRUE(View().pending);
  tk::RunFor(2020);
  EXPECT_EQ(Answers(), std::vector<uint32_t>{1}) << "its own time-out still answers";
}

TEST_F(PermitTest, SecondRequestReplacesAndCancelStopsAll) {
  OnCp([] {
    SetDecoder(kStopped);
    Carrier(0);
  });
  ASSERT_EQ(Check(Req(1)), 6u);
  tk::RunFor(1000);
  OnCp([] { Carrier(1); });
  ASSERT_EQ(Check(Req(2)), 6u);  // on the decoder now
  EXPECT_TRUE(tk::Logged(CP_LOG_PERMIT_REPLACED));
  TxPermissionView v = View();
  EXPECT_EQ(v.kind, 2u);
  EXPECT_EQ(v.listening, kMonitor | kDecoder);
  tk::RunFor(1500);
  EXPECT_TRUE(Answers().empty()) << "the replacement restarted the timer";
  OnCp([] { cp_NetTxPermissionCancel(); });
  v = View();
  EXPECT_FALSE(v.pending);
  EXPECT_FALSE(v.timer_running);
  EXPECT_EQ(v.listening, kNoListener);
  OnCp([] {
    Reading(2);
    sig_DecoderReport(0);
    cp_NetTxPermissionCancel();  // nothing pending: nothing to cancel
  });
  tk::RunFor(3000);
  EXPECT_TRUE(Answers().empty());
}

TEST_F(PermitTest, ChannelClearQuery) {
  struct Case {
    uint32_t tx_param, s, want;
  };
  for (const Case c : {Case{1, 2, 2}, Case{1, 1, 1}, Case{1, 0, 0}, Case{0, 1, 2}}) {
    uint32_t got = 99;
    OnCp([&] {
      cp_PhysChannel().tx_param = c.tx_param;
      Carrier(c.s);
      got = cp_ChannelClearQuery();
    });
    EXPECT_EQ(got, c.want) << "tx parameter " << c.tx_param << " s " << c.s;
    EXPECT_FALSE(View().pending);
    EXPECT_EQ(View().listening, kNoListener);
  }
}

}  // namespace
