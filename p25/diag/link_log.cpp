#include "p25/diag/link_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/console_reply.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/start_hook.h"
#include "core/task.h"
#include "core/time_base.h"
#include "cp/core/shared_state.h"
#include "drivers/dev_object.h"
#include "p25/diag/link_override.h"
#include "p25/link/link_callbacks.h"
#include "platform/hal/hal.h"
#include "radio_hw/iotxrx_signal.h"
#include "radio_hw/upcalls.h"
#include "serial_cmd/scp_alt_session.h"
#include "serial_cmd/scp_uzc_report.h"
#include "storage/nv_store.h"
#include "test_console/cctm_cp_handlers.h"
#include "trunking/trk_event.h"
#include "trunking/operation_state.h"
#include "trunking/trk_admission.h"
#include "trunking/trk_iden.h"
#include "trunking/trk_quality.h"

namespace {

constexpr uint16_t kNoDuid = 0xFFFF;
constexpr uint32_t kDuidSimpleTerminator = 3;
constexpr uint32_t kP25Trunked = 3;
constexpr uint32_t kConsoleRate = 7;
constexpr uint32_t kQualityCap = 9999;
constexpr uint8_t kErrorType = 0xFF;
constexpr uint32_t kBlockTypes = 8;
constexpr uint32_t kQueueLines = 11;
constexpr uint32_t kQueueLineBytes = 10;

struct State {
  uint32_t mode;
  uint8_t always;
  uint8_t loaded;
  uint8_t filters[P25_LOG_FILTERS_NV_BYTES];
  uint8_t tsbk[P25_LOG_TSBK_NV_BYTES];
  uint16_t last_duid;
  uint16_t sequence;
};

State Defaults() {
  State s{};
  std::memset(s.filters, 1, sizeof s.filters);
  std::memset(s.tsbk, 1, sizeof s.tsbk);
  s.last_duid = kNoDuid;
  return s;
}

State g = Defaults();

void LineNoticeOwn(const char*, va_list) {}
void BlockNoticeOwn(uint16_t) {}
constexpr P25LinkLogNotices kNoticesOwn = {LineNoticeOwn, BlockNoticeOwn};
const P25LinkLogNotices* g_notices = &kNoticesOwn;

// Block dumps by block type: name, switch, bytes shown.
struct BlockForm {
  const char* name;
  uint32_t filter;
  uint32_t bytes;
};
constexpr BlockForm kBlocks[kBlockTypes] = {
    {"VHDR", P25_LOG_SW_VOICE, 15},   {"LDU1", P25_LOG_SW_VOICE, 9}, {"LDU2", P25_LOG_SW_VOICE, 12},
    {"ETRM", P25_LOG_SW_EXT_TERM, 9}, {"DHDR", P25_LOG_SW_DATA, 12}, {"CDAT", P25_LOG_SW_DATA, 18},
    {"UDAT", P25_LOG_SW_DATA, 12},    {"TSBK", P25_LOG_SW_TSBK, 12},
};

constexpr const char* kFilterNames[P25_LOG_FILTERS] = {
    "Voice Blocks",      "Data Blocks",         "TSBKs",        "Ext Term", "Sim Term",
    "Decode Failures",   "Timestamp",           "Uplink State", "NAC",      "Dig Sig State",
    "Analog Busy State", "Rx Audio Mute State", "Channel Info",
};

/// Switches and their records ///

// nv_Read copies the default when the variable is not stored, which is what
// the log starts from as well.
void Load() {
  if (g.loaded != 0) return;
  (void)nv_Read(P25_LOG_FILTERS_NV_INDEX, g.filters, sizeof g.filters);
  (void)nv_Read(P25_LOG_TSBK_NV_INDEX, g.tsbk, sizeof g.tsbk);
  g.loaded = 1;
}

void Store(uint16_t index, const uint8_t* bytes, uint16_t size) {
  if (!nv_BeginUpdate()) {
    log_Error(P25_LOG_LINKLOG_NV_BUSY, HAL_CALLER(), index, 0);
    return;
  }
  nv_Write(index, bytes, size);
  nv_EndUpdate(nullptr);
}
void StoreFilters() { Store(P25_LOG_FILTERS_NV_INDEX, g.filters, sizeof g.filters); }
void StoreTsbk() { Store(P25_LOG_TSBK_NV_INDEX, g.tsbk, sizeof g.tsbk); }

bool On(uint32_t filter) { return g.filters[filter - 1] != 0; }
bool ModeIs(uint32_t a, uint32_t b = 0xFFFFFFFF) { return g.mode == a || g.mode == b; }
bool TextMode() { return g.mode == 1 || g.mode == 3 || g.mode == 5 || g.mode == 8 || g.mode == 9; }
bool Uplink() { return p25_LinkOverrideOnUplink() != 0; }

void TablesAll(uint32_t first, uint8_t value) {
  Load();
  std::memset(g.tsbk + first, value, P25_LOG_OPCODES);
  StoreTsbk();
}
uint32_t TableSet(uint32_t first, uint32_t opcode, uint32_t value) {
  if (opcode >= P25_LOG_OPCODES) return 0;
  Load();
  g.tsbk[first + opcode] = value != 0 ? 1 : 0;
  StoreTsbk();
  return 1;
}

void ShowTable(uint32_t id, const char* title, uint32_t first) {
  Load();
  cctm_PrintText(id, title);
  for (uint32_t row = 0; row < P25_LOG_OPCODES / 8; ++row) {
    char line[P25_LOG_LINE_MAX];
    int n = 0;
    for (uint32_t k = 0; k < 8; ++k) {
      const uint32_t op = row * 8 + k;
      n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), k == 0 ? "(%2d %d)" : " (%2d %d)",
                         static_cast<int>(op), static_cast<int>(g.tsbk[first + op]));
    }
    cctm_PrintText(id, line);
  }
}

/// Formatting ///

// Appends to a bounded line; a full line stays cut and terminated.
struct Line {
  char text[P25_LOG_LINE_MAX];
  size_t length = 0;
  Line() { text[0] = 0; }
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (length >= sizeof text - 1) return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text + length, sizeof text - length, format, args);
    va_end(args);
    if (n > 0) length += static_cast<size_t>(n);
    if (length > sizeof text - 1) length = sizeof text - 1;
  }
};

// The line notice told of a line asked for, printed or not.
void Notice(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Notice(const char* format, ...) {
  va_list args;
  va_start(args, format);
  g_notices->line(format, args);
  va_end(args);
}

uint32_t Now() { return static_cast<uint32_t>(sys_NowMs()); }
uint32_t Nac() { return cp_SharedStateGet()->CallNac; }

// Prints a text line with the prefix of the current mode.
void Print(const char* body, bool frame) {
  Line l;
  if (TextMode()) {
    if (On(P25_LOG_SW_TIMESTAMP)) l.Add("(%08lx) ", static_cast<unsigned long>(Now()));
    if (frame && On(P25_LOG_SW_UPLINK_STATE)) l.Add("SS(%02x) ", static_cast<unsigned>(trk_GetLinkState()));
    if (frame && On(P25_LOG_SW_NAC)) l.Add("NAC(%03x) ", static_cast<unsigned>(Nac()));
  }
  l.Add("%s", body);
  cctm_PrintText(P25_LOG_CONSOLE_ID, l.text);
}

// One text line: the line notice told, the line formatted when it prints.
void Text(bool print, bool frame, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Text(bool print, bool frame, const char* format, ...) {
  va_list args;
  va_start(args, format);
  g_notices->line(format, args);
  va_end(args);
  if (!print) return;
  char body[P25_LOG_LINE_MAX];
  va_start(args, format);
  (void)std::vsnprintf(body, sizeof body, format, args);
  va_end(args);
  Print(body, frame);
}

uint16_t SignalStrength() {
  uint8_t b[2] = {0, 0};
  if (iotxrx_QueryDsp39(b) != 0) return 0;
  const auto level = static_cast<int16_t>(b[0] << 8 | b[1]);
  return static_cast<uint16_t>(-level);
}

// One hex record: the block's bytes (frame record) or an error text.
void Record(uint8_t type, const uint8_t* bytes, uint32_t count, const char* error) {
  Line l;
  l.Add("#");
  if (On(P25_LOG_SW_TIMESTAMP)) l.Add("%08lx", static_cast<unsigned long>(Now()));
  l.Add("%04x", static_cast<unsigned>(g.sequence));
  g.sequence++;
  const bool uplink = Uplink();
  l.Add("%01x", static_cast<unsigned>(error == nullptr ? (uplink ? 1 : 0) : (uplink ? 0 : 1)));
  if (On(P25_LOG_SW_NAC)) l.Add("%03x", static_cast<unsigned>(Nac() & 0xFFF));
  l.Add("%02x", static_cast<unsigned>(type));
  if (error != nullptr) {
    l.Add("%s", error);
  } else {
    for (uint32_t i = 0; i < count; ++i) l.Add("%02x", static_cast<unsigned>(bytes == nullptr ? 0 : bytes[i]));
  }
  if (On(P25_LOG_SW_DIG_SIG)) {
    uint16_t b = trk_GetQualityParamB();
    if (b == TRK_QUALITY_B_UNKNOWN) b = kQualityCap;
    uint32_t q = trk_GetQualityLimit(kQualityCap);
    if (q > kQualityCap) q = kQualityCap;
    l.Add("%04x%04x%04x", static_cast<unsigned>(SignalStrength()), static_cast<unsigned>(b), static_cast<unsigned>(q));
  }
  cctm_PrintText(P25_LOG_CONSOLE_ID, l.text);
}

void ErrorRecord(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ErrorRecord(const char* format, ...) {
  char text[P25_LOG_LINE_MAX];
  va_list args;
  va_start(args, format);
  (void)std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Record(kErrorType, nullptr, 0, text);
}

// A failure line: text in mode 1 (and the extra text mode), an error record
// in mode 4, under the decode failure switch.
bool FailureText(uint32_t extra_mode) { return ModeIs(1, extra_mode) && On(P25_LOG_SW_DECODE_FAIL); }
bool FailureRecord() { return g.mode == 4 && On(P25_LOG_SW_DECODE_FAIL); }

// The terminator and unknown DUIDs print once per run of the same DUID.
bool Fresh(uint32_t duid) { return g.always != 0 || g.last_duid != duid; }

}  // namespace

/// Mode ///

uint32_t p25_LinkLogMode() { return g.mode; }

void p25_PdTraceOnPost() {
  sys_PostCallNoArgs(TASK_CP, [](void*) { p25_LinkLogSetMode(9); });  // the packet data link trace
}
void p25_PdTraceOffPost() {
  sys_PostCallNoArgs(TASK_CP, [](void*) {
    if (p25_LinkLogIsLlc()) p25_LinkLogSetMode(0);
  });
}

void p25_LinkLogSetMode(uint32_t mode) {
  Load();
  if (mode == 2) {
    // Without a console port only the port step is skipped.
    IoDevice* port = cctm_ConsolePortGet();
    if (port != nullptr) {
      SerialPortConfig c{};
      io_DevGetConfig(port, &c);
      c.rate = kConsoleRate;
      io_DevSetConfig(port, &c);
    }
    g.always = 1;
    g.mode = 1;
  } else {
    if (mode == 4) cp_SharedStateModify()->NetWord2 = 2;
    g.mode = mode;
  }
  if (cp_SharedStateGet()->NetworkType == kP25Trunked && trk_GetTrunkingOperation() == 0) trk_SetOperationInitialise();
}

void p25_LinkLogReset() {
  g = Defaults();
  p25_LinkOverrideReset();
}

bool p25_LinkLogWantsAudio() { return g.mode != 0 || p25_LinkOverrideIsActive() != 0; }
bool p25_LinkLogIsLlc() { return g.mode == 9; }

/// Menus ///

void p25_LinkLogShowFilters() {
  Load();
  cctm_PrintText(P25_LOG_FILTER_MENU_ID, "Logging Filter:");
  for (uint32_t i = 0; i < P25_LOG_FILTERS; ++i) {
    char line[P25_LOG_LINE_MAX];
    std::snprintf(line, sizeof line, "%2u:%s (%s)", static_cast<unsigned>(i + 1), g.filters[i] != 0 ? "On " : "Off",
                  kFilterNames[i]);
    cctm_PrintText(P25_LOG_FILTER_MENU_ID, line);
  }
}

void p25_LinkLogFiltersAllOff() {
  Load();
  std::memset(g.filters, 0, P25_LOG_FILTERS);
  StoreFilters();
}

void p25_LinkLogFiltersAllOn() {
  Load();
  std::memset(g.filters, 1, P25_LOG_FILTERS);
  StoreFilters();
}

uint32_t p25_LinkLogFilterSet(uint32_t filter, uint32_t value) {
  if (filter < 1 || filter > P25_LOG_FILTERS) return 0;
  Load();
  g.filters[filter - 1] = value != 0 ? 1 : 0;
  StoreFilters();
  return 1;
}

void p25_LinkLogShowOsp() { ShowTable(P25_LOG_OSP_MENU_ID, "TSBK OSP Logging:", 0); }
void p25_LinkLogShowIsp() { ShowTable(P25_LOG_ISP_MENU_ID, "TSBK ISP Logging:", P25_LOG_OPCODES); }
void p25_LinkLogOspAllOff() { TablesAll(0, 0); }
void p25_LinkLogOspAllOn() { TablesAll(0, 1); }
uint32_t p25_LinkLogOspSet(uint32_t opcode, uint32_t value) { return TableSet(0, opcode, value); }
void p25_LinkLogIspAllOff() { TablesAll(P25_LOG_OPCODES, 0); }
void p25_LinkLogIspAllOn() { TablesAll(P25_LOG_OPCODES, 1); }
uint32_t p25_LinkLogIspSet(uint32_t opcode, uint32_t value) { return TableSet(P25_LOG_OPCODES, opcode, value); }

void p25_LinkLogShowIdentifiers(uint32_t command_id) {
  for (uint32_t id = 0; id < TRK_IDENTIFIERS; ++id) {
    TrkIdentifierEntry e{};
    if (!trk_IdentifierEntryGet(id, &e)) continue;
    char line[P25_LOG_LINE_MAX];
    std::snprintf(line, sizeof line, "ID(%02u) Base RX(%lu) TX(%lu) Spacing(%u) LCH(%hu)", static_cast<unsigned>(id),
                  static_cast<unsigned long>(e.base_rx_hz), static_cast<unsigned long>(e.base_tx_hz),
                  static_cast<unsigned>(e.spacing_hz), static_cast<unsigned short>(e.channels_per_carrier));
    cctm_PrintText(command_id, line);
  }
}

/// Frame lines ///

void p25_LinkLogBlock(uint16_t block_type, const uint8_t* block) {
  if (block_type >= kBlockTypes || block == nullptr) return;
  g.last_duid = kNoDuid;  // traffic between two terminators: the next one prints again
  g_notices->block(block_type);
  const BlockForm& f = kBlocks[block_type];
  bool on = On(f.filter);
  if (block_type == 7) {
    const uint32_t op = block[0] & 0x3F;
    on = on && g.tsbk[(Uplink() ? P25_LOG_OPCODES : 0) + op] != 0;
  }
  if (!on || !ModeIs(1, 4)) return;
  if (g.mode == 4) {
    Record(static_cast<uint8_t>(block_type), block, f.bytes, nullptr);
    return;
  }
  Line body;
  body.Add("%s", f.name);
  for (uint32_t i = 0; i < f.bytes; ++i) body.Add(" %02x", static_cast<unsigned>(block[i]));
  Print(body.text, true);
}

void p25_LogSimTerm() {
  const bool on = ModeIs(1, 4) && On(P25_LOG_SW_SIM_TERM) && Fresh(kDuidSimpleTerminator);
  if (on) g.last_duid = kDuidSimpleTerminator;
  if (on && g.mode == 4) {
    // No link control came with it: a terminator record of nine zero bytes.
    Notice("STRM");
    Record(3, nullptr, kBlocks[3].bytes, nullptr);
    return;
  }
  Text(on, true, "STRM");
}

void p25_LogDecodeFail(uint32_t duid) {
  if (FailureRecord()) ErrorRecord("ERR:BLOCK DECODE FAIL, DUID:%02x", static_cast<unsigned>(duid & 0xFF));
  Text(FailureText(1), true, "DUID(%02x) BLOCK DECODE FAIL", static_cast<unsigned>(duid & 0xFF));
}

void p25_LogUnknownDuid(uint32_t duid) {
  const bool fresh = Fresh(duid);
  const bool record = FailureRecord() && fresh;
  const bool text = FailureText(1) && fresh;
  if (record || text) g.last_duid = static_cast<uint16_t>(duid);
  if (record) ErrorRecord("ERR:UNKNOWN DUID %02x", static_cast<unsigned>(duid & 0xFF));
  Text(text, true, "UNKNOWN DUID (%u)", static_cast<unsigned>(duid));
}

void p25_LogCrcFail(P25LogCrc which) {
  const bool dhdr = which == P25_LOG_CRC_DHDR;
  if (FailureRecord()) ErrorRecord(dhdr ? "ERR:DHDR CRC FAIL" : "ERR:TSBK CRC FAIL");
  Text(FailureText(dhdr ? 8 : 1), true, "%s", dhdr ? "DHDR CRC FAIL" : "TSBK CRC FAIL");
}

/// Other lines ///

void p25_LogMbt(P25LogMbt line, uint32_t blocks) {
  if (line == P25_LOG_MBT_BLOCKS)
    Text(g.mode == 8, false, "MBTSBK blks(%u)", static_cast<unsigned>(blocks));
  else
    Text(g.mode == 8, false, "MBTSBK TRK DATA");
}

void p25_LogRxStatus(P25LogRxStatus kind, uint32_t value) {
  switch (kind) {
    case P25_LOG_RS:
      Text(ModeIs(1, 3) && On(P25_LOG_SW_DIG_SIG), false, "RS(%2x)", static_cast<unsigned>(value));
      break;
    case P25_LOG_PREAMBLE:
      Text(g.mode == 1 && On(P25_LOG_SW_DIG_SIG), false, "PREAMBLE DETECTED");
      break;
    case P25_LOG_SS:
      Text(ModeIs(1, 3) && On(P25_LOG_SW_UPLINK_STATE), false, "SS(%2x)", static_cast<unsigned>(value));
      break;
  }
}

void p25_LogChannelType(uint32_t type) {
  const char* name = type == 1 ? "CHANNEL TYPE ANALOG" : type == 2 ? "CHANNEL TYPE APCO" : "CHANNEL TYPE UNKNOWN";
  Text(ModeIs(1, 3) && On(P25_LOG_SW_CHANNEL_INFO), false, "%s", name);
}

void p25_LogTch(uint32_t hunt_state) {
  Text(g.mode == 1 && On(P25_LOG_SW_CHANNEL_INFO), false, "TCH (%u)", static_cast<unsigned>(hunt_state));
}

void p25_LogRxFrequency(uint32_t hz) {
  Text(ModeIs(1, 3) && On(P25_LOG_SW_CHANNEL_INFO), false, "SET RX FREQ (%lu)", static_cast<unsigned long>(hz));
}

void p25_LogChannelConfig(uint32_t channel) {
  Text(g.mode != 0 && On(P25_LOG_SW_CHANNEL_INFO), false, "CONFIG CHANNEL (%x) (%x)", static_cast<unsigned>(channel),
       static_cast<unsigned>(cp_SharedStateGet()->NetworkType));
}

void p25_LogRxTransitionExpired() {
  Text(g.mode == 1 && On(P25_LOG_SW_CHANNEL_INFO), false, "APCO RX TRANSITION TIMER EXPIRED");
}

void p25_AudioTrace(uint32_t on, uint32_t reason) {
  Text(g.mode == 1 && On(P25_LOG_SW_RX_MUTE), false, on == 1 ? "UNMUTE %d" : "MUTE %d", static_cast<int>(reason));
}

void p25_LogRxHandshake(P25LogHandshake line, uint32_t a, uint32_t b) {
  const bool on = g.mode == 3;
  const auto ua = static_cast<unsigned>(a);
  switch (line) {
    case P25_LOG_RX_START_REQ:
      Text(on, false, "RxStartReq hdl(%u)", ua);
      break;
    case P25_LOG_RX_START_CNF:
      Text(on, false, "RxStartCnf rslt(%u)", ua);
      break;
    case P25_LOG_RX_START_MISMATCH:
      Text(on, false, "RxStartCnf HandleMismatch exp(%u) rxd(%u)", ua, static_cast<unsigned>(b));
      break;
    case P25_LOG_RX_CANCEL_REQ:
      Text(on, false, "RxCancelReq hdl(%u)", ua);
      break;
    case P25_LOG_RX_BLOCK_REQ:
      Text(on, false, "RxBlockReq blk(%u) hdl(%u)", ua, static_cast<unsigned>(b));
      break;
    case P25_LOG_RX_BLOCK_CNF:
      Text(on, false, "RxBlockCnf rslt(%u)", ua);
      break;
    case P25_LOG_RX_STOP:
      Text(on, false, "RxStop");
      break;
  }
}

void p25_LogPacketTake(uint32_t type, uint32_t llid, uint32_t sap, uint32_t blocks) {
  Text(g.mode == 9, false, "Type(%u) Llid(%08lu) hrdSap(%u) blocks(%u)", static_cast<unsigned>(type),
       static_cast<unsigned long>(llid), static_cast<unsigned>(sap), static_cast<unsigned>(blocks));
}

void p25_LogPacketQueue(uint32_t sap, const uint8_t* data, uint32_t count) {
  const bool on = g.mode == 9;
  Text(on, false, "LLC SapId(%u) fifoSize(%u)", static_cast<unsigned>(sap), static_cast<unsigned>(count));
  uint32_t lines = count / kQueueLineBytes + 1;
  if (lines > kQueueLines) lines = kQueueLines;
  for (uint32_t l = 0; l < lines; ++l) {
    uint8_t b[kQueueLineBytes];
    for (uint32_t i = 0; i < kQueueLineBytes; ++i) {
      const uint32_t at = l * kQueueLineBytes + i;
      b[i] = at < count && data != nullptr ? data[at] : 0;
    }
    Text(on, false, "# %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x ", b[0], b[1], b[2], b[3], b[4], b[5], b[6],
         b[7], b[8], b[9]);
  }
  if (count >= 100) Text(on, false, "# ... ");
  Text(on, false, "%s", "");
}

/// TSBK log ///

void p25_LogIdenUp(uint32_t slot, uint32_t identifier, const TrkEvent* event) {
  if (event == nullptr) return;
  const bool on = g.mode == 5 && slot < P25_LOG_OPCODES && g.tsbk[slot] != 0;
  const uint32_t base = trk_EventRead(event, 36, 4);
  const auto offset = static_cast<int32_t>(trk_EventRead(event, 44, 4));
  Text(on, false, "IDEN_UP ID(%u) Base RX(%lu) TX(%lu) S(%hu) LCH(%hu)", static_cast<unsigned>(identifier),
       static_cast<unsigned long>(base), static_cast<unsigned long>(static_cast<uint32_t>(base + offset)),
       static_cast<unsigned short>(trk_EventRead(event, 40, 4)),
       static_cast<unsigned short>(trk_EventRead(event, 49, 1)));
}

void p25_LogNetStatus(const TrkEvent* event) {
  if (event == nullptr) return;
  Text(g.mode == 5 && g.tsbk[0x3B] != 0, false, "NET_STS_BCST WACNID(%lx) SYSID(%x)",
       static_cast<unsigned long>(trk_EventRead(event, 44, 4)), static_cast<unsigned>(trk_EventRead(event, 48, 2)));
}

void p25_LogRfssStatus(const TrkEvent* event) {
  if (event == nullptr) return;
  Text(g.mode == 5 && g.tsbk[0x3A] != 0, false, "RFSS_STS_BCST LRA(%x) SYS(%x) RF(%x) Site(%x) CId(%u) CNum(%u)",
       static_cast<unsigned>(trk_EventRead(event, 46, 1)), static_cast<unsigned>(trk_EventRead(event, 44, 2)),
       static_cast<unsigned>(trk_EventRead(event, 47, 1)), static_cast<unsigned>(trk_EventRead(event, 48, 1)),
       static_cast<unsigned>(trk_EventRead(event, 36, 1)), static_cast<unsigned>(trk_EventRead(event, 38, 2)));
}

/// Link data report ///

namespace {
void DeliverLinkRecord(uint8_t type, uint32_t now, const P25LinkReport* report, uint8_t length) {
  uint8_t v[P25_LINK_RECORD_BYTES] = {};
  sys_PutBe16(v + 0, type);
  sys_PutBe32(v + 2, now);
  sys_PutBe16(v + 6, report->word1);
  sys_PutBe16(v + 8, report->word2);
  sys_PutBe16(v + 10, length);
  const uint32_t n = length < P25_LINK_RECORD_DATA_VALUES ? length : P25_LINK_RECORD_DATA_VALUES;
  for (uint32_t i = 0; i < n; ++i) sys_PutBe16(v + 12 + 2 * i, report->data[i]);
  p25_LinkCallbacksDeliver(v);
}
}  // namespace

void p25_LinkReportToSerial(uint32_t kind, const P25LinkReport* report) {
  if (report == nullptr) return;
  const uint8_t type = static_cast<uint8_t>(kind == 2 && report->flag != 0 ? 3 : kind);
  const uint32_t now = Now();
  const uint8_t length = report->length < P25_LINK_REPORT_DATA ? report->length : P25_LINK_REPORT_DATA;
  DeliverLinkRecord(type, now, report, length);
  if (!scp_IsAltSessionActive()) return;
  uint8_t r[P25_LINK_REPORT_BYTES] = {};
  r[0] = type;
  sys_PutBe32(r + 1, now);
  sys_PutBe16(r + 5, report->word1);
  sys_PutBe16(r + 7, report->word2);
  r[9] = length;
  std::memcpy(r + 10, report->data, length);
  scp_PostUzcReport(r);
}

/// Test support ///

const P25LinkLogNotices* p25_LinkLogNoticesOwn() { return &kNoticesOwn; }
const P25LinkLogNotices* p25_LinkLogNoticesTestSet(const P25LinkLogNotices* notices) {
  return sys_HookSet(g_notices, notices, &kNoticesOwn);
}
void p25_LinkLogTestSetMode(uint32_t mode) { g.mode = mode; }
