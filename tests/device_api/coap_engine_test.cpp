// The CoAP engine on the virtual clock with the capture interface: what each
// kind of datagram gets back, serving with postponed and failing handlers,
// the limits, the retransmission schedule, duplicates inside the linger and
// after it (remembered answers), and failed sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/fault_log.h"
#include "device_api/coap/coap_config.h"
#include "tests/device_api/coap_fixture.h"

namespace {

using namespace coapt;

int g_eng_calls;
std::vector<int> g_eng_script;  // results the scripted handler returns in turn, then 0

int EngHello(const CoapMessage*, CoapMessage* response) {
  ++g_eng_calls;
  (void)coap_SetPayload(response, reinterpret_cast<const uint8_t*>("hello"), 5);
  return COAP_HANDLER_DONE;
}

int EngScripted(const CoapMessage*, CoapMessage* response) {
  const size_t at = static_cast<size_t>(g_eng_calls++);
  if (at < g_eng_script.size() && g_eng_script[at] != COAP_HANDLER_DONE) return g_eng_script[at];
  (void)coap_SetPayload(response, reinterpret_cast<const uint8_t*>("late"), 4);
  return COAP_HANDLER_DONE;
}

int EngNeverReady(const CoapMessage*, CoapMessage*) {
  ++g_eng_calls;
  return COAP_HANDLER_NOT_READY;
}

int EngFailsWithoutCode(const CoapMessage*, CoapMessage*) { return COAP_HANDLER_FAILED; }

class CoapEngineTest : public coapt::CoapTest {
 protected:
  void SetUp() override {
    CoapTest::SetUp();
    g_eng_calls = 0;
    g_eng_script.clear();
    Resource("test", EngHello);
    Resource("all", EngHello, COAP_ALLOW_GET | COAP_ALLOW_POST | COAP_ALLOW_PUT | COAP_ALLOW_DELETE);
    Resource("slow", EngScripted, COAP_ALLOW_GET | COAP_ALLOW_POST);
    Resource("never", EngNeverReady);
    Resource("fails", EngFailsWithoutCode);
  }
};

TEST_F(CoapEngineTest, ReceivePathAnswersByTypeAndCode) {
  const std::vector<std::pair<uint16_t, Bytes>> if_match = {{1, {}}};
  struct Case {
    const char* name;
    Bytes in;
    Bytes out;  // exact bytes sent back; empty: nothing
  };
  const Case cases[] = {
      {"empty CON: reset", Hex("40 00 12 34"), Hex("70 00 12 34")},
      {"CON GET unknown path: ACK 4.04", Request(COAP_TYPE_CON, COAP_CODE_GET, 0x1234, {0x7A}, "nothing"),
       Hex("61 84 12 34 7A")},
      {"token 00 2A comes back whole", Request(COAP_TYPE_CON, COAP_CODE_GET, 0x1235, {0x00, 0x2A}, "nothing"),
       Hex("62 84 12 35 00 2A")},
      {"CON with If-Match on a known path: ACK 4.02",
       Request(COAP_TYPE_CON, COAP_CODE_GET, 0x1236, {0x01}, "test", if_match), Hex("61 82 12 36 01")},
      {"CON with If-Match on an unknown path: 4.04 first",
       Request(COAP_TYPE_CON, COAP_CODE_GET, 0x1237, {0x01}, "nothing", if_match), Hex("61 84 12 37 01")},
      {"NON with If-Match: nothing", Request(COAP_TYPE_NON, COAP_CODE_GET, 0x1238, {0x01}, "test", if_match), {}},
      {"NON 2.05 from a peer: reset", Hex("51 45 12 39 01"), Hex("70 00 12 39")},
      {"CON 2.05 from a peer: reset", Hex("41 45 12 3A 01"), Hex("70 00 12 3A")},
      {"empty NON: reset", Hex("50 00 12 3B"), Hex("70 00 12 3B")},
      {"ACK with a code: dropped", Hex("61 45 12 3C 01"), {}},
      {"ACK carrying GET: dropped", Request(COAP_TYPE_ACK, COAP_CODE_GET, 0x123D, {}, "test"), {}},
      {"RST for an unknown id: nothing", Hex("70 00 12 3E"), {}},
      {"RST with a code: dropped", Hex("70 45 12 3F"), {}},
      {"unparsable: dropped", Hex("80 01 12 40"), {}},
  };
  for (const Case& c : cases) {
    g_sent.clear();
    Feed(c.in);
    if (c.out.empty()) {
      EXPECT_TRUE(g_sent.empty()) << c.name;
    } else {
      ASSERT_EQ(g_sent.size(), 1u) << c.name;
      EXPECT_EQ(g_sent[0].bytes, c.out) << c.name;
    }
  }
  EXPECT_EQ(g_eng_calls, 0);
  // A NON request for an unknown path: NON 4.04 with a fresh id.
  g_sent.clear();
  Feed(Request(COAP_TYPE_NON, COAP_CODE_GET, 0x2000, {0x05}, "nothing"));
  ASSERT_EQ(g_sent.size(), 1u);
  const coapt::Parsed p = Last();
  EXPECT_EQ(p.type, COAP_TYPE_NON);
  EXPECT_EQ(p.code, COAP_CODE_NOT_FOUND);
  EXPECT_EQ(p.mid, 1u);
  EXPECT_EQ(p.token, Bytes{0x05});
  EXPECT_TRUE(p.payload.empty());
}

TEST_F(CoapEngineTest, ServesPiggyBackedAndRefusesMethodsOutsideTheMask) {
  Feed(Request(COAP_TYPE_CON, COAP_CODE_GET, 0x10, {0x11}, "test"));
  ASSERT_EQ(g_sent.size(), 1u);
  coapt::Parsed p = Last();
  EXPECT_EQ(p.type, COAP_TYPE_ACK);
  EXPECT_EQ(p.code, COAP_CODE_CONTENT);
  EXPECT_EQ(p.mid, 0x10);
  EXPECT_EQ(p.token, Bytes{0x11});
  EXPECT_EQ(p.PayloadText(), "hello");

  Feed(Request(COAP_TYPE_CON, COAP_CODE_PUT, 0x11, {0x12}, "test"));
  p = Last();
  EXPECT_EQ(p.type, COAP_TYPE_ACK);
  EXPECT_EQ(p.code, COAP_CODE_METHOD_NOT_ALLOWED);
  EXPECT_EQ(p.PayloadText(), "Resource does not allow this request method, flags:0x2");
  EXPECT_FALSE(p.Has(COAP_OPTION_CONTENT_FORMAT));

  Feed(Request(COAP_TYPE_NON, COAP_CODE_GET, 0x12, {0x13}, "fails"));
  p = Last();
  EXPECT_EQ(p.type, COAP_TYPE_NON);
  EXPECT_EQ(p.code, COAP_CODE_INTERNAL_ERROR);
  EXPECT_EQ(p.PayloadText().rfind("Undefined error (0x", 0), 0u) << p.PayloadText();
  EXPECT_EQ(p.PayloadText().size(), std::string("Undefined error (0x12345678)").size());
  EXPECT_EQ(g_eng_calls, 1);
}

TEST_F(CoapEngineTest, PostponedConGetsEmptyAckThenSeparateResponseServedOnce) {
  g_eng_script = {COAP_HANDLER_NOT_READY, COAP_HANDLER_NOT_READY, COAP_HANDLER_DONE};
  const Bytes request = Request(COAP_TYPE_CON, COAP_CODE_GET, 0x4000, {0x42}, "slow");
  Feed(request);
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].bytes, Hex("60 00 40 00"));
  Advance(500);
  Feed(request);  // the client's retry while postponed: the empty ACK again
  ASSERT_EQ(g_sent.size(), 2u);
  EXPECT_EQ(g_sent[1].bytes, Hex("60 00 40 00"));
  Advance(2000);
  ASSERT_EQ(g_sent.size(), 3u);
  const coapt::Parsed p = Parse(g_sent[2].bytes);
  EXPECT_EQ(p.type, COAP_TYPE_CON);
  EXPECT_EQ(p.code, COAP_CODE_CONTENT);
  EXPECT_NE(p.mid, 0x4000);
  EXPECT_EQ(p.token, Bytes{0x42});
  EXPECT_EQ(p.PayloadText(), "late");
  EXPECT_GE(g_sent[2].at - g_sent[0].at, 2000u);
  EXPECT_LE(g_sent[2].at - g_sent[0].at, 2100u);
  EXPECT_EQ(g_eng_calls, 3);
  Feed(Bytes{0x60, 0x00, static_cast<uint8_t>(p.mid >> 8), static_cast<uint8_t>(p.mid)});
  Advance(100);
  EXPECT_EQ(coap_InteractionList(), nullptr) << "the peer's ACK ends the exchange";
  EXPECT_EQ(g_sent.size(), 3u);
}

TEST_F(CoapEngineTest, NonNeverReadyTimesOutWith503) {
  Feed(Request(COAP_TYPE_NON, COAP_CODE_GET, 0x50, {0x01}, "never"));
  EXPECT_TRUE(g_sent.empty());
  EXPECT_FALSE(coap_HasPendingWork()) << "a postponed request is not pending work";
  Advance(30'000, 100);
  EXPECT_TRUE(g_sent.empty());
  Advance(1'200, 100);
  ASSERT_EQ(g_sent.size(), 1u);
  const coapt::Parsed p = Last();
  EXPECT_EQ(p.type, COAP_TYPE_NON);
  EXPECT_EQ(p.code, COAP_CODE_SERVICE_UNAVAILABLE);
  EXPECT_EQ(p.PayloadText().rfind("Timeout postponed:", 0), 0u) << p.PayloadText();
  EXPECT_GE(g_eng_calls, 30);
  EXPECT_LE(g_eng_calls, 32);
}

TEST_F(CoapEngineTest, ResourceDeletedBeforeItsStepAnswers404WithText) {
  CoapResource* gone = Resource("gone", EngHello);
  const Bytes request = Request(COAP_TYPE_CON, COAP_CODE_GET, 0x60, {0x09}, "gone");
  Arrive(request);
  Deleted(gone);
  Pass();
  const coapt::Parsed p = Last();
  EXPECT_EQ(p.type, COAP_TYPE_ACK);
  EXPECT_EQ(p.mid, 0x60);
  EXPECT_EQ(p.code, COAP_CODE_NOT_FOUND);
  EXPECT_EQ(p.PayloadText(), "Resource does not exist");
  EXPECT_EQ(g_eng_calls, 0);
}

TEST_F(CoapEngineTest, OpenRequestLimitsPerEndpointAndInAll) {
  // 30 open requests of one endpoint; the 31st is refused (CON: 5.03, NON: nothing).
  for (uint16_t i = 0; i < 30; ++i) Feed(Request(COAP_TYPE_NON, COAP_CODE_GET, i, {}, "never"));
  EXPECT_TRUE(g_sent.empty());
  Feed(Request(COAP_TYPE_NON, COAP_CODE_GET, 100, {}, "never"));
  EXPECT_TRUE(g_sent.empty());
  Feed(Request(COAP_TYPE_CON, COAP_CODE_GET, 101, {0x33}, "never"));
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].bytes, Hex("61 A3 00 65 33"));
  // 70 more from other ports make 100 in all; the 101st is refused.
  g_sent.clear();
  for (uint16_t i = 0; i < 70; ++i) Feed(Request(COAP_TYPE_NON, COAP_CODE_GET, i, {}, "never"), Peer(41000 + i));
  Feed(Request(COAP_TYPE_CON, COAP_CODE_GET, 7, {}, "never"), Peer(42000));
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].bytes, Hex("60 A3 00 07"));
  EXPECT_EQ(tk::LogCount(COAP_LOG_LIMIT_REACHED), 3u);
  // SetLimits with a zero argument changes nothing.
  EXPECT_EQ(coap_SetLimits(0, 5), COAP_ERR_ARGUMENT);
  EXPECT_EQ(coap_SetLimits(5, 0), COAP_ERR_ARGUMENT);
  EXPECT_EQ(coap_LimitPerEndpoint(), 30);
  EXPECT_EQ(coap_LimitTotal(), 100);
}

TEST_F(CoapEngineTest, DrawnAckDeadlinesStayInTheirBoundsOverManySeeds) {
  CoapInteraction ia = {};
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    sys_RandomSeed(seed);
    for (uint8_t n = 0; n <= 2; ++n) {
      const uint64_t now = sys_NowMs();
      coap_SetAckDeadline(&ia, n);
      EXPECT_GE(ia.ack_deadline - now, 1000u << n) << seed;
      EXPECT_LE(ia.ack_deadline - now, 1500u << n) << seed;
    }
  }
}

TEST_F(CoapEngineTest, UnacknowledgedConResponseIsSentThreeTimesThenGivenUp) {
  for (uint32_t seed : {1u, 7u, 99u}) {
    sys_RandomSeed(seed);
    g_sent.clear();
    g_eng_calls = 0;
    g_eng_script = {COAP_HANDLER_NOT_READY};
    Feed(Request(COAP_TYPE_CON, COAP_CODE_GET, static_cast<uint16_t>(0x7000 + seed), {0x01}, "slow"));
    Advance(1000);  // the separate response
    ASSERT_EQ(g_sent.size(), 2u) << seed;
    for (int i = 0; i < 12'000 && coap_InteractionList() != nullptr; ++i) {
      tk::RunFor(1);
      Pass();
    }
    ASSERT_EQ(g_sent.size(), 4u) << seed;
    EXPECT_EQ(g_sent[2].bytes, g_sent[1].bytes) << "retransmitted unchanged";
    EXPECT_EQ(g_sent[3].bytes, g_sent[1].bytes);
    const uint64_t gap1 = g_sent[2].at - g_sent[1].at;
    const uint64_t gap2 = g_sent[3].at - g_sent[2].at;
    EXPECT_GE(gap1, 1000u) << seed;
    EXPECT_LE(gap1, 1501u) << seed;
    EXPECT_GE(gap2, 2000u) << seed;
    EXPECT_LE(gap2, 3001u) << seed;
    const uint64_t given_up = sys_NowMs() - g_sent[3].at;
    EXPECT_GE(given_up, 4000u) << seed;
    EXPECT_LE(given_up, 6001u) << seed;
  }
}

TEST_F(CoapEngineTest, PendingWorkOnlyForNewRequestsAndReadyNotifications) {
  const Bytes request = Request(COAP_TYPE_CON, COAP_CODE_GET, 0x80, {}, "test");
  Arrive(request);
  EXPECT_TRUE(coap_HasPendingWork());  // state 1
  coap_DoWork();
  EXPECT_EQ(coap_InteractionList()->state, COAP_STATE_RESPONDED);
  EXPECT_FALSE(coap_HasPendingWork());
}

TEST_F(CoapEngineTest, ErrorResponseOutsideTheTextCodesIsRefused) {
  for (uint32_t code : {127u, 170u}) {
    const Bytes request = Request(COAP_TYPE_CON, COAP_CODE_GET, 0x99, {}, "test");
    Arrive(request);
    coap_SendErrorResponse(coap_InteractionList(), code, "x");
    EXPECT_EQ(coap_InteractionList(), nullptr) << code;
  }
  EXPECT_TRUE(g_sent.empty());
  EXPECT_EQ(tk::LogCount(COAP_LOG_ERROR_CODE), 2u);
}

TEST_F(CoapEngineTest, FailedTransmitIsLoggedAndChangesNothing) {
  g_fail_next = 1;
  Feed(Hex("40 00 12 34"));
  EXPECT_TRUE(g_sent.empty());
  EXPECT_EQ(tk::LogCount(COAP_LOG_ANSWER_FAILED), 1u);
  EXPECT_EQ(coap_InteractionList(), nullptr);
  // A failed piggy-backed response: the error answer fails too; the fault is
  // logged and the interaction ends without a handler run twice.
  g_fail_next = 2;
  Feed(Request(COAP_TYPE_CON, COAP_CODE_GET, 0x90, {}, "test"));
  EXPECT_TRUE(g_sent.empty());
  EXPECT_EQ(tk::LogCount(COAP_LOG_SEND_FAILED), 2u);
  EXPECT_EQ(coap_InteractionList(), nullptr);
  EXPECT_EQ(g_eng_calls, 1);
}

// A client retries a confirmable request when the answer is lost; RFC 7252
// asks for the same answer, and the handler must not run again.
TEST_F(CoapEngineTest, RetriedRequestAfterTheLingerGetsTheSameAnswerAndRunsOnce) {
  const Bytes post = Request(COAP_TYPE_CON, COAP_CODE_POST, 0x5150, {0x0C}, "all", {}, Text("on"));
  Feed(post);
  ASSERT_EQ(g_sent.size(), 1u);
  const Bytes answer = g_sent[0].bytes;
  uint64_t at = 0;
  for (uint64_t retry : {2'500u, 30'000u, 200'000u}) {
    Advance(retry - at, 100);
    at = retry;
    Feed(post);
    ASSERT_EQ(g_sent.size(), 2u) << retry;
    EXPECT_EQ(g_sent[1].bytes, answer) << retry;
    g_sent.pop_back();
  }
  EXPECT_EQ(g_eng_calls, 1);
  Feed(post, Peer(40001));  // another endpoint, the same id: a request of its own
  EXPECT_EQ(g_eng_calls, 2);
  Advance(250'000 - at, 1000);
  g_sent.clear();
  Feed(post);  // past EXCHANGE_LIFETIME: a new request
  EXPECT_EQ(g_eng_calls, 3);
  ASSERT_EQ(g_sent.size(), 1u);

  // NON: inside the linger and after it the duplicate is dropped; after
  // NON_LIFETIME it is served again.
  const Bytes non = Request(COAP_TYPE_NON, COAP_CODE_GET, 0x5151, {}, "test");
  Feed(non);
  Advance(500);
  Feed(non);
  EXPECT_EQ(g_eng_calls, 4);
  Advance(2'000, 100);
  Feed(non);
  EXPECT_EQ(g_eng_calls, 4);
  Advance(146'000, 1000);
  Feed(non);
  EXPECT_EQ(g_eng_calls, 5);
}

TEST_F(CoapEngineTest, FullAnswerTableDropsTheOldest) {
  for (uint16_t i = 0; i < COAP_ANSWERED_MAX + 3; ++i) {
    Feed(Request(COAP_TYPE_CON, COAP_CODE_GET, i, {}, "test"));
    Advance(1100, 100);
  }
  EXPECT_EQ(coap_AnsweredCount(), COAP_ANSWERED_MAX);
  EXPECT_EQ(coap_AnsweredDropped(), 3u);
  const int calls = g_eng_calls;
  Feed(Request(COAP_TYPE_CON, COAP_CODE_GET, 0, {}, "test"));  // the oldest: forgotten, served
  Feed(Request(COAP_TYPE_CON, COAP_CODE_GET, 3, {}, "test"));  // still remembered
  EXPECT_EQ(g_eng_calls, calls + 1);
}

}  // namespace
