#include "serial_cmd/long_reports.h"

#include <cstdio>
#include <cstring>

#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "core/text.h"
#include "core/time_base.h"
#include "cp/core/shared_state.h"
#include "cp/netscan/net_scan_queries.h"
#include "cp/network/selected_channel.h"
#include "drivers/dev_object.h"
#include "drivers/radio_inhibit.h"
#include "drivers/serial_port_manager.h"
#include "messages/pers.h"
#include "platform/hal/hal.h"
#include "serial_cmd/query_command.h"
#include "serial_cmd/scp_reports.h"

namespace {

constexpr uint32_t kFrameChars = 179;     // report characters per r frame
constexpr uint32_t kContinuation = 360;   // the continuation buffer
constexpr uint32_t kReportMax = kFrameChars + kContinuation - 1;  // 538: '~' takes one place
constexpr uint16_t kLongSpace = 180;      // transmit space asked for per continuation frame
constexpr uint32_t kTextField = 35;
constexpr uint32_t kAddressField = 13;
constexpr uint32_t kDuplicateMs = 1000;
constexpr uint32_t kDeliverySpareSpace = 27;
constexpr uint32_t kDeliveryHead = 10;    // kind, 8 identifier digits, status
constexpr uint32_t kDeliveryPieceMax = SCP_FRAME_PAYLOAD_MAX - kDeliveryHead;
constexpr uint16_t kNoChannel = 0xFFFF;
constexpr uint32_t kReportCallChannel = 48;
constexpr uint32_t kTrunkedNetwork = 3;
constexpr uint16_t kSpecialChannelA = 3966;
constexpr uint16_t kSpecialChannelB = 3967;

struct LongReport {
  char buffer[kContinuation];
  uint16_t length;    // characters held
  uint16_t position;  // next character to send
  bool waiting;       // a notification is asked for
};

struct Delivery {
  char* text;     // heap copy (NUL-terminated), null when none
  uint32_t length;
  uint32_t cursor;
  char* frame;    // heap frame buffer: head and the prepared piece
  uint32_t frame_length;
  uint32_t identifier;
  uint32_t kind;
  char kind_char;
  char status_char;
  uint32_t pieces;  // pieces to send
  uint32_t sent;
};

// The two users of the session device's one transmit-space notification.
enum Waiter : uint8_t { kWaitLong, kWaitDelivery, kWaiters };

// Each waiter notes the space it needs; the device is asked for one waiter at
// a time, the waiters taking turns, and each notification runs that waiter's
// step and then asks for the next one still waiting. (Asked for directly, a
// delivery's ask would replace a long report's, whose continuation would
// then never come, and the other way round.)
struct SpaceWaits {
  uint16_t space[kWaiters];
  bool waiting[kWaiters];
  uint8_t armed;           // the waiter the device was last asked for
  uint8_t turn;            // the waiter looked at first next time
  bool asked;              // a notification is asked for on `device`
  const IoDevice* device;
};

struct Module {
  LongReport report;
  Delivery delivery;
  SpaceWaits waits;
  char last_text[kTextField];  // the last kind-4 text
  uint64_t last_text_ms;
  bool have_last_text;
  bool call_channel_sent;  // report 48 sent since activation
};
Module g{};

// ---- Bounded reads of a message --------------------------------------------------------

uint8_t MsgByte(const TaskMessage* m, uint32_t at) {
  return at < m->size ? reinterpret_cast<const uint8_t*>(m)[at] : 0;
}
uint32_t MsgWord(const TaskMessage* m, uint32_t at) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < 4; i++) v = v << 8 | MsgByte(m, at + i);
  return v;
}
// A text field of `field` bytes at `at` whose length byte says `declared`:
// the bytes that are both declared, inside the field and inside the message.
uint32_t FieldLength(const TaskMessage* m, uint32_t at, uint32_t declared, uint32_t field) {
  uint32_t n = declared < field ? declared : field;
  if (at >= m->size) return 0;
  if (n > m->size - at) n = m->size - at;
  return n;
}
const char* MsgText(const TaskMessage* m, uint32_t at) { return reinterpret_cast<const char*>(m) + at; }
// A NUL-terminated text at `at`, bounded by `field` and the message's end.
uint32_t CStrLength(const TaskMessage* m, uint32_t at, uint32_t field) {
  uint32_t n = 0;
  while (n < field && at + n < m->size && MsgByte(m, at + n) != 0) n++;
  return n;
}

char HexForm(uint8_t b) {
  if (b < 10) return static_cast<char>('0' + b);
  if (b < 16) return static_cast<char>('A' + b - 10);
  return 'X';
}

// A report being built, bounded by the longest report.
struct ReportText {
  char b[kReportMax];
  uint32_t n = 0;
  void Put(char c) {
    if (n < sizeof b) b[n++] = c;
  }
  void Put(const char* s, uint32_t len) {
    for (uint32_t i = 0; i < len; i++) Put(s[i]);
  }
  void PutHexForm(const char* s, uint32_t len) {
    for (uint32_t i = 0; i < len; i++) Put(HexForm(static_cast<uint8_t>(s[i])));
  }
  void Hex2(uint32_t v) {
    char t[2];
    sys_FormatHexN(v, 2, t);
    Put(t, 2);
  }
};

bool ReportsOpen() { return scp_ReportsAllowed() && !io_IsKilled(); }
bool UnsolicitedOn() { return scp_ReportSwitches()->unsolicited != 0; }

// ---- Transmit-space notifications ------------------------------------------------------

void LongStep(void*);
void DeliveryStep(void*);
constexpr DeferredFn kWaiterSteps[kWaiters] = {LongStep, DeliveryStep};

// The first waiting waiter from the one whose turn it is; kWaiters when none.
uint8_t NextWaiter() {
  for (uint8_t k = 0; k < kWaiters; k++) {
    const auto w = static_cast<uint8_t>((g.waits.turn + k) % kWaiters);
    if (g.waits.waiting[w]) return w;
  }
  return kWaiters;
}

void SpaceStep(void*);
void SpaceNotified(uint32_t) { sys_PostCallNoArgs(TASK_PERS, SpaceStep); }

// Asks the session's device for the space of the next waiter; a session
// without a device (tests) posts the step at once.
void Arm(ScpSession* s) {
  SpaceWaits& q = g.waits;
  const uint8_t w = NextWaiter();
  if (w == kWaiters) return;
  q.armed = w;
  q.asked = true;
  q.device = s->device;
  if (s->device == nullptr) {
    sys_PostCallNoArgs(TASK_PERS, SpaceStep);
    return;
  }
  io_DevNotifyOnTxSpace(s->device, q.space[w], SpaceNotified);
}

// Waiter w wants `space` bytes of transmit space on the session's device; its
// step runs on the PERS task once the space is there. A notification asked
// on another device (a session since gone) is not waited for.
void AskSpace(ScpSession* s, Waiter w, uint16_t space) {
  SpaceWaits& q = g.waits;
  q.waiting[w] = true;
  q.space[w] = space;
  if (!q.asked || q.device != s->device) Arm(s);
}

ScpSession* LiveSession();

void SpaceStep(void*) {
  SpaceWaits& q = g.waits;
  q.asked = false;
  const uint8_t w = q.waiting[q.armed] ? q.armed : NextWaiter();
  if (w == kWaiters) return;
  q.waiting[w] = false;
  q.turn = static_cast<uint8_t>((w + 1) % kWaiters);
  kWaiterSteps[w](nullptr);
  ScpSession* s = LiveSession();
  if (s != nullptr && !q.asked) Arm(s);
}

// The session a posted step may still write to: it exists and the protocol
// still owns its port.
ScpSession* LiveSession() {
  ScpSession* s = scp_GetSession();
  if (s == nullptr) return nullptr;
  if (s->device != nullptr && !io_PortIsOwnedBy(SCP_PORT_OWNER, static_cast<uint8_t>(s->port))) return nullptr;
  return s;
}

// ---- Long report -----------------------------------------------------------------------

void SendR(ScpSession* s, const char* text, uint32_t length) {
  scp_SendMessage(s, 'r', static_cast<uint16_t>(length), text);
  scp_SendIdleMarker(s);
}

void LongAsk(ScpSession* s) {
  g.report.waiting = true;
  AskSpace(s, kWaitLong, kLongSpace);
}

void LongStep(void*) {
  LongReport& r = g.report;
  if (!r.waiting) return;
  r.waiting = false;
  ScpSession* s = LiveSession();
  if (s == nullptr) return;
  const uint32_t left = r.length - r.position;
  if (left <= kFrameChars) {
    SendR(s, &r.buffer[r.position], left);
    r.length = r.position = 0;
    return;
  }
  char frame[kFrameChars + 1];
  std::memcpy(frame, &r.buffer[r.position], kFrameChars);
  frame[kFrameChars] = '~';
  SendR(s, frame, sizeof frame);
  // The last character sent becomes the next frame's leading '~'.
  r.position = static_cast<uint16_t>(r.position + kFrameChars - 1);
  r.buffer[r.position] = '~';
  LongAsk(s);
}

// ---- Text delivery ---------------------------------------------------------------------

void DeliveryFree() {
  Delivery& d = g.delivery;
  if (d.text != nullptr) sys_Free(d.text);
  if (d.frame != nullptr) sys_Free(d.frame);
  d = {};
}

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Prepares the next piece behind the frame's head.
void DeliveryPrepare() {
  Delivery& d = g.delivery;
  uint32_t start = d.cursor;
  uint32_t end = d.cursor;
  if (d.kind == 5) {
    end = d.length;
  } else {
    while (start < d.length && d.text[start] != '$') start++;
    end = start;
    while (end < d.length && !IsLineEnd(d.text[end])) end++;
  }
  uint32_t n = end - start;
  if (n > kDeliveryPieceMax) n = kDeliveryPieceMax;
  std::memcpy(d.frame + kDeliveryHead, d.text + start, n);
  d.frame_length = kDeliveryHead + n;
  while (end < d.length && IsLineEnd(d.text[end])) end++;
  d.cursor = end;
}

void DeliveryAsk(ScpSession* s) {
  const uint32_t space = g.delivery.frame_length - kDeliveryHead + kDeliverySpareSpace;
  AskSpace(s, kWaitDelivery, static_cast<uint16_t>(space));
}

void DeliveryStep(void*) {
  Delivery& d = g.delivery;
  if (d.text == nullptr) return;
  ScpSession* s = LiveSession();
  if (s == nullptr) {
    DeliveryFree();
    return;
  }
  scp_SendMessage(s, 'l', static_cast<uint16_t>(d.frame_length), d.frame);
  scp_SendIdleMarker(s);
  if (++d.sent >= d.pieces) {
    DeliveryFree();
    return;
  }
  DeliveryPrepare();
  DeliveryAsk(s);
}

char DeliveryKind(uint32_t kind) {
  switch (kind) {
    case 0:
      return '1';
    case 3:
      return '2';
    case 4:
      return '3';
    case 5:
      return '4';
    default:
      return '0';
  }
}

// ---- Call report -----------------------------------------------------------------------

char CallTypeDigit(uint32_t type) {
  switch (type) {
    case 1:
      return '0';
    case 2:
      return '3';
    case 3:
      return '2';
    case 4:
      return '4';
    case 5:
      return '5';
    case 6:
      return '6';
    default:
      return '1';
  }
}

char ActivityDigit(uint32_t activity) {
  switch (activity) {
    case 1:
      return '2';
    case 2:
      return '5';
    case 3:
      return '3';
    case 4:
      return '4';
    case 5:
      return '6';
    case 7:
      return '7';
    default:
      return '0';
  }
}

char ClassDigit(uint32_t cls) {
  switch (cls) {
    case 1:
      return '1';
    case 2:
      return '2';
    case 3:
      return '4';
    case 4:
      return '3';
    default:
      return '0';
  }
}

// Report 48 once after activation, for the current channel of the shared
// radio state.
void CallChannelReport() {
  if (g.call_channel_sent || !scp_ReportsAllowed()) return;
  const RadioSharedState* rs = pers_SharedStateSnapshotGet();
  const uint16_t channel = rs->ChannelWord;
  if (channel == kNoChannel) return;
  const bool special = channel == kSpecialChannelA || channel == kSpecialChannelB ||
                       rs->NetworkType == kTrunkedNetwork || channel == cp_SelectedChannelGet();
  scp_SendEventReport(kReportCallChannel, special ? 1 : 0, channel);
  g.call_channel_sent = true;
}

bool IsDecimal(const char* s, uint32_t n) {
  if (n == 0) return false;
  for (uint32_t i = 0; i < n; i++) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

}  // namespace

// ---- Text reports ----------------------------------------------------------------------

void scp_TextReport(ScpSession* s, const TaskMessage* m) {
  if (!ReportsOpen()) return;
  const uint32_t kind = MsgWord(m, 392);
  if (kind == 0) return;
  const uint32_t n = FieldLength(m, 73, MsgByte(m, 72), kTextField);
  const char* text = MsgText(m, 73);
  ReportText t;
  if (kind == 6 && MsgByte(m, 388) != 0) {
    t.Put("60110FF", 7);
    t.Put(text, n);
    scp_SendMessage(s, 'r', static_cast<uint16_t>(t.n), t.b);
    return;
  }
  char d = '1';
  switch (kind) {
    case 1:
      d = '0';
      break;
    case 4:
      d = '4';
      break;
    case 5:
      d = '5';
      break;
    case 6:
      d = '6';
      break;
    default:
      break;
  }
  if (kind == 4) {
    const uint64_t now = sys_NowMs();
    if (g.have_last_text && now - g.last_text_ms < kDuplicateMs && std::memcmp(text, g.last_text, n) == 0) {
      g.last_text_ms = now;
      return;
    }
    std::memset(g.last_text, 0, sizeof g.last_text);
    std::memcpy(g.last_text, text, n);
    g.last_text_ms = now;
    g.have_last_text = true;
  }
  t.Put("2E", 2);
  t.Put(d);
  if (d == '0') {
    t.PutHexForm(text, n);
  } else {
    t.Put(text, n);
  }
  scp_SendMessage(s, 'p', static_cast<uint16_t>(t.n), t.b);
}

void scp_StatusTextReport(ScpSession* s, const TaskMessage* m) {
  if (!ReportsOpen() || !UnsolicitedOn()) return;
  static constexpr char kG[] = {'6', '2', '5', '1', '9', '7', '8', '3', '4'};
  static constexpr char kF[] = {'0', '0', '0', '0', '1', '0', '0', '0', '0'};
  const uint32_t kind = MsgWord(m, 288);
  char k = '1';
  if (kind == 4 || kind == 5) {
    k = static_cast<char>('0' + kind);
  } else {
    log_Error(SCP_LOG_STATUS_TEXT_KIND, HAL_HERE(), kind, m->id);
  }
  const uint32_t sub = MsgWord(m, 12);
  const bool tabled = sub >= 2 && sub <= 10;
  const uint8_t flag = MsgByte(m, 284);
  const bool first_used = k != '1' && flag != 0;
  const bool second_used = k != '1';
  const uint32_t n1 = first_used ? FieldLength(m, 249, MsgByte(m, 248), kTextField) : 0;
  const uint32_t n2 = second_used ? FieldLength(m, 161, MsgByte(m, 160), kTextField) : 0;
  ReportText t;
  t.Put(k);
  t.Put('7');
  t.Put(tabled ? kF[sub - 2] : '0');
  t.Put(HexForm(flag));
  t.Put(tabled ? kG[sub - 2] : '0');
  t.Hex2(MsgByte(m, 17));
  t.Put(MsgText(m, 249), n1);
  if (n1 != 0 && n2 != 0) t.Put('-');
  t.Put(MsgText(m, 161), n2);
  scp_LongReportSend(s, t.b, static_cast<uint16_t>(t.n));
}

// ---- Call report -----------------------------------------------------------------------

void scp_CallReport(ScpSession* s, const TaskMessage* m) {
  if (!ReportsOpen()) return;
  const uint32_t type = MsgWord(m, 8);
  const uint32_t activity = MsgWord(m, 12);
  const uint32_t direction = MsgWord(m, 16);
  const char tc = CallTypeDigit(type);
  if (type == 4) CallChannelReport();
  const bool trunked = activity == 7 && pers_IsTrunkedScope();
  if (activity == 6) return;
  const char a = ActivityDigit(activity);
  const char c = ClassDigit(MsgWord(m, 20));
  const bool target_used = !trunked && (c == '3' || c == '4' || (tc == '5' && (c == '1' || c == '2')));
  const uint32_t nt = trunked ? 0 : FieldLength(m, 53, MsgByte(m, 52), kAddressField);
  const uint32_t ns = trunked ? 0 : FieldLength(m, 32, MsgByte(m, 31), kAddressField);

  ReportText t;
  t.Put(tc);
  t.Put(a);
  t.Put(direction == 1 || direction == 2 ? '1' : '0');
  t.Put(c);
  t.Put('0');
  switch (MsgByte(m, 28)) {
    case 2:
      t.Put(HexForm(MsgByte(m, 29)));
      t.Put(HexForm(MsgByte(m, 30)));
      break;
    case 1:
      t.Put('0');
      t.Put(HexForm(MsgByte(m, 29)));
      break;
    default:
      t.Put("FF", 2);
      break;
  }
  if (target_used && (tc == '0' || tc == '5' || activity == 7)) {
    if (tc == '0') {
      t.PutHexForm(MsgText(m, 53), nt);
    } else {
      t.Put(MsgText(m, 53), nt);
    }
  }
  if (target_used && nt != 0 && ns != 0) t.Put('-');
  if (tc == '4' || tc == '5' || a == '4') {
    t.Put(MsgText(m, 32), ns);
  } else {
    t.PutHexForm(MsgText(m, 32), ns);
  }
  bool send = UnsolicitedOn() && (c != '3' || scp_Config()->option_a != 0);
  if (trunked) {
    static constexpr uint32_t kTexts[] = {66, 82, 88, 94};
    static constexpr uint32_t kFields[] = {16, 6, 6, 32};
    for (uint32_t i = 0; i < 4; i++) {
      t.Put('-');
      t.Put(MsgText(m, kTexts[i]), CStrLength(m, kTexts[i], kFields[i]));
    }
    send = send && IsDecimal(MsgText(m, 88), CStrLength(m, 88, kFields[2]));
  }
  if (send) scp_LongReportSend(s, t.b, static_cast<uint16_t>(t.n));
  if (activity == 4) scp_DataArrived(s, m);
}

void scp_LongReportsActivationReset() { g.call_channel_sent = false; }

// ---- Long report -----------------------------------------------------------------------

void scp_LongReportSend(ScpSession* s, const char* text, uint16_t length) {
  if (s == nullptr) return;
  if (length > kReportMax) {
    log_Error(SCP_LOG_LONG_REPORT_CUT, HAL_HERE(), length, kReportMax);
    length = kReportMax;
  }
  if (length <= kFrameChars) {
    SendR(s, text, length);
    return;
  }
  char frame[kFrameChars + 1];
  std::memcpy(frame, text, kFrameChars);
  frame[kFrameChars] = '~';
  SendR(s, frame, sizeof frame);
  LongReport& r = g.report;
  std::memset(r.buffer, 0, sizeof r.buffer);
  r.buffer[0] = '~';
  std::memcpy(&r.buffer[1], text + kFrameChars, length - kFrameChars);
  r.length = static_cast<uint16_t>(1 + length - kFrameChars);
  r.position = 0;
  LongAsk(s);
}

// ---- Text delivery ---------------------------------------------------------------------

void scp_TextDeliveryStart(ScpSession* s, const TaskMessage* m) {
  DeliveryFree();
  Delivery& d = g.delivery;
  d.identifier = MsgWord(m, POSITION_TEXT_AT_IDENTIFIER);
  d.kind = MsgWord(m, POSITION_TEXT_AT_KIND);
  d.kind_char = DeliveryKind(d.kind);
  const uint32_t room = m->size > POSITION_TEXT_AT_TEXT ? m->size - POSITION_TEXT_AT_TEXT : 0u;
  const uint32_t n = CStrLength(m, POSITION_TEXT_AT_TEXT, room);
  d.text = static_cast<char*>(sys_Malloc(n + 1));
  d.length = 0;
  for (uint32_t i = 0; i < n; i++) {
    const char ch = MsgText(m, POSITION_TEXT_AT_TEXT)[i];
    if (d.kind != 2 && IsLineEnd(ch)) continue;
    d.text[d.length++] = ch;
  }
  d.text[d.length] = '\0';
  if (d.kind == 2) {
    d.status_char = '1';
    for (uint32_t i = 0; i < d.length; i++) d.pieces += d.text[i] == '$' ? 1u : 0u;
  } else {
    d.status_char = MsgByte(m, POSITION_TEXT_AT_FLAG) != 0 ? '3' : '0';
    d.pieces = 1;
  }
  d.frame = static_cast<char*>(sys_Malloc(SCP_FRAME_PAYLOAD_MAX));
  d.frame[0] = d.kind_char;
  char digits[10];
  snprintf(digits, sizeof digits, "%08u", d.identifier % 100000000u);
  std::memcpy(d.frame + 1, digits, 8);
  d.frame[9] = d.status_char;
  d.frame_length = kDeliveryHead;
  if (d.length == 0 || d.pieces == 0) {
    scp_SendMessage(s, 'l', kDeliveryHead, d.frame);
    scp_SendIdleMarker(s);
    DeliveryFree();
    return;
  }
  DeliveryPrepare();
  DeliveryAsk(s);
}

// ---- Pass-through reports --------------------------------------------------------------

void scp_PostLinkRecord(const void* record52) {
  void* args = sys_PostCall(
      TASK_PERS,
      [](void* a) {
        ScpLinkRecord r;
        std::memcpy(&r, a, sizeof r);
        ScpSession* s = scp_GetSession();
        if (s == nullptr || scp_ReportSwitches()->w_reports == 0) return;
        char text[40 + 2 * SCP_LINK_BYTES_MAX + 1];
        int n = snprintf(text, sizeof text, "0402%08x%04x%02x%02x%01x%08x%08x%02x", r.word, unsigned{r.half},
                         unsigned{r.byte1}, unsigned{r.byte2}, r.flag == 0 ? 1u : 0u, r.word1, r.word2,
                         unsigned{r.count});
        const uint32_t count = r.count < SCP_LINK_BYTES_MAX ? r.count : SCP_LINK_BYTES_MAX;
        for (uint32_t i = 0; i < count; i++) n += snprintf(text + n, sizeof text - n, "%02x", unsigned{r.bytes[i]});
        scp_SendMessage(s, 'w', static_cast<uint16_t>(n), text);
      },
      sizeof(ScpLinkRecord));
  std::memcpy(args, record52, sizeof(ScpLinkRecord));
  sys_PostCommit(TASK_PERS);
}

void scp_PostDataPortFrame(const void* record251) {
  void* args = sys_PostCall(
      TASK_PERS,
      [](void* a) {
        const auto* r = static_cast<const uint8_t*>(a);
        ScpSession* s = scp_GetSession();
        if (s == nullptr) return;
        const uint8_t declared = r[SCP_DATA_PORT_RECORD - 1];
        const uint8_t n = declared < SCP_DATA_PORT_RECORD - 1 ? declared : SCP_DATA_PORT_RECORD - 1;
        scp_SendMessage(s, 'b', n, reinterpret_cast<const char*>(r));
        scp_SendIdleMarker(s);
      },
      SCP_DATA_PORT_RECORD);
  std::memcpy(args, record251, SCP_DATA_PORT_RECORD);
  sys_PostCommit(TASK_PERS);
}

// ---- Test support ----------------------------------------------------------------------

void scp_LongReportsTestReset() { g = Module{}; }
