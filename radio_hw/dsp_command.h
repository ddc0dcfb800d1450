// DSP host interface: one command at a time to the DSP over the mailbox link,
// with the reply awaited in the sender's thread for at most five kernel ticks,
// and one typed wrapper per opcode (driven by kDspOpcodes).
//
// Command layout (DspCommand), big-endian, at most 128 bytes:
//   OFFSET SIZE FIELD
//   0      2    message type 0
//   2      2    opcode
//   4      2    reply bytes wanted after the output items (0: none)
//   6      2    item count 0..8
//   8      ...  items: u16 length L, L bytes, u16 direction (0 host data,
//               1 filled by the DSP); the position rounds up to even after
//               the data (pad byte undefined) except at byte 128
// Example: opcode 7 with 0x0102 is 00 00 00 07 00 00 00 01 00 02 01 02 00 00.
// Reply (DspReply): u16 type 1, then each direction-1 item's L bytes in
// command order (rounded up to even), then the reply bytes.
//
// Item data pointers stay the caller's; output items are written before
// dsp_SendCommand returns. Any failure of an exchange is fatal in the
// wrappers, so their callers never see a DSP error. Senders must be able to
// block (a task or other thread; never interrupt, DSR or timer context).
#pragma once

#include <cstdint>

#include "core/upcalls.h"
#include "radio_hw/dsp_opcodes.h"

constexpr uint32_t DSP_CMD_MAX_ITEMS = 8;
constexpr uint32_t DSP_REPLY_TICKS = 5;
constexpr uint32_t DSP_ROUTES_MAX = 71;
constexpr uint32_t DSP_ROUTE_SOURCE_MAX = 45;
constexpr uint32_t DSP_ROUTE_SINK_MAX = 70;

struct DspItem {
  uint16_t len;
  void* data;  // direction 0: read only
  uint16_t dir;
};

int dsp_LinkStart();
// dsp_LinkStop is declared where the pre-restart sequence calls it: core/upcalls.h.
// 0 on success; -1 when the link is down or the answer is not a reply; stops
// the system on every other failure.
int dsp_SendCommand(uint16_t opcode, uint16_t reply_len, void* reply_buf, uint16_t n_items, const DspItem* items);
uint32_t dsp_BufAppend(uint32_t index, const void* src, uint32_t len);
uint32_t dsp_MsgReadBytes(const uint8_t* msg, uint32_t offset, uint32_t msg_len, void* dst, uint32_t n);
uint32_t dsp_MsgReadExact(const uint8_t* msg, uint32_t offset, uint32_t msg_len, void* dst, uint32_t n);
uint32_t dsp_MsgReadWords(const uint8_t* msg, uint32_t offset, uint32_t msg_len, uint16_t* dst, uint32_t n);
// Reply hand-over from the incoming dispatch (deferred-interrupt context).
void dsp_ReplyArrived(const uint8_t* msg, uint32_t len);

// Build hooks of a build without loadable DSP service code.
uint32_t dsp_ServiceCodesReady();
uint32_t dsp_ServiceCodesReady2();
void dsp_LoadServiceCode();

// Wrappers with items that do not fit fixed sizes, and helpers.
void dsp_Cmd18(const uint16_t* words, uint16_t count);
// pairs[i][0] source 0..45, pairs[i][1] sink 0..70, at most 71 pairs, no sink twice.
void dsp_SetAudioRoutes(const uint32_t (*pairs)[2], uint32_t count);
void dsp_Cmd45(uint16_t a0, const uint8_t (&a1)[20], const uint8_t (&a2)[10], uint16_t count);
void dsp_Cmd133(uint16_t value, uint8_t flag, const uint8_t (&a1)[4], const uint8_t (&a2)[2], const uint8_t (&a3)[2]);
void dsp_VaWriteData(const uint8_t* data, uint16_t length);
void dsp_Cmd105Sel4(uint32_t flag);
void dsp_Cmd105Sel5(uint32_t flag);
void dsp_Cmd81And83(uint32_t flag);
// The sound generators' refresh after a new route set (radio_hw/dsp_sound_gen.cpp).
void dsp_SoundGensRefresh();

// One wrapper per opcode: blocks are byte records of exactly the table's size.
uint16_t dsp_CheckAlive();
uint16_t dsp_GetInfoWord();
uint16_t dsp_Cmd2();
uint16_t dsp_Cmd3();
void dsp_EnterRxAudio();
void dsp_EnterTxAudio();
void dsp_AudioReset();
void dsp_Cmd7(uint16_t a0);
void dsp_Cmd8(uint16_t a0);
void dsp_Cmd10(const uint8_t (&a0)[16]);
void dsp_Cmd11();
void dsp_Cmd12();
void dsp_Cmd13(const uint8_t (&a0)[20]);
void dsp_Cmd14(const uint8_t (&a0)[18]);
void dsp_Cmd15();
void dsp_Cmd16();
void dsp_Cmd17();
void dsp_Cmd19(const uint8_t (&a0)[2]);
void dsp_Cmd20();
void dsp_Cmd21();
void dsp_Cmd22(const uint8_t (&a0)[84]);
void dsp_Cmd23(uint16_t a0);
void dsp_Cmd24();
void dsp_Cmd26(uint16_t a0, uint16_t a1, uint16_t a2);
void dsp_Cmd27(uint16_t a0, uint16_t a1, uint16_t a2);
void dsp_Cmd28(uint16_t a0, uint16_t a1, uint16_t a2, uint16_t a3);
void dsp_Cmd29();
void dsp_Cmd30();
void dsp_Cmd31();
void dsp_Cmd32(uint16_t a0);
void dsp_Cmd33(uint16_t a0);
void dsp_SetAudioMode(uint16_t a0);
void dsp_SetAudioVariant(uint16_t a0);
uint16_t dsp_GetAudioCapability();
void dsp_SetAudioEnable(uint16_t a0);
void dsp_SetAudioEnable2(uint16_t a0);
uint16_t dsp_Query39(uint8_t (&a0)[2]);
void dsp_Cmd40(uint8_t (&a0)[2], uint8_t (&a1)[2], uint8_t (&a2)[2], uint8_t (&a3)[2]);
void dsp_Cmd41();
void dsp_Query42(uint16_t* a0, uint16_t* a1);
void dsp_Cmd43(const uint8_t (&a0)[10], const uint8_t (&a1)[10]);
void dsp_Cmd44(uint16_t a0, uint16_t a1);
void dsp_CtcssDecoderConfig(const uint8_t (&a0)[6]);
void dsp_CtcssEncoderConfig(const uint8_t (&a0)[8]);
void dsp_DcsDecoderConfig(const uint8_t (&a0)[12]);
void dsp_DcsEncoderConfig(const uint8_t (&a0)[12]);
void dsp_CtcssDecodeStart();
void dsp_CtcssEncoderApply();
void dsp_DcsDecodeStart();
void dsp_SubaudibleEncoderLevel(uint16_t a0);
void dsp_CtcssEncodeEnd();
void dsp_DcsEncodeEnd();
void dsp_CtcssEncodeBegin();
void dsp_DcsEncodeBegin();
void dsp_Cmd58(const uint8_t (&a0)[106]);
void dsp_Cmd59(const uint8_t (&a0)[34]);
void dsp_Cmd60();
void dsp_Cmd61();
void dsp_Cmd62();
void dsp_Cmd63(const uint8_t (&a0)[86]);
void dsp_Cmd64(uint16_t a0);
void dsp_Cmd65();
void dsp_Cmd66(uint16_t a0, uint16_t a1);
void dsp_Cmd67(const uint8_t (&a0)[4]);
void dsp_Cmd68(const uint8_t (&a0)[16]);
void dsp_Cmd69();
void dsp_Cmd70(const uint8_t (&a0)[104]);
void dsp_Cmd71(const uint8_t (&a0)[6]);
void dsp_Cmd72(const uint8_t (&a0)[2]);
void dsp_Cmd73(const uint8_t (&a0)[10]);
void dsp_Cmd74();
uint16_t dsp_Cmd75();
uint16_t dsp_Cmd76();
void dsp_Cmd77();
void dsp_Cmd78(const uint8_t (&a0)[12]);
void dsp_Cmd79(uint16_t a0);
void dsp_Cmd80(uint16_t a0);
void dsp_Cmd81(uint16_t a0);
void dsp_Cmd82(uint16_t a0);
void dsp_Cmd83(uint16_t a0);
void dsp_Cmd84();
void dsp_Cmd85();
void dsp_Cmd87(uint16_t a0);
void dsp_Cmd88(uint16_t a0);
void dsp_Cmd89(uint16_t a0);
void dsp_Cmd90(uint16_t a0);
void dsp_Cmd91(uint16_t a0);
void dsp_Cmd92(uint16_t a0, uint16_t a1);
void dsp_Cmd93();
uint16_t dsp_Cmd94(uint16_t a0, uint16_t a1);
void dsp_Cmd95(uint16_t a0, uint16_t a1);
void dsp_LinkTestSend(const uint8_t (&a0)[18]);
void dsp_GetPeakMeters(uint16_t* a0, uint16_t* a1, uint16_t* a2, uint16_t* a3);
void dsp_GetStackUnused(uint16_t* a0, uint16_t* a1);
void dsp_Cmd99(const uint8_t (&a0)[8]);
void dsp_Cmd100(const uint8_t (&a0)[10]);
void dsp_Cmd101(const uint8_t (&a0)[2]);
void dsp_Cmd102(const uint8_t (&a0)[16]);
void dsp_Cmd103(const uint8_t (&a0)[42]);
void dsp_Cmd104(const uint8_t (&a0)[2]);
void dsp_Cmd105(uint16_t a0);
void dsp_Cmd106(uint16_t a0);
void dsp_Cmd107();
void dsp_Cmd108(const uint8_t (&a0)[82]);
void dsp_Cmd109(uint16_t a0);
void dsp_Cmd110(const uint8_t (&a0)[42]);
void dsp_Cmd111(const uint8_t (&a0)[42]);
void dsp_Cmd112(const uint8_t (&a0)[4]);
void dsp_Cmd113(const uint8_t (&a0)[34]);
void dsp_Cmd114(uint16_t a0, uint8_t (&a1)[8]);
void dsp_Cmd115(const uint8_t (&a0)[78]);
void dsp_Cmd116(uint8_t (&a0)[4], const uint8_t (&a1)[20]);
void dsp_Cmd117(uint8_t (&a0)[4], const uint8_t (&a1)[16]);
void dsp_Cmd118(uint16_t a0, uint8_t (&a1)[2], uint8_t (&a2)[2], uint8_t (&a3)[16]);
void dsp_Cmd119(const uint8_t (&a0)[36]);
void dsp_Cmd120(const uint8_t (&a0)[2]);
void dsp_Cmd121(const uint8_t (&a0)[24]);
void dsp_Cmd122(uint16_t a0, uint16_t a1);
void dsp_Cmd123(uint16_t a0);
void dsp_Cmd124(uint16_t a0);
void dsp_Cmd125(uint16_t a0);
void dsp_Cmd126(uint16_t a0);
void dsp_Cmd127(uint16_t a0);
void dsp_Cmd128(const uint8_t (&a0)[6]);
void dsp_Cmd129(const uint8_t (&a0)[74]);
void dsp_Cmd130(const uint8_t (&a0)[14]);
void dsp_Cmd131();
void dsp_Cmd132(uint16_t a0);
void dsp_Cmd134();
void dsp_Cmd136(const uint8_t (&a0)[4], const uint8_t (&a1)[2]);
void dsp_Cmd137(uint16_t a0);
void dsp_Cmd138(uint16_t a0, const uint8_t (&a1)[26]);
void dsp_Cmd139(uint16_t a0);
void dsp_Cmd140(uint16_t a0, uint16_t a1);
void dsp_Cmd141(uint16_t a0);
void dsp_Cmd142(uint16_t a0);
void dsp_Cmd143(uint8_t (&a0)[26]);
void dsp_Cmd144(const uint8_t (&a0)[4]);
void dsp_Cmd145(uint16_t a0);
void dsp_Cmd146(uint16_t a0);
void dsp_Cmd147(uint16_t a0);
void dsp_Cmd148(uint16_t a0);
uint16_t dsp_Cmd149();
void dsp_Cmd150();
uint16_t dsp_Cmd153(uint16_t a0, uint16_t a1);
uint16_t dsp_Cmd155();
void dsp_Cmd156();
void dsp_VaReadSlot(uint16_t a0, uint16_t a1);
uint16_t dsp_VaGetSlotCount();
uint16_t dsp_VaOpenTransaction();
void dsp_Cmd167(uint16_t a0);

