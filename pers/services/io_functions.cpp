#include "pers/services/io_functions.h"

#include <array>
#include <cstring>

#include "calls/datalink/data_link.h"
#include "core/bitfield.h"
#include "core/boot_params.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/node_id.h"
#include "core/post_value.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "drivers/dio.h"
#include "drivers/radio_inhibit.h"
#include "location/areas/area_actions.h"
#include "location/loc_pers_reporting.h"
#include "packet_data/accessory/acc_connection.h"
#include "messages/pers.h"
#include "pers/core/indexed_ops.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "pers/call_service_hooks.h"
#include "pers/core/pers_startup.h"
#include "pers/status/request_gate.h"
#include "pers/status/small_services.h"
#include "pers/services/alert_outputs.h"
#include "pers/services/pers_hub_modes.h"
#include "pers/status/request_services.h"
#include "pers/status/status_event.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_override_flag.h"

namespace {

// ---- State ---------------------------------------------------------------------------

// The last configured output line the board lacks, reported to an attached
// device once the services have started.
struct LackingLine {
  uint8_t present;
  uint8_t value;
  uint8_t reported;
  uint32_t default_value;
  uint32_t line;
};

enum : uint32_t {
  kLedFirst = 0,   // line 14 lit
  kLedSecond = 1,  // line 20 lit
  kLedBoth = 2,    // both lines lit; no step here enters it
};
constexpr uint32_t kLedPinFirst = 14;
constexpr uint32_t kLedPinSecond = 20;

struct State {
  IoLine lines[IO_LINE_COUNT];
  IoFunction functions[IO_FUNCTION_COUNT];
  uint32_t counters[IO_LINE_COUNT];
  PersIoLineHook hook;
  LackingLine lacking;
  uint32_t owned;          // driver lines configured here as outputs (bit = driver line)
  uint32_t kept_word;      // 0x13709 of function 53's line
  SwTimer* toggle_timer;   // created by the first pass that has toggle outputs
  SwStartCount toggle_starts;
  uint32_t led_mode;
  uint8_t led_notice;
  uint8_t report_received;
};
State g;
void DispatchNoticeOwn(const TaskMessage*) {}
void RunNoticeOwn(uint32_t, uint8_t, uint16_t, uint16_t) {}
void DriveNoticeOwn(uint32_t, uint32_t) {}
PersIoDispatchNoticeFn g_dispatch_notice = DispatchNoticeOwn;
IndexedOpHandler g_run_notice = RunNoticeOwn;
PersIoDriveNoticeFn g_drive_notice = DriveNoticeOwn;

bool LineInRange(uint32_t line) { return line >= IO_LINE_FIRST && line <= IO_LINE_LAST; }
// Lines 18..35 are the driver's lines 0..17.
bool OnBoard(uint32_t line) { return LineInRange(line) && io_DioIsLinePinNumber(line); }
uint8_t PinOf(uint32_t line) { return static_cast<uint8_t>(io_DioLineFromPinNumber(line)); }
IoLine& LineRecord(uint32_t line) { return g.lines[line - IO_LINE_FIRST]; }

// Functions whose changes the user interface shows (0x1C9B).
bool Reported(uint32_t function) { return (function >= 13 && function <= 16) || function == 48 || function == 49; }

// ---- Messages ------------------------------------------------------------------------

void PutHead(uint8_t* b, uint32_t size, uint16_t id) {
  *reinterpret_cast<TaskMessage*>(b) = {static_cast<uint16_t>(size), id, 0};
}

// The address of the reports for the user interface: 6, 1, node, port.
void PutReportAddress(uint8_t* b) {
  b[8] = 6;
  b[9] = 1;
  b[10] = sys_LocalNodeId();
  b[11] = sys_LocalPortId();
}

void SendOperation(const IoLine& l, bool active) {
  alignas(8) uint8_t b[PERS_IO_OPERATION_BYTES] = {};
  PutHead(b, sizeof b, PERS_MSG_IO_OPERATION);
  sys_PutBe32(b + 8, l.operation);
  b[12] = active ? 1 : 0;
  sys_PutBe16(b + 14, l.argument1);
  sys_PutBe16(b + 16, l.argument2);
  sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(b));
}

void SendFunctionReport(uint32_t function, uint8_t explicit_set, uint8_t argument, uint8_t set_flag) {
  const IoFunction& f = g.functions[function];
  alignas(8) uint8_t b[PERS_IO_FUNCTION_REPORT_BYTES] = {};
  PutHead(b, sizeof b, PERS_MSG_IO_FUNCTION_REPORT);
  PutReportAddress(b);
  sys_PutBe32(b + PERS_IO_REPORT_AT_FUNCTION, function);
  b[PERS_IO_REPORT_AT_EXPLICIT] = explicit_set;
  b[PERS_IO_REPORT_AT_STATE] = static_cast<uint8_t>(f.state);
  b[PERS_IO_REPORT_AT_ARGUMENT] = argument;
  b[PERS_IO_REPORT_AT_SET] = set_flag;
  std::memcpy(b + PERS_IO_REPORT_AT_NAME, f.name, IO_FUNCTION_NAME_CHARS);
  b[PERS_IO_REPORT_AT_NAME_LENGTH] = static_cast<uint8_t>(strnlen(f.name, IO_FUNCTION_NAME_CHARS));
  sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(b));
}

void SendLackingValue(uint32_t line, uint32_t value) {
  alignas(8) uint8_t b[PERS_IO_LACKING_VALUE_BYTES] = {};
  PutHead(b, sizeof b, PERS_MSG_IO_LACKING_VALUE);
  PutReportAddress(b);
  sys_PutBe32(b + PERS_IO_LINE_AT_LINE, line);
  b[PERS_IO_VALUE_AT_VALUE] = static_cast<uint8_t>(value);
  sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(b));
}

void SendLackingLine(const LackingLine& r) {
  alignas(8) uint8_t b[PERS_IO_LACKING_LINE_BYTES] = {};
  PutHead(b, sizeof b, PERS_MSG_IO_LACKING_LINE);
  PutReportAddress(b);
  sys_PutBe32(b + PERS_IO_LINE_AT_LINE, r.line);
  sys_PutBe32(b + PERS_IO_LINE_AT_DEFAULT, r.default_value);
  sys_PutBe32(b + PERS_IO_LINE_AT_OPERATION, 1);
  sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(b));
}

void SendLedPairNotice(uint32_t value) {
  alignas(8) uint8_t b[PERS_LED_PAIR_NOTICE_BYTES] = {};
  PutHead(b, sizeof b, PERS_MSG_LED_PAIR_NOTICE);
  b[8] = b[10] = sys_LocalNodeId();
  b[9] = b[11] = 2;
  sys_PutBe32(b + 12, 1);
  b[16] = g.led_notice;
  b[17] = static_cast<uint8_t>(value);
  sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(b));
}

// ---- Lines ---------------------------------------------------------------------------

// Drives a logical output line: a line the board lacks goes to the
// lacking-line report; a board line is driven only when this module
// configured it, so a line another driver owns is never touched.
void DriveLine(uint32_t line, uint32_t state) {
  if (!LineInRange(line)) {
    log_Error(PERS_LOG_IO_LINE, HAL_HERE(), line, 0);
    return;
  }
  if (!OnBoard(line)) {
    pers_IoVirtualLineReport(line, state);
    return;
  }
  const uint8_t pin = PinOf(line);
  if ((g.owned >> pin & 1u) != 0) (void)io_DioSetOutput(pin, static_cast<uint8_t>(state));
}

void LineMirror(uint32_t line, uint32_t value) {
  const uint32_t mirror = LineRecord(line).mirror;
  if (mirror != 0) DriveLine(mirror, value);
}

// 0x2003 for the line's operation, then one counted change.
void LineOperationPost(uint32_t line, bool active) {
  const IoLine& l = LineRecord(line);
  if (l.configured == 0) return;
  SendOperation(l, active);
  pers_IoLineChanged(line);
}

void InputChanged(uint32_t line, bool active) {
  LineMirror(line, active ? 1 : 0);
  LineOperationPost(line, active);
}

struct PinChange {
  uint32_t pin;
  uint32_t level;
};

void PinChangedPosted(void* args) {
  const PinChange c = sys_ValueOf<PinChange>(args);
  pers_IoPinChanged(c.pin, c.level);
}

// The driver's change call-back: a serial-block deferred routine or a
// debounce timer, never the PERS task, so it only posts.
void OnPinChange(uint32_t pin, uint32_t level) { sys_PostValue(TASK_PERS, PinChangedPosted, PinChange{pin, level}); }

void HookPosted(void* args) { g.hook = sys_ValueOf<PersIoLineHook>(args); }

// Operations the start-up refresh leaves alone: their handlers act on edges
// (forwarded actions, held inputs, the selector, link control), not levels.
bool RefreshSkips(uint32_t op) {
  switch (op) {
    case 0: case 3: case 5: case 18: case 19: case 41: case 43:
      return true;
    case 1: case 2:
      return sys_BootModeIsM() != 0 || pers_EmergencyInputActive();
    case 4:
      return pers_EmergencyInputActive();
    default:
      return op >= 23 && op <= 29;
  }
}

// ---- Output configuration -------------------------------------------------------------

uint32_t ReadField(uint32_t id, uint16_t record, uint32_t width) {
  return db_ReadField(nullptr, id, record, 0, width, 0, 0);
}

void ConfigureInput(uint16_t record, uint32_t line) {
  const uint32_t op = ReadField(IO_FIELD_ROLE, record, 16);
  if (op >= PERS_INDEXED_OPS) {
    log_Error(PERS_LOG_IO_OPERATION, HAL_HERE(), op, record);
    return;
  }
  IoLine& l = LineRecord(line);
  if (l.configured != 0) {
    log_Error(PERS_LOG_IO_LINE_TWICE, HAL_HERE(), line, op);
    return;
  }
  uint32_t mirror = ReadField(IO_FIELD_MIRROR, record, 16);
  if (mirror != 0 && !LineInRange(mirror)) {
    log_Error(PERS_LOG_IO_LINE, HAL_HERE(), mirror, record);
    mirror = 0;
  }
  // A board line must be claimed first; a refused claim (another driver's
  // line, code 3; no pin, code 7) leaves the line without an input. A line
  // the board lacks takes its changes from 0x1C9F.
  if (OnBoard(line)) {
    const uint8_t level = ReadField(IO_FIELD_LEVEL, record, 16) != 0 ? 1 : 0;
    const uint32_t result = io_DioConfigureInput(PinOf(line), level, IO_INPUT_DEBOUNCE_MS, IO_DIO_DEBOUNCE_LEVEL);
    if (result != IO_DIO_OK) {
      log_Error(PERS_LOG_IO_CLAIM, HAL_HERE(), line, result);
      return;
    }
  }
  l = IoLine{1, op, static_cast<uint16_t>(ReadField(IO_FIELD_ARGUMENT_1, record, 16)),
             static_cast<uint16_t>(ReadField(IO_FIELD_ARGUMENT_2, record, 16)), mirror};
}

// One output record. configured: the lines this pass has configured already
// (bit = line - 18); toggles: the driver lines of toggle functions.
void ConfigureOutput(uint16_t record, uint32_t line, uint32_t* configured, uint32_t* toggles) {
  const uint32_t function = ReadField(IO_FIELD_ROLE, record, 16);
  if (function >= IO_FUNCTION_COUNT) {
    log_Error(PERS_LOG_IO_FUNCTION, HAL_HERE(), function, record);
    return;
  }
  IoFunction& f = g.functions[function];
  if (f.line == 0) {
    f.line = line;
  } else if (f.second_line == 0) {
    f.second_line = line;
  } else {
    log_Error(PERS_LOG_IO_LINE_TWICE, HAL_HERE(), line, function);
    return;
  }
  f.type = ReadField(IO_FIELD_TOGGLE, record, 1) != 0 ? IO_TYPE_TOGGLE : IO_TYPE_SET;
  const uint32_t profile = ReadField(IO_FIELD_PROFILE, record, 32);
  for (IoFunction& other : g.functions)
    if (other.line == line) other.profile = profile;
  f.profile = profile;
  if (function == 53) g.kept_word = ReadField(IO_FIELD_KEPT_WORD, record, 32);
  const uint32_t level = ReadField(IO_FIELD_LEVEL, record, 16);
  if (!OnBoard(line)) {
    g.lacking = LackingLine{1, 0, 0, level, line};
    return;
  }
  const uint8_t pin = PinOf(line);
  const uint32_t bit = 1u << (line - IO_LINE_FIRST);
  if ((*configured & bit) == 0) {
    // Once per pass: a second record for the line (with another default)
    // would be refused by the driver as claimed.
    *configured |= bit;
    const uint32_t result = io_DioConfigureOutput(pin, level != 0 ? 1 : 0);
    if (result == IO_DIO_OK) {
      g.owned |= 1u << pin;
      if (f.type != IO_TYPE_TOGGLE) (void)io_DioSetOutput(pin, 0);
    } else if (result != IO_DIO_NO_OUTPUT_PIN) {
      // Another driver's line, an input-only line: logged, and the radio
      // still starts so that it can be reprogrammed.
      log_Error(PERS_LOG_IO_CLAIM, HAL_HERE(), line, result);
    }
  }
  if (f.type == IO_TYPE_TOGGLE && (g.owned >> pin & 1u) != 0) *toggles |= 1u << pin;
}

void ToggleTakeOverPosted(void* args) {
  if (sys_StartCountCurrent(&g.toggle_starts, sys_ValueOf<uint32_t>(args))) pers_IoTogglePoll();
}

void ToggleTimerExpired() {
  sys_PostValue(TASK_PERS, ToggleTakeOverPosted, sys_StartCountNow(&g.toggle_starts));
}

void LinkDrivePosted(void* args) {
  const LinkIoRecord r = sys_ValueOf<LinkIoRecord>(args);
  pers_IoFunctionDrive(r.function, r.on);
}

// ---- Dispatch ------------------------------------------------------------------------

// Who may run an operation while the radio is inhibited or killed, or while
// the codeplug's override flag is set.
enum class OpGate : uint8_t {
  kAlways,
  kUnlessInhibited,
  kUnlessKilled,
  kUnlessOverrideOrInhibited,
  kUnlessOverrideOrKilled,
};

constexpr std::array<OpGate, PERS_INDEXED_OPS> MakeGates() {
  std::array<OpGate, PERS_INDEXED_OPS> gates{};
  for (OpGate& gate : gates) gate = OpGate::kUnlessOverrideOrKilled;
  gates[1] = gates[2] = OpGate::kAlways;
  gates[4] = gates[34] = gates[35] = OpGate::kUnlessInhibited;
  gates[33] = OpGate::kUnlessKilled;
  for (uint32_t op : {3u, 5u, 18u, 19u, 40u, 43u}) gates[op] = OpGate::kUnlessOverrideOrInhibited;
  return gates;
}
constexpr std::array<OpGate, PERS_INDEXED_OPS> kGates = MakeGates();
static_assert(kGates.size() == PERS_INDEXED_OPS);
static_assert(kGates[1] == OpGate::kAlways && kGates[2] == OpGate::kAlways && kGates[4] == OpGate::kUnlessInhibited &&
              kGates[33] == OpGate::kUnlessKilled && kGates[43] == OpGate::kUnlessOverrideOrInhibited &&
              kGates[0] == OpGate::kUnlessOverrideOrKilled && kGates[63] == OpGate::kUnlessOverrideOrKilled);

bool OperationAllowed(uint32_t op) {
  switch (kGates[op]) {
    case OpGate::kAlways:
      return true;
    case OpGate::kUnlessInhibited:
      return !io_IsInhibited();
    case OpGate::kUnlessKilled:
      return !io_IsKilled();
    case OpGate::kUnlessOverrideOrInhibited:
      return cfg_GetOverrideFlag() == 0 && !io_IsInhibited();
    case OpGate::kUnlessOverrideOrKilled:
      return cfg_GetOverrideFlag() == 0 && !io_IsKilled();
  }
  return false;
}

void RunOperation(const uint8_t* b) {
  const uint32_t op = sys_GetBe32(b + 8);
  if (op >= PERS_INDEXED_OPS) {
    log_Error(PERS_LOG_IO_OPERATION, HAL_HERE(), op, 0);
    return;
  }
  if (!OperationAllowed(op)) return;
  g_run_notice(op, b[12], sys_GetBe16(b + 14), sys_GetBe16(b + 16));
  IndexedOpTable[op](op, b[12], sys_GetBe16(b + 14), sys_GetBe16(b + 16));
  pers_ActivityNotice(op == 4 && pers_EmergencyInputAltAction() ? 2 : 1);
}

void FunctionByMessage(const uint8_t* b) {
  if (cfg_GetOverrideFlag() != 0) return;
  const uint32_t function = sys_GetBe32(b + 16);
  if (function >= IO_FUNCTION_COUNT) {
    // From another task or node: logged and dropped; only an internal
    // caller's bad number traps.
    log_Error(PERS_LOG_IO_FUNCTION, HAL_HERE(), function, 0);
    return;
  }
  const uint32_t value = b[20];
  const uint32_t kind = sys_GetBe32(b + 24);
  const uint32_t argument = b[28];
  const bool toggle = g.functions[function].type == IO_TYPE_TOGGLE;
  if (b[12] == 1) {
    if (!toggle || !Reported(function)) {
      pers_IoFunctionSetEx(function, value, 0, argument);
    } else if (kind == 3) {
      pers_IoFunctionSetEx(function, value, 1, argument);
    }
    return;
  }
  if (b[12] != 0) return;
  if (!toggle) {
    pers_IoFunctionSetEx(function, value, 0, argument);
  } else if (kind == 0 || kind == 3) {
    pers_IoFunctionSetEx(function, value, kind == 3 ? 1 : 0, argument);
  } else if (kind == 2) {
    SendFunctionReport(function, 1, static_cast<uint8_t>(argument), 0);
  }
}

// ---- Event outputs -------------------------------------------------------------------

void Set(uint32_t function, uint32_t value) { pers_IoFunctionSetEx(function, value, 0, 0); }

// The LED pair shows one of its two lines; they are driven only when this
// module configured them as outputs.
void DriveLed(uint32_t pin, uint32_t level) {
  if ((g.owned >> pin & 1u) != 0) (void)io_DioSetOutput(static_cast<uint8_t>(pin), static_cast<uint8_t>(level));
}

// Line 20 goes dark before line 14 lights, whether the pair leaves the
// second line (mode 1) or both (mode 2).
void LedPairFirst() {
  DriveLed(kLedPinSecond, 0);
  DriveLed(kLedPinFirst, 1);
  g.led_mode = kLedFirst;
}

void LedPairSecond() {
  DriveLed(kLedPinFirst, 0);
  DriveLed(kLedPinSecond, 1);
  g.led_mode = kLedSecond;
}

uint32_t Word(const uint8_t* b, uint32_t at) { return sys_GetBe32(b + at); }

void On1C0B(const uint8_t* b) {
  const uint32_t kind = Word(b, 12);
  if (kind == 2 || kind == 3) Set(3, Word(b, 20) == 1 ? 1 : 0);
}

void On1C0F(const uint8_t* b) {
  if (!pers_IsRunning()) return;
  const uint32_t kind = Word(b, 12);
  if (kind == 1 && Word(b, 16) == 5) Set(21, 0);
  if (kind == 2) Set(21, 1);
}

void On1C5C(const uint8_t* b) {
  const uint32_t category = Word(b, 12), code = Word(b, 16);
  uint32_t function;
  switch (category) {
    case 1:
      function = 23;
      break;
    case 10:
      if (b[20] == 3) return;
      function = 9;
      break;
    case 21:
      function = 51;
      break;
    default:
      return;
  }
  if (code > 1) {
    log_Error(PERS_LOG_IO_CATEGORY_CODE, HAL_HERE(), category, code);
    return;
  }
  Set(function, code == 0 ? 1 : 0);
}

void On1C72(const uint8_t* b) {
  const uint32_t v = Word(b, 16);
  if (v <= 1) Set(24, v);
}

void On1C86(const uint8_t* b) {
  if (Word(b, 12) != 0) return;
  const uint32_t v = Word(b, 20);
  if (v == 1 || v == 2) Set(6, v - 1);
}

void On2C36(const uint8_t*) { Set(1, 1); }
void On2C37(const uint8_t*) {
  Set(1, 0);
  Set(10, 0);
}
void On2C3C(const uint8_t*) {
  Set(50, 1);
  if (g.led_notice != 0) LedPairFirst();
}
void On2C3D(const uint8_t*) {
  Set(50, 0);
  if (g.led_notice != 0) LedPairSecond();
}
void On2C43(const uint8_t*) { Set(23, 1); }
void On2C44(const uint8_t*) { Set(23, 0); }
void On2C50(const uint8_t*) { Set(10, 1); }
void On2C51(const uint8_t*) { Set(10, 0); }
void On2C52(const uint8_t*) { Set(8, 1); }
void On2C53(const uint8_t*) { Set(8, 0); }

struct EventOutputRow {
  uint16_t id;
  uint16_t bytes;  // the message must hold these (head included)
  void (*fn)(const uint8_t* b);
};
//   id      condition                              function, value
//   0x1C0B  word 12 is 2 or 3                      3, word 20 == 1
//   0x1C0F  PERS running: kind 1 code 5 / kind 2   21, 0 / 1
//   0x1C5C  category 1 / 10 (byte 20 not 3) / 21,  23 / 9 / 51, 1 for code 0,
//           code 0 or 1 (others logged)            0 for code 1
//   0x1C72  word 16 is 0 / 1                       24, 0 / 1
//   0x1C86  word 12 is 0; word 20 is 1 / 2         6, 0 / 1
//   0x2C36 / 0x2C37                                1, 1 / 1, 0 and 10, 0
//   0x2C3C / 0x2C3D                                50, 1 / 0; the LED pair's first / second
//   0x2C43 / 0x2C44, 0x2C50 / 0x2C51, 0x2C52 / 0x2C53   23, 10, 8: 1 / 0
constexpr EventOutputRow kEventOutputs[] = {
    {0x1C0B, 24, On1C0B}, {0x1C0F, 20, On1C0F}, {0x1C5C, 24, On1C5C}, {0x1C72, 20, On1C72},
    {0x1C86, 24, On1C86}, {MSG_ID_RADIO_STATUS_ON, 8, On2C36},  {MSG_ID_RADIO_STATUS_OFF, 8, On2C37},  {0x2C3C, 8, On2C3C},
    {0x2C3D, 8, On2C3D},  {MSG_ID_ALERT_HELD_ON, 8, On2C43},  {MSG_ID_ALERT_MODE_LEFT, 8, On2C44},  {0x2C50, 8, On2C50},
    {0x2C51, 8, On2C51},  {0x2C52, 8, On2C52},  {0x2C53, 8, On2C53},
};
constexpr bool EventOutputsSorted() {
  for (size_t i = 1; i < sizeof kEventOutputs / sizeof kEventOutputs[0]; i++)
    if (kEventOutputs[i - 1].id >= kEventOutputs[i].id) return false;
  return true;
}
static_assert(sizeof kEventOutputs / sizeof kEventOutputs[0] == 15);
static_assert(EventOutputsSorted(), "one row per id, ascending");

}  // namespace

// ---- Dispatch ------------------------------------------------------------------------

void pers_IndexedOpDispatch(TaskMessage* m) {
  g_dispatch_notice(m);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(m);
  switch (m->id) {
    case PERS_MSG_IO_LINE_SET: {
      if (!pers_MessageHas(m, 20)) return;
      const uint32_t line = sys_GetBe32(b + 12);
      if (!LineInRange(line)) {
        log_Error(PERS_LOG_IO_LINE, HAL_HERE(), line, 0);
        return;
      }
      pers_IoLineSet(line, sys_GetBe32(b + 16) == 1);
      return;
    }
    case PERS_MSG_IO_OPERATION:
      if (pers_MessageHas(m, PERS_IO_OPERATION_BYTES)) RunOperation(b);
      return;
    case PERS_MSG_IO_FUNCTION_SET:
      if (pers_MessageHas(m, 29)) FunctionByMessage(b);
      return;
    case PERS_MSG_SELECTOR_HOLD: {
      if (!pers_MessageHas(m, 20)) return;
      const uint32_t hold = sys_GetBe32(b + 16);
      if (hold <= 1) pers_SelectorHoldSet(static_cast<uint8_t>(hold));
      return;
    }
    case PERS_MSG_PACKET_SERVICE_B: {
      if (!pers_MessageHas(m, 9)) return;
      const uint16_t value = b[8];
      pd_AccConnRequestPost(&value);
      return;
    }
    case PERS_MSG_PACKET_SERVICE_A:
      pd_AccRestartCommandPost();
      return;
    default:
      pers_IoEventOutputs(m);
  }
}

void pers_IoEventOutputs(TaskMessage* m) {
  for (const EventOutputRow& r : kEventOutputs) {
    if (r.id != m->id) continue;
    if (pers_MessageHas(m, r.bytes)) r.fn(reinterpret_cast<const uint8_t*>(m));
    return;
  }
}

// ---- Functions -----------------------------------------------------------------------

void pers_IoFunctionSetEx(uint32_t function, uint32_t value, uint32_t explicit_set, uint32_t argument) {
  if (function >= IO_FUNCTION_COUNT) {
    log_Error(PERS_LOG_IO_FUNCTION, HAL_HERE(), function, 0);
    SYS_FATAL(function, value);
  }
  // The location module calls in from its own task.
  KernSchedLockGuard lock;
  IoFunction& f = g.functions[function];
  if (f.type > IO_TYPE_TOGGLE) log_Error(PERS_LOG_IO_TYPE, HAL_HERE(), function, f.type);
  if (f.line == 0) return;
  const uint32_t old = f.state;
  uint8_t set_flag = 0;
  if (explicit_set == 0) {
    f.state = value;
  } else if (f.type != IO_TYPE_TOGGLE) {
    f.state = value;
    set_flag = 1;
  } else if (value == 1) {
    f.state = old ^ 1u;
  }
  if (!LineInRange(f.line) || f.state > 1) {
    log_Error(PERS_LOG_IO_STATE, HAL_HERE(), function, f.state);
    f.state = old;
    return;
  }
  if (f.second_line != 0) DriveLine(f.second_line, f.state);
  if (OnBoard(f.line)) {
    DriveLine(f.line, f.state);
    if (function >= 26 && function <= 28) pers_PostHookEvent(f.state, function);
  } else {
    pers_IoVirtualLineReport(f.line, f.state);
  }
  if (f.state == old) return;
  if (Reported(function))
    SendFunctionReport(function, explicit_set != 0 ? 1 : 0, static_cast<uint8_t>(argument), set_flag);
  pers_IoLineChanged(f.line);
}

void pers_IoFunctionDrive(uint32_t function, uint32_t value) {
  g_drive_notice(function, value);
  pers_IoFunctionSetEx(function, value, 0, 0);
}

uint32_t pers_IoFunctionLine(uint32_t function) {
  return function < IO_FUNCTION_COUNT ? g.functions[function].line : 0;
}

bool pers_IoLineFind(uint32_t operation, uint32_t* line, uint16_t* argument1) {
  for (uint32_t i = 0; i < IO_LINE_COUNT; i++) {
    const IoLine& l = g.lines[i];
    if (l.configured == 0 || l.operation != operation) continue;
    if (line != nullptr) *line = IO_LINE_FIRST + i;
    if (argument1 != nullptr) *argument1 = l.argument1;
    return true;
  }
  return false;
}

// ---- Counters and hook ---------------------------------------------------------------

void pers_IoLineHookPost(PersIoLineHook hook) { sys_PostValue(TASK_PERS, HookPosted, hook); }

uint32_t pers_IoLineCount(uint32_t line) {
  if (!LineInRange(line)) {
    log_Error(PERS_LOG_IO_LINE, HAL_HERE(), line, 0);
    return 0;
  }
  return g.counters[line - IO_LINE_FIRST];
}

void pers_IoLineCountersClear() {
  for (uint32_t& c : g.counters) c = 0;
  g.hook = nullptr;
}

void pers_IoLineChanged(uint32_t line) {
  if (!LineInRange(line)) {
    log_Error(PERS_LOG_IO_LINE, HAL_HERE(), line, 0);
    return;
  }
  g.counters[line - IO_LINE_FIRST]++;
  if (g.hook != nullptr) g.hook();
}

// ---- Start-up ------------------------------------------------------------------------

void pers_IoLinesClear() {
  for (IoLine& l : g.lines) l = IoLine{};
}

void pers_IoOutputsConfigure() {
  for (IoFunction& f : g.functions) f = IoFunction{};
  g.lacking = LackingLine{};
  g.kept_word = 0;
  uint32_t configured = 0, toggles = 0;
  const uint16_t records = db_IsInstanceOpen(1) ? db_GetRecordCount(nullptr, IO_FIELD_RECORDS) : 0;
  for (uint16_t r = 0; r < records; r++) {
    const uint32_t direction = ReadField(IO_FIELD_DIRECTION, r, 16);
    if (direction == IO_DIRECTION_UNUSED) continue;
    const uint32_t line = ReadField(IO_FIELD_LINE, r, 16);
    if (!LineInRange(line)) {
      log_Error(PERS_LOG_IO_LINE, HAL_HERE(), line, r);
      continue;
    }
    if (direction == IO_DIRECTION_OUTPUT) {
      ConfigureOutput(r, line, &configured, &toggles);
    } else if (direction == IO_DIRECTION_INPUT) {
      ConfigureInput(r, line);
    } else {
      log_Error(PERS_LOG_IO_DIRECTION, HAL_HERE(), r, direction);
    }
  }
  // Toggle outputs keep their level across a restart: the driver drives them
  // back now and the functions take them over a second later.
  io_DioRestoreOutputs(toggles);
  if (toggles != 0) {
    if (g.toggle_timer == nullptr) g.toggle_timer = sys_TimerCreate(ToggleTimerExpired);
    sys_StartCountBump(&g.toggle_starts);
    sys_TimerStart(g.toggle_timer, IO_TOGGLE_TAKEOVER_MS);
  }
  link_IoHookSet(pers_IoLinkHook);
  loc_OutputFunctionSet(pers_IoFunctionSetFromRecord);
}

void pers_IoLinkHook(const LinkIoRecord* record) { sys_PostValue(TASK_PERS, LinkDrivePosted, *record); }

void pers_IoFunctionSetFromRecord(const LocIoRecord* record) {
  pers_IoFunctionSetEx(record->function, record->value, 0, 0);
}

void pers_IoTogglePoll() {
  for (uint32_t function = 0; function < IO_FUNCTION_COUNT; function++) {
    const IoFunction& f = g.functions[function];
    if (f.type != IO_TYPE_TOGGLE || !OnBoard(f.line)) continue;
    const uint8_t pin = PinOf(f.line);
    if ((g.owned >> pin & 1u) == 0 || io_DioGetOutput(pin) != 1) continue;
    if (Reported(function)) {
      pers_IoFunctionSetEx(function, 1, 1, 1);
    } else {
      pers_IoFunctionSetEx(function, 1, 0, 0);
    }
  }
}

void pers_IoFunctionsRefresh() {
  pers_IoUnassignedReport();
  pers_IoLinesRefresh();
  for (uint32_t line = IO_LINE_FIRST; line <= IO_LINE_LAST; line++) {
    if (LineRecord(line).configured == 0 || !OnBoard(line)) continue;
    // The line was claimed as our input at configuration; a refusal now is
    // a broken promise of the driver.
    const uint32_t result = io_DioSetChangeCallback(PinOf(line), OnPinChange);
    if (result != IO_DIO_OK) SYS_FATAL(line, result);
  }
  pers_AlertsRestore();
}

void pers_IoLinesRefresh() {
  for (uint32_t line = IO_LINE_FIRST; line <= IO_LINE_LAST; line++) {
    const IoLine& l = LineRecord(line);
    if (l.configured == 0 || !OnBoard(line)) continue;
    const bool active = io_DioGetInput(PinOf(line)) == 1;
    LineMirror(line, active ? 1 : 0);
    if (!RefreshSkips(l.operation)) LineOperationPost(line, active);
  }
}

void pers_IoFunctionsStart() {
  if (pers_GetMode() != PERS_MODE_RADIO) return;
  uint32_t line = 0;
  if (!pers_IoLineFind(23, &line, nullptr) || !OnBoard(line)) return;
  LineOperationPost(line, io_DioGetInput(PinOf(line)) == 1);
}

// ---- Inputs --------------------------------------------------------------------------

void pers_IoPinChanged(uint32_t pin, uint32_t value) {
  const uint32_t line = pin + IO_LINE_FIRST;
  if (!LineInRange(line)) {
    log_Error(PERS_LOG_IO_LINE, HAL_HERE(), line, 0);
    return;
  }
  InputChanged(line, value == 1);
}

void pers_IoLineSet(uint32_t line, bool active) {
  if (!LineInRange(line)) {
    log_Error(PERS_LOG_IO_LINE, HAL_HERE(), line, 0);
    return;
  }
  if (LineRecord(line).configured == 0) {
    log_Error(PERS_LOG_IO_NOT_INPUT, HAL_HERE(), line, 0);
    return;
  }
  InputChanged(line, active);
}

// ---- Lacking line --------------------------------------------------------------------

void pers_IoUnassignedReport() {
  LackingLine& r = g.lacking;
  if (r.present == 0) return;
  r.reported = 1;
  SendLackingLine(r);
  SendLackingValue(r.line, r.value);
}

void pers_IoVirtualLineReport(uint32_t line, uint32_t value) {
  g.lacking.value = static_cast<uint8_t>(value);
  if (g.lacking.reported != 0) SendLackingValue(line, value);
}

// ---- LED pair ------------------------------------------------------------------------

void pers_IoLedPairToggle(uint32_t value) {
  g.led_notice ^= 1u;
  SendLedPairNotice(value);
}

void pers_IoFunctionSet(uint32_t on, uint32_t value) {
  if ((on != 0) != (g.led_notice != 0)) pers_IoLedPairToggle(value);
}

void pers_IoFunctionReport() { g.report_received = 1; }

// ---- Tests ---------------------------------------------------------------------------

const IoFunction* pers_IoFunctionOf(uint32_t function) {
  return function < IO_FUNCTION_COUNT ? &g.functions[function] : nullptr;
}
const IoLine* pers_IoLineOf(uint32_t line) { return LineInRange(line) ? &LineRecord(line) : nullptr; }
uint32_t pers_IoKeptWord() { return g.kept_word; }
uint32_t pers_IoLedPairMode() { return g.led_mode; }
bool pers_IoLedPairNotice() { return g.led_notice != 0; }
bool pers_IoReportReceived() { return g.report_received != 0; }
PersIoDispatchNoticeFn pers_IndexedOpDispatchNoticeTestSet(PersIoDispatchNoticeFn fn) {
  return sys_HookSet(g_dispatch_notice, fn, DispatchNoticeOwn);
}
IndexedOpHandler pers_IndexedOpRunNoticeTestSet(IndexedOpHandler fn) {
  return sys_HookSet(g_run_notice, fn, RunNoticeOwn);
}
PersIoDriveNoticeFn pers_IoFunctionDriveNoticeTestSet(PersIoDriveNoticeFn fn) {
  return sys_HookSet(g_drive_notice, fn, DriveNoticeOwn);
}
// The dispatch notice stays: a test puts it in before the PERS start-up it
// resets.
void pers_IoFunctionsTestReset() {
  g = State{};
  g_run_notice = RunNoticeOwn;
  g_drive_notice = DriveNoticeOwn;
}
