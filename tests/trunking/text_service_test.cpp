// Text messages over packet data on a booted radio: the endpoint following
// the channel key, the load and the inhibit state; sends with their
// targets and immediate failures; the confirms; received texts and the
// record handed to the session objects.
#include <gtest/gtest.h>

#include <cstring>

#include "calls/arbiter/message_lists.h"
#include "calls/data_support.h"
#include "calls/session_objects_test_hooks.h"
#include "calls/session_slots_test_hooks.h"
#include "core/byte_stream.h"
#include "core/heap.h"
#include "cp/core/cp_task.h"
#include "cp/network/data_service.h"
#include "drivers/radio_inhibit.h"
#include "drivers/rtc.h"
#include "tests/doubles/cp/data_service_tap.h"
#include "tests/trunking/context_fixture.h"
#include "trunking/selected_group.h"
#include "trunking/text_service.h"

namespace text_service_test {

using Bytes = std::vector<uint8_t>;

// A datagram the service handed to the data service.
struct TextDatagram {
  uint32_t to;
  uint32_t kind;
  Bytes bytes;
  bool operator==(const TextDatagram&) const = default;
};
std::vector<TextDatagram> g_sent;
std::vector<ByteStream*> g_streams;
uint32_t g_text_releases;
std::vector<std::string> g_text_heard;

void TextTap(uint32_t, uint16_t id, const void* body, uint32_t) {
  if (id == PD_MSG_RELEASE) ++g_text_releases;
  if (id != PD_MSG_SEND) return;
  PdSendEntry e;
  std::memcpy(&e, body, sizeof e);
  if (e.sap != TRK_TEXT_SAP || e.mfid != TRK_TEXT_MFID) return;
  Bytes b(sys_StreamAvailable(e.datagram));
  (void)sys_StreamPeek(e.datagram, b.data(), static_cast<uint32_t>(b.size()), 0);
  g_sent.push_back({e.dest_llid, e.mode, b});
  g_streams.push_back(e.datagram);
}

std::string TextNum(uint32_t v) { return std::to_string(v); }
const TextSendCallbacks kCallbacks = {
    [](uint32_t status, uint32_t mfid, ByteStream* stream, uint32_t kind, uint32_t target, uint32_t options) {
      g_text_heard.push_back("sent " + TextNum(status) + " " + TextNum(mfid) + " " + TextNum(kind) + " " + TextNum(target) + " " + TextNum(options));
      EXPECT_FALSE(g_streams.empty() || g_streams.back() != stream) << "onSent names the stream sent";
    },
    [](uint32_t code) { g_text_heard.push_back("failed " + TextNum(code)); },
    [](uint32_t code) { g_text_heard.push_back("group delivered " + TextNum(code)); },
    [](uint32_t code) { g_text_heard.push_back("delivery failed " + TextNum(code)); },
    [](uint32_t code) { g_text_heard.push_back("unit delivered " + TextNum(code)); }};

constexpr uint32_t kTextOwnUnit = 0x1234;
constexpr uint16_t kActiveGroup = 42;
constexpr uint16_t kP25ConvEntry = 1;  // factory: entry n on channel n, network n; network 1 type 0
constexpr uint16_t kAnalogEntry = 0;   // network 0 type 1

class TextServiceTest : public ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    Build({});
    OnCp([this] {
      cp_state_ = cp_CpStateGet();
      (void)cp_CpStateSet(CP_STATE_ALTERNATE);
    });
    Conventional();
    call_SessionObjectsTestReset();
    g_sent.clear();
    g_streams.clear();
    g_text_releases = 0;
    g_text_heard.clear();
    pd_ServiceTap(TextTap);
    tk::ClearLogs();
  }
  void TearDown() override {
    pd_ServiceTap(nullptr);
    OnCp([this] { (void)cp_CpStateSet(cp_state_); });
    ContextTest::TearDown();
  }
  uint32_t cp_state_ = 0;

  // The radio on the P25 conventional channel 1 with its own unit and an
  // active talkgroup; the text endpoint registered for it.
  void Conventional() {
    OnPers([] {
      ChannelContext* c = trk_ChannelContextTestEdit();
      c->networkType = 0;
      c->networkIndex = 1;
      c->channelIndex = 1;
      c->ownSuid.unitId = kTextOwnUnit;
      trk_SelectedGroupTestSetSgid({kActiveGroup, 0, 0});
      trk_TextServiceUpdate(false, 1);
    });
  }
  static void SendText(uint32_t target, bool group, const std::string& text) {
    RunOnTask(TASK_PERS, [&] {
      trk_TextSend(target, group, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()),
                   &kCallbacks);
    });
  }
  static const DataServiceEntry* Endpoint() { return pd_ServiceEntryGet(TRK_TEXT_SAP, TRK_TEXT_MFID); }
};

TEST_F(TextServiceTest, SendTargetsAndImmediateFailures) {
  struct Case {
    const char* name;
    uint32_t target;
    bool group;
    std::vector<TextDatagram> sent;
    std::vector<std::string> heard;
    bool kept;  // the call-backs are kept for the confirm
  };
  const Bytes hi = {'h', 'i'};
  const Case cases[] = {
      {"a unit", 0x2345, false, {{0x2345, 3, hi}}, {"sent 0 216 3 9029 0"}, true},
      {"talkgroup 9", 9, true, {{0xFEF009, 0, hi}}, {"sent 0 216 0 16707593 0"}, true},
      {"talkgroup 0 is the active talkgroup", 0, true, {{0xFEF02A, 0, hi}}, {"sent 0 216 0 16707626 0"}, true},
      {"every unit as a group", 0xFFFFFF, true, {{0xFFFFFF, 0, hi}}, {"sent 0 216 0 16777215 0"}, true},
      {"every unit as units", 0xFFFFFF, false, {{0xFFFFFF, 3, hi}}, {"sent 0 216 3 16777215 0"}, true},
      {"a talkgroup above 0xFFFF", 0x10000, true, {}, {"failed 5"}, true},
      {"unit 0", 0, false, {}, {"failed 5"}, false},
      {"the radio's own unit", kTextOwnUnit, false, {}, {"failed 5"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_sent.clear();
    g_text_heard.clear();
    SendText(c.target, c.group, "hi");
    EXPECT_EQ(g_sent, c.sent);
    EXPECT_EQ(g_text_heard, c.heard);
    EXPECT_EQ(trk_TextServiceView().hasCallbacks, c.kept ? 1 : 0);
  }
}

TEST_F(TextServiceTest, NoPacketDataPathOrATextBeyondAStreamFailsWithoutSending) {
  OnCp([] { (void)cp_CpStateSet(CP_STATE_RUNNING); });
  SendText(0x2345, false, "hi");
  EXPECT_TRUE(tk::Logged(TRK_LOG_TEXT_NO_PATH)) << "a 0x1065 in the running state would stop the radio";
  OnCp([] { (void)cp_CpStateSet(CP_STATE_ALTERNATE); });
  const std::string boundary(STREAM_MAX_LENGTH, 'x');
  const std::string beyond(STREAM_MAX_LENGTH + 1, 'x');
  SendText(0x2345, false, beyond);
  EXPECT_TRUE(tk::Logged(TRK_LOG_TEXT_LENGTH));
  EXPECT_EQ(g_text_heard, (std::vector<std::string>{"failed 5", "failed 5"}));
  EXPECT_TRUE(g_sent.empty());
  EXPECT_EQ(trk_TextServiceView().hasCallbacks, 0);
  SendText(0x2345, false, boundary);
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].bytes.size(), STREAM_MAX_LENGTH);
}

TEST_F(TextServiceTest, ConfirmsReportOnceAndAlwaysFreeTheStream) {
  struct Case {
    const char* name;
    bool group;
    uint32_t status;
    std::vector<std::string> heard;
    bool kept;
  };
  const Case cases[] = {
      {"unit delivered", false, 0, {"unit delivered 1"}, false},
      {"group delivered", true, 0, {"group delivered 0"}, false},
      {"status 1", false, 1, {"delivery failed 5"}, false},
      {"status 3", true, 3, {"delivery failed 5"}, false},
      {"status 5", false, 5, {"delivery failed 5"}, false},
      {"status 7: only the stream", false, 7, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SendText(c.group ? 9 : 0x2345, c.group, "hi");
    g_text_heard.clear();
    uint32_t before = 0;
    uint32_t after = 0;
    RunOnTask(TASK_PERS, [&] {
      before = sys_HeapLiveBlocks();
      ByteStream* s = sys_StreamNewZeroed(4);
      Endpoint()->confirm(s, c.status);
      after = sys_HeapLiveBlocks();
    });
    EXPECT_EQ(after, before) << "the stream is freed";
    EXPECT_EQ(g_text_heard, c.heard);
    EXPECT_EQ(trk_TextServiceView().hasCallbacks, c.kept ? 1 : 0);
  }
  // A second confirm after the call-backs were cleared reports nothing.
  g_text_heard.clear();
  RunOnTask(TASK_PERS, [] { Endpoint()->confirm(sys_StreamNewZeroed(4), 0); });
  RunOnTask(TASK_PERS, [] { Endpoint()->confirm(sys_StreamNewZeroed(4), 0); });
  EXPECT_EQ(g_text_heard, (std::vector<std::string>{"unit delivered 1"}));
}

TEST_F(TextServiceTest, ReceivedTextsAreStoredWithTheirRecord) {
  struct Case {
    const char* name;
    std::string text;
    uint32_t source;
    uint32_t target;
    bool stored;
    uint8_t flags;  // group bit
  };
  const Case cases[] = {
      {"a text to this unit", "hello", 0x2345, kTextOwnUnit, true, 0},
      {"a text to talkgroup 10", "to all", 0x2345, 0xFEF00A, true, 1},
      {"a text to every unit", "x", 0x2345, 0xFFFFFF, true, 1},
      {"an empty datagram", "", 0x2345, kTextOwnUnit, false, 0},
      {"the radio's own text", "echo", kTextOwnUnit, 0xFEF00A, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    msglist_TestReset();
    g_text_releases = 0;
    int32_t now = 0;
    RunOnTask(TASK_PERS, [&] {
      ByteStream* s = sys_StreamNewZeroed(static_cast<uint32_t>(c.text.size()));
      (void)sys_StreamWrite(s, c.text.data(), static_cast<uint32_t>(c.text.size()));
      now = io_RtcGetTime(nullptr);
      Endpoint()->receive(s, c.source, c.target, 0);
    });
    tk::RunFor(20);
    EXPECT_EQ(g_text_releases, 1u) << "the datagram is always released";
    ASSERT_EQ(call_MessageListB()->count, c.stored ? 1u : 0u);
    if (!c.stored) continue;
    StoredMessageView v;
    call_MessageListGetB(0, &v);
    EXPECT_EQ(std::string(v.text), c.text);
    EXPECT_EQ(v.party, c.source);
    EXPECT_EQ(v.flags, c.flags);
    EXPECT_EQ(v.time, static_cast<uint32_t>(now));
    EXPECT_EQ(v.channel, 1u);
  }

  // With texts not allowed on the network, a text is only released.
  // (The next load would remove the endpoint; this datagram was on its way.)
  Build({{{TRK_FIELD_TEXT_ALLOWED, 1}, 0}});
  msglist_TestReset();
  g_text_releases = 0;
  RunOnTask(TASK_PERS, [] {
    ByteStream* s = sys_StreamNewZeroed(1);
    (void)sys_StreamWriteByte(s, 'x');
    Endpoint()->receive(s, 0x2345, kTextOwnUnit, 0);
  });
  tk::RunFor(20);
  EXPECT_EQ(g_text_releases, 1u);
  EXPECT_EQ(call_MessageListB()->count, 0u);
}

TEST_F(TextServiceTest, TheEndpointFollowsTheKeyTheLoadAndTheInhibitState) {
  ASSERT_NE(Endpoint(), nullptr);
  EXPECT_EQ(trk_TextServiceView().key, 1);
  const DataServiceEntry* first = Endpoint();
  OnPers([] { trk_TextServiceUpdate(false, 1); });
  EXPECT_EQ(Endpoint(), first) << "the same key keeps the registration";
  OnPers([] { trk_TextServiceUpdate(false, 2); });
  ASSERT_NE(Endpoint(), nullptr);
  EXPECT_EQ(trk_TextServiceView().key, 2);
  OnPers([] { trk_TextServiceUpdate(true, 2); });
  EXPECT_EQ(Endpoint(), nullptr);
  EXPECT_EQ(trk_TextServiceView().key, TRK_TEXT_NO_KEY);

  // The channel context's load: a P25 conventional channel registers for
  // its channel, an analog one removes it.
  Load(kP25ConvEntry);
  ASSERT_NE(Endpoint(), nullptr);
  EXPECT_EQ(trk_TextServiceView().key, kP25ConvEntry);
  Load(kAnalogEntry);
  EXPECT_EQ(Endpoint(), nullptr);

  // Stunned: the endpoint goes and none is registered while inhibited.
  OnPers([] { trk_TextServiceUpdate(false, 3); });
  ASSERT_NE(Endpoint(), nullptr);
  OnPers([] { (void)io_SetInhibitState(IO_INHIBIT_STUNNED, 2); });
  tk::RunFor(5);
  EXPECT_EQ(Endpoint(), nullptr);
  OnPers([] { trk_TextServiceUpdate(false, 4); });
  EXPECT_EQ(Endpoint(), nullptr);
  OnPers([] { (void)io_SetInhibitState(IO_INHIBIT_NORMAL, 2); });
  OnPers([] { trk_TextServiceUpdate(false, 4); });
  EXPECT_NE(Endpoint(), nullptr);
  EXPECT_EQ(trk_TextServiceView().listenerInstalled, 1);

  // The pair taken by another registrant: logged, nothing kept.
  OnPers([] {
    trk_TextServiceUpdate(true, 4);
    (void)pd_ServiceRegister(TRK_TEXT_SAP, TRK_TEXT_MFID, TASK_PERS, nullptr, nullptr);
    trk_TextServiceUpdate(false, 5);
  });
  EXPECT_TRUE(tk::Logged(TRK_LOG_TEXT_REGISTER));
  EXPECT_EQ(trk_TextServiceView().handle, 0u);
  OnPers([] { pd_ServiceUnregister(TRK_TEXT_SAP, TRK_TEXT_MFID); });
}

// A session slot's text on a trunked system goes out through this service
// to the configured target (factory: the selected talkgroup) and the
// confirm ends the slot: delivered -> ended; not delivered -> failure 0x100;
// refused before sending (no packet data path) -> failure 0x400; a second
// slot's text while one runs -> failure 0x40, nothing sent for it.
std::vector<std::string> g_slot_heard;
const SessionSlotOps kSlotOps = {
    [](uint32_t v) { g_slot_heard.push_back("started " + TextNum(v)); },
    [](uint32_t v) { g_slot_heard.push_back("progress " + TextNum(v)); },
    [](uint32_t v) { g_slot_heard.push_back("failure " + TextNum(v)); },
    [](uint32_t v) { g_slot_heard.push_back("ended " + TextNum(v)); },
    [](uint32_t v) { g_slot_heard.push_back("repeat " + TextNum(v)); }};

TEST_F(TextServiceTest, ASessionSlotTextOnATrunkedSystem) {
  struct Case {
    const char* name;
    uint32_t cpState;
    int status;  // the confirm's status; -1 none
    std::vector<std::string> heard;
  };
  const Case cases[] = {
      {"delivered", CP_STATE_ALTERNATE, 0, {"ended 0"}},
      {"not delivered", CP_STATE_ALTERNATE, 1, {"failure 256"}},
      {"no packet data path", CP_STATE_RUNNING, -1, {"failure 1024"}},
  };
  OnPers([] {
    trk_ChannelContextTestEdit()->networkType = 3;
    trk_SelectedGroupTestSetSgid({kActiveGroup, 0, 0});
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnCp([&c] { (void)cp_CpStateSet(c.cpState); });
    call_SessionSlotsTestReset(true);
    g_sent.clear();
    g_slot_heard.clear();
    uint8_t slot = SLOT_NONE;
    OnPers([&slot] {
      SessionSlotParams p{};
      p.statusNumber = MSG_STATUS_NONE;
      p.data = "0123";
      slot = call_SessionSlotOpen(0, &kSlotOps, 0, &p, 7, 0);
    });
    ASSERT_LT(slot, CALL_SESSION_SLOTS);
    if (c.status >= 0) {
      ASSERT_EQ(g_sent, (std::vector<TextDatagram>{{0xFEF000 + kActiveGroup, 0, {'0', '1', '2', '3'}}}));
      EXPECT_TRUE(g_slot_heard.empty()) << "nothing before the confirm";
      RunOnTask(TASK_PERS, [&c] { Endpoint()->confirm(sys_StreamNewZeroed(4), static_cast<uint32_t>(c.status)); });
    } else {
      EXPECT_TRUE(g_sent.empty());
    }
    tk::RunFor(5);
    EXPECT_EQ(g_slot_heard, c.heard);
    EXPECT_TRUE(call_SessionSlotFree(slot));
  }
  // Two at once: the second fails busy; the first still ends by its confirm.
  OnCp([] { (void)cp_CpStateSet(CP_STATE_ALTERNATE); });
  call_SessionSlotsTestReset(true);
  g_sent.clear();
  g_slot_heard.clear();
  OnPers([] {
    SessionSlotParams p{};
    p.statusNumber = MSG_STATUS_NONE;
    p.data = "a";
    (void)call_SessionSlotOpen(0, &kSlotOps, 0, &p, 7, 0);
    p.data = "b";
    (void)call_SessionSlotOpen(0, &kSlotOps, 0, &p, 7, 0);
  });
  tk::RunFor(5);
  EXPECT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_slot_heard, (std::vector<std::string>{"failure 64"}));
  RunOnTask(TASK_PERS, [] { Endpoint()->confirm(sys_StreamNewZeroed(4), 0); });
  tk::RunFor(5);
  EXPECT_EQ(g_slot_heard, (std::vector<std::string>{"failure 64", "ended 0"}));
  call_SessionSlotsTestReset(true);
}

}  // namespace text_service_test
