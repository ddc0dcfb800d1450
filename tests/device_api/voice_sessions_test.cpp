// Voice session records in a booted radio: call reports (0x1C13) in,
// sessions, their resources and statuses out; the archive of four, the 8-bit
// session numbers, call ends, indications, talker reports, local sessions on
// analog channels from transmit and receive activity, and the bounded
// layouts of the messages.
#include <gtest/gtest.h>

#include <cstring>

#include "device_api/resources/voice_messages.h"
#include "device_api/resources/voice_sessions.h"
#include "tests/device_api/voice_fixture.h"

namespace voice_sessions_test {

using namespace voicetest;

class VoiceSessionsTest : public VoiceTest {};

TEST_F(VoiceSessionsTest, ReportsStartSessionsByKind) {
  struct Row {
    const char* what;
    CallPlan call;
    bool starts;
    uint32_t status;
    uint32_t membership;
  };
  const Row rows[] = {
      {"received group call", {1, 4, 1, 0x20, 10}, true, 200, 1},
      {"received individual call", {3, 4, 1, 0x00, 11}, true, 180, 0},
      {"call made here", {18, 4, 0, 0x20, 12}, true, 100, 0},
      {"other direction", {5, 1, 2, 0x00, 13}, true, 180, 0},
      {"event outside the list", {2, 4, 1, 0x20, 14}, false, 0, 0},
      {"made here of class 1", {1, 1, 0, 0x20, 15}, false, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const VoiceSession before = Current();
    Report(row.call);
    const VoiceSession s = Current();
    if (row.starts) {
      EXPECT_EQ(s.state.call_id, row.call.id);
      EXPECT_EQ(s.state.status, row.status);
      EXPECT_EQ(s.state.membership_state, row.membership);
    } else {
      EXPECT_EQ(s.state.call_id, before.state.call_id);
      EXPECT_STREQ(s.state.path, before.state.path);
    }
  }
}

TEST_F(VoiceSessionsTest, ArchiveKeepsFourAndDropsTheOldest) {
  for (uint8_t id = 1; id <= 5; ++id) {
    Report({1, 4, 1, 0x20, id});
    EXPECT_EQ(Current().state.path, "voice/v0/sessions/0" + std::to_string(id - 1));
  }
  EXPECT_EQ(Archived(), 4u);
  for (const char* sub : {"", "/membership", "/talker"}) EXPECT_TRUE(Exists(std::string("voice/v0/sessions/00") + sub));

  // The same call id again changes nothing.
  Report({1, 4, 1, 0x20, 5});
  EXPECT_STREQ(Current().state.path, "voice/v0/sessions/04");

  Report({1, 4, 1, 0x20, 6});
  EXPECT_EQ(Archived(), 4u);
  for (const char* sub : {"", "/membership", "/talker"}) {
    EXPECT_FALSE(Exists(std::string("voice/v0/sessions/00") + sub)) << sub;
    EXPECT_TRUE(Exists(std::string("voice/v0/sessions/01") + sub)) << sub;
  }
  EXPECT_TRUE(Exists("voice/v0/sessions/05/talker"));
  // Requests find the current session by its session or talker path and an
  // archived one by its session path.
  struct Find {
    const char* path;
    bool found;
    uint32_t call_id;
  };
  for (const Find& f : {Find{"voice/v0/sessions/05", true, 6}, Find{"voice/v0/sessions/05/talker", true, 6},
                        Find{"voice/v0/sessions/02", true, 3}, Find{"voice/v0/sessions/02/talker", false, 0},
                        Find{"voice/v0/sessions/00", false, 0}}) {
    SCOPED_TRACE(f.path);
    RunOnTask(TASK_PERS, [&f] {
      CoapMessage* req = coap_NewMessage(COAP_TYPE_CON, COAP_CODE_GET, 1, nullptr, 0, 64, 0x2A, 1);
      ASSERT_EQ(coap_AddPathOptions(&req->options, f.path), COAP_OK);
      VoiceSession s;
      EXPECT_EQ(api_SessionFind(req, &s), f.found);
      if (f.found) {
        EXPECT_EQ(s.state.call_id, f.call_id);
      }
      coap_FreeMessage(req);
    });
  }

  // Ending it: 487, no call, the record and its resources stay current.
  Inject(API_MSG_VOICE_CALL_ENDED, 16, {}, {}, 6, {}, {{12, 6}});
  VoiceSession s = Current();
  EXPECT_EQ(s.state.status, 487u);
  EXPECT_EQ(s.state.call_id, API_VOICE_NO_CALL);
  EXPECT_TRUE(Exists("voice/v0/sessions/05"));
  // A status above 200 is kept by the end.
  Report({1, 4, 1, 0x20, 7});
  Inject(API_MSG_VOICE_INDICATION, 32, {{12, 6}}, {}, 6, {}, {{28, 7}});
  EXPECT_EQ(Current().state.status, 486u);
  Inject(API_MSG_VOICE_CALL_ENDED, 16, {}, {}, 6, {}, {{12, 7}});
  EXPECT_EQ(Current().state.status, 486u);
}

TEST_F(VoiceSessionsTest, SessionNumbersWrapAfter256) {
  RunOnTask(TASK_PERS, [] {
    VoiceReport r = {};
    r.direction = 1;
    r.call_flags = 0x20;
    for (uint32_t i = 0; i < 256; ++i) api_SessionStart(0, i, &r);
  });
  EXPECT_STREQ(Current().state.path, "voice/v0/sessions/ff");
  Report({1, 4, 1, 0x20, 200});
  EXPECT_STREQ(Current().state.path, "voice/v0/sessions/00");
  EXPECT_EQ(Archived(), 4u);
  EXPECT_TRUE(Exists("voice/v0/sessions/fc"));
  EXPECT_FALSE(Exists("voice/v0/sessions/fb"));
}

TEST_F(VoiceSessionsTest, IndicationTable) {
  struct Row {
    uint32_t kind, code, made_here, received;
  };
  const Row rows[] = {
      {0, 99, 100, 180}, {3, 0, 100, 180},  {2, 5, 200, 200},   {4, 1, 183, 180},  {5, 0, 180, 180},
      {6, 0, 486, 486},  {1, 1, 182, 182},  {8, 2, 182, 182},   {7, 9, 182, 182},  {1, 15, 182, 182},
      {1, 3, 181, 181},  {1, 4, 487, 487},  {9, 5, 487, 487},   {1, 25, 487, 487}, {1, 6, 200, 200},
      {1, 16, 200, 200}, {1, 19, 503, 503}, {1, 22, 503, 503},  {1, 20, 600, 600}, {1, 21, 486, 486},
      {1, 23, 405, 405}, {1, 30, 405, 405}, {1, 24, 404, 404},  {1, 28, 480, 480}, {7, 7, 500, 500},
      {7, 0, 500, 500},  {1, 7, 0, 0},      {8, 100, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "kind " << row.kind << " code " << row.code);
    EXPECT_EQ(api_IndicationStatus(row.kind, row.code, 0), row.made_here);
    EXPECT_EQ(api_IndicationStatus(row.kind, row.code, 1), row.received);
  }
  // Through the message: only for the current call id; none leaves the status.
  Report({1, 4, 0, 0x00, 9});
  Inject(API_MSG_VOICE_INDICATION, 32, {{12, 4}}, {}, 6, {}, {{28, 8}});
  EXPECT_EQ(Current().state.status, 100u);
  Inject(API_MSG_VOICE_INDICATION, 32, {{12, 4}}, {}, 6, {}, {{28, 9}});
  EXPECT_EQ(Current().state.status, 183u);
  Inject(API_MSG_VOICE_INDICATION, 32, {{12, 1}, {16, 7}}, {}, 6, {}, {{28, 9}});
  EXPECT_EQ(Current().state.status, 183u);
}

TEST_F(VoiceSessionsTest, PartyTextsFilled) {
  struct Row {
    const char* what;
    uint16_t channel;
    uint32_t kind, direction, source;
    const char* dialled;
    const char* source_alias;
    const char* dest_text;
  };
  const Row rows[] = {
      {"numbers printed", kAnalog, 0, 1, 2001, "", "2001", "100"},
      {"own phone call dials", kAnalog, 2, 0, 2001, "5551234", "2001", "5551234"},
      {"received pabx", kAnalog, 1, 1, 2001, "", "pabx", "100"},
      {"received pstn", kAnalog, 2, 1, 2001, "", "pstn", "100"},
      {"received phone", kAnalog, 7, 1, 2001, "", "phone", "100"},
      {"telephone system on P25", kP25, 0, 1, 0xFFFFFD, "", "phone/system", "100"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Channel(row.channel);
    VoiceSession s;
    RunOnTask(TASK_PERS, [&] {
      VoiceReport r = {};
      r.call_kind = row.kind;
      r.direction = row.direction;
      r.source.identity = row.source;
      r.destination.identity = 100;
      std::strcpy(r.destination.dialled, row.dialled);
      api_SessionFill(0, 1, &r);
      s = *api_CurrentSession();
    });
    EXPECT_STREQ(s.report.source.alias, row.source_alias);
    EXPECT_STREQ(s.report.destination.id_text, row.dest_text);
    EXPECT_STREQ(s.report.destination.alias, row.dest_text);
    EXPECT_EQ(s.report.channel, row.channel);
  }
  // An all-call on scheme 3 names its destination "all".
  RunOnTask(TASK_PERS, [] {
    VoiceReport r = {};
    r.destination.identity = 0xFFFF;
    api_SessionFill(0, 1, &r);
    EXPECT_STREQ(api_CurrentSession()->report.destination.alias, "all");
  });
}

TEST_F(VoiceSessionsTest, TalkerReportOnP25) {
  Channel(kP25);
  Report({1, 4, 1, 0x20, 3});
  Inject(API_MSG_VOICE_TALKER, 400, {{API_VOICE_TALKER_PRESENT, 1}, {API_VOICE_TALKER_PARTY + 48, 0xFFFFFD}},
         {{API_VOICE_TALKER_PARTY + 1, "x"}}, 6, {}, {{API_VOICE_TALKER_PARTY, 1}});
  VoiceTalker t;
  RunOnTask(TASK_PERS, [&t] { t = *api_RemoteTalker(); });
  EXPECT_EQ(t.present, 1u);
  EXPECT_STREQ(t.party.id_text, "16777213");
  EXPECT_STREQ(t.party.alias, "phone/system");
}

TEST_F(VoiceSessionsTest, LocalSessionsOnAnalogChannels) {
  Channel(kAnalog);
  // Transmitting with no session: a local session to "all".
  Inject(API_MSG_VOICE_TX_ACTIVITY, 24, {{16, 1}});
  VoiceSession s = Current();
  EXPECT_EQ(s.state.local, 1u);
  EXPECT_EQ(s.report.call_flags, 0x80);
  EXPECT_EQ(s.report.direction, 0u);
  EXPECT_STREQ(s.report.destination.alias, "all");
  EXPECT_EQ(s.state.status, 200u);
  EXPECT_EQ(s.state.membership_state, 1u);
  const std::string path = s.state.path;

  // A call report is adopted by it: same path, no longer local.
  Report({1, 4, 1, 0x20, 42});
  s = Current();
  EXPECT_EQ(s.state.path, path);
  EXPECT_EQ(s.state.local, 0u);
  EXPECT_EQ(s.state.call_id, 42u);
  EXPECT_EQ(Archived(), 0u);
  Inject(API_MSG_VOICE_CALL_ENDED, 16, {}, {}, 6, {}, {{12, 42}});

  // Marked transmit: 0x88; stopping ends it with 487.
  Inject(API_MSG_VOICE_TX_ACTIVITY, 24, {{16, 0}});
  Inject(API_MSG_VOICE_MARK, 28, {{12, 1}});
  Inject(API_MSG_VOICE_TX_ACTIVITY, 24, {{16, 1}});
  EXPECT_EQ(Current().report.call_flags, 0x88);
  Inject(API_MSG_VOICE_TX_ACTIVITY, 24, {{16, 5}});
  EXPECT_EQ(Current().state.status, 487u);
  EXPECT_EQ(Current().state.call_id, API_VOICE_NO_CALL);

  // Reception from the CP hardware flags: 0x4080, received.
  RunOnTask(TASK_CP, [] {
    const uint16_t a = 1, b = 0;
    api_HwFlagsListener(1, &a, &b);
  });
  tk::RunFor(20);
  s = Current();
  EXPECT_EQ(s.report.call_flags, 0x4080);
  EXPECT_EQ(s.report.direction, 1u);
  EXPECT_EQ(s.state.local, 1u);
  // Kind 0 with bit 7 of word B set is not an end.
  RunOnTask(TASK_CP, [] {
    const uint16_t a = 0, b = 0x80;
    api_HwFlagsListener(0, &a, &b);
  });
  tk::RunFor(20);
  EXPECT_EQ(Current().state.local, 1u);
  RunOnTask(TASK_CP, [] {
    const uint16_t a = 0, b = 0;
    api_HwFlagsListener(0, &a, &b);
  });
  tk::RunFor(20);
  EXPECT_EQ(Current().state.status, 487u);

  // On P25 no local session.
  Channel(kP25);
  const std::string before = Current().state.path;
  Inject(API_MSG_VOICE_TX_ACTIVITY, 24, {{16, 1}});
  EXPECT_EQ(Current().state.path, before);
  EXPECT_EQ(Current().state.call_id, API_VOICE_NO_CALL);
}

// Texts are bounded by their field widths whatever the length bytes say; a
// short report reads as zero past its end.
TEST(VoiceLayouts, TextsBoundedAndRoundTrip) {
  uint8_t m[API_VOICE_REPORT_BYTES];
  std::memset(m, 'A', sizeof m);
  m[API_VOICE_AT_SOURCE] = 200;
  m[API_VOICE_AT_SOURCE + API_VOICE_PARTY_ID_TEXT_LENGTH] = 255;
  m[API_VOICE_AT_SOURCE + API_VOICE_PARTY_DIALLED_LENGTH] = 16;
  VoiceReport r;
  api_VoiceReportDecode(m, &r);
  EXPECT_EQ(std::strlen(r.source.alias), 45u);
  EXPECT_EQ(std::strlen(r.source.id_text), 15u);
  EXPECT_EQ(std::strlen(r.source.dialled), 15u);

  uint8_t out[API_VOICE_REPORT_BYTES];
  api_VoiceReportEncode(&r, out);
  VoiceReport again;
  api_VoiceReportDecode(out, &again);
  EXPECT_EQ(std::memcmp(&r, &again, sizeof r), 0);

  uint8_t t[API_VOICE_TALKER_BYTES];
  std::memset(t, 'B', sizeof t);
  t[API_VOICE_TALKER_PARTY + API_VOICE_PARTY_ID_TEXT_LENGTH] = 90;
  VoiceTalker talker;
  api_VoiceTalkerDecode(t, &talker);
  EXPECT_EQ(std::strlen(talker.party.id_text), 35u);
  EXPECT_EQ(talker.channel, 0x4242);
}

}  // namespace voice_sessions_test
