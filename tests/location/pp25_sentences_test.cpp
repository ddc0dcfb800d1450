// The $PP25 sentence transport on a booted radio: the sentence and report
// texts against texts built here with the test's own checksum, the SAP 48
// send with its shortened checksum, the multi-entry split, and what received
// texts and "$PP," commands do.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/byte_stream.h"
#include "core/node_id.h"
#include "calls/session_slots.h"
#include "location/gps/gps_fix.h"
#include "location/report/loc_report.h"
#include "location/transports/pp25_sentences.h"
#include "location/transports/transport_select.h"
#include "pers/core/pers_routing.h"
#include "pers/services/location_relay.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/location/transport_taps.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/storage/codeplug_build.h"

namespace pp25_sentences_test {

using Strings = std::vector<std::string>;

// The test's own sentence builder: "$" body "*" XOR CR LF.
std::string Pp25Sentence(const std::string& body) {
  unsigned x = 0;
  for (char c : body) x ^= static_cast<unsigned char>(c);
  char hh[3];
  std::snprintf(hh, sizeof hh, "%02X", x);
  return "$" + body + "*" + hh + "\r\n";
}

Strings g_pp25Sent;
std::vector<bool> g_pp25SentUdp;  // per sent text: over the UDP client
std::vector<std::pair<uint32_t, std::string>> g_pp25Notices;  // state word, text
std::vector<std::string> g_pp25Acks;

struct Pp25Heard {
  uint32_t state;
  uint32_t id;
  std::string name;
};
std::vector<Pp25Heard> g_pp25Heard;

class Pp25Test : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    BootProgrammed(BOOTLDR_POWER_UP, 0, false);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    g_pp25Sent.clear();
    g_pp25SentUdp.clear();
    g_pp25Heard.clear();
    g_pp25Acks.clear();
    nmea_Pp25TestReset();
    RunOnTask(TASK_PERS, [] { nmea_Pp25TestSet(1, 1, 1, 0, 0x1A2B, 1); });
    nmea_Pp25TestSentTap([](const char* text, uint32_t n, bool udp) {
      g_pp25Sent.emplace_back(text, n);
      g_pp25SentUdp.push_back(udp);
    });
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      if (id != PERS_MSG_NMEA_FORWARD || n < 42) return;
      const uint32_t state = sys_GetBe32(b + 36);
      if (state == 1 && b[8] == 1 && b[9] == 1) return;  // a sent notice
      g_pp25Heard.push_back({state, sys_GetBe32(b), std::string(reinterpret_cast<const char*>(b + 5), b[4])});
    });
  }
  void TearDown() override {
    nmea_Pp25TestSentTap(nullptr);
    pers_MessageTap(nullptr);
    tk::MachineTest::TearDown();
  }
  static std::string Pp25Build(uint32_t type, uint32_t kind, uint8_t sequence = 1, const char* extra = nullptr,
                           uint32_t id = NMEA_OWN_ID) {
    static std::string out;
    static Pp25Message m;
    m = {};
    m.type = type;
    m.kind = kind;
    m.sequence = sequence;
    m.extra = extra;
    m.id = id;
    RunOnTask(TASK_PERS, [] {
      char text[NMEA_TEXT_MAX + 1];
      const uint32_t n = nmea_Pp25Build(&m, text, NMEA_TEXT_MAX);
      out.assign(text, n);
    });
    return out;
  }
  // The UDP path started with format digit 0 (GGA, RMC and the long form).
  static void StartUdpFormatZero() {
    RunOnTask(TASK_PERS, [] {
      nmea_Pp25TestSet(0, 1, 1, 1, 0x1A2B, 1);
      nmea_Pp25UdpStart();
    });
    tk::RunFor(50);
  }
  static void Pp25Parse(const std::string& text, uint32_t sender = 0x55) {
    static std::string t;
    static uint32_t s;
    t = text;
    s = sender;
    RunOnTask(TASK_PERS, [] { nmea_parse(t.c_str(), s); });
    tk::RunFor(5);
  }
};

TEST_F(Pp25Test, SentencesByTypeAndKind) {
  EXPECT_EQ(Pp25Build(NMEA_TYPE_A, 0, 1, nullptr, 0x1A2B), Pp25Sentence("PP25,1A2B")) << "the short form ends after the id";
  EXPECT_EQ(Pp25Build(NMEA_TYPE_A, 0), Pp25Sentence("PP25,1A2B")) << "0xFFFFFF is the own id";
  struct Case {
    uint32_t type, kind;
    const char* body;
  } cases[] = {
      {NMEA_TYPE_V, 1, "PP25,1A2B,1,D,V,NET,07,"},     {NMEA_TYPE_P_QUERY, 0, "PP25,1A2B,1,,p,NET,07,"},
      {NMEA_TYPE_L, 2, "PP25,1A2B,1,d,L,NET,07,"},     {NMEA_TYPE_L_TEXT, 0, "PP25,1A2B,1,,l,NET,07"},
      {NMEA_TYPE_P, 3, "PP25,1A2B,1,D,P,NET,07,"},     {NMEA_TYPE_A, 1, "PP25,1A2B,1,D,A,NET,07,"},
  };
  for (const Case& c : cases) EXPECT_EQ(Pp25Build(c.type, c.kind, 7, "NET"), Pp25Sentence(c.body)) << c.body;
}

TEST_F(Pp25Test, ReportTextWithoutAFix) {
  static std::string text;
  RunOnTask(TASK_PERS, [] {
    GpsFix none{};
    none.status = GPS_FIX_NONE;
    Pp25Message m{};
    m.type = NMEA_TYPE_A;
    m.id = NMEA_OWN_ID;
    char out[NMEA_TEXT_MAX + 1];
    const uint32_t n = nmea_ReportText(&m, &none, out, NMEA_TEXT_MAX);
    text.assign(out, n);
  });
  EXPECT_EQ(text, "$GPGGA,,,,,,0,,,,,,,,*66\r\n$GPRMC,,V,,,,,,,,,*31\r\n" + Pp25Sentence("PP25,1A2B"));
}

TEST_F(Pp25Test, Sap48SendShortensTheFormatZeroChecksum) {
  RunOnTask(TASK_PERS, [] { nmea_Pp25TestSet(0, 0, 0, 1, 0x1A2B, 1); });
  static std::vector<uint8_t> results;
  results.clear();
  RunOnTask(TASK_PERS, [] { nmea_ReportRequest(0, [](const uint8_t* r, uint32_t) { results.push_back(r[0]); }); });
  tk::RunFor(50);
  ASSERT_EQ(g_pp25Sent.size(), 1u);
  const std::string& s = g_pp25Sent[0];
  const size_t star = s.find('*');
  ASSERT_NE(star, std::string::npos);
  const std::string body = s.substr(1, star - 1);
  EXPECT_EQ(body.rfind("PP25,1A2B,0,D,A,,01,", 0), 0u) << s;
  unsigned x = 0;
  for (size_t i = 0; i + 1 < body.size(); ++i) x ^= static_cast<unsigned char>(body[i]);
  char hh[3];
  std::snprintf(hh, sizeof hh, "%02X", x);
  EXPECT_EQ(s.substr(star + 1, 2), hh) << "the last character before * left out";
}

TEST_F(Pp25Test, MultiEntryTextsSplitAt511) {
  static std::vector<std::string> names;
  names.clear();
  for (int i = 0; i < 10; ++i) names.push_back(std::string(40, static_cast<char>('A' + i)));
  RunOnTask(TASK_PERS, [] {
    const char* p[10];
    for (int i = 0; i < 10; ++i) p[i] = names[i].c_str();
    nmea_MultiEntrySend(p, 10);
  });
  ASSERT_EQ(g_pp25Sent.size(), 2u);
  EXPECT_LE(g_pp25Sent[0].size(), NMEA_TEXT_MAX);
  // The first text's last sentence is marked continued, its checksum valid.
  const std::string& first = g_pp25Sent[0];
  const size_t last = first.rfind("$PP25");
  const size_t star = first.rfind('*');
  EXPECT_EQ(first[star - 1], '1');
  const std::string body = first.substr(last + 1, star - last - 1);
  EXPECT_EQ(first.substr(last), Pp25Sentence(body));
  EXPECT_NE(g_pp25Sent[1].find(names[9]), std::string::npos);
}

TEST_F(Pp25Test, ReceivedTextsByLetter) {
  struct Case {
    const char* letter;
    int state;  // -1: nothing delivered
  } cases[] = {{"V", 3}, {"P", 1}, {"A", 4}, {"l", 2}, {"p", -1}, {"L", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    g_pp25Heard.clear();
    Pp25Parse(Pp25Sentence(std::string("PP25,2F,1,,") + c.letter + ",UNIT,05"));
    if (c.state < 0) {
      EXPECT_TRUE(g_pp25Heard.empty());
      continue;
    }
    ASSERT_EQ(g_pp25Heard.size(), 1u);
    EXPECT_EQ(g_pp25Heard[0].state, static_cast<uint32_t>(c.state));
    EXPECT_EQ(g_pp25Heard[0].id, 0x2Fu);
  }
  // A wrong checksum, or a corrupt GGA beside a good $PP25: ignored.
  g_pp25Heard.clear();
  const uint32_t accepted = nmea_Pp25View().accepted;
  Pp25Parse("$PP25,2F,1,,V,UNIT,05*00\r\n");
  Pp25Parse("$GPGGA,120000,4530.5,N*00\r\n" + Pp25Sentence("PP25,2F,1,,V,UNIT,05"));
  EXPECT_TRUE(g_pp25Heard.empty());
  EXPECT_EQ(nmea_Pp25View().accepted, accepted);
  // The radio's own texts are not read.
  Pp25Parse(Pp25Sentence("PP25,2F,1,,V,UNIT,05"), 0x1A2B);
  EXPECT_TRUE(g_pp25Heard.empty());
}

TEST_F(Pp25Test, LongNamesAreCutAndHexFieldsBounded) {
  // Names configured: the received name is shown, cut to 8 characters.
  RunOnTask(TASK_PERS, [] { nmea_Pp25TestSet(1, 1, 1, 0, 0x1A2B, 1, "OWN"); });
  Pp25Parse(Pp25Sentence("PP25,2F,1,D,V,ABCDEFGHIJKL,05"));
  ASSERT_EQ(g_pp25Heard.size(), 1u);
  EXPECT_EQ(g_pp25Heard[0].state, 0u) << "a D text accepted";
  EXPECT_EQ(g_pp25Heard[0].name, "ABCDEFGH");
  EXPECT_EQ(nmea_Pp25View().requesterId, 0x2Fu);
  g_pp25Heard.clear();
  Pp25Parse(Pp25Sentence("PP25,123456789,1,,V,UNIT,05"));
  EXPECT_TRUE(g_pp25Heard.empty()) << "an id of nine digits";
}

TEST_F(Pp25Test, AcknowledgementAdvancesTheSequence) {
  RunOnTask(TASK_PERS, [] {
    nmea_SetProprietaryListener([](const NmeaProprietary* p) { g_pp25Acks.emplace_back(p->text); });
  });
  Pp25Parse(Pp25Sentence("PP25,1A2B,1,d,,HQ,02"), 0x77);
  EXPECT_TRUE(g_pp25Acks.empty()) << "not the current sequence byte";
  EXPECT_EQ(nmea_Pp25View().sequence, 2u);
  Pp25Parse(Pp25Sentence("PP25,1A2B,1,d,,HQ,02"), 0x77);
  EXPECT_EQ(g_pp25Acks, Strings{"HQ"});
  EXPECT_EQ(nmea_Pp25View().sequence, 3u);
  for (int i = 3; i <= 255; ++i) Pp25Parse(Pp25Sentence("PP25,99,1,d,,HQ,00"), 0x77);
  EXPECT_EQ(nmea_Pp25View().sequence, 1u) << "255 wraps to 1";
  EXPECT_TRUE(g_pp25Heard.empty()) << "a d answer delivers nothing";
  RunOnTask(TASK_PERS, [] { nmea_SetProprietaryListener(nullptr); });
}

TEST_F(Pp25Test, CommandsOnTheUdpPath) {
  struct Case {
    const char* text;
    bool taken;
    uint16_t replyPort;
  } cases[] = {
      {"$PP,L", true, 0},   {"$PP,LQ", true, 4001}, {"$PP,LQ*5A\r\n", true, 4001}, {"$PP,X", true, 0},
      {"$PP,LX", false, 0}, {"$PP,", false, 0},     {"$PX,L", false, 0},           {"$PP,ABCDEFGHIJKL", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    static std::string t;
    t = c.text;
    const uint32_t before = nmea_Pp25View().commands;
    RunOnTask(TASK_PERS, [] {
      ByteStream* s = sys_StreamNewReader(t.data(), static_cast<uint32_t>(t.size()), STREAM_SEGMENT_READ_ONLY);
      const LocUdpDatagram d{0x0A000001, 4001, s};
      nmea_CommandReceive(&d);
      sys_StreamFree(s);
    });
    EXPECT_EQ(nmea_Pp25View().commands - before, c.taken ? 1u : 0u);
    EXPECT_EQ(nmea_Pp25View().replyPort, c.replyPort);
  }
}

// The report sink on the UDP path: while a call session slot is in use it
// queues nothing; once the slot is free the report text goes out over the
// UDP client with format digit 0 and the full checksum.
TEST_F(Pp25Test, UdpSinkWaitsForTheSessionSlotsAndSendsTheFullChecksum) {
  StartUdpFormatZero();
  ASSERT_EQ(loc_UdpClientState(), LOC_UDPC_READY);
  static const LocReportSink* sink;
  sink = loc_ReportTestView().sink;
  ASSERT_NE(sink, nullptr);
  static uint8_t slot;
  RunOnTask(TASK_PERS, [] {
    const SessionSlotParams p{};
    slot = call_SessionSlotOpen(0, nullptr, 0, &p, 7, 0);
    ASSERT_NE(slot, SLOT_NONE);
    const LocReportTriggers t{1, 0};
    sink->send(&t, nullptr);
    EXPECT_EQ(nmea_Pp25View().queued, 0u);
  });
  tk::RunFor(50);
  EXPECT_TRUE(g_pp25Sent.empty());
  RunOnTask(TASK_PERS, [] {
    call_SessionSlotClose(slot, 3);
    ASSERT_FALSE(call_SessionsBusy());
    const LocReportTriggers t{1, 0};
    sink->send(&t, nullptr);
  });
  tk::RunFor(50);
  ASSERT_EQ(g_pp25Sent.size(), 1u);
  EXPECT_TRUE(g_pp25SentUdp[0]);
  EXPECT_EQ(g_pp25Sent[0], "$GPGGA,,,,,,0,,,,,,,,*66\r\n$GPRMC,,V,,,,,,,,,*31\r\n" + Pp25Sentence("PP25,1A2B,0,,A,,01,"));
  RunOnTask(TASK_PERS, [] { nmea_Pp25UdpStop(); });
}

// Jobs run one at a time in arrival order: a report asked for while another
// is on its way waits behind it and goes out once the head completes (on
// the UDP path the client's send result completes it).
TEST_F(Pp25Test, AReportQueuedBehindTheHeadGoesOutWhenTheHeadCompletes) {
  StartUdpFormatZero();
  ASSERT_EQ(loc_UdpClientState(), LOC_UDPC_READY);
  RunOnTask(TASK_PERS, [] {
    pers_LocationCommandPost(0, 0, 0x111111);
    pers_LocationCommandPost(0, 0, 0x222222);
  });
  tk::RunFor(100);
  EXPECT_EQ(g_pp25Sent.size(), 2u);
  EXPECT_EQ(nmea_Pp25View().queued, 0u);
  RunOnTask(TASK_PERS, [] { nmea_Pp25UdpStop(); });
}

// A triggered report that carries its own fix copy (flag 1, as the report
// sink queues it) waits its turn behind a job on its way, goes out when the
// head completes, and completes with the local port id; the queue then
// serves the next job. The SAP 48 send's confirmation is given here by hand.
TEST_F(Pp25Test, AReportWithItsFixBehindTheHeadIsBuiltInItsTurn) {
  RunOnTask(TASK_PERS, [] { nmea_Pp25TestSet(1, 0, 0, 1, 0x1A2B, 1); });
  static std::vector<std::pair<uint8_t, uint32_t>> done;
  done.clear();
  RunOnTask(TASK_PERS, [] {
    const auto note = [](const uint8_t* r, uint32_t v) { done.emplace_back(r[0], v); };
    nmea_JobQueueAppend(nmea_JobNew(NMEA_TYPE_P, 1, note, 0, 7, nullptr));
    GpsFix fix{};
    fix.status = GPS_FIX_NONE;
    nmea_JobQueueAppend(nmea_JobNew(NMEA_TYPE_A, 0, note, 1, 3, &fix));
  });
  tk::RunFor(20);
  ASSERT_EQ(g_pp25Sent.size(), 1u) << "only the head is on its way";
  EXPECT_NE(g_pp25Sent[0].find(",P,"), std::string::npos) << g_pp25Sent[0];
  RunOnTask(TASK_PERS, [] { nmea_ReportDone(0); });
  tk::RunFor(20);
  ASSERT_EQ(g_pp25Sent.size(), 2u) << "the waiting report goes out when the head completes";
  EXPECT_NE(g_pp25Sent[1].find(",A,"), std::string::npos) << g_pp25Sent[1];
  static uint32_t port;
  RunOnTask(TASK_PERS, [] {
    port = sys_LocalPortId();
    nmea_ReportDone(0);
    nmea_JobQueueAppend(nmea_JobNew(NMEA_TYPE_V, 1, nullptr, 0, 0, nullptr));
  });
  tk::RunFor(20);
  const std::vector<std::pair<uint8_t, uint32_t>> want = {{1, 7}, {1, port}};
  EXPECT_EQ(done, want) << "the head's word, then the port id for the report";
  EXPECT_EQ(g_pp25Sent.size(), 3u) << "a later job is not held back";
  RunOnTask(TASK_PERS, [] { nmea_ReportDone(0); });
  tk::RunFor(20);
  EXPECT_EQ(nmea_Pp25View().queued, 0u);
}

}  // namespace pp25_sentences_test
