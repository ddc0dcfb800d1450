// The analog signalling services: code sequences and status requests of the
// profile and sub-type 2 services, their completions, method tables and hold
// timer, and the conventional channel's step re-run.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "calls/signalling_requests.h"
#include "calls/slots/request_posting.h"
#include "core/bitfield.h"
#include "core/task.h"
#include "cp/audio/audio_clients.h"
#include "cp/audio/audio_profiles.h"
#include "cp/network/service_block.h"
#include "cp/network/signalling_services.h"
#include "pers/status/status_module.h"
#include "platform/board/dsp_model.h"
#include "tests/cp/conv_fixture.h"
#include "tests/cp/seq_tone_fixture.h"
#include "tests/cp/signalling_queue.h"
#include "tests/doubles/cp/conv_start_tap.h"

namespace {

using Strings = std::vector<std::string>;

// The status module's steps taken so far, by name (each once per count).
Strings StatusSteps() {
  const PersStatusModuleView v = pers_StatusModuleView();
  Strings out;
  const std::pair<const char*, uint32_t> steps[] = {{"pers_StatusRequestAccept", v.accepted},
                                                    {"pers_StatusNotify", v.notified},
                                                    {"pers_StatusSequenceReport", v.sequences},
                                                    {"pers_StatusSubtype2Set", v.areas}};
  for (const auto& [name, count] : steps) out.insert(out.end(), count, name);
  return out;
}

struct Started {
  ConvRequest request;
  ConvCompletionFn done;
};
std::vector<Started> g_started;

class SignallingServicesTest : public SeqToneFixture {
 protected:
  void SetUp() override {
    SeqToneFixture::SetUp();
    // The start tap keeps requests from the layer, so their client entries
    // are never freed: each test starts with a free table.
    OnCp([] {
      cp_ConvRequestsTestReset();
      cp_ConvFailureListenerSet([](const ConvRequest* r, uint32_t bits) { Refusals().push_back({*r, bits}); });
    });
    g_started.clear();
    cp_ConvStartTap([](const ConvRequest* r, ConvCompletionFn done, uint32_t) { g_started.push_back({*r, done}); });
    OnCp([] { call_DigitSequencerReset(); });  // the call services' queue idle
    pers_StatusModuleTestReset();
    ApplyParams();
  }
  // Profile timings 300/400 ms and hold 20 ms; sub-type 2 timings 500/600.
  void ApplyParams() {
    NetProfile p{};
    p.present = 1;
    p.f14800 = 11;
    p.f14801 = 12;
    p.f14802 = 13;
    p.f14804 = 14;
    p.radio_3604 = 15;
    p.f14803 = 300;
    p.f14805 = 400;
    p.f14806 = 20;
    Subtype2Params s{};
    const uint16_t values[7] = {21, 22, 23, 500, 600, 26, 24};
    std::memcpy(s.values, values, sizeof values);
    s.radio_value = 25;
    s.flag_f07 = 1;
    OnCp([p, s] {
      cp_NetProfileApply(&p);
      cp_Subtype2ParamsApply(&s);
    });
  }
  void TearDown() override {
    cp_ConvStartTap(nullptr);
    SeqToneFixture::TearDown();
  }

  // A 0x180b message: handle 0x77, the flags word's slot and flags byte
  // (code 5, bits 22/23), type, value. Without a text the message itself is
  // handled; a text (which only the CP task's own callers give) goes into
  // the record parsed from it.
  void ProfileSend(uint32_t type, const char* text, uint32_t flags = 0x05C00000u, uint16_t value = 0) {
    std::vector<uint8_t> raw(CALL_REQ_BYTES_180B, 0);
    auto* m = reinterpret_cast<TaskMessage*>(raw.data());
    m->size = static_cast<uint16_t>(raw.size());
    m->id = CP_MSG_PROFILE_SEND;
    call_RequestHeadPut(raw.data(), {0x77, static_cast<uint8_t>(flags >> 24), static_cast<uint8_t>(flags >> 16)});
    CallSignallingBody body{};
    body.type = type;
    body.value = value;
    call_SignallingBodyPut(raw.data() + CALL_REQ_AT_PAYLOAD, CALL_PAYLOAD_180B, body);
    if (text == nullptr) {
      OnCp([m] { cp_ProfileSignallingSend(m); });
      return;
    }
    OnCp([m, text] {
      CpSignallingRequest r{};
      ASSERT_TRUE(cp_SignallingRequestParse(m, &r));
      r.text = text;
      cp_ProfileSignallingRequest(&r);
    });
  }
  void Subtype2Send(uint32_t type, const char* text, uint16_t option_word = 0x1800, uint16_t value = 0) {
    CpSignallingRequest r{};
    r.index = 3;
    r.value = value;
    r.handle = 0x88;
    r.type = type;
    r.text = text;
    r.option_word = option_word;
    OnCp([r] { cp_Subtype2SignallingSend(&r); });
  }
  void Send(uint32_t service, const char* text, uint16_t value = 0) {
    if (service == CP_SERVICE_PROFILE) {
      ProfileSend(3, text, 0x05C00000u, value);
    } else {
      Subtype2Send(3, text, 0x1800, value);
    }
  }
  static std::vector<uint32_t> Codes(uint32_t service) {
    const SignallingServicesView v = cp_SignallingServicesView();
    return {v.sequence[service].codes, v.sequence[service].codes + v.sequence[service].count};
  }
  static std::vector<uint32_t> Kinds(uint32_t service) {
    const SignallingServicesView v = cp_SignallingServicesView();
    return {v.sequence[service].kinds, v.sequence[service].kinds + v.sequence[service].count};
  }
};

TEST_F(SignallingServicesTest, CodeSequencesBySource) {
  const std::string thirty_three(33, '5');
  struct Case {
    const char* name;
    const char* text;  // null: the codeplug list the request's value names
    uint16_t value;    // the request's value: a profile key record (0x144)
    uint32_t field;
    std::vector<uint32_t> list;
    std::vector<uint32_t> codes;
    std::vector<uint32_t> kinds;
    uint32_t reply;  // 0: the sequence starts
  };
  const std::vector<Case> cases = {
      {"text", "12", 0, 0, {}, {1, 2}, {2, 0}, 0},
      {"unknown characters are gaps", "1?#", 0, 0, {}, {1, 16, 14}, {2, 4, 1}, 0},
      {"all unknown: gaps only", "??", 0, 0, {}, {16, 16}, {4, 4}, 0},
      {"33 codes: the first 32",
       thirty_three.c_str(),
       0,
       0,
       {},
       std::vector<uint32_t>(32, 5),
       [] {
         std::vector<uint32_t> k(32, 0);
         k[0] = 2;
         return k;
       }(),
       0},
      {"list 0x14402 of record 0", nullptr, 0, 0x14402, {16, 5, 6, 7}, {16, 5, 6, 7}, {4, 2, 0, 0}, 0},
      {"list 0x14402 of record 1", nullptr, 1, 0x14402, {5, 16, 6}, {5, 16, 6}, {2, 4, 0}, 0},
      {"empty list", nullptr, 0, 0x14402, {}, {}, {}, CP_SIGNAL_EMPTY},
      {"empty text", "", 0, 0, {}, {}, {}, CP_SIGNAL_EMPTY},
      {"a value past the profile key records: unreadable", nullptr, 2, 0x14402, {5}, {}, {}, CP_SIGNAL_UNREADABLE},
  };
  for (uint32_t service : {CP_SERVICE_PROFILE, CP_SERVICE_SUBTYPE2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "service " << service << ": " << c.name);
      // Table 0x144 holds records 0 and 1; the case's list is record value's
      // (record 1 of the last case, whose value names no record).
      if (c.field != 0) Plug({}, {{{c.field, 0}, c.list}, {{c.field, 1}, c.list}}, {{0x44, 2}});
      OnCp([] { cp_SignallingServicesTestReset(); });
      ApplyParams();
      g_started.clear();
      Refusals().clear();
      Send(service, c.text, c.value);
      EXPECT_EQ(tk::LogCount(CP_LOG_SIGNAL_CODES_CUT), c.codes.size() == 32 ? 1u : 0u);
      tk::ClearLogs();
      if (c.reply != 0) {
        EXPECT_TRUE(g_started.empty());
        ASSERT_EQ(Refusals().size(), 1u);
        EXPECT_EQ(Refusals()[0].bits, c.reply);
        EXPECT_EQ(Refusals()[0].request.activity_kind, CP_OP_SEQUENCE);
        EXPECT_EQ(cp_SignallingServicesView().in_flight[service], 0);
        continue;
      }
      ASSERT_EQ(g_started.size(), 1u);
      const ConvRequest& r = g_started[0].request;
      const bool profile = service == CP_SERVICE_PROFILE;
      EXPECT_EQ(r.kind, profile ? 0x77u : 0x88u);
      EXPECT_EQ(r.type, 2u);
      EXPECT_EQ(r.activity_kind, CP_OP_SEQUENCE);
      EXPECT_EQ(r.start_delay_ms, profile ? 300 : 500);
      EXPECT_EQ(r.end_delay_ms, profile ? 400 : 600);
      EXPECT_EQ(r.no_check, 1);
      EXPECT_EQ(r.flag_b, 1);
      EXPECT_EQ(r.flag_c, 0);
      EXPECT_EQ(Codes(service), c.codes);
      EXPECT_EQ(Kinds(service), c.kinds);
      EXPECT_EQ(cp_SignallingServicesView().busy[service], 1);
    }
  }
}

TEST_F(SignallingServicesTest, SequenceInFlightAndCompletion) {
  for (uint32_t service : {CP_SERVICE_PROFILE, CP_SERVICE_SUBTYPE2}) {
    SCOPED_TRACE(service);
    g_started.clear();
    Refusals().clear();
    pers_StatusModuleTestReset();
    Send(service, "12");
    ASSERT_EQ(g_started.size(), 1u);
    // A second sequence while the first is in flight: 4096, nothing sent.
    Send(service, "34");
    EXPECT_EQ(g_started.size(), 1u);
    ASSERT_EQ(Refusals().size(), 1u);
    EXPECT_EQ(Refusals()[0].bits, CP_SIGNAL_BUSY);
    EXPECT_EQ(Codes(service), (std::vector<uint32_t>{1, 2}));
    // Sent: reported to the status service, freed, not busy.
    const ConvCompletionFn done = g_started[0].done;
    OnCp([done] { done(1); });
    EXPECT_EQ(StatusSteps(), Strings{"pers_StatusSequenceReport"});
    EXPECT_EQ(pers_StatusModuleView().sequence.count, 2);
    EXPECT_EQ(cp_SignallingServicesView().in_flight[service], 0);
    EXPECT_EQ(cp_SignallingServicesView().busy[service], 0);
    // Not sent: freed without a report.
    g_started.clear();
    pers_StatusModuleTestReset();
    Send(service, "5");
    const ConvCompletionFn again = g_started.at(0).done;
    OnCp([again] { again(0); });
    EXPECT_TRUE(StatusSteps().empty());
    EXPECT_EQ(cp_SignallingServicesView().in_flight[service], 0);
    // A completion with no sequence in flight stops the radio.
    EXPECT_FATAL(OnCp([again] { again(1); }), service, 1u);
    TearDown();
    SetUp();
  }
  // The status service refusing the report stops the radio.
  Send(CP_SERVICE_SUBTYPE2, "12");
  pers_StatusModuleTestRefuse(true);
  const ConvCompletionFn done = g_started.at(0).done;
  EXPECT_FATAL(OnCp([done] { done(1); }), CP_SERVICE_SUBTYPE2, 2u);
  TearDown();  // a fresh machine for the fixture's own tear-down
  SetUp();
}

TEST_F(SignallingServicesTest, StatusRequestsAndTheirQueueRequest) {
  struct Case {
    uint32_t service;
    uint32_t result;
  };
  for (const Case c : {Case{CP_SERVICE_PROFILE, 0}, Case{CP_SERVICE_PROFILE, 1}, Case{CP_SERVICE_SUBTYPE2, 0},
                       Case{CP_SERVICE_SUBTYPE2, 1}}) {
    SCOPED_TRACE(testing::Message() << "service " << c.service << " result " << c.result);
    const bool profile = c.service == CP_SERVICE_PROFILE;
    g_started.clear();
    OnCp([] { call_DigitSequencerReset(); });
    if (profile) {
      ProfileSend(1, nullptr, 0x05400000u);  // flag 22 only
    } else {
      Subtype2Send(8, nullptr, 0x0800);  // flag 27 only
    }
    ASSERT_EQ(g_started.size(), 1u);
    const ConvRequest& r = g_started[0].request;
    EXPECT_EQ(r.type, 2u);
    EXPECT_EQ(r.activity_kind, profile ? CP_OP_PROFILE_STATUS : CP_OP_SUBTYPE2_STATUS);
    EXPECT_EQ(r.start_delay_ms, 0);
    EXPECT_EQ(r.end_delay_ms, 0);
    EXPECT_EQ(r.no_check, 1);
    EXPECT_EQ(r.flag_b, 0);
    const ConvCompletionFn done = g_started[0].done;
    const uint32_t result = c.result;
    OnCp([done, result] { done(result); });
    EXPECT_EQ(cp_SignallingServicesView().busy[c.service], c.result);
    // The call services' queue runs the request: its start timer set, the
    // service's timings and notify kind taken.
    const DigitSequencerView q = call_DigitSequencerView();
    if (c.result == 0) {
      EXPECT_FALSE(q.timers[0]) << "no request started";
      continue;
    }
    EXPECT_TRUE(q.timers[0]) << "the request started";
    EXPECT_EQ(q.notifyTask, 6u);
    const std::vector<uint16_t> params = {q.timings.startDelayMs, q.timings.toneMs, q.timings.longToneMs,
                                          q.timings.gapMs, q.timings.idleMs};
    EXPECT_EQ(params,
              profile ? (std::vector<uint16_t>{11, 12, 13, 14, 15}) : (std::vector<uint16_t>{21, 22, 23, 24, 25}));
    if (profile) {
      EXPECT_NE(cp_AudioProfileView().resources & CP_PROFILE_HW_RESOURCE, 0u) << "resource 32 held";
    } else {
      EXPECT_NE(cp_AudioRouteModeActive(), 0u) << "0x11507 set: route mode 1";
    }
  }
  // The profile's hold: the queue's request stopped, the resource released
  // at the expiry (20 ms), the timer deleted.
  OnCp([] { sigq::StartWaiting(); });
  OnCp([] { cp_ProfileHoldTimerStart(); });
  EXPECT_TRUE(sigq::Stopped()) << "the queue's request stopped";
  EXPECT_EQ(cp_SignallingServicesView().hold_timer, 1);
  EXPECT_NE(cp_AudioProfileView().resources & CP_PROFILE_HW_RESOURCE, 0u);
  tk::RunFor(30);
  EXPECT_EQ(cp_AudioProfileView().resources & CP_PROFILE_HW_RESOURCE, 0u);
  EXPECT_EQ(cp_SignallingServicesView().hold_timer, 0);
}

TEST_F(SignallingServicesTest, MethodTables) {
  ProfileSend(1, nullptr);
  const ConvCompletionFn done = g_started.at(0).done;
  OnCp([done] { done(1); });
  const SignallingMethods* m = call_SignallingMethodsInUse();
  ASSERT_NE(m, nullptr);
  struct Case {
    const char* name;
    void (*SignallingMethods::*method)(uint32_t);
    bool refuse;
    Strings pers, calls;
  };
  const Case cases[] = {
      {"begin accepted",
       &SignallingMethods::begin,
       false,
       {"pers_StatusRequestAccept"},
       {"tone started"}},
      {"begin refused", &SignallingMethods::begin, true, {}, {}},
      {"complete", &SignallingMethods::complete, false, {"pers_StatusNotify"}, {"tone stopped"}},
      {"abort", &SignallingMethods::abort, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pers_StatusModuleTestReset();
    pers_StatusModuleTestRefuse(c.refuse);
    OnCp([] { call_DigitSequencerReset(); });
    Events().clear();
    tk::ClearLogs();
    auto fn = m->*(c.method);
    OnCp([fn] { fn(9); });
    EXPECT_EQ(StatusSteps(), c.pers);
    if (!c.pers.empty()) {
      EXPECT_EQ(pers_StatusModuleView().request, 9u) << "the status module keeps the request";
    }
    // The queue told of the tone: started (the tone timer runs), or stopped
    // (the gap and idle timers run).
    const DigitSequencerView q = call_DigitSequencerView();
    Strings queue;
    if (q.state == DIGIT_ON && q.timers[1]) queue.emplace_back("tone started");
    if (q.timers[2] && q.timers[3]) queue.emplace_back("tone stopped");
    EXPECT_EQ(queue, c.calls);
    EXPECT_EQ(tk::LogCount(CP_LOG_SIGNAL_BEGIN_REFUSED), c.refuse ? 1u : 0u);
    EXPECT_EQ(Count(CP_EVT_SIGNALLING_ABORT), c.method == &SignallingMethods::abort ? 1u : 0u);
  }
}

TEST_F(SignallingServicesTest, QueueMessagesAndSubtype2Hooks) {
  // 0x1844 with its word; without it (the status sender's end, the head
  // alone, as the data support's test sees it sent) and 0x1845 are the stop mark.
  struct Msg {
    uint16_t id;
    uint16_t size;
    uint32_t want;
  };
  for (const Msg c : {Msg{CP_MSG_SIGNALLING_WORD, 12, 0xCAFE}, Msg{CP_MSG_SIGNALLING_WORD, 8, 0},
                      Msg{CP_MSG_SIGNALLING_MESSAGE, 12, CP_MSG_SIGNALLING_MESSAGE}}) {
    SCOPED_TRACE(c.id);
    OnCp([] { call_DigitSequencerReset(); });
    tk::ClearLogs();
    uint8_t raw[12] = {};
    auto* m = reinterpret_cast<TaskMessage*>(raw);
    m->size = c.size;
    m->id = c.id;
    sys_PutBe32(raw + 8, 0xCAFE);
    OnCp([m] { cp_SignallingQueueMessage(m); });
    // A word is queued as its low byte's digit (these are none: logged, not
    // queued); the message and the end are the stop mark.
    std::vector<uint32_t> refused;
    for (const HalLogRecord& r : tk::Logs())
      if (r.line == CALL_LOG_DIGIT_BAD_CHAR) refused.push_back(r.aux1);
    const bool stop = c.id == CP_MSG_SIGNALLING_MESSAGE || c.size == 8;
    EXPECT_EQ(refused, stop ? std::vector<uint32_t>{} : std::vector<uint32_t>{c.want & 0xFF});
    EXPECT_EQ(call_DigitSequencerView().count, stop ? 1u : 0u);
  }
  // The area handed to the status service in its order; a refusal stops.
  const Subtype2Area a = pers_StatusModuleView().area;
  EXPECT_EQ(std::vector<uint16_t>(a.values, a.values + CP_SUBTYPE2_VALUES),
            (std::vector<uint16_t>{21, 22, 23, 24, 25, 0, 0, 0, 500, 600, 26, 1, 0}));
  // Start: a fresh status buffer, the frame reset; a held one is logged.
  OnCp([] { cp_Subtype2Start(); });
  const uint8_t* buffer = cp_SignallingServicesView().subtype2_status;
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(sys_GetBe32(buffer + CP_STATUS_BUFFER_BYTES - 4), CP_STATUS_LAST_WORD);
  OnCp([] { cp_Subtype2Start(); });
  EXPECT_EQ(tk::LogCount(CP_LOG_SIGNAL_STATUS_HELD), 1u);
  EXPECT_EQ(pers_StatusModuleView().counters[1], 1u) << "secondary mode off: counters 0, 1";
  // Channel apply re-applies the record's parameters; release stops the queue.
  pers_StatusModuleTestReset();
  OnCp([] { cp_Subtype2ChannelApply(); });
  EXPECT_EQ(StatusSteps(), Strings{"pers_StatusSubtype2Set"});
  OnCp([] { sigq::StartWaiting(); });
  OnCp([] { cp_Subtype2Release(); });
  EXPECT_TRUE(sigq::Stopped()) << "the queue's request stopped";
  pers_StatusModuleTestRefuse(true);
  EXPECT_FATAL(OnCp([] { cp_Subtype2ChannelApply(); }), 0u, 0x13F00u);
  pers_StatusModuleTestRefuse(false);
  TearDown();  // a fresh machine for the fixture's own tear-down
  SetUp();
}

TEST(SignallingOption, InverseOfTheLowByteWhileTheFlagIsSet) {
  struct Case {
    uint8_t flag;
    uint16_t word;
    uint8_t want;
  };
  for (const Case c : {Case{0, 0, 0}, Case{0, 0x100, 0}, Case{1, 0x100, 1}, Case{1, 0x101, 0}, Case{1, 0, 1}}) {
    SCOPED_TRACE(testing::Message() << int(c.flag) << " " << c.word);
    Subtype2Params p{};
    p.flag_f07 = c.flag;
    p.value_f36 = c.word;
    cp_SignallingServicesTestReset();
    pers_StatusModuleTestRefuse(false);
    cp_Subtype2ParamsApply(&p);
    EXPECT_EQ(cp_Subtype2OptionGet(), c.want);
  }
  cp_SignallingServicesTestReset();
  pers_StatusModuleTestReset();
}

// ---- The conventional channel's step re-run --------------------------------------

class SignallingStepTest : public ConvTest {};

TEST_F(SignallingStepTest, StepRerunByVariantKindAndPhase) {
  struct Case {
    uint32_t variant, kind;
    bool start_pending;
    uint16_t end_delay;
    const char* want;  // "started", "ended", "ending" (after its delay) or "unchanged"
  };
  const Case cases[] = {
      {0, 9, true, 0, "started"},    {0, 9, false, 0, "ended"},      {0, 9, false, 50, "ending"},
      {0, 8, true, 0, "started"},    {0, 8, false, 0, "ended"},      {0, 4, false, 0, "unchanged"},
      {1, 4, true, 0, "started"},    {1, 4, false, 50, "ending"},    {1, 8, false, 0, "ended"},
      {1, 9, false, 0, "unchanged"}, {0, 14, false, 0, "unchanged"}, {2, 9, false, 0, "unchanged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "variant " << c.variant << " kind " << c.kind
                                    << (c.start_pending ? " pending" : " started") << " end " << c.end_delay);
    SetUp();
    Running();
    ConvRequest r = conv::Request(0, CP_CONV_CLIENT_NONE, 2, c.kind);
    r.end_delay_ms = c.end_delay;
    Ask(r);
    if (!c.start_pending) Keyed();
    ASSERT_EQ(cp_ConvRequestView().slot_started[1], c.start_pending ? 1 : 0);
    const uint32_t variant = c.variant;
    OnCp([variant] { cp_ConvStepRerun(variant); });
    const ConvRequestView v = cp_ConvRequestView();
    const std::string want = c.want;
    if (want == "started") {
      EXPECT_EQ(v.slot_active[1], 1);
      EXPECT_EQ(v.slot_started[1], 0);
    } else if (want == "ended") {
      EXPECT_EQ(v.slot_active[1], 0);
    } else {
      EXPECT_EQ(v.slot_active[1], 1);
      EXPECT_EQ(v.slot_started[1], c.start_pending ? 1 : 0);
    }
    if (want == "ending") {
      tk::RunFor(c.end_delay + 10);
      EXPECT_EQ(cp_ConvRequestView().slot_active[1], 0);
    }
    TearDown();
  }
  SetUp();
}

// 0x1843 re-runs the step for each busy service: the profile's status
// activity (kind 9) ends only while the profile service is busy.
TEST_F(SignallingStepTest, SignallingStepFollowsTheBusyServices) {
  for (const bool busy : {false, true}) {
    SCOPED_TRACE(busy);
    SetUp();
    Running();
    Ask(conv::Request(0, CP_CONV_CLIENT_NONE, 2, CP_OP_PROFILE_STATUS));
    Keyed();
    OnCp([busy] {
      cp_SignallingServicesTestReset();
      cp_ProfileStatusStarted(busy ? 1 : 0);
      cp_OnSignallingStep(nullptr);
    });
    EXPECT_EQ(cp_ConvRequestView().slot_active[1], busy ? 0 : 1);
    TearDown();
  }
  SetUp();
}

TEST_F(SignallingStepTest, DspRowTwentyRerunsModesZeroAndOne) {
  for (uint16_t mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    SetUp();
    Running();
    Ask(conv::Request(0, CP_CONV_CLIENT_NONE, 2, 8));
    Keyed();
    // The row passes the PERS status mode.
    pers_StatusModuleTestSetWords(mode, 0);
    const uint8_t value[2] = {0, 0};
    board_DspInjectUnsolicited(20, value, 2);
    tk::RunFor(10);
    EXPECT_EQ(cp_ConvRequestView().slot_active[1], mode <= 1 ? 0 : 1);
    TearDown();
  }
  pers_StatusModuleTestSetWords(0, 0);
  SetUp();
}

}  // namespace
