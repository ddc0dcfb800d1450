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

// Answers with the numbers of the options the request reached it with
// ("11,12"), so a test sees which options were ignored.
int EngOptions(const CoapMessage* request, CoapMessage* response) {
  ++g_eng_calls;
  std::string seen;
  for (const CoapOption* o = request->options; o != nullptr; o = o->next)
    seen += (seen.empty() ? "" : ",") + std::to_string(o->number);
  (void)coap_SetPayload(response, reinterpret_cast<const uint8_t*>(seen.data()), static_cast<uint16_t>(seen.size()));
  return COAP_HANDLER_DONE;
}

// One row of a conformance table: a datagram and the exact answer bytes
// (empty: nothing comes back). A NON answer takes a fresh message id, so its
// bytes 2-3 are only checked to differ from the request's.
struct EngineRow {
  std::string name;
  Bytes in;
  Bytes out;
  int calls;  // handler runs the datagram causes
};

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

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
    Resource("opts", EngOptions, COAP_ALLOW_GET | COAP_ALLOW_POST);
    Resource(std::string(255, 's').c_str(), EngHello);
  }
  static void RunRows(const std::vector<EngineRow>& rows) {
    for (const EngineRow& r : rows) {
      g_sent.clear();
      const int calls = g_eng_calls;
      Feed(r.in);
      EXPECT_EQ(g_eng_calls - calls, r.calls) << r.name;
      if (r.out.empty()) {
        EXPECT_TRUE(g_sent.empty()) << r.name;
        continue;
      }
      ASSERT_EQ(g_sent.size(), 1u) << r.name;
      Bytes got = g_sent[0].bytes;
      if ((r.out[0] & 0x30) == 0x10 && got.size() >= 4 && r.in.size() >= 4) {  // NON: a fresh id
        EXPECT_FALSE(got[2] == r.in[2] && got[3] == r.in[3]) << r.name;
        got[2] = r.out[2];
        got[3] = r.out[3];
      }
      EXPECT_EQ(got, r.out) << r.name;
    }
  }
};

const Bytes kMethodText = Text("Resource does not allow this request method, flags:0x");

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

namespace {

// A client that states the format it wants (Accept, critical) was refused
// 4.02; a method code above 0.04 was reset; both must be answered.
TEST_F(CoapEngineTest, AcceptAndUnservedMethodsGetAnswersNotRefusals) {
  const uint16_t kAccept = COAP_OPTION_ACCEPT;
  const uint32_t kFetch = 5;
  const std::vector<EngineRow> rows = {
      {"Accept 42: served as without it", Request(COAP_TYPE_CON, COAP_CODE_GET, 0x301, {0x21}, "test", {{kAccept, {42}}}),
       Cat(Hex("61 45 03 01 21 FF"), Text("hello")), 1},
      {"no Accept: served", Request(COAP_TYPE_CON, COAP_CODE_GET, 0x302, {0x21}, "test"),
       Cat(Hex("61 45 03 02 21 FF"), Text("hello")), 1},
      {"Accept 50: 4.06 without payload, handler not run",
       Request(COAP_TYPE_CON, COAP_CODE_GET, 0x303, {0x21}, "test", {{kAccept, {50}}}), Hex("61 86 03 03 21"), 0},
      {"Accept 0 (empty value): 4.06", Request(COAP_TYPE_CON, COAP_CODE_GET, 0x304, {0x21}, "test", {{kAccept, {}}}),
       Hex("61 86 03 04 21"), 0},
      {"Accept 42 in two bytes: served", Request(COAP_TYPE_CON, COAP_CODE_GET, 0x305, {0x21}, "test", {{kAccept, {0, 42}}}),
       Cat(Hex("61 45 03 05 21 FF"), Text("hello")), 1},
      {"Accept 50 on NON: NON 4.06", Request(COAP_TYPE_NON, COAP_CODE_GET, 0x306, {0x21}, "test", {{kAccept, {50}}}),
       Hex("51 86 00 00 21"), 0},
      {"Accept 50 on an unknown path: 4.04 first",
       Request(COAP_TYPE_CON, COAP_CODE_GET, 0x307, {0x21}, "nothing", {{kAccept, {50}}}), Hex("61 84 03 07 21"), 0},
      {"Accept 50 on a PUT the resource refuses: 4.05 first",
       Request(COAP_TYPE_CON, COAP_CODE_PUT, 0x308, {0x21}, "test", {{kAccept, {50}}}),
       Cat(Cat(Hex("61 85 03 08 21 FF"), kMethodText), Text("2")), 0},
      {"Accept of 3 bytes: outside its length, 4.02",
       Request(COAP_TYPE_CON, COAP_CODE_GET, 0x309, {0x21}, "test", {{kAccept, {0, 0, 42}}}), Hex("61 82 03 09 21"), 0},
      {"Accept twice: the second is unrecognised, 4.02",
       Request(COAP_TYPE_CON, COAP_CODE_GET, 0x30A, {0x21}, "test", {{kAccept, {42}}, {kAccept, {42}}}),
       Hex("61 82 03 0A 21"), 0},
      {"FETCH CON: 4.05 with the mask", Request(COAP_TYPE_CON, kFetch, 0x30B, {0x22}, "test"),
       Cat(Cat(Hex("61 85 03 0B 22 FF"), kMethodText), Text("2")), 0},
      {"FETCH NON: NON 4.05", Request(COAP_TYPE_NON, kFetch, 0x30C, {0x22}, "test"),
       Cat(Cat(Hex("51 85 00 00 22 FF"), kMethodText), Text("2")), 0},
      {"0.31 on a resource of every method: 4.05", Request(COAP_TYPE_CON, 31, 0x30D, {0x22}, "all"),
       Cat(Cat(Hex("61 85 03 0D 22 FF"), kMethodText), Text("1e")), 0},
      {"FETCH on an unknown path: 4.04", Request(COAP_TYPE_CON, kFetch, 0x30E, {0x22}, "nothing"),
       Hex("61 84 03 0E 22"), 0},
      {"Block2 SZX 7 CON: 4.00", Request(COAP_TYPE_CON, COAP_CODE_GET, 0x30F, {0x23}, "test", {{COAP_OPTION_BLOCK2, {0x07}}}),
       Hex("61 80 03 0F 23"), 0},
      {"Block2 SZX 7 NON: NON 4.00",
       Request(COAP_TYPE_NON, COAP_CODE_GET, 0x310, {0x23}, "test", {{COAP_OPTION_BLOCK2, {0x17}}}), Hex("51 80 00 00 23"), 0},
      {"Block1 SZX 7: 4.00", Request(COAP_TYPE_CON, COAP_CODE_POST, 0x311, {0x23}, "all", {{COAP_OPTION_BLOCK1, {0x07}}}, Text("x")),
       Hex("61 80 03 11 23"), 0},
      {"Block2 SZX 6: served", Request(COAP_TYPE_CON, COAP_CODE_GET, 0x312, {0x23}, "test", {{COAP_OPTION_BLOCK2, {0x06}}}),
       Cat(Hex("61 45 03 12 23 FF"), Text("hello")), 1},
  };
  RunRows(rows);
}

// A malformed CON was dropped in silence (the client retried for 93 s); RFC
// 7252 rejects it with RST. NON, ACK and RST stay dropped, and so does a
// datagram that is no CoAP message at all.
TEST_F(CoapEngineTest, FormatErrorsRejectConWithResetAndDropTheRest) {
  struct Kind {
    const char* name;
    std::string tail;  // behind the header byte's type and the rest of the head
  };
  // Each kind as the bytes behind byte 0's type bits: token length nibble,
  // code, message id 12 34, then the rest.
  const Kind kinds[] = {
      {"token length 9", "9 01 12 34 01 02 03 04 05 06 07 08 09"},
      {"token length 15", "F 01 12 34 01"},
      {"token past the end", "2 01 12 34 AA"},
      {"option delta nibble 15", "1 01 12 34 AA F1 00"},
      {"option length nibble 15", "1 01 12 34 AA BF 00"},
      {"option running past the datagram", "1 01 12 34 AA B5 61 62"},
      {"extended length byte missing", "1 01 12 34 AA BD"},
      {"payload marker without payload", "1 01 12 34 AA B4 74 65 73 74 FF"},
      {"option longer than 1034", "1 01 12 34 AA BE 02 FE"},
      {"reserved code class 1", "1 20 12 34 AA"},
  };
  uint32_t n = 0;
  for (const Kind& k : kinds) {
    for (uint32_t type : {COAP_TYPE_CON, COAP_TYPE_NON, COAP_TYPE_ACK, COAP_TYPE_RST}) {
      const std::string head = std::string(1, "4567"[type]);
      g_sent.clear();
      Feed(Hex(head + k.tail));
      if (type == COAP_TYPE_CON) {
        ASSERT_EQ(g_sent.size(), 1u) << k.name;
        EXPECT_EQ(g_sent[0].bytes, Hex("70 00 12 34")) << k.name;
      } else {
        EXPECT_TRUE(g_sent.empty()) << k.name << " type " << type;
      }
    }
    ++n;
  }
  for (const char* not_coap : {"", "40", "40 01 12", "80 01 12 34", "00 01 12 34", "C9 01 12 34 00"}) {
    g_sent.clear();
    Feed(Hex(not_coap));
    EXPECT_TRUE(g_sent.empty()) << not_coap;
  }
  EXPECT_EQ(coap_GetCounters()->format_resets, n);
  EXPECT_EQ(coap_GetCounters()->format_drops, 3 * n);
  EXPECT_EQ(coap_GetCounters()->unparsable, 6u);
  EXPECT_EQ(g_eng_calls, 0);
}

// A body over 1024 bytes was dropped in silence; it gets 4.13 with Size1
// 1024 and never reaches the resource.
TEST_F(CoapEngineTest, OversizeBodyGets413WithSize1) {
  const Bytes body(1024, 'b');
  const Bytes post = Request(COAP_TYPE_CON, COAP_CODE_POST, 0x401, {0x31}, "all", {}, body);
  const Bytes non = Request(COAP_TYPE_NON, COAP_CODE_POST, 0x402, {0x32, 0x33}, "all", {}, body);
  const auto block1 = [](uint8_t value, size_t length, uint16_t mid) {
    return Request(COAP_TYPE_CON, COAP_CODE_POST, mid, {0x34}, "all", {{COAP_OPTION_BLOCK1, {value}}}, Bytes(length, 'c'));
  };
  const std::vector<EngineRow> rows = {
      {"1025-byte CON POST: ACK 4.13, Size1 1024", Cat(post, Text("b")), Hex("61 8D 04 01 31 D2 2F 04 00"), 0},
      {"1025-byte NON POST: NON 4.13", Cat(non, Text("b")), Hex("52 8D 00 00 32 33 D2 2F 04 00"), 0},
      {"1024-byte CON POST: served", post, Cat(Hex("61 45 04 01 31 FF"), Text("hello")), 1},
      {"1025 bytes in a CON response: reset", Cat(Cat(Hex("41 45 04 03 01 FF"), body), Text("x")), Hex("70 00 04 03"), 0},
      {"1025 bytes in an ACK: dropped", Cat(Cat(Hex("61 45 04 04 01 FF"), body), Text("x")), {}, 0},
      {"Block1 1/512 ending at 1024: served", block1(0x15, 512, 0x405), Cat(Hex("61 45 04 05 34 FF"), Text("hello")), 1},
      {"Block1 1/512 ending at 1025: 4.13", block1(0x15, 513, 0x406), Hex("61 8D 04 06 34 D2 2F 04 00"), 0},
      {"Block1 3/256 ending at 1024: served", block1(0x34, 256, 0x407), Cat(Hex("61 45 04 07 34 FF"), Text("hello")), 1},
      {"Block1 4/256: 4.13", block1(0x44, 1, 0x408), Hex("61 8D 04 08 34 D2 2F 04 00"), 0},
      {"Block1 0/256 with more to follow: 4.13", block1(0x0C, 256, 0x409), Hex("61 8D 04 09 34 D2 2F 04 00"), 0},
  };
  RunRows(rows);
  EXPECT_EQ(coap_GetCounters()->too_large, 5u);
}

// Option values outside their lengths were taken as they came: out of range
// is unrecognised (critical: 4.02 on CON, nothing on NON; elective: ignored).
TEST_F(CoapEngineTest, OptionLengthEdgesTreatOutOfRangeAsUnrecognised) {
  const Bytes long_segment(255, 's');
  const auto get = [](uint16_t mid, const std::string& path, std::vector<std::pair<uint16_t, Bytes>> extra,
                      uint32_t type = COAP_TYPE_CON) { return Request(type, COAP_CODE_GET, mid, {0x41}, path, extra); };
  const auto answer = [](uint16_t mid, const std::string& payload) {
    return Cat(Cat(Hex("61 45"), Bytes{static_cast<uint8_t>(mid >> 8), static_cast<uint8_t>(mid), 0x41, 0xFF}), Text(payload));
  };
  const auto refused = [](uint16_t mid) { return Cat(Hex("61 82"), Bytes{static_cast<uint8_t>(mid >> 8), static_cast<uint8_t>(mid), 0x41}); };
  const std::string segment(255, 's');
  const std::vector<EngineRow> rows = {
      {"Uri-Path 0 bytes: in range (no such path)", get(0x501, "", {{COAP_OPTION_URI_PATH, {}}}), Hex("61 84 05 01 41"), 0},
      {"Uri-Path 255 bytes: served", get(0x502, segment, {}), answer(0x502, "hello"), 1},
      {"Uri-Path 256 bytes: 4.02", get(0x503, segment + "s", {}), refused(0x503), 0},
      {"Uri-Path 256 bytes NON: nothing", get(0x504, segment + "s", {}, COAP_TYPE_NON), {}, 0},
      {"Uri-Query 0 bytes: served", get(0x505, "opts", {{COAP_OPTION_URI_QUERY, {}}}), answer(0x505, "11,15"), 1},
      {"Uri-Query 255 bytes: served", get(0x506, "opts", {{COAP_OPTION_URI_QUERY, long_segment}}), answer(0x506, "11,15"), 1},
      {"Uri-Query 256 bytes: 4.02", get(0x507, "opts", {{COAP_OPTION_URI_QUERY, Cat(long_segment, Text("q"))}}), refused(0x507), 0},
      {"Uri-Port 0 bytes: served", get(0x508, "opts", {{COAP_OPTION_URI_PORT, {}}}), answer(0x508, "7,11"), 1},
      {"Uri-Port 2 bytes: served", get(0x509, "opts", {{COAP_OPTION_URI_PORT, {0x16, 0x33}}}), answer(0x509, "7,11"), 1},
      {"Uri-Port 3 bytes: 4.02", get(0x50A, "opts", {{COAP_OPTION_URI_PORT, {0, 0x16, 0x33}}}), refused(0x50A), 0},
      {"Uri-Host 0 bytes: 4.02", get(0x50B, "opts", {{COAP_OPTION_URI_HOST, {}}}), refused(0x50B), 0},
      {"Uri-Host 1 byte: served", get(0x50C, "opts", {{COAP_OPTION_URI_HOST, Text("h")}}), answer(0x50C, "3,11"), 1},
      {"Uri-Host 255 bytes: served", get(0x50D, "opts", {{COAP_OPTION_URI_HOST, long_segment}}), answer(0x50D, "3,11"), 1},
      {"Uri-Host 256 bytes: 4.02", get(0x50E, "opts", {{COAP_OPTION_URI_HOST, Cat(long_segment, Text("h"))}}), refused(0x50E), 0},
      {"Uri-Host twice: 4.02", get(0x50F, "opts", {{COAP_OPTION_URI_HOST, Text("a")}, {COAP_OPTION_URI_HOST, Text("b")}}),
       refused(0x50F), 0},
      // "opts" cannot be observed: an Observe GET is served as a plain GET.
      {"Observe 0 bytes: kept", get(0x510, "opts", {{COAP_OPTION_OBSERVE, {}}}), answer(0x510, "6,11"), 1},
      {"Observe 3 bytes: kept", get(0x511, "opts", {{COAP_OPTION_OBSERVE, {0, 0, 0}}}), answer(0x511, "6,11"), 1},
      {"Observe 4 bytes: ignored", get(0x512, "opts", {{COAP_OPTION_OBSERVE, {0, 0, 0, 0}}}), answer(0x512, "11"), 1},
      {"Content-Format 0 bytes: kept", get(0x513, "opts", {{COAP_OPTION_CONTENT_FORMAT, {}}}), answer(0x513, "11,12"), 1},
      {"Content-Format 2 bytes: kept", get(0x514, "opts", {{COAP_OPTION_CONTENT_FORMAT, {0, 42}}}), answer(0x514, "11,12"), 1},
      {"Content-Format 3 bytes: ignored", get(0x515, "opts", {{COAP_OPTION_CONTENT_FORMAT, {0, 0, 42}}}), answer(0x515, "11"), 1},
      {"Content-Format twice: the second ignored",
       get(0x516, "opts", {{COAP_OPTION_CONTENT_FORMAT, {42}}, {COAP_OPTION_CONTENT_FORMAT, {50}}}), answer(0x516, "11,12"), 1},
  };
  RunRows(rows);
}

}  // namespace
