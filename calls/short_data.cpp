#include "calls/short_data.h"

#include <cstring>

#include "calls/activity_stack.h"
#include "calls/call_requests.h"
#include "calls/message_commands.h"
#include "calls/session_slots.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/post_value.h"
#include "core/heap.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/core/pdu_checks.h"
#include "cp/network/inband_service.h"
#include "cp/network/received_records.h"
#include "platform/hal/hal.h"
#include "serial_cmd/scp_reports.h"
#include "serial_cmd/scp_session.h"
#include "serial_cmd/transparent_mode.h"
#include "storage/codeplug_db.h"
#include "core/msg_forms.h"

namespace {

// Table 0x109 record 0 and the fields passed on.
constexpr uint32_t kFieldMode = 0x10907;
constexpr uint32_t kFieldFlagA = 0x10920;
constexpr uint32_t kFieldFlagB = 0x10921;
constexpr uint32_t kFieldFlagC = 0x1091D;
constexpr uint32_t kFieldFlagD = 0x1091C;
constexpr uint32_t kFieldTimeX = 0x10908;
constexpr uint32_t kFieldConfirmWait = 0x10909;
constexpr uint32_t kFieldOwnAddress = 0x10904;
constexpr uint32_t kFieldFlagE = 0x1091F;
constexpr uint32_t kField14513 = 0x14513;
constexpr uint32_t kField10906 = 0x10906;
constexpr uint32_t kField10915 = 0x10915;

constexpr uint8_t kFrameLetter = 0x73;
constexpr uint32_t kRequesterNode = 3;
constexpr uint32_t kRequesterPort = 2;
constexpr uint32_t kOwnerA = 4;
constexpr uint32_t kOwnerB = 5;
constexpr uint32_t kDataJobSlots = 3;
constexpr uint32_t kTimerMsMax = 0xFFFF;
constexpr uint32_t kStatusRefusedBusy = 2;
constexpr uint32_t kStatusPreparedFailed = 1;
constexpr uint32_t kStatusActivityEnded = 3;
constexpr uint32_t kHexFormFlag = 1u << 16;
constexpr uint32_t kFormStatus = 1;
constexpr uint32_t kFormPlain = 2;
constexpr uint32_t kCloseReasonDone = 17;  // a data session ended (as the one-shot data session closes)
constexpr uint32_t kDescriptorBase = 1u << 13;  // the flags word's constant bit beside the length
constexpr uint32_t kReplyTimeWord = 20;          // one repeat: the session sends time word / 20

// The user record of a short data call activity: the stack frees it (its
// releaseUser answers 1) after the payload copy was freed.
struct CallUser {
  const DataJobProgressOps* ops;
  ShortDataRequest request;
  uint8_t* payload;
};

struct Session {
  uint32_t state;
  uint8_t waiting;
  uint8_t restart;
  const DataJobProgressOps* ops;
  ShortDataRequest request;  // data points at `copy`
  uint32_t requestKind;
  uint8_t* copy;             // the request's data (at most 300 bytes)
  uint8_t* prepared;         // a prepared record's wire form
  uint32_t preparedLength;
  uint32_t preparedRepeat;
  SwTimer* timer;
  SwStartCount starts;
  uint8_t subtype6;  // the send runs on a channel of sub-type 6
  void* activity;    // the user record of the call activity the request came with
};

struct Receive {
  uint8_t cls, index;
  uint32_t expected;  // payload bytes
  uint32_t have;
  uint8_t pending;    // continuation frames expected
  uint8_t fresh;      // a new receive not yet indicated
  uint8_t value;      // the frame type byte of the message
  char message[3 + SD_PAYLOAD_MAX];
  uint32_t messageLength;
  uint8_t address[SD_ADDRESS_CHARS];
};

struct StatusText {
  char text[SD_STATUS_TEXT_CHARS + 1];
  SwTimer* timer;
  SwStartCount starts;
};

// The long packet being accumulated: the body length its head gives, and
// the dropped and refused packets counted.
struct LongReceive {
  uint8_t active;
  uint8_t expected;
  uint32_t overflows;
  uint32_t refused;
};

struct Bridge {
  DataPathSettings settings;
  LongReceive longRx;
  uint8_t confirmByte2;
  uint8_t frameInBuffer;
  uint8_t modemConfirm;
  uint32_t lastFrameLength;
  ShortDataTransmitFn transmit;
  Session s;
  Receive rx;
  StatusText status;
};
Bridge g;

uint32_t ReadField(uint32_t id) { return db_ReadField(nullptr, id, 0, 0, 32, 0, 0); }

// ---- Requester call-backs: each only when non-null ----

void Call(DataJobProgressFn fn, uint32_t arg) {
  if (fn != nullptr) fn(arg);
}
void ReportSent(uint32_t v) { if (g.s.ops != nullptr) Call(g.s.ops->sending, v); }
void ReportRefused(uint32_t v) { if (g.s.ops != nullptr) Call(g.s.ops->notSent, v); }
void ReportTransmitted(uint32_t v) { if (g.s.ops != nullptr) Call(g.s.ops->sent, v); }
void ReportStatus(uint32_t v) { if (g.s.ops != nullptr) Call(g.s.ops->ended, v); }
void ReportFinished(uint32_t v) { if (g.s.ops != nullptr) Call(g.s.ops->finished, v); }

void SerialReport(uint32_t value) { scp_SendEventReport(SD_SERIAL_REPORT, value, 0); }

uint32_t ServiceKind() { return cp_InbandModeGet(); }

// ---- Confirmation timer ----

void TimeoutFired(uint32_t*) {
  sys_SendWord(TASK_PERS, CALL_MSG_SHORT_DATA_TIMEOUT, sys_StartCountNow(&g.s.starts));
}

void TimerStop() {
  sys_StartCountBump(&g.s.starts);
  if (g.s.timer != nullptr) sys_TimerStopIfActive(g.s.timer);
}

void TimerStart(uint32_t ms) {
  if (g.s.timer == nullptr) g.s.timer = sys_TimerCreateArg(TimeoutFired, 0);
  sys_StartCountBump(&g.s.starts);
  sys_TimerStart(g.s.timer, ms);
}

// The confirmation wait: field 0x10909 seconds as milliseconds (2000 when
// that is 100 or less) plus the repeat count. Both steps saturate at 65535:
// a plain 16-bit cut turns 66 s into 464 ms.
uint32_t ConfirmWaitMs(uint32_t repeat) {
  uint32_t ms = uint32_t{g.settings.confirmWait} * 1000;
  if (ms > kTimerMsMax) ms = kTimerMsMax;
  if (ms <= 100) ms = 2000;
  ms += repeat;
  return ms > kTimerMsMax ? kTimerMsMax : ms;
}

// ---- Session ----

void FreeCopies() {
  sys_Free(g.s.copy);
  g.s.copy = nullptr;
  sys_Free(g.s.prepared);
  g.s.prepared = nullptr;
  g.s.preparedLength = 0;
}

void SessionReset() {
  g.s.state = SD_SESSION_IDLE;
  g.s.restart = 0;
  TimerStop();
  g.s.requestKind = 0;
  (void)call_CloseSession(0, kRequesterNode, kRequesterPort, nullptr);
  FreeCopies();
  // The short data call activity the request came with ends with its send;
  // left open it would hold the top of the stack for good.
  void* activity = g.s.activity;
  g.s.activity = nullptr;
  if (activity != nullptr && call_GetTopActivityUser() == activity) (void)call_RequestActivityClose(kCloseReasonDone);
}

// ---- Frames ----

bool AllDigits(const char* a, uint32_t* value) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < SD_ADDRESS_CHARS; ++i) {
    if (a[i] < '0' || a[i] > '9') return false;
    v = v * 10 + static_cast<uint32_t>(a[i] - '0');
  }
  *value = v;
  return true;
}

// Writes the frame words of the record into the data modem buffer.
void WriteFrame(uint16_t* b, const ShortDataRecord& r) {
  auto byteAt = [&](uint32_t i) -> uint8_t {
    if (i < 5) return 0;
    if (i < 13) return r.address != nullptr ? static_cast<uint8_t>(r.address[i - 5]) : 0;
    return i - 13 < r.length ? r.payload[i - 13] : 0;
  };
  b[0] = static_cast<uint16_t>(kFrameLetter << 8 | r.frameType);
  b[1] = static_cast<uint16_t>((r.length + SD_HEADER_BYTES) << 8);
  b[2] = static_cast<uint16_t>((r.repeat & 0xFF) << 8 | byteAt(5));
  const uint32_t words = (SD_HEADER_BYTES + r.length + 1) / 2;
  for (uint32_t w = 3; w < words && w < CP_INBAND_BUFFER_WORDS; ++w)
    b[w] = static_cast<uint16_t>(byteAt(2 * w) << 8 | byteAt(2 * w + 1));
}

// Sends a record; 0 when handed to the transmit function, SD_STATUS_REFUSED
// otherwise.
uint32_t SendRecord(const ShortDataRecord& r, bool allowLong) {
  if (r.length > SD_PAYLOAD_MAX || (r.length > SD_BINARY_PAYLOAD_MAX && !allowLong) || r.address == nullptr)
    return SD_STATUS_REFUSED;
  uint16_t* buffer = cp_ServiceBlockGet();
  if (g.transmit == nullptr || buffer == nullptr) {
    log_Error(CALL_LOG_SD_NO_TRANSMITTER, HAL_HERE(), r.length, r.kind);
    return SD_STATUS_REFUSED;
  }
  const uint32_t frameLength = r.length + SD_HEADER_BYTES;
  ShortDataTxDescriptor d{};
  d.flags = kDescriptorBase | frameLength << 1;
  d.buffer = buffer;
  d.repeat = r.repeat * 20;
  d.serviceIndex = cp_ChannelServiceIndex();
  d.confirm = r.confirmA;
  bool timerAllowed = true;
  g.s.subtype6 = call_GetTopActivitySubtype() == 6 ? 1 : 0;
  if (g.s.subtype6 != 0) {
    uint32_t number = 0;
    const bool numeric = AllDigits(r.address, &number);
    if (!numeric && r.noAddress == 0) return SD_STATUS_REFUSED;
    d.confirm = r.confirmB;
    if ((numeric && number == 0) || r.noAddress != 0) {
      d.confirm = 0;
      d.unconfirmed = 1;
    }
    if (numeric && number == 0xFFFFFF) d.confirm = 0;
    if (r.kind == 1 || r.kind == 2) d.ackKind = 1;
    timerAllowed = false;
  } else if (std::memchr(r.address, '*', SD_ADDRESS_CHARS) != nullptr) {
    d.confirm = 0;
    timerAllowed = false;
  }
  g.frameInBuffer = 1;
  WriteFrame(buffer, r);
  scp_DataLengthSet(static_cast<uint16_t>(frameLength), 1);
  g.modemConfirm = d.confirm;
  static const ShortDataTxOps kOps = {{nullptr, msg_ShortDataTxDone,
                                       [](uint32_t) { msg_ShortDataTxTransmitted(); }, msg_ShortDataTxDone,
                                       nullptr}};
  const uint32_t sessionIndex = call_IsSessionNotIdle() ? 1 : 0;
  g.transmit(&kOps, &d, r.kind != 0 ? 8 : 3, sessionIndex, r.kind == 2 ? 1 : 0);
  g.lastFrameLength = frameLength;
  if (r.confirmA != 0 && timerAllowed) {
    TimerStart(ConfirmWaitMs(r.repeat));
    g.s.waiting = 1;
  }
  return 0;
}

bool DataJobSlotFree() {
  for (uint16_t i = 0; i < kDataJobSlots; ++i)
    if (pers_DataJobSlotState(i) == DATA_JOB_FREE) return true;
  return false;
}

// The binary form: an 8-byte address first when the length is 8 or more.
// False when the channel service refuses the form.
bool BuildBinary(ShortDataRecord* r, const uint8_t* data, uint32_t length, uint32_t kind, uint32_t repeat) {
  *r = {};
  r->repeat = repeat == 0 ? 1 : repeat;
  r->kind = kind;
  if (length >= SD_ADDRESS_CHARS) {
    r->address = reinterpret_cast<const char*>(data);
    r->payload = data + SD_ADDRESS_CHARS;
    r->length = length - SD_ADDRESS_CHARS;
  } else {
    r->payload = data;
    r->length = length;
  }
  const uint32_t n = r->length;
  const uint8_t b = n != 0 ? r->payload[0] : 0;
  const uint32_t svc = ServiceKind();
  const bool high = (b & 0x80) != 0;
  if ((n == 1 && !high) || (n == 9 && (b & 0x08) != 0 && !high)) {
    if (cp_ChannelServiceRefusesForm(kFormStatus)) return false;
    r->frameType = svc == 2 || svc == 3 ? 0x21 : 0;
    return true;
  }
  if (kind == 0) {
    if (cp_ChannelServiceRefusesForm(kFormPlain)) return false;
    r->frameType = svc == 2 || svc == 4 ? 0x42 : 0;
    g.s.state = SD_SESSION_SENDING;
  } else if (high && (n == 3 || n == 17) && DataJobSlotFree()) {
    r->frameType = static_cast<uint8_t>(g.rx.cls * 32 + g.rx.index);
  } else {
    r->frameType = svc == 2 || svc == 3 ? 0x21 : 0;
  }
  if (kind == 1 || kind == 2) {
    const uint8_t c = pers_LocationOption14515() ? 1 : 0;
    r->confirmA = c;
    r->confirmB = c;
  } else {
    r->confirmA = g.settings.flagB;
    r->confirmB = 0;
  }
  return true;
}

int HexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The session's start with a kept request (and a prepared record when one
// is held).
void SessionStart() {
  g.s.state = SD_SESSION_SENDING;
  if (g.s.prepared != nullptr) {
    const uint8_t* p = g.s.prepared;
    ShortDataRecord r{};
    r.repeat = g.s.preparedRepeat == 0 ? 1 : g.s.preparedRepeat;
    r.length = sys_GetBe32(p + 4);
    if (r.length > g.s.preparedLength - SD_PREPARED_HEAD) r.length = SD_PAYLOAD_MAX + 1;  // refused below
    r.address = reinterpret_cast<const char*>(p + 8);
    r.kind = 3;
    r.frameType = p[20];
    r.noAddress = p[21];
    r.confirmA = p[22];
    r.confirmB = p[23];
    r.payload = p + SD_PREPARED_HEAD;
    if (SendRecord(r, true) != 0) {
      g.frameInBuffer = 0;
      ReportRefused(kStatusPreparedFailed);
      SessionReset();
      return;
    }
    ReportSent(0);
    return;
  }
  ShortDataRecord r{};
  if (!BuildBinary(&r, g.s.copy, g.s.request.length, g.s.requestKind, g.s.request.timeWord / 20) ||
      SendRecord(r, false) != 0) {
    g.frameInBuffer = 0;
    ReportRefused(kStatusRefusedBusy);
    SessionReset();
    return;
  }
  ReportSent(0);
}

bool SessionAccepts() { return g.s.state == SD_SESSION_IDLE && g.s.copy == nullptr && g.s.prepared == nullptr; }

// Keeps a request: its data (the address and the payload, at most 300
// bytes) with the kind's marks in the first byte after the address.
void KeepRequest(const ShortDataRequest& request, const uint8_t* data, const DataJobProgressOps* ops) {
  g.s.ops = ops;
  g.s.request = request;
  uint32_t length = request.length;
  if (data == nullptr) length = 0;
  if (length > SD_REQUEST_COPY_MAX) length = SD_REQUEST_COPY_MAX;
  g.s.request.length = static_cast<uint16_t>(length);
  g.s.copy = static_cast<uint8_t*>(sys_Malloc(length == 0 ? 1 : length));
  if (length != 0) std::memcpy(g.s.copy, data, length);
  g.s.request.data = g.s.copy;
  if (length > SD_ADDRESS_CHARS) {
    if (request.kind == 5) g.s.copy[SD_ADDRESS_CHARS] |= 0x08;
    if (request.kind == 3 || request.kind == 4) g.s.copy[SD_ADDRESS_CHARS] |= 0x04;
  }
  if (g.s.restart == 0) g.s.requestKind = request.kind == 1 ? 2 : request.kind;
}

// ---- The short data call activity ----

void ActivityStarted(void* user, uint32_t) {
  auto* u = static_cast<CallUser*>(user);
  if (!SessionAccepts()) {
    if (u->ops != nullptr) Call(u->ops->notSent, kStatusRefusedBusy);
    (void)call_RequestActivityClose(kCloseReasonDone);
    return;
  }
  KeepRequest(u->request, u->payload, u->ops);
  g.s.activity = user;
  SessionStart();
}

void ActivityEnded(void* user) {
  auto* u = static_cast<CallUser*>(user);
  if (u->ops != nullptr) Call(u->ops->ended, kStatusActivityEnded);
}

uint32_t ActivityRelease(void* user) {
  auto* u = static_cast<CallUser*>(user);
  sys_Free(u->payload);
  u->payload = nullptr;
  return 1;
}

const CallActivityOps kActivityOps = {
    ActivityStarted,
    [](uint32_t, uint32_t, void* user, uint32_t) { ActivityEnded(user); },
    nullptr,
    nullptr,
    [](uint32_t, uint32_t, void* user) { ActivityEnded(user); },
    ActivityRelease,
    nullptr,
    nullptr,
};

uint32_t ActivityType(uint32_t kind) {
  static constexpr uint8_t kTypes[] = {7, 5, 8, 9, 6};
  return kind >= 1 && kind <= 5 ? kTypes[kind - 1] : 4;
}

// ---- Receiving ----

void HexByte(char* out, uint32_t v) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out[0] = kHex[(v >> 4) & 0xF];
  out[1] = kHex[v & 0xF];
}

void StatusTextFired(uint32_t*) {
  sys_PostValue(TASK_PERS, [](void* args) {
    if (!sys_StartCountCurrent(&g.status.starts, sys_ValueOf<uint32_t>(args))) return;
    g.status.text[0] = '\0';
  }, sys_StartCountNow(&g.status.starts));
}

}  // namespace

// ---- Settings and mode ------------------------------------------------------------------------

// A closed codeplug is fatal here as in every database read of the bridge.
void msg_DataPathInit() {
  DataPathSettings& st = g.settings;
  st = {};
  st.mode = static_cast<uint8_t>(ReadField(kFieldMode));
  st.flagA = ReadField(kFieldFlagA) != 0 ? 1 : 0;
  st.flagB = ReadField(kFieldFlagB) != 0 ? 1 : 0;
  st.flagC = ReadField(kFieldFlagC) != 0 ? 1 : 0;
  st.flagD = ReadField(kFieldFlagD) != 0 ? 1 : 0;
  st.flagE = ReadField(kFieldFlagE) != 0 ? 1 : 0;
  st.timeX = static_cast<uint16_t>(ReadField(kFieldTimeX));
  st.confirmWait = static_cast<uint16_t>(ReadField(kFieldConfirmWait));
  const uint16_t n = db_ReadString(nullptr, kFieldOwnAddress, 0, SD_ADDRESS_CHARS, 0, st.ownAddress, 0);
  st.ownAddress[n < SD_ADDRESS_CHARS ? n : SD_ADDRESS_CHARS] = '\0';
  g.confirmByte2 = 0;
  cp_ChannelServiceSettingsSet(st.flagC, st.flagD, ReadField(kField14513), ReadField(kField10906) == 0 ? 1 : 0,
                               ReadField(kField10915) != 0 ? 1 : 0);
  msg_DataPathModeApply(st.mode);
}

void msg_DataPathModeApply(uint8_t mode) {
  if (mode != 0) {
    if (g.s.timer == nullptr) g.s.timer = sys_TimerCreateArg(TimeoutFired, 0);
    if (g.s.state >= 2 && g.s.state <= SD_SESSION_WAITING) {
      g.s.restart = 1;
    } else {
      g.s.state = SD_SESSION_IDLE;
    }
    call_ShortDataReplySetup();
    if (g.s.restart == 0) g.s.requestKind = 0;
  } else {
    TimerStop();
    g.s.state = SD_SESSION_OFF;
    call_ShortDataReplyIdle();
  }
  g.rx.cls = 0;
  g.rx.index = 0;
  cp_ChannelServiceModeSet(mode);
}

void call_OnEvent0C13() {
  if (g.settings.mode != 0) msg_DataPathModeApply(0);
}

void call_OnEvent0C14() {
  if (g.settings.mode != 0) msg_DataPathModeApply(1);
}

uint8_t msg_GetDataPathMode() { return g.settings.mode; }
uint8_t msg_DataPathFlagA() { return g.settings.flagA; }
uint8_t msg_DataPathFlagB() { return g.settings.flagB; }
uint8_t msg_DataPathConfirmByte2() { return g.confirmByte2; }
const char* msg_DataPathOwnAddress() { return g.settings.ownAddress; }
uint8_t msg_ShortDataFrameInBuffer() { return g.frameInBuffer; }
uint8_t msg_ShortDataModemConfirm() { return g.modemConfirm; }
const DataPathSettings* msg_DataPathSettings() { return &g.settings; }

// ---- Sending ----------------------------------------------------------------------------------

uint32_t msg_ShortDataSend(uint32_t count, uint32_t length, const uint8_t* text, uint32_t kind,
                           const DataJobProgressOps* ops) {
  if (g.frameInBuffer != 0 || (length != 0 && text == nullptr)) return length;
  g.s.ops = ops;
  ShortDataRecord r{};
  uint8_t payload[SD_PAYLOAD_MAX + 1];
  char address[SD_ADDRESS_CHARS];
  bool allowLong = false;
  if ((kind & kHexFormFlag) != 0) {
    // "CTT" then the 8 address characters, then the payload as hex digits.
    if (length < 3 + SD_ADDRESS_CHARS) return length;
    const int cls = HexDigit(text[0]), t1 = HexDigit(text[1]), t0 = HexDigit(text[2]);
    const int type = t1 < 0 || t0 < 0 ? -1 : t1 * 16 + t0;
    if (cls < 0 || cls > 2 || type < 0 || type == 0x11 || type == 0x16 || (type > 0x06 && type < 0x10) ||
        type > 0x15)
      return length;
    const uint32_t digits = length - 3 - SD_ADDRESS_CHARS;
    if ((digits & 1) != 0 || digits / 2 > SD_PAYLOAD_MAX) return length;
    std::memcpy(address, text + 3, SD_ADDRESS_CHARS);
    for (uint32_t i = 0; i < digits / 2; ++i) {
      const int hi = HexDigit(text[3 + SD_ADDRESS_CHARS + 2 * i]), lo = HexDigit(text[4 + SD_ADDRESS_CHARS + 2 * i]);
      if (hi < 0 || lo < 0) return length;
      payload[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    r.repeat = count == 0 ? 1 : count;
    r.length = digits / 2;
    r.payload = payload;
    r.address = address;
    r.kind = kind & 0xFF;
    r.frameType = static_cast<uint8_t>(cls * 32 + type);
    r.noAddress = type >= 0x10 ? 1 : 0;
    r.confirmA = g.settings.flagB;
    allowLong = true;
  } else if (!BuildBinary(&r, text, length, kind & 0xFF, count)) {
    return length;
  }
  g.s.requestKind = r.kind;
  if (SendRecord(r, allowLong) != 0) {
    g.frameInBuffer = 0;
    if (g.s.state == SD_SESSION_SENDING) SessionReset();
    return length;
  }
  if (g.s.state == SD_SESSION_IDLE) g.s.state = SD_SESSION_SENDING;
  return 0;
}

namespace {

void CallPush(const ShortDataRequest* request, const DataJobProgressOps* ops) {
  if (request == nullptr || request->data == nullptr || request->length == 0) return;
  auto* u = static_cast<CallUser*>(sys_Malloc(sizeof(CallUser)));
  u->ops = ops;
  u->request = *request;
  const uint32_t length = request->length > SD_REQUEST_COPY_MAX ? SD_REQUEST_COPY_MAX : request->length;
  u->request.length = static_cast<uint16_t>(length);
  u->payload = static_cast<uint8_t*>(sys_Malloc(length));
  std::memcpy(u->payload, request->data, length);
  u->request.data = nullptr;
  (void)call_PushActivity(request->channel, ActivityType(request->kind), kOwnerA, kOwnerB, u, &kActivityOps);
}

void RequestPrepared(const uint8_t* record, uint32_t length, const DataJobProgressOps* ops, const uint8_t* head,
                     uint32_t headLength) {
  if (!SessionAccepts()) {
    if (ops != nullptr) Call(ops->notSent, kStatusRefusedBusy);
    return;
  }
  if (record == nullptr || length < SD_PREPARED_HEAD) {
    if (ops != nullptr) Call(ops->notSent, kStatusPreparedFailed);
    return;
  }
  const uint32_t kept = length > SD_PREPARED_HEAD + SD_PAYLOAD_MAX + 1 ? SD_PREPARED_HEAD + SD_PAYLOAD_MAX + 1 : length;
  g.s.ops = ops;
  g.s.request = {};
  g.s.requestKind = 3;
  g.s.prepared = static_cast<uint8_t*>(sys_Malloc(kept));
  std::memcpy(g.s.prepared, record, kept);
  g.s.preparedLength = kept;
  g.s.preparedRepeat = head != nullptr && headLength >= 8 ? sys_GetBe32(head + 4) / 20 : 0;
  SessionStart();
}

constexpr ShortDataEntries kBridgeEntries = {CallPush, RequestPrepared};
const ShortDataEntries* g_entries = &kBridgeEntries;

}  // namespace

void msg_ShortDataCallPush(const ShortDataRequest* request, const DataJobProgressOps* ops) {
  g_entries->push(request, ops);
}

void msg_ShortDataRequestPrepared(const uint8_t* record, uint32_t length, const DataJobProgressOps* ops,
                                  const uint8_t* head, uint32_t headLength) {
  g_entries->prepared(record, length, ops, head, headLength);
}

void msg_ShortDataEntriesTestSet(const ShortDataEntries* entries) {
  g_entries = entries != nullptr ? entries : &kBridgeEntries;
}

void msg_ShortDataTxTransmitted() {
  g.frameInBuffer = 0;
  if (g.s.waiting == 0) scp_DataPathBusySet(0);
  if (g.s.state == SD_SESSION_SENDING) {
    const uint8_t wait = g.s.waiting != 0 || g.modemConfirm != 0 ? 1 : 0;
    ReportTransmitted(wait);
    if (wait != 0) {
      g.s.state = SD_SESSION_WAITING;
    } else {
      SessionReset();
    }
  }
  if (g.modemConfirm != 0 && g.s.subtype6 != 0) {
    msg_ShortDataTxConfirmed();
    SerialReport(1);
  }
}

void msg_ShortDataTxDone(uint32_t flags) {
  if ((flags & SD_TX_FAILED) != 0) {
    g.s.waiting = 0;
    ReportStatus(6);
    if (g.s.requestKind == 0) SerialReport(2);
  } else if (g.modemConfirm != 0 && g.s.subtype6 != 0) {
    ReportFinished(0);
    SerialReport(0);
  } else {
    ReportStatus((flags & SD_TX_NO_ANSWER) != 0 ? 7 : 5);
  }
  scp_DataPathBusySet(0);
  g.frameInBuffer = 0;
  // A send that waits for nothing more is over; without this the session
  // would refuse every later request.
  if (g.s.state == SD_SESSION_SENDING || (g.s.state == SD_SESSION_WAITING && g.s.waiting == 0)) SessionReset();
}

void msg_ShortDataTxConfirmed() {
  if (g.s.state != SD_SESSION_WAITING) return;
  TimerStop();
  g.s.waiting = 0;
  ReportFinished(1);
  SessionReset();
}

void msg_ShortDataTimeout() {
  if (g.s.waiting != 0) {
    ReportFinished(0);
    SerialReport(0);
    g.s.waiting = 0;
  }
  SessionReset();
}

void call_OnRequest1411(const TaskMessage* m) {
  if (m == nullptr || m->size < MSG_WORD_BYTES) return;
  if (!sys_StartCountCurrent(&g.s.starts, sys_WordValue(m))) return;
  msg_ShortDataTimeout();
}

void msg_ShortDataTransmitterSet(ShortDataTransmitFn fn) { g.transmit = fn; }

// ---- Receiving --------------------------------------------------------------------------------

bool msg_ShortDataReceive(uint32_t count, const uint8_t* frame, uint32_t mode) {
  Receive& rx = g.rx;
  if (frame == nullptr) return false;
  if (mode == 2) {
    if (rx.pending == 0) return false;
    // A continuation frame: its header word, then payload bytes.
    const uint32_t bytes = count > 2 ? count - 2 : 0;
    const uint32_t room = rx.expected - rx.have;
    const uint32_t take = bytes < room ? bytes : room;
    if (bytes > room) log_Error(CALL_LOG_SD_RX_EXCESS, HAL_HERE(), bytes - room, rx.expected);
    std::memcpy(rx.message + 3 + rx.have, frame + 2, take);
    rx.have += take;
    rx.messageLength = 3 + rx.have;
  } else {
    rx.pending = 0;
    if (count >= SD_RX_COUNT_LIMIT || count < 4 || frame[0] != kFrameLetter) return false;
    rx.cls = frame[1] >> 5;
    rx.index = frame[1] & 0x1F;
    if (frame[3] != 0) return false;
    const uint32_t lengthByte = frame[2];
    if (rx.cls == 0 && rx.index == 0 && lengthByte != count) return false;
    if (lengthByte < 8) {
      log_Error(CALL_LOG_SD_RX_LENGTH, HAL_HERE(), lengthByte, count);
      return false;
    }
    const uint32_t offset = lengthByte <= 12 ? 8 : SD_HEADER_BYTES;
    const uint32_t length = lengthByte - offset;
    const uint32_t limit = ServiceKind() == 4 ? SD_PAYLOAD_MAX : SD_BINARY_PAYLOAD_MAX;
    if (length > limit) return false;
    rx.expected = length;
    rx.value = frame[1];
    const uint32_t carried = count > offset ? count - offset : 0;
    rx.have = carried < length ? carried : length;
    rx.message[0] = 's';
    HexByte(rx.message + 1, length);
    std::memcpy(rx.message + 3, frame + offset, rx.have);
    rx.messageLength = 3 + rx.have;
    std::memset(rx.address, 0, sizeof rx.address);
    if (count >= SD_HEADER_BYTES) std::memcpy(rx.address, frame + 5, SD_ADDRESS_CHARS);
  }
  rx.pending = rx.have < rx.expected ? 1 : 0;
  return rx.pending == 0;
}

void msg_ShortPacketDeliver(uint8_t, uint8_t, uint32_t, uint32_t) {
  Receive& rx = g.rx;
  // The message waits in the data service's record buffers; the arrival
  // event has the serial command delivery send it (or q1 fetch it later), so
  // every received message reaches the port by the one path. A drop (too
  // long, both buffers waiting) is counted there.
  const auto* payload = reinterpret_cast<const uint8_t*>(rx.message + 3);
  if (cp_DataRecordStore(payload, rx.have) == CpRecordStore::kStored)
    sys_SendEvent(TASK_PERS, CALL_EVENT_DATA_ARRIVED, 0);
  call_ShortDataReplyFrameReceived(static_cast<uint16_t>(cp_InbandLastChannelGet()));
  rx.fresh = 1;
  // The received frame indication.
  if (g.settings.flagA != 0 && rx.fresh != 0) {
    const uint32_t ms = g.settings.timeX == 0 ? 100 : uint32_t{g.settings.timeX} * 100;
    call_ShortDataReplySetValue(rx.value);
    call_ShortDataReplyRequested(ms);
  }
  rx.fresh = 0;
  if (g.settings.flagE != 0) cp_ChannelServiceRxNotice();
  if (scp_IsTransparentModeActive() == 0) {
    cp_ChannelServiceRxIndication();
    if (ServiceKind() == 2) cp_ChannelServiceRxReport();
  }
}

void msg_AckReceived() { msg_ShortDataTxConfirmed(); }

bool msg_AckExpected(uint16_t* word) {
  const uint16_t* buffer = cp_ServiceBlockGet();
  if (g.s.state != SD_SESSION_WAITING || buffer == nullptr) return false;
  if (word != nullptr) *word = buffer[0];
  return true;
}

const uint8_t* msg_PreambleBlock() { return reinterpret_cast<const uint8_t*>(g.settings.ownAddress); }

void msg_FollowUp() { ++g.longRx.refused; }

namespace {

// A long packet's frame: the header word (0x73, then the type in bits 0-4
// and the sequence in bits 5-7), the 8-character identity, then the body,
// whose first byte is the body's length (its 3-byte head included). A
// continuation frame is a header word and more body bytes.
constexpr uint32_t kLongBodyAt = 2 + SD_ADDRESS_CHARS;
constexpr uint32_t kLongHead = 3;

bool LongAccumulate(uint32_t count, const uint8_t* frame, InbandLongArea& a, uint32_t mode) {
  LongReceive& l = g.longRx;
  const uint8_t* data = nullptr;
  uint32_t n = 0;
  if (mode == 2) {
    if (l.active == 0) return false;
    data = frame + 2;
    n = count > 2 ? count - 2 : 0;
  } else {
    l.active = 0;
    a.length = 0;
    if (count <= kLongBodyAt || frame[kLongBodyAt] < kLongHead) return false;
    a.header = (frame[1] & 0x1Fu) << 27 | uint32_t{frame[1]} >> 5 << 24;
    l.expected = frame[kLongBodyAt];
    l.active = 1;
    data = frame + kLongBodyAt;
    n = count - kLongBodyAt;
  }
  if (n > uint32_t{l.expected} - a.length) {
    // More than the head gives: the packet is dropped, never written past.
    ++l.overflows;
    l.active = 0;
    a.length = 0;
    return false;
  }
  std::memcpy(a.bytes + a.length, data, n);
  a.length = static_cast<uint8_t>(a.length + n);
  if (a.length < l.expected) return false;
  l.active = 0;
  return true;
}

bool ShortAccumulate(uint32_t count, const uint8_t* frame, InbandShortArea& a, uint32_t mode) {
  const bool complete = msg_ShortDataReceive(count, frame, mode);
  a.length = static_cast<uint8_t>(g.rx.have);
  a.pending_type = !complete && g.rx.have < g.rx.expected ? 1 : 0;
  a.delivery_pending = complete ? 1 : 0;
  return complete;
}

}  // namespace

bool msg_PacketAccumulate(uint32_t count, const uint8_t* frame, void* area, uint32_t, uint32_t mode) {
  if (frame == nullptr) return false;
  if (area == cp_InbandShortAreaGet()) return ShortAccumulate(count, frame, *cp_InbandShortAreaGet(), mode);
  if (area == cp_InbandLongAreaGet()) return LongAccumulate(count, frame, *cp_InbandLongAreaGet(), mode);
  return false;
}

void msg_BroadcastIntake(const uint16_t* frameCopy, uint8_t* deliveryFlag, uint32_t) {
  if (frameCopy == nullptr) return;
  uint8_t bytes[2 * CP_INBAND_FRAME_WORDS];
  for (uint32_t i = 0; i < CP_INBAND_FRAME_WORDS; ++i) {
    bytes[2 * i] = static_cast<uint8_t>(frameCopy[i] >> 8);
    bytes[2 * i + 1] = static_cast<uint8_t>(frameCopy[i]);
  }
  // The frame's own length byte gives its byte count; the copy bounds it.
  const uint32_t count = bytes[2] < sizeof bytes ? bytes[2] : sizeof bytes;
  if (msg_ShortDataReceive(count, bytes, 0) && deliveryFlag != nullptr) *deliveryFlag = 1;
}

bool msg_ShortDataStatusText(uint32_t count, const uint16_t* words, uint32_t n) {
  if (words == nullptr || count > CP_INBAND_RAW_MAX) return false;
  const uint32_t dataWords = (count + 1) / 2;
  if (dataWords >= n || words[dataWords] != cp_WordCheck(words, dataWords)) return false;
  const uint32_t chars = count < SD_STATUS_TEXT_CHARS ? count : SD_STATUS_TEXT_CHARS;
  for (uint32_t i = 0; i < chars; ++i)
    g.status.text[i] = static_cast<char>(i % 2 == 0 ? words[i / 2] >> 8 : words[i / 2] & 0xFF);
  g.status.text[chars] = '\0';
  if (g.status.timer == nullptr) g.status.timer = sys_TimerCreateArg(StatusTextFired, 0);
  sys_StartCountBump(&g.status.starts);
  sys_TimerStart(g.status.timer, SD_STATUS_TEXT_GUARD_MS);
  return true;
}

const char* msg_ShortDataStatusTextGet() { return g.status.text; }

// ---- Test support -----------------------------------------------------------------------------

ShortDataView msg_ShortDataView() {
  ShortDataView v{};
  v.state = g.s.state;
  v.waiting = g.s.waiting;
  v.restart = g.s.restart;
  v.requestKind = g.s.requestKind;
  v.timerMs = g.s.timer != nullptr && sys_TimerIsRunning(g.s.timer) != 0 ? sys_TimerRemainingMs(g.s.timer) : 0;
  v.rxClass = g.rx.cls;
  v.rxIndex = g.rx.index;
  v.rxExpected = g.rx.expected;
  v.rxHave = g.rx.have;
  v.message = g.rx.message;
  v.messageLength = g.rx.messageLength;
  v.longOverflows = g.longRx.overflows;
  v.longRefused = g.longRx.refused;
  return v;
}

void msg_DataPathTestModeSet(uint8_t mode) { g.settings.mode = mode; }

void msg_DataPathTestFlagASet(uint8_t on) { g.settings.flagA = on; }

void msg_DataPathTestOwnAddressSet(const char* text) {
  char* to = g.settings.ownAddress;
  std::memset(to, 0, sizeof g.settings.ownAddress);
  if (text != nullptr) std::memcpy(to, text, strnlen(text, SD_ADDRESS_CHARS));
}

// The reply goes back to the sender of the frame it answers: that frame's
// address, then the value (one byte, or two high byte first above 0xFF), as
// a short data request of its own on the frame's channel. No requester
// call-backs: the reply's outcome is the transmit path's alone.
void msg_ShortDataReplySend(uint16_t value, uint32_t type) {
  uint8_t data[SD_ADDRESS_CHARS + 2];
  std::memcpy(data, g.rx.address, SD_ADDRESS_CHARS);
  uint16_t length = SD_ADDRESS_CHARS;
  if (value > 0xFF) data[length++] = static_cast<uint8_t>(value >> 8);
  data[length++] = static_cast<uint8_t>(value);
  ShortDataRequest request{};
  request.channel = static_cast<uint16_t>(cp_InbandLastChannelGet());
  request.timeWord = kReplyTimeWord;
  request.length = length;
  request.data = data;
  request.address = reinterpret_cast<const char*>(g.rx.address);
  request.classWord = 1;
  request.kind = type;
  msg_ShortDataCallPush(&request, nullptr);
}

// The hold is the frame in the data modem buffer: a transmit result that
// never came would keep every later send refused.
void msg_DataPathHoldClear() { g.frameInBuffer = 0; }

// The records are dropped, not freed: the test machine may have restarted
// with a new heap since they were made. The request entries are the test's
// own choice, made before or after the boot: they stay.
void msg_ShortDataTestReset() { g = {}; }
