// The device API's voice resources in a booted radio: the session, talker,
// membership and "active" resources of the voice sessions, the dialler, and
// the talk intent on the virtual clock, from requests and call-service
// messages in to the answers and the messages the modules send to the PERS
// task.
#include <gtest/gtest.h>

#include <cstring>

#include "device_api/resources/voice_dialler.h"
#include "device_api/resources/voice_session_resources.h"
#include "device_api/resources/voice_talk.h"
#include "pers/services/pers_channel_info.h"
#include "tests/device_api/voice_fixture.h"
#include "tests/doubles/pers/engine_copy_tap.h"

namespace voice_resources_test {

using namespace voicetest;

std::string PartyPb(uint32_t category, const std::string& alias, const std::string& uri) {
  return PbNum(1, category) + PbStr(2, alias) + PbStr(3, uri);
}

class VoiceResourcesTest : public VoiceTest {
 protected:
  static Answer Put(const std::string& path) { return Call(COAP_CODE_PUT, path); }
  static Answer Delete(const std::string& path) { return Call(COAP_CODE_DELETE, path); }
  // A request for path served by a handler of choice (a path whose resource
  // is gone, or no options at all when path is empty).
  static Answer Serve(ApiHandler handler, uint32_t method, const std::string& path) {
    Answer a;
    RunOnTask(TASK_PERS, [&] {
      CoapMessage* req = coap_NewMessage(COAP_TYPE_CON, method, 7, nullptr, 0, 64, 0x2A, 1);
      if (!path.empty()) {
        ASSERT_EQ(coap_AddPathOptions(&req->options, path.c_str()), COAP_OK);
      }
      CoapMessage* resp = coap_NewResponse(req, 0, COAP_RESPONSE_BUFFER);
      a.result = handler(req, resp);
      a.code = resp->code;
      a.payload.assign(resp->payload, resp->payload + resp->payload_length);
      coap_FreeMessage(resp);
      coap_FreeMessage(req);
    });
    return a;
  }
  static std::string Path(const char* sub = "") { return Current().state.path + std::string(sub); }
  static void Indication(uint32_t kind, uint8_t call_id) {
    Inject(API_MSG_VOICE_INDICATION, 32, {{12, kind}}, {}, 6, {}, {{28, call_id}});
  }
  static void Ended(uint8_t call_id) { Inject(API_MSG_VOICE_CALL_ENDED, 16, {}, {}, 6, {}, {{12, call_id}}); }
  static void Talker(uint32_t identity, const std::string& alias, const std::string& text = "") {
    Inject(API_MSG_VOICE_TALKER, 400,
           {{API_VOICE_TALKER_PRESENT, 1}, {API_VOICE_TALKER_PARTY + API_VOICE_PARTY_IDENTITY, identity}},
           {{API_VOICE_TALKER_PARTY + API_VOICE_PARTY_ALIAS, alias},
            {API_VOICE_TALKER_PARTY + API_VOICE_PARTY_ID_TEXT, text}},
           6, {},
           {{API_VOICE_TALKER_PARTY, static_cast<uint8_t>(alias.size())},
            {API_VOICE_TALKER_PARTY + API_VOICE_PARTY_ID_TEXT_LENGTH, static_cast<uint8_t>(text.size())}});
  }
  static void RxFlags(uint32_t kind, uint16_t a, uint16_t b) {
    RunOnTask(TASK_CP, [=] { api_HwFlagsListener(kind, &a, &b); });
    tk::RunFor(20);
  }
  static void Tx(uint32_t value) { Inject(API_MSG_VOICE_TX_ACTIVITY, 24, {{16, value}}); }
  static uint32_t TalkState() { return static_cast<uint32_t>(Parse(Get(API_TALK_PATH).payload).Num(1)); }
};

// ---- Sessions, "active" and the URI table -------------------------------------------

TEST_F(VoiceResourcesTest, SessionAndActiveFollowTheCall) {
  Channel(kP25);
  Answer a = Get(API_VOICE_ACTIVE_PATH);
  EXPECT_EQ(a.code, COAP_CODE_CONTENT);
  EXPECT_EQ(a.location, "");
  EXPECT_TRUE(a.payload.empty());

  Report({1, 4, 1, 0x20, 1});  // group call from 2001 to group 100
  EXPECT_EQ(Get(API_VOICE_ACTIVE_PATH).location, "voice/v0/sessions/00");
  a = Get("voice/v0/sessions/00");
  EXPECT_EQ(a.code, COAP_CODE_CONTENT);
  EXPECT_EQ(a.payload, PbNum(1, 200) + PbNum(2, 0) + PbStr(3, PartyPb(1, "2001", "p25-unit:2001")) +
                           PbStr(4, PartyPb(2, "100", "p25-group:100")) + PbNum(5, 0) + PbNum(6, 0) + PbNum(9, 0) +
                           PbNum(10, 0));

  // A received marked call hides the marked flag; an all-call to 0xFFFF.
  Report({1, 4, 1, 0x4000 | 0x0008 | 0x0004, 2, 0, 2001, 0xFFFF});
  const auto pb = Parse(Get("voice/v0/sessions/01").payload);
  EXPECT_EQ(pb.Num(5), 6u);
  EXPECT_EQ(pb.nums.count(6), 0u);
  EXPECT_EQ(pb.nums.count(7) + pb.nums.count(8), 0u);
  EXPECT_EQ(pb.Num(9), pb.Num(10));
  EXPECT_EQ(Parse(pb.Str(4)).Num(1), 3u);
  EXPECT_EQ(Parse(pb.Str(4)).Str(3), "p25-all");

  // Ended: 487, and "active" names no session.
  Ended(2);
  EXPECT_EQ(Parse(Get("voice/v0/sessions/01").payload).Num(1), 487u);
  a = Get(API_VOICE_ACTIVE_PATH);
  EXPECT_EQ(a.code, COAP_CODE_CONTENT);
  EXPECT_EQ(a.location, "");
}

TEST_F(VoiceResourcesTest, ArchivedSessionsAnswerTheirRecord) {
  Channel(kP25);
  Report({3, 4, 1, 0x00, 1});  // a ringing individual call
  Report({1, 4, 1, 0x20, 2});  // the next call archives it
  Answer a = Get("voice/v0/sessions/00");
  EXPECT_EQ(a.code, COAP_CODE_CONTENT);
  EXPECT_EQ(Parse(a.payload).Num(1), 180u);
  EXPECT_EQ(Parse(Parse(a.payload).Str(4)).Num(1), 1u);
  a = Get("voice/v0/sessions/00/talker");
  EXPECT_EQ(a.result, COAP_HANDLER_DONE);
  EXPECT_EQ(a.code, COAP_CODE_CONTENT);
  EXPECT_TRUE(a.payload.empty());
  a = Put("voice/v0/sessions/00/membership");
  EXPECT_EQ(a.code, COAP_CODE_SERVICE_UNAVAILABLE);
  EXPECT_TRUE(Says(a, "Session is terminated")) << a.payload;

  // A path no session holds any more, and requests without options.
  a = Serve(api_HandleSessionGet, COAP_CODE_GET, "voice/v0/sessions/7f");
  EXPECT_EQ(a.code, COAP_CODE_NOT_FOUND);
  EXPECT_TRUE(Says(a, "Session info not found")) << a.payload;
  a = Serve(api_HandleTalkerGet, COAP_CODE_GET, "");
  EXPECT_EQ(a.code, COAP_CODE_BAD_REQUEST);
  EXPECT_TRUE(Says(a, "Talker URI missing")) << a.payload;
  a = Serve(HandleMembershipReq, COAP_CODE_PUT, "");
  EXPECT_EQ(a.code, COAP_CODE_INTERNAL_ERROR);
  EXPECT_TRUE(Says(a, "Req/Option missing")) << a.payload;
}

TEST_F(VoiceResourcesTest, PartyUriTable) {
  struct Row {
    const char* what;
    uint16_t channel;
    uint32_t party;
    uint16_t flags;
    uint32_t direction, kind;
    const char* text;  // the party's identity text (party 2 of a telephone call made here: dialled)
    uint32_t identity;
    const char* uri;  // null: none
  };
  const Row rows[] = {
      {"p25 source", kP25, 1, 0x20, 1, 0, "2001", 2001, "p25-unit:2001"},
      {"p25 group", kP25, 2, 0x20, 1, 0, "100", 100, "p25-group:100"},
      {"p25 unit", kP25, 2, 0x00, 1, 0, "100", 100, "p25-unit:100"},
      {"p25 all", kP25, 2, 0x00, 1, 0, "", 0xFFFF, "p25-all"},
      {"p25 identity cut to 14", kP25, 1, 0x20, 1, 0, "123456789012345", 1, "p25-unit:12345678901234"},
      {"no source text", kP25, 1, 0x20, 1, 0, "", 0, nullptr},
      {"no destination text", kP25, 2, 0x00, 1, 0, "", 0, nullptr},
      {"received telephone call", kP25, 1, 0x00, 1, 2, "2001", 2001, nullptr},
      {"pstn made here", kP25, 2, 0x00, 0, 2, "5551234", 0, "pstn:5551234"},
      {"phone made here", kP25, 2, 0x00, 0, 7, "5551234", 0, "phone:5551234"},
      {"pabx made here", kP25, 2, 0x00, 0, 1, "5551234", 0, "pabx:5551234"},
      {"analog all", kAnalog, 2, 0x80, 1, 0, "", 0, "analog-all"},
      {"analog group", kAnalog, 2, 0x20, 1, 0, "7", 7, "analog-group:7"},
      {"analog unit", kAnalog, 1, 0x20, 1, 0, "55", 55, "analog-unit:55"},
      {"other party", kAnalog, 5, 0x20, 1, 0, "55", 55, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RunOnTask(TASK_PERS, [&row] {
      VoiceSession s = {};
      VoiceReport& r = s.report;
      r.channel = row.channel;
      r.call_flags = row.flags;
      r.direction = row.direction;
      r.call_kind = row.kind;
      VoiceParty& p = row.party == 2 ? r.destination : r.source;
      std::strcpy(row.party == 2 && row.direction == 0 ? p.dialled : p.id_text, row.text);
      p.identity = row.identity;
      char uri[API_VOICE_URI_MAX + 1] = {};
      EXPECT_EQ(api_SessionUriText(row.party, &s, uri), row.uri != nullptr);
      if (row.uri != nullptr) {
        EXPECT_STREQ(uri, row.uri);
      }
    });
  }

  // DMR (channel 0 of sub-type 6): groups, units, and the remote talker of
  // telephone calls.
  Codeplug({{{0x11527, 0}, 6}});
  Channel(0);
  Report({1, 4, 1, 0x00, 5, 2, 2001, 100});  // a received individual pstn call
  Talker(0, "", "4321");
  RunOnTask(TASK_PERS, [] {
    VoiceSession s = *api_CurrentSession();
    char uri[API_VOICE_URI_MAX + 1] = {};
    ASSERT_TRUE(api_SessionUriText(API_PARTY_REMOTE_TALKER, &s, uri));
    EXPECT_STREQ(uri, "4321");
    ASSERT_TRUE(api_SessionUriText(API_PARTY_DESTINATION, &s, uri));
    EXPECT_STREQ(uri, "dmr-unit:100");
    s.report.direction = 0;
    ASSERT_TRUE(api_SessionUriText(API_PARTY_REMOTE_TALKER, &s, uri));
    EXPECT_STREQ(uri, "phone:4321");
    s.report.direction = 1;
    s.report.call_flags = 0x20;
    ASSERT_TRUE(api_SessionUriText(API_PARTY_DESTINATION, &s, uri));
    EXPECT_STREQ(uri, "dmr-group:100");
    ASSERT_TRUE(api_SessionUriText(API_PARTY_REMOTE_TALKER, &s, uri));
    EXPECT_STREQ(uri, "dmr-unit:4321");
    s.state.status = API_SESSION_TERMINATED;
    EXPECT_FALSE(api_SessionUriText(API_PARTY_REMOTE_TALKER, &s, uri));
  });
}

TEST_F(VoiceResourcesTest, TalkerFollowsActivity) {
  Channel(kP25);
  Report({1, 4, 1, 0x20, 3});
  const std::string talker = Path("/talker");
  Answer a = Get(talker);
  EXPECT_EQ(a.code, COAP_CODE_CONTENT);
  EXPECT_TRUE(a.payload.empty());

  Talker(2002, "Unit B");
  RxFlags(1, 1, 0);
  a = Get(talker);
  EXPECT_EQ(a.payload, PbStr(1, PartyPb(1, "Unit B", "p25-unit:2002")) + PbNum(2, 0) + PbNum(3, 1));

  // This radio talking: the local talker (no identity of its own on P25).
  RxFlags(1, 0, 0);
  Tx(1);
  EXPECT_EQ(Get(talker).payload, PbNum(2, 0) + PbNum(4, 1));
}

// ---- Membership ------------------------------------------------------------------------

TEST_F(VoiceResourcesTest, MembershipAnswersAndLeaves) {
  Channel(kP25);
  const uint8_t node = Node();
  Report({3, 4, 1, 0x00, 11});  // a ringing individual call
  const std::string membership = Path("/membership");
  Take(API_MSG_VOICE_CALL_CONTROL);

  Answer a = Put(membership);
  EXPECT_EQ(a.code, 65u);
  std::vector<Bytes> sent = Take(API_MSG_VOICE_CALL_CONTROL);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (Bytes{0, 0, 0, 0, 0, 0, 0, 0, node, 1, node, 1, 0, 0, 0, 0, 0, 0, 11, 0}));
  EXPECT_EQ(Current().state.membership_state, 1u);
  EXPECT_EQ(Put(membership).code, 68u);
  sent = Take(API_MSG_VOICE_CALL_CONTROL);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Be32(sent[0], 12), 0u);

  Indication(2, 11);  // connected
  EXPECT_EQ(Put(membership).code, 68u);
  EXPECT_TRUE(Take(API_MSG_VOICE_CALL_CONTROL).empty());

  EXPECT_EQ(Delete(membership).code, 66u);
  sent = Take(API_MSG_VOICE_CALL_CONTROL);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(Be32(sent[0], 12), 3u);
  EXPECT_EQ(Be32(sent[1], 12), 1u);
  EXPECT_EQ(sent[1][18], 11);
  EXPECT_EQ(Current().state.membership_state, 2u);
}

TEST_F(VoiceResourcesTest, MembershipRefusals) {
  struct Row {
    const char* what;
    std::function<void()> setup;
    const char* text;
  };
  const Row rows[] = {
      {"call made here", [] { Report({18, 4, 0, 0x00, 21}); }, "Can't answer own call"},
      {"not ringing", [] { Report({3, 4, 1, 0x00, 22}), Indication(6, 22); }, "Can't answer unless ringing"},
      {"ended", [] { Report({3, 4, 1, 0x00, 23}), Ended(23); }, "Session is terminated"},
      {"transmission here", [] { Channel(kAnalog), Tx(1); }, "Session is Tx based"},
  };
  Channel(kP25);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.setup();
    const Answer a = Put(Path("/membership"));
    EXPECT_EQ(a.code, COAP_CODE_SERVICE_UNAVAILABLE);
    EXPECT_TRUE(Says(a, row.text)) << a.payload;
  }
  EXPECT_TRUE(Take(API_MSG_VOICE_CALL_CONTROL).empty());
}

// ---- Dialler ---------------------------------------------------------------------------

std::string DialPayload(const std::string& target, uint32_t digit = 0, bool nine = false) {
  return PbStr(1, target) + (digit != 0 ? PbNum(2, digit) : "") + (nine ? PbNum(3, 1) : "");
}

TEST_F(VoiceResourcesTest, DiallerSchemesFromTheServiceList) {
  Answer a = Get(API_DIALLER_PATH);
  EXPECT_EQ(a.code, COAP_CODE_SERVICE_UNAVAILABLE);
  EXPECT_TRUE(Says(a, "Empty encoded capabilities")) << a.payload;

  Inject(API_MSG_VOICE_SERVICE_LIST, 104, {{16, 3}, {24, 10}, {32, 9}}, {}, 6, {}, {{12, 3}});
  a = Get(API_DIALLER_PATH);
  EXPECT_EQ(a.code, COAP_CODE_CONTENT);
  EXPECT_EQ(Parse(a.payload).All(1), (std::vector<std::string>{"p25-unit", "dmr-unit", "dmr-group"}));

  // A count above 11, from any node, is cut to the 11 slots the message holds.
  std::map<uint32_t, uint32_t> slots;
  for (uint32_t i = 0; i < 11; ++i) slots[16 + 8 * i] = 1;
  Inject(API_MSG_VOICE_SERVICE_LIST, 104, slots, {}, 6, {}, {{12, 200}});
  EXPECT_EQ(Parse(Get(API_DIALLER_PATH).payload).All(1).size(), 11u);
}

TEST_F(VoiceResourcesTest, DiallerTable) {
  struct Row {
    uint16_t channel;
    std::string target;
    uint32_t digit;
    bool nine;
    uint32_t scheme;
    const char* text;  // null: refused
  };
  const Row rows[] = {
      {kP25, "p25-unit:1234", 0, false, 3, "1234"},
      {kP25, "p25-unit:12a4", 0, false, 0, nullptr},
      {kP25, "dmr-unit:55", 12, false, 4, "55"},
      {kP25, "dtmf:*12#", 0, false, 1, "*12#"},
      {kP25, "dtmf:12A", 0, false, 0, nullptr},
      {kP25, "mpt-1343:1", 0, false, 0, nullptr},
      {kP25, "p25-unit:", 0, false, 0, nullptr},
      {kP25, "p25-unit", 0, false, 0, nullptr},
      {kP25, "p25-unit:" + std::string(138, '1'), 0, false, 0, nullptr},
      {0xFFFE, "mpt-1343:2001", 3, false, 6, "*83*2001"},
      {0xFFFE, "mpt-1343:2001", 3, true, 6, "*9*2001"},
      {0xFFFE, "dmr-group:77", 0, false, 10, "*1*77"},
      {0xFFFE, "dmr-group:77", 4, false, 10, "*84*1*77"},
      {0xFFFE, "dmr-tier3:5", 0, false, 8, "5"},
      {0xFFFE, "mpt-1343:2001", 12, false, 0, nullptr},
      {0xFFFE, "p25-unit:1", 0, false, 0, nullptr},
  };
  const uint8_t node = Node();
  uint8_t sequence = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    Select(row.channel);
    const std::string payload = DialPayload(row.target, row.digit, row.nine);
    Answer a = Post(API_DIALLER_PATH, payload);
    std::vector<Bytes> sent = Take(API_MSG_VOICE_DIAL);
    if (row.text == nullptr) {
      EXPECT_EQ(a.code, COAP_CODE_BAD_REQUEST);
      EXPECT_TRUE(Says(a, "Payload empty or no target")) << a.payload;
      EXPECT_TRUE(sent.empty());
      continue;
    }
    EXPECT_EQ(a.result, COAP_HANDLER_NOT_READY);
    ASSERT_EQ(sent.size(), 1u);
    VoiceDial dial;
    api_VoiceDialDecode(sent[0].data(), &dial);
    EXPECT_EQ(dial.channel, row.channel);
    EXPECT_EQ(dial.scheme, row.scheme);
    EXPECT_STREQ(dial.text, row.text);
    EXPECT_EQ(dial.sequence, sequence);
    // Taken on even sequences, refused on odd ones.
    const uint32_t result = sequence % 2 == 0 ? 11 : 3;
    Inject(API_MSG_VOICE_DIAL_RESULT, 20, {{16, result}}, {}, 1, {}, {{8, node}, {12, sequence}});
    a = Post(API_DIALLER_PATH, payload);
    EXPECT_EQ(a.result, COAP_HANDLER_DONE);
    EXPECT_EQ(a.code, result == 11 ? 65u : 163u);
    EXPECT_TRUE(a.payload.empty());
    ++sequence;
  }
}

TEST_F(VoiceResourcesTest, OneDialOutstanding) {
  Select(kP25);
  const uint8_t node = Node();
  const std::string first = DialPayload("p25-unit:1");
  EXPECT_EQ(Post(API_DIALLER_PATH, first).result, COAP_HANDLER_NOT_READY);
  Answer a = Post(API_DIALLER_PATH, DialPayload("p25-unit:2"));
  EXPECT_EQ(a.code, COAP_CODE_SERVICE_UNAVAILABLE);
  EXPECT_TRUE(Says(a, "Request mismatch")) << a.payload;
  EXPECT_EQ(Post(API_DIALLER_PATH, first).result, COAP_HANDLER_NOT_READY);
  // Answers for another node, port or sequence are not this dial's.
  Inject(API_MSG_VOICE_DIAL_RESULT, 20, {{16, 11}}, {}, 1, {}, {{8, static_cast<uint8_t>(node + 1)}, {12, 0}});
  Inject(API_MSG_VOICE_DIAL_RESULT, 20, {{16, 11}}, {}, 6, {}, {{8, node}, {12, 0}});
  Inject(API_MSG_VOICE_DIAL_RESULT, 20, {{16, 11}}, {}, 1, {}, {{8, node}, {12, 1}});
  EXPECT_EQ(Post(API_DIALLER_PATH, first).result, COAP_HANDLER_NOT_READY);

  // Unanswered past the engine's 30 s: given up, the next POST is a new dial
  // and a late answer to the old one changes nothing.
  tk::RunFor(API_DIAL_ABANDON_MS + 100);
  const std::string second = DialPayload("p25-unit:2");
  EXPECT_EQ(Post(API_DIALLER_PATH, second).result, COAP_HANDLER_NOT_READY);
  std::vector<Bytes> sent = Take(API_MSG_VOICE_DIAL);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1][20], 1);
  Inject(API_MSG_VOICE_DIAL_RESULT, 20, {{16, 11}}, {}, 1, {}, {{8, node}, {12, 0}});
  EXPECT_EQ(Post(API_DIALLER_PATH, second).result, COAP_HANDLER_NOT_READY);
}

TEST_F(VoiceResourcesTest, DialSequencesRunTo254) {
  Select(kP25);
  const uint8_t node = Node();
  const std::string payload = DialPayload("p25-unit:1");
  // Served directly, eight dials at a time so the PERS ring drains between.
  for (uint32_t first = 0; first < 257; first += 8) {
    RunOnTask(TASK_PERS, [&] {
      CoapMessage* req = coap_NewMessage(COAP_TYPE_CON, COAP_CODE_POST, 7,
                                         reinterpret_cast<const uint8_t*>(payload.data()),
                                         static_cast<uint16_t>(payload.size()), 64, 0x2A, 1);
      for (uint32_t i = first; i < first + 8 && i < 257; ++i) {
        CoapMessage* resp = coap_NewResponse(req, 0, COAP_RESPONSE_BUFFER);
        EXPECT_EQ(HandleDialReq(req, resp), COAP_HANDLER_NOT_READY);
        const uint8_t sequence = api_DiallerPending()->sequence;
        EXPECT_EQ(sequence, i % 255) << i;
        uint8_t m[API_VOICE_DIAL_RESULT_BYTES];
        const VoiceDialResult r = {node, API_VOICE_PORT, sequence, 11};
        api_VoiceDialResultEncode(&r, m);
        api_DialResult(m);
        EXPECT_EQ(HandleDialReq(req, resp), COAP_HANDLER_DONE);
        EXPECT_EQ(resp->code, 65u);
        coap_FreeMessage(resp);
      }
      coap_FreeMessage(req);
    });
    tk::RunFor(5);
  }
}

// ---- Talk ------------------------------------------------------------------------------

TEST_F(VoiceResourcesTest, TalkTimeline) {
  Channel(kP25);
  EXPECT_EQ(TalkState(), 1u);
  Sent().clear();
  EXPECT_EQ(Put(API_TALK_INTENT_PATH).code, 65u);
  ASSERT_EQ(Sent().size(), 2u);
  EXPECT_EQ(Sent()[0].first, API_MSG_VOICE_PTT_SOURCE);
  std::vector<Bytes> ptt = Take(API_MSG_VOICE_PTT_SOURCE);
  EXPECT_EQ(Be32(ptt[0], 12), 3u);
  EXPECT_EQ(ptt[0][16] << 8 | ptt[0][17], 1);
  ptt = Take(API_MSG_VOICE_PTT);
  EXPECT_EQ(Be32(ptt[0], 12), 0u);
  EXPECT_EQ(Be32(ptt[0], 16), 1u);
  EXPECT_EQ(TalkState(), 2u);
  EXPECT_EQ(Put(API_TALK_INTENT_PATH).code, 68u);
  EXPECT_TRUE(Sent().empty());

  // Transmitting and the call session up: talking, the wait timer gone.
  Tx(1);
  EXPECT_EQ(TalkState(), 2u);
  Inject(API_MSG_VOICE_CALL_SESSION, 20, {{12, 1}});
  EXPECT_EQ(TalkState(), 3u);
  bool timer = true;
  RunOnTask(TASK_PERS, [&timer] { timer = api_TalkWaitTimerExists(); });
  EXPECT_FALSE(timer);

  EXPECT_EQ(Delete(API_TALK_INTENT_PATH).code, 66u);
  EXPECT_EQ(TalkState(), 1u);
  ptt = Take(API_MSG_VOICE_PTT);
  ASSERT_EQ(ptt.size(), 1u);
  EXPECT_EQ(Be32(ptt[0], 12), 1u);

  // Five seconds in waiting: ended by the radio, released.
  Tx(0);
  Sent().clear();
  EXPECT_EQ(Put(API_TALK_INTENT_PATH).code, 65u);
  tk::RunFor(API_TALK_WAIT_MS - 100);
  EXPECT_EQ(TalkState(), 2u);
  tk::RunFor(200);
  EXPECT_EQ(TalkState(), 4u);
  ptt = Take(API_MSG_VOICE_PTT);
  ASSERT_EQ(ptt.size(), 2u);
  EXPECT_EQ(Be32(ptt[1], 12), 1u);
  // DELETE with no intent still releases.
  EXPECT_EQ(Delete(API_TALK_INTENT_PATH).code, 66u);
  EXPECT_EQ(Take(API_MSG_VOICE_PTT).size(), 1u);
  EXPECT_EQ(TalkState(), 1u);
}

TEST_F(VoiceResourcesTest, TalkEndsAndConnects) {
  Channel(kP25);
  // A time-out posted by a wait that has since been left and entered again
  // does not end the new wait.
  EXPECT_EQ(Put(API_TALK_INTENT_PATH).code, 65u);
  uint32_t stale = 0;
  RunOnTask(TASK_PERS, [&stale] { stale = api_TalkStartCount(); });
  Tx(1);
  Inject(API_MSG_VOICE_CALL_SESSION, 20, {{12, 1}});
  Tx(0);
  EXPECT_EQ(TalkState(), 2u);
  RunOnTask(TASK_PERS, [stale] { api_TalkOnTimeout(stale); });
  EXPECT_EQ(TalkState(), 2u);

  // Ends by the call services' messages, each after a fresh PUT.
  struct Row {
    const char* what;
    std::function<void()> message;
  };
  const Row rows[] = {
      {"request refused", [] { Inject(API_MSG_VOICE_REQUEST_RESULT, 24, {{12, 5}}); }},
      {"transmission ended", [] { Inject(API_MSG_VOICE_TX_ENDED, 28, {{24, 1}}); }},
      {"transmit refused", [] { Tx(2); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Delete(API_TALK_INTENT_PATH);
    Put(API_TALK_INTENT_PATH);
    row.message();
    EXPECT_EQ(TalkState(), 4u);
  }
  // With no intent they change nothing.
  Delete(API_TALK_INTENT_PATH);
  Inject(API_MSG_VOICE_REQUEST_RESULT, 24, {{12, 5}});
  Inject(API_MSG_VOICE_TX_ENDED, 28, {{24, 1}});
  EXPECT_EQ(TalkState(), 1u);

  // Connect required: talking only once the session is connected; a call
  // services' refusal or the session's end ends the intent.
  Inject(API_MSG_VOICE_CONNECT_MODE, 16, {{12, 1}});
  Put(API_TALK_INTENT_PATH);
  Tx(1);
  Inject(API_MSG_VOICE_CALL_SESSION, 20, {{12, 1}});
  EXPECT_EQ(TalkState(), 2u);
  Report({18, 4, 0, 0x20, 9});
  Indication(2, 9);
  EXPECT_EQ(TalkState(), 3u);
  Ended(9);
  EXPECT_EQ(TalkState(), 4u);
  Delete(API_TALK_INTENT_PATH);
  Put(API_TALK_INTENT_PATH);
  Inject(API_MSG_VOICE_DIAL_RESULT, 20, {{16, 2}});
  EXPECT_EQ(TalkState(), 4u);
}

// The talk intent goes on from the PERS task to the MMI engine as a
// push-to-talk change from the device API: pressed on PUT, released on
// DELETE.
std::vector<Bytes>& EngineCopies() {
  static std::vector<Bytes> v;
  return v;
}

TEST_F(VoiceResourcesTest, TalkIntentGoesOnToTheEngine) {
  EngineCopies().clear();
  RunOnTask(TASK_PERS, [] {
    pers_EngineCopyTap([](const TaskMessage* copy) {
      if (copy->id != API_MSG_VOICE_PTT) return;
      const auto* b = reinterpret_cast<const uint8_t*>(copy);
      EngineCopies().emplace_back(b, b + copy->size);
    });
  });
  const uint8_t node = Node();
  Put(API_TALK_INTENT_PATH);
  Delete(API_TALK_INTENT_PATH);
  tk::RunFor(50);
  RunOnTask(TASK_PERS, [] { pers_EngineCopyTap(nullptr); });
  ASSERT_EQ(EngineCopies().size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const Bytes& m = EngineCopies()[i];
    EXPECT_EQ(m[8], node);
    EXPECT_EQ(m[10], node);
    EXPECT_EQ(Be32(m, 12), i);  // 0 pressed, 1 released
    EXPECT_EQ(Be32(m, 16), 1u);  // from the device API
  }
}

}  // namespace voice_resources_test
