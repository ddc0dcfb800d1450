#include "serial_cmd/remote_session.h"

#include <cstdio>
#include <cstring>

#include "calls/call_requests.h"
#include "calls/channel_selection.h"
#include "calls/session_machine.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/identity.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "core/timer_start_count.h"
#include "cp/channel/conv_machine.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/cp_task.h"
#include "cp/netscan/net_scan_queries.h"
#include "cp/network/activity_monitor.h"
#include "cp/network/network_context.h"
#include "cp/network/radio_state.h"
#include "drivers/dev_object.h"
#include "drivers/radio_inhibit.h"
#include "keymgmt/kmm_key_refs.h"
#include "pers/status/status_event.h"
#include "platform/hal/hal.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/iotxrx_band.h"
#include "radio_hw/iotxrx_receiver_stats.h"
#include "radio_hw/iotxrx_signal.h"
#include "radio_hw/rf_owner_requests.h"
#include "radio_hw/seq_tone_encoder.h"
#include "serial_cmd/scp_alt_session.h"
#include "serial_cmd/scp_commands.h"
#include "serial_cmd/scp_messages.h"
#include "serial_cmd/remote_session_test_hooks.h"
#include "serial_cmd/scp_session.h"
#include "serial_cmd/scp_uzc_report.h"
#include "serial_cmd/transparent_mode.h"
#include "storage/codeplug_db.h"
#include "trunking/compat/group_crypto_aliases.h"
#include "trunking/isp_queue.h"
#include "trunking/trk_channel_context.h"
#include "trunking/cfg_channel.h"
#include "trunking/trk_quality.h"
#include "messages/cp.h"
#include "messages/pers.h"

namespace {

enum : uint16_t {
  kMsgStart = 0x1C80,
  kMsgBusy = 0x1C72,
  kEvtSession = MSG_ID_REMOTE_SESSION_GRANTED,
  kEvtReadyA = MSG_ID_REMOTE_READY_A,
  kEvtReadyB = MSG_ID_REMOTE_READY_B,
  kEvtMonitor = MSG_ID_REMOTE_MONITOR,
  kEvtCode = MSG_ID_REMOTE_CODE,
  kEvtEndA = MSG_ID_REMOTE_END_A,
  kEvtEndB = MSG_ID_REMOTE_END_B,
  kEvtBusyOn = 0x2C58,
  kEvtBusyOff = 0x2C59,
  kMsgTestCall = MSG_ID_TEST_CALL_PARAMS,
  kMsgTestCallAnswer = 0x2C5A,
};
constexpr uint32_t kBand13 = 13;
constexpr uint8_t kBusyLine = 1;
constexpr uint8_t kBusyReply = 2;
constexpr uint32_t kCloseLevel = 1;

struct Module {
  uint8_t active;
  ScpSession* session;
  uint8_t reports;       // remote reports (UZA 1)
  uint8_t uzc;           // UZC reports
  uint8_t busy_bits;
  uint16_t uzc_sequence;
  SwTimer* uy_timer;
  SwStartCount uy_count;
  uint32_t uy_state;     // last RF state value told
  uint8_t uy_owner;      // registered as an RF request owner
  ScpRemoteRadio* radio;
  ScpRemoteText* text;
  char* line_buffer;     // SCP_REMOTE_LINE_BUFFER bytes
  uint16_t line_length;
};
Module g = {};

// ---- Output ----------------------------------------------------------------------------

void Send(char type, const char* text) { scp_RemoteSend(type, static_cast<uint16_t>(strlen(text)), text); }
void Ack(const char* text) { Send('+', text); }

constexpr auto Head = scp_MsgHead;
constexpr auto Address = scp_MsgAddress;
void ToTask(uint32_t task, uint8_t* b) { sys_SendCopy(task, reinterpret_cast<TaskMessage*>(b)); }
// The session's notices (messages/pers.h): the addressed form, no fields.
void Notice(uint16_t id, const MessageAddress& a) {
  alignas(8) uint8_t b[REMOTE_NOTICE_BYTES];
  sys_AddressedPut(b, sizeof b, id, MSG_KIND_PLAIN, a);
  ToTask(TASK_PERS, b);
}
void Event(uint16_t id) { Notice(id, {3, 1, 3, 1}); }
// The word form (a u32 at 8) and the event form (a byte at 8).
void Word(uint32_t task, uint16_t id, uint32_t value) {
  alignas(8) uint8_t b[MSG_WORD_BYTES];
  sys_WordPut(b, id, value);
  ToTask(task, b);
}
void CpWord(uint16_t id, uint32_t value) { Word(TASK_CP, id, value); }
void CpByte(uint16_t id, uint8_t value) {
  alignas(8) uint8_t b[MSG_EVENT_BYTES];
  sys_EventPut(b, id, value);
  ToTask(TASK_CP, b);
}
void PersWord(uint16_t id, uint32_t value) { Word(TASK_PERS, id, value); }
void PersIndex(uint16_t id, uint16_t index, uint16_t value) {
  uint8_t b[16];
  Head(b, sizeof b, id);
  Address(b, 3, 1, sys_LocalNodeId(), sys_LocalPortId());
  sys_PutBe16(b + 12, index);
  sys_PutBe16(b + 14, value);
  ToTask(TASK_PERS, b);
}

// ---- Parsing ---------------------------------------------------------------------------

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
// Exactly n characters of the given base (8, 10 or 16); false otherwise.
bool Number(const char* p, uint32_t n, uint32_t base, uint32_t* out) {
  uint64_t v = 0;
  if (n == 0) return false;
  for (uint32_t i = 0; i < n; ++i) {
    const int d = HexDigit(p[i]);
    if (d < 0 || static_cast<uint32_t>(d) >= base) return false;
    v = v * base + static_cast<uint32_t>(d);
    if (v > 0xFFFFFFFFu) return false;
  }
  *out = static_cast<uint32_t>(v);
  return true;
}

uint32_t SerialNumber() {
  char text[SYS_SERIAL_NUMBER_MAX + 1] = {};
  (void)sys_SerialNumberGet(text);
  uint32_t v = 0;
  for (uint32_t i = 0; i < SYS_SERIAL_NUMBER_MAX && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  return v;
}
uint32_t UptimeMs() { return static_cast<uint32_t>(sys_NowMs()); }

uint32_t ReadChannelField(uint32_t id, uint16_t record, uint32_t width) {
  if (!db_IsInstanceOpen(1) || !db_FieldExists(nullptr, id, record)) return 0;
  return db_ReadField(nullptr, id, record, 0, width, 0, 0);
}

bool MonitorListed() {
  if (!db_IsInstanceOpen(1)) return false;
  const uint16_t n = db_GetRecordCount(nullptr, SCP_FIELD_MONITOR_LIST);
  for (uint16_t i = 0; i < n; ++i) {
    if (db_FieldExists(nullptr, SCP_FIELD_MONITOR_LIST, i) &&
        db_ReadField(nullptr, SCP_FIELD_MONITOR_LIST, i, 0, 8, 0, 0) != 0) {
      return true;
    }
  }
  return false;
}

bool InBand(uint32_t hz) { return hz >= g.radio->min_hz && hz <= g.radio->max_hz; }
bool Within(uint32_t hz, uint32_t low_mhz, uint32_t high_mhz) {
  return hz >= low_mhz * 1000000u && hz <= high_mhz * 1000000u;
}

// ---- Radio session ---------------------------------------------------------------------

void SessionGranted(uint32_t, uint32_t, uint32_t) {
  Notice(kEvtSession, {sys_LocalNodeId(), sys_LocalPortId(), sys_LocalNodeId(), sys_LocalPortId()});
}
void SessionEnded(uint32_t h, uint32_t, uint32_t, uint32_t) { log_Error(SCP_LOG_REMOTE_SESSION, HAL_HERE(), 1, h); }
void SessionSuspended(uint32_t h, uint32_t, uint32_t) { log_Error(SCP_LOG_REMOTE_SESSION, HAL_HERE(), 2, h); }
void SessionResumed(uint32_t h, uint32_t, uint32_t) { log_Error(SCP_LOG_REMOTE_SESSION, HAL_HERE(), 3, h); }
void SessionSuperseded(uint32_t h, uint32_t, uint32_t, uint32_t, uint32_t) {
  log_Error(SCP_LOG_REMOTE_SESSION, HAL_HERE(), 4, h);
}
constexpr SessionOps kSessionOps = {SessionGranted, SessionEnded, SessionSuspended, SessionResumed,
                                    SessionSuperseded};

void CloseRadioSession() {
  if (g.radio == nullptr || g.radio->session == CALL_NO_SESSION) return;
  (void)call_CloseSession(g.radio->session, sys_LocalNodeId(), sys_LocalPortId(), nullptr);
  g.radio->session = CALL_NO_SESSION;
}

// ---- Received symbols ------------------------------------------------------------------

void SymbolsStep(void* args) {
  const auto* r = static_cast<const uint8_t*>(args);
  uint32_t count;
  std::memcpy(&count, r, sizeof count);
  if (!g.active || g.radio == nullptr || count <= g.radio->i_mode) return;
  uint32_t n = count;
  if (n > SCP_REMOTE_SYMBOLS_MAX) {
    log_Error(SCP_LOG_REMOTE_SYMBOLS, HAL_HERE(), count, SCP_REMOTE_SYMBOLS_MAX);
    n = SCP_REMOTE_SYMBOLS_MAX;
  }
  char text[SCP_REMOTE_SYMBOLS_MAX];
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t v = r[sizeof count + i];
    text[i] = v <= 9 ? static_cast<char>('0' + v) : v <= 15 ? static_cast<char>('A' + v - 10) : v == 16 ? '-' : 0;
  }
  scp_RemoteSend('V', static_cast<uint16_t>(n), text);
}
}  // namespace

// CP task: a copy goes to PERS.
void scp_RemoteSymbolsPost(const uint8_t* record) {
  constexpr uint32_t size = sizeof(uint32_t) + CP_DIGIT_BUFFER;
  void* args = sys_PostCall(TASK_PERS, SymbolsStep, size);
  std::memcpy(args, record, size);
  sys_PostCommit(TASK_PERS);
}

namespace {

// ---- UY quality report -----------------------------------------------------------------

void UyReport() {
  if (!g.active) return;
  uint8_t q[2] = {};
  const uint32_t dsp = iotxrx_QueryDsp39(q) == 0 ? sys_GetBe16(q) : 0;
  // The call state is the radio's operating state. The statistics text is
  // all zeros: no module of this radio counts the link statistics it would
  // carry, so every state reports what call state 3 reports.
  const uint32_t call_state = cp_RadioStateGet();
  char text[96];
  snprintf(text, sizeof text, "UY%1u%04X%04X%04X%s%08lX%08lX%08lx", call_state % 10, dsp & 0xFFFF,
           trk_GetQualityParamB() & 0xFFFFu, trk_ClampToQualityLimit(9999) & 0xFFFFu,
           "0000000000000000000000000000", static_cast<unsigned long>(iotxrx_GetStatValue()),
           static_cast<unsigned long>(iotxrx_GetStateValue(0)), static_cast<unsigned long>(UptimeMs()));
  Ack(text);
}
void UyStep(void* args) {
  uint32_t posted;
  std::memcpy(&posted, args, sizeof posted);
  if (!sys_StartCountCurrent(&g.uy_count, posted)) return;
  if (!g.active) {
    sys_TimerDelete(&g.uy_timer);
    return;
  }
  UyReport();
}
void UyPost() {
  const uint32_t now = sys_StartCountNow(&g.uy_count);
  void* args = sys_PostCall(TASK_PERS, UyStep, sizeof now);
  std::memcpy(args, &now, sizeof now);
  sys_PostCommit(TASK_PERS);
}
void UyExpired() { UyPost(); }
void UyOwner(int16_t, uint32_t, uint32_t, uint32_t state) {
  g.uy_state = state;
  UyPost();
}
void UyStop() {
  (void)sys_StartCountBump(&g.uy_count);
  if (g.uy_timer != nullptr) sys_TimerDelete(&g.uy_timer);
  if (g.uy_owner != 0) iotxrx_ClearOwnerRequest(UyOwner);
  g.uy_owner = 0;
}

// ---- Commands --------------------------------------------------------------------------

using Handler = uint32_t (*)(uint16_t length, const char* p);
struct Row {
  char letter;
  uint16_t min;
  uint16_t max;
  Handler fn;
};

uint32_t Ctcss(uint16_t id, uint32_t* slot, const char* p, bool event) {
  if (!g.radio->ctcss_allowed) return SCP_RESULT_NOT_ALLOWED;
  uint32_t v;
  if (!Number(p, 4, 10, &v)) return SCP_RESULT_FORMAT;
  if (event) Event(kEvtCode);
  *slot = v;
  CpWord(id, v);
  return v == 0 || (v >= 670 && v <= 2541) ? SCP_RESULT_OK : SCP_RESULT_FORMAT;
}
uint32_t CmdA(uint16_t, const char* p) { return Ctcss(MSG_ID_REMOTE_RX_TONE, &g.radio->rx_ctcss, p, true); }
uint32_t CmdB(uint16_t, const char* p) { return Ctcss(MSG_ID_REMOTE_TX_TONE, &g.radio->tx_ctcss, p, false); }
uint32_t Dcs(uint16_t id, uint32_t* slot, const char* p, bool event) {
  if (!g.radio->dcs_allowed) return SCP_RESULT_NOT_ALLOWED;
  uint32_t v;
  if (!Number(p, 3, 8, &v)) return SCP_RESULT_FORMAT;
  if (event) Event(kEvtCode);
  *slot = v;
  CpWord(id, v);
  return SCP_RESULT_OK;
}
uint32_t CmdC(uint16_t, const char* p) { return Dcs(MSG_ID_REMOTE_RX_CODE, &g.radio->rx_dcs, p, true); }
uint32_t CmdD(uint16_t, const char* p) { return Dcs(MSG_ID_REMOTE_TX_CODE, &g.radio->tx_dcs, p, false); }

void Exit() {
  Event(kEvtCode);
  Event(kEvtEndA);
  Event(kEvtEndB);
  pers_SendStatusEvent(SCP_REMOTE_STATUS_CATEGORY, 1, 0, 0);
  CloseRadioSession();
  g.reports = 0;
  UyStop();
  sys_Free(g.radio);
  sys_Free(g.text);
  sys_Free(g.line_buffer);
  g.radio = nullptr;
  g.text = nullptr;
  g.line_buffer = nullptr;
  g.line_length = 0;
  g.active = 0;
}
uint32_t CmdE(uint16_t, const char*) { return SCP_RESULT_OK; }  // the exit runs after its acknowledgement

uint32_t CmdF(uint16_t, const char* p) {
  ScpSession* s = scp_GetSession();
  if (s == nullptr || s->transparent == 0 || p[0] != 'F') return SCP_RESULT_NOT_ALLOWED;
  (void)scp_CmdTransparent(s, 1, p + 1);
  return SCP_RESULT_OK;
}
uint32_t CmdH(uint16_t, const char* p) {
  uint32_t mode;
  if (p[0] == '1') {
    mode = 0;
  } else if (p[0] == '2' || p[0] == '3') {
    if (cp_FrequencyAllowed(g.radio->tx_hz)) return SCP_RESULT_NOT_ALLOWED;
    mode = static_cast<uint32_t>(p[0] - '1');
  } else {
    return SCP_RESULT_FORMAT;
  }
  g.radio->monitor_mode = mode;
  cp_SignalMonitorModeSetPost(mode);
  return SCP_RESULT_OK;
}
uint32_t CmdI(uint16_t, const char* p) {
  if (!g.radio->test_allowed) return SCP_RESULT_NOT_ALLOWED;
  static constexpr uint32_t kSteps[] = {20, 33, 40, 50, 60, 70, 100};
  const int d0 = HexDigit(p[0]);
  const int d1 = HexDigit(p[1]);
  const int d2 = HexDigit(p[2]);
  const bool ok = d0 >= 0 && d0 <= 8 && d1 >= 1 && d1 <= 7 && d2 >= 5 && d2 <= 8;
  alignas(8) uint8_t b[DIGIT_LENGTHS_BYTES];
  msg_DigitLengthsPut(b, {d0 >= 0 && d0 <= 9 ? static_cast<uint32_t>(d0) : 0, d1 >= 1 && d1 <= 7 ? kSteps[d1 - 1] : 0,
                          d2 >= 0 && d2 <= 9 ? static_cast<uint32_t>(d2) : 0});
  ToTask(TASK_CP, b);
  if (d2 >= 5 && d2 <= 8) g.radio->i_mode = static_cast<uint32_t>(d2);
  return ok ? SCP_RESULT_OK : SCP_RESULT_FORMAT;
}
uint32_t CmdJ(uint16_t, const char* p) {
  uint32_t v;
  if (!Number(p, 3, 10, &v) || v > 255) return SCP_RESULT_FORMAT;
  g.radio->j_level = v;
  uint8_t b[16];
  Head(b, sizeof b, 0x1832);
  b[8] = static_cast<uint8_t>(v);
  b[9] = 255;
  ToTask(TASK_CP, b);
  return SCP_RESULT_OK;
}
uint32_t CmdK(uint16_t, const char* p) {
  if ((p[0] != 'N' && p[0] != 'R') || p[1] < '1' || p[1] > '3') return SCP_RESULT_FORMAT;
  g.radio->k_flag = p[0] == 'R' ? 1 : 0;
  g.radio->k_code = static_cast<uint32_t>(p[1] - '1');
  cp_ChannelWidthSetPost(static_cast<uint8_t>(g.radio->k_flag), static_cast<uint8_t>(g.radio->k_code));
  return SCP_RESULT_OK;
}
uint32_t CmdM(uint16_t, const char* p) {
  if (p[0] != 'D' && p[0] != 'E') return SCP_RESULT_FORMAT;
  g.radio->exclusive = p[0] == 'D' ? 3 : 0;
  cp_ExclusiveRequestPost(g.radio->exclusive);
  return SCP_RESULT_OK;
}
uint32_t CmdN(uint16_t length, const char* p) {
  if (!g.radio->test_allowed) return SCP_RESULT_NOT_ALLOWED;
  if (p[0] < '0' || p[0] > '3') return SCP_RESULT_FORMAT;
  const uint32_t n = static_cast<uint32_t>(p[0] - '0');
  const uint32_t chars = length - 1u;
  alignas(8) uint8_t b[SEQ_TEXT_OVERRIDE_BYTES];
  *reinterpret_cast<TaskMessage*>(b) = {SEQ_TEXT_OVERRIDE_BYTES, SEQ_MSG_TEXT_OVERRIDE, MSG_KIND_PLAIN};
  if (chars == 0) {
    if (n != 0) return SCP_RESULT_FORMAT;
    g.radio->n_digit = 0;
    sig_SeqTextOverrideFill(b, 0, "", 0);
    ToTask(TASK_CP, b);
    return SCP_RESULT_OK;
  }
  if (chars < 5 || chars > 8) return SCP_RESULT_FORMAT;
  for (uint32_t i = 0; i < chars; ++i) {
    const char c = p[1 + i];
    if (HexDigit(c) < 0 && c != '-' && c != 'V') return SCP_RESULT_FORMAT;
  }
  g.radio->n_digit = n;
  std::memset(g.text, 0, sizeof *g.text);
  g.text->length = chars;
  std::memcpy(g.text->text, p + 1, chars);
  sig_SeqTextOverrideFill(b, n != 0 ? 1 : 0, g.text->text, chars);
  ToTask(TASK_CP, b);
  return SCP_RESULT_OK;
}
uint32_t CmdP(uint16_t, const char* p) {
  if (p[0] < '1' || p[0] > '4') return SCP_RESULT_FORMAT;
  g.radio->number_mode = static_cast<uint32_t>(p[0] - '0');
  alignas(8) uint8_t b[TX_LEVEL_BYTES];
  msg_TxLevelPut(b, {g.radio->number_mode, 0});
  ToTask(TASK_CP, b);
  return SCP_RESULT_OK;
}
uint32_t CmdQ(uint16_t, const char* p) {
  if (p[0] == 'P') {
    Send('Q', g.radio->rx_set ? "P" : "D");
    return SCP_RESULT_OK;
  }
  if (p[0] != 'B') return SCP_RESULT_FORMAT;
  if (g.line_length == 0) return SCP_RESULT_FORMAT;
  scp_RemoteSend('Q', g.line_length, g.line_buffer);
  return SCP_RESULT_OK;
}
uint32_t Frequency(uint16_t length, const char* p, uint32_t* hz) {
  if (!Number(p, length, 10, hz) || !InBand(*hz)) return SCP_RESULT_FORMAT;
  return SCP_RESULT_OK;
}
uint32_t CmdR(uint16_t length, const char* p) {
  uint32_t hz;
  if (const uint32_t r = Frequency(length, p, &hz); r != SCP_RESULT_OK) return r;
  if (g.radio->band13 && !Within(hz, 762, 776) && !Within(hz, 850, 870)) return SCP_RESULT_BAND;
  g.radio->rx_hz = hz;
  cp_RxFrequencySetPost(hz);
  g.radio->rx_set = 1;
  return SCP_RESULT_OK;
}
uint32_t CmdT(uint16_t length, const char* p) {
  uint32_t hz;
  if (const uint32_t r = Frequency(length, p, &hz); r != SCP_RESULT_OK) return r;
  if (g.radio->band13 && !Within(hz, 762, 776) && !Within(hz, 792, 825) && !Within(hz, 850, 870)) {
    return SCP_RESULT_BAND;
  }
  if (g.radio->monitor_mode != 0 && cp_FrequencyAllowed(hz)) {
    g.radio->monitor_mode = 0;
    cp_SignalMonitorModeSetPost(0);
  }
  g.radio->tx_hz = hz;
  cp_TxFrequencySetPost(hz);
  g.radio->tx_set = 1;
  return SCP_RESULT_OK;
}
uint32_t CmdS(uint16_t length, const char* p) {
  constexpr const char* kDialSet = "-0123456789ABCDEFV";
  for (uint16_t i = 1; i < length; ++i) {
    if (std::strchr(kDialSet, p[i]) == nullptr || p[i] == 0) return SCP_RESULT_FORMAT;
  }
  scp_DialRequestSend(p + 1, static_cast<uint16_t>(length - 1), 0);
  return SCP_RESULT_OK;
}
uint32_t CmdZ(uint16_t, const char*) { return SCP_RESULT_UNKNOWN; }

// The CP task routes the link test messages (0x185B-0x185E, 0x186B) only
// in its alternate state; in any other state such a message would stop the
// radio, so the commands that send them are refused there.
bool LinkTestsTaken() { return cp_CpStateGet() == CP_STATE_ALTERNATE; }

// -- U family --

// A value of the given base within low..high goes to PERS as value - low.
uint32_t ValueToPers(uint16_t id, uint16_t length, const char* p, uint32_t base, uint32_t low, uint32_t high) {
  uint32_t v;
  if (!Number(p, length, base, &v) || v < low || v > high) return SCP_RESULT_FORMAT;
  PersWord(id, v - low);
  return SCP_RESULT_OK;
}
uint32_t CmdUA(uint16_t length, const char* p) { return ValueToPers(MSG_ID_REMOTE_UNIT_ID, length, p, 10, 0, 0xFFFFFFFF); }
uint32_t CmdUB(uint16_t length, const char* p) {
  uint32_t v;
  constexpr uint32_t kIdMax = 65535;
  if (!Number(p, length, 10, &v) || v > kIdMax) return SCP_RESULT_FORMAT;
  if (!db_IsInstanceOpen(1)) return SCP_RESULT_FORMAT;
  const uint16_t n = db_GetRecordCount(nullptr, SCP_FIELD_TALKGROUP_ID);
  for (uint16_t i = 0; i < n; ++i) {
    if (db_FieldExists(nullptr, SCP_FIELD_TALKGROUP_ID, i) &&
        db_ReadField(nullptr, SCP_FIELD_TALKGROUP_ID, i, 0, 16, 0, 0) == v) {
      PersIndex(0x2801, i, 0xFFFF);
      return SCP_RESULT_OK;
    }
  }
  return SCP_RESULT_FORMAT;
}
uint32_t CmdUC(uint16_t length, const char* p) { return ValueToPers(MSG_ID_REMOTE_FORCED_MODE, length, p, 16, 1, 3); }
uint32_t CmdUD(uint16_t length, const char* p) { return ValueToPers(MSG_ID_REMOTE_RX_NAC, length, p, 16, 0, 0xFFF); }
uint32_t CmdUE(uint16_t length, const char* p) { return ValueToPers(MSG_ID_REMOTE_TX_NAC, length, p, 16, 0, 0xFFF); }
uint32_t CmdUY(uint16_t length, const char* p) {
  uint32_t period = SCP_REMOTE_UY_DEFAULT_MS;
  if (length > 1 && (!Number(p + 1, length - 1u, 16, &period) || period < SCP_REMOTE_UY_MIN_MS)) {
    return SCP_RESULT_FORMAT;
  }
  if (p[0] == '0') {
    UyStop();
    return SCP_RESULT_OK;
  }
  if (p[0] != '1') return SCP_RESULT_FORMAT;
  UyStop();
  (void)sys_StartCountBump(&g.uy_count);
  g.uy_timer = sys_TimerCreateFn(UyExpired);
  sys_TimerStartPeriodic(g.uy_timer, period);
  // Every state change is told, for any frequency, as a normal observer
  // (the RF layer knows kinds 0-5 and stops on any other).
  iotxrx_SetOwnerRequest(UyOwner, 1, IOTXRX_KIND_NORMAL, 0);
  g.uy_owner = 1;
  return SCP_RESULT_OK;
}

uint32_t CmdUZA(uint16_t, const char* p) {
  if (p[0] != '1') {
    g.reports = 0;
    return SCP_RESULT_OK;
  }
  g.reports = 1;
  char text[40];
  snprintf(text, sizeof text, "UZA%04X%08X%08X%s", 0x01FFu, SerialNumber(), UptimeMs(), "03.03");
  Ack(text);
  CloseRadioSession();
  dsp_Cmd81(1);
  dsp_Cmd83(1);
  return SCP_RESULT_OK;
}
uint32_t CmdUZB(uint16_t length, const char* p) {
  uint32_t v;
  if (!Number(p, length, 16, &v) || v > 2) return SCP_RESULT_FORMAT;
  if (!LinkTestsTaken()) return SCP_RESULT_NOT_ALLOWED;
  CpWord(MSG_ID_FORCED_MODE_REQUEST, v);
  return SCP_RESULT_OK;
}
uint32_t CmdUZC(uint16_t, const char* p) {
  if (p[0] != '0' && p[0] != '1') return SCP_RESULT_FORMAT;
  g.uzc = static_cast<uint8_t>(p[0] - '0');
  return SCP_RESULT_OK;
}
uint32_t CmdUZD(uint16_t length, const char* p) {
  static constexpr uint16_t kValues[] = {255, 4, 5, 6};
  uint32_t v;
  if (!Number(p, length, 16, &v) || v > 3) return SCP_RESULT_FORMAT;
  if (pers_IsTrunkedScope()) return SCP_RESULT_NOT_ALLOWED;
  // Only the DSP is told: the call services keep no setting that follows
  // this selection, so there is nothing of theirs to change with it.
  dsp_Cmd105(kValues[v]);
  return SCP_RESULT_OK;
}
uint32_t CmdUZE(uint16_t, const char*) {
  static constexpr uint8_t kKinds[] = {2, 1, 0, 3};
  const uint32_t type = trk_GetCurrentNetworkType();
  char text[40];
  snprintf(text, sizeof text, "UZE%08X%08X%02X%02X%02X%02X", cp_GetTxFrequency(), cp_GetRxFrequency(),
           cp_GetTxLevel() & 0xFF, cp_GetModemConfigIndex() & 0xFF, cp_ChannelStateByte(2) & 0xFFu,
           type < 4 ? kKinds[type] : 0u);
  Ack(text);
  return SCP_RESULT_OK;
}
uint32_t CmdUZF(uint16_t length, const char* p) {
  uint8_t b[TEST_CALL_PARAMS_BYTES];
  Head(b, sizeof b, kMsgTestCall);
  if (length != 0 && length != 40) return SCP_RESULT_FORMAT;
  if (!LinkTestsTaken()) return SCP_RESULT_NOT_ALLOWED;
  if (length == 0) {
    ToTask(TASK_CP, b);
    return SCP_RESULT_OK;
  }
  // Field widths in digits and where each goes (half-word or word).
  static constexpr struct {
    uint8_t digits;
    uint8_t at;
    uint8_t word;
  } kFields[] = {{3, TEST_CALL_PARAMS_AT_TX_NAC, 0},    {3, TEST_CALL_PARAMS_AT_RX_NAC, 0},
                 {4, TEST_CALL_PARAMS_AT_TALKGROUP, 0}, {8, TEST_CALL_PARAMS_AT_TARGET, 1},
                 {8, TEST_CALL_PARAMS_AT_OWN_ID, 1},    {2, TEST_CALL_PARAMS_AT_MFID, 0},
                 {4, TEST_CALL_PARAMS_AT_LOW_SPEED, 0}, {2, TEST_CALL_PARAMS_AT_ALGORITHM, 0},
                 {4, TEST_CALL_PARAMS_AT_KEY, 0},       {2, TEST_CALL_PARAMS_AT_LINK, 0}};
  uint32_t at = 0;
  b[TEST_CALL_PARAMS_AT_FLAG] = 1;
  for (const auto& f : kFields) {
    uint32_t v;
    if (!Number(p + at, f.digits, 16, &v)) return SCP_RESULT_FORMAT;
    if (f.word != 0) {
      sys_PutBe32(b + f.at, v);
    } else {
      sys_PutBe16(b + f.at, static_cast<uint16_t>(v));
    }
    at += f.digits;
  }
  ToTask(TASK_CP, b);
  return SCP_RESULT_OK;
}
uint32_t CmdUZG(uint16_t, const char* p) {
  uint16_t words[12];
  for (uint32_t i = 0; i < 12; ++i) {
    uint32_t v;
    if (!Number(p + 2 * i, 2, 16, &v)) return SCP_RESULT_FORMAT;
    words[i] = static_cast<uint16_t>(v);
  }
  trk_SendShortRequest(words, 12);
  return SCP_RESULT_OK;
}
uint32_t CmdUZH(uint16_t, const char* p) {
  if (!LinkTestsTaken()) return SCP_RESULT_NOT_ALLOWED;
  uint8_t word[ONE_SHOT_LC_WORD_BYTES];
  for (uint32_t i = 0; i < ONE_SHOT_LC_WORD_BYTES; ++i) {
    uint32_t v;
    if (!Number(p + 2 * i, 2, 16, &v)) return SCP_RESULT_FORMAT;
    word[i] = static_cast<uint8_t>(v);
  }
  alignas(8) uint8_t b[ONE_SHOT_LC_BYTES];
  msg_OneShotLcPut(b, word);
  ToTask(TASK_CP, b);
  return SCP_RESULT_OK;
}
uint32_t CmdUZJ(uint16_t length, const char* p) {
  if (length == 0) {
    const uint16_t slot = trk_GetSelectedGroupSlot();
    for (uint32_t i = 0; i < SCP_REMOTE_KEY_RECORDS; ++i) {
      char text[32];
      uint32_t ref = 0;
      if (kmm_KeyRefAt(i, &ref)) {
        uint16_t keyset = 0;
        uint16_t algorithm = 0;
        uint16_t storage = 0;
        uint16_t key = 0;
        kmm_KeyRefFields(ref, &keyset, &algorithm, &storage, &key);
        snprintf(text, sizeof text, "UZJ%02X%02X%02X%04X%04X%01X", i, keyset & 0xFFu, algorithm & 0xFFu, storage,
                 key, storage == slot ? 1u : 0u);
      } else {
        snprintf(text, sizeof text, "UZJ%02XNULL", i);
      }
      Ack(text);
      if (i % 4 == 0) sys_TaskDelayMs(20);
    }
    return SCP_RESULT_OK;
  }
  uint32_t v;
  if (!Number(p, length, 16, &v)) return SCP_RESULT_FORMAT;
  if (v == 0) {
    pers_SendStatusEvent(13, 1, 0, 1);
    return SCP_RESULT_OK;
  }
  if (!db_IsInstanceOpen(1)) return SCP_RESULT_FORMAT;
  const uint16_t n = db_GetRecordCount(nullptr, SCP_FIELD_LIST_ID);
  for (uint16_t i = 0; i < n; ++i) {
    if (db_FieldExists(nullptr, SCP_FIELD_LIST_ID, i) && db_ReadField(nullptr, SCP_FIELD_LIST_ID, i, 0, 16, 0, 0) == v) {
      PersIndex(0x2808, i, 1);
      pers_SendStatusEvent(13, 0, 0, 1);
      return SCP_RESULT_OK;
    }
  }
  return SCP_RESULT_FORMAT;
}
uint32_t CmdUZK(uint16_t, const char* p) {
  if (p[0] != '0' && p[0] != '1') return SCP_RESULT_FORMAT;
  uint8_t b[16];
  Head(b, sizeof b, 0x1C71);
  sys_PutBe32(b + 8, static_cast<uint32_t>(p[0] - '0'));
  sys_PutBe32(b + 12, 1);
  ToTask(TASK_PERS, b);
  return SCP_RESULT_OK;
}
uint32_t CmdUZL(uint16_t, const char* p) {
  uint32_t v[5];
  static constexpr uint8_t kDigits[] = {4, 4, 4, 4, 1};
  uint32_t at = 0;
  for (uint32_t i = 0; i < 5; ++i) {
    if (!Number(p + at, kDigits[i], 16, &v[i])) return SCP_RESULT_FORMAT;
    at += kDigits[i];
  }
  if (!LinkTestsTaken()) return SCP_RESULT_NOT_ALLOWED;
  alignas(8) uint8_t b[TEST_OVERRIDES_BYTES];
  const auto h = [](uint32_t x) { return static_cast<uint16_t>(x); };
  msg_TestOverridesPut(b, {h(v[0]), h(v[4]), h(v[1]), h(v[2]), h(v[3])});
  ToTask(TASK_CP, b);
  return SCP_RESULT_OK;
}
uint32_t CmdUZM(uint16_t, const char* p) {
  if (p[0] != '0' && p[0] != '1') return SCP_RESULT_FORMAT;
  if (!LinkTestsTaken()) return SCP_RESULT_NOT_ALLOWED;
  CpByte(MSG_ID_LINK_OVERRIDE, static_cast<uint8_t>(p[0] - '0'));
  return SCP_RESULT_OK;
}
uint32_t CmdUZN(uint16_t, const char* p) {
  const int v = HexDigit(p[0]);
  char text[48];
  if (v == 0) {
    snprintf(text, sizeof text, "UZN%X%08X", 0u, SerialNumber());
  } else if (v == 1 || v == 4) {
    snprintf(text, sizeof text, "UZN%X%.32s", static_cast<unsigned>(v), v == 1 ? sys_InstanceName() : sys_PlatformName());
  } else if (v == 2 || v == 3) {
    return SCP_RESULT_UNKNOWN;
  } else {
    return SCP_RESULT_FORMAT;
  }
  Ack(text);
  return SCP_RESULT_OK;
}
uint32_t CmdUZO(uint16_t, const char* p) {
  if (p[0] != '0' && p[0] != '1') return SCP_RESULT_FORMAT;
  // The setting's own form (the settings command's setting 5): a word
  // after the address, where the handler reads it.
  scp_DataLinkSettingSend(static_cast<uint32_t>(p[0] - '0'));
  return SCP_RESULT_OK;
}

constexpr Row kUzRows[] = {
    {'A', 1, 1, CmdUZA},   {'B', 1, 1, CmdUZB},   {'C', 1, 1, CmdUZC}, {'D', 1, 1, CmdUZD},
    {'E', 0, 0, CmdUZE},   {'F', 0, 40, CmdUZF},  {'G', 24, 24, CmdUZG}, {'H', 22, 22, CmdUZH},
    {'J', 0, 4, CmdUZJ},   {'K', 1, 1, CmdUZK},   {'L', 17, 17, CmdUZL}, {'M', 1, 1, CmdUZM},
    {'N', 1, 1, CmdUZN},   {'O', 1, 1, CmdUZO},
};

uint32_t Dispatch(const Row* rows, uint32_t count, uint16_t length, const char* p, bool uz) {
  if (length == 0) return SCP_RESULT_UNKNOWN;
  for (uint32_t i = 0; i < count; ++i) {
    const Row& r = rows[i];
    if (r.letter != p[0]) continue;
    const uint16_t rest = static_cast<uint16_t>(length - 1);
    if (rest < r.min || rest > r.max) return SCP_RESULT_FORMAT;
    if (g.radio->busy && g.reports == 0) return SCP_RESULT_BUSY;
    if (uz && g.reports == 0 && r.letter != 'A') return SCP_RESULT_NOT_ALLOWED;
    return r.fn(rest, p + 1);
  }
  return SCP_RESULT_UNKNOWN;
}
uint32_t CmdUZ(uint16_t length, const char* p) {
  return Dispatch(kUzRows, sizeof kUzRows / sizeof kUzRows[0], length, p, true);
}
constexpr Row kURows[] = {
    {'A', 7, 7, CmdUA}, {'B', 5, 5, CmdUB}, {'C', 1, 1, CmdUC}, {'D', 3, 3, CmdUD},
    {'E', 3, 3, CmdUE}, {'Y', 1, 9, CmdUY}, {'Z', 1, 98, CmdUZ},
};
uint32_t CmdU(uint16_t length, const char* p) {
  return Dispatch(kURows, sizeof kURows / sizeof kURows[0], length, p, false);
}

constexpr Row kRows[] = {
    {'A', 4, 4, CmdA}, {'B', 4, 4, CmdB}, {'C', 3, 3, CmdC}, {'D', 3, 3, CmdD}, {'E', 0, 0, CmdE},
    {'F', 2, 2, CmdF}, {'H', 1, 1, CmdH}, {'I', 3, 3, CmdI}, {'J', 3, 3, CmdJ}, {'K', 2, 2, CmdK},
    {'M', 1, 1, CmdM}, {'N', 1, 9, CmdN}, {'P', 1, 1, CmdP}, {'Q', 1, 1, CmdQ}, {'R', 8, 9, CmdR},
    {'S', 2, 33, CmdS}, {'T', 8, 9, CmdT}, {'U', 0, 99, CmdU}, {'Z', 0, 0, CmdZ},
};
static_assert(sizeof kRows / sizeof kRows[0] == 19);

uint32_t LineResult(uint16_t n, const char* line) {
  uint8_t sum = 0;
  for (uint16_t i = 0; i + 2 < n; ++i) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(line[i]));
  uint32_t check;
  if (n < 3 || !Number(line + n - 2, 2, 16, &check) || check != static_cast<uint8_t>(-sum)) {
    return SCP_RESULT_CHECKSUM;
  }
  const Row* row = nullptr;
  for (const Row& r : kRows) {
    if (r.letter == line[0]) row = &r;
  }
  if (row == nullptr) return SCP_RESULT_UNKNOWN;
  uint32_t length;
  if (n < 5 || !Number(line + 1, 2, 16, &length) || length != n - 5u || length < row->min || length > row->max) {
    return SCP_RESULT_FORMAT;
  }
  if (row->letter != 'U' && g.radio->busy && g.reports == 0) return SCP_RESULT_BUSY;
  return row->fn(static_cast<uint16_t>(length), line + 3);
}

void BusyUpdate() {
  if (g.radio != nullptr) g.radio->busy = g.busy_bits != 0 ? 1 : 0;
}

void UzcStep(void* args) {
  const auto* r = static_cast<const uint8_t*>(args);
  if (!g.active || g.uzc == 0) return;
  char text[23 + 2 * 23 + 1];
  int n = snprintf(text, sizeof text, "UZC%08lx%04x%01x%03x%02x", static_cast<unsigned long>(sys_GetBe32(r + 1)),
                   static_cast<unsigned>(g.uzc_sequence), r[0] & 0xFu, sys_GetBe16(r + 5) & 0xFFFu,
                   sys_GetBe16(r + 7) & 0xFFu);
  g.uzc_sequence++;
  const uint32_t count = r[9] < 23 ? r[9] : 23;
  for (uint32_t i = 0; i < count && 10 + i < SCP_UZC_RECORD_BYTES; ++i) {
    n += snprintf(text + n, sizeof text - static_cast<size_t>(n), "%02x", r[10 + i]);
  }
  Ack(text);
}

}  // namespace

// ---- Interfaces ------------------------------------------------------------------------

bool scp_IsAltSessionActive() { return g.active != 0; }

void scp_RemoteSend(char type, uint16_t length, const char* data) {
  // The protocol's current session: the one the remote session started on
  // may have been released with its port since.
  ScpSession* s = scp_GetSession();
  if (s == nullptr || length > SCP_FRAME_PAYLOAD_MAX) return;
  char frame[SCP_FRAME_PAYLOAD_MAX + 6];
  frame[0] = type;
  snprintf(frame + 1, 3, "%02X", length);
  if (length != 0) std::memcpy(frame + 3, data, length);
  uint8_t sum = 0;
  for (uint32_t i = 0; i < 3u + length; ++i) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(frame[i]));
  snprintf(frame + 3 + length, 3, "%02X", static_cast<uint8_t>(-sum));
  frame[5 + length] = '\r';
  (void)scp_PortWrite(s, frame, static_cast<uint16_t>(6 + length));
}

void scp_RemoteStart(ScpSession* session) {
  g.active = 1;
  g.session = session;
  g.reports = 0;
  g.uzc = 0;
  g.busy_bits = 0;
  pers_SendStatusEvent(SCP_REMOTE_STATUS_CATEGORY, 0, 0, 0);
  if (g.radio == nullptr) g.radio = static_cast<ScpRemoteRadio*>(sys_Malloc(sizeof(ScpRemoteRadio)));
  if (g.text == nullptr) g.text = static_cast<ScpRemoteText*>(sys_Malloc(sizeof(ScpRemoteText)));
  if (g.line_buffer == nullptr) g.line_buffer = static_cast<char*>(sys_Malloc(SCP_REMOTE_LINE_BUFFER));
  std::memset(g.text, 0, sizeof *g.text);
  std::memset(g.line_buffer, 0, SCP_REMOTE_LINE_BUFFER);
  g.line_length = 0;
  ScpRemoteRadio& r = *g.radio;
  std::memset(&r, 0, sizeof r);
  r.i_mode = 8;
  r.session = CALL_NO_SESSION;
  r.ctcss_allowed = r.dcs_allowed = r.test_allowed = r.exclusive_allowed = 1;
  r.monitor_allowed = MonitorListed() ? 1 : 0;
  r.min_hz = iotxrx_GetRangeLow();
  r.max_hz = iotxrx_GetRangeHigh();
  r.band13 = iotxrx_GetBandIndex() == kBand13 ? 1 : 0;
  SessionSummary summary{};
  const bool current = call_GetSessionSummary(&summary) != 0;
  if (current && summary.addrState == 0) {
    r.tx_hz = ReadChannelField(SCP_FIELD_CHANNEL_TX, summary.address, 32);
    r.rx_hz = ReadChannelField(SCP_FIELD_CHANNEL_RX, summary.address, 32);
    r.monitor_mode = ReadChannelField(SCP_FIELD_CHANNEL_MONITOR, summary.address, 16);
  }
  uint8_t b[28];
  Head(b, sizeof b, kMsgStart);
  Address(b, 4, 1, sys_LocalNodeId(), sys_LocalPortId());
  sys_PutBe32(b + 20, 4);
  ToTask(TASK_PERS, b);
  if (!current) return;
  uint32_t handle = CALL_NO_SESSION;
  // Without a usable address the session opens on no channel.
  const uint16_t channel = summary.addrState != 0 ? call_GetSelectedAddressIndex() : CALL_NO_CHANNEL;
  if (call_OpenSession(SCP_REMOTE_SESSION_PRIORITY, sys_LocalNodeId(), sys_LocalPortId(), 0, &handle, &kSessionOps,
                       channel, 0, 0) == CALL_OPEN_REFUSED) {
    return;
  }
  r.session = handle;
  r.channel = summary.address;
}

void scp_RemoteReady() {
  if (!g.active || g.radio == nullptr) return;
  // The granted session's confirmation: its call start to the CP task, as
  // the call services' own sessions confirm a grant.
  if (g.radio->session != CALL_NO_SESSION) {
    call_SessionCallStart(g.radio->session, sys_LocalNodeId(), sys_LocalPortId(), 0);
  }
  Event(kEvtReadyA);
  Event(kEvtReadyB);
  if (g.radio->monitor_allowed) Event(kEvtMonitor);
  const uint16_t channel = static_cast<uint16_t>(g.radio->channel);
  if (ReadChannelField(SCP_FIELD_NO_SUBAUDIBLE, channel, 1) != 0) {
    g.radio->ctcss_allowed = 0;
    g.radio->dcs_allowed = 0;
  }
  if (cfg_GetChannelSubtype(channel) != 1) g.radio->test_allowed = 0;
  if (io_IsInhibited()) g.radio->exclusive_allowed = 0;
  if (g.radio->test_allowed) cp_DigitConsumerPost(scp_RemoteSymbolsPost);
  Send('M', "R");
}

void scp_RemoteLine(ScpSession*, uint16_t length, const char* line) {
  if (!g.active || g.radio == nullptr || length == 0) return;
  const uint32_t result = LineResult(length, line);
  char text[4];
  if (result == SCP_RESULT_OK) {
    text[0] = line[0];
    text[1] = 0;
    Send('+', text);
    if (line[0] == 'E') Exit();
    return;
  }
  snprintf(text, sizeof text, "%02u%c", result % 100, line[0]);
  Send('-', text);
}

void scp_RemoteEvent(const TaskMessage* m) {
  if (!g.active) return;
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  switch (m->id) {
    case kMsgBusy: {
      if (m->size < 20) return;
      const uint32_t v = sys_GetBe32(b + 16);
      if (v == 1) g.busy_bits |= kBusyLine;
      if (v == 0) g.busy_bits &= static_cast<uint8_t>(~kBusyLine);
      if (v == 3) Send('M', "P");
      break;
    }
    case kEvtBusyOn:
      g.busy_bits |= kBusyReply;
      break;
    case kEvtBusyOff:
      g.busy_bits &= static_cast<uint8_t>(~kBusyReply);
      break;
    case kMsgTestCallAnswer: {
      if (m->size < 36) return;
      char text[48];
      snprintf(text, sizeof text, "UZF%03X%03X%04X%08lX%08lX%02X%04X%02X%04X%02X", sys_GetBe16(b + 10) & 0xFFFu,
               sys_GetBe16(b + 12) & 0xFFFu, sys_GetBe16(b + 14), static_cast<unsigned long>(sys_GetBe32(b + 16)),
               static_cast<unsigned long>(sys_GetBe32(b + 20)), sys_GetBe16(b + 24) & 0xFFu, sys_GetBe16(b + 26),
               sys_GetBe16(b + 28) & 0xFFu, sys_GetBe16(b + 30), sys_GetBe16(b + 32) & 0xFFu);
      Ack(text);
      break;
    }
    default:
      break;
  }
  BusyUpdate();
}

void scp_PostUzcReport(const void* record36) {
  if (record36 == nullptr) return;
  void* args = sys_PostCall(TASK_PERS, UzcStep, SCP_UZC_RECORD_BYTES);
  std::memcpy(args, record36, SCP_UZC_RECORD_BYTES);
  sys_PostCommit(TASK_PERS);
}

ScpRemoteRadio* scp_RemoteRadio() { return g.active ? g.radio : nullptr; }
uint8_t scp_RemoteReportsEnabled() { return g.reports; }
void scp_AltSessionTestSet(bool active, uint8_t link_reports) {
  g.active = active ? 1 : 0;
  g.uzc = link_reports;
}
void scp_RemoteTestReset() {
  // The records were the previous machine's heap: dropped, not freed.
  g = Module{};
}
