// The bearer table and the bearer preference in a booted radio: the list
// before and after the own bearer's registration (channel 0xFFFE and a
// channel information message), the registration info's exact bytes, the
// refused client registration and deregistration, and the preference
// sequence with a test responder standing in for the bearer service, which
// nothing in this radio provides (so an update left pending is abandoned
// after the engine's postpone limit instead of wedging the resource).
#include <gtest/gtest.h>

#include <cstdio>

#include "core/node_id.h"
#include "core/task.h"
#include "device_api/api_response.h"
#include "device_api/resources/bearer_preference.h"
#include "device_api/resources/bearers.h"
#include "tests/device_api/messaging_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"

namespace bearers_test {

using namespace msgtest;

std::vector<Bytes>& Events() {
  static std::vector<Bytes> v;
  return v;
}

class BearersTest : public MessagingTest {
 protected:
  void SetUp() override {
    MessagingTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    Events().clear();
    // The 0x1C5B events the preference sends, as the PERS task received them.
    pers_MessageTap([](uint16_t id, const uint8_t* body, uint32_t n) {
      if (id == API_MSG_PERS_EVENT) Events().emplace_back(body, body + n);
    });
  }
  static void ChannelInfo() { Inject(0x1C7F, 112); }
  static void BearerEvent(uint32_t kind, uint32_t index, uint32_t value, uint8_t port = 6) {
    Inject(0x1D5F, 84, {{12, kind}, {20, index}, {24, value}}, {}, port);
  }
  static Answer Put(const std::string& payload) { return Call(COAP_CODE_PUT, "bearer/v0/preference", payload); }
  // A request on the own bearer's resource, found by its path as the engine finds it.
  static Answer Specific(uint32_t method) { return Call(method, "bearer/v0/local"); }
};

TEST_F(BearersTest, ListAndOwnBearerRegistration) {
  Answer a = Get("bearer/v0");
  EXPECT_EQ(a.code, COAP_CODE_CONTENT);
  EXPECT_EQ(a.payload, "") << "no bearer registered";
  a = Post("bearer/v0", "");
  EXPECT_EQ(a.code, COAP_CODE_BAD_REQUEST);
  EXPECT_TRUE(Says(a, "Empty payload")) << a.payload;
  a = Post("bearer/v0", PbStr(1, "remote"));
  EXPECT_EQ(a.code, COAP_CODE_SERVICE_UNAVAILABLE);
  EXPECT_TRUE(Says(a, "Not supported on the current network")) << a.payload;

  ChannelInfo();  // another channel selected: nothing registered
  EXPECT_EQ(api_BearerEntry(0)->kind, API_BEARER_FREE);

  Select(0xFFFE);
  ChannelInfo();
  const BearerEntry* e = api_BearerEntry(0);
  EXPECT_EQ(e->kind, API_BEARER_OWN);
  EXPECT_STREQ(e->id, "local") << "a path of its own, not the list's";
  const CoapResource* first = e->resource;
  ASSERT_NE(first, nullptr);

  a = Get("bearer/v0");
  const Pb list = Parse(a.payload);
  ASSERT_EQ(list.All(1).size(), 1u);
  const Pb entry = Parse(list.Str(1));
  EXPECT_EQ(entry.Str(1), "local");
  const Pb status = Parse(entry.Str(2));
  for (uint32_t tag = 1; tag <= 4; ++tag) EXPECT_NE(status.Num(tag), ~0ull) << tag;
  EXPECT_EQ(status.Str(5), "");
  EXPECT_EQ(status.Str(6), "<absent>") << "never the trunking text in the list";

  // The registration info, byte for byte.
  char address[16];
  const uint32_t ip = api_GetServiceAddress();
  snprintf(address, sizeof address, "%u.%u.%u.%u", ip >> 24, ip >> 16 & 0xFF, ip >> 8 & 0xFF, ip & 0xFF);
  const std::string base = std::string("coap://") + address + ":5683/";
  const std::string uris = PbStr(1, base + "radio/v0") + PbStr(2, base + "network/v0") + PbStr(3, base + "voice/v0");
  a = Specific(COAP_CODE_GET);
  EXPECT_EQ(a.code, COAP_CODE_CONTENT);
  EXPECT_EQ(a.payload, PbStr(1, "local") + PbStr(2, uris));

  a = Specific(COAP_CODE_DELETE);
  EXPECT_EQ(a.code, COAP_CODE_BAD_REQUEST);
  EXPECT_TRUE(Says(a, "Cannot derigister MPT/DMR bearer")) << a.payload;
  EXPECT_EQ(api_BearerEntry(0)->kind, API_BEARER_OWN);

  // A second channel information registers it anew: one resource, a new one.
  ChannelInfo();
  EXPECT_NE(api_BearerEntry(0)->resource, first);
  uint32_t own = 0;
  for (const CoapResource* r = coap_FirstResource(); r != nullptr; r = r->next)
    own += r->handler == HandleSpecificBearerReq;
  EXPECT_EQ(own, 1u);
  Select(kP25);
  ChannelInfo();
  EXPECT_EQ(api_BearerEntry(0)->kind, API_BEARER_OWN) << "stays registered";
}

TEST_F(BearersTest, PreferenceAnsweredByTheBearerService) {
  Answer a = Get("bearer/v0/preference");
  EXPECT_EQ(a.result, COAP_HANDLER_DONE);
  EXPECT_EQ(a.code, COAP_CODE_CONTENT);
  EXPECT_EQ(a.payload, "");

  // Refused targets: empty id without the flag, an id no entry has.
  for (const std::string& payload : {PbNum(2, 0), PbStr(1, "") + PbNum(2, 0), PbStr(1, "abc") + PbNum(2, 1),
                                     PbStr(1, std::string(51, 'a')), std::string("\xff")}) {
    a = Put(payload);
    EXPECT_EQ(a.code, COAP_CODE_BAD_REQUEST);
    EXPECT_TRUE(Says(a, "Wrong info in pb_BearerPreference")) << a.payload;
  }
  a = Put("");
  EXPECT_TRUE(Says(a, "Empty payload")) << a.payload;
  EXPECT_TRUE(Events().empty());

  // Automatic selection: event 25 with value 6, then the service's answer.
  const std::string automatic = PbStr(1, "") + PbNum(2, 1);
  EXPECT_EQ(Put(automatic).result, COAP_HANDLER_NOT_READY);
  ASSERT_EQ(Events().size(), 1u);
  const uint8_t node = sys_LocalNodeId();
  EXPECT_EQ(Events()[0], (Bytes{node, 6, node, 6, 0, 0, 0, 25, 0, 0, 0, 0, 6, 0, 0, 0}));
  EXPECT_EQ(Get("bearer/v0/preference").result, COAP_HANDLER_NOT_READY) << "a GET waits for the update";
  EXPECT_EQ(Put(automatic).result, COAP_HANDLER_NOT_READY) << "no outcome yet";
  BearerEvent(3, 0, 1, 1);  // kind 3 from another port completes nothing
  EXPECT_EQ(api_PreferenceView().preferred, 0u);
  EXPECT_EQ(Put(automatic).result, COAP_HANDLER_NOT_READY);
  BearerEvent(3, 6, 0);
  a = Put(automatic);
  EXPECT_EQ(a.result, COAP_HANDLER_DONE);
  EXPECT_EQ(a.code, API_CODE_CHANGED);
  EXPECT_EQ(Events().size(), 1u);

  // The preferred entry (0, the own bearer's empty id) with its flag.
  a = Get("bearer/v0/preference");
  EXPECT_EQ(a.code, COAP_CODE_CONTENT);
  EXPECT_EQ(a.payload, PbStr(1, "") + PbNum(2, 0));

  // A failed update.
  EXPECT_EQ(Put(automatic).result, COAP_HANDLER_NOT_READY);
  BearerEvent(4, 6, 0);
  a = Put(automatic);
  EXPECT_EQ(a.result, COAP_HANDLER_DONE);
  EXPECT_EQ(a.code, COAP_CODE_SERVICE_UNAVAILABLE);
  EXPECT_TRUE(Says(a, "Bearer ref. update failed")) << a.payload;
  EXPECT_EQ(api_PreferenceView().pending, API_PREFERENCE_NONE);
}

// Nothing in the radio answers events 24 and 25: a PUT through the engine
// meets its time-out, and the update is then abandoned, so later requests
// are served (it once left every GET not ready for good).
TEST_F(BearersTest, UnansweredPreferenceUpdateIsAbandoned) {
  const std::string automatic = PbStr(1, "") + PbNum(2, 1);
  FromPeer(coapt::Request(COAP_TYPE_CON, COAP_CODE_PUT, 1, {0x2A, 1}, "bearer/v0/preference", {},
                          Bytes(automatic.begin(), automatic.end())));
  tk::RunFor(33000);
  EXPECT_EQ(Events().size(), 1u) << "the waiting request started nothing more";
  bool timed_out = false;
  for (const coapt::Parsed& p : apitest::Answers()) timed_out |= p.code == COAP_CODE_SERVICE_UNAVAILABLE;
  EXPECT_TRUE(timed_out);

  const Answer a = Get("bearer/v0/preference");
  EXPECT_EQ(a.result, COAP_HANDLER_DONE);
  EXPECT_EQ(a.code, COAP_CODE_CONTENT);
  EXPECT_EQ(api_PreferenceView().abandoned, 1u);
  EXPECT_TRUE(tk::Logged(API_LOG_PREFERENCE_ABANDONED));
  EXPECT_EQ(Put(automatic).result, COAP_HANDLER_NOT_READY);
  EXPECT_EQ(Events().size(), 2u) << "a new PUT starts a new update";
}

}  // namespace bearers_test
