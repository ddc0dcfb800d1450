#include "drivers/logical_inputs.h"

#include "core/fault_log.h"
#include "core/msg.h"
#include "core/task.h"
#include "drivers/accessory.h"
#include "drivers/dio.h"
#include "drivers/io_expander.h"
#include "drivers/position_selector.h"
#include "drivers/logical_inputs_test_hooks.h"
#include "drivers/volume_knob.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint32_t kNone = 0;

struct InputRow {
  uint32_t mask;
  uint8_t code;
  uint8_t sets;
};

constexpr InputRow kInputs[IO_INPUTS] = {
    {kNone, 255, 0xF},        {0x20, 40, 0x5},          {0x40, 30, 0x5},       {0x80, 31, 0x5},
    {0x100, 32, 0x5},         {0x200, 33, 0x5},         {0x400, 34, 0x5},      {0x800, 35, 0x5},
    {0x1000, 36, 0x5},        {0x2000, 37, 0x5},        {0x4000, 38, 0x5},     {0x100000, 39, 0x5},
    {0x200000, 41, 0x5},      {0x10000, 12, 0x7},       {0x20000, 13, 0x7},    {0x40000, 14, 0x7},
    {0x80000, 15, 0x7},       {0x2, 16, 0xF},           {0x4, 17, 0xF},        {0x8, 18, 0xF},
    {0x10, 19, 0xF},          {0x20000000, 20, 0xF},    {0x40000000, 21, 0xF}, {0x1, 25, 0xF},
    {kNone, 61, 0xF},         {kNone, 50, 0xF},         {0x8000000, 2, 0xF},   {0x10000000, 1, 0xF},
    {kNone, 70, 0xF},         {kNone, 71, 0xF},
};

struct Inputs {
  bool initialised;
  uint32_t bitmap;
  InputChangeFn callback;
  InputHookFn hook;
  bool monitor;
  InputChangeFn saved_callback;
  SelectorFn saved_selector;
};

Inputs g_in;
KernMutex g_mutex;

struct Change {
  uint32_t mask;
  uint32_t value;
};

uint32_t LineWord(uint32_t level) { return level == 1 ? IO_INPUT_LINE_HIGH : IO_INPUT_LINE_OTHER; }

uint32_t ReadSources() {
  uint32_t word = io_ExpanderInputValue(0) & IO_INPUT_EXPANDER_MASK;
  word |= LineWord(io_DioGetInput(IO_INPUT_LINE));
  if (io_AccessoryGetSignal(1) != 0) word |= IO_INPUT_ACC1;
  if (io_AccessoryGetSignal(2) != 0) word |= IO_INPUT_ACC2;
  return word;
}

void Lock() {
  if (g_in.initialised) kern_MutexLock(&g_mutex);
}
void Unlock() {
  if (g_in.initialised) kern_MutexUnlock(&g_mutex);
}

void Applied(void* args) {
  const auto* c = static_cast<const Change*>(args);
  io_InputApply(c->mask, c->value);
}

void Post(uint32_t mask, uint32_t value) {
  if ((value & ~mask) != 0) log_Error(IO_INPUT_LOG_OUTSIDE, HAL_CALLER(), value, mask);
  auto* c = static_cast<Change*>(sys_PostCall(TASK_PERS, Applied, sizeof(Change)));
  c->mask = mask;
  c->value = value;
  sys_PostCommit(TASK_PERS);
}

void OnExpander(uint32_t value) { Post(IO_INPUT_EXPANDER_MASK, value & IO_INPUT_EXPANDER_MASK); }
void OnLine(uint32_t, uint32_t level) { Post(IO_INPUT_LINE_MASK, LineWord(level)); }
void OnAccessory(uint8_t signal, uint8_t state) {
  const uint32_t bit = signal == 1 ? IO_INPUT_ACC1 : IO_INPUT_ACC2;
  Post(bit, state != 0 ? bit : 0);
}

void MonitorReply(int32_t a, int32_t b) {
  ConsoleReplyMessage* r = cctm_ReplyCreate(IO_INPUT_MONITOR_REPLY_ID);
  r->body.status = 0;
  cctm_ValueInit(&r->body.value, sidata_FLAVOUR_INT_32S);
  cctm_IntListAppend(&r->body.value, a);
  cctm_IntListAppend(&r->body.value, b);
  cctm_ReplySend(r);
}

void MonitorInput(uint8_t input, uint8_t asserted) { MonitorReply(kInputs[input].code, asserted != 0 ? 0 : 1); }
void MonitorSelector(uint8_t entry, uint8_t position, uint8_t, uint8_t) {
  MonitorReply(entry == 1 ? 3 : 4, position);
}

}  // namespace

void io_InputInit() {
  kern_MutexInit(&g_mutex);
  (void)io_ExpanderSetInputCallback(0, OnExpander);
  (void)io_AccessorySetSignalCallback(1, OnAccessory);
  (void)io_AccessorySetSignalCallback(2, OnAccessory);
  (void)io_DioConfigureInput(IO_INPUT_LINE, 1, IO_INPUT_LINE_DEBOUNCE_MS, IO_DIO_DEBOUNCE_LEVEL);
  (void)io_DioSetChangeCallback(IO_INPUT_LINE, OnLine);
  g_in.bitmap = ReadSources();
  g_in.initialised = true;
}

void io_InputApply(uint32_t mask, uint32_t value) {
  if (mask == 0) {
    log_Error(IO_INPUT_LOG_EMPTY_MASK, HAL_CALLER(), value, 0);
    return;
  }
  Lock();
  const uint32_t old = g_in.bitmap;
  g_in.bitmap = (old & ~mask) | (value & mask);
  const uint32_t bitmap = g_in.bitmap;
  Unlock();
  const uint32_t changed = old ^ bitmap;
  if (g_in.callback == nullptr) return;
  for (uint8_t i = 0; i < IO_INPUTS; ++i) {
    const uint32_t m = kInputs[i].mask;
    if (m == kNone || (changed & m) != m) continue;
    const bool asserted = (bitmap & m) == 0;
    if (i == IO_INPUT_HOOK && asserted && g_in.hook != nullptr) g_in.hook(bitmap);
    g_in.callback(i, asserted ? 1 : 0);
  }
}

uint8_t io_InputList(uint32_t* out, uint8_t max) {
  uint32_t k = IO_INPUT_SET_DEFAULT;
  if (db_IsInstanceOpen(3)) k = db_ReadField(nullptr, IO_INPUT_SET_FIELD, 0, 0, 32, 0, 0) & 0xFF;
  const uint8_t bit = k < 8 ? static_cast<uint8_t>(1u << k) : 0;
  uint8_t n = 0;
  for (uint32_t i = 0; i < IO_INPUTS && n < max; ++i) {
    if (kInputs[i].mask != kNone && (kInputs[i].sets & bit) != 0) out[n++] = i;
  }
  return n;
}

uint32_t io_InputMask(uint8_t input) { return input < IO_INPUTS ? kInputs[input].mask : kNone; }

uint8_t io_IsInputAsserted(uint8_t input) {
  if (input >= IO_INPUTS) {
    log_Error(IO_INPUT_LOG_RANGE, HAL_CALLER(), input, IO_INPUTS - 1);
    return IO_INPUT_NONE;
  }
  const uint32_t m = kInputs[input].mask;
  if (m == kNone) return IO_INPUT_NONE;
  Lock();
  const uint32_t bitmap = g_in.bitmap;
  Unlock();
  return (bitmap & m) == 0 ? IO_INPUT_ASSERTED : IO_INPUT_NOT_ASSERTED;
}

uint8_t io_ReadInputNow(uint8_t input) {
  io_InputRefresh();
  return io_IsInputAsserted(input);
}

InputChangeFn io_InputSetChangeCallback(InputChangeFn fn) {
  const InputChangeFn previous = g_in.callback;
  g_in.callback = fn;
  return previous;
}

void io_InputSetHook(InputHookFn fn) { g_in.hook = fn; }

void io_InputRefresh() {
  const uint32_t word = ReadSources();
  Lock();
  g_in.bitmap = word;
  Unlock();
}

uint32_t io_InputBitmap() { return g_in.bitmap; }

namespace {

uint32_t Result(ConsoleReply* reply, uint32_t result) {
  if (reply != nullptr) reply->status = result;
  return result;
}

uint32_t InputMonitor(const CmdValue* args) {
  if (cctm_ValueKindIs(args, sidata_FLAVOUR_INT_32S) == 0 || cctm_IntListCount(args) != 1) return IO_CMD_BAD_ARGUMENT;
  const int32_t on = cctm_IntListGet(args, 0);
  if (on == 1) {
    if (g_in.monitor) return IO_CMD_OK;
    g_in.monitor = true;
    g_in.saved_callback = io_InputSetChangeCallback(MonitorInput);
    g_in.saved_selector = io_SelectorSetCallback(MonitorSelector);
    return IO_CMD_OK;
  }
  if (on == 0) {
    if (!g_in.monitor) return IO_CMD_OK;
    g_in.monitor = false;
    (void)io_InputSetChangeCallback(g_in.saved_callback);
    g_in.saved_callback = nullptr;
    (void)io_SelectorSetCallback(g_in.saved_selector);
    g_in.saved_selector = nullptr;
    return IO_CMD_OK;
  }
  return IO_CMD_BAD_ARGUMENT;
}

}  // namespace

uint32_t io_InputMonitorCommand(const CmdValue* args, ConsoleReply* reply) {
  return Result(reply, InputMonitor(args));
}

uint32_t io_VolumeSuppressCommand(const CmdValue*, ConsoleReply* reply) {
  io_VolumeSuppress();
  return Result(reply, IO_CMD_OK);
}

void io_InputTestReset() { g_in = Inputs{}; }
