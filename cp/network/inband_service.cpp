#include "cp/network/inband_service.h"

#include <algorithm>
#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/task.h"
#include "cp/core/pdu_checks.h"
#include "cp/network/network_messages.h"
#include "cp/network/radio_state.h"
#include "cp/upcalls.h"
#include "pers/core/service_result.h"
#include "platform/hal/hal.h"
#include "radio_hw/sibt.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint32_t kFieldStartWordA = 0x10905;
constexpr uint32_t kFieldStartWordB = 0x10912;
constexpr uint32_t kFieldServiceMode = 0x1450A;
constexpr uint16_t kModeClosed = 4;
constexpr uint32_t kFrameWordsLogged = 26;
constexpr uint8_t kPacketHeader = 0x73;
constexpr uint32_t kIdentityChars = 8;
constexpr uint32_t kBroadcastCode = 9;
constexpr uint32_t kAckBytes = 2;
constexpr uint32_t kMaxBytes = 2 * CP_INBAND_BUFFER_WORDS;

struct Block {
  uint16_t* buffer;
  uint16_t capacity;
  InbandLongArea long_area;
  InbandShortArea short_area;
  uint16_t raw_pending;
  uint16_t raw_length;
  uint16_t frame_bytes;
  uint16_t frame_words[CP_INBAND_FRAME_WORDS];
  uint16_t frame_counter;
  int16_t last_channel;
  uint16_t mode;
  uint16_t start_word_a;
  uint16_t start_word_b;
  uint16_t data_length;       // bytes of the buffer the next data request carries
  uint16_t transferred[2];    // the two transfer counters
};
Block g;

// A frame as the parse sees it: its count word first, then the data words and
// the check word, n words carried in all.
struct Frame {
  const uint16_t* words;
  uint32_t n;
  uint32_t count;  // bytes, cut to the data words carried
};

uint32_t DataWords(uint32_t count) { return (count + 1) / 2; }

// Byte i of the frame's data (high byte of each word first); 0 past the data.
uint8_t DataByte(const Frame& f, uint32_t i) {
  const uint32_t w = 1 + i / 2;
  if (i >= f.count || w >= f.n) return 0;
  return static_cast<uint8_t>((i % 2) == 0 ? f.words[w] >> 8 : f.words[w]);
}

// The data bytes, at most room of them; returns the count copied.
uint32_t CopyBytes(const Frame& f, uint8_t* out, uint32_t room) {
  const uint32_t n = f.count < room ? f.count : room;
  for (uint32_t i = 0; i < n; ++i) out[i] = DataByte(f, i);
  return n;
}

// The packet's identity string: a long packet's eight bytes after its header
// word; a short packet's address, bytes 5..12 (after its length word and
// repeat count, calls/short_data.h).
constexpr uint32_t kLongIdentityAt = 2;
constexpr uint32_t kShortIdentityAt = 5;
bool IdentityMatches(const Frame& f, uint32_t at) {
  if (f.count < at + kIdentityChars) return false;
  char record[kIdentityChars + 1] = {};
  for (uint32_t i = 0; i < kIdentityChars; ++i) record[i] = static_cast<char>(DataByte(f, at + i));
  uint8_t wildcard = 0;
  return cp_IdentityMatch(record, &wildcard) != 0;
}

bool CheckWordOk(const Frame& f) {
  const uint32_t covered = DataWords(f.count) + 1;  // the count word and the data
  if (covered >= f.n) return false;                 // no check word carried
  return f.words[covered] == cp_WordCheck(f.words, covered);
}

// A 2-byte frame acknowledges the sent packet only while the data path
// waits for its confirmation: its word is the sent frame's first word and
// the check word covers it. With nothing sent no word is expected.
bool AckMatches(const Frame& f) {
  uint16_t expected = 0;
  return msg_AckExpected(&expected) && f.words[1] == expected && f.words[2] == cp_WordCheck(f.words, 2);
}

void LongPacket(const Frame& f, uint8_t* bytes, uint32_t n, uint32_t flags, uint32_t mode) {
  InbandLongArea& a = g.long_area;
  const bool complete = msg_PacketAccumulate(n, bytes, &a, flags, mode);
  if (!complete || a.length <= 3) return;
  if (mode != 2 && !IdentityMatches(f, kLongIdentityAt)) return;
  const uint32_t sequence = (a.header >> 24) & 0x7;
  const uint32_t type = (a.header >> 27) & 0x1F;
  if (pers_LocationPollReceived(a.bytes + 3, a.length - 3u, sequence, type) == 0) msg_FollowUp();
}

void ShortPacket(const Frame& f, uint8_t* bytes, uint32_t n, uint32_t flags, uint32_t mode, uint8_t type,
                 uint32_t sequence) {
  InbandShortArea& a = g.short_area;
  if (!msg_PacketAccumulate(n, bytes, &a, flags, mode)) return;
  if (mode == 2 || IdentityMatches(f, kShortIdentityAt)) {
    msg_ShortPacketDeliver(type, static_cast<uint8_t>(type + 10), mode, sequence);
    a.delivery_pending = 0;
  } else {
    a.pending_type = 0;
  }
}

void Parse(const Frame& f, uint32_t flags, uint32_t mode) {
  if (mode == 0 && !CheckWordOk(f)) {
    if ((flags & 1) != 0) g.short_area.length = 0;
    return;
  }
  if (f.count < 2 || f.n < 2) return;
  const uint16_t header = f.words[1];
  if ((header >> 8) != kPacketHeader) return;
  uint16_t high = 0;
  uint16_t low = 0;
  cp_WordSplit(header, &high, &low);
  const auto type = static_cast<uint8_t>(low);
  const uint32_t sequence = high & 0x7;
  uint8_t bytes[kMaxBytes];
  const uint32_t n = CopyBytes(f, bytes, sizeof bytes);
  const bool typed_long = (type == 1 || type == 6) && cp_InbandModeTypedOk();
  const bool plain_long = type == 0 && sequence == 0 && cp_InbandModeLongOk() && (DataByte(f, 15) & 0x70) == 0;
  if (typed_long || plain_long) {
    LongPacket(f, bytes, n, flags, mode);
  } else {
    ShortPacket(f, bytes, n, flags, mode, type, sequence);
  }
}

// A count word and data bytes packed into words (high byte first), at most
// kMaxBytes bytes.
uint32_t PackFrame(const uint8_t* bytes, uint32_t length, uint16_t* out) {
  if (length > kMaxBytes) length = kMaxBytes;
  out[0] = static_cast<uint16_t>(length);
  for (uint32_t i = 0; i < DataWords(length); ++i) {
    const uint8_t low = 2 * i + 1 < length ? bytes[2 * i + 1] : 0;
    out[1 + i] = static_cast<uint16_t>(bytes[2 * i] << 8 | low);
  }
  return 1 + DataWords(length);
}

}  // namespace

// ---- Start-up, settings and the service mode --------------------------------------------------

// A closed instance 1 is logged, not fatal: the buffer is still attached and
// the radio reaches service mode to be reprogrammed.
void cp_InbandServiceStart() {
  if (g.buffer != nullptr) sys_Free(g.buffer);
  g.buffer = static_cast<uint16_t*>(sys_Malloc(CP_INBAND_BUFFER_BYTES));
  std::memset(g.buffer, 0, CP_INBAND_BUFFER_BYTES);
  g.capacity = CP_INBAND_BUFFER_WORDS;
  cp_ModemAttachPost(g.buffer, g.capacity, nullptr);
  g.start_word_a = 0;
  g.start_word_b = 0;
  if (!db_IsInstanceOpen(1)) {
    log_Error(CP_LOG_INBAND_CLOSED, HAL_HERE(), 0, 0);
    return;
  }
  g.start_word_a = static_cast<uint16_t>(db_ReadField(nullptr, kFieldStartWordA, 0, 0, 16, 0, 0) * 5);
  g.start_word_b = static_cast<uint16_t>(db_ReadField(nullptr, kFieldStartWordB, 0, 0, 16, 0, 0));
}

void cp_InbandSettingsLoad() {
  cp_InbandModeLoad();
  pers_ShortDataSettingsLoad();
}

void cp_InbandModeLoad() {
  g.mode = db_IsInstanceOpen(1) ? static_cast<uint16_t>(db_ReadField(nullptr, kFieldServiceMode, 0, 0, 16, 0, 0))
                                : kModeClosed;
}

bool cp_InbandModeLongOk() { return g.mode == 1 || g.mode == 4; }
bool cp_InbandModeTypedOk() { return g.mode >= 2 && g.mode <= 4; }
bool cp_InbandModeOff() { return g.mode == 0; }
bool cp_InbandModeIs1() { return g.mode == 1; }
bool cp_InbandModeShortOk() { return g.mode == 0 || g.mode == 3; }
uint16_t cp_InbandModeGet() { return g.mode; }

// ---- Modem control --------------------------------------------------------------------------

// Events (core/msg_forms.h): the value is the body's first byte.
void cp_ModemStopPost(uint8_t active) { sys_SendEvent(TASK_CP, CP_MSG_MODEM_STOP, active); }
void cp_ModemNopPost(uint8_t value) { sys_SendEvent(TASK_CP, CP_MSG_MODEM_NOP, value); }

void cp_ModemAttachPost(uint16_t* buffer, uint16_t words, IoDevice* device) {
  const uint32_t handle = buffer != nullptr || device != nullptr ? cp_ModemAttachHandleOpen(buffer, words, device) : 0;
  alignas(TaskMessage) uint8_t m[CP_MODEM_ATTACH_BYTES];
  cp_ModemAttachPut(m, CP_MSG_MODEM_ATTACH,
                    {buffer != nullptr ? handle : 0, words, device != nullptr ? handle : 0});
  sys_SendCopy(TASK_CP, reinterpret_cast<TaskMessage*>(m));
}

void cp_ModemFlagsPost(uint8_t preamble_request, uint8_t broadcast_accept) {
  alignas(TaskMessage) uint8_t m[CP_MODEM_FLAGS_BYTES];
  cp_ModemFlagsPut(m, CP_MSG_MODEM_FLAGS, preamble_request, broadcast_accept);
  sys_SendCopy(TASK_CP, reinterpret_cast<TaskMessage*>(m));
}

void cp_ModemInhibitPost(uint8_t on) {
  sys_SendEvent(TASK_CP, on == 1 ? CP_EVT_MODEM_INHIBIT_ON : CP_EVT_MODEM_INHIBIT_OFF, 0);
}

void cp_ModemHoldPost(uint8_t on) { sys_SendEvent(TASK_CP, on == 1 ? CP_EVT_MODEM_HOLD_ON : CP_EVT_MODEM_HOLD_OFF, 0); }

void cp_ModemPreambleFromPath() { cp_ModemPreambleSet(msg_PreambleBlock()); }

// ---- PERS events and the status report ---------------------------------------------------------

void cp_InbandReadyPost() { sys_SendEvent(TASK_PERS, CP_EVT_INBAND_READY, 0); }

void cp_InbandIdlePost() {
  g.raw_length = 0;
  sys_SendEvent(TASK_PERS, CP_EVT_INBAND_IDLE, 0);
}

void cp_InbandStatusReport(uint8_t flag) {
  // To the default requester, node 4 port 2.
  static_assert(CP_MSG_INBAND_STATUS == PERS_SERVICE_RESULT_ID);
  alignas(TaskMessage) uint8_t m[PERS_SERVICE_RESULT_BYTES] = {};
  pers_ServiceResultPut(m, CP_MSG_INBAND_STATUS,
                        {{4, 2, sys_LocalNodeId(), sys_LocalPortId()}, flag != 0 ? 3u : 2u, 6, 0});
  sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(m));
}

// ---- The block --------------------------------------------------------------------------------

uint16_t* cp_ServiceBlockGet() { return g.buffer; }
uint16_t cp_ServiceCountGet() { return g.capacity; }
uint16_t cp_ServiceLengthGet() { return g.data_length; }
void cp_ServiceLengthSet(uint16_t length) { g.data_length = length; }
void cp_ServiceCountersClear() { g.transferred[0] = g.transferred[1] = 0; }
uint16_t cp_InbandStartWordAGet() { return g.start_word_a; }
uint16_t cp_InbandStartWordBGet() { return g.start_word_b; }
uint16_t cp_InbandFrameCounterGet() { return g.frame_counter; }
void cp_InbandFrameCounterSet(uint16_t value) { g.frame_counter = value; }
void cp_InbandRawPendingClear() { g.raw_pending = 0; }
void cp_InbandRawLengthClear() { g.raw_length = 0; }
void cp_InbandPendingTypeClear() { g.short_area.pending_type = 0; }
int16_t cp_InbandLastChannelGet() { return g.last_channel; }
InbandLongArea* cp_InbandLongAreaGet() { return &g.long_area; }
InbandShortArea* cp_InbandShortAreaGet() { return &g.short_area; }

// ---- Frames -----------------------------------------------------------------------------------

// The frame is at the start of the buffer its attach handle names; a handle
// that names nothing is logged and the frame dropped, and a length above the
// attached capacity is cut to it. Only the words the message carries are
// read: a byte count above them is cut to them (logged).
void cp_InbandFrameReceived(const TaskMessage* m) {
  if (m->size < CP_MODEM_FRAME_BYTES) {
    log_Error(CP_LOG_INBAND_SHORT_MSG, HAL_HERE(), m->size, 0);
    return;
  }
  const ModemFrameWire msg = cp_ModemFrameGet(reinterpret_cast<const uint8_t*>(m));
  ModemAttachment attached{};
  if (!cp_ModemAttachHandleResolve(msg.buffer, &attached) || attached.buffer == nullptr) {
    log_Error(CP_LOG_INBAND_FRAME_HANDLE, HAL_HERE(), msg.buffer, msg.count);
    return;
  }
  if (msg.count == 0) return;
  g.last_channel = msg.channel;
  g.frame_counter = 0;
  if (msg.count > kFrameWordsLogged) log_Error(CP_LOG_INBAND_FRAME_LONG, HAL_HERE(), msg.count, 0);
  const uint16_t* w = attached.buffer;
  uint32_t n = std::min<uint32_t>(msg.count, attached.capacity);
  if (n == 0) return;
  bool broadcast = false;
  if (msg.addressed != 0) {
    const uint16_t selection = w[0];
    broadcast = selection == cp_ModemBroadcastSelectionGet() && selection != sig_SibtGetSelection();
    if (selection != sig_SibtGetSelection() && !broadcast) return;
    ++w;
    --n;
  }
  if (n == 0) return;
  Frame f{w, n, w[0]};
  const uint32_t carried = 2 * (n - 1);
  if (f.count > carried) {
    log_Error(CP_LOG_INBAND_COUNT_CUT, HAL_HERE(), f.count, n - 1);
    f.count = carried;
  }
  if (f.count >= 1 && f.count <= CP_INBAND_RAW_MAX) {
    g.raw_pending = static_cast<uint16_t>(f.count);
    g.raw_length = static_cast<uint16_t>(f.count);
    if (scp_IsTransparentModeActive() != 0) {
      uint8_t bytes[CP_INBAND_RAW_MAX];
      const uint32_t k = CopyBytes(f, bytes, sizeof bytes);
      scp_WritePort(scp_GetSession(), reinterpret_cast<const char*>(bytes), static_cast<uint16_t>(k));
      g.raw_pending = 0;
    }
    g.frame_bytes = static_cast<uint16_t>(f.count);
    const uint32_t words = DataWords(f.count);
    for (uint32_t i = 0; i < words && i < CP_INBAND_FRAME_WORDS; ++i) g.frame_words[i] = f.words[1 + i];
  }
  if (msg_GetDataPathMode() != 0) {
    if (broadcast) {
      msg_BroadcastIntake(g.frame_words, &g.short_area.delivery_pending, kBroadcastCode);
    } else if (g.short_area.pending_type != 0) {
      Parse(f, 1, 2);
    } else if ((f.count < 4 || g.raw_pending < 3) && f.count == kAckBytes && f.n >= 3 && AckMatches(f)) {
      msg_AckReceived();
      scp_SendEventReport(CP_SCP_EVENT_INBAND_ACK, 0, 0);
    } else {
      Parse(f, 1, 0);
    }
  }
  if (g.raw_pending == 0) g.raw_length = 0;
}

void cp_InbandLocationFrame(const uint8_t* frame, uint32_t length) {
  uint16_t words[1 + CP_INBAND_BUFFER_WORDS];
  const uint32_t n = PackFrame(frame, length, words);
  Parse(Frame{words, n, words[0]}, 0, 1);
}

void cp_InbandPacketParse(uint32_t count, const uint16_t* frame, uint32_t words, uint32_t flags, uint32_t mode) {
  if (frame == nullptr || words == 0) return;
  const uint32_t carried = 2 * (words - 1);
  Parse(Frame{frame, words, count < carried ? count : carried}, flags, mode);
}

void cp_InbandSessionRequest() { cp_DataRequestStart(); }

void cp_WordSplit(uint16_t w, uint16_t* high, uint16_t* low) {
  *high = static_cast<uint16_t>(w >> 5);
  *low = static_cast<uint16_t>(w & 0x1F);
}

// ---- Read-out ---------------------------------------------------------------------------------

InbandServiceView cp_InbandServiceView() {
  InbandServiceView v{};
  v.buffer = g.buffer;
  v.mode = g.mode;
  v.start_word_a = g.start_word_a;
  v.start_word_b = g.start_word_b;
  v.raw_pending = g.raw_pending;
  v.raw_length = g.raw_length;
  v.frame_bytes = g.frame_bytes;
  std::memcpy(v.frame_words, g.frame_words, sizeof v.frame_words);
  v.frame_counter = g.frame_counter;
  v.last_channel = g.last_channel;
  return v;
}

void cp_InbandServiceTestReset() { g = {}; }

// ---- Short data bridge ---------------------------------------------------------------

namespace {
CpChannelServiceBridge g_bridge;
}  // namespace

void cp_ChannelServiceSettingsSet(uint8_t flagC, uint8_t flagD, uint32_t field14513, uint8_t field10906Zero,
                                  uint8_t field10915Set) {
  g_bridge.flag_c = flagC;
  g_bridge.flag_d = flagD;
  g_bridge.field14513 = field14513;
  g_bridge.field10906_zero = field10906Zero;
  g_bridge.field10915_set = field10915Set;
}
void cp_ChannelServiceModeSet(uint8_t mode) { g_bridge.mode = mode; }
bool cp_ChannelServiceRefusesForm(uint32_t) { return false; }
uint32_t cp_ChannelServiceIndex() { return 0; }
void cp_ChannelServiceRxNotice() { ++g_bridge.rx_notices; }
void cp_ChannelServiceRxIndication() { ++g_bridge.rx_indications; }
void cp_ChannelServiceRxReport() { ++g_bridge.rx_reports; }
CpChannelServiceBridge cp_ChannelServiceBridgeGet() { return g_bridge; }
void cp_ChannelServiceBridgeTestReset() { g_bridge = CpChannelServiceBridge{}; }
