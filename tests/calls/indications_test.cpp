// The indication family as the PERS task receives it: the bytes of every
// message, the call/message frame with all its parts, texts cut to their
// room, the alert rule by kind, code and entry point (and from the CP task),
// the indication slot's claim sequences and the indication hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "calls/call_features.h"
#include "tests/calls/calls_fixture.h"
#include "trunking/cfg_channel.h"
#include "trunking/trk_channel_context.h"

namespace {

using Bytes = std::vector<uint8_t>;

CallPartyRecord Party() {
  CallPartyRecord r{};
  call_PartySetText(&r, CALL_PARTY_TEXT_A, "ALIAS");
  call_PartySetType(&r, 0x01020304);
  call_PartySetText(&r, CALL_PARTY_TEXT_B, "1234");
  return r;
}
Bytes PartyBytes() {
  Bytes b(88, 0);
  b[0] = 5;
  std::memcpy(&b[1], "ALIAS", 5);
  b[48] = 1, b[49] = 2, b[50] = 3, b[51] = 4;
  b[52] = 4;
  std::memcpy(&b[53], "1234", 4);
  return b;
}

class IndicationsTest : public CallsTest {};

TEST_F(IndicationsTest, GoldenBytesOfEveryFixedMessage) {
  struct Case {
    const char* name;
    uint16_t id;
    uint32_t size;
    std::function<void()> send;
    std::function<Bytes()> want;
  };
  const Case cases[] = {
      {"0x1C0F indication", 0x1C0F, 32,
       [] {
         const IndicationRecord r{1, 6, 7};
         call_SendIndicationMessage(&r, 5, 3, 9, 0x01020304);
       },
       [] {
         Bytes b = Body(32, 5, 3);
         Put32(&b, 4, 1), Put32(&b, 8, 6), Put32(&b, 12, 7), Put32(&b, 16, 0x01020304);
         b[20] = 9;
         return b;
       }},
      {"0x1C11", 0x1C11, 24, [] { call_SendMessage1C11(5, 3, 0xA1A2A3A4, 0xB1B2B3B4, 0xC1C2, 0xD1D2); },
       [] {
         Bytes b = Body(24, 5, 3);
         Put32(&b, 4, 0xA1A2A3A4), Put32(&b, 8, 0xB1B2B3B4), Put16(&b, 12, 0xC1C2), Put16(&b, 14, 0xD1D2);
         return b;
       }},
      {"0x1C12", 0x1C12, 28, [] { call_SendMessage1C12(5, 3, 0x1234); },
       [] {
         Bytes b = Body(28, 5, 3);
         Put32(&b, 4, 2), Put16(&b, 8, 0x1234), Put32(&b, 12, 4), Put32(&b, 16, 3);
         return b;
       }},
      {"0x1C14 alert taken", 0x1C14, 16, [] { call_SendAlertTaken(5, 3, 7); },
       [] {
         Bytes b = Body(16, 5, 3);
         b[4] = 7;
         return b;
       }},
      {"0x1C17 request result", 0x1C17, 24, [] { call_SendRequestResult(5, 3, 0x11111111, 0x22222222, 2); },
       [] {
         Bytes b = Body(24, 5, 3);
         Put32(&b, 4, 0x11111111), Put32(&b, 8, 0x22222222), Put32(&b, 12, 2);
         return b;
       }},
      {"0x1C1C", 0x1C1C, 100,
       [] {
         const CallPartyRecord r = Party();
         call_SendMessage1C1C(5, 3, &r);
       },
       [] {
         Bytes b = Body(100, 5, 3);
         const Bytes p = PartyBytes();
         std::copy(p.begin(), p.end(), b.begin() + 4);
         return b;
       }},
      {"0x1C1D", 0x1C1D, 16, [] { call_SendMessage1C1D(7, 5, 3); },
       [] {
         Bytes b = Body(16, 5, 3);
         b[4] = 7;
         return b;
       }},
      {"0x1C21 to itself", 0x1C21, 104,
       [] {
         const CallPartyRecord r = Party();
         call_SendMessage1C21(&r, 0x0A, 0x0B);
       },
       [] {
         Bytes b = Body(104, N(), P());
         b[4] = 0x0A, b[5] = 0x0B;
         const Bytes p = PartyBytes();
         std::copy(p.begin(), p.end(), b.begin() + 8);
         return b;
       }},
      {"0x1C23", 0x1C23, 12, [] { call_SendMessage1C23(5, 3); }, [] { return Body(12, 5, 3); }},
      {"0x1C25: own node, ports 2", 0x1C25, 16, [] { call_SendMessage1C25(9); },
       [] {
         Bytes b = Body(16, N(), 2);
         b[3] = 2;
         b[4] = 9;
         return b;
       }},
      {"0x1C29", 0x1C29, 36,
       [] {
         call_SendMessage1C29(5, 3, {0x1112, 0x13, 0x14151617, 0x18, 0x19, 0x1A1B, 0x1C, 0x1D, 0x1E1F2021, 0x22});
       },
       [] {
         Bytes b = Body(36, 5, 3);
         Put16(&b, 4, 0x1112);
         b[7] = 0x13;
         Put32(&b, 8, 0x14151617);
         b[12] = 0x18, b[13] = 0x19;
         Put16(&b, 14, 0x1A1B);
         b[16] = 0x1C, b[17] = 0x1D;
         Put32(&b, 20, 0x1E1F2021);
         b[24] = 0x22;
         return b;
       }},
      {"0x1C2A to itself", 0x1C2A, 12, [] { call_SendMessage1C2A(); }, [] { return Body(12, N(), P()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bodies().clear();
    OnPers(c.send);
    const auto sent = Sent(c.id);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size() + 8, c.size);
    EXPECT_EQ(sent[0], c.want());
  }
}

// Every head field, the three party blocks and the tail set; a name longer
// than its room is cut with its terminator kept.
TEST_F(IndicationsTest, CallFrameWithEveryPartFilled) {
  const std::string long_name(60, 'N');
  CallMessageFrame f{};
  call_FramePut16(&f, 0, 0x0102);
  for (uint32_t at = 4; at <= 24; at += 4) call_FramePut32(&f, at, 0x10 + at);
  call_FramePut16(&f, 28, 0x0304);
  call_FramePut32(&f, 32, 1);
  call_FramePut8(&f, 36, 0x36);
  call_FramePut16(&f, 38, 1);
  call_FramePut8(&f, 40, 0x40);
  call_FramePut8(&f, 41, 0x41);
  call_FramePut8(&f, 42, 0x42);
  for (uint32_t block : {CALL_FRAME_BLOCK0, CALL_FRAME_BLOCK1}) {
    call_FrameSetText(&f, block + 0, 46, block == CALL_FRAME_BLOCK0 ? long_name.c_str() : "CALLED");
    call_FramePut32(&f, block + 48, 0x00ABCDEF);
    call_FrameSetText(&f, block + 52, 16, "1234567890123456789");
    call_FrameSetText(&f, block + 68, 116, "5551234");
  }
  call_FrameSetText(&f, CALL_FRAME_BLOCK2 + 0, 16, "ID2");
  call_FramePut32(&f, CALL_FRAME_BLOCK2 + 48, 2);
  call_FrameSetText(&f, CALL_FRAME_BLOCK2 + 52, 36, "ADDR");
  call_FrameSetText(&f, CALL_FRAME_BLOCK2 + 88, 46, "CALLED");
  call_FrameSetText(&f, CALL_FRAME_BLOCK2 + 140, 36, "NET");
  call_FramePut16(&f, CALL_FRAME_BLOCK2 + 176, 0x0506);
  call_FramePut8(&f, CALL_FRAME_MODE, 4);
  call_FramePut32(&f, CALL_FRAME_SERVICE_TYPE, 6);
  OnPers([f] { call_SendCallFrameFrom(&f, 5, 3); });

  // The frame written byte by byte from its layout.
  Bytes w(620, 0);
  auto text = [&w](size_t at, const std::string& t) {
    w[at] = static_cast<uint8_t>(t.size());
    std::memcpy(&w[at + 1], t.data(), t.size());
  };
  w[0] = 1, w[1] = 2;
  for (size_t at = 4; at <= 24; at += 4) w[at + 3] = static_cast<uint8_t>(0x10 + at);
  w[28] = 3, w[29] = 4;
  w[35] = 1;
  w[36] = 0x36;
  w[39] = 1;
  w[40] = 0x40, w[41] = 0x41, w[42] = 0x42;
  for (size_t block : {60u, 244u}) {
    text(block, block == 60 ? std::string(45, 'N') : "CALLED");
    w[block + 49] = 0xAB, w[block + 50] = 0xCD, w[block + 51] = 0xEF;
    text(block + 52, "123456789012345");
    text(block + 68, "5551234");
  }
  text(428, "ID2");
  w[428 + 51] = 2;
  text(428 + 52, "ADDR");
  text(428 + 88, "CALLED");
  text(428 + 140, "NET");
  w[428 + 176] = 5, w[428 + 177] = 6;
  w[612] = 4;
  w[619] = 6;
  EXPECT_EQ(w[60 + 46], 0) << "the long name keeps its terminator";

  const auto sent = Sent(CALL_MSG_CALL_FRAME);
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].size() + 8, 636u);
  Bytes want = Body(636, 5, 3);
  std::copy(w.begin(), w.end(), want.begin() + 4);
  want[632 - 8] = 1;
  EXPECT_EQ(sent[0], want);
  // The own-address form.
  Bodies().clear();
  OnPers([f] { call_SendCallFrame(&f); });
  ASSERT_EQ(Sent(CALL_MSG_CALL_FRAME).size(), 1u);
  EXPECT_EQ(Sent(CALL_MSG_CALL_FRAME)[0][0], N());
}

// The group call's report reaches the PERS task as a call/message frame:
// the source in block 0, the talkgroup in block 1, this unit in block 2,
// shown while the indication slot can be claimed (a marked report in mode
// 4); with the slot held by another service it still goes out, not shown,
// and the fault is logged.
TEST_F(IndicationsTest, GroupCallReportAsACallFrame) {
  CallReport r{};
  r.node = 4;
  r.port = 2;
  r.mark = 1;
  std::strcpy(r.talkgroup, "1");
  std::strcpy(r.source, "1110");
  std::strcpy(r.source_alias, "CALLER");
  std::strcpy(r.own_alias, "ME");
  r.group = 1;
  r.source_unit = 1110;
  r.own_unit = 77;
  OnPers([r] { call_CallReportSend(&r); });
  const auto sent = Sent(CALL_MSG_CALL_FRAME);
  ASSERT_EQ(sent.size(), 1u);
  Bytes w(620, 0);
  auto text = [&w](size_t at, const std::string& t) {
    w[at] = static_cast<uint8_t>(t.size());
    std::memcpy(&w[at + 1], t.data(), t.size());
  };
  w[11] = 3;           // a received call
  w[19] = 1;           // the PERS services' kind
  w[29] = 0x20 | 8;    // a group call, marked
  w[35] = 1;           // shown
  text(60, "CALLER");  // the source
  w[60 + 50] = 0x04, w[60 + 51] = 0x56;
  text(60 + 52, "1110");
  w[244 + 51] = 1;  // the talkgroup
  text(244 + 52, "1");
  text(428, "ME");  // this unit
  w[428 + 51] = 77;
  text(428 + 52, "77");
  const uint16_t channel = cfg_ChannelIndexToId(trk_GetCurrentChannelIndex());
  w[604] = static_cast<uint8_t>(channel >> 8), w[605] = static_cast<uint8_t>(channel);
  w[612] = 4;
  w[619] = 4;
  Bytes want = Body(636, 4, 2);
  std::copy(w.begin(), w.end(), want.begin() + 4);
  want[632 - 8] = 1;
  EXPECT_EQ(sent[0], want);

  Bodies().clear();
  OnPers([r] {
    const IndicationRecord alert{1, 5, 0};
    call_PostIndicationFrom(&alert, 5, 3, 0, 0);
    uint8_t out = 0;
    (void)call_ClaimIndication(1, &out);
    call_CallReportSend(&r);
  });
  ASSERT_EQ(Sent(CALL_MSG_CALL_FRAME).size(), 1u);
  EXPECT_EQ(Sent(CALL_MSG_CALL_FRAME)[0][4 + 35], 0) << "not shown without the slot";
  EXPECT_TRUE(tk::Logged(CALL_LOG_REPORT_SLOT));
}

TEST_F(IndicationsTest, ChannelReportTextsEmptyAndFull) {
  struct Case {
    const char* name;
    const char* short_text;
    const char* text;
    std::string short_kept;
    std::string text_kept;
  };
  const std::string forty(40, 'T');
  const Case cases[] = {
      {"no texts", nullptr, nullptr, "", ""},
      {"empty texts", "", "", "", ""},
      {"texts longer than their room", "ABCDEF", forty.c_str(), "ABC", std::string(31, 'T')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bodies().clear();
    OnPers([&c] {
      CallContextReport r{};
      r.a = 1, r.b = 2, r.context_code = 3, r.channel = 0x0405;
      r.party = Party();
      r.arg6 = 6, r.arg7 = 7, r.options = 8, r.mask = 0x1FFF, r.arg10 = 10;
      r.short_text = c.short_text;
      r.text = c.text;
      r.arg13 = 13, r.arg14 = 14, r.arg15 = 15, r.arg16 = 0x1617, r.arg17 = 17, r.arg18 = 18;
      call_SendChannelContextReport(r);
    });
    Bytes want = Body(184, N(), P());
    Put32(&want, 4, 1), Put32(&want, 8, 2), Put32(&want, 12, 3), Put16(&want, 16, 0x0405);
    const Bytes p = PartyBytes();
    std::copy(p.begin(), p.end(), want.begin() + 20);
    want[108] = 6, want[109] = 7;
    Put32(&want, 112, 8), Put32(&want, 116, 0x1FFF), Put32(&want, 120, 10);
    want[124] = static_cast<uint8_t>(c.short_kept.size());
    std::memcpy(&want[125], c.short_kept.data(), c.short_kept.size());
    want[129] = static_cast<uint8_t>(c.text_kept.size());
    std::memcpy(&want[130], c.text_kept.data(), c.text_kept.size());
    want[162] = 13, want[163] = 14, want[164] = 15;
    Put16(&want, 166, 0x1617);
    want[168] = 17;
    Put32(&want, 172, 18);
    const auto sent = Sent(CALL_MSG_CONTEXT_REPORT);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], want);
  }
}

TEST_F(IndicationsTest, ReceivedRecordsAbsentAndPresent) {
  for (bool present : {false, true}) {
    SCOPED_TRACE(present);
    Bodies().clear();
    OnPers([present] {
      const CallPartyRecord a = Party();
      uint8_t block[CALL_FRAME_BLOCK_BYTES];
      for (uint32_t i = 0; i < sizeof block; ++i) block[i] = static_cast<uint8_t>(i + 1);
      CallReceivedRecords r{};
      r.a = 0xA0A1A2A3, r.b = 0xB0, r.c = 0xC0;
      r.record_a = present ? &a : nullptr;
      r.record_b = present ? block : nullptr;
      r.record_c = present ? &a : nullptr;
      r.value384 = 0x38400384, r.flag388 = 1, r.node = 5, r.port = 3, r.type392 = 6, r.value396 = 0x0396;
      call_SendReceivedRecords(r);
    });
    Bytes want = Body(400, 5, 3);
    Put32(&want, 8, 0xA0A1A2A3);
    if (present) {
      const Bytes p = PartyBytes();
      std::copy(p.begin(), p.end(), want.begin() + 12);
      for (size_t i = 0; i < CALL_FRAME_BLOCK_BYTES; ++i) want[100 + i] = static_cast<uint8_t>(i + 1);
      std::copy(p.begin(), p.end(), want.begin() + 284);
    }
    want[372] = 0xB0, want[373] = 0xC0;
    Put32(&want, 376, 0x38400384);
    want[380] = 1;
    Put32(&want, 384, 6);
    Put16(&want, 388, 0x0396);
    const auto sent = Sent(CALL_MSG_RECEIVED_RECORDS);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], want);
  }
}

// The alert rule: an activity at the base level records the close reasons it
// is asked about (and refuses them), the alert call-back records its node.
std::vector<uint32_t> g_close_reasons;
std::vector<uint8_t> g_alert_nodes;
uint32_t RecordClose(uint32_t reason, void*) {
  g_close_reasons.push_back(reason);
  return 0;
}
constexpr CallActivityOps kListener = {nullptr, nullptr, RecordClose, nullptr, nullptr, nullptr, nullptr, nullptr};

TEST_F(IndicationsTest, AlertRuleByKindCodeAndEntryPoint) {
  enum Entry { kOwn, kFrom, kNoAlert, kFromCp };
  struct Case {
    const char* name;
    uint32_t kind;
    uint32_t code;
    Entry entry;
    bool alert;
  };
  const Case cases[] = {
      {"kind 1 code 5", 1, 5, kOwn, true},
      {"kind 1 code 5 from a client", 1, 5, kFrom, true},
      {"kind 1 code 5 from the CP task", 1, 5, kFromCp, true},
      {"kind 7 code 29", 7, 29, kFrom, true},
      {"kind 1 code 5 without the rule", 1, 5, kNoAlert, false},
      {"kind 1 code 6", 1, 6, kOwn, false},
      {"kind 7 code 30", 7, 30, kOwn, false},
      {"kind 7 code 37", 7, 37, kOwn, false},
      {"kind 2 code 5", 2, 5, kOwn, false},
      {"kind 1 code 0", 1, 0, kOwn, false},
      {"kind 1 code 2", 1, 2, kOwn, false},
      {"kind 1 code 9", 1, 9, kOwn, false},
      {"kind 1 code 12", 1, 12, kOwn, false},
      {"kind 1 code 16", 1, 16, kOwn, false},
  };
  OnPers([] { (void)call_PushActivity(0xFFFF, 1, 0, 0, nullptr, &kListener); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_close_reasons.clear();
    g_alert_nodes.clear();
    OnPers([] {
      uint8_t out = 9;
      ASSERT_TRUE(call_ClaimIndication(0, &out));  // a service holds the slot
      EXPECT_EQ(out, 0);
      call_SetAlertCallback([](uint8_t node) { g_alert_nodes.push_back(node); });
    });
    Bodies().clear();
    const IndicationRecord r{c.kind, c.code, 0};
    auto post = [&c, r] {
      if (c.entry == kOwn) call_PostIndication(&r, 0, 0);
      if (c.entry == kFrom || c.entry == kFromCp) call_PostIndicationFrom(&r, 5, 3, 0, 0);
      if (c.entry == kNoAlert) call_PostIndicationNoAlert(&r, 0, 0);
    };
    if (c.entry == kFromCp) {
      OnCp(post);
    } else {
      OnPers(post);
    }
    const uint8_t node = c.entry == kFrom || c.entry == kFromCp ? 5 : N();
    if (c.alert) {
      EXPECT_EQ(Heard({0x1C0F, 0x1C14}), (std::vector<uint16_t>{0x1C0F, 0x1C14}));
      Bytes taken = Body(16, node, c.entry == kFrom || c.entry == kFromCp ? 3 : P());
      EXPECT_EQ(Sent(0x1C14).at(0), taken) << "0x1C14 {0} to the client";
      EXPECT_EQ(g_alert_nodes, std::vector<uint8_t>{node});
      EXPECT_EQ(g_close_reasons, std::vector<uint32_t>{14});
    } else {
      EXPECT_EQ(Heard({0x1C0F, 0x1C14}), std::vector<uint16_t>{0x1C0F});
      EXPECT_TRUE(g_alert_nodes.empty());
      EXPECT_TRUE(g_close_reasons.empty());
    }
    bool pending = false;
    bool owner = false;
    OnPers([&] {
      pending = !call_IsNoAlertPending();
      uint8_t out = 0;
      owner = call_IsIndicationOwner(0, &out);
    });
    EXPECT_EQ(pending, c.alert);
    EXPECT_EQ(owner, !c.alert) << "an alert takes the slot from its owner";
    // The call-back ran at most once: a second alert does not call it again.
    if (c.alert) {
      OnPers([r] { call_PostIndicationFrom(&r, 5, 3, 0, 0); });
      EXPECT_EQ(g_alert_nodes.size(), 1u);
    }
    OnPers([] { call_SetAlertCallback(nullptr); });
  }
}

TEST_F(IndicationsTest, AlertWithAFlagStopsTheRadio) {
  const IndicationRecord r{1, 5, 0};
  EXPECT_FATAL(OnPers([r] { call_PostIndication(&r, 1, 0); }), 5u, 1u);
}

TEST_F(IndicationsTest, SlotClaimSequences) {
  std::vector<bool> got;
  OnPers([&got] {
    uint8_t out = 0;
    const IndicationRecord alert{1, 5, 0};
    got.push_back(call_ClaimIndication(1, &out));  // free at start: the first claimer gets it
    got.push_back(call_IsIndicationOwner(1, &out));
    got.push_back(call_ClaimIndication(0, &out));  // held by 1
    call_PostIndicationFrom(&alert, 5, 3, 0, 0);
    got.push_back(call_IsIndicationOwner(1, &out));  // the previous owner lost it
    got.push_back(call_ClaimIndication(0, &out));    // succeeds once
    got.push_back(call_IsNoAlertPending());
    got.push_back(call_ClaimIndication(1, &out));  // fails until the next alert
    got.push_back(call_ClaimIndication(0, &out));  // the owner again
    call_PostIndicationFrom(&alert, 5, 3, 0, 0);
    got.push_back(call_ClaimIndication(1, &out));
  });
  EXPECT_EQ(got, (std::vector<bool>{true, true, false, false, true, true, false, true, true}));
}

std::vector<uint32_t> g_hook_args;
void ClaimingHook(uint32_t arg) {
  g_hook_args.push_back(arg);
  uint8_t out = 0;
  (void)call_ClaimIndication(3, &out);  // clears the pending alert
}

TEST_F(IndicationsTest, IndicationHooksAndContextCodes) {
  std::vector<uint32_t> answers;
  g_hook_args.clear();
  OnPers([&answers] {
    answers.push_back(call_InvokeIndicationHook(7, 0));  // no hooks
    const CallIndicationHooks hooks = {{ClaimingHook, ClaimingHook, nullptr}};
    call_SetIndicationHooks(&hooks);
    answers.push_back(call_InvokeIndicationHook(7, 0));
    answers.push_back(call_InvokeIndicationHook(8, 2));  // empty slot
    answers.push_back(call_InvokeIndicationHook(8, 3));  // no such slot
    // Slot 1 reports the state read before the hook: pending (0), then the
    // hook's claim leaves none pending (1).
    const IndicationRecord alert{1, 5, 0};
    call_PostIndication(&alert, 0, 0);
    answers.push_back(call_InvokeIndicationHook(9, 1));
    answers.push_back(call_InvokeIndicationHook(10, 1));
  });
  EXPECT_EQ(answers, (std::vector<uint32_t>{0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(g_hook_args, (std::vector<uint32_t>{7, 9, 10}));
  const uint32_t codes[] = {0, 1, 2, 3, 4, 5};
  std::vector<uint32_t> mapped;
  for (uint32_t c : codes) mapped.push_back(call_MapContextCode(c));
  EXPECT_EQ(mapped, (std::vector<uint32_t>{1, 2, 3, 4, 6, 1}));
}

}  // namespace
