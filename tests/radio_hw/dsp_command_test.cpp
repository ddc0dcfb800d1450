#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/task.h"
#include "platform/board/dsp_model_tables.h"
#include "tests/radio_hw/dsp_fixture.h"

namespace {

std::vector<uint8_t> Bytes(const std::vector<uint8_t>& frame) {
  const uint32_t n = frame[0] & 0x1F;
  return std::vector<uint8_t>(frame.begin() + 2, frame.begin() + 2 + n);
}

TEST_F(DspTest, NoItemCommandIsEightBytesAndDoesNotWait) {
  InThread([] { dsp_Cmd11(); });
  ASSERT_EQ(board_DspHostFrames().size(), 1u);
  EXPECT_EQ(board_DspHostFrames()[0][0], 0x08);
  EXPECT_EQ(board_DspHostFrames()[0][1], 0x80);
  EXPECT_EQ(Bytes(board_DspHostFrames()[0]), (std::vector<uint8_t>{0, 0, 0, 11, 0, 0, 0, 0}));
  EXPECT_EQ(board_DspFramesPending(), 0u);
}

TEST_F(DspTest, ItemsAreLaidOutWithPaddingOfOddLengths) {
  InThread([] {
    uint8_t three[3] = {0xA1, 0xA2, 0xA3};
    uint8_t two[2] = {0x01, 0x02};
    const DspItem items[2] = {{2, two, 0}, {3, three, 0}};
    ASSERT_EQ(dsp_SendCommand(7, 0, nullptr, 2, items), 0);
    dsp_Cmd7(0x0102);
  });
  ASSERT_EQ(board_DspHostFrames().size(), 2u);
  const std::vector<uint8_t> a = Bytes(board_DspHostFrames()[0]);
  ASSERT_EQ(a.size(), 22u);
  EXPECT_EQ(std::vector<uint8_t>(a.begin() + 14, a.begin() + 19), (std::vector<uint8_t>{0, 3, 0xA1, 0xA2, 0xA3}));
  EXPECT_EQ(a[20], 0);  // direction word after the pad byte
  EXPECT_EQ(a[21], 0);
  EXPECT_EQ(Bytes(board_DspHostFrames()[1]),
            (std::vector<uint8_t>{0, 0, 0, 7, 0, 0, 0, 1, 0, 2, 1, 2, 0, 0}));
}

TEST_F(DspTest, OutputItemsAreFilledFromTheReply) {
  uint16_t a = 0, b = 0;
  InThread([&] { dsp_GetStackUnused(&a, &b); });
  EXPECT_EQ(a, 2000);
  EXPECT_EQ(b, 1200);
  board_DspSetAnswer(39, {0x12, 0x34, 0xBE, 0xEF});  // one 2-byte output, then the reply word
  uint8_t out[2] = {};
  uint16_t word = 0;
  InThread([&] { word = dsp_Query39(out); });
  EXPECT_EQ(out[0], 0x12);
  EXPECT_EQ(out[1], 0x34);
  EXPECT_EQ(word, 0xBEEF);
  EXPECT_TRUE(board_DspViolations().empty());
}

TEST_F(DspTest, ReplyEndingBeforeAnOutputItemLeavesItUntouched) {
  board_DspSetAnswer(97, {0, 5, 0, 6});
  uint16_t p[4] = {9, 9, 9, 9};
  InThread([&] { dsp_GetPeakMeters(&p[0], &p[1], &p[2], &p[3]); });
  EXPECT_EQ(p[0], 5);
  EXPECT_EQ(p[1], 6);
  EXPECT_EQ(p[2], 9);
  EXPECT_EQ(p[3], 9);
}

// The receive side hands only type-1 messages over; an answer of another
// type can only be met by staging it in the reply buffer directly. The
// model's own reply to the next command is dropped so that it does not wait
// for the command after.
void StageAnswerOfType(uint16_t type) {
  board_DspDropReplies(1);
  const uint8_t msg[4] = {static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type), 0, 1};
  dsp_ReplyArrived(msg, sizeof msg);
}

TEST_F(DspTest, ExchangeFailuresStopTheSystem) {
  struct Case {
    const char* name;
    void (*arm)();
    uint32_t info1, info2;
  };
  const Case cases[] = {
      {"reply too short for its reply bytes", [] { board_DspShortReply(1, 2); }, 0, 0},
      {"no reply: opcode and the one before", [] { board_DspDropReplies(1); }, 0, 11},
      {"a reply of another type is never handed over", [] { board_DspWrongReplyType(1); }, 0, 11},
      {"answer of another type: the wrapper stops", [] { StageAnswerOfType(2); }, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    InThread([] { dsp_Cmd11(); });
    c.arm();
    const KernTick start = kern_RtcTicks();
    EXPECT_FATAL(InThread([] { (void)dsp_CheckAlive(); }), c.info1, c.info2);
    if (c.info2 == 11) {
      EXPECT_EQ(kern_RtcTicks() - start, DSP_REPLY_TICKS);
    }
  }
}

TEST_F(DspTest, WrongReplyTypeAndLinkDownReturnMinusOne) {
  StageAnswerOfType(2);
  int typed = 0, down = 0;
  uint8_t r[2];
  InThread([&] {
    typed = dsp_SendCommand(0, 2, r, 0, nullptr);
    dsp_LinkStop();
    down = dsp_SendCommand(0, 2, r, 0, nullptr);
  });
  EXPECT_EQ(typed, -1);
  EXPECT_EQ(down, -1);
  EXPECT_FATAL(InThread([] { dsp_Cmd11(); }), 0, 0);
}

TEST_F(DspTest, SendingFromAPseudoContextIsLoggedAndProceeds) {
  InThread([] {
    kern_SchedLock();
    const uint32_t saved = sys_ContextCellGet();
    sys_ContextCellSet(SYS_CONTEXT_TIMER);
    dsp_Cmd11();  // no reply, so nothing blocks under the lock
    sys_ContextCellSet(saved);
    kern_SchedUnlock();
  });
  EXPECT_TRUE(tk::Logged(282));
  EXPECT_EQ(board_DspCommands().size(), 1u);
}

TEST_F(DspTest, AudioRoutesAreCheckedBeforeAnythingIsSent) {
  static const uint32_t twice[2][2] = {{1, 5}, {2, 5}};
  static const uint32_t bad_source[1][2] = {{46, 1}};
  static const uint32_t bad_sink[1][2] = {{1, 71}};
  EXPECT_FATAL(InThread([] { dsp_SetAudioRoutes(twice, 2); }), 0, 0);
  EXPECT_FATAL(InThread([] { dsp_SetAudioRoutes(bad_source, 1); }), 0, 0);
  EXPECT_FATAL(InThread([] { dsp_SetAudioRoutes(bad_sink, 1); }), 0, 0);
  EXPECT_TRUE(board_DspCommands().empty());
}

TEST_F(DspTest, AudioRoutesArePackedAndRefreshTheSoundGenerators) {
  static const uint32_t routes[2][2] = {{45, 70}, {3, 0}};
  InThread([] { dsp_SetAudioRoutes(routes, 2); });
  ASSERT_EQ(board_DspCommands().size(), 1u);  // no generator plays: nothing re-sent
  const auto& c = board_DspCommands()[0];
  EXPECT_EQ(c.items[0].data, (std::vector<uint8_t>{0, 2}));
  EXPECT_EQ(c.items[1].data, (std::vector<uint8_t>{45, 70, 3, 0}));
  EXPECT_EQ(board_DspRoutes().size(), 2u);
}

TEST_F(DspTest, OpcodeFortyFiveLogsACountAboveFiveAndStillSends) {
  InThread([] {
    uint8_t a[20] = {}, b[10] = {};
    dsp_Cmd45(1, a, b, 6);
  });
  EXPECT_TRUE(tk::Logged(842));
  EXPECT_EQ(board_DspCommands().size(), 1u);
  EXPECT_TRUE(board_DspViolations().empty());
}

TEST_F(DspTest, OverlongCommandIsCutAt128BytesAndLogged) {
  InThread([] {
    uint8_t big[130] = {};
    const DspItem items[1] = {{130, big, 0}};
    (void)dsp_SendCommand(10, 0, nullptr, 1, items);
  });
  EXPECT_TRUE(tk::Logged(700));
  EXPECT_TRUE(tk::Logged(705));
  uint32_t total = 0;
  for (const auto& f : board_DspHostFrames()) total += f[0] & 0x1F;
  EXPECT_EQ(total, 128u);
}

static_assert(DSP_OPCODES == DSP_MODEL_OPCODES);

DspModelItem AsModelItem(const DspItemRow& it) {
  const uint8_t count = it.link == DSP_ITEM_NO_LINK ? DSP_MODEL_NO_COUNT : it.link;
  switch (it.kind) {
    case DSP_ITEM_U16: return {DSP_MODEL_WORD, it.size, count};
    case DSP_ITEM_U16_OUT: return {DSP_MODEL_WORD_OUT, it.size, count};
    case DSP_ITEM_BLOCK: return {DSP_MODEL_BLOCK, it.size, count};
    case DSP_ITEM_BLOCK_OUT: return {DSP_MODEL_BLOCK_OUT, it.size, count};
    case DSP_ITEM_WORDS: return {DSP_MODEL_COUNTED_WORDS, it.size, count};
    case DSP_ITEM_BYTES:
      return {count == DSP_MODEL_NO_COUNT ? DSP_MODEL_FREE_BYTES : DSP_MODEL_COUNTED_BYTES, it.size, count};
  }
  return {DSP_MODEL_FREE_BYTES, 0xEE, 0xEE};  // an unknown kind matches nothing
}

// Every difference between an opcode table of the firmware and the command
// table the simulated DSP keeps on its own, one line per opcode.
std::vector<std::string> OpcodeTableDifferences(const DspOpcodeRow (&fw)[DSP_OPCODES]) {
  std::vector<std::string> out;
  for (uint32_t op = 0; op < DSP_OPCODES; ++op) {
    const DspOpcodeRow& f = fw[op];
    const DspModelCommand* m = kDspModelCommands[op];
    const std::string at = "opcode " + std::to_string(op) + ": ";
    if ((f.sent != 0) != (m != nullptr)) {
      out.push_back(at + (m == nullptr ? "sent, the DSP does not know it" : "never sent, the DSP accepts it"));
      continue;
    }
    if (m == nullptr) continue;
    if (f.reply != m->reply) {
      out.push_back(at + "reply bytes");
      continue;
    }
    if (f.count != m->count) {
      out.push_back(at + "item count");
      continue;
    }
    for (uint32_t i = 0; i < f.count; ++i) {
      const DspModelItem a = AsModelItem(f.items[i]);
      const DspModelItem& b = m->items[i];
      if (a.kind != b.kind || a.size != b.size || a.count_item != b.count_item) {
        out.push_back(at + "item " + std::to_string(i));
        break;
      }
    }
  }
  return out;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

TEST(DspTableConformance, OneWrongRowInACopyOfTheFirmwareTableIsFound) {
  struct Case {
    const char* name;
    uint16_t opcode;
    void (*spoil)(DspOpcodeRow&);
  };
  const Case cases[] = {
      {"block size", 47, [](DspOpcodeRow& r) { r.items[0].size = 10; }},
      {"output word sent as input", 42, [](DspOpcodeRow& r) { r.items[1].kind = DSP_ITEM_U16; }},
      // Same bytes on the wire as a word: only the table comparison sees it.
      {"word where a 2-byte block is", 19, [](DspOpcodeRow& r) { r.items[0].kind = DSP_ITEM_U16; }},
      {"reply bytes", 0, [](DspOpcodeRow& r) { r.reply = 0; }},
      {"item missing", 45, [](DspOpcodeRow& r) { r.count = 3; }},
      {"counted block without its count", 160, [](DspOpcodeRow& r) { r.items[1].link = DSP_ITEM_NO_LINK; }},
      {"opcode the system never sends", 9, [](DspOpcodeRow& r) { r.sent = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DspOpcodeRow copy[DSP_OPCODES];
    std::copy(std::begin(kDspOpcodes), std::end(kDspOpcodes), copy);
    ASSERT_TRUE(OpcodeTableDifferences(copy).empty());
    c.spoil(copy[c.opcode]);
    const std::vector<std::string> diff = OpcodeTableDifferences(copy);
    ASSERT_EQ(diff.size(), 1u) << Joined(diff);
    EXPECT_EQ(diff[0].rfind("opcode " + std::to_string(c.opcode) + ":", 0), 0u) << diff[0];
  }
}

// The firmware's opcode table against the simulated DSP's own, then every
// wrapper once against the simulated DSP: its checker compares each command
// with that table.
TEST_F(DspTest, EveryWrapperConformsToTheOpcodeTable) {
  InThread([] {
    { (void)dsp_CheckAlive(); }
    { (void)dsp_GetInfoWord(); }
    { (void)dsp_Cmd2(); }
    { (void)dsp_Cmd3(); }
    { dsp_EnterRxAudio(); }
    { dsp_EnterTxAudio(); }
    { dsp_AudioReset(); }
    { dsp_Cmd7(1); }
    { dsp_Cmd8(1); }
    { uint8_t b0[16] = {}; dsp_Cmd10(b0); }
    { dsp_Cmd11(); }
    { dsp_Cmd12(); }
    { uint8_t b0[20] = {}; dsp_Cmd13(b0); }
    { uint8_t b0[18] = {}; dsp_Cmd14(b0); }
    { dsp_Cmd15(); }
    { dsp_Cmd16(); }
    { dsp_Cmd17(); }
    { uint8_t b0[2] = {}; dsp_Cmd19(b0); }
    { dsp_Cmd20(); }
    { dsp_Cmd21(); }
    { uint8_t b0[84] = {}; dsp_Cmd22(b0); }
    { dsp_Cmd23(1); }
    { dsp_Cmd24(); }
    { dsp_Cmd26(1, 2, 3); }
    { dsp_Cmd27(1, 2, 3); }
    { dsp_Cmd28(1, 2, 3, 4); }
    { dsp_Cmd29(); }
    { dsp_Cmd30(); }
    { dsp_Cmd31(); }
    { dsp_Cmd32(1); }
    { dsp_Cmd33(1); }
    { dsp_SetAudioMode(1); }
    { dsp_SetAudioVariant(1); }
    { (void)dsp_GetAudioCapability(); }
    { dsp_SetAudioEnable(1); }
    { dsp_SetAudioEnable2(1); }
    { uint8_t b0[2] = {}; (void)dsp_Query39(b0); }
    { uint8_t b0[2] = {}; uint8_t b1[2] = {}; uint8_t b2[2] = {}; uint8_t b3[2] = {}; dsp_Cmd40(b0, b1, b2, b3); }
    { dsp_Cmd41(); }
    { uint16_t o0 = 0; uint16_t o1 = 0; dsp_Query42(&o0, &o1); }
    { uint8_t b0[10] = {}; uint8_t b1[10] = {}; dsp_Cmd43(b0, b1); }
    { dsp_Cmd44(1, 2); }
    { uint8_t b0[6] = {}; dsp_CtcssDecoderConfig(b0); }
    { uint8_t b0[8] = {}; dsp_CtcssEncoderConfig(b0); }
    { uint8_t b0[12] = {}; dsp_DcsDecoderConfig(b0); }
    { uint8_t b0[12] = {}; dsp_DcsEncoderConfig(b0); }
    { dsp_CtcssDecodeStart(); }
    { dsp_CtcssEncoderApply(); }
    { dsp_DcsDecodeStart(); }
    { dsp_SubaudibleEncoderLevel(1); }
    { dsp_CtcssEncodeEnd(); }
    { dsp_DcsEncodeEnd(); }
    { dsp_CtcssEncodeBegin(); }
    { dsp_DcsEncodeBegin(); }
    { uint8_t b0[106] = {}; dsp_Cmd58(b0); }
    { uint8_t b0[34] = {}; dsp_Cmd59(b0); }
    { dsp_Cmd60(); }
    { dsp_Cmd61(); }
    { dsp_Cmd62(); }
    { uint8_t b0[86] = {}; dsp_Cmd63(b0); }
    { dsp_Cmd64(1); }
    { dsp_Cmd65(); }
    { dsp_Cmd66(1, 2); }
    { uint8_t b0[4] = {}; dsp_Cmd67(b0); }
    { uint8_t b0[16] = {}; dsp_Cmd68(b0); }
    { dsp_Cmd69(); }
    { uint8_t b0[104] = {}; dsp_Cmd70(b0); }
    { uint8_t b0[6] = {}; dsp_Cmd71(b0); }
    { uint8_t b0[2] = {}; dsp_Cmd72(b0); }
    { uint8_t b0[10] = {}; dsp_Cmd73(b0); }
    { dsp_Cmd74(); }
    { (void)dsp_Cmd75(); }
    { (void)dsp_Cmd76(); }
    { dsp_Cmd77(); }
    { uint8_t b0[12] = {}; dsp_Cmd78(b0); }
    { dsp_Cmd79(1); }
    { dsp_Cmd80(1); }
    { dsp_Cmd81(1); }
    { dsp_Cmd82(1); }
    { dsp_Cmd83(1); }
    { dsp_Cmd84(); }
    { dsp_Cmd85(); }
    { dsp_Cmd87(1); }
    { dsp_Cmd88(1); }
    { dsp_Cmd89(1); }
    { dsp_Cmd90(1); }
    { dsp_Cmd91(1); }
    { dsp_Cmd92(1, 2); }
    { dsp_Cmd93(); }
    { (void)dsp_Cmd94(1, 2); }
    { dsp_Cmd95(1, 2); }
    { uint8_t b0[18] = {}; dsp_LinkTestSend(b0); }
    { uint16_t o0 = 0; uint16_t o1 = 0; uint16_t o2 = 0; uint16_t o3 = 0; dsp_GetPeakMeters(&o0, &o1, &o2, &o3); }
    { uint16_t o0 = 0; uint16_t o1 = 0; dsp_GetStackUnused(&o0, &o1); }
    { uint8_t b0[8] = {}; dsp_Cmd99(b0); }
    { uint8_t b0[10] = {}; dsp_Cmd100(b0); }
    { uint8_t b0[2] = {}; dsp_Cmd101(b0); }
    { uint8_t b0[16] = {}; dsp_Cmd102(b0); }
    { uint8_t b0[42] = {}; dsp_Cmd103(b0); }
    { uint8_t b0[2] = {}; dsp_Cmd104(b0); }
    { dsp_Cmd105(1); }
    { dsp_Cmd106(1); }
    { dsp_Cmd107(); }
    { uint8_t b0[82] = {}; dsp_Cmd108(b0); }
    { dsp_Cmd109(1); }
    { uint8_t b0[42] = {}; dsp_Cmd110(b0); }
    { uint8_t b0[42] = {}; dsp_Cmd111(b0); }
    { uint8_t b0[4] = {}; dsp_Cmd112(b0); }
    { uint8_t b0[34] = {}; dsp_Cmd113(b0); }
    { uint8_t b1[8] = {}; dsp_Cmd114(1, b1); }
    { uint8_t b0[78] = {}; dsp_Cmd115(b0); }
    { uint8_t b0[4] = {}; uint8_t b1[20] = {}; dsp_Cmd116(b0, b1); }
    { uint8_t b0[4] = {}; uint8_t b1[16] = {}; dsp_Cmd117(b0, b1); }
    { uint8_t b1[2] = {}; uint8_t b2[2] = {}; uint8_t b3[16] = {}; dsp_Cmd118(1, b1, b2, b3); }
    { uint8_t b0[36] = {}; dsp_Cmd119(b0); }
    { uint8_t b0[2] = {}; dsp_Cmd120(b0); }
    { uint8_t b0[24] = {}; dsp_Cmd121(b0); }
    { dsp_Cmd122(1, 2); }
    { dsp_Cmd123(1); }
    { dsp_Cmd124(1); }
    { dsp_Cmd125(1); }
    { dsp_Cmd126(1); }
    { dsp_Cmd127(1); }
    { uint8_t b0[6] = {}; dsp_Cmd128(b0); }
    { uint8_t b0[74] = {}; dsp_Cmd129(b0); }
    { uint8_t b0[14] = {}; dsp_Cmd130(b0); }
    { dsp_Cmd131(); }
    { dsp_Cmd132(1); }
    { dsp_Cmd134(); }
    { uint8_t b0[4] = {}; uint8_t b1[2] = {}; dsp_Cmd136(b0, b1); }
    { dsp_Cmd137(1); }
    { uint8_t b1[26] = {}; dsp_Cmd138(1, b1); }
    { dsp_Cmd139(1); }
    { dsp_Cmd140(1, 2); }
    { dsp_Cmd141(1); }
    { dsp_Cmd142(1); }
    { uint8_t b0[26] = {}; dsp_Cmd143(b0); }
    { uint8_t b0[4] = {}; dsp_Cmd144(b0); }
    { dsp_Cmd145(1); }
    { dsp_Cmd146(1); }
    { dsp_Cmd147(1); }
    { dsp_Cmd148(1); }
    { (void)dsp_Cmd149(); }
    { dsp_Cmd150(); }
    { (void)dsp_Cmd153(1, 2); }
    { (void)dsp_Cmd155(); }
    { dsp_Cmd156(); }
    { dsp_VaReadSlot(1, 2); }
    { (void)dsp_VaGetSlotCount(); }
    { (void)dsp_VaOpenTransaction(); }
    { dsp_Cmd167(1); }
    const uint16_t words[3] = {1, 2, 3};
    dsp_Cmd18(words, 3);
    static const uint32_t routes[1][2] = {{1, 2}};
    dsp_SetAudioRoutes(routes, 1);
    uint8_t a20[20] = {}, a10[10] = {};
    dsp_Cmd45(1, a20, a10, 2);
    uint8_t b4[4] = {}, b2[2] = {}, c2[2] = {};
    dsp_Cmd133(3, 1, b4, b2, c2);
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    dsp_VaWriteData(data, 5);
    dsp_Cmd105Sel4(1);
    dsp_Cmd105Sel5(0);
    dsp_Cmd81And83(1);
  });
  EXPECT_TRUE(OpcodeTableDifferences(kDspOpcodes).empty()) << Joined(OpcodeTableDifferences(kDspOpcodes));
  for (const auto& v : board_DspViolations()) ADD_FAILURE() << "opcode " << v.opcode << ": " << v.what;
  std::vector<bool> seen(DSP_OPCODES, false);
  for (const auto& c : board_DspCommands()) seen[c.opcode] = true;
  for (uint32_t op = 0; op < DSP_OPCODES; ++op) {
    if (op == 157) continue;  // the framed serial link sends it itself
    EXPECT_EQ(seen[op], kDspOpcodes[op].sent != 0) << "opcode " << op;
  }
  // Flags of the helpers and of opcode 133 reach the wire.
  const auto& log = board_DspCommands();
  const auto last = [&](uint16_t op) {
    for (auto it = log.rbegin(); it != log.rend(); ++it)
      if (it->opcode == op) return it->items[0].data;
    return std::vector<uint8_t>{};
  };
  EXPECT_EQ(last(105), (std::vector<uint8_t>{0xFF, 0xFF}));
  EXPECT_EQ(last(83), (std::vector<uint8_t>{0, 1}));
  EXPECT_EQ(last(133), (std::vector<uint8_t>{0x80, 3}));
  EXPECT_EQ(last(18), (std::vector<uint8_t>{0, 1, 0, 2, 0, 3}));
}

TEST_F(DspTest, AliveCheckAndDefaultAnswers) {
  uint16_t alive = 0, cap = 0, slots = 0, open = 1;
  uint8_t text[26] = {};
  InThread([&] {
    alive = dsp_CheckAlive();
    cap = dsp_GetAudioCapability();
    slots = dsp_VaGetSlotCount();
    open = dsp_VaOpenTransaction();
    dsp_Cmd143(text);
  });
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(cap, 1);
  EXPECT_GT(slots, 0);
  EXPECT_EQ(open, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text), 26).size(), 26u);
  EXPECT_NE(text[25], 0);
}

}  // namespace
