// Services of the neighbours under the names they have in this system: the
// port's hold value is set with io_PortPostSetTxHoldOff (the 16-bit
// auxiliary field of the port configuration), the zone and channel selection
// of 0x1D27 is call_SelectChannel, the session machine's idle test
// call_IsSessionNotIdle (false when idle).
#include "serial_cmd/scp_reports.h"

#include <cstdio>
#include <cstring>
#include <span>

#include "calls/call_requests.h"
#include "calls/indications.h"
#include "calls/session_slots.h"
#include "calls/slots/channel_requests.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg_forms.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/text.h"
#include "drivers/radio_inhibit.h"
#include "messages/pers.h"
#include "messages/uimmi_engine.h"
#include "packet_data/data_port/data_port.h"
#include "pers/pers_post.h"
#include "pers/services/position_feeds.h"
#include "pers/status/request_services.h"
#include "platform/hal/hal.h"
#include "serial_cmd/long_reports.h"
#include "serial_cmd/query_command.h"
#include "serial_cmd/scp_alt_session.h"
#include "serial_cmd/scp_commands.h"
#include "serial_cmd/scp_report_codes.h"
#include "serial_cmd/scp_reports_test_hooks.h"
#include "serial_cmd/scp_session.h"
#include "storage/codeplug_db.h"
#include "test_console/dsp_tap_commands.h"
#include "trunking/cfg_lists.h"
#include "trunking/cfg_network.h"

namespace {

enum : uint32_t {
  kFieldUnsolicited = 0x10919,
  kFieldChannelChange = 0x10930,
  kFieldKeyPress = 0x10931,
  kFieldChannelNumber = 0x10704,  // record: the channel
  kFieldChannelText = 0x10703,    // record: the channel; selects a text of table 0x149
  kFieldChannelName = 0x14900,    // record: that text entry
  kFieldListNumber = 0x11020,     // record: the zone list entry
  kFieldEntryZone = 0x10700,      // record: the channel entry
  kFieldListZone = 0x11021,       // record: the zone list entry
};
constexpr uint32_t kCompletionMs = 20;
constexpr uint16_t kNoChannel = 0xFFFF;
constexpr uint16_t kNoNumber = 65535;
constexpr uint16_t kBlockChannelNone = 20;
constexpr uint16_t kBlockChannelMax = 19;
constexpr uint32_t kNameMax = 20;
constexpr uint32_t kHexDumpMax = 63;
constexpr uint32_t kPayloadMax = SCP_FRAME_PAYLOAD_MAX;

struct Module {
  ScpReportSwitches switches;
  char mode_letter;          // last channel mode letter reported (0 none)
  uint32_t interface_state;  // last interface state reported
  uint16_t last_number;      // last channel number reported
  ScpReadyState ready;
  void (*completion)();      // kept while a not-ready report is pending
  SwTimer* completion_timer;
  uint8_t call_indication;
  uint8_t data_call;
  uint8_t block_mark;        // channel-from-data-block mark
  uint16_t block_channel;    // remembered data block channel, 20 none
  uint32_t address_word;     // kept for the query command
  uint32_t rows_run;         // translator rows run (diagnostics)
};
Module g = {{}, 0, 0xFFFFFFFF, kNoNumber, {}, nullptr, nullptr, 0, 0, 0, kBlockChannelNone, 0, 0};

uint8_t U8(const TaskMessage* m, uint32_t at) { return reinterpret_cast<const uint8_t*>(m)[at]; }
uint16_t U16(const TaskMessage* m, uint32_t at) { return pers_MsgU16(m, at); }
uint32_t U32(const TaskMessage* m, uint32_t at) { return pers_MsgU32(m, at); }

// A payload being built; every append is bounded by the frame's limit.
struct Text {
  char b[kPayloadMax + 1];
  uint32_t n = 0;
  void Put(char c) {
    if (n < kPayloadMax) b[n++] = c;
  }
  void Put(const char* s) {
    while (*s != '\0') Put(*s++);
  }
  void Hex(uint32_t v, uint32_t digits) {
    char t[8];
    sys_FormatHexN(v, digits, t);
    for (uint32_t i = 0; i < digits; i++) Put(t[i]);
  }
  void Dec(uint32_t v, uint32_t digits) {
    char t[10];
    sys_FormatDecimalN(v, digits, t);
    for (uint32_t i = 0; i < digits; i++) Put(t[i]);
  }
  void Bytes(const char* s, uint32_t len) {
    for (uint32_t i = 0; i < len && s[i] != '\0'; i++) Put(s[i]);
  }
};

void Send(ScpSession* s, char type, const Text& t) { scp_SendMessage(s, type, static_cast<uint16_t>(t.n), t.b); }

bool UnsolicitedOpen() { return scp_ReportsAllowed() && g.switches.unsolicited != 0; }

// ---- Channel reports -------------------------------------------------------------------

bool ReadU16(uint32_t id, uint16_t record, uint16_t* out) {
  if (!db_IsInstanceOpen(1) || !db_FieldExists(nullptr, id, record)) return false;
  *out = static_cast<uint16_t>(db_ReadField(nullptr, id, record, 0, 16, 0, 0));
  return true;
}

void ChannelNameReport(ScpSession* s, bool forced) {
  SessionSummary sum{};
  if (call_GetSessionSummary(&sum) == 0 || !UnsolicitedOpen() || io_IsKilled()) return;
  if (!forced && g.switches.channel_name == 0) return;
  Text t;
  t.Put("31");
  uint16_t entry = 0;
  if (!ReadU16(kFieldChannelText, sum.address, &entry)) {
    t.Put("00");
  } else {
    t.Put('1');
    char name[kNameMax] = {};
    const uint16_t n = db_ReadString(nullptr, kFieldChannelName, entry, kNameMax, 0, name, 0);
    t.Bytes(name, n);
  }
  Send(s, 'p', t);
}

// The zones of a held address and of a zone list index, 0 when the codeplug
// holds no such record: the summary's address may be a unit or a channel
// the current zone does not list, and the report must not stop the radio
// for it (the number is then unreadable too, so its row is a "no number" one).
uint16_t EntryZone(uint16_t entry) { return cfg_HasRecord(kFieldEntryZone, entry) ? cfg_GetEntryZoneId(entry) : 0; }
uint16_t ListZone(uint16_t list) { return cfg_HasRecord(kFieldListZone, list) ? cfg_GetZoneListZoneId(list) : 0; }

struct ChannelContent {
  uint8_t kind;
  uint16_t zone;
  uint16_t number;
  bool send;  // what an unforced request does
};

ChannelContent ChannelRow() {
  SessionSummary sum{};
  if (call_GetSessionSummary(&sum) == 0) return {9, 0, 0, false};
  const uint16_t channel = static_cast<uint16_t>(sum.address);
  const bool change = g.switches.channel_change != 0;
  uint16_t number = 0;
  if (sum.trunked != 0) {
    if (sum.addrState == 0) {
      const uint16_t zone = EntryZone(channel);
      if (!ReadU16(kFieldChannelNumber, channel, &number)) return {9, zone, kNoNumber, false};
      return {2, zone, number, change};
    }
    const auto list = static_cast<uint16_t>(sum.listChannel);
    const uint16_t zone = ListZone(list);
    if (!ReadU16(kFieldListNumber, list, &number)) return {1, zone, 0, false};
    return {1, zone, number, change && number != g.last_number};
  }
  if (sum.addrState == 1 && g.block_channel != kBlockChannelNone) return {4, 0, g.block_channel, true};
  if (sum.addrState != 0) return {9, 0, 0, false};
  const uint16_t zone = EntryZone(channel);
  const bool readable = ReadU16(kFieldChannelNumber, channel, &number);
  if (g.block_mark != 0) return {3, zone, number, false};
  return {0, zone, number, change && readable && number != g.last_number};
}

void ChannelReport(ScpSession* s, bool forced) {
  if (!UnsolicitedOpen() || io_IsKilled()) return;
  const ChannelContent c = ChannelRow();
  if (forced || c.send) {
    Text t;
    t.Put("21");
    t.Hex(c.kind, 1);
    t.Dec(c.zone, 2);
    t.Dec(c.number, 4);
    Send(s, 'p', t);
    if (c.send) g.last_number = c.kind == 4 ? kNoNumber : c.number;
    if (!forced) ChannelNameReport(s, false);
  }
  scp_SendIdleMarker(s);
}

// ---- Ready state -----------------------------------------------------------------------

void CompletionStop() {
  if (g.completion_timer != nullptr) (void)sys_TimerStop(g.completion_timer);
}

void NotReady(ScpSession* s) {
  (void)s;
  if (g.ready.state == 1) return;
  scp_SendEventReport(6, -1, -1);
  g.ready.state = 1;
  ScpSession* session = scp_GetSession();
  if (session != nullptr && io_PortIsOwnedBy(SCP_PORT_OWNER, static_cast<uint8_t>(session->port))) {
    io_PortPostSetTxHoldOff(static_cast<uint8_t>(session->port), SCP_PORT_OWNER, 0);
  }
  scp_LongReportsActivationReset();
}

void Ready(ScpSession* s) {
  CompletionStop();
  if (g.ready.state == 2) return;
  scp_SendEventReport(5, -1, -1);
  g.ready.state = 2;
  const uint16_t hold = scp_Config()->hold_value;
  if (s->transparent != 0 && hold != 0 && io_PortIsOwnedBy(SCP_PORT_OWNER, static_cast<uint8_t>(s->port))) {
    io_PortPostSetTxHoldOff(static_cast<uint8_t>(s->port), SCP_PORT_OWNER, hold);
  }
}

void CompletionStep(void*) {
  g.ready.pending = 0;
  void (*fn)() = g.completion;
  g.completion = nullptr;
  if (fn != nullptr && g.ready.state == 2 && !call_IsSessionNotIdle()) fn();
}
void CompletionExpired() { sys_PostCallNoArgs(TASK_PERS, CompletionStep); }

// ---- Translator rows -------------------------------------------------------------------

using RowFn = void (*)(ScpSession* s, const TaskMessage* m);
struct Row {
  uint16_t id;
  uint16_t min_size;  // bytes the row reads, head included
  RowFn fn;
};

void Report(uint32_t code) { scp_SendEventReport(code, -1, -1); }

void RowCallResult(ScpSession*, const TaskMessage* m) {
  const uint32_t status = U32(m, 12);
  if (status == 2 || status == 3) Report(U32(m, 20) == 1 ? 23 : 24);
}

void RowIndication(ScpSession*, const TaskMessage* m) {
  const uint32_t kind = U32(m, 12);
  const uint32_t code = U32(m, 16);
  if (kind == 0 || kind == 7 || (kind == 1 && (code == 4 || code == 5 || code == 25))) {
    g.call_indication = 0;
    g.data_call = 0;
    Report(0x3A);
  } else if (kind == 1 && code == 6) {
    Report(0);
  } else if (kind >= 2 && kind <= 5) {
    g.call_indication = 1;
  }
}

void RowCallFrame(ScpSession*, const TaskMessage* m) { scp_HandlerState()->last_call_kind = U32(m, 28); }
void RowFlag1C(ScpSession*, const TaskMessage* m) { scp_SendEventReport(0x1C, U8(m, 12) != 0 ? 1 : 0, -1); }
void RowText(ScpSession* s, const TaskMessage* m) { scp_TextReport(s, m); }
void RowStatusText(ScpSession* s, const TaskMessage* m) { scp_StatusTextReport(s, m); }

void RowPortChange(ScpSession* s, const TaskMessage* m) {
  if (U32(m, START_MODE_AT_VALUE) == 1 && s->start_mode == SCP_START_LINE && scp_Config()->port_change_report == 0) {
    scp_SendEventReport(0x1F, 0, -1);
  }
}

void Error5(ScpSession* s) { scp_SendErrorReply(s, 0, SCP_RESULT_BUSY); }
void Row1C80(ScpSession* s, const TaskMessage* m) {
  if (U8(m, 9) == 1 && U32(m, 20) == 1) Error5(s);
}
void Row1CAA(ScpSession* s, const TaskMessage* m) {
  if (U8(m, 9) == 1 && U32(m, 16) == 1 && U32(m, 20) == 1) Error5(s);
}

void RowInterface(ScpSession*, const TaskMessage* m) {
  if (U8(m, 126) == 0) return;
  uint32_t state = 3;
  if (U32(m, 120) != 0) {
    state = 2;
  } else if (U32(m, 16) == 3) {
    state = U8(m, 124);
  }
  if (state == g.interface_state) return;
  g.interface_state = state;
  scp_SendEventReport(0x3B, static_cast<int32_t>(state), -1);
}

void RowCallStatus(ScpSession*, const TaskMessage* m) {
  const uint32_t status = U32(m, 12);
  ScpHandlerState* h = scp_HandlerState();
  if (status <= 1) {
    Report(3);
    h->call_state = 1;
  } else if (status == 2 || status == 4) {
    Report(4);
    h->call_state = 0;
  } else if (status == 3) {
    h->call_state = 2;
  }
}

void RowChannelMode(ScpSession* s, const TaskMessage* m) {
  if (g.switches.hardware_flag == 0 || !UnsolicitedOpen()) return;
  constexpr char kLetters[] = "312X564";
  const uint32_t index = U32(m, 16);
  const char letter = U32(m, 12) == 3 ? '0' : (index < 7 ? kLetters[index] : 'X');
  if (letter == g.mode_letter) return;
  g.mode_letter = letter;
  Text t;
  t.Put("39");
  t.Put(letter);
  Send(s, 'p', t);
}

uint32_t KeyValue(uint32_t k) {
  if (k <= 22) return k;
  if (k >= 30 && k <= 33) return 0x1E + (k - 30);
  return 0x22;
}

void RowKey(ScpSession*, const TaskMessage* m) {
  if (g.switches.key_press == 0) return;
  const uint32_t action = U32(m, 12);
  const uint32_t key = U32(m, 16);
  if (key == 2) {
    if (action == 3) scp_SendEventReport(0x23, 2, 3);
    return;
  }
  if (action > 1) return;
  scp_SendEventReport(0x23, static_cast<int32_t>(KeyValue(key)), action == 1 ? 1 : 0);
}

bool MaskOff(uint32_t bit) { return (g.switches.key_mask & (1u << bit)) == 0; }

void RowKeypad0(ScpSession* s, const TaskMessage*) {
  Text t;
  t.Put('0');
  Send(s, 'd', t);
}
void RowKeypadF(ScpSession* s, const TaskMessage* m) {
  Text t;
  t.Put('F');
  // The status is the engine's u16: its last decimal digit (0, 2 or 6, or
  // the refresh outcome's), not its high byte.
  t.Dec(U16(m, REMOTE_STATUS_AT_STATUS) % 10, 1);
  Send(s, 'd', t);
  scp_QueryListRequestClear();
}
void RowKeypad2(ScpSession* s, const TaskMessage* m) {
  if (!MaskOff(2)) return;
  Text t;
  t.Put('2');
  t.Hex(U16(m, REMOTE_POSITION_AT_X), 3);
  t.Hex(U16(m, REMOTE_POSITION_AT_Y), 3);
  t.Hex(U16(m, REMOTE_POSITION_AT_WINDOW), 3);
  t.Hex(U8(m, REMOTE_POSITION_AT_FONT), 2);
  Send(s, 'd', t);
}
void RowKeypadList(ScpSession* s, const TaskMessage* m) {
  const uint16_t kind = U16(m, REMOTE_TEXT_AT_WHAT);
  const char* text = reinterpret_cast<const char*>(m) + REMOTE_TEXT_AT_TEXT;
  const uint32_t room = m->size - REMOTE_TEXT_AT_TEXT;
  Text t;
  if (kind == 0) {
    if (!MaskOff(1) || m->size < REMOTE_TEXT_AT_TEXT + 1) return;
    t.Put('1');
    t.Hex(U16(m, REMOTE_TEXT_AT_A), 3);
    t.Hex(U16(m, REMOTE_TEXT_AT_B), 3);
    t.Hex(U16(m, REMOTE_TEXT_AT_WINDOW), 3);
    t.Bytes(text, room < REMOTE_TEXT_ROOM ? room : REMOTE_TEXT_ROOM);
  } else if (kind == 1) {
    if (!MaskOff(4)) return;
    t.Put("4000");
    t.Put("00");
    t.Bytes(text, room < REMOTE_TEXT_ROOM ? room : REMOTE_TEXT_ROOM);
  } else {
    return;
  }
  Send(s, 'd', t);
}
void RowList(ScpSession* s, const TaskMessage* m) {
  if (!MaskOff(3)) return;
  Text t;
  t.Put('5');
  t.Hex(scp_ReportCode(U32(m, HEAD_STATUS_AT_NUMBER)), 3);
  t.Hex(scp_ReportPosition(U32(m, HEAD_STATUS_AT_KIND)), 2);
  t.Hex(U8(m, HEAD_STATUS_AT_LENGTHS), 2);
  t.Hex(U8(m, HEAD_STATUS_AT_LENGTHS + 1), 2);
  t.Hex(U8(m, HEAD_STATUS_AT_LENGTHS + 2), 2);
  const uint32_t room = m->size - HEAD_STATUS_AT_TEXTS;
  const uint32_t left = 150 - t.n;
  t.Bytes(reinterpret_cast<const char*>(m) + HEAD_STATUS_AT_TEXTS, room < left ? room : left);
  Send(s, 'd', t);
}

void RowSelectionSub(ScpSession* s, const TaskMessage* m) {
  if (U32(m, 12) != 9 || scp_HandlerState()->flags[SCP_FLAG_A] == 0) return;
  Text t;
  t.Put("01");
  t.Hex(U32(m, 16), 2);
  t.Hex(U32(m, 20), 2);
  Send(s, 'i', t);
}

void RowRadioStatus(ScpSession* s, const TaskMessage* m) {
  if (!UnsolicitedOpen() || g.switches.w_reports == 0) return;
  const uint16_t n = U16(m, 12);
  const uint32_t groups = n < 6 ? n : 6;
  if (16u + groups * 6u > m->size) {
    log_Error(SCP_LOG_SHORT_MESSAGE, HAL_HERE(), m->id, m->size);
    return;
  }
  Text t;
  t.Put("2A");
  t.Hex(n, 2);
  t.Hex(U16(m, 14), 2);
  for (uint32_t i = 0; i < groups; i++) {
    const uint32_t at = 16 + i * 6;
    t.Hex(U16(m, at), 2);
    t.Hex(U16(m, at + 2), 2);
    t.Hex(U16(m, at + 4), 4);
  }
  Send(s, 'p', t);
}

void RowAddress(ScpSession* s, const TaskMessage* m) {
  const uint32_t status = U32(m, PD_LINK_STATE_AT_UP);
  const uint32_t kind = U32(m, PD_LINK_STATE_AT_SOURCE);
  const uint32_t address = U32(m, PD_LINK_STATE_AT_ADDRESS);
  if (kind == 0) g.address_word = status == 1 ? address : 0;
  if (!UnsolicitedOpen() || kind > 1 || status > 1) return;
  Text t;
  t.Put("29");
  t.Put(kind == 0 ? 'C' : 'P');
  if (status == 0) {
    t.Put('I');
  } else {
    char text[16];
    snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
             address & 0xFF);
    t.Put('A');
    t.Put(text);
  }
  Send(s, 'p', t);
}

void Row1CFA(ScpSession*, const TaskMessage* m) {
  if (U32(m, 12) == 3) Report(0x25);
}

void SendZoneResult(uint16_t result) {
  alignas(8) uint8_t b[ZONE_RESULT_BYTES] = {};
  auto* head = reinterpret_cast<TaskMessage*>(b);
  *head = {sizeof b, MSG_ID_ZONE_RESULT, MSG_KIND_PLAIN};
  sys_PutBe16(b + ZONE_RESULT_AT_RESULT, result);
  sys_SendCopy(TASK_PERS, head);
}
void RowZoneSelect(ScpSession*, const TaskMessage* m) {
  SendZoneResult(call_SelectChannel(U32(m, ZONE_SELECT_AT_ZONE), U32(m, ZONE_SELECT_AT_CHANNEL), 0, 0, 1) != 0 ? 1 : 0);
}
void RowZoneResult(ScpSession* s, const TaskMessage* m) {
  if (U16(m, ZONE_RESULT_AT_RESULT) == 0) scp_SendErrorReply(s, 0, SCP_RESULT_FORMAT);
  scp_SendIdleMarker(s);
}

void RowChannel(ScpSession* s, const TaskMessage* m) {
  g.block_mark = 0;
  ChannelReport(s, U8(m, 9) == 1);
}
void RowChannelFromBlock(ScpSession* s, const TaskMessage* m) {
  g.block_mark = 1;
  ChannelReport(s, U8(m, 9) == 1);
}
void RowChannelForced(ScpSession* s, const TaskMessage*) { ChannelReport(s, true); }
void RowChannelUnforced(ScpSession* s, const TaskMessage*) { ChannelReport(s, false); }
void RowNameForced(ScpSession* s, const TaskMessage*) { ChannelNameReport(s, true); }

void RowNumericStatus(ScpSession* s, const TaskMessage* m) {
  Text t;
  t.Put("3C");
  t.Dec(U16(m, TRUNKED_STATUS_AT_RFSS), 3);
  t.Dec(U16(m, TRUNKED_STATUS_AT_SITE), 3);
  t.Dec(U16(m, TRUNKED_STATUS_AT_GROUP), 5);
  t.Dec(U8(m, TRUNKED_STATUS_AT_IDENTIFIER), 2);
  t.Dec(U16(m, TRUNKED_STATUS_AT_CHANNEL), 4);
  t.Dec(U32(m, TRUNKED_STATUS_AT_HUNT), 1);
  t.Dec(U32(m, TRUNKED_STATUS_AT_STATUS), 1);
  Send(s, 'p', t);
}

void RowQuery0C(ScpSession* s, const TaskMessage* m) {
  Text t;
  t.Put("0C");
  t.Dec(U8(m, 8), 3);
  t.Dec(U8(m, 9), 3);
  Send(s, 'q', t);
  scp_SendIdleMarker(s);
}

void Row2C05(ScpSession*, const TaskMessage*) { Report(2); }

// 0x2C07 carries its bytes (test_console/dsp_tap_commands.h); a length the
// message does not hold is logged and dropped.
void RowHexDump(ScpSession* s, const TaskMessage* m) {
  const uint8_t* block = nullptr;
  uint32_t count = 0;
  if (!cctm_RelayGet(m, &block, &count)) {
    log_Error(SCP_LOG_SHORT_MESSAGE, HAL_HERE(), m->id, m->size);
    return;
  }
  if (count > kHexDumpMax) count = kHexDumpMax;
  Text t;
  for (uint32_t i = 0; i < count; i++) t.Hex(block[i], 2);
  Send(s, 'z', t);
}

void RowBlockStatus(ScpSession*, const TaskMessage* m) {
  const uint16_t n = U16(m, 8);
  const uint8_t r = U8(m, 10);
  if (n <= kBlockChannelMax) scp_SendEventReport(0x22, n, r);
  ScpHandlerState* h = scp_HandlerState();
  switch (h->block_state) {
    case SCP_BLOCK_OPEN_REQUESTED:
      if (r == 0) h->block_state = SCP_BLOCK_READY;
      if (r == 2) {
        h->block_state = SCP_BLOCK_CLOSED;
        sys_Free(h->block);
        h->block = nullptr;
      }
      break;
    case SCP_BLOCK_IN_PROGRESS:
      if (r == 7) h->block_state = SCP_BLOCK_READY;
      break;
    case SCP_BLOCK_READY:
      if (r == 11) {
        g.block_channel = n;
        sys_SendEvent(TASK_PERS, MSG_ID_CHANNEL_REPORT, 0);
      } else if (r == 12) {
        g.block_channel = kBlockChannelNone;
      }
      break;
    default:
      break;
  }
}

void RowSelectionIndication(ScpSession* s, const TaskMessage* m) {
  if (scp_HandlerState()->flags[SCP_FLAG_D] == 0 || !scp_ReportsAllowed()) return;
  Text t;
  t.Put(m->id == PERS_MSG_SESSION_FLAG ? "1000" : "1001");
  // 0x2C3B (the exclusive level) carries its level where 0x2C09 has its flag.
  t.Hex(U32(m, PERS_SESSION_FLAG_AT_FLAG), 2);
  Send(s, 'i', t);
}

void RowMrx(ScpSession* s, const TaskMessage* m) {
  if (g.switches.mrx == 0) return;
  char line[24];
  // The event's byte (1 received, 0 not), as trunking's link quality sends it.
  const int n = snprintf(line, sizeof line, "MRx:%1u\r", static_cast<unsigned>(sys_EventValue(m)));
  scp_WritePort(s, line, static_cast<uint16_t>(n));
}

void RowTunnel(ScpSession* s, const TaskMessage* m) { scp_ConsoleTunnelReport(s, m); }

void RowReady(ScpSession* s, const TaskMessage* m) {
  switch (m->id) {
    case MSG_ID_RADIO_STATUS_ON:
      Ready(s);
      break;
    case MSG_ID_RADIO_STATUS_OFF:
      if (g.ready.port_reported != 0) {
        NotReady(s);
      } else if (g.ready.state != 1) {
        g.ready.pending = 1;
      }
      break;
    default:  // 0x2C2E
      g.ready.port_reported = 1;
      if (g.ready.pending != 0) {
        g.ready.pending = 0;
        NotReady(s);
      }
      break;
  }
}

void RowShortData(ScpSession* s, const TaskMessage* m) {
  const uint32_t room = m->size - PERS_POSITION_AT_BYTES;
  const uint16_t declared = U16(m, PERS_POSITION_AT_LENGTH);
  const uint32_t n = declared < room ? declared : room;
  scp_SendMessage(s, 's', static_cast<uint16_t>(n), reinterpret_cast<const char*>(m) + PERS_POSITION_AT_BYTES);
}

void RowTextDelivery(ScpSession* s, const TaskMessage* m) { scp_TextDeliveryStart(s, m); }
void Row2C3A(ScpSession* s, const TaskMessage*) { Error5(s); }
void RowCallReport(ScpSession* s, const TaskMessage* m) { scp_CallReport(s, m); }
void Row2C4E(ScpSession*, const TaskMessage* m) { scp_SendEventReport(0x2C, static_cast<int32_t>(sys_WordValue(m)), -1); }
void Row2C50(ScpSession*, const TaskMessage*) { Report(0x19); }
void Row2C54(ScpSession*, const TaskMessage*) { Report(0x20); }
void RowDataArrived(ScpSession* s, const TaskMessage* m) {
  scp_SendEventReport(0x1E, 1, -1);
  scp_DataArrived(s, m);
}
void Row2C56(ScpSession*, const TaskMessage*) {
  CompletionStop();
  Report(7);
}
void Row2C57(ScpSession*, const TaskMessage*) {
  Report(8);
  if (g.ready.state != 1) g.ready.pending = 1;
}

constexpr uint16_t kHexDumpSize = CCTM_RELAY_AT;

// By message id, ascending.
constexpr Row kRows[] = {
    {0x1C0B, 24, RowCallResult},
    {0x1C0F, 20, RowIndication},
    {0x1C13, 32, RowCallFrame},
    {0x1C1D, 13, RowFlag1C},
    {0x1C20, 8, RowText},
    {0x1C42, 8, RowStatusText},
    {MSG_ID_START_MODE, START_MODE_BYTES, RowPortChange},
    {0x1C80, 24, Row1C80},
    {0x1C82, 127, RowInterface},
    {0x1C89, 16, RowCallStatus},
    {0x1CAA, 24, Row1CAA},
    {0x1CCB, 20, RowChannelMode},
    {MSG_ID_KEY_PRESS_REPORT, 20, RowKey},
    {MSG_ID_REMOTE_ACCEPT, 8, RowKeypad0},
    {MSG_ID_REMOTE_STATUS, REMOTE_STATUS_AT_STATUS + 2, RowKeypadF},
    {MSG_ID_REMOTE_POSITION, REMOTE_POSITION_AT_FONT + 1, RowKeypad2},
    {MSG_ID_REMOTE_TEXT, REMOTE_TEXT_AT_TEXT, RowKeypadList},
    {MSG_ID_MEASURE_ANSWER, 24, RowSelectionSub},
    {0x1CE9, 16, RowRadioStatus},
    {PD_MSG_LINK_STATE, PD_LINK_STATE_SIZE, RowAddress},
    {0x1CFA, 16, Row1CFA},
    {MSG_ID_HEAD_STATUS, HEAD_STATUS_AT_TEXTS, RowList},
    {MSG_ID_ZONE_SELECT, ZONE_SELECT_BYTES, RowZoneSelect},
    {MSG_ID_ZONE_RESULT, ZONE_RESULT_NEEDS, RowZoneResult},
    {0x2C00, 10, RowChannel},
    {MSG_ID_TRUNKED_STATUS, TRUNKED_STATUS_BYTES, RowNumericStatus},
    {0x2C02, 10, RowQuery0C},
    {0x2C03, 10, RowChannelFromBlock},
    {MSG_ID_ALERT_SLOT_REPORT, 8, Row2C05},
    {0x2C07, kHexDumpSize, RowHexDump},
    {0x2C08, 11, RowBlockStatus},
    {0x2C09, PERS_SESSION_FLAG_BYTES, RowSelectionIndication},
    {MSG_ID_QUALITY_REPORT, MSG_EVENT_BYTES, RowMrx},
    {MSG_ID_TUNNEL_VALUE, 8, RowTunnel},
    {MSG_ID_TUNNEL_END, 8, RowTunnel},
    {MSG_ID_CHANNEL_REPORT_FORCED, 8, RowChannelForced},
    {MSG_ID_CHANNEL_NAME_FORCED, 8, RowNameForced},
    {0x2C16, 10, RowChannel},
    {0x2C19, 10, RowChannel},
    {0x2C1A, 10, RowChannel},
    {MSG_ID_CHANNEL_REPORT, 8, RowChannelUnforced},
    {0x2C2E, 8, RowReady},
    {0x2C36, 8, RowReady},
    {0x2C37, 8, RowReady},
    {0x2C38, PERS_POSITION_AT_BYTES, RowShortData},
    {MSG_ID_POSITION_TEXT, 8, RowTextDelivery},
    {0x2C3A, 8, Row2C3A},
    {MSG_ID_EXCLUSIVE_LEVEL, EXCLUSIVE_LEVEL_BYTES, RowSelectionIndication},
    {0x2C41, 8, RowTextDelivery},
    {0x2C49, 8, RowCallReport},
    {0x2C4E, 12, Row2C4E},
    {0x2C4F, 8, RowStatusText},
    {0x2C50, 8, Row2C50},
    {0x2C54, 8, Row2C54},
    {0x2C55, 8, RowDataArrived},
    {MSG_ID_SERVICES_BUSY, 8, Row2C56},
    {MSG_ID_SERVICES_IDLE, 8, Row2C57},
};
constexpr bool Ascending() {
  for (size_t i = 1; i < std::size(kRows); i++) {
    if (kRows[i - 1].id >= kRows[i].id) return false;
  }
  return true;
}
static_assert(Ascending(), "the translator's rows are searched in id order");

const Row* FindRow(uint16_t id) {
  for (const Row& r : kRows) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

void HardwareFlagStep(void* args) {
  uint32_t a[2];
  std::memcpy(a, args, sizeof a);
  scp_HardwareFlagReport(a[0], static_cast<uint16_t>(a[1]));
}

void SelectionStep(void* args) {
  uint32_t a[3];
  std::memcpy(a, args, sizeof a);
  ScpSession* s = scp_GetSession();
  if (s == nullptr) return;
  const uint8_t* f = scp_HandlerState()->flags;
  Text t;
  if (a[0] == 1 && f[SCP_FLAG_B] != 0) {
    t.Put("02");
    t.Hex(a[1], 2);
  } else if (a[0] == 2 && f[SCP_FLAG_E] != 0) {
    t.Put("20");
    t.Hex(a[1], 4);
    t.Hex(a[2], 2);
  } else if (a[0] == 3 && f[SCP_FLAG_F] != 0) {
    t.Put("40");
  } else {
    return;
  }
  Send(s, 'i', t);
  scp_SendIdleMarker(s);
}

void PostWords(DeferredFn fn, const uint32_t* words, uint32_t count) {
  void* args = sys_PostCall(TASK_PERS, fn, count * 4);
  std::memcpy(args, words, count * 4);
  sys_PostCommit(TASK_PERS);
}

}  // namespace

// ---- Switches and gates ----------------------------------------------------------------

ScpReportSwitches* scp_ReportSwitches() { return &g.switches; }

void scp_ReportSwitchesLoad() {
  g.switches.unsolicited = static_cast<uint8_t>(db_ReadField(nullptr, kFieldUnsolicited, 0, 0, 1, 0, 0));
  g.switches.channel_change = static_cast<uint8_t>(db_ReadField(nullptr, kFieldChannelChange, 0, 0, 1, 0, 0));
  g.switches.key_press = static_cast<uint8_t>(db_ReadField(nullptr, kFieldKeyPress, 0, 0, 1, 0, 0));
}

bool scp_ReportsAllowed() {
  const ScpSession* s = scp_GetSession();
  if (s == nullptr || scp_IsAltSessionActive()) return false;
  return s->transparent == 0 || s->reports_suppressed == 0;
}

const ScpReadyState* scp_ReadyState() { return &g.ready; }
bool scp_CallIndicationActive() { return g.call_indication != 0; }

// ---- Short event report ----------------------------------------------------------------

namespace {

void SendEventReport(uint32_t code, int32_t a, int32_t b) {
  ScpSession* s = scp_GetSession();
  if (s == nullptr || !scp_ReportsAllowed() || g.switches.unsolicited == 0) return;
  Text t;
  t.Hex(code, 2);
  const auto ua = static_cast<uint32_t>(a);
  const auto ub = static_cast<uint32_t>(b);
  switch (code) {
    case 0x22:
      if (a != -1) t.Dec(ua, 2);
      if (b != -1) t.Hex(ub, 2);
      break;
    case 0x23:
      if (a != -1) t.Hex(ua, 2);
      if (b != -1) t.Hex(ub, 1);
      break;
    case 0x26:
      if (a != -1) {
        t.Put('0');
        t.Hex(ua, 1);
      }
      if (b != -1) t.Hex(ub, 1);
      break;
    case 0x2C:
      if (a != -1) t.Hex(ua, 4);
      break;
    default:
      if (a != -1) t.Hex(ua, 1);
      if (b != -1) t.Hex(ub, 3);
      break;
  }
  Send(s, 'p', t);
  scp_SendIdleMarker(s);
}

void PostEventReport(const ScpEventReport* report);
void PostDeferredEvent(void (*fn)());

// Hooks set at start-up to the real steps (scp_reports_test_hooks.h): only the test
// kit puts others in their place.
ScpEventReportFn g_send_report = SendEventReport;
ScpPostReportFn g_post_report = PostEventReport;
ScpDeferredEventFn g_deferred = PostDeferredEvent;

}  // namespace

void scp_SendEventReport(uint32_t code, int32_t a, int32_t b) { g_send_report(code, a, b); }
void scp_PostEventReport(const ScpEventReport* report) { g_post_report(report); }
void scp_PostDeferredEvent(void (*fn)()) { g_deferred(fn); }

uint32_t scp_ReportsRowsRun() { return g.rows_run; }

ScpEventReportFn scp_EventReportHookSet(ScpEventReportFn fn) {
  return scp_HookSwap(&g_send_report, fn, SendEventReport);
}
ScpPostReportFn scp_PostReportHookSet(ScpPostReportFn fn) { return scp_HookSwap(&g_post_report, fn, PostEventReport); }
ScpDeferredEventFn scp_DeferredEventHookSet(ScpDeferredEventFn fn) {
  return scp_HookSwap(&g_deferred, fn, PostDeferredEvent);
}

namespace {

void PostEventReport(const ScpEventReport* report) {
  const uint32_t w[3] = {report->code, report->value_a, report->value_b};
  PostWords(
      [](void* args) {
        uint32_t a[3];
        std::memcpy(a, args, sizeof a);
        scp_SendEventReport(a[0], static_cast<int32_t>(a[1]), static_cast<int32_t>(a[2]));
      },
      w, 3);
}

}  // namespace

void scp_PostTransferReport(const int32_t values[2]) {
  const uint32_t w[2] = {static_cast<uint32_t>(values[0]), static_cast<uint32_t>(values[1])};
  PostWords(
      [](void* args) {
        int32_t a[2];
        std::memcpy(a, args, sizeof a);
        if (g.switches.w_reports != 0) scp_SendEventReport(0x35, a[0], a[1]);
      },
      w, 2);
}

namespace {
template <class R>
void PostResult(const R* record) {
  void* args = sys_PostCall(
      TASK_PERS,
      [](void* a) {
        R r;
        std::memcpy(&r, a, sizeof r);
        call_SendRequestResult(r.node, r.port, r.reference, r.code, r.result);
      },
      sizeof(R));
  std::memcpy(args, record, sizeof(R));
  sys_PostCommit(TASK_PERS);
}
}  // namespace

void scp_PostRequestResult(const ScpRequestResult16* record) { PostResult(record); }
void scp_PostRequestResult(const ScpRequestResult20* record) { PostResult(record); }

// ---- Raw lines -------------------------------------------------------------------------

void scp_TxRxLine(uint32_t first_hz, uint32_t second_hz) {
  ScpSession* s = scp_GetSession();
  if (s == nullptr) return;
  char line[40];
  const int n = snprintf(line, sizeof line, "TxRx:%3u.%6u:%3u.%6u\r", second_hz / 1000000, second_hz % 1000000,
                         first_hz / 1000000, first_hz % 1000000);
  scp_WritePort(s, line, static_cast<uint16_t>(n));
}

void scp_DiagLine(uint16_t a, uint16_t b, uint16_t c) {
  ScpSession* s = scp_GetSession();
  if (s == nullptr) return;
  const unsigned first = a == 0xFFFF ? 0xFFFFu : 0xFFFFu - a;
  const bool has_b = b != 0xB0FF;
  const bool has_c = c != 0xF0FF;
  char line[40];
  int n = 0;
  if (!has_b && !has_c) {
    n = snprintf(line, sizeof line, "D:%03u:----:--\r", first);
  } else if (!has_b) {
    n = snprintf(line, sizeof line, "D:%03u:----:%02u\r", first, c / 100u);
  } else if (!has_c) {
    n = snprintf(line, sizeof line, "D:%03u:%d.%d:--\r", first, b / 100, b % 100);
  } else {
    n = snprintf(line, sizeof line, "D:%03u:%d.%d:%02u\r", first, b / 100, b % 100, c / 100u);
  }
  scp_WritePort(s, line, static_cast<uint16_t>(n));
}

void scp_PostTxRxLine(uint32_t first_hz, uint32_t second_hz) {
  const uint32_t w[2] = {first_hz, second_hz};
  PostWords(
      [](void* args) {
        uint32_t a[2];
        std::memcpy(a, args, sizeof a);
        scp_TxRxLine(a[0], a[1]);
      },
      w, 2);
}

void scp_PostDiagLine(uint16_t a, uint16_t b, uint16_t c) {
  const uint32_t w[3] = {a, b, c};
  PostWords(
      [](void* args) {
        uint32_t v[3];
        std::memcpy(v, args, sizeof v);
        scp_DiagLine(static_cast<uint16_t>(v[0]), static_cast<uint16_t>(v[1]), static_cast<uint16_t>(v[2]));
      },
      w, 3);
}

// ---- Call-backs ------------------------------------------------------------------------

void scp_HwFlagsListener(uint32_t kind, const uint16_t* first, const uint16_t*) {
  const uint32_t w[2] = {kind, first != nullptr ? *first : 0u};
  PostWords(HardwareFlagStep, w, 2);
}

void scp_HardwareFlagReport(uint32_t kind, uint16_t flags) {
  ScpSession* s = scp_GetSession();
  if (s == nullptr || g.switches.hardware_flag == 0 || !UnsolicitedOpen()) return;
  Text t;
  t.Put("38");
  if (kind == 1) {
    // Five letters fill the field; further set bits are not reported.
    constexpr struct {
      uint8_t bit;
      char letter;
    } kBits[] = {{13, 'c'}, {12, 's'}, {14, 'm'}, {9, 'i'}, {5, 'e'}, {3, 't'}, {1, 's'}, {0, 'r'}};
    uint32_t letters = 0;
    for (const auto& b : kBits) {
      if ((flags & (1u << b.bit)) != 0 && letters < 5) {
        t.Put(b.letter);
        letters++;
      }
    }
  }
  Send(s, 'p', t);
  scp_SendIdleMarker(s);
}

void scp_SelectionReport(uint32_t kind, uint32_t first, uint32_t second) {
  const uint32_t w[3] = {kind, first, second};
  PostWords(SelectionStep, w, 3);
}

// ---- Completion ------------------------------------------------------------------------

namespace {

void PostDeferredEvent(void (*fn)()) {
  if (scp_GetSession() == nullptr || fn == nullptr) return;
  if (g.ready.pending == 0) {
    if (g.ready.state == 2 && !call_IsSessionNotIdle()) fn();
    return;
  }
  g.completion = fn;
  if (g.completion_timer == nullptr) g.completion_timer = sys_TimerCreateFn(CompletionExpired);
  sys_TimerStart(g.completion_timer, kCompletionMs);
}

}  // namespace

// ---- Translator ------------------------------------------------------------------------

void scp_EventToReport(ScpSession* s, const TaskMessage* m) {
  const Row* row = FindRow(m->id);
  if (row == nullptr) return;
  if (m->size < row->min_size) {
    log_Error(SCP_LOG_SHORT_MESSAGE, HAL_HERE(), m->id, m->size);
    return;
  }
  g.rows_run++;
  row->fn(s, m);
}

void scp_ReportsWithoutSession(TaskMessage* m, uint8_t last_port) {
  switch (m->id) {
    case SCP_MSG_PORT_CHANGE:
      if (m->size >= START_MODE_BYTES && U32(m, START_MODE_AT_VALUE) == 1 && last_port == 0) scp_PortReassign();
      break;
    case SCP_MSG_ZONE_SELECT:
      if (m->size >= ZONE_SELECT_BYTES) RowZoneSelect(nullptr, m);
      break;
    default:
      break;
  }
}

// ---- Test support ----------------------------------------------------------------------

void scp_ReportsTestReset() {
  g = Module{{}, 0, 0xFFFFFFFF, kNoNumber, {}, nullptr, nullptr, 0, 0, 0, kBlockChannelNone, 0, 0};
}
uint32_t scp_AddressWord() { return g.address_word; }
uint32_t scp_TranslatorIdCount() { return static_cast<uint32_t>(std::size(kRows)); }
uint16_t scp_TranslatorId(uint32_t index) { return index < std::size(kRows) ? kRows[index].id : 0; }
