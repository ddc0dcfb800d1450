// The PERS hub: its steps in every hub mode, the identity and channel queries
// and their replies, the zone control acknowledgement, the power-down request
// timer, and the checks on what other nodes send it.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <string>
#include <vector>

#include "core/identity.h"
#include "cp/network/zone_memory.h"
#include "location/gps_listeners.h"
#include "location/units/tracked_units.h"
#include "pers/services/pers_hub_modes.h"
#include "pers/services/pers_posting.h"
#include "storage/codeplug_db.h"
#include "test_console/console_transport.h"
#include "tests/pers/hub_fixture.h"
#include "trunking/announce_queue.h"
#include "ui/lists/system_lists.h"

namespace {

using Strings = std::vector<std::string>;

std::string Hex(uint16_t id) {
  char t[8];
  snprintf(t, sizeof t, "%04X", id);
  return t;
}

// The steps every hub message goes through before its hub mode's handler:
// the pre-handler's road, the channel information step (a 0x1C00-class
// message copied for the MMI engine; 0x2C00 to the call services, which
// count it, HubMatrix below), the system messages.
Strings Prefix(uint16_t id) {
  Strings out;
  if (id >= 0x2409 || id < 0x2400) out.push_back("scp_OnPersMessage " + Hex(id));
  if (id >= 0x1C00 && id <= 0x1FFF) out.push_back("engine copy " + Hex(id));
  out.push_back("pers_SysMessage " + Hex(id));
  return out;
}

}  // namespace

// Hub modes 0..6 x representative ids: the stand-ins reached, in order.
TEST_F(HubTest, HubMatrix) {
  const std::string A = "pers_AlertsOnMessage ", I = "pers_IndexedOpDispatch ";
  struct Case {
    const char* name;
    Msg msg;
    Strings startup, restricted, operating;  // after the prefix, by id class
  };
  const Case cases[] = {
      {"0x1C6A", {0x1C6A, 32, {{12, 6}}}, {A + "1C6A", I + "1C6A"}, {A + "1C6A", I + "1C6A"}, {}},
      // Words 0 and 2 reach the channel and zone requests (their own tests
      // show what they send).
      {"0x1C7E word 0", {0x1C7E, 32, {{12, 0}}}, {A + "1C7E", I + "1C7E"}, {A + "1C7E", I + "1C7E"}, {}},
      // Hub modes 1 and 2 open the priority-7 service session (indicator 43
      // with 0, counted below), once: the second finds it open.
      {"0x1C7E word 1",
       {0x1C7E, 32, {{12, 1}, {16, 0x00010000}}},
       {A + "1C7E", I + "1C7E"},
       {A + "1C7E", I + "1C7E"},
       {}},
      {"0x1C7E word 2", {0x1C7E, 32, {{12, 2}}}, {A + "1C7E", I + "1C7E"}, {A + "1C7E", I + "1C7E"}, {}},
      {"0x1C7E word 3", {0x1C7E, 32, {{12, 3}}}, {A + "1C7E", I + "1C7E"}, {A + "1C7E", I + "1C7E"}, {}},
      {"0x1CED",
       {0x1CED, 32, {{12, 1}}},
       {A + "1CED", I + "1CED"},
       {A + "1CED", I + "1CED"},
       {}},
      {"0x1C27 word 24 = 1", {0x1C27, 32, {{24, 1}}}, {A + "1C27", I + "1C27"}, {A + "1C27", I + "1C27"}, {}},
      // The open's reply leaves once its list has been scanned (below).
      {"0x1C50", {0x1C50}, {A + "1C50", I + "1C50"}, {A + "1C50", I + "1C50"}, {}},
      {"0x2003", {0x2003}, {I + "2003", A + "2003"}, {I + "2003", A + "2003"}, {}},
      {"0x2C00",
       {0x2C00},
       {A + "2C00"},
       {I + "2C00", "ui_ListSlotsOnEvent 2C00 32", A + "2C00"},
       {}},
      {"0x2C16", {0x2C16}, {A + "2C16"}, {I + "2C16", A + "2C16"}, {}},
      {"0x2C45",
       {0x2C45},
       {A + "2C45", "ui_ListSlotsOnEvent 2C45 32"},
       {I + "2C45", A + "2C45", "ui_ListSlotsOnEvent 2C45 32"},
       {"ui_ListSlotsOnEvent 2C45 32"}},
      {"0x2C5E",
       {0x2C5E},
       {A + "2C5E", "sup_Message2C5E 9"},
       {I + "2C5E", A + "2C5E", "sup_Message2C5E 9"},
       {"sup_Message2C5E 9"}},
      {"0x2400", {0x2400}, {}, {}, {}},
      {"0x2401", {0x2401}, {}, {}, {}},
      {"0x2409", {0x2409}, {}, {}, {}},
      {"0x0400", {0x0400}, {}, {}, {}},
      {"id 0", {0}, {}, {}, {}},
  };
  for (uint32_t mode = 0; mode < PERS_HUB_MODE_COUNT; ++mode) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " in hub mode " + std::to_string(mode));
      SetHubMode(mode);
      Calls().clear();
      tk::ClearLogs();
      const uint32_t dropped = call_DroppedCount(CALL_DROPPED_2C00);
      Hub(c.msg);
      EXPECT_EQ(call_DroppedCount(CALL_DROPPED_2C00) - dropped, c.msg.id == 0x2C00 ? 1u : 0u)
          << "0x2C00 reaches the call services, which drop it";
      Strings want = Prefix(c.msg.id);
      const Strings& tail = mode == 0 ? c.startup : mode <= 2 ? c.restricted : c.operating;
      want.insert(want.end(), tail.begin(), tail.end());
      EXPECT_EQ(HubCalls(), want);
      if (c.msg.id == 0x1C50) {
        EXPECT_NE(std::find(Calls().begin(), Calls().end(), "list open reply 1C51"), Calls().end());
      }
      // 0x2400 went to the console transport (which drops a reply of the
      // wrong size), never to the pre-dispatch.
      EXPECT_EQ(tk::Logged(CCTM_LOG_REPLY_SIZE), c.msg.id == CCTM_MSG_REPLY);
    }
  }
  EXPECT_EQ(std::count_if(Pers().begin(), Pers().end(),
                          [](const Heard& h) {
                            return h.id == 0x1C9C && sys_GetBe32(h.body.data() + 8) == 43 && h.body[12] == 0;
                          }),
            1);
  // The flag leaves the channel information step out.
  SetHubMode(3);
  Calls().clear();
  Hub({0x1C50}, 1);
  EXPECT_EQ(HubCalls(), (Strings{"scp_OnPersMessage 1C50", "pers_SysMessage 1C50"}));
  EXPECT_NE(std::find(Calls().begin(), Calls().end(), "list open reply 1C51"), Calls().end());
}

// Hub modes 1 and 2 activate the zone memory from 0x1C7E word 3 (u16 16 = 0,
// u16 18 = 1); with instance 1 closed the request is logged instead of
// stopping the radio.
TEST_F(HubTest, ZoneMemoryActivationNeedsTheCodeplug) {
  ASSERT_FALSE(db_IsInstanceOpen(1));
  SetHubMode(1);
  Hub({0x1C7E, 20, {{12, 3}, {16, 0x00000001}}});
  EXPECT_TRUE(tk::Logged(PERS_LOG_HUB_DB_CLOSED));
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

// The operating rows that read fields drop a message shorter than what they
// read; the neighbours are not called.
TEST_F(HubTest, ShortMessagesAreDropped) {
  struct Case {
    uint16_t id;
    uint16_t size;  // one byte short
  };
  const Case cases[] = {{0x1C6E, 30}, {0x1C7C, 15}, {0x1CC5, 12}, {0x1CFD, 15}, {0x1D54, 197}, {0x2C5E, 8}};
  SetHubMode(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.id));
    Calls().clear();
    Pers().clear();
    tk::ClearLogs();
    Hub({c.id, c.size});
    EXPECT_EQ(Calls(), Prefix(c.id));
    EXPECT_TRUE(tk::Logged(PERS_LOG_SHORT_MESSAGE));
    EXPECT_EQ(Pers().size(), 0u);
  }
  // The pre-dispatch's 0x2403 and 0x2406 read a word too.
  SetHubMode(0);
  for (uint16_t id : {uint16_t{0x2403}, uint16_t{0x2406}}) {
    tk::ClearLogs();
    Hub({id, static_cast<uint16_t>(id == 0x2403 ? 11 : 15)});
    EXPECT_TRUE(tk::Logged(PERS_LOG_SHORT_MESSAGE)) << Hex(id);
  }
  // 0x2406 runs the fix engine's period call-back with its kind.
  static uint32_t s_kind;
  s_kind = 0;
  gps_SetFixListener([](const GpsFixListenerRecord* r) { s_kind = r->kind; });
  tk::RunFor(20);
  Hub({0x2406, 16, {{12, 7}}});
  EXPECT_EQ(s_kind, 7u);
  gps_SetFixListener(nullptr);
  tk::RunFor(20);
}

// 0x1C6E: the zone control (byte 12 turns the alert tones on), then 0x1C71
// to the PERS task with byte 30.
TEST_F(HubTest, ZoneControlAcknowledged) {
  SetHubMode(4);
  RunOnTask(TASK_PERS, [] { trk_AnnounceTestSetSettings(0); });
  Hub({0x1C6E, 32, {}, {{12, 1}, {30, 0xA5}}});
  const auto done = HeardOf(PERS_MSG_ZONE_CONTROL_DONE);
  ASSERT_EQ(done.size(), 1u);
  const uint8_t n = sys_LocalNodeId();
  EXPECT_EQ(done[0].body, (Bytes{n, 0, n, 0, 0, 0, 0, 4, 0xA5, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0}));
  EXPECT_NE(trk_AnnounceView().settings & TRK_ALERT_TONES_ON, 0u) << "the zone control reached the announcements";
}

// 0x1CFD's list provider event: a 12-byte message of 0x1CFD's first 10 bytes,
// only with word 12 = 2.
TEST_F(HubTest, NmeaProviderEvent) {
  SetHubMode(5);
  for (uint32_t word : {2u, 3u}) {
    Calls().clear();
    Hub({0x1CFD, 40, {{12, word}}});
    Strings want = Prefix(0x1CFD);
    if (word == 2) want.push_back("ui_ListSlotsOnEvent 1CFD 12");
    EXPECT_EQ(Calls(), want) << word;
  }
  // The request itself goes to the tracked units: kind 12 locates a unit.
  Hub({0x1CFD, 40, {{12, 12}, {16, 0x4567}}});
  EXPECT_EQ(loc_UnitLocateTarget(), 0x4567u);
}

// ---- Identity query ------------------------------------------------------------------

class IdentityTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    Plug({{0x12212, {1, 8, 1, 31}}, {0x1220B, {1, 8, 1, 10}}, {0x11537, {1, 8, 1, 31}}}, {},
         {{0x12212, 0, "KR5100 MODEL"}, {0x1220B, 0, "SHORTNAME1"}, {0x11537, 1, "NET ONE"}});
    SetHubMode(3);
    Pers().clear();
  }
  // The reply's body after the head (80 bytes).
  static Bytes Reply(uint8_t node, uint32_t kind, uint8_t flag, const std::string& text, uint32_t serial) {
    Bytes b(80, 0);
    b[0] = node;
    b[1] = 2;
    b[2] = sys_LocalNodeId();
    b[3] = 2;
    sys_PutBe32(b.data() + 4, kind);
    b[8] = flag;
    b[9] = static_cast<uint8_t>(text.size());
    std::memcpy(b.data() + 10, text.data(), text.size());
    sys_PutBe32(b.data() + 76, serial);
    return b;
  }
};

// Kinds 0..13 from this node and from node 9, a tracked network or none.
TEST_F(IdentityTest, ByKind) {
  std::string platform = sys_PlatformName();
  platform.resize(std::min<size_t>(platform.size(), 31));
  std::string instance = sys_InstanceName();
  instance.resize(std::min<size_t>(instance.size(), 31));
  uint32_t serial = 0;
  RunOnTask(TASK_PERS, [&serial] { serial = db_GetRadioSerialNumber(); });
  const uint8_t local = sys_LocalNodeId();
  struct Case {
    uint32_t kind;
    bool local;
    int tracked;  // -1 none
    bool answered;
    uint8_t flag;
    std::string text;
    bool serial;
  };
  const Case cases[] = {
      {0, true, -1, false, 0, "", false},       {0, false, -1, true, 1, platform, false},
      {1, true, -1, false, 0, "", false},       {1, false, -1, true, 1, "", false},
      {2, true, -1, false, 0, "", false},       {2, false, -1, true, 1, "", false},
      {3, true, -1, false, 0, "", false},       {3, false, -1, true, 1, instance, false},
      {4, true, -1, true, 0, "", true},         {4, false, -1, true, 0, "", true},
      {5, true, -1, true, 1, "KR5100 MODEL", false}, {5, false, -1, true, 1, "KR5100 MODEL", false},
      {6, true, -1, true, 0, "", false},        {7, false, -1, true, 0, "", false},
      {8, true, -1, true, 0, "", false},        {10, false, -1, true, 0, "", false},
      {9, false, -1, false, 0, "", false},      {9, true, -1, false, 0, "", false},
      {9, false, 1, true, 1, "NET ONE", false}, {9, true, 1, true, 1, "NET ONE", false},
      {9, false, 7, true, 1, "", false},  // a network that names no record: empty
      {11, true, -1, true, 1, "SHORTNAME1", false}, {11, false, -1, true, 1, "SHORTNAME1", false},
      {12, true, -1, false, 0, "", false},      {12, false, -1, true, 1, "", false},
      {13, true, -1, false, 0, "", false},      {13, false, -1, true, 0, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + (c.local ? " local" : " from node 9") + " tracked " +
                 std::to_string(c.tracked));
    call_NetworkTrackingTestSet(c.tracked >= 0, static_cast<uint16_t>(c.tracked < 0 ? 0 : c.tracked));
    Pers().clear();
    const uint8_t node = c.local ? local : 9;
    Hub({PERS_MSG_IDENTITY_QUERY, 16, {{12, c.kind}}, {}, node});
    const auto replies = HeardOf(PERS_MSG_IDENTITY_REPLY);
    ASSERT_EQ(replies.size(), c.answered ? 1u : 0u);
    if (c.answered) {
      EXPECT_EQ(replies[0].body, Reply(node, c.kind, c.flag, c.text, c.serial ? serial : 0));
    }
  }
}

// With instance 1 closed the kinds that read the codeplug are logged and not
// answered; the others still are.
TEST_F(HubTest, IdentityWithTheCodeplugClosed) {
  ASSERT_FALSE(db_IsInstanceOpen(1));
  SetHubMode(6);
  call_NetworkTrackingTestSet(true, 0);
  for (uint32_t kind : {5u, 9u, 11u, 0u}) {
    Pers().clear();
    tk::ClearLogs();
    Hub({PERS_MSG_IDENTITY_QUERY, 16, {{12, kind}}});
    EXPECT_EQ(HeardOf(PERS_MSG_IDENTITY_REPLY).size(), kind == 0 ? 1u : 0u) << kind;
    EXPECT_EQ(tk::Logged(PERS_LOG_HUB_DB_CLOSED), kind != 0) << kind;
  }
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

// ---- Channel query -------------------------------------------------------------------

// With instance 1 closed a channel query of any kind is logged and not
// answered.
TEST_F(HubTest, ChannelQueryWithTheCodeplugClosed) {
  ASSERT_FALSE(db_IsInstanceOpen(1));
  SetHubMode(3);
  for (uint32_t kind : {0u, 1u, 2u}) {
    Pers().clear();
    tk::ClearLogs();
    Hub({PERS_MSG_CHANNEL_QUERY, PERS_CHANNEL_QUERY_BYTES, {{12, 1u << 16}, {16, kind}}});
    EXPECT_TRUE(HeardOf(PERS_MSG_CHANNEL_REPLY).empty()) << kind;
    EXPECT_TRUE(HeardOf(PERS_MSG_CHANNEL_RECORD).empty()) << kind;
    EXPECT_TRUE(tk::Logged(PERS_LOG_HUB_DB_CLOSED)) << kind;
  }
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

class ChannelQueryTest : public HubTest {
 protected:
  static constexpr uint16_t kOtherSubtype = 1;  // channel 1 on network 1 (type 1, sub-type 2)
  static constexpr uint16_t kSubtype5 = 2;      // channel 2 on network 2 (type 3: sub-type 5)
  static constexpr uint16_t kUnknown = 0x55;
  static constexpr uint16_t kNoNetwork = 0;     // channel 0 names network 9, which has no record
  void SetUp() override {
    HubTest::SetUp();
    Plug({{0x11573, {1, 32, 0, 1}}},
         {{0x10518, 0, 9}, {0x10518, 1, 1}, {0x10518, 2, 2}, {0x1C800, 1, 1}, {0x11527, 1, 2}, {0x1C800, 2, 3},
          {0x11573, 1, 0x111}, {0x11573, 2, 0x222}},
         {});
    SetHubMode(3);
    Pers().clear();
  }
  static Msg Query(uint16_t channel, uint32_t kind, uint32_t word20) {
    Msg m{PERS_MSG_CHANNEL_QUERY, PERS_CHANNEL_QUERY_BYTES, {{12, uint32_t{channel} << 16}, {16, kind}, {20, word20}}};
    const char* long_text = "A LONG TEXT";
    for (uint32_t i = 0; long_text[i] != 0; ++i) m.bytes.push_back({28 + i, static_cast<uint8_t>(long_text[i])});
    const char* short_text = "SHORT1234";  // fills its 9 bytes
    for (uint32_t i = 0; i < 9; ++i) m.bytes.push_back({189 + i, static_cast<uint8_t>(short_text[i])});
    return m;
  }
  static std::string TextAt(const Bytes& body, uint32_t length_at, uint32_t text_at) {
    return std::string(reinterpret_cast<const char*>(body.data() + text_at - 8), body[length_at - 8]);
  }
};

// Kinds 0..8 on an unknown channel, a channel of a sub-type 5 network and one
// of another sub-type: the record 0x2828, then the reply 0x1C48.
TEST_F(ChannelQueryTest, ByKindAndChannel) {
  struct Case {
    uint16_t channel;
    uint32_t kind;
    uint32_t word20;
    bool record;
    uint32_t result, value;
    uint8_t flag;
  };
  const Case cases[] = {
      {kOtherSubtype, 0, 77, false, 5, 0, 0},  // kind 0: refused, no record
      {kUnknown, 1, 77, false, 5, 0, 0},       {kUnknown, 2, 77, false, 5, 0, 0},
      {kOtherSubtype, 1, 77, true, 1, 0, 1},   {kSubtype5, 1, 77, true, 1, 0, 1},
      {kOtherSubtype, 2, 77, true, 1, 0, 0},   {kSubtype5, 2, 77, true, 1, 0x222, 0},
      {kOtherSubtype, 3, 77, true, 1, 77, 0},  {kSubtype5, 4, 77, true, 1, 77, 0},
      {kOtherSubtype, 5, 77, true, 1, 77, 1},  {kOtherSubtype, 6, 77, true, 1, 77, 0},
      {kSubtype5, 6, 0, true, 1, 0, 1},        {kSubtype5, 7, 78, true, 1, 78, 0},
      {kOtherSubtype, 8, 77, true, 1, 0, 0},
      {kNoNetwork, 2, 77, true, 1, 0, 0},      {kNoNetwork, 3, 77, true, 1, 77, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("channel " + std::to_string(c.channel) + " kind " + std::to_string(c.kind));
    Pers().clear();
    tk::ClearLogs();
    Hub(Query(c.channel, c.kind, c.word20));
    const auto records = HeardOf(PERS_MSG_CHANNEL_RECORD);
    const auto replies = HeardOf(PERS_MSG_CHANNEL_REPLY);
    ASSERT_EQ(records.size(), c.record ? 1u : 0u);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(tk::Logged(PERS_LOG_CHANNEL_KIND_ZERO), c.kind == 0);
    EXPECT_EQ(tk::Logged(PERS_LOG_HUB_NO_RECORD), c.channel == kNoNetwork && c.kind == 2);
    // The record first, then the reply.
    if (c.record) {
      EXPECT_EQ(Pers()[0].id, PERS_MSG_CHANNEL_RECORD);
    }
    const Bytes& r = replies[0].body;
    EXPECT_EQ(sys_GetBe32(r.data() + 8), c.result);
    EXPECT_EQ(sys_GetBe32(r.data() + 12), c.result == 1 ? 0u : 6u);
    EXPECT_EQ(sys_GetBe32(r.data() + 68), c.value);
    const std::string value_text = c.value != 0 ? std::to_string(c.value) : c.record ? "SHORT1234" : "";
    EXPECT_EQ(TextAt(r, 80, 81), value_text);
    EXPECT_EQ(TextAt(r, 28, 29), value_text) << "no alias: the value text";
    if (!c.record) continue;
    const Bytes& rec = records[0].body;
    EXPECT_EQ(sys_GetBe16(rec.data() + 4), c.channel);
    EXPECT_EQ(sys_GetBe32(rec.data() + 12), c.value);
    EXPECT_EQ(rec[186], c.flag);
  }
}

// Golden bytes of one record and its reply: channel 2, kind 3, word 20 = 300.
TEST_F(ChannelQueryTest, RecordAndReplyBytes) {
  Hub(Query(kSubtype5, 3, 300));
  const auto records = HeardOf(PERS_MSG_CHANNEL_RECORD);
  const auto replies = HeardOf(PERS_MSG_CHANNEL_REPLY);
  ASSERT_EQ(records.size(), 1u);
  ASSERT_EQ(replies.size(), 1u);
  const uint8_t n = sys_LocalNodeId(), p = sys_LocalPortId();
  Bytes rec(188, 0);
  const Bytes head = {9, 2, n, p, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x2C};
  std::copy(head.begin(), head.end(), rec.begin());
  std::memcpy(rec.data() + 16, "SHORT1234", 9);
  std::memcpy(rec.data() + 25, "A LONG TEXT", 11);
  EXPECT_EQ(records[0].body, rec);
  Bytes rep(108, 0);
  const Bytes rep_head = {9, 2, n, p, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0};
  std::copy(rep_head.begin(), rep_head.end(), rep.begin());
  rep[20] = 3;
  std::memcpy(rep.data() + 21, "300", 3);
  sys_PutBe32(rep.data() + 68, 300);
  rep[72] = 3;
  std::memcpy(rep.data() + 73, "300", 3);
  EXPECT_EQ(replies[0].body, rep);
}

// The reply's texts: the alias lookup is asked only for a value other than 0
// without flag 1; the given text stands when the value is 0; a text longer
// than its room is cut to room - 1 with that length.
TEST_F(HubTest, ChannelReplyTexts) {
  struct Case {
    uint32_t value;
    uint8_t flag;
    std::string text;
    bool lookup;
    std::string value_text;
  };
  const std::string long_text(50, 'x');
  const Case cases[] = {
      {0, 0, "GIVEN", false, "GIVEN"},
      {1234, 0, "GIVEN", true, "1234"},
      {1234, 1, "GIVEN", false, "1234"},
      {4294967295u, 0, "", true, "4294967295"},
      {0, 0, long_text, false, std::string(34, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value_text);
    Pers().clear();
    Calls().clear();
    tk::ClearLogs();
    static const Case* now;
    now = &c;
    RunOnTask(TASK_PERS, [] { pers_PostChannelReply(1, 0, now->value, 3, now->flag, now->text.c_str(), 4, 5); });
    tk::RunFor(20);
    const auto replies = HeardOf(PERS_MSG_CHANNEL_REPLY);
    ASSERT_EQ(replies.size(), 1u);
    const Bytes& r = replies[0].body;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data() + 73), r[72]), c.value_text);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data() + 21), r[20]), c.value_text);
    EXPECT_EQ(r[73 + r[72]], 0) << "terminated";
    // The codeplug is not open: a lookup finds no alias (logged).
    EXPECT_EQ(tk::Logged(UI_LOG_ALIAS_CLOSED), c.lookup);
  }
}

// The power-down request timer: started for 3000 ms it asks for power-down
// kind 2 once; an expiry already posted when the timer is started again is
// dropped.
TEST_F(HubTest, PowerDownRequestTimer) {
  RunOnTask(TASK_PERS, [] { pers_HubPowerDownTimerStart(PERS_HUB_POWER_DOWN_MS); });
  bool running = false;
  RunOnTask(TASK_PERS, [&running] { running = pers_HubPowerDownTimerRunning(); });
  EXPECT_TRUE(running);
  tk::RunFor(2'900);
  EXPECT_EQ(HeardOf(PERS_MSG_POWER_DOWN_REQUEST).size(), 0u);
  tk::RunFor(200);
  const auto requests = HeardOf(PERS_MSG_POWER_DOWN_REQUEST);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(sys_GetBe32(requests[0].body.data() + 4), 2u);
  RunOnTask(TASK_PERS, [&running] { running = pers_HubPowerDownTimerRunning(); });
  EXPECT_FALSE(running);
}
