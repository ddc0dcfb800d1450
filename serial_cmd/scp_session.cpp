// Services of the neighbours used here under the names they have in this
// system: the data service's transmit timer stop is msg_DataTimerStop. No
// task keeps per-port monitoring flags, so the open clears none.
#include "serial_cmd/scp_session.h"

#include <cstring>

#include "core/crc.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/identity.h"
#include "core/power_down.h"
#include "core/reboot.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/text.h"
#include "calls/data_support.h"
#include "drivers/radio_inhibit.h"
#include "pers/core/pers_startup.h"
#include "platform/hal/hal.h"
#include "serial_cmd/long_reports.h"
#include "serial_cmd/query_command.h"
#include "serial_cmd/remote_session.h"
#include "serial_cmd/scp_alt_session.h"
#include "serial_cmd/scp_commands.h"
#include "serial_cmd/scp_reports.h"
#include "serial_cmd/transparent_mode.h"
#include "storage/codeplug_db.h"
#include "serial_cmd/scp_session_test_hooks.h"

namespace {

// Codeplug instance 1, table 0x109.
enum : uint32_t {
  kFieldTransparentAllowed = 0x10900,
  kFieldXon = 0x10901,
  kFieldXoff = 0x10902,
  kFieldStartMode = 0x10903,
  kFieldLineRate = 0x1090A,
  kFieldLineFlow = 0x1090B,
  kFieldTransparentRate = 0x1090C,
  kFieldTransparentFlow = 0x1090D,
  kFieldPortChangeReport = 0x10910,
  kFieldEscapeDisabled = 0x10911,
  kFieldOptionA = 0x1091A,
  kFieldDeliverOnArrival = 0x1091B,
  kFieldDataOptionC = 0x1091C,
  kFieldDataOptionD = 0x1091D,
  kFieldPayloadOnly = 0x1092B,
  kFieldHoldValue = 0x1092D,
  kFieldCrlf = 0x10932,
};
constexpr uint32_t kRateCodeMax = 11;  // a larger code keeps the device's rate

struct Module {
  ScpSession* session;
  ScpConfig config;
  bool port_active;
  uint16_t rx_min;
  uint16_t rx_timeout_ms;
  uint32_t data_state;   // transparent data state 0..4
  uint8_t last_port;     // logical port found for the device, 11 none
  SwTimer* activation_timer;
  ScpCounts counts;
};
Module g = {nullptr, {}, false, 1, 0, 0, IO_PORT_NONE, nullptr, {}};

uint32_t Field(uint32_t id, uint32_t width) { return db_ReadField(nullptr, id, 0, 0, width, 0, 0); }

void ReadConfig(ScpSession* s) {
  ScpConfig& c = g.config;
  c.transparent_allowed = static_cast<uint8_t>(Field(kFieldTransparentAllowed, 1));
  c.xon = static_cast<uint8_t>(Field(kFieldXon, 8));
  c.xoff = static_cast<uint8_t>(Field(kFieldXoff, 8));
  c.line_rate = static_cast<uint8_t>(Field(kFieldLineRate, 8));
  c.line_flow = static_cast<uint8_t>(Field(kFieldLineFlow, 8));
  c.transparent_rate = static_cast<uint8_t>(Field(kFieldTransparentRate, 8));
  c.transparent_flow = static_cast<uint8_t>(Field(kFieldTransparentFlow, 8));
  c.port_change_report = Field(kFieldPortChangeReport, 32);
  c.option_a = static_cast<uint8_t>(Field(kFieldOptionA, 1));
  c.deliver_on_arrival = static_cast<uint8_t>(Field(kFieldDeliverOnArrival, 1));
  c.data_option_c = static_cast<uint8_t>(Field(kFieldDataOptionC, 1));
  c.data_option_d = static_cast<uint8_t>(Field(kFieldDataOptionD, 1));
  c.payload_only = static_cast<uint8_t>(Field(kFieldPayloadOnly, 1));
  c.hold_value = static_cast<uint16_t>(Field(kFieldHoldValue, 16));
  s->escape_disabled = static_cast<uint8_t>(Field(kFieldEscapeDisabled, 1));
  s->crlf = static_cast<uint8_t>(Field(kFieldCrlf, 1));
  scp_ReportSwitchesLoad();
}

void ActivationStep(void*) {
  sys_TimerDelete(&g.activation_timer);
  if (g.session == nullptr) return;
  if (g.session->start_mode == SCP_START_ON_ACTIVATION) {
    scp_TransparentEnter(g.session);
    return;
  }
  // The session was opened before the services started: its first path
  // update saw no channel and the short data path off, and left the in-band
  // modem stopped, so nothing received on the air reached the record
  // buffers. Once the port is active the path is selected again.
  scp_DataPathUpdate();
}
void ActivationExpired() { sys_PostCallNoArgs(TASK_PERS, ActivationStep); }

void ArmReceive(ScpSession* s, uint16_t timeout_ms) {
  if (s->device != nullptr) io_DevNotifyOnRx(s->device, g.rx_min, timeout_ms, scp_RxReadyNotify);
}

// The device write under every byte a session sends; a session without a
// device (the test kit's) writes nothing and takes it all.
uint16_t DeviceWrite(ScpSession* s, const char* data, uint16_t length) {
  return s->device != nullptr ? io_DevWrite(s->device, data, length) : length;
}
// Hooks set at start-up to the real steps (scp_session_test_hooks.h): only the test
// kit puts others in their place.
ScpPortWriteFn g_port_write = DeviceWrite;
void OnPersMessage(TaskMessage* m);
ScpPersMessageFn g_on_pers_message = OnPersMessage;
void WritePort(ScpSession* s, const char* data, uint16_t length);
ScpRawWriteFn g_raw_write = WritePort;

// The session's frames and raw writes go here.
void WriteRaw(ScpSession* s, const char* data, uint16_t length) {
  if (length == 0) return;
  const uint16_t n = g_port_write(s, data, length);
  if (n < length) log_Error(SCP_LOG_SHORT_WRITE, HAL_HERE(), length - n, length);
}

void SessionFree(void*) {
  ScpSession* s = g.session;
  if (s == nullptr) return;
  g.session = nullptr;
  std::memset(s, 0, sizeof *s);
  sys_Free(s);
}

bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool ParseHex2(const char* text, uint32_t* value) { return sys_ParseHexN(2, text, value) != 0; }

// A CR ends an a or s line only once it holds its declared binary payload.
bool LineComplete(const ScpSession* s) {
  const char first = s->line[0];
  if ((first != 'a' && first != 's') || s->line_length <= 2) return true;
  uint32_t declared = 0;
  if (!ParseHex2(&s->line[1], &declared)) {
    log_Error(SCP_LOG_LENGTH_DIGITS, HAL_HERE(), s->line_length, static_cast<uint8_t>(first));
    return true;
  }
  return s->line_length >= declared + 5;
}

void LineDone(ScpSession* s) {
  const uint32_t result = scp_LineProcess(s, s->line_length, s->line);
  // The handler may have ended the session (a released port frees it later,
  // on this task, so the object is still valid here).
  if (result != SCP_RESULT_OK) {
    scp_SendErrorReply(s, 0, result);
    scp_SendIdleMarker(s);
  }
  s->line_length = 0;
}

void ReceiveInactive(ScpSession* s) {
  uint8_t buf[SCP_RX_READ_MAX];
  const uint16_t n = io_DevRead(s->device, buf, sizeof buf);
  for (uint16_t i = 0; i < n; i++) {
    if (buf[i] == IO_PORT_BOOT_REQUEST) path_PostPowerEventOnce();
  }
  ArmReceive(s, SCP_RX_INACTIVE_TIMEOUT_MS);
}

// '^' before a line: the device asks for the port back (boot loader).
void ReleasePort(ScpSession* s) {
  const auto port = static_cast<uint8_t>(s->port);
  io_PortPostEvent(port);
  if (port == 1) sys_SetNextBootLetter('B');
  if (port == 2) sys_SetNextBootLetter('C');
  path_PostPowerEventOnce();
}

}  // namespace

const PortOwnerOps scp_PortOps = {scp_SessionOpen, scp_SessionClosePost};

// ---- Session ---------------------------------------------------------------------------

uint32_t scp_SessionOpen(IoDevice* device, PortBridge*, IoDevice*, IoDevice*) {
  auto* s = static_cast<ScpSession*>(sys_Calloc(1, sizeof(ScpSession)));
  g.session = s;
  s->device = device;
  s->port = device != nullptr ? io_DevGetPortNumber(device) : 0;
  io_PortCheckIndex(static_cast<uint8_t>(s->port > 0xFF ? 0xFF : s->port));
  s->prefix_count = SCP_PREFIX_COUNT;
  s->prefix_char = '+';
  s->reports_suppressed = 1;
  s->pers_running = pers_IsRunning() ? 1 : 0;
  scp_ReportSwitches()->w_reports = 0;

  if (!db_IsInstanceOpen(1)) SYS_FATAL(kFieldStartMode, 1);
  ReadConfig(s);

  s->no_drop = 0;
  g.rx_min = 1;
  g.rx_timeout_ms = 0;
  g.data_state = 0;

  if (s->pers_running != 0) {
    msg_DataTimerStop();
    s->start_mode = Field(kFieldStartMode, 8);
  }
  g.last_port = device != nullptr ? io_PortFindByDevice(device) : IO_PORT_NONE;

  if (s->start_mode != SCP_START_LINE && s->start_mode != SCP_START_TRANSPARENT &&
      s->start_mode != SCP_START_ON_ACTIVATION) {
    // Not valid configuration: run in line mode, said once per session.
    log_Error(SCP_LOG_START_MODE, HAL_HERE(), s->start_mode, s->port);
    s->start_mode = SCP_START_LINE;
  }
  switch (s->start_mode) {
    case SCP_START_LINE:
      if (device != nullptr) scp_PortConfigure(device, 0);
      ArmReceive(s, 0);
      break;
    case SCP_START_TRANSPARENT:
      if (device != nullptr) scp_PortConfigure(device, 1);
      s->transparent = 1;
      g.rx_timeout_ms = SCP_RX_TRANSPARENT_TIMEOUT_MS;
      g.rx_min = 1;
      break;
    default:
      break;
  }
  if (s->pers_running != 0) scp_DataPathUpdate();

  scp_SendLineEnd(s);
  if (g.port_active) {
    if (s->start_mode == SCP_START_ON_ACTIVATION) scp_TransparentEnter(s);
    scp_SendIdleMarker(s);
    if (s->transparent != 0) scp_SendLineEnd(s);
  }
  if (s->pers_running != 0) {
    uint8_t m[12] = {};
    auto* head = reinterpret_cast<TaskMessage*>(m);
    *head = {sizeof m, SCP_MSG_CP_MODE, MSG_KIND_PLAIN};
    m[8] = s->start_mode == SCP_START_TRANSPARENT ? s->transparent : 0;
    sys_SendCopy(TASK_CP, head);
  }
  return 0;
}

void scp_SessionClosePost(IoDevice*, PortBridge*, IoDevice*, IoDevice*) { sys_PostCallNoArgs(TASK_PERS, SessionFree); }

ScpSession* scp_GetSession() { return g.session; }

uint8_t scp_IsTransparentModeActive() { return g.session != nullptr ? g.session->transparent : 0; }

const ScpConfig* scp_Config() { return &g.config; }
ScpConfig* scp_ConfigEdit() { return &g.config; }
bool scp_PortActive() { return g.port_active; }
uint32_t scp_DataStateGet() { return g.data_state; }
void scp_RxModeSet(uint16_t timeout_ms, uint16_t min) {
  g.rx_timeout_ms = timeout_ms;
  g.rx_min = min;
}
void scp_RxArm(ScpSession* s) {
  if (s != nullptr) ArmReceive(s, g.rx_timeout_ms);
}
void scp_RxArmAbove(ScpSession* s, uint16_t waiting) {
  if (s == nullptr || s->device == nullptr || waiting >= IO_DEV_RX_NOTIFY_MAX) return;
  io_DevNotifyOnRx(s->device, static_cast<uint16_t>(waiting + 1), g.rx_timeout_ms, scp_RxReadyNotify);
}
void scp_DataStateSet(uint32_t state) { g.data_state = state; }

void scp_PortConfigure(IoDevice* device, uint8_t transparent) {
  SerialPortConfig c{};
  io_DevGetConfig(device, &c);
  const uint8_t rate = transparent != 0 ? g.config.transparent_rate : g.config.line_rate;
  if (rate <= kRateCodeMax) c.rate = rate;
  c.flow = transparent != 0 ? g.config.transparent_flow : g.config.line_flow;
  c.xon = g.config.xon;
  c.xoff = g.config.xoff;
  io_DevSetConfig(device, &c);
}

// ---- PERS messages ---------------------------------------------------------------------

void scp_OnPersMessage(TaskMessage* m) { g_on_pers_message(m); }

namespace {

void OnPersMessage(TaskMessage* m) {
  const uint16_t id = m->id;
  const bool class1c = id >= 0x1C00 && id <= 0x1FFF;
  const bool class2c = id >= 0x2C00 && id <= 0x2FFF;
  if (!class1c && !class2c) return;

  ScpSession* s = g.session;
  if (id == SCP_MSG_PORT_ACTIVE && !g.port_active) {
    g.port_active = true;
    if (s != nullptr) {
      scp_SendEventReport(0x1F, static_cast<int32_t>(s->start_mode), -1);
      if (s->start_mode == SCP_START_TRANSPARENT) {
        scp_TransparentEnter(s);
      } else if (g.activation_timer == nullptr) {
        g.activation_timer = sys_TimerCreateFn(ActivationExpired);
        sys_TimerStart(g.activation_timer, SCP_ACTIVATION_DELAY_MS);
      }
    }
  }
  if (scp_IsAltSessionActive()) {
    scp_RemoteEvent(m);
    return;
  }
  if (s != nullptr) {
    scp_EventToReport(s, m);
    return;
  }
  scp_ReportsWithoutSession(m, g.last_port);
}

}  // namespace

void scp_PortReassign() {
  io_PortPostAssign(0, SCP_PORT_OWNER, &scp_PortOps);
  g.port_active = false;
  sys_SendEvent(TASK_PERS, SCP_MSG_PORT_ACTIVE, 0);
}

// ---- Receiving -------------------------------------------------------------------------

void scp_RxReadyNotify(uint32_t port) {
  auto* arg = static_cast<uint32_t*>(
      sys_PostCall(TASK_PERS, [](void* a) { scp_ReceiveData(*static_cast<uint32_t*>(a)); }, sizeof(uint32_t)));
  *arg = port;
  sys_PostCommit(TASK_PERS);
}

void scp_ReceiveData(uint32_t) {
  ScpSession* s = g.session;
  if (s == nullptr || s->device == nullptr) return;
  if (!io_PortIsOwnedBy(SCP_PORT_OWNER, static_cast<uint8_t>(s->port))) return;
  if (s->transparent != 0) {
    scp_TransparentReceive(s);
    return;
  }
  if (!g.port_active) {
    ReceiveInactive(s);
    return;
  }
  // One byte per read; the count waiting bounds the pass.
  for (uint16_t waiting = io_DevGetRxCount(s->device); waiting > 0; waiting--) {
    uint8_t c = 0;
    if (io_DevRead(s->device, &c, 1) != 1) break;
    if (s->line_length == 0) {
      if (c == IO_PORT_BOOT_REQUEST) {
        ReleasePort(s);
        return;
      }
      if (IsLetter(c)) {
        s->line[0] = static_cast<char>(c);
        s->line_length = 1;
        break;
      }
      continue;
    }
    if (c == '\r' && LineComplete(s)) {
      LineDone(s);
      if (g.session != s || s->transparent != 0) break;
      continue;
    }
    if (s->line_length < SCP_LINE_MAX) s->line[s->line_length++] = static_cast<char>(c);
  }
  if (g.session == s && s->transparent == 0) ArmReceive(s, g.rx_timeout_ms);
}

// ---- Lines -----------------------------------------------------------------------------

uint32_t scp_LineProcess(ScpSession* s, uint16_t length, const char* line) {
  if (io_IsKilled()) return SCP_RESULT_OK;
  if (length == 0) return SCP_RESULT_FORMAT;
  if (scp_IsAltSessionActive() && line[0] >= 'A' && line[0] <= 'Z') {
    scp_RemoteLine(s, length, line);
    return SCP_RESULT_OK;
  }
  scp_SendIdleMarker(s);
  if (length == 2 && line[0] == 'f') {
    switch (line[1]) {
      case '!':
        s->checksum_tolerant = 0;
        return SCP_RESULT_OK;
      case '*':
        s->checksum_tolerant = 1;
        return SCP_RESULT_OK;
      case '[':
      case ']':
        return SCP_RESULT_OK;
      case 'v': {
        const char* name = sys_InstanceName();
        scp_SendMessage(s, ' ', static_cast<uint16_t>(strnlen(name, 32)), name);
        return SCP_RESULT_OK;
      }
      default:
        break;
    }
  }
  uint32_t given = 0;
  if (length < 2 || !ParseHex2(&line[length - 2], &given)) return SCP_RESULT_CHECKSUM;
  const uint8_t expected = sys_Checksum8(length - 2u, reinterpret_cast<const uint8_t*>(line));
  if (given != expected) {
    if (s->checksum_tolerant == 0) return SCP_RESULT_CHECKSUM;
    char text[3];
    sys_FormatHexByte(expected, text);
    text[2] = '\r';
    WriteRaw(s, text, sizeof text);
  }
  const ScpCommandRow* row = nullptr;
  g.counts.table_searches++;
  for (const ScpCommandRow& r : scp_CommandTable()) {
    if (r.letter == line[0]) {
      row = &r;
      break;
    }
  }
  if (row == nullptr) return SCP_RESULT_UNKNOWN;
  uint32_t declared = 0;
  if (length <= 4 || !ParseHex2(&line[1], &declared) || declared != length - 5u || declared < row->min ||
      declared > row->max) {
    return SCP_RESULT_FORMAT;
  }
  if (row->handler == nullptr) return SCP_RESULT_UNKNOWN;
  const uint32_t result = row->handler(s, static_cast<uint16_t>(declared), &line[3]);
  if (result != SCP_RESULT_OK) {
    g.counts.handlers_refused++;
    return result;
  }
  g.counts.handlers_ok++;
  if (row->idle_marker != 0) scp_SendIdleMarker(s);
  return SCP_RESULT_OK;
}

// ---- Output ----------------------------------------------------------------------------

void scp_WritePort(ScpSession* s, const char* data, uint16_t length) { g_raw_write(s, data, length); }

namespace {
void WritePort(ScpSession* s, const char* data, uint16_t length) {
  if (s == nullptr) return;
  WriteRaw(s, data, length);
}
}  // namespace

uint16_t scp_PortWrite(ScpSession* s, const char* data, uint16_t length) { return g_port_write(s, data, length); }

void scp_SendLineEnd(ScpSession* s) {
  if (s == nullptr) return;
  WriteRaw(s, "\r\n", s->crlf != 0 ? 2 : 1);
}

void scp_SendIdleMarker(ScpSession* s) {
  if (s == nullptr || s->transparent != 0 || scp_IsAltSessionActive()) return;
  WriteRaw(s, ".", 1);
}

void scp_SendMessage(ScpSession* s, char type, uint16_t length, const char* payload) {
  if (s == nullptr || scp_IsAltSessionActive()) return;
  if (length > SCP_FRAME_PAYLOAD_MAX) {
    log_Error(SCP_LOG_FRAME_TOO_LONG, HAL_HERE(), length, static_cast<uint8_t>(type));
    return;
  }
  if (s->no_drop == 0 && s->device != nullptr && io_DevGetTxSpace(s->device) < length + SCP_FRAME_SPACE_EXTRA) return;
  if (s->transparent != 0) {
    for (uint32_t i = 0; i < s->prefix_count; i++) WriteRaw(s, &s->prefix_char, 1);
  }
  const uint32_t size = length + 5u;
  auto* frame = static_cast<char*>(sys_Malloc(size));
  frame[0] = type;
  sys_FormatHexByte(static_cast<uint8_t>(length), &frame[1]);
  if (length != 0) std::memcpy(&frame[3], payload, length);
  sys_FormatHexByte(sys_Checksum8(length + 3u, reinterpret_cast<const uint8_t*>(frame)), &frame[3 + length]);
  WriteRaw(s, frame, static_cast<uint16_t>(size));
  std::memset(frame, 0, size);
  sys_Free(frame);
  scp_SendLineEnd(s);
}

void scp_SendErrorReply(ScpSession* s, uint8_t digit, uint32_t code) {
  if (s == nullptr || scp_IsAltSessionActive()) return;
  char payload[3];
  payload[0] = static_cast<char>('0' + digit % 10);
  sys_Format2Digits(code, &payload[1]);
  scp_SendMessage(s, 'e', sizeof payload, payload);
}

// ---- Test support ----------------------------------------------------------------------

ScpCounts scp_Counts() { return g.counts; }

ScpPortWriteFn scp_PortWriteHookSet(ScpPortWriteFn fn) { return scp_HookSwap(&g_port_write, fn, DeviceWrite); }

ScpRawWriteFn scp_RawWriteHookSet(ScpRawWriteFn fn) { return scp_HookSwap(&g_raw_write, fn, WritePort); }

ScpPersMessageFn scp_PersMessageHookSet(ScpPersMessageFn fn) {
  return scp_HookSwap(&g_on_pers_message, fn, OnPersMessage);
}

ScpModuleState* scp_ModuleStateForTest() {
  static ScpModuleState view;
  view.port_active = &g.port_active;
  view.rx_min = &g.rx_min;
  view.rx_timeout_ms = &g.rx_timeout_ms;
  view.data_state = &g.data_state;
  view.last_port = &g.last_port;
  return &view;
}

ScpSession* scp_TestSessionOpen(uint8_t transparent) {
  if (g.session == nullptr) {
    g.session = static_cast<ScpSession*>(sys_Calloc(1, sizeof(ScpSession)));
    g.session->prefix_count = SCP_PREFIX_COUNT;
    g.session->prefix_char = '+';
    g.session->reports_suppressed = 1;
  }
  g.session->transparent = transparent;
  return g.session;
}

void scp_TestSessionClose() { SessionFree(nullptr); }

void scp_TestReset() {
  g.session = nullptr;  // the earlier machine's heap: dropped, not freed
  g.port_active = false;
  g.last_port = IO_PORT_NONE;
  g.activation_timer = nullptr;
  g.counts = {};
  g.rx_min = 1;
  g.rx_timeout_ms = 0;
  g.data_state = 0;
}
