#include "pers/services/short_data.h"

#include <cstring>

#include "calls/emergency/emergency_channel.h"
#include "calls/short_data.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/network/selected_channel.h"
#include "location/gps/gps_engine.h"  // gps_IsReceiverInUse
#include "location/gps/gps_fix.h"
#include "pers/services/bcd_position.h"
#include "pers/services/sentence_query.h"
#include "pers/status/data_revert.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_network.h"

namespace {

constexpr uint32_t kFieldChannelMode = 0x14510;
constexpr uint32_t kFieldChannelExtra = 0x14502;
constexpr uint32_t kFieldTimeWord = 0x14509;
constexpr uint32_t kFieldAddress = 0x1450B;
constexpr uint32_t kFieldReplyDelay = 0x14511;
constexpr uint32_t kFieldReportingOn = 0x1450F;
constexpr uint32_t kFieldOption14514 = 0x14514;
constexpr uint32_t kFieldOption14515 = 0x14515;
constexpr uint32_t kFieldOption1093E = 0x1093E;

constexpr uint32_t kAddressChars = 8;
constexpr uint16_t kShortReport = 17;
constexpr uint16_t kLongReport = 19;
constexpr uint32_t kSentenceTimeoutMs = 20000;
constexpr uint32_t kPollReplyKind = 2;

// Poll flag bits.
constexpr uint8_t kPollCancel = 0x80;
constexpr uint8_t kPollAddress = 0x08;
constexpr uint8_t kPollLong = 0x01;

constexpr ShortDataRequest kRequestDefaults = {0xFFFF, 500, 0, 0, 0, nullptr, nullptr, 1, 0};
constexpr char kAddressDefault[] = "00000000";

struct State {
  ShortDataRequest request = kRequestDefaults;
  uint16_t channelMode = 0;
  uint32_t replyDelayMs = 0;
  char address[kAddressChars + 1] = "00000000";
  // The reply the last poll asked for (scheduler lock).
  uint8_t replyLong = 0;
  uint8_t replyHasAddress = 0;
  char replyAddress[kAddressChars] = {};
  SwTimer* replyTimer = nullptr;
  uint32_t staleReplies = 0;
  bool option1093ERead = false;
  bool option1093E = false;
};
State g;

// One 16-bit setting; false when the codeplug is closed or the field absent.
bool ReadSetting(uint32_t id, uint32_t* out) {
  if (!db_IsInstanceOpen(1) || !db_FieldExists(nullptr, id, 0)) return false;
  *out = db_ReadField(nullptr, id, 0, 0, 16, 0, 0);
  return true;
}

bool ReadFlag(uint32_t id) {
  return db_IsInstanceOpen(1) && db_FieldExists(nullptr, id, 0) && db_ReadField(nullptr, id, 0, 0, 1, 0, 0) != 0;
}

void PostReplyDue() {
  const TaskMessage m = {sizeof(TaskMessage), PERS_MSG_POLL_REPLY, MSG_KIND_PLAIN};
  sys_SendCopy(TASK_PERS, &m);
}

void PostSentenceReply(const uint8_t* data, uint32_t length) {
  alignas(8) uint8_t m[PERS_SENTENCE_REQUEST_BYTES] = {};
  *reinterpret_cast<TaskMessage*>(m) = {PERS_SENTENCE_REQUEST_BYTES, PERS_MSG_SENTENCE_REPLY, MSG_KIND_PLAIN};
  std::memcpy(m + PERS_SENTENCE_REQUEST_AT_TEXT, data, length);
  sys_PutBe16(m + PERS_SENTENCE_REQUEST_AT_COUNT, static_cast<uint16_t>(length));
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
}

void NotSent(const DataJobProgressOps* ops) {
  if (ops->notSent != nullptr) ops->notSent(0);
}

}  // namespace

void pers_IgnoreCompletion(uint32_t) {}

void pers_QueueShortData(ShortDataDoneFn done, uint32_t kind, uint8_t longForm, uint8_t hasAddress,
                         const char* addressText) {
  pers_QueueDataJob(done, pers_BuildShortDataPacket, kind, longForm, hasAddress, addressText);
}

void pers_BuildShortDataPacket(const GpsFix* fix, const DataJobProgressOps* ops, uint32_t kind, uint8_t longForm,
                               uint8_t hasAddress, const char* addressText) {
  const uint16_t size = longForm != 0 ? kLongReport : kShortReport;
  uint16_t channel = 0xFFFF;
  if (kind >= 3 && kind <= 5) {
    if (!call_GetReportChannel(&channel)) return NotSent(ops);
  } else {
    channel = cp_SelectedChannelGet();
  }
  uint16_t dataChannel = channel;
  if (!cfg_IsValidChannelIndex(channel, nullptr) || !call_GetDataRevertChannel(channel, &dataChannel))
    return NotSent(ops);
  g.request.channel = dataChannel;
  const char* address = hasAddress != 0 ? addressText : g.address;
  if (address == nullptr) {
    log_Error(PERS_LOG_SHORT_DATA_NO_ADDRESS, HAL_HERE(), kind, 0);
    address = g.address;
  }
  auto* buffer = static_cast<uint8_t*>(sys_Malloc(size + kAddressChars));
  std::memcpy(buffer, address, kAddressChars);
  uint16_t written = size;
  pers_BuildBcdPositionReport(fix, buffer + kAddressChars, &written, channel);
  g.request.length = static_cast<uint16_t>(written + kAddressChars);
  g.request.data = buffer;
  g.request.address = address;
  g.request.kind = kind;
  call_SendDataRequest(&g.request, ops);
  // The transmit path keeps its own copy.
  sys_Free(buffer);
  g.request.data = nullptr;
}

void pers_ShortDataSettingsLoad() {
  uint32_t mode = 0, extra = 0, time = 0, delay = 0;
  bool ok = ReadSetting(kFieldChannelMode, &mode);
  if (ok && mode != 0) ok = ReadSetting(kFieldChannelExtra, &extra);
  ok = ok && ReadSetting(kFieldTimeWord, &time) && ReadSetting(kFieldReplyDelay, &delay);
  if (db_IsInstanceOpen(1) && db_FieldExists(nullptr, kFieldAddress, 0)) {
    char text[kAddressChars + 1] = {};
    uint16_t length = 0;
    (void)db_ReadStringIfOpen(kFieldAddress, 0, 0, kAddressChars, text, &length);
    std::memcpy(g.address, text, sizeof g.address);
  }
  if (ok) {
    g.channelMode = static_cast<uint16_t>(mode);
    g.request.channel = g.channelMode;
    g.request.timeWord = time * 5;
    g.replyDelayMs = delay * 10;
  } else {
    g.request = kRequestDefaults;
    g.channelMode = 0;
    g.replyDelayMs = 0;
  }
  pers_SentenceQueryResetHeader();
}

uint8_t pers_LocationPollReceived(const uint8_t* data, uint32_t length, uint32_t cls, uint32_t subtype) {
  g.request.cancel = 0;
  g.request.poll = 0;
  if (cls == 2 && subtype == 6) {
    if (length <= PERS_SENTENCE_REQUEST_CHARS) PostSentenceReply(data, length);
    return 1;
  }
  // No flags byte: nothing to answer.
  if (length == 0) return 0;
  const uint8_t flags = data[0];
  if ((flags & kPollCancel) != 0) {
    g.request.cancel = 1;
    sys_SendEvent(TASK_PERS, PERS_EVENT_POLL_CANCEL, 0);
    return 0;
  }
  const bool hasAddress = (flags & kPollAddress) != 0;
  if (length != (hasAddress ? 1 + kAddressChars : 1)) return 0;
  g.request.poll = 1;
  if (!gps_IsReceiverInUse()) return 1;
  {
    KernSchedLockGuard lock;
    g.replyLong = (flags & kPollLong) != 0 ? 1 : 0;
    g.replyHasAddress = hasAddress ? 1 : 0;
    if (hasAddress) std::memcpy(g.replyAddress, data + 1, kAddressChars);
  }
  if (g.replyDelayMs == 0) {
    PostReplyDue();
  } else {
    sys_TimerStart(sys_TimerEnsureFn(&g.replyTimer, PostReplyDue), g.replyDelayMs);
  }
  return 1;
}

void pers_LocationPollReply() {
  // An expiry posted before a later poll restarted the timer: that poll's
  // own expiry answers, so this one would be a second reply.
  if (g.replyTimer != nullptr && sys_TimerIsRunning(g.replyTimer) != 0) {
    ++g.staleReplies;
    log_Error(PERS_LOG_POLL_REPLY_STALE, HAL_HERE(), g.staleReplies, 0);
    return;
  }
  uint8_t replyLong = 0, hasAddress = 0;
  char address[kAddressChars] = {};
  {
    KernSchedLockGuard lock;
    replyLong = g.replyLong;
    hasAddress = g.replyHasAddress;
    std::memcpy(address, g.replyAddress, sizeof address);
  }
  pers_QueueShortData(pers_IgnoreCompletion, kPollReplyKind, replyLong, hasAddress, address);
}

const char* pers_ShortDataAddressDefault() { return g.address; }
void pers_ShortDataChannelMode(uint16_t* out) { *out = g.channelMode; }
uint32_t pers_ShortDataTimeWord() { return g.request.timeWord; }
uint32_t pers_LocationPollReplyDelay() { return g.replyDelayMs; }
uint32_t pers_PositionSentenceTimeout() { return kSentenceTimeoutMs; }
bool pers_ShortDataNoKind() { return g.request.kind == 0; }
bool pers_IsLocationReportingOn() { return ReadFlag(kFieldReportingOn); }
bool pers_LocationOption14515() { return ReadFlag(kFieldOption14515); }
bool pers_LocationOption14514() { return ReadFlag(kFieldOption14514); }
bool pers_Option1093E() {
  if (!g.option1093ERead && db_IsInstanceOpen(1)) {
    g.option1093E = ReadFlag(kFieldOption1093E);
    g.option1093ERead = true;
  }
  return g.option1093E;
}

uint32_t pers_ShortDataStaleReplies() { return g.staleReplies; }
const ShortDataRequest* pers_ShortDataRequestView() { return &g.request; }
// The machine's timers go with a restart, so the timer is made anew.
void pers_ShortDataTestReset() { g = State{}; }
