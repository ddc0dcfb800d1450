#include "radio_hw/dsp_command.h"

#include <cstring>
#include <type_traits>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/task.h"
#include "drivers/upcalls.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "radio_hw/dsp_link.h"
#include "radio_hw/dsp_command_test_hooks.h"

namespace {

constexpr uint32_t kLineFromPseudo = 282;
constexpr uint32_t kLineTooManyItems = 371;
constexpr uint32_t kLineOverflowA = 700;
constexpr uint32_t kLineOverflowB = 705;
constexpr uint32_t kLineCount45 = 842;
constexpr uint16_t kTypeCommand = 0;
constexpr uint16_t kTypeReply = 1;
// Context ids above this are pseudo contexts (timer, microsecond call-back,
// start-up commit, DSP receive).
constexpr uint32_t kLastBlockingContext = 16;

struct Host {
  uint8_t link_up;
  KernMutex mutex;
  KernSem reply_sem;
  uint8_t reply[DSP_MSG_MAX];
  uint32_t reply_len;  // 0: no reply waiting
  uint8_t cmd[DSP_MSG_MAX];
  uint32_t last_opcode;
  uint32_t prev_opcode;
};
Host g_host;

uint32_t Append16(uint32_t pos, uint16_t v) {
  const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  return pos + dsp_BufAppend(pos, b, 2);
}

uint32_t Advance(uint32_t end, uint32_t copied) { return copied + ((end & 1) != 0 && end < DSP_MSG_MAX ? 1 : 0); }

// How a wrapper's argument type maps onto an item of the table.
template <class A>
struct DspArg;
template <>
struct DspArg<uint16_t> {
  static constexpr DspItemKind kind = DSP_ITEM_U16;
  static constexpr uint32_t size = 2;
};
template <>
struct DspArg<uint16_t*> {
  static constexpr DspItemKind kind = DSP_ITEM_U16_OUT;
  static constexpr uint32_t size = 2;
};
template <size_t N>
struct DspArg<const uint8_t[N]> {
  static constexpr DspItemKind kind = DSP_ITEM_BLOCK;
  static constexpr uint32_t size = N;
};
template <size_t N>
struct DspArg<uint8_t[N]> {
  static constexpr DspItemKind kind = DSP_ITEM_BLOCK_OUT;
  static constexpr uint32_t size = N;
};

template <uint16_t Op, class... A>
constexpr bool ArgsMatch() {
  uint32_t i = 0;
  bool ok = true;
  ((ok = ok && DspArg<A>::kind == kDspOpcodes[Op].items[i].kind && DspArg<A>::size == kDspOpcodes[Op].items[i].size,
    ++i),
   ...);
  return ok;
}

struct Slot {
  uint8_t word[2];
};

inline void Pack(DspItem& item, Slot& s, uint16_t v) {
  s.word[0] = static_cast<uint8_t>(v >> 8);
  s.word[1] = static_cast<uint8_t>(v);
  item = {2, s.word, 0};
}
inline void Pack(DspItem& item, Slot& s, uint16_t* out) {
  // The host's current contents travel too.
  s.word[0] = static_cast<uint8_t>(*out >> 8);
  s.word[1] = static_cast<uint8_t>(*out);
  item = {2, s.word, 1};
}
template <size_t N>
inline void Pack(DspItem& item, Slot&, const uint8_t (&b)[N]) {
  item = {static_cast<uint16_t>(N), const_cast<uint8_t*>(b), 0};
}
template <size_t N>
inline void Pack(DspItem& item, Slot&, uint8_t (&b)[N]) {
  item = {static_cast<uint16_t>(N), b, 1};
}
inline void Unpack(const Slot& s, uint16_t* out) { *out = static_cast<uint16_t>(s.word[0] << 8 | s.word[1]); }
template <class T>
inline void Unpack(const Slot&, const T&) {}

// One wrapper's body: the items are checked against the opcode's row at
// compile time; any failure stops the system naming the wrapper.
template <uint16_t Op, class W, class... A>
uint16_t Issue(W* wrapper, A&&... args) {
  constexpr const DspOpcodeRow& row = kDspOpcodes[Op];
  static_assert(row.sent != 0, "opcode is never sent");
  static_assert(sizeof...(A) == row.count, "wrong number of items");
  static_assert(ArgsMatch<Op, std::remove_reference_t<A>...>(), "item kinds or sizes differ from the table");
  [[maybe_unused]] DspItem items[sizeof...(A) + 1] = {};
  [[maybe_unused]] Slot slots[sizeof...(A) + 1] = {};
  uint32_t i = 0;
  ((Pack(items[i], slots[i], args), ++i), ...);
  uint8_t reply[2] = {0, 0};
  if (dsp_SendCommand(Op, row.reply, row.reply != 0 ? reply : nullptr, row.count, items) != 0)
    sys_Fatal(0, 0, hal_CodeAddr32(reinterpret_cast<const void*>(wrapper)));
  i = 0;
  ((Unpack(slots[i], args), ++i), ...);
  return static_cast<uint16_t>(reply[0] << 8 | reply[1]);
}

template <class W>
void SendOrDie(W* wrapper, uint16_t op, uint16_t n, const DspItem* items) {
  if (dsp_SendCommand(op, 0, nullptr, n, items) != 0)
    sys_Fatal(0, 0, hal_CodeAddr32(reinterpret_cast<const void*>(wrapper)));
}

}  // namespace

/// Link state ///

int dsp_LinkStart() {
  kern_MutexInit(&g_host.mutex);
  kern_SemInit(&g_host.reply_sem, 0);
  const int r = dsp_LinkReset();
  g_host.reply_len = 0;
  g_host.last_opcode = 0;
  g_host.prev_opcode = 0;
  g_host.link_up = 1;
  return r;
}

void dsp_LinkStop() {
  g_host.link_up = 0;
  dsp_LinkClose();
}

/// Buffers ///

uint32_t dsp_BufAppend(uint32_t index, const void* src, uint32_t len) {
  if (index + len > DSP_MSG_MAX) {
    log_Error(kLineOverflowA, HAL_HERE(), index, len);
    log_Error(kLineOverflowB, HAL_HERE(), index, len);
  }
  const auto* s = static_cast<const uint8_t*>(src);
  uint32_t n = 0;
  while (n < len && index + n < DSP_MSG_MAX) {
    g_host.cmd[index + n] = s[n];
    ++n;
  }
  if (n < len) return n;
  return Advance(index + len, len);
}

uint32_t dsp_MsgReadBytes(const uint8_t* msg, uint32_t offset, uint32_t msg_len, void* dst, uint32_t n) {
  auto* d = static_cast<uint8_t*>(dst);
  uint32_t k = 0;
  while (k < n && offset + k < msg_len) {
    d[k] = msg[offset + k];
    ++k;
  }
  if (k < n) return k;
  return Advance(offset + n, n);
}

uint32_t dsp_MsgReadExact(const uint8_t* msg, uint32_t offset, uint32_t msg_len, void* dst, uint32_t n) {
  if (offset > msg_len || n > msg_len - offset) return 0;
  if (n > 0) std::memcpy(dst, msg + offset, n);
  return n;
}

uint32_t dsp_MsgReadWords(const uint8_t* msg, uint32_t offset, uint32_t msg_len, uint16_t* dst, uint32_t n) {
  if (offset > msg_len || 2 * n > msg_len - offset) return 0;
  for (uint32_t i = 0; i < n; ++i)
    dst[i] = static_cast<uint16_t>(msg[offset + 2 * i] << 8 | msg[offset + 2 * i + 1]);
  return 2 * n;
}

void dsp_ReplyArrived(const uint8_t* msg, uint32_t len) {
  if (len == 0 || g_host.reply_len != 0) return;  // a reply already waits: this one is dropped
  if (len > DSP_MSG_MAX) len = DSP_MSG_MAX;
  std::memcpy(g_host.reply, msg, len);
  g_host.reply_len = len;
  kern_SemPost(&g_host.reply_sem);
}

/// Sending ///

int dsp_SendCommand(uint16_t opcode, uint16_t reply_len, void* reply_buf, uint16_t n_items, const DspItem* items) {
  const uint32_t caller = HAL_CALLER();
  if (g_host.link_up == 0) return -1;
  if (sys_CurrentContextId() > kLastBlockingContext) log_Error(kLineFromPseudo, caller, opcode, sys_CurrentContextId());
  if (n_items > DSP_CMD_MAX_ITEMS) log_Error(kLineTooManyItems, caller, opcode, n_items);
  if (!kern_MutexLock(&g_host.mutex)) sys_Fatal(0, 0, caller);
  g_host.prev_opcode = g_host.last_opcode;
  g_host.last_opcode = opcode;

  uint32_t pos = 0;
  pos = Append16(pos, kTypeCommand);
  pos = Append16(pos, opcode);
  pos = Append16(pos, reply_len);
  pos = Append16(pos, n_items);
  bool expect = reply_len != 0;
  for (uint32_t i = 0; i < n_items; ++i) {
    pos = Append16(pos, items[i].len);
    pos += dsp_BufAppend(pos, items[i].data, items[i].len);
    pos = Append16(pos, items[i].dir);
    if (items[i].dir == 1) expect = true;
  }
  if (pos > DSP_MSG_MAX) pos = DSP_MSG_MAX;
  if (dsp_LinkTransmit(g_host.cmd, pos) != 0) {
    kern_MutexUnlock(&g_host.mutex);
    sys_Fatal(g_host.last_opcode, g_host.prev_opcode, caller);
  }
  if (!expect) {
    kern_MutexUnlock(&g_host.mutex);
    return 0;
  }
  if (!kern_SemTimedWait(&g_host.reply_sem, kern_RtcTicks() + DSP_REPLY_TICKS)) {
    kern_MutexUnlock(&g_host.mutex);
    sys_Fatal(g_host.last_opcode, g_host.prev_opcode, caller);
  }
  // The receive handler writes the reply only while its length is 0.
  kern_SchedLock();
  const uint32_t len = g_host.reply_len;
  std::memcpy(g_host.cmd, g_host.reply, len);
  g_host.reply_len = 0;
  kern_SchedUnlock();
  if (len == 0) {
    kern_MutexUnlock(&g_host.mutex);
    sys_Fatal(g_host.last_opcode, g_host.prev_opcode, caller);
  }
  const uint8_t* r = g_host.cmd;
  const uint16_t type = len >= 2 ? static_cast<uint16_t>(r[0] << 8 | r[1]) : 0xFFFF;
  if (type != kTypeReply) {
    kern_MutexUnlock(&g_host.mutex);
    return -1;
  }
  uint32_t at = 2;
  for (uint32_t i = 0; i < n_items && at < len; ++i) {
    if (items[i].dir == 1) at += dsp_MsgReadBytes(r, at, len, items[i].data, items[i].len);
  }
  if (reply_len != 0) {
    if (at + reply_len > len) {
      kern_MutexUnlock(&g_host.mutex);
      sys_Fatal(0, 0, caller);
    }
    if (reply_buf != nullptr) std::memcpy(reply_buf, r + at, reply_len);
  }
  kern_MutexUnlock(&g_host.mutex);
  return 0;
}

/// Build hooks ///

uint32_t dsp_ServiceCodesReady() { return 1; }
uint32_t dsp_ServiceCodesReady2() { return 1; }
void dsp_LoadServiceCode() {}

/// Wrappers that do not fit fixed items ///

void dsp_Cmd18(const uint16_t* words, uint16_t count) {
  static_assert(kDspOpcodes[18].items[0].kind == DSP_ITEM_WORDS && kDspOpcodes[18].items[1].kind == DSP_ITEM_U16);
  uint8_t block[DSP_MSG_MAX];
  const uint32_t n = count < DSP_MSG_MAX / 2 ? count : DSP_MSG_MAX / 2;  // the command cuts at 128 bytes anyway
  for (uint32_t i = 0; i < n; ++i) {
    block[2 * i] = static_cast<uint8_t>(words[i] >> 8);
    block[2 * i + 1] = static_cast<uint8_t>(words[i]);
  }
  uint8_t c[2] = {static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
  const DspItem items[2] = {{static_cast<uint16_t>(2 * count), block, 0}, {2, c, 0}};
  SendOrDie(&dsp_Cmd18, 18, 2, items);
}

void dsp_LinkTunnelCommand(uint16_t tag, uint16_t count, const uint8_t* words) {
  static_assert(kDspOpcodes[157].count == 3 && kDspOpcodes[157].items[2].kind == DSP_ITEM_BYTES);
  uint8_t t[2] = {static_cast<uint8_t>(tag >> 8), static_cast<uint8_t>(tag)};
  uint8_t c[2] = {static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
  const DspItem items[3] = {{2, t, 0}, {2, c, 0}, {static_cast<uint16_t>(2 * count), const_cast<uint8_t*>(words), 0}};
  SendOrDie(&dsp_LinkTunnelCommand, 157, 3, items);
}

void dsp_SetAudioRoutes(const uint32_t (*pairs)[2], uint32_t count) {
  static_assert(kDspOpcodes[25].items[0].kind == DSP_ITEM_U16 && kDspOpcodes[25].items[1].kind == DSP_ITEM_WORDS);
  const uint32_t pc = hal_CodeAddr32(reinterpret_cast<const void*>(&dsp_SetAudioRoutes));
  if (count > DSP_ROUTES_MAX) sys_Fatal(0, 0, pc);
  uint8_t seen[DSP_ROUTE_SINK_MAX + 1] = {};
  uint8_t block[2 * DSP_ROUTES_MAX];
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t source = pairs[i][0];
    const uint32_t sink = pairs[i][1];
    if (source > DSP_ROUTE_SOURCE_MAX || sink > DSP_ROUTE_SINK_MAX || seen[sink] != 0) sys_Fatal(0, 0, pc);
    seen[sink] = 1;
    block[2 * i] = static_cast<uint8_t>(source);
    block[2 * i + 1] = static_cast<uint8_t>(sink);
  }
  uint8_t c[2] = {static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
  const DspItem items[2] = {{2, c, 0}, {static_cast<uint16_t>(2 * count), block, 0}};
  SendOrDie(&dsp_SetAudioRoutes, 25, 2, items);
  dsp_SoundGensRefresh();  // the DSP drops the generators with a new route set
}

void dsp_Cmd45(uint16_t a0, const uint8_t (&a1)[20], const uint8_t (&a2)[10], uint16_t count) {
  if (count > 5) log_Error(kLineCount45, HAL_HERE(), count, 5);
  Issue<45>(&dsp_Cmd45, a0, a1, a2, count);
}

void dsp_Cmd133(uint16_t value, uint8_t flag, const uint8_t (&a1)[4], const uint8_t (&a2)[2], const uint8_t (&a3)[2]) {
  uint16_t v = flag != 0 ? static_cast<uint16_t>(value | 0x8000) : value;
  Issue<133>(&dsp_Cmd133, v, a1, a2, a3);
}

void dsp_VaWriteData(const uint8_t* data, uint16_t length) {
  static_assert(kDspOpcodes[160].items[0].kind == DSP_ITEM_U16 && kDspOpcodes[160].items[1].kind == DSP_ITEM_BYTES);
  uint8_t c[2] = {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  const DspItem items[2] = {{2, c, 0}, {length, const_cast<uint8_t*>(data), 0}};
  SendOrDie(&dsp_VaWriteData, 160, 2, items);
}

void dsp_Cmd105Sel4(uint32_t flag) { dsp_Cmd105(flag != 0 ? 4 : 0xFFFF); }
void dsp_Cmd105Sel5(uint32_t flag) { dsp_Cmd105(flag != 0 ? 5 : 0xFFFF); }
void dsp_Cmd81And83(uint32_t flag) {
  dsp_Cmd81(flag != 0 ? 1 : 0);
  dsp_Cmd83(flag != 0 ? 1 : 0);
}

void dsp_CommandTestReset() { g_host = Host{}; }

/// One line per opcode ///

uint16_t dsp_CheckAlive() { return Issue<0>(&dsp_CheckAlive); }
uint16_t dsp_GetInfoWord() { return Issue<1>(&dsp_GetInfoWord); }
uint16_t dsp_Cmd2() { return Issue<2>(&dsp_Cmd2); }
uint16_t dsp_Cmd3() { return Issue<3>(&dsp_Cmd3); }
void dsp_EnterRxAudio() { Issue<4>(&dsp_EnterRxAudio); }
void dsp_EnterTxAudio() { Issue<5>(&dsp_EnterTxAudio); }
void dsp_AudioReset() { Issue<6>(&dsp_AudioReset); }
void dsp_Cmd7(uint16_t a0) { Issue<7>(&dsp_Cmd7, a0); }
void dsp_Cmd8(uint16_t a0) { Issue<8>(&dsp_Cmd8, a0); }
void dsp_Cmd10(const uint8_t (&a0)[16]) { Issue<10>(&dsp_Cmd10, a0); }
void dsp_Cmd11() { Issue<11>(&dsp_Cmd11); }
void dsp_Cmd12() { Issue<12>(&dsp_Cmd12); }
void dsp_Cmd13(const uint8_t (&a0)[20]) { Issue<13>(&dsp_Cmd13, a0); }
void dsp_Cmd14(const uint8_t (&a0)[18]) { Issue<14>(&dsp_Cmd14, a0); }
void dsp_Cmd15() { Issue<15>(&dsp_Cmd15); }
void dsp_Cmd16() { Issue<16>(&dsp_Cmd16); }
void dsp_Cmd17() { Issue<17>(&dsp_Cmd17); }
void dsp_Cmd19(const uint8_t (&a0)[2]) { Issue<19>(&dsp_Cmd19, a0); }
void dsp_Cmd20() { Issue<20>(&dsp_Cmd20); }
void dsp_Cmd21() { Issue<21>(&dsp_Cmd21); }
void dsp_Cmd22(const uint8_t (&a0)[84]) { Issue<22>(&dsp_Cmd22, a0); }
void dsp_Cmd23(uint16_t a0) { Issue<23>(&dsp_Cmd23, a0); }
void dsp_Cmd24() { Issue<24>(&dsp_Cmd24); }
void dsp_Cmd26(uint16_t a0, uint16_t a1, uint16_t a2) { Issue<26>(&dsp_Cmd26, a0, a1, a2); }
void dsp_Cmd27(uint16_t a0, uint16_t a1, uint16_t a2) { Issue<27>(&dsp_Cmd27, a0, a1, a2); }
void dsp_Cmd28(uint16_t a0, uint16_t a1, uint16_t a2, uint16_t a3) { Issue<28>(&dsp_Cmd28, a0, a1, a2, a3); }
void dsp_Cmd29() { Issue<29>(&dsp_Cmd29); }
void dsp_Cmd30() { Issue<30>(&dsp_Cmd30); }
void dsp_Cmd31() { Issue<31>(&dsp_Cmd31); }
void dsp_Cmd32(uint16_t a0) { Issue<32>(&dsp_Cmd32, a0); }
void dsp_Cmd33(uint16_t a0) { Issue<33>(&dsp_Cmd33, a0); }
void dsp_SetAudioMode(uint16_t a0) { Issue<34>(&dsp_SetAudioMode, a0); }
void dsp_SetAudioVariant(uint16_t a0) { Issue<35>(&dsp_SetAudioVariant, a0); }
uint16_t dsp_GetAudioCapability() { return Issue<36>(&dsp_GetAudioCapability); }
void dsp_SetAudioEnable(uint16_t a0) { Issue<37>(&dsp_SetAudioEnable, a0); }
void dsp_SetAudioEnable2(uint16_t a0) { Issue<38>(&dsp_SetAudioEnable2, a0); }
uint16_t dsp_Query39(uint8_t (&a0)[2]) { return Issue<39>(&dsp_Query39, a0); }
void dsp_Cmd40(uint8_t (&a0)[2], uint8_t (&a1)[2], uint8_t (&a2)[2], uint8_t (&a3)[2]) { Issue<40>(&dsp_Cmd40, a0, a1, a2, a3); }
void dsp_Cmd41() { Issue<41>(&dsp_Cmd41); }
void dsp_Query42(uint16_t* a0, uint16_t* a1) { Issue<42>(&dsp_Query42, a0, a1); }
void dsp_Cmd43(const uint8_t (&a0)[10], const uint8_t (&a1)[10]) { Issue<43>(&dsp_Cmd43, a0, a1); }
void dsp_Cmd44(uint16_t a0, uint16_t a1) { Issue<44>(&dsp_Cmd44, a0, a1); }
void dsp_CtcssDecoderConfig(const uint8_t (&a0)[6]) { Issue<46>(&dsp_CtcssDecoderConfig, a0); }
void dsp_CtcssEncoderConfig(const uint8_t (&a0)[8]) { Issue<47>(&dsp_CtcssEncoderConfig, a0); }
void dsp_DcsDecoderConfig(const uint8_t (&a0)[12]) { Issue<48>(&dsp_DcsDecoderConfig, a0); }
void dsp_DcsEncoderConfig(const uint8_t (&a0)[12]) { Issue<49>(&dsp_DcsEncoderConfig, a0); }
void dsp_CtcssDecodeStart() { Issue<50>(&dsp_CtcssDecodeStart); }
void dsp_CtcssEncoderApply() { Issue<51>(&dsp_CtcssEncoderApply); }
void dsp_DcsDecodeStart() { Issue<52>(&dsp_DcsDecodeStart); }
void dsp_SubaudibleEncoderLevel(uint16_t a0) { Issue<53>(&dsp_SubaudibleEncoderLevel, a0); }
void dsp_CtcssEncodeEnd() { Issue<54>(&dsp_CtcssEncodeEnd); }
void dsp_DcsEncodeEnd() { Issue<55>(&dsp_DcsEncodeEnd); }
void dsp_CtcssEncodeBegin() { Issue<56>(&dsp_CtcssEncodeBegin); }
void dsp_DcsEncodeBegin() { Issue<57>(&dsp_DcsEncodeBegin); }
void dsp_Cmd58(const uint8_t (&a0)[106]) { Issue<58>(&dsp_Cmd58, a0); }
void dsp_Cmd59(const uint8_t (&a0)[34]) { Issue<59>(&dsp_Cmd59, a0); }
void dsp_Cmd60() { Issue<60>(&dsp_Cmd60); }
void dsp_Cmd61() { Issue<61>(&dsp_Cmd61); }
void dsp_Cmd62() { Issue<62>(&dsp_Cmd62); }
void dsp_Cmd63(const uint8_t (&a0)[86]) { Issue<63>(&dsp_Cmd63, a0); }
void dsp_Cmd64(uint16_t a0) { Issue<64>(&dsp_Cmd64, a0); }
void dsp_Cmd65() { Issue<65>(&dsp_Cmd65); }
void dsp_Cmd66(uint16_t a0, uint16_t a1) { Issue<66>(&dsp_Cmd66, a0, a1); }
void dsp_Cmd67(const uint8_t (&a0)[4]) { Issue<67>(&dsp_Cmd67, a0); }
void dsp_Cmd68(const uint8_t (&a0)[16]) { Issue<68>(&dsp_Cmd68, a0); }
void dsp_Cmd69() { Issue<69>(&dsp_Cmd69); }
void dsp_Cmd70(const uint8_t (&a0)[104]) { Issue<70>(&dsp_Cmd70, a0); }
void dsp_Cmd71(const uint8_t (&a0)[6]) { Issue<71>(&dsp_Cmd71, a0); }
void dsp_Cmd72(const uint8_t (&a0)[2]) { Issue<72>(&dsp_Cmd72, a0); }
void dsp_Cmd73(const uint8_t (&a0)[10]) { Issue<73>(&dsp_Cmd73, a0); }
void dsp_Cmd74() { Issue<74>(&dsp_Cmd74); }
uint16_t dsp_Cmd75() { return Issue<75>(&dsp_Cmd75); }
uint16_t dsp_Cmd76() { return Issue<76>(&dsp_Cmd76); }
void dsp_Cmd77() { Issue<77>(&dsp_Cmd77); }
void dsp_Cmd78(const uint8_t (&a0)[12]) { Issue<78>(&dsp_Cmd78, a0); }
void dsp_Cmd79(uint16_t a0) { Issue<79>(&dsp_Cmd79, a0); }
void dsp_Cmd80(uint16_t a0) { Issue<80>(&dsp_Cmd80, a0); }
void dsp_Cmd81(uint16_t a0) { Issue<81>(&dsp_Cmd81, a0); }
void dsp_Cmd82(uint16_t a0) { Issue<82>(&dsp_Cmd82, a0); }
void dsp_Cmd83(uint16_t a0) { Issue<83>(&dsp_Cmd83, a0); }
void dsp_Cmd84() { Issue<84>(&dsp_Cmd84); }
void dsp_Cmd85() { Issue<85>(&dsp_Cmd85); }
void dsp_Cmd87(uint16_t a0) { Issue<87>(&dsp_Cmd87, a0); }
void dsp_Cmd88(uint16_t a0) { Issue<88>(&dsp_Cmd88, a0); }
void dsp_Cmd89(uint16_t a0) { Issue<89>(&dsp_Cmd89, a0); }
void dsp_Cmd90(uint16_t a0) { Issue<90>(&dsp_Cmd90, a0); }
void dsp_Cmd91(uint16_t a0) { Issue<91>(&dsp_Cmd91, a0); }
void dsp_Cmd92(uint16_t a0, uint16_t a1) { Issue<92>(&dsp_Cmd92, a0, a1); }
void dsp_Cmd93() { Issue<93>(&dsp_Cmd93); }
uint16_t dsp_Cmd94(uint16_t a0, uint16_t a1) { return Issue<94>(&dsp_Cmd94, a0, a1); }
void dsp_Cmd95(uint16_t a0, uint16_t a1) { Issue<95>(&dsp_Cmd95, a0, a1); }
void dsp_LinkTestSend(const uint8_t (&a0)[18]) { Issue<96>(&dsp_LinkTestSend, a0); }
void dsp_GetPeakMeters(uint16_t* a0, uint16_t* a1, uint16_t* a2, uint16_t* a3) { Issue<97>(&dsp_GetPeakMeters, a0, a1, a2, a3); }
void dsp_GetStackUnused(uint16_t* a0, uint16_t* a1) { Issue<98>(&dsp_GetStackUnused, a0, a1); }
void dsp_Cmd99(const uint8_t (&a0)[8]) { Issue<99>(&dsp_Cmd99, a0); }
void dsp_Cmd100(const uint8_t (&a0)[10]) { Issue<100>(&dsp_Cmd100, a0); }
void dsp_Cmd101(const uint8_t (&a0)[2]) { Issue<101>(&dsp_Cmd101, a0); }
void dsp_Cmd102(const uint8_t (&a0)[16]) { Issue<102>(&dsp_Cmd102, a0); }
void dsp_Cmd103(const uint8_t (&a0)[42]) { Issue<103>(&dsp_Cmd103, a0); }
void dsp_Cmd104(const uint8_t (&a0)[2]) { Issue<104>(&dsp_Cmd104, a0); }
void dsp_Cmd105(uint16_t a0) { Issue<105>(&dsp_Cmd105, a0); }
void dsp_Cmd106(uint16_t a0) { Issue<106>(&dsp_Cmd106, a0); }
void dsp_Cmd107() { Issue<107>(&dsp_Cmd107); }
void dsp_Cmd108(const uint8_t (&a0)[82]) { Issue<108>(&dsp_Cmd108, a0); }
void dsp_Cmd109(uint16_t a0) { Issue<109>(&dsp_Cmd109, a0); }
void dsp_Cmd110(const uint8_t (&a0)[42]) { Issue<110>(&dsp_Cmd110, a0); }
void dsp_Cmd111(const uint8_t (&a0)[42]) { Issue<111>(&dsp_Cmd111, a0); }
void dsp_Cmd112(const uint8_t (&a0)[4]) { Issue<112>(&dsp_Cmd112, a0); }
void dsp_Cmd113(const uint8_t (&a0)[34]) { Issue<113>(&dsp_Cmd113, a0); }
void dsp_Cmd114(uint16_t a0, uint8_t (&a1)[8]) { Issue<114>(&dsp_Cmd114, a0, a1); }
void dsp_Cmd115(const uint8_t (&a0)[78]) { Issue<115>(&dsp_Cmd115, a0); }
void dsp_Cmd116(uint8_t (&a0)[4], const uint8_t (&a1)[20]) { Issue<116>(&dsp_Cmd116, a0, a1); }
void dsp_Cmd117(uint8_t (&a0)[4], const uint8_t (&a1)[16]) { Issue<117>(&dsp_Cmd117, a0, a1); }
void dsp_Cmd118(uint16_t a0, uint8_t (&a1)[2], uint8_t (&a2)[2], uint8_t (&a3)[16]) { Issue<118>(&dsp_Cmd118, a0, a1, a2, a3); }
void dsp_Cmd119(const uint8_t (&a0)[36]) { Issue<119>(&dsp_Cmd119, a0); }
void dsp_Cmd120(const uint8_t (&a0)[2]) { Issue<120>(&dsp_Cmd120, a0); }
void dsp_Cmd121(const uint8_t (&a0)[24]) { Issue<121>(&dsp_Cmd121, a0); }
void dsp_Cmd122(uint16_t a0, uint16_t a1) { Issue<122>(&dsp_Cmd122, a0, a1); }
void dsp_Cmd123(uint16_t a0) { Issue<123>(&dsp_Cmd123, a0); }
void dsp_Cmd124(uint16_t a0) { Issue<124>(&dsp_Cmd124, a0); }
void dsp_Cmd125(uint16_t a0) { Issue<125>(&dsp_Cmd125, a0); }
void dsp_Cmd126(uint16_t a0) { Issue<126>(&dsp_Cmd126, a0); }
void dsp_Cmd127(uint16_t a0) { Issue<127>(&dsp_Cmd127, a0); }
void dsp_Cmd128(const uint8_t (&a0)[6]) { Issue<128>(&dsp_Cmd128, a0); }
void dsp_Cmd129(const uint8_t (&a0)[74]) { Issue<129>(&dsp_Cmd129, a0); }
void dsp_Cmd130(const uint8_t (&a0)[14]) { Issue<130>(&dsp_Cmd130, a0); }
void dsp_Cmd131() { Issue<131>(&dsp_Cmd131); }
void dsp_Cmd132(uint16_t a0) { Issue<132>(&dsp_Cmd132, a0); }
void dsp_Cmd134() { Issue<134>(&dsp_Cmd134); }
void dsp_Cmd136(const uint8_t (&a0)[4], const uint8_t (&a1)[2]) { Issue<136>(&dsp_Cmd136, a0, a1); }
void dsp_Cmd137(uint16_t a0) { Issue<137>(&dsp_Cmd137, a0); }
void dsp_Cmd138(uint16_t a0, const uint8_t (&a1)[26]) { Issue<138>(&dsp_Cmd138, a0, a1); }
void dsp_Cmd139(uint16_t a0) { Issue<139>(&dsp_Cmd139, a0); }
void dsp_Cmd140(uint16_t a0, uint16_t a1) { Issue<140>(&dsp_Cmd140, a0, a1); }
void dsp_Cmd141(uint16_t a0) { Issue<141>(&dsp_Cmd141, a0); }
void dsp_Cmd142(uint16_t a0) { Issue<142>(&dsp_Cmd142, a0); }
void dsp_Cmd143(uint8_t (&a0)[26]) { Issue<143>(&dsp_Cmd143, a0); }
void dsp_Cmd144(const uint8_t (&a0)[4]) { Issue<144>(&dsp_Cmd144, a0); }
void dsp_Cmd145(uint16_t a0) { Issue<145>(&dsp_Cmd145, a0); }
void dsp_Cmd146(uint16_t a0) { Issue<146>(&dsp_Cmd146, a0); }
void dsp_Cmd147(uint16_t a0) { Issue<147>(&dsp_Cmd147, a0); }
void dsp_Cmd148(uint16_t a0) { Issue<148>(&dsp_Cmd148, a0); }
uint16_t dsp_Cmd149() { return Issue<149>(&dsp_Cmd149); }
void dsp_Cmd150() { Issue<150>(&dsp_Cmd150); }
uint16_t dsp_Cmd153(uint16_t a0, uint16_t a1) { return Issue<153>(&dsp_Cmd153, a0, a1); }
uint16_t dsp_Cmd155() { return Issue<155>(&dsp_Cmd155); }
void dsp_Cmd156() { Issue<156>(&dsp_Cmd156); }
void dsp_VaReadSlot(uint16_t a0, uint16_t a1) { Issue<159>(&dsp_VaReadSlot, a0, a1); }
uint16_t dsp_VaGetSlotCount() { return Issue<161>(&dsp_VaGetSlotCount); }
uint16_t dsp_VaOpenTransaction() { return Issue<162>(&dsp_VaOpenTransaction); }
void dsp_Cmd167(uint16_t a0) { Issue<167>(&dsp_Cmd167, a0); }
