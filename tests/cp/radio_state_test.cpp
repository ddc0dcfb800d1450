// The radio operating state: the leave and enter steps, audio per state,
// signalling requests, digit collection, the sequential tone switches and
// reporter, and identity matching.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "calls/signalling_requests.h"
#include "calls/slots/request_posting.h"
#include "core/bitfield.h"
#include "cp/network/network_context.h"
#include "cp/scan/conv_scan.h"
#include "cp/core/cp_task.h"
#include "cp/core/dsp_intake_test_hooks.h"
#include "cp/core/dsp_intake.h"
#include "cp/core/shared_state.h"
#include "cp/network/burst_sender.h"
#include "pers/pers_cp_services.h"
#include "pers/pers_service_records.h"
#include "pers/status/status_event.h"
#include "core/node_id.h"
#include "radio_hw/dsp_service_slots.h"
#include "radio_hw/seq_tone_config.h"
#include "radio_hw/sibt.h"
#include "tests/cp/seq_tone_fixture.h"
#include "tests/doubles/cp/dsp_row_tap.h"
#include "tests/doubles/cp/radio_state_tap.h"
#include "trunking/cfg_network.h"
#include "tests/cp/signalling_queue.h"
#include "cp/network/signalling_services.h"

namespace {

using Steps = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

Steps g_steps;

// Network 0: type 1, sub-type 0. Network 1: P25 (type 0, sub-type 5); raw
// sub-type 3 makes it the load sub-type.
class RadioStateTest : public SeqToneFixture {
 protected:
  void SetUp() override {
    SeqToneFixture::SetUp();
    g_steps.clear();
    Digits().clear();
  }
  void TearDown() override {
    cp_RadioStateTap(nullptr);
    cp_DspRowTap(nullptr);
    SeqToneFixture::TearDown();
  }
  static void Tap(const char* step) { g_steps.emplace_back(step); }
  static std::vector<Bytes>& Digits() {
    static std::vector<Bytes> v;
    return v;
  }
  static void Consumer(const uint8_t* record) {
    uint32_t n;
    std::memcpy(&n, record, sizeof n);
    Digits().emplace_back(record + sizeof n, record + sizeof n + n);
  }
  // A 0x1809 message: handle, the flags word's slot (bits 24-31) and flags
  // byte (bits 16-23), type, value, options.
  static std::vector<uint8_t> Request(uint32_t handle, uint32_t flags, uint32_t type, uint32_t options,
                                      uint16_t value = 0) {
    std::vector<uint8_t> m(CALL_REQ_BYTES_1809, 0);
    auto* head = reinterpret_cast<TaskMessage*>(m.data());
    head->size = static_cast<uint16_t>(m.size());
    head->id = 0x1809;
    call_RequestHeadPut(m.data(), {handle, static_cast<uint8_t>(flags >> 24), static_cast<uint8_t>(flags >> 16)});
    CallSignallingBody body{};
    body.type = type;
    body.value = value;
    body.options = options;
    call_SignallingBodyPut(m.data() + CALL_REQ_AT_PAYLOAD, CALL_PAYLOAD_1809, body);
    return m;
  }
  void Signal(std::vector<uint8_t> m) {
    OnCp([&m] { cp_SignallingRequest(reinterpret_cast<TaskMessage*>(m.data())); });
  }
  static std::vector<uint8_t> Msg(uint16_t id, std::vector<uint32_t> words) {
    std::vector<uint8_t> m(sizeof(TaskMessage) + 4 * words.size(), 0);
    auto* head = reinterpret_cast<TaskMessage*>(m.data());
    head->size = static_cast<uint16_t>(m.size());
    head->id = id;
    for (size_t i = 0; i < words.size(); ++i) sys_PutBe32(m.data() + sizeof(TaskMessage) + 4 * i, words[i]);
    return m;
  }
  // Moves the state to s as the network context does.
  void Enter(uint32_t s, uint32_t arg = 0) {
    OnCp([s, arg] {
      cp_RadioStateSet(s);
      cp_RadioStateLeave();
      cp_RadioStateEnter(arg);
    });
  }
};

TEST_F(RadioStateTest, StartsWithNoChannelInUse) {
  OnCp([] {
    cp_RadioStateSet(3);
    cp_RadioStateStartup();
  });
  EXPECT_EQ(cp_RadioStateGet(), CP_RADIO_STATE_NONE);
  EXPECT_EQ(cp_RadioStateView().previous, 3u);
}

TEST_F(RadioStateTest, LeaveAndEnterStepsByPreviousAndCurrent) {
  Plug({{{0x11527, 1}, 3}});
  struct Case {
    uint32_t p, c;
    bool load;
    Steps steps;
    Steps services;  // the stand-ins reached
  };
  const Steps null = {"cp_SeqToneCallbacksSet(null)"};
  const std::vector<Case> cases = {
      {7, 1, false, {"io_AnalogSignallingOpen", "io_AnalogSignallingStart"}, {}},
      {0, 1, true, {"io_AnalogSignallingOpen", "io_AnalogSignallingStart"}, {}},
      {1, 1, false, {"io_AnalogSignallingIdle", "io_AnalogSignallingStart"}, {}},
      {1, 0, false, {"io_AnalogSignallingStop", "io_AnalogSignallingRelease", "io_AnalogSignallingIdle"}, {}},
      {1, 6, false, {"io_AnalogSignallingStop", "io_AnalogSignallingRelease", "io_AnalogSignallingIdle"}, {}},
      // The sub-type 2 service's release stops the call services' current
      // request; its start resets the status buffer and frame.
      {0, 2, false, {}, {"queue request stopped", "status reset"}},
      {2, 2, false, {}, {"status reset"}},
      {2, 3, false, {"cp_SeqToneCallbacksSet(report)"}, {"queue request stopped"}},
      {3, 5, true, {"cp_SeqToneCallbacksSet(null)", "cp_SeqToneCallbacksSet(reporter)"}, {}},
      {3, 5, false, null, {}},
      {5, 0, true, {}, {}},
      {5, 0, false, {"cp_SeqToneCallbacksSet(null)", "dsp_Cmd132(0)"}, {}},
      {5, 5, true, {"cp_SeqToneCallbacksSet(reporter)"}, {}},
      {4, 7, false, {}, {}},  // the code sender's leave does nothing
      {6, 4, false, {}, {}},
      {7, 0, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p << " -> " << c.c << (c.load ? " load" : ""));
    OnCp([&c] { cp_PendingChannelSet(1, c.load ? 1 : 0); });
    OnCp([] { cp_RadioStateSet(7); });
    Enter(c.p);  // the previous state really entered
    g_steps.clear();
    OnCp([] { sigq::StartWaiting(); });  // the call services' current request
    const uint32_t refreshes = pers_StatusModuleView().refreshes;
    cp_RadioStateTap(Tap);
    Enter(c.c, 3);
    cp_RadioStateTap(nullptr);
    EXPECT_EQ(g_steps, c.steps);
    Steps services;
    if (sigq::Stopped()) services.emplace_back("queue request stopped");
    OnCp([] { call_DigitSequencerReset(); });
    if (pers_StatusModuleView().refreshes != refreshes) services.emplace_back("status reset");
    EXPECT_EQ(services, c.services);
    EXPECT_EQ(cp_RadioStateView().previous, c.p);
    Enter(7);  // leave whatever was entered
  }
}

TEST_F(RadioStateTest, InvalidStatesStopTheRadio) {
  OnCp([] {
    cp_RadioStateSet(6);
    cp_RadioStateCheck();  // a configured sub-type passes
  });
  // One stop per machine: a stopped machine runs nothing more.
  struct Case {
    const char* name;
    void (*fn)();
    uint32_t info1;
  };
  const Case cases[] = {
      {"check", [] { cp_RadioStateCheck(); }, 8},
      {"enter", [] { cp_RadioStateEnter(0); }, 8},
      {"audio", [] { cp_RadioStateAudioRequest(); }, 8},
      {"activity", [] { cp_RadioStateActivity(0); }, 8},
      {"channel apply", [] { (void)cp_RadioStateChannelApply(); }, 8},
      {"leave",
       [] {
         cp_RadioStateSet(0);
         cp_RadioStateLeave();
       },
       8},
      {"sub-type parameters",
       [] {
         CpSubtypeParams p{};
         p.subtype = 9;
         cp_SubtypeParamsApply(&p);
       },
       9},
      {"state 1 without a pending channel",
       [] {
         cp_RadioStateSet(1);
         cp_RadioStateEnter(0);
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    static void (*fn)();
    fn = c.fn;
    OnCp([] { cp_RadioStateSet(8); });
    EXPECT_FATAL(OnCp([] { fn(); }), c.info1, 0u);
  }
  TearDown();
  SetUp();
}

TEST_F(RadioStateTest, AudioPerState) {
  for (uint32_t s = 0; s <= 7; ++s) {
    SCOPED_TRACE(s);
    OnCp([s] {
      ioapas_ReleaseAllServices();
      cp_RadioStateSet(s);
      cp_RadioStateAudioRequest();
    });
    EXPECT_EQ(ioapas_IsServiceRequested(9), s == 3);
    EXPECT_EQ(ioapas_IsServiceRequested(6), s == 1);
  }
  // Restoring state 1 ends a digit collection (event 11) on the CP task;
  // opening the audio does not.
  cp_CpStateSet(CP_STATE_RUNNING);
  static std::vector<uint32_t> events;
  events.clear();
  cp_DspRowTap([](uint32_t ev, const char*, uint32_t, const uint8_t*, uint32_t) { events.push_back(ev); });
  OnCp([] {
    cp_RadioStateSet(1);
    cp_RadioStateAudioOpen();
  });
  tk::RunFor(5);
  EXPECT_TRUE(events.empty());
  OnCp([] { cp_RadioStateAudioRestore(); });
  tk::RunFor(5);
  EXPECT_EQ(events, (std::vector<uint32_t>{11}));
  events.clear();
  OnCp([] {
    cp_RadioStateSet(3);
    cp_RadioStateAudioRestore();
  });
  tk::RunFor(5);
  EXPECT_TRUE(events.empty());
}

TEST_F(RadioStateTest, SignallingRequestPacksTheOptionWord) {
  struct Case {
    uint32_t flags, options;
    uint16_t word;
  };
  const Case cases[] = {
      {0, 7u << 9, 7u << 7},   {0, 1u << 12, 1u << 10}, {1u << 22, 0, 1u << 11},
      {1u << 23, 0, 1u << 12}, {0, 1u << 14, 1u << 13}, {0, 1u << 13, 1u << 14},
      {0, 1u << 15, 1u << 15}, {0, 0x1FFu, 0},          {0xFF3FFFFFu, 0xFFFF0000u, 0},
  };
  OnCp([] { cp_RadioStateSet(0); });
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flags << " " << c.options);
    Signal(Request(0x55, c.flags, 3, c.options));
    EXPECT_EQ(cp_RadioStateView().last_request.option_word, c.word);
  }
  Signal(Request(0x55, 0, 3, 0xA5C30000u, 0x0102));
  const CpSignallingRequest r = cp_RadioStateView().last_request;
  EXPECT_EQ(r.option_a, 0xA5);
  EXPECT_EQ(r.option_b, 0xC3);
  EXPECT_EQ(r.value, 0x0102);
  EXPECT_EQ(r.handle, 0x55u);
  EXPECT_EQ(r.type, 3u);
}

// The signalling client answers the request's slot (its client code) to the
// PERS task: a refusal with its bits (0x0C0A), the start (0x0C0B), the end
// (0x0C09) and a flush (0x0C0A with 0x100), so no slot waits for its
// supervision's fatal stop.
TEST_F(RadioStateTest, SignallingClientAnswersTheRequestSlot) {
  const auto answers = [] {
    std::vector<std::pair<uint16_t, Bytes>> out;
    for (const auto& [id, body] : Bodies())
      if (id == 0x0C09 || id == 0x0C0A || id == 0x0C0B) out.emplace_back(id, body);
    Bodies().clear();
    return out;
  };
  using Seen = std::vector<std::pair<uint16_t, Bytes>>;
  OnCp([] { cp_RadioStateSet(0); });
  Bodies().clear();
  Signal(Request(7, 0x05000000u, 3, 0));  // no channel in use: refused (0x400)
  EXPECT_EQ(answers(), (Seen{{0x0C0A, {5, 0, 0, 0, 0x00, 0x04, 0, 0}}}));
  struct Case {
    uint32_t slot, value;
    Seen want;
  };
  const Case cases[] = {
      {1, 0, {{0x0C0B, {6, 0, 0, 0}}}},
      {2, 0, {{0x0C09, {6, 0, 0, 0}}}},
      {3, 0, {{0x0C0A, {6, 0, 0, 0, 0x00, 0x01, 0, 0}}}},
      {0, 0x40, {{0x0C0A, {6, 0, 0, 0, 0x40, 0, 0, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    // A request of code 6 parsed (its client entry registered), then the
    // request layer's report in the case's slot.
    OnCp([&c] {
      CpSignallingRequest r{};
      const std::vector<uint8_t> m = Request(8, 0x06000000u, 3, 0);
      ASSERT_TRUE(cp_SignallingRequestParse(reinterpret_cast<const TaskMessage*>(m.data()), &r));
      ConvRequest q{};
      q.client = r.index;
      cp_ConvClientTell(&q, c.slot, c.value, true);
    });
    EXPECT_EQ(answers(), c.want);
  }
}

TEST_F(RadioStateTest, SignallingRequestRoutesByState) {
  Plug({{{0x11527, 1}, 3}});
  OnCp([] { cp_PendingChannelSet(1, 0); });
  struct Case {
    uint32_t state, type;
    const char* step;  // the radio state's step, or a stand-in reached
  };
  const Case cases[] = {
      {0, 3, "cp_ConvRequestReply"},        {3, 15, "cp_ConvRequestReply"},      {5, 14, "cp_ConvRequestReply"},
      {6, 3, "cp_ConvRequestReply"},        {7, 15, "cp_ConvRequestReply"},      {5, 15, "cp_SeqToneSend"},
      {1, 8, "io_AnalogSignallingRequest"}, {2, 3, "sub-type 2 sequence"},
      // State 4 reaches the in-band code sender: burst_sender_test.
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.state << " type " << c.type);
    OnCp([&c] { cp_RadioStateSet(c.state); });
    g_steps.clear();
    Refusals().clear();
    cp_RadioStateTap(Tap);
    Signal(Request(7, 0x05000000u, c.type, 0));
    cp_RadioStateTap(nullptr);
    Steps seen = g_steps;
    // The sub-type 2 service took the request: its sequence started, or
    // answered when its codeplug list gives no codes.
    bool subtype2 = cp_SignallingServicesView().busy[CP_SERVICE_SUBTYPE2] != 0;
    for (const auto& r : Refusals()) subtype2 = subtype2 || r.request.activity_kind == CP_OP_SEQUENCE;
    if (subtype2) seen.emplace_back("sub-type 2 sequence");
    EXPECT_EQ(seen, Steps{c.step});
    if (std::string(c.step) == "cp_ConvRequestReply") {
      // (requester index, handle, 2, 0, 0, 0, 0x400) as the failure listener sees it.
      ASSERT_EQ(Refusals().size(), 1u);
      EXPECT_EQ(Refusals()[0].request.kind, 7u);
      EXPECT_EQ(Refusals()[0].request.client, cp_RadioStateView().last_request.index);
      EXPECT_EQ(Refusals()[0].request.type, 2u);
      EXPECT_EQ(Refusals()[0].request.activity_kind, 0u);
      EXPECT_EQ(Refusals()[0].bits, CP_REFUSE_STATE);
    }
  }
  // State 1's service took the request: a type 8 request sends no tones.
  OnCp([] { cp_RadioStateSet(1); });
  Refusals().clear();
  Signal(Request(7, 0, 8, 0));
  ASSERT_EQ(Refusals().size(), 1u);
  EXPECT_EQ(Refusals()[0].request.kind, 7u);
  EXPECT_EQ(Refusals()[0].bits, 0x800u);
  OnCp([] { cp_RadioStateSet(8); });
  EXPECT_FATAL(Signal(Request(7, 0, 3, 0)), 8u, 0u);
  TearDown();  // a fresh machine for the fixture's own tear-down
  SetUp();
}

TEST_F(RadioStateTest, InbandToneRequestStartsActivityKindSeven) {
  SibtConfig cfg{};
  cfg.enable = 5;
  cfg.encoder_frequency = 9;
  OnCp([&cfg] {
    sig_SibtSetConfig(&cfg);
    cp_RadioStateSet(0);
  });
  struct Case {
    uint32_t flags, options;
    uint16_t selector, word;
    uint8_t b22, b23;
  };
  for (const Case c : {Case{1u << 22, 1u << 9, 1, 9, 1, 0}, Case{1u << 23, 0, 0, 5, 0, 1},
                       Case{0, 1u << 13, 0, 0, 0, 0}, Case{0, 1u << 9 | 1u << 13, 1, 9, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flags << " " << c.options);
    Starts().clear();
    Signal(Request(0x77, c.flags, 10, c.options));
    ASSERT_EQ(Starts().size(), 1u);
    const ConvRequest& op = Starts()[0];
    EXPECT_EQ(op.kind, 0x77u);
    EXPECT_EQ(op.type, 2u);
    EXPECT_EQ(op.activity_kind, 7u);
    EXPECT_EQ(op.start_delay_ms, c.selector);
    EXPECT_EQ(op.end_delay_ms, c.word);
    EXPECT_EQ(op.no_check, c.b22);
    EXPECT_EQ(op.flag_c, c.b23);
  }
}

TEST_F(RadioStateTest, AnalogStatusRequestOnlyInStateOne) {
  OnCp([] { cp_PendingChannelSet(1, 0); });
  auto m = Msg(0x180c, {1, 0x4242});
  OnCp([] { cp_RadioStateSet(5); });
  OnCp([&m] { cp_AnalogStatusRequest(reinterpret_cast<TaskMessage*>(m.data())); });
  EXPECT_TRUE(tk::Logged(CP_LOG_STATUS_DROPPED));
  EXPECT_TRUE(Refusals().empty());
  // In state 1 the empty text sends no tones: handed on with 0x800.
  OnCp([] { cp_RadioStateSet(1); });
  OnCp([&m] { cp_AnalogStatusRequest(reinterpret_cast<TaskMessage*>(m.data())); });
  ASSERT_EQ(Refusals().size(), 1u);
  EXPECT_EQ(Refusals()[0].request.kind, 0x4242u);
  EXPECT_EQ(Refusals()[0].bits, 0x800u);
}

TEST_F(RadioStateTest, DigitCollection) {
  cp_DigitConsumerPost(Consumer);
  tk::RunFor(5);
  // Length 3: the fourth digit is appended and all four go at once.
  OnCp([] {
    cp_RadioStateSet(7);
    cp_DigitCollectLengthSet(3);
    for (uint8_t d : {1, 2, 3, 4}) cp_DigitInput(d);
  });
  EXPECT_EQ(Digits(), (std::vector<Bytes>{{1, 2, 3, 4}}));
  // The terminator appends 16.
  OnCp([] {
    cp_DigitInput(7);
    cp_DigitTerminator();
  });
  EXPECT_EQ(Digits().back(), (Bytes{7, 16}));
  // Outside state 1 the timer runs 4 ms and delivers what was collected.
  OnCp([] { cp_DigitInput(5); });
  EXPECT_LE(cp_RadioStateView().digit_timer_ms, 20u);
  tk::RunFor(30);
  EXPECT_EQ(Digits().back(), (Bytes{5}));
  // State 1 with tone lengths 300 and 500: (3 + 1) x 500 + 4 = 2004 ms.
  OnCp([] {
    sig_SeqSetDurations(300, 500);
    cp_RadioStateSet(1);
    cp_DigitInput(9);
  });
  EXPECT_GE(cp_RadioStateView().digit_timer_ms, 2004u);
  EXPECT_LE(cp_RadioStateView().digit_timer_ms, 2020u);
  tk::RunFor(1900);
  EXPECT_EQ(Digits().back(), (Bytes{5}));
  tk::RunFor(200);
  EXPECT_EQ(Digits().back(), (Bytes{9}));
  // Length 0 switches the collection off.
  OnCp([] {
    cp_DigitCollectLengthSet(0);
    cp_DigitInput(1);
  });
  EXPECT_EQ(cp_RadioStateView().digit_count, 0u);
}

TEST_F(RadioStateTest, DspDigitIsCollectedOnce) {
  Plug({});
  cp_CpStateSet(CP_STATE_RUNNING);
  OnCp([] { cp_PendingChannelSet(1, 0); });
  Enter(1);  // the sequential tone module of sub-type 1 takes the same events
  cp_DigitConsumerPost(Consumer);
  OnCp([] { cp_DigitCollectLengthSet(3); });
  const uint8_t digit[2] = {0, 5};
  board_DspInjectUnsolicited(10, digit, 2);
  tk::RunFor(2);
  EXPECT_EQ(cp_RadioStateView().digit_count, 1u);
  const uint8_t end[2] = {0, 0};
  board_DspInjectUnsolicited(11, end, 2);
  tk::RunFor(2);
  EXPECT_EQ(Digits(), (std::vector<Bytes>{{5, 16}}));
  Enter(7);
}

TEST_F(RadioStateTest, LengthMessageIsBoundedAndSetsBothToneLengths) {
  auto m = Msg(0x1810, {0, 70, 13});
  OnCp([&m] { cp_OnDigitLengthMessage(reinterpret_cast<TaskMessage*>(m.data())); });
  EXPECT_TRUE(tk::Logged(CP_LOG_DIGIT_LENGTH));
  EXPECT_EQ(cp_RadioStateView().digit_length, CP_DIGITS_MAX);
  EXPECT_EQ(Item(66, 0), (Bytes{0, 70}));
  EXPECT_EQ(Item(66, 1), (Bytes{0, 70}));
  cp_DigitConsumerPost(Consumer);
  OnCp([] {
    for (uint8_t d = 0; d < 13; ++d) cp_DigitInput(d);
  });
  ASSERT_EQ(Digits().size(), 1u);
  EXPECT_EQ(Digits()[0].size(), 13u) << "twelve collected, the thirteenth delivers";
}

TEST_F(RadioStateTest, SwitchingTheSequentialToneDecoder) {
  // Network 0 of sub-type 3 (type 1, raw 3); network 1 the load sub-type.
  Plug({{{0x11527, 0}, 3}, {{0x11527, 1}, 3}});
  enum Net { kNone, kSub3, kLoad, kOther };
  struct Case {
    bool set;
    Net net;
    bool scanning;
    uint16_t event;  // 0: nothing
    bool after;      // the flag afterwards
  };
  const Case cases[] = {
      {false, kNone, false, 0, false},
      {false, kSub3, false, CP_EVT_SEQ_ON, true},
      {false, kLoad, false, CP_EVT_SEQ_ON, true},
      {false, kOther, false, CP_EVT_SEQ_REFUSED, false},
      {false, kSub3, true, CP_EVT_SEQ_REFUSED, false},
      {true, kNone, false, 0, true},
      {true, kSub3, false, CP_EVT_SEQ_OFF, false},
      {true, kLoad, false, CP_EVT_SEQ_OFF, false},
      {true, kOther, false, CP_EVT_SEQ_REFUSED, true},
      {true, kLoad, true, CP_EVT_SEQ_REFUSED, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.set << " net " << c.net << " scanning " << c.scanning);
    if (c.net == kOther) Plug({{{0x11527, 1}, 3}});  // network 0 back to sub-type 0
    cp_ConvScanTestStateSet(c.scanning ? 1 : 0);  // a conventional scan runs
    OnCp([&c] {
      cp_SeqToneEnable(c.set ? 1 : 0);
      cp_PendingChannelSet(c.net == kNone ? 0 : 1, c.net == kLoad ? 1 : 0);
    });
    Events().clear();
    cp_SeqToneTogglePost();
    tk::RunFor(5);
    EXPECT_EQ(Events(), c.event == 0 ? std::vector<uint16_t>{} : std::vector<uint16_t>{c.event});
    EXPECT_EQ(cp_SeqToneEnabled(), c.after ? 1 : 0);
    if (c.net == kOther) Plug({{{0x11527, 0}, 3}, {{0x11527, 1}, 3}});
  }
  cp_ConvScanTestStateSet(0);
  // Force on: no checks.
  OnCp([] {
    cp_SeqToneEnable(0);
    cp_PendingChannelSet(0, 0);
  });
  Events().clear();
  cp_SeqToneForceOnPost();
  tk::RunFor(5);
  EXPECT_EQ(Events(), (std::vector<uint16_t>{CP_EVT_SEQ_ON}));
  EXPECT_EQ(cp_SeqToneEnabled(), 1);
}

// The call tone hook, on and off, for the pending network of type 3 and of
// another type: only type 3 loads the module (DSP 132 with 1 in state 5);
// off always removes it (DSP 132 with 0).
TEST_F(RadioStateTest, HookLoadsTheTrunkedNetworksParameters) {
  struct Case {
    uint32_t type;
    uint8_t loaded;
    Bytes on;  // DSP 132's item at the hook's on
  };
  for (const Case& c : {Case{2, 0, {}}, Case{3, 1, {0, 1}}}) {
    SCOPED_TRACE(c.type);
    Plug({{{0x1C800, 1}, c.type}, {{0x11523, 1}, 0}, {{0x12501, 0}, 1}});
    OnCp([] {
      cp_PendingChannelSet(1, 1);
      cp_RadioStateSet(5);
    });
    board_DspClearLogs();
    cp_SeqToneHookPost(1);
    tk::RunFor(5);
    EXPECT_EQ(cp_SeqToneWorkingGet()->params.table_loaded, c.loaded);
    EXPECT_EQ(Item(132), c.on) << "state 5: host detection";
    board_DspClearLogs();
    cp_SeqToneHookPost(0);
    tk::RunFor(5);
    EXPECT_EQ(Item(132), (Bytes{0, 0}));
  }
}

TEST_F(RadioStateTest, ReporterAndEventReport) {
  OnCp([] { cp_PendingChannelSet(1, 0x0102); });
  OnCp([] { cp_NetworkLastBuiltSet(0x0304, 0, 0); });
  // Without a predicate nothing is reported and the alias flag drops again.
  OnCp([] { cp_SeqToneReporter(2); });
  tk::RunFor(5);
  EXPECT_EQ(Count(CP_MSG_SEQ_REPORT), 0u);
  EXPECT_EQ(cp_SharedStateGet()->AliasPending, 0);
  OnCp([] { cp_SeqTonePredicateSet([]() -> uint32_t { return 0; }); });
  OnCp([] { cp_SeqToneReporter(2); });
  tk::RunFor(5);
  EXPECT_EQ(Count(CP_MSG_SEQ_REPORT), 0u);
  OnCp([] {
    cp_SeqTonePredicateSet([]() -> uint32_t { return 1; });
    cp_SharedStateModify()->NetFlag = 1;
  });
  struct Case {
    uint32_t arg, code;
  };
  for (const Case c : {Case{2, 3}, Case{3, 0}, Case{1, 2}, Case{9, 1}}) {
    SCOPED_TRACE(c.arg);
    OnCp([c] { cp_SeqToneReporter(c.arg); });
    tk::RunFor(5);
    Bytes want(CP_SEQ_REPORT_BYTES - sizeof(TaskMessage), 0);
    uint8_t* b = want.data() - sizeof(TaskMessage);  // offsets of the whole message
    sys_PutBe32(b + 8, 0x0304);
    sys_PutBe16(b + 12, 0x0102);
    sys_PutBe32(b + 16, 2);
    sys_PutBe32(b + 20, c.code);
    sys_PutBe32(b + 68, 1);
    EXPECT_EQ(Body(CP_MSG_SEQ_REPORT), want);
  }
  EXPECT_EQ(cp_SharedStateGet()->AliasPending, 1);
  // Each report also posts the status event (category 27, code 0) that the
  // PERS task builds and queues to itself.
  EXPECT_EQ(Count(PERS_MSG_STATUS_EVENT), 4u);
  Bytes event(PERS_STATUS_EVENT_SIZE - sizeof(TaskMessage), 0);
  uint8_t* e = event.data() - sizeof(TaskMessage);
  e[8] = sys_LocalNodeId();
  e[10] = sys_LocalNodeId();
  e[11] = sys_LocalPortId();
  sys_PutBe32(e + 12, 27);
  EXPECT_EQ(Body(PERS_MSG_STATUS_EVENT), event);
  // The report needs a pending channel and the decoder's reporting flag.
  const uint32_t before = Count(CP_MSG_SEQ_REPORT);
  OnCp([] { cp_SeqToneEnable(0); });
  OnCp([] { cp_SeqToneEventReport(1); });
  OnCp([] {
    cp_SeqToneEnable(1);
    cp_PendingChannelSet(0, 0);
    cp_SeqToneEventReport(1);
  });
  tk::RunFor(5);
  EXPECT_EQ(Count(CP_MSG_SEQ_REPORT), before);
}

// A tone sequence holds the scan's hang timer and lets it go again; it never
// suspends the scan (no 0x0C1A/0x0C1B).
TEST_F(RadioStateTest, ScanPauseCallback) {
  cp_ConvScanTestReset();
  cp_ConvScanTestStateSet(0);
  OnCp([] { cp_ScanPauseCallback(1); });
  EXPECT_EQ(cp_ConvScanHangHoldGet(), 0) << "no scan: no hold";
  cp_ConvScanTestStateSet(7);  // a conventional scan runs
  OnCp([] { cp_ScanPauseCallback(1); });
  EXPECT_EQ(cp_ConvScanHangHoldGet(), 1);
  EXPECT_EQ(cp_ConvScanSuspendedGet(), 0);
  OnCp([] { cp_ScanPauseCallback(0); });
  EXPECT_EQ(cp_ConvScanHangHoldGet(), 0);
  const ConvScanTrace& t = *cp_ConvScanTestTrace();
  for (uint32_t i = 0; i < t.count; ++i) EXPECT_STRNE(t.log[i].op, "event") << "no event raised";
  cp_ConvScanTestStateSet(0);
}

TEST_F(RadioStateTest, SubtypeParametersGoToTheirService) {
  pers_StatusModuleTestReset();
  Plug({{{0x11527, 1}, 3}});
  OnCp([] { cp_PendingChannelSet(1, 1); });
  CpSubtypeParams p{};
  p.subtype = 1;
  p.seq.length_a = 90;
  p.seq.length_b = 110;
  OnCp([&p] { cp_SubtypeParamsApply(&p); });
  EXPECT_EQ(sig_SeqLongerLength(), 110) << "sub-type 1: the analog signalling settings";
  p = CpSubtypeParams{};
  p.subtype = 3;
  OnCp([&p] { cp_SubtypeParamsApply(&p); });
  EXPECT_EQ(cp_SeqToneDecoderView().compensation, 40) << "sub-type 3: DSP detection";
  p.subtype = 5;
  board_DspClearLogs();
  OnCp([&p] { cp_SubtypeParamsApply(&p); });
  EXPECT_EQ(cp_SeqToneDecoderView().compensation, 0) << "the load sub-type: host detection";
  EXPECT_EQ(Item(132), (Bytes{0, 1}));
  OnCp([] { cp_PendingChannelSet(1, 0); });
  board_DspClearLogs();
  OnCp([&p] { cp_SubtypeParamsApply(&p); });
  EXPECT_TRUE(Sent(132).empty()) << "sub-type 5 of another network: nothing";
  for (uint32_t sub : {2u, 4u, 0u, 6u, 7u}) {
    p.subtype = sub;
    OnCp([&p] { cp_SubtypeParamsApply(&p); });
  }
  EXPECT_EQ(pers_StatusModuleView().areas, 1u) << "sub-type 2: the status service";
  EXPECT_EQ(pers_StatusModuleView().accepted + pers_StatusModuleView().sequences, 0u);
  EXPECT_EQ(cp_CodeSenderView().frequency, CP_SIBT_FREQUENCY_DEFAULT) << "sub-type 4: the code sender's settings";
}

TEST_F(RadioStateTest, NetworkLookupsAndSettings) {
  Plug({{{0x11527, 0}, 3},
        {{0x11529, 0}, 30},
        {{0x1152A, 0}, 5},
        {{0x11546, 0}, 7},
        {{0x11505, 0}, 1},
        {{0x11506, 1}, 1},
        {{0x11527, 1}, 3}});
  EXPECT_EQ(cfg_GetNetworkType(0), 1);
  EXPECT_EQ(cfg_GetNetworkType(1), 0);
  EXPECT_EQ(cfg_GetNetworkSubtype(0), 3u) << "type 1: the field";
  EXPECT_EQ(cfg_GetNetworkSubtype(1), 5u) << "P25: 5";
  EXPECT_EQ(cfg_GetNetworkSubtypeRaw(1), 3u);
  EXPECT_EQ(cfg_GetChannelNetworkType(1), 0);
  EXPECT_EQ(cfg_GetChannelNetworkType(3), CFG_NONE) << "no channel 3";
  EXPECT_EQ(cfg_GetEntryChannel(1), 1);
  EXPECT_EQ(cfg_GetEntryNetwork(1), 1);
  EXPECT_EQ(cp_NetTxTimeoutGet(0), 30);
  EXPECT_EQ(cp_NetTxLockoutGet(0), 5);
  EXPECT_EQ(cp_NetTxIntervalGet(0), 7);
  EXPECT_EQ(cp_NetSubtypeFlagGet(0), 1);
  EXPECT_EQ(cp_NetTxTimeoutEnabledGet(0), 0);
  EXPECT_EQ(cp_NetTxTimeoutEnabledGet(1), 1);
  OnCp([] { cp_PendingChannelSet(1, 1); });
  EXPECT_EQ(cp_PendingIsLoadSubtype(), 1u);
  OnCp([] { cp_PendingChannelSet(1, 0); });
  EXPECT_EQ(cp_PendingIsLoadSubtype(), 0u);
  OnCp([] { cp_PendingChannelSet(0, 1); });
  EXPECT_EQ(cp_PendingIsLoadSubtype(), 0u);
  uint16_t network = 0;
  EXPECT_EQ(cp_PendingChannelGet(&network), 0u);
  EXPECT_EQ(network, CP_NO_PENDING);
}

TEST_F(RadioStateTest, IdentityMatchWithWildCards) {
  struct Case {
    const char* own;
    const char* record;
    uint32_t match;
    uint8_t wildcard, all;
  };
  const Case cases[] = {
      {"12345678", "1234*678", 1, 1, 0}, {"12345678", "12345678", 1, 0, 0}, {"12345678", "********", 1, 1, 1},
      {"87654321", "********", 1, 1, 1}, {"12345678", "12345679", 0, 0, 0}, {"1234*678", "12345678", 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    msg_DataPathTestOwnAddressSet(c.own);
    uint8_t wildcard = 9;
    EXPECT_EQ(cp_IdentityMatch(c.record, &wildcard), c.match);
    EXPECT_EQ(wildcard, c.wildcard);
    if (c.match != 0) {
      EXPECT_STREQ(cp_RadioStateView().identity, c.record);
      EXPECT_EQ(cp_RadioStateView().all_wildcard, c.all);
    }
  }
}

}  // namespace
