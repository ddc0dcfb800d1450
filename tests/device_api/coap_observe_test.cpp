// Block-wise answers and observation on the virtual clock: registration and
// its refusals, notifications and their folding, the unprompted refresh,
// observers that reset or ignore notifications, deleting an observed
// resource, notifiers that refuse or end the observation, and the held-bytes
// budget under a flood of large registrations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/heap.h"
#include "device_api/coap/coap_config.h"
#include "tests/device_api/coap_fixture.h"

namespace {

using namespace coapt;

// ---- Block2 ----------------------------------------------------------------------------------

using CoapBlockTest = coapt::CoapTest;

TEST_F(CoapBlockTest, Block2CutsAnswersAndSetsMoreOnlyWhenDataRemains) {
  const Bytes data1200(1200, 'd');
  const Bytes data100(100, 'e');
  struct Case {
    const char* name;
    Bytes asked;  // the request's Block2 value; "none" when absent
    bool with_block;
    const Bytes* data;
    CoapResult want;
    size_t length;
    Bytes block2;  // the response's Block2 value
    bool has_block2;
  };
  const Case cases[] = {
      {"1200 bytes, no Block2 asked", {}, false, &data1200, COAP_OK, 1024, Hex("0E"), true},
      {"block 1 of 1024", Hex("16"), true, &data1200, COAP_OK, 176, Hex("16"), true},
      {"block 2 of 1024: beyond the data", Hex("26"), true, &data1200, COAP_BAD_OPTION_VAL, 0, {}, false},
      {"block 0 with more set on 100 bytes", Hex("0E"), true, &data100, COAP_OK, 100, Hex("06"), true},
      {"SZX 7", Hex("07"), true, &data1200, COAP_BAD_OPTION_VAL, 0, {}, false},
      {"100 bytes, no Block2 asked", {}, false, &data100, COAP_OK, 100, {}, false},
  };
  for (const Case& c : cases) {
    CoapMessage* rq = coap_NewMessage(COAP_TYPE_CON, COAP_CODE_GET, 1, nullptr, 0, 0, 0, 0);
    if (c.with_block) {
      ASSERT_EQ(coap_InsertOption(&rq->options, COAP_OPTION_BLOCK2, c.asked.data(),
                                  static_cast<uint16_t>(c.asked.size())),
                COAP_OK);
    }
    CoapMessage* rsp = coap_NewResponse(rq, COAP_CODE_CONTENT, COAP_RESPONSE_BUFFER);
    EXPECT_EQ(coap_SetPayloadBlockwise(rq, rsp, c.data->data(), static_cast<uint32_t>(c.data->size()), true), c.want)
        << c.name;
    if (c.want == COAP_OK) {
      EXPECT_EQ(rsp->payload_length, c.length) << c.name;
      bool found = false;
      for (const CoapOption* o = rsp->options; o != nullptr; o = o->next) {
        if (o->number != COAP_OPTION_BLOCK2) continue;
        found = true;
        EXPECT_EQ(Bytes(o->value, o->value + o->length), c.block2) << c.name;
      }
      EXPECT_EQ(found, c.has_block2) << c.name;
    }
    coap_FreeMessage(rsp);
    coap_FreeMessage(rq);
  }
}

// ---- Observation -------------------------------------------------------------------------------

uint32_t g_obs_state;
size_t g_obs_pad;  // bytes added to the state text
int g_obs_notifier_result;     // what the notifier returns
uint32_t g_obs_notifier_code;  // a code the notifier sets instead of the state, 0: none
int g_obs_notified;

int ObsGet(const CoapMessage* request, CoapMessage* response) {
  const std::string text = "state=" + std::to_string(g_obs_state) + std::string(g_obs_pad, '.');
  return coap_SetPayloadBlockwise(request, response, reinterpret_cast<const uint8_t*>(text.data()),
                                  static_cast<uint32_t>(text.size()), true) == COAP_OK
             ? COAP_HANDLER_DONE
             : COAP_HANDLER_FAILED;
}

int ObsNotify(const CoapObserver*, CoapMessage* response) {
  ++g_obs_notified;
  if (g_obs_notifier_code != 0) {
    response->code = g_obs_notifier_code;
    return 0;
  }
  if (g_obs_notifier_result != 0) return g_obs_notifier_result;
  return ObsGet(nullptr, response) == COAP_HANDLER_DONE ? 0 : 1;
}

const std::vector<std::pair<uint16_t, Bytes>> kObserve0 = {{COAP_OPTION_OBSERVE, {}}};

class CoapObserveTest : public coapt::CoapTest {
 protected:
  void SetUp() override {
    CoapTest::SetUp();
    g_obs_state = 0;
    g_obs_pad = 0;
    g_obs_notifier_result = 0;
    g_obs_notifier_code = 0;
    g_obs_notified = 0;
    obs_ = Resource("obs", ObsGet, COAP_ALLOW_GET, ObsNotify);
    plain_ = Resource("plain", ObsGet);
  }
  // An Observe GET (value bytes) with a token from a port; the answer.
  Parsed Observe(const Bytes& token, uint16_t port = 40000, const Bytes& value = {}, const char* path = "obs") {
    g_sent.clear();
    acked_ = 0;
    Feed(Request(COAP_TYPE_CON, COAP_CODE_GET, next_mid_++, token, path, {{COAP_OPTION_OBSERVE, value}}),
         Peer(port));
    EXPECT_EQ(g_sent.size(), 1u);
    return Last();
  }
  // Lets the last answer's linger end while every notification sent meanwhile
  // is acknowledged (a well-behaved observer).
  void Linger() {
    for (int i = 0; i < 11; ++i) {
      tk::RunFor(100);
      Pass();
      while (acked_ < g_sent.size()) {
        const coapt::Sent s = g_sent[acked_++];
        const Parsed p = Parse(s.bytes);
        if (p.type == COAP_TYPE_CON) Ack(p, s.to.port);
      }
    }
  }
  static void Ack(const Parsed& p, uint16_t port = 40000) {
    Feed(Bytes{0x60, 0x00, static_cast<uint8_t>(p.mid >> 8), static_cast<uint8_t>(p.mid)}, Peer(port));
  }
  void Change() {
    ++g_obs_state;
    EXPECT_EQ(coap_ResourceChanged(obs_), COAP_OK);
    Pass();
  }
  uint32_t Observers(const CoapResource* r) const {
    uint32_t n = 0;
    for (const CoapObserver* o = r->observers; o != nullptr; o = o->next) ++n;
    return n;
  }

  CoapResource* obs_ = nullptr;
  CoapResource* plain_ = nullptr;
  uint16_t next_mid_ = 0x100;
  size_t acked_ = 0;
};

TEST_F(CoapObserveTest, RegistrationThenOneNotificationPerChange) {
  Parsed p = Observe({0x0A});
  EXPECT_EQ(p.type, COAP_TYPE_ACK);
  EXPECT_EQ(p.code, COAP_CODE_CONTENT);
  EXPECT_TRUE(p.Has(COAP_OPTION_OBSERVE));
  EXPECT_EQ(p.Observe(), 0u);
  EXPECT_EQ(p.PayloadText(), "state=0");
  EXPECT_EQ(Observers(obs_), 1u);

  g_sent.clear();
  Change();
  ASSERT_EQ(g_sent.size(), 1u);
  p = Last();
  EXPECT_EQ(p.type, COAP_TYPE_CON);
  EXPECT_EQ(p.code, COAP_CODE_CONTENT);
  EXPECT_EQ(p.token, Bytes{0x0A});
  EXPECT_EQ(p.Observe(), 1u);
  EXPECT_EQ(p.PayloadText(), "state=1");
  Ack(p);

  // Two changes before the ACK: the second waits and follows it.
  g_sent.clear();
  Change();
  Change();
  ASSERT_EQ(g_sent.size(), 1u);
  Ack(Last());
  Pass();
  ASSERT_EQ(g_sent.size(), 2u);
  const Parsed first = Parse(g_sent[0].bytes);
  const Parsed second = Parse(g_sent[1].bytes);
  EXPECT_EQ(first.Observe(), 2u);
  EXPECT_EQ(second.Observe(), 3u);
  EXPECT_EQ(second.PayloadText(), "state=3");
  EXPECT_NE(second.mid, first.mid);
  Ack(second);
  Advance(100);
  EXPECT_EQ(g_sent.size(), 2u);
}

// A change while a notification waits for its ACK: the retransmission
// carries the new state and value under a fresh id instead of the stale body.
TEST_F(CoapObserveTest, RetryOfAPendingNotificationCarriesTheNewState) {
  Observe({0x0C});
  Linger();
  g_sent.clear();
  Change();
  ASSERT_EQ(g_sent.size(), 1u);
  const Parsed first = Last();
  Change();
  EXPECT_EQ(g_sent.size(), 1u) << "folded into the notification in flight";
  Advance(1600);
  ASSERT_EQ(g_sent.size(), 2u);
  const Parsed retry = Last();
  EXPECT_EQ(retry.type, COAP_TYPE_CON);
  EXPECT_NE(retry.mid, first.mid);
  EXPECT_EQ(retry.token, Bytes{0x0C});
  EXPECT_EQ(retry.Observe(), 2u);
  EXPECT_EQ(retry.PayloadText(), "state=2");
  Ack(retry);
  Advance(100);
  EXPECT_EQ(g_sent.size(), 2u);
  EXPECT_EQ(Observers(obs_), 1u);
  // A notification whose send fails is dropped; the observer stays and the
  // next change serves it.
  coapt::g_fail_next = 1;
  Change();
  EXPECT_EQ(g_sent.size(), 2u);
  EXPECT_EQ(coap_InteractionList(), nullptr);
  Change();
  ASSERT_EQ(g_sent.size(), 3u);
  EXPECT_EQ(Last().Observe(), 4u);
  Ack(Last());
}

// True when a notification with value v2 is newer than one with v1 by the
// client's freshness rule (24-bit serial arithmetic, within 128 s).
bool Newer(uint32_t v1, uint32_t v2) {
  constexpr uint32_t kHalf = 1u << 23;
  return (v1 < v2 && v2 - v1 < kHalf) || (v1 > v2 && v1 - v2 > kHalf);
}

// A refresh that repeated the last Observe value was taken by the client as
// older than the notification it already had, and dropped.
TEST_F(CoapObserveTest, RefreshCarriesANewerValue15SecondsAfterTheLastAcknowledged) {
  Observe({0x0B});
  const uint64_t registered = sys_NowMs();
  g_sent.clear();
  Advance(15'000, 100);
  EXPECT_TRUE(g_sent.empty());
  Advance(200, 10);
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_GT(g_sent[0].at - registered, 15'000u);
  EXPECT_LE(g_sent[0].at - registered, 15'020u);
  Parsed p = Last();
  EXPECT_EQ(p.Observe(), 1u);
  EXPECT_EQ(p.PayloadText(), "state=0");
  Advance(300);
  Ack(p);
  const uint64_t acked = sys_NowMs();
  Advance(15'100, 100);
  ASSERT_EQ(g_sent.size(), 2u);
  EXPECT_GT(g_sent[1].at - acked, 15'000u);
  EXPECT_EQ(Last().Observe(), 2u);
  Ack(Last());
}

// Changes and refreshes of one observer across the 24-bit wrap: every value
// is newer than the one before by the client's rule, the registration
// answer's 0 included (the observer's count is set near the wrap between
// its first and second notification).
TEST_F(CoapObserveTest, EveryNotificationIsNewerAcrossTheWrap) {
  ASSERT_EQ(Observe({0x0D}).Observe(), 0u);
  ASSERT_NE(obs_->observers, nullptr);
  Linger();
  std::vector<uint32_t> values = {0};
  const auto take = [&]() {
    ASSERT_FALSE(g_sent.empty());
    const Parsed p = Last();
    values.push_back(p.Observe());
    Ack(p);
  };
  g_sent.clear();
  Change();  // 1
  take();
  obs_->observers->observe_value = 0xFFFFFD;  // as after 16.7 million notifications
  for (int period = 0; period < 2; ++period) {  // two refreshes: 0xFFFFFE, 0xFFFFFF
    g_sent.clear();
    Advance(15'200, 100);
    ASSERT_EQ(g_sent.size(), 1u) << period;
    take();
  }
  g_sent.clear();
  Change();  // 0 (an empty Observe option)
  take();
  EXPECT_TRUE(Last().Has(COAP_OPTION_OBSERVE));
  g_sent.clear();
  Advance(15'200, 100);  // a refresh: 1
  take();
  EXPECT_EQ(values, (std::vector<uint32_t>{0, 1, 0xFFFFFE, 0xFFFFFF, 0, 1}));
  // Each value newer than the one before, but across the jump set above.
  for (size_t i = 1; i < values.size(); ++i) {
    if (i != 2) {
      EXPECT_TRUE(Newer(values[i - 1], values[i])) << i;
    }
  }
}

TEST_F(CoapObserveTest, ResetOrUnacknowledgedNotificationEndsTheObservation) {
  Observe({0x01}, 40000);
  Observe({0x02}, 40001);
  ASSERT_EQ(Observers(obs_), 2u);
  g_sent.clear();
  Change();
  ASSERT_EQ(g_sent.size(), 2u);
  for (const coapt::Sent& s : g_sent) {
    if (s.to.port != 40000) continue;
    const Parsed p = Parse(s.bytes);
    Feed(Bytes{0x70, 0x00, static_cast<uint8_t>(p.mid >> 8), static_cast<uint8_t>(p.mid)}, Peer(40000));
  }
  EXPECT_EQ(Observers(obs_), 1u) << "the reset observer is gone";
  // The other never acknowledges: three sends, then it is gone too.
  Advance(12'000, 100);
  EXPECT_EQ(g_sent.size(), 4u);
  EXPECT_EQ(Observers(obs_), 0u);
  g_sent.clear();
  Change();
  EXPECT_TRUE(g_sent.empty());
}

TEST_F(CoapObserveTest, RegistrationLimitsAndRefusals) {
  // The same token again replaces the observation.
  Observe({0x07});
  Linger();
  Observe({0x07});
  Linger();
  EXPECT_EQ(Observers(obs_), 1u);
  // 30 of one endpoint are allowed, the 31st is not.
  for (uint8_t t = 1; t < 30; ++t) {
    EXPECT_EQ(Observe({0x40, t}).code, COAP_CODE_CONTENT);
    Linger();
  }
  EXPECT_EQ(Observers(obs_), 30u);
  Parsed p = Observe({0x40, 0x77});
  Linger();
  EXPECT_EQ(p.code, COAP_CODE_SERVICE_UNAVAILABLE);
  EXPECT_EQ(p.PayloadText(), "failed to handle observer:5");
  EXPECT_FALSE(p.Has(COAP_OPTION_OBSERVE));

  struct Case {
    const char* name;
    const char* path;
    Bytes value;
    uint32_t code;
    const char* text;
  };
  // Observe values of 0..3 bytes other than 0 and 1 are refused; a longer
  // one is outside the option's length, ignored as an elective option: the
  // GET is served without observing, as is a deregistration that matches no
  // observation and an Observe GET of a resource that cannot be observed.
  const Case cases[] = {
      {"a resource without notifier", "plain", {}, COAP_CODE_CONTENT, "state=0"},
      {"Observe 2", "obs", {0x02}, COAP_CODE_BAD_OPTION, "failed to handle observer:10"},
      {"Observe 0x10000 in 3 bytes", "obs", {1, 0, 0}, COAP_CODE_BAD_OPTION, "failed to handle observer:10"},
      {"an Observe of 4 bytes", "obs", {0, 0, 0, 0}, COAP_CODE_CONTENT, "state=0"},
      {"deregistering an unknown observation", "obs", {0x01}, COAP_CODE_CONTENT, "state=0"},
  };
  for (const Case& c : cases) {
    p = Observe({0x55}, 41000, c.value, c.path);
    EXPECT_EQ(p.code, c.code) << c.name;
    EXPECT_EQ(p.PayloadText(), c.text) << c.name;
    EXPECT_FALSE(p.Has(COAP_OPTION_OBSERVE)) << c.name;
  }
  EXPECT_EQ(Observers(obs_), 30u);
  // A deregistration is served as a plain GET: no Observe in its answer.
  p = Observe({0x07}, 40000, {0x01});
  EXPECT_EQ(p.code, COAP_CODE_CONTENT);
  EXPECT_EQ(p.PayloadText(), "state=0");
  EXPECT_FALSE(p.Has(COAP_OPTION_OBSERVE));
  EXPECT_EQ(Observers(obs_), 29u);
}

TEST_F(CoapObserveTest, DeletingAnObservedResourceSends404ToEachObserver) {
  CoapResource* session = Resource("session/1", ObsGet, COAP_ALLOW_GET, ObsNotify);
  Observe({0x01}, 40000, {}, "session/1");
  Observe({0x02}, 40001, {}, "session/1");
  g_sent.clear();
  Deleted(session);
  Pass();
  ASSERT_EQ(g_sent.size(), 2u);
  for (const coapt::Sent& s : g_sent) {
    const Parsed p = Parse(s.bytes);
    EXPECT_EQ(p.type, COAP_TYPE_CON);
    EXPECT_EQ(p.code, COAP_CODE_NOT_FOUND);
    EXPECT_TRUE(p.payload.empty());
    EXPECT_FALSE(p.Has(COAP_OPTION_OBSERVE));
    Ack(p, s.to.port);
  }
}

TEST_F(CoapObserveTest, NotifierRefusalKeepsTheObserverAndAnErrorCodeEndsIt) {
  Observe({0x01});
  g_sent.clear();
  g_obs_notifier_result = 1;
  Change();
  EXPECT_TRUE(g_sent.empty());
  EXPECT_EQ(Observers(obs_), 1u);
  g_obs_notifier_result = 0;
  g_obs_notifier_code = COAP_CODE_NOT_FOUND;
  Change();
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(Last().code, COAP_CODE_NOT_FOUND);
  EXPECT_FALSE(Last().Has(COAP_OPTION_OBSERVE));
  EXPECT_EQ(Observers(obs_), 0u);
  Ack(Last());
}

TEST_F(CoapObserveTest, TokenWithLeadingZeroIsEchoedWhole) {
  Parsed p = Observe({0x00, 0x2A});
  EXPECT_EQ(p.token, (Bytes{0x00, 0x2A}));
  g_sent.clear();
  Change();
  EXPECT_EQ(Last().token, (Bytes{0x00, 0x2A}));
  Ack(Last());
  // A different token of the same value but other length is another observation.
  Observe({0x2A});
  EXPECT_EQ(Observers(obs_), 2u);
}

// Observers each keeping a 1000-byte copy of options, from many ports and on
// several resources, until the engine refuses them; then every resource
// changes and refreshes: nothing stops, every change reports success, and the
// engine never holds more than its budget.
TEST_F(CoapObserveTest, RegistrationFloodStaysWithinTheHeldBytesBudget) {
  CoapResource* more[3] = {Resource("obs2", ObsGet, COAP_ALLOW_GET, ObsNotify),
                           Resource("obs3", ObsGet, COAP_ALLOW_GET, ObsNotify),
                           Resource("obs4", ObsGet, COAP_ALLOW_GET, ObsNotify)};
  const char* paths[4] = {"obs", "obs2", "obs3", "obs4"};
  const uint32_t high_before = sys_HeapCounters()->highest_bytes;
  const uint32_t live_before = sys_HeapLiveBytes();
  const Bytes filler(250, 'q');  // four Uri-Query options of the longest length: 1000 bytes
  uint32_t accepted = 0;
  uint32_t refused = 0;
  uint32_t refused_observer = 0;
  uint32_t peak = 0;
  for (uint16_t i = 0; i < 400 && refused < 8; ++i) {
    g_sent.clear();
    acked_ = 0;
    Feed(Request(COAP_TYPE_CON, COAP_CODE_GET, i, {0x01}, paths[i % 4],
                 {{COAP_OPTION_OBSERVE, {}},
                  {COAP_OPTION_URI_QUERY, filler},
                  {COAP_OPTION_URI_QUERY, filler},
                  {COAP_OPTION_URI_QUERY, filler},
                  {COAP_OPTION_URI_QUERY, filler}}),
         Peer(static_cast<uint16_t>(20000 + i)));
    peak = std::max(peak, coap_HeldBytes());
    ASSERT_EQ(g_sent.size(), 1u);
    const Parsed p = Last();
    if (p.code == COAP_CODE_CONTENT) {
      ++accepted;
    } else {
      EXPECT_EQ(p.code, COAP_CODE_SERVICE_UNAVAILABLE);
      refused_observer += p.PayloadText() == "failed to handle observer:5" ? 1 : 0;
      ++refused;
    }
    Linger();
  }
  EXPECT_GT(accepted, 50u);
  EXPECT_EQ(refused, 8u);
  EXPECT_GT(refused_observer, 0u);
  g_sent.clear();
  g_obs_pad = 1000;  // every notification carries 1000+ bytes
  for (CoapResource* r : {obs_, more[0], more[1], more[2]}) {
    EXPECT_EQ(coap_ResourceChanged(r), COAP_OK);
    peak = std::max(peak, coap_HeldBytes());
  }
  for (int i = 0; i < 200; ++i) {
    Advance(100, 100);
    peak = std::max(peak, coap_HeldBytes());
  }
  EXPECT_LE(peak, COAP_HELD_BYTES_MAX);
  EXPECT_FALSE(g_sent.empty());
  EXPECT_LT(sys_HeapCounters()->highest_bytes, std::max(high_before, live_before) + COAP_HELD_BYTES_MAX + 4096);
}

}  // namespace
