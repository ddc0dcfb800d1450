#include "drivers/dio.h"

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "drivers/board_bringup.h"
#include "drivers/serial_irq.h"
#include "platform/hal/hal.h"
#include "drivers/dio_test_hooks.h"
#include "platform/kernel/kernel.h"
#include "storage/nv_store.h"

namespace {

constexpr uint32_t kPorts = 4;
constexpr uint32_t kPins = 64;
constexpr uint32_t kReg6 = 0x80000118;

struct PortRegs {
  uint32_t change_enable;
  uint32_t data;
  uint32_t direction;
  uint32_t change_status;
};
constexpr PortRegs kPortRegs[kPorts] = {
    {0x80000180, 0x80000184, 0x80000188, 0x8000018C},
    {0x80000150, 0x80000154, 0x80000158, 0x8000015C},
    {0x80000170, 0x80000174, 0x80000178, 0x8000017C},
    {0x80000160, 0x80000164, 0x80000168, 0x8000016C},
};
constexpr uint16_t kPresetLatch[kPorts] = {0x0040, 0x0001, 0x0000, 0x007F};

struct LineRow {
  uint16_t pin;
  uint16_t aux;
  uint32_t kind;
};
constexpr LineRow kNone = {IO_DIO_NO_PIN, IO_DIO_NO_PIN, IO_DIO_KIND_INPUT};
constexpr LineRow kAux = {IO_DIO_NO_PIN, IO_DIO_NO_PIN, IO_DIO_KIND_AUX_INPUT};
constexpr LineRow kDirected = {IO_DIO_NO_PIN, IO_DIO_NO_PIN, IO_DIO_KIND_DIRECTED};
constexpr LineRow kBoardLines[IO_DIO_LINES] = {
    {2, IO_DIO_NO_PIN, IO_DIO_KIND_INPUT},  // 0
    kNone, kNone, kNone,
    {5, IO_DIO_NO_PIN, IO_DIO_KIND_INPUT},  // 4
    kNone, kNone, kNone, kNone, kNone,
    kAux, kAux, kAux, kAux,                                                       // 10..13
    kDirected, kDirected, kDirected, kDirected, kDirected, kDirected, kDirected,  // 14..20
};

// The board's table; tests may swap rows in to reach the other line kinds.
LineRow g_lines[IO_DIO_LINES] = {
    kBoardLines[0],  kBoardLines[1],  kBoardLines[2],  kBoardLines[3],  kBoardLines[4],  kBoardLines[5],
    kBoardLines[6],  kBoardLines[7],  kBoardLines[8],  kBoardLines[9],  kBoardLines[10], kBoardLines[11],
    kBoardLines[12], kBoardLines[13], kBoardLines[14], kBoardLines[15], kBoardLines[16], kBoardLines[17],
    kBoardLines[18], kBoardLines[19], kBoardLines[20],
};

enum : uint32_t { kFree = 0, kInput = 1, kOutput = 2 };

struct LineState {
  uint32_t active;
  uint32_t mode;
  DioChangeFn fn;
  uint8_t debounce_ms;
  uint32_t debounce_kind;
  SwTimer* timer;
};

struct Shadow {
  uint16_t latch;
  uint16_t change_enable;
  uint16_t direction;
};

Shadow g_shadow[kPorts];
LineState g_line[IO_DIO_LINES];
uint32_t g_last[IO_DIO_LINES];       // last reported levels
uint32_t g_remembered;               // mask of remembered lines
uint32_t g_record[IO_DIO_LINES];     // variable 44: 1 low, 2 high, 0 never

uint16_t Bit(uint32_t pin) { return static_cast<uint16_t>(1u << (pin % 16)); }

enum class Reg { Latch, ChangeEnable, Direction };

// Shadow first, then the whole shadow to the register.
void SetShadowBit(uint32_t pin, Reg reg, bool on) {
  if (pin >= kPins) return;
  const uint32_t port = pin / 16;
  const uint32_t level = kern_InterruptDisable();
  Shadow& s = g_shadow[port];
  uint16_t* v = reg == Reg::Latch ? &s.latch : reg == Reg::ChangeEnable ? &s.change_enable : &s.direction;
  *v = on ? static_cast<uint16_t>(*v | Bit(pin)) : static_cast<uint16_t>(*v & ~Bit(pin));
  const PortRegs& r = kPortRegs[port];
  hal_Write32(reg == Reg::Latch ? r.data : reg == Reg::ChangeEnable ? r.change_enable : r.direction, *v);
  kern_InterruptRestore(level);
}

uint32_t Logical(uint32_t line) {
  const uint32_t raw = io_PinRead(g_lines[line].pin);
  return g_line[line].active == 1 ? raw : raw ^ 1u;
}

void EncodeRecord(uint8_t out[IO_DIO_NV_SIZE]) {
  for (uint32_t i = 0; i < IO_DIO_LINES; i++) {
    out[4 * i] = static_cast<uint8_t>(g_record[i] >> 24);
    out[4 * i + 1] = static_cast<uint8_t>(g_record[i] >> 16);
    out[4 * i + 2] = static_cast<uint8_t>(g_record[i] >> 8);
    out[4 * i + 3] = static_cast<uint8_t>(g_record[i]);
  }
}

void DecodeRecord(const uint8_t in[IO_DIO_NV_SIZE]) {
  for (uint32_t i = 0; i < IO_DIO_LINES; i++) {
    g_record[i] = (uint32_t{in[4 * i]} << 24) | (uint32_t{in[4 * i + 1]} << 16) | (uint32_t{in[4 * i + 2]} << 8) |
                  in[4 * i + 3];
  }
}

void Remember(uint32_t line, uint8_t level) {
  if ((g_remembered & (1u << line)) == 0) return;
  g_record[line] = level != 0 ? 2 : 1;
  uint8_t bytes[IO_DIO_NV_SIZE];
  EncodeRecord(bytes);
  if (nv_BeginUpdate()) {
    nv_Write(IO_DIO_NV_INDEX, bytes, IO_DIO_NV_SIZE);
    nv_EndUpdate(nullptr);
  }
}

// Runs a change call-back with the dispatcher's pseudo context in the cell.
void CallBack(DioChangeFn fn, uint32_t line, uint32_t level, uint32_t context) {
  kern_SchedLock();
  const uint32_t saved = sys_ContextCellGet();
  sys_ContextCellSet(context);
  fn(line, level);
  sys_ContextCellSet(saved);
  kern_SchedUnlock();
}

void OnDebounce(uint32_t* arg) {
  const uint32_t line = *arg;
  if (line >= IO_DIO_LINES) return;
  LineState& s = g_line[line];
  if (s.mode != kInput || s.fn == nullptr) return;
  SetShadowBit(g_lines[line].pin, Reg::ChangeEnable, true);
  const uint32_t level = Logical(line);
  if (s.debounce_kind == IO_DIO_DEBOUNCE_LEVEL) {
    CallBack(s.fn, line, level, SYS_CONTEXT_DIN_DEBOUNCE_A);
  } else if (level != g_last[line]) {
    g_last[line] = level;
    CallBack(s.fn, line, level, SYS_CONTEXT_DIN_DEBOUNCE_B);
  }
}

}  // namespace

uint32_t io_DioConfigureInput(uint8_t line, uint8_t active_level, uint8_t debounce_ms, uint32_t debounce_kind) {
  if (line >= IO_DIO_LINES) return IO_DIO_BAD_LINE;
  const LineRow& row = g_lines[line];
  if (row.pin == IO_DIO_NO_PIN) return IO_DIO_NO_INPUT_PIN;
  LineState& s = g_line[line];
  if (s.mode != kFree) return IO_DIO_CLAIMED;
  if (row.kind == IO_DIO_KIND_OUTPUT) return IO_DIO_NO_INPUT_KIND;
  if (row.kind == IO_DIO_KIND_AUX_INPUT && row.aux == IO_DIO_NO_PIN) return IO_DIO_NO_OUTPUT_PIN;
  s.active = active_level;
  s.mode = kInput;
  s.fn = nullptr;
  s.debounce_ms = debounce_ms;
  s.debounce_kind = debounce_kind;
  if (debounce_ms != 0 && s.timer == nullptr) s.timer = sys_TimerCreateArg(&OnDebounce, line);
  if (row.kind == IO_DIO_KIND_AUX_INPUT) io_PinSet(row.aux);
  if (row.kind == IO_DIO_KIND_DIRECTED) SetShadowBit(row.pin, Reg::Direction, false);
  g_last[line] = Logical(line);
  return IO_DIO_OK;
}

uint32_t io_DioConfigureOutput(uint8_t line, uint8_t active_level) {
  if (line >= IO_DIO_LINES) return IO_DIO_BAD_LINE;
  const LineRow& row = g_lines[line];
  if (row.pin == IO_DIO_NO_PIN) return IO_DIO_NO_OUTPUT_PIN;
  LineState& s = g_line[line];
  if (s.mode == kInput || (s.mode == kOutput && s.active != active_level)) return IO_DIO_CLAIMED;
  if (row.kind == IO_DIO_KIND_INPUT) return IO_DIO_NO_OUTPUT_KIND;
  s.active = active_level;
  s.mode = kOutput;
  if (row.kind == IO_DIO_KIND_DIRECTED) SetShadowBit(row.pin, Reg::Direction, true);
  return IO_DIO_OK;
}

uint32_t io_DioRelease(uint8_t line) {
  if (line >= IO_DIO_LINES) return IO_DIO_BAD_LINE;
  const LineRow& row = g_lines[line];
  LineState& s = g_line[line];
  if (row.pin == IO_DIO_NO_PIN) return s.mode == kOutput ? IO_DIO_NO_OUTPUT_PIN : IO_DIO_NO_INPUT_PIN;
  s.fn = nullptr;
  SetShadowBit(row.pin, Reg::ChangeEnable, false);
  if (s.timer != nullptr) sys_TimerDelete(&s.timer);
  s.mode = kFree;
  if (row.kind == IO_DIO_KIND_AUX_INPUT) io_PinSet(row.aux);
  if (row.kind == IO_DIO_KIND_DIRECTED) SetShadowBit(row.pin, Reg::Direction, false);
  return IO_DIO_OK;
}

uint32_t io_DioSetChangeCallback(uint8_t line, DioChangeFn fn) {
  if (line >= IO_DIO_LINES) return IO_DIO_BAD_LINE;
  if (g_lines[line].pin == IO_DIO_NO_PIN) return IO_DIO_NO_INPUT_PIN;
  LineState& s = g_line[line];
  if (s.mode != kInput) return IO_DIO_NOT_INPUT;
  if (fn == nullptr) return IO_DIO_NO_CALLBACK;
  const uint32_t level = kern_InterruptDisable();
  s.fn = fn;
  kern_InterruptRestore(level);
  SetShadowBit(g_lines[line].pin, Reg::ChangeEnable, true);
  // The serial interrupt hook-up writes the enable register from a shadow
  // that the start has cleared since the port preset enabled the change
  // detector; without this no change call-back would ever run.
  if ((io_SerialIrqShadow() & IO_SERIAL_BIT_DIN) == 0) io_SerialIrqEnable(IO_SERIAL_BIT_DIN);
  return IO_DIO_OK;
}

uint32_t io_DioClearChangeCallback(uint8_t line) {
  if (line >= IO_DIO_LINES) return IO_DIO_BAD_LINE;
  if (g_lines[line].pin == IO_DIO_NO_PIN) return IO_DIO_NO_INPUT_PIN;
  SetShadowBit(g_lines[line].pin, Reg::ChangeEnable, false);
  const uint32_t level = kern_InterruptDisable();
  g_line[line].fn = nullptr;
  kern_InterruptRestore(level);
  return IO_DIO_OK;
}

uint32_t io_DioSetOutput(uint8_t line, uint8_t level) {
  if (line >= IO_DIO_LINES) return IO_DIO_BAD_LINE;
  const LineState& s = g_line[line];
  if (s.mode != kOutput) return IO_DIO_NOT_OUTPUT;
  const bool high = (s.active == 1) == (level != 0);
  SetShadowBit(g_lines[line].pin, Reg::Latch, high);
  Remember(line, level);
  return IO_DIO_OK;
}

uint32_t io_DioGetInput(uint8_t line) { return line < IO_DIO_LINES ? Logical(line) : 0; }

uint32_t io_DioGetOutput(uint8_t line) {
  if (line >= IO_DIO_LINES || g_line[line].mode != kOutput) return 0;
  return io_PinLatch(g_lines[line].pin) == g_line[line].active ? 1 : 0;
}

void io_DioRestoreOutputs(uint32_t mask) {
  if (mask == 0) {
    g_remembered = 0;
    return;
  }
  uint8_t bytes[IO_DIO_NV_SIZE];
  const bool read = nv_Read(IO_DIO_NV_INDEX, bytes, IO_DIO_NV_SIZE);
  if (read) DecodeRecord(bytes);
  for (uint32_t line = 0; line < IO_DIO_LINES; line++) {
    if ((mask & (1u << line)) == 0) continue;
    const uint8_t level = read && g_record[line] == 2 ? 1 : 0;
    const uint32_t result = io_DioSetOutput(static_cast<uint8_t>(line), level);
    if (result != IO_DIO_OK) SYS_FATAL(line, result);
  }
  g_remembered = mask;
}

void io_DioLateInit() {}

void io_DioRegisterPreset() {
  g_remembered = 0;
  io_SerialIrqDisable(IO_SERIAL_BIT_DIN);
  for (uint32_t p = 0; p < kPorts; p++) {
    const uint32_t level = kern_InterruptDisable();
    g_shadow[p] = Shadow{kPresetLatch[p], 0, 0};
    hal_Write32(kPortRegs[p].data, g_shadow[p].latch);
    hal_Write32(kPortRegs[p].change_enable, g_shadow[p].change_enable);
    hal_Write32(kPortRegs[p].direction, g_shadow[p].direction);
    hal_Read32(kPortRegs[p].change_status);
    kern_InterruptRestore(level);
  }
  io_BoardConfigSet(IO_BOARD_CONFIG_DIO_PRESET);
  hal_Read32(kReg6);
  io_SerialIrqEnable(IO_SERIAL_BIT_DIN);
}

void io_DioChangeDsr() {
  uint16_t pending[kPorts];
  for (uint32_t p = 0; p < kPorts; p++) {
    pending[p] = static_cast<uint16_t>(hal_Read32(kPortRegs[p].change_status) & g_shadow[p].change_enable);
  }
  for (uint32_t line = 0; line < IO_DIO_LINES; line++) {
    LineState& s = g_line[line];
    const uint16_t pin = g_lines[line].pin;
    if (s.mode != kInput || s.fn == nullptr || pin >= kPins || (pending[pin / 16] & Bit(pin)) == 0) continue;
    if (s.debounce_ms == 0 || s.timer == nullptr) {
      CallBack(s.fn, line, Logical(line), SYS_CONTEXT_DIN_CHANGE);
    } else if (s.debounce_kind == IO_DIO_DEBOUNCE_TOGGLE) {
      g_last[line] ^= 1u;
      CallBack(s.fn, line, g_last[line], SYS_CONTEXT_DIN_CHANGE);
    } else {
      SetShadowBit(pin, Reg::ChangeEnable, false);
      sys_TimerStart(s.timer, s.debounce_ms);
    }
  }
}

void io_PinMakeOutput(uint32_t pin) { SetShadowBit(pin, Reg::Direction, true); }

void io_PinSet(uint32_t pin) { SetShadowBit(pin, Reg::Latch, true); }
void io_PinClear(uint32_t pin) { SetShadowBit(pin, Reg::Latch, false); }

uint32_t io_IoPin1Get() { return io_PinRead(1); }

uint32_t io_PinRead(uint32_t pin) {
  if (pin >= kPins) return 0;
  return (hal_Read32(kPortRegs[pin / 16].data) & Bit(pin)) != 0 ? 1 : 0;
}

uint32_t io_PinLatch(uint32_t pin) {
  if (pin >= kPins) return 0;
  return (g_shadow[pin / 16].latch & Bit(pin)) != 0 ? 1 : 0;
}

uint32_t io_DioLineFromPinNumber(uint32_t number) {
  if (number >= IO_DIO_PIN_NUMBER_FIRST && number <= 35) return number - IO_DIO_PIN_NUMBER_FIRST;
  if (number != 0 && (number < 36 || number > 39)) log_Error(IO_DIO_LOG_PIN_NUMBER, HAL_HERE(), number, 0);
  return IO_DIO_NO_LINE;
}

uint32_t io_DioPinNumberFromLine(uint32_t line) {
  if (line >= IO_DIO_LINES) log_Error(IO_DIO_LOG_LINE_NUMBER, HAL_HERE(), line, 0);
  return line + IO_DIO_PIN_NUMBER_FIRST;
}

bool io_DioIsLinePinNumber(uint32_t number) {
  if (number < IO_DIO_PIN_NUMBER_FIRST || number > 39) log_Error(IO_DIO_LOG_IS_PIN_NUMBER, HAL_HERE(), number, 0);
  return number >= IO_DIO_PIN_NUMBER_FIRST && number <= 35;
}

void io_DioTestReset() {
  for (Shadow& s : g_shadow) s = Shadow{};
  for (LineState& s : g_line) s = LineState{};
  for (uint32_t& v : g_last) v = 0;
  for (uint32_t& v : g_record) v = 0;
  g_remembered = 0;
  for (uint32_t i = 0; i < IO_DIO_LINES; i++) g_lines[i] = kBoardLines[i];
}

void io_DioTestSetLine(uint32_t line, uint16_t pin, uint16_t aux, uint32_t kind) {
  if (line < IO_DIO_LINES) g_lines[line] = LineRow{pin, aux, kind};
}
