#include "radio_hw/iotxrx_control.h"

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/task.h"
#include "core/time_base.h"
#include "drivers/board_identity.h"
#include "drivers/dio.h"
#include "drivers/supply_switch.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "radio_hw/iotxrx_band.h"
#include "radio_hw/iotxrx_levels.h"
#include "radio_hw/iotxrx_regs.h"
#include "radio_hw/iotxrx_rx.h"
#include "radio_hw/iotxrx_signal.h"
#include "radio_hw/iotxrx_control_test_hooks.h"
#include "radio_hw/iotxrx_tx.h"
#include "radio_hw/tx_supervision.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint32_t kFieldRfA = 0x02B09;
constexpr uint32_t kFieldRfB = 0x02B0A;
constexpr uint32_t kFieldRfC = 0x02B0B;
constexpr uint8_t kInstance = 0;

// Board output line 2 and holder A bit 1 of the supply switch feed the RF
// hardware.
constexpr uint32_t kRfPin = 2;
constexpr uint32_t kRfSupply = 0x2;
constexpr uint32_t kWideOutputKind = 2;

// Control register bits.
constexpr uint32_t kRun = 0;
constexpr uint32_t kIrqInstalled = 1;
constexpr uint32_t kModeEnable = 4;
constexpr uint32_t kModeBit = 5;
constexpr uint32_t kCtrlBit7 = 7;
constexpr uint32_t kIfPath = 8;
// Transmit control bits.
constexpr uint32_t kTxPermitted = 0;
constexpr uint32_t kTxReset = 1;
constexpr uint32_t kTxMode = 2;
constexpr uint32_t kTxRequest = 3;
// Receive control bits.
constexpr uint32_t kRxBit1 = 1;
constexpr uint32_t kRxEnable = 3;
constexpr uint32_t kRxAutoPin = 11;
constexpr uint32_t kRxAgcHold = 13;
constexpr uint32_t kStateWidth = 3;  // states in bits 0-2 of registers 2 and 5
constexpr uint32_t kIrqEnableAll = 0x1F;

constexpr uint32_t kTxIdle = 1;

struct Request {
  uint32_t kind;
  bool has_tx;
  bool has_rx;
  TxConfig tx;
  RxConfig rx;
  RfClient* rx_client;  // client form only
  RfClient* tx_client;
  bool client_form;
  IotxrxModeCallback callback;
};

struct State {
  bool ready = false;  // RF control started (iotxrx_Init ran, no shutdown since)
  bool rx_enabled = false;
  bool tx_enabled = false;
  bool tx_available = false;
  bool tx_disabled = false;
  bool mode_bit = false;
  bool installed = false;
  uint32_t hold_mask = 0;
  uint32_t tokens = 0;
  uint32_t dsr_runs = 0;
  RfClient* current[2] = {nullptr, nullptr};
  KernInterrupt intr{};
};

State g_s;
RfClient g_rx_pool[IOTXRX_CLIENTS];
RfClient g_tx_pool[IOTXRX_CLIENTS];

void Bit(uint32_t reg, uint32_t bit, uint32_t value) { iotxrx_FieldWrite(reg, 1, bit, value); }

void WritePermitted() { Bit(IOTXRX_REG_TX_CONTROL, kTxPermitted, g_s.hold_mask == 0 ? 1 : 0); }

RfClient* Create(RfClient* pool) {
  for (uint32_t i = 0; i < IOTXRX_CLIENTS; i++) {
    if (pool[i].magic == 0) {
      pool[i] = RfClient{};
      pool[i].magic = IOTXRX_CLIENT_MAGIC;
      pool[i].dirty = 1;
      return &pool[i];
    }
  }
  return nullptr;
}

bool InPool(const RfClient* pool, const RfClient* c) {
  for (uint32_t i = 0; i < IOTXRX_CLIENTS; i++) {
    if (c == &pool[i]) return c->magic == IOTXRX_CLIENT_MAGIC;
  }
  return false;
}

void TxOff() {
  Bit(IOTXRX_REG_TX_CONTROL, kTxRequest, 0);
  Bit(IOTXRX_REG_TX_CONTROL, kTxMode, 0);
}

// The register side of an RF mode change, after the transmitter went idle.
bool ModeChange(uint32_t mode) {
  if (!iotxrx_WaitTxIdle()) return false;
  if (mode == 0) {
    Bit(IOTXRX_REG_CONTROL, kModeEnable, 0);
    TxOff();
    g_s.tx_enabled = true;
    g_s.rx_enabled = true;
    return true;
  }
  Bit(IOTXRX_REG_TX_CONTROL, kTxRequest, 0);
  Bit(IOTXRX_REG_TX_CONTROL, kTxMode, 1);
  iotxrx_TxHoldRelease(IOTXRX_HOLD_KEY | IOTXRX_HOLD_INHIBIT);
  g_s.tx_enabled = false;
  g_s.rx_enabled = false;
  Bit(IOTXRX_REG_CONTROL, kModeEnable, 1);
  Bit(IOTXRX_REG_CONTROL, kModeBit, mode == 2 ? 1 : 0);
  return true;
}

uint32_t RunMode(uint32_t kind, const TxConfig* tx, const RxConfig* rx) {
  if (kind > 2) return IOTXRX_MODE_UNKNOWN_KIND;
  if (kind == 0) {
    if (tx != nullptr && rx != nullptr) return IOTXRX_MODE_BOTH_GIVEN;
    if (iotxrx_GetRfMode() == 0) return IOTXRX_MODE_DONE;
    if (!ModeChange(0)) return IOTXRX_MODE_FAILED;
    if (g_s.rx_enabled) Bit(IOTXRX_REG_RX_CONTROL, kRxEnable, 0);
    if (g_s.tx_enabled) TxOff();
    return IOTXRX_MODE_DONE;
  }
  const uint32_t st = iotxrx_FieldRead(IOTXRX_REG_TX_STATUS, kStateWidth, 0);
  if (st == 0 || st == 2) return IOTXRX_MODE_FAILED;
  if (tx != nullptr && g_s.current[IOTXRX_SIDE_TX] != nullptr) {
    (void)iotxrx_TxConfigureNow(g_s.current[IOTXRX_SIDE_TX], *tx);
  }
  if (rx != nullptr && g_s.current[IOTXRX_SIDE_RX] != nullptr) {
    (void)iotxrx_RxConfigureNow(g_s.current[IOTXRX_SIDE_RX], *rx);
  }
  return ModeChange(kind) ? IOTXRX_MODE_DONE : IOTXRX_MODE_FAILED;
}

void ModeRequestInIoHi(void* args) {
  const Request& r = *static_cast<const Request*>(args);
  uint32_t result = IOTXRX_MODE_DONE;
  if (r.client_form) {
    const bool rx_ok = iotxrx_RxConfigureNow(r.rx_client, r.rx);
    const bool tx_ok = iotxrx_TxConfigureNow(r.tx_client, r.tx);
    result = rx_ok && tx_ok ? RunMode(r.kind, nullptr, nullptr) : IOTXRX_MODE_FAILED;
  } else {
    result = RunMode(r.kind, r.has_tx ? &r.tx : nullptr, r.has_rx ? &r.rx : nullptr);
  }
  const uint32_t record[2] = {0, result};
  if (r.callback != nullptr) r.callback(record, r.client_form && r.kind != 0 ? r.tx_client : nullptr);
}

void PostMode(const Request& r) {
  auto* args = static_cast<Request*>(sys_PostCall(TASK_IO_HI, &ModeRequestInIoHi, sizeof(Request)));
  *args = r;
  sys_PostCommit(TASK_IO_HI);
}

/// FPGA interrupt ///

uint32_t Isr(uint32_t vector, uintptr_t) {
  kern_InterruptMask(vector);
  kern_InterruptAcknowledge(vector);
  return KERN_ISR_HANDLED | KERN_ISR_CALL_DSR;
}

void RxStatus() {
  (void)hal_Read32(IOTXRX_REG_ADDR + 4 * IOTXRX_REG_RX_CONTROL);
  const uint32_t status = hal_Read32(IOTXRX_REG_ADDR + 4 * IOTXRX_REG_RX_STATUS);
  const uint32_t event = hal_Read32(IOTXRX_REG_ADDR + 4 * IOTXRX_REG_RX_EVENT);
  if (event == 0) return;
  switch (status & 7) {
    case 1:
      sys_PostCallNoArgs(TASK_IO_HI, &iotxrx_RxOnIdle);
      break;
    case 2:
    case 5:
      sys_PostCallNoArgs(TASK_IO_HI, &iotxrx_RxOnReady);
      break;
    case 3:
      sys_PostCallNoArgs(TASK_IO_HI, &iotxrx_RxOnBusy);
      break;
    default:
      break;
  }
}

void TxStatus() {
  IotxrxTxSnapshot snap;
  snap.control = hal_Read32(IOTXRX_REG_ADDR + 4 * IOTXRX_REG_TX_CONTROL);
  snap.status = hal_Read32(IOTXRX_REG_ADDR + 4 * IOTXRX_REG_TX_STATUS);
  snap.event = hal_Read32(IOTXRX_REG_ADDR + 4 * IOTXRX_REG_TX_EVENT);
  if ((snap.event & 1) == 0) return;
  DeferredFn fn = nullptr;
  switch (snap.status & 7) {
    case 1:
      fn = &iotxrx_TxOnIdle;
      break;
    case 3:
    case 6:
      fn = &iotxrx_TxOnRampUp;
      break;
    case 4:
      fn = &iotxrx_TxOnStage;
      break;
    case 2:
      fn = &iotxrx_TxOnAir;
      break;
    case 5: {
      const uint32_t both = 1u << kTxPermitted | 1u << kTxMode;
      fn = (snap.control & both) == both ? &iotxrx_TxOnAir : &iotxrx_TxOnRampUp;
      break;
    }
    default:
      return;
  }
  auto* args = static_cast<IotxrxTxSnapshot*>(sys_PostCall(TASK_IO_HI, fn, sizeof snap));
  *args = snap;
  sys_PostCommit(TASK_IO_HI);
}

void Dsr(uint32_t vector, uint32_t, uintptr_t) {
  g_s.dsr_runs++;
  const uint32_t saved = sys_ContextCellGet();
  sys_ContextCellSet(SYS_CONTEXT_RF);
  (void)sys_SequenceAdvance();
  RxStatus();
  TxStatus();
  sys_ContextCellSet(saved);
  kern_InterruptUnmask(vector);
}

void Allocate(uint32_t side) {
  for (uint32_t slot = 0; slot < 2; slot++) {
    if (!iotxrx_SlotAlloc(side, slot)) SYS_FATAL(side, slot);
  }
}

}  // namespace

/// Start-up and shutdown ///

void iotxrx_Init() {
  iotxrx_LoadRfLevelTables();
  iotxrx_FpgaInit();
  iotxrx_LoadDeviationTable();
  iotxrx_RxSideInit();
  iotxrx_SignalThresholdsInit();
  g_s.current[IOTXRX_SIDE_TX] = nullptr;
  g_s.tx_disabled = false;
  g_s.tx_available = true;
  g_s.tokens = 0;
  if (io_BoardCheck() == kWideOutputKind) {
    (void)iotxrx_SetAnalog(9, 0);
    (void)iotxrx_SetAnalog(10, 0);
  }
  iotxrx_TxRequestsClear();
  g_s.ready = true;
}

bool iotxrx_Ready() { return g_s.ready; }

void iotxrx_FpgaInit() {
  // 1-3: stopped, an empty page directory, the hardware timers.
  Bit(IOTXRX_REG_CONTROL, kRun, 0);
  iotxrx_PagesReset();
  iotxrx_Page0Write(0, 0);
  iotxrx_Page0Write(1, 0);
  const uint32_t timers = iotxrx_LoadHwTimerDefaults();
  if (timers != IOTXRX_HWT_OK) SYS_FATAL(timers, 0);
  // 4: power, IF path, synthesizer parameters and the three RF fields.
  io_PinSet(kRfPin);
  io_SupplyHoldA(kRfSupply);
  iotxrx_IfRead();
  iotxrx_RefLoad();
  const uint32_t if_class = iotxrx_GetIfClass();
  if (if_class == IOTXRX_IF_CLASS_OTHER) {
    log_Error(IOTXRX_LINE_IF_UNKNOWN, HAL_HERE(), iotxrx_GetIfHz(), 0);
  } else {
    Bit(IOTXRX_REG_CONTROL, kIfPath, if_class == IOTXRX_IF_CLASS_45M1 ? 1 : 0);
  }
  uint32_t rf_c = 0;
  if (db_IsInstanceOpen(kInstance)) {
    (void)db_ReadField(nullptr, kFieldRfA, 0, 0, 32, 0, 0);
    (void)db_ReadField(nullptr, kFieldRfB, 0, 0, 32, 0, 0);
    rf_c = db_ReadField(nullptr, kFieldRfC, 0, 0, 32, 0, 0);
  }
  iotxrx_FieldWrite(IOTXRX_REG_OFFSET, 16, 16, rf_c);
  // 5: receive reference trim.
  iotxrx_WriteRxTrim();
  // 6: receiver start.
  iotxrx_LoadFrontEndTables();
  Allocate(IOTXRX_SIDE_RX);
  (void)iotxrx_PageFieldWrite(0, 14, 8, 0, 0);
  (void)iotxrx_PageFieldWrite(0, 14, 1, 16, 0);
  Bit(IOTXRX_REG_RX_CONTROL, kRxAutoPin, 0);
  Bit(IOTXRX_REG_RX_CONTROL, kRxAgcHold, 0);
  Bit(IOTXRX_REG_RX_CONTROL, kRxEnable, 0);
  Bit(IOTXRX_REG_RX_CONTROL, kRxBit1, 0);
  g_s.rx_enabled = true;
  // 7.
  Bit(IOTXRX_REG_CONTROL, kCtrlBit7, 0);
  // 8: transmitter start, held in reset until its slots and hold mask are set.
  Bit(IOTXRX_REG_TX_CONTROL, kTxReset, 1);
  iotxrx_LoadTxPowerTables();
  Allocate(IOTXRX_SIDE_TX);
  g_s.hold_mask = 0;
  WritePermitted();
  Bit(IOTXRX_REG_TX_CONTROL, kTxRequest, 0);
  Bit(IOTXRX_REG_TX_CONTROL, kTxMode, 0);
  Bit(IOTXRX_REG_TX_CONTROL, kTxReset, 0);
  // 9.
  if (!ModeChange(0)) log_Error(IOTXRX_LINE_MODE_AT_START, HAL_HERE(), 0, 0);
  // 10: the interrupt; pending status cleared before the enables.
  kern_InterruptCreate(&g_s.intr, IOTXRX_VECTOR, 0, 0, &Isr, &Dsr);
  kern_InterruptAttach(&g_s.intr);
  g_s.installed = true;
  (void)hal_Read32(IOTXRX_REG_ADDR + 4 * IOTXRX_REG_RX_EVENT);
  (void)hal_Read32(IOTXRX_REG_ADDR + 4 * IOTXRX_REG_TX_EVENT);
  hal_Write32(IOTXRX_REG_ADDR + 4 * IOTXRX_REG_IRQ_ENABLE_B, kIrqEnableAll);
  hal_Write32(IOTXRX_REG_ADDR + 4 * IOTXRX_REG_IRQ_ENABLE_A, kIrqEnableAll);
  kern_InterruptUnmask(IOTXRX_VECTOR);
  // 11.
  Bit(IOTXRX_REG_CONTROL, kIrqInstalled, 1);
  Bit(IOTXRX_REG_CONTROL, kRun, 1);
  // 12: does the FPGA implement the mode bit?
  const uint32_t before = iotxrx_FieldRead(IOTXRX_REG_CONTROL, 1, kModeBit);
  Bit(IOTXRX_REG_CONTROL, kModeBit, 1);
  g_s.mode_bit = iotxrx_FieldRead(IOTXRX_REG_CONTROL, 1, kModeBit) == 1;
  Bit(IOTXRX_REG_CONTROL, kModeBit, before);
}

void iotxrx_Shutdown() {
  g_s.ready = false;
  if (g_s.tokens != 0) {
    g_s.tokens = 0;
    iotxrx_TxHoldRelease(IOTXRX_HOLD_TOKENS_BIT);
  }
  g_s.tx_disabled = true;
  g_s.tx_available = false;
  iotxrx_RxSideStop();
  iotxrx_FpgaShutdown();
}

namespace {
uint8_t g_low_voltage_override;
void LowVoltageOverrideSet(void* args) { g_low_voltage_override = *static_cast<const uint8_t*>(args); }
void LowVoltageOverridePost(uint8_t on) {
  *static_cast<uint8_t*>(sys_PostCall(TASK_IO_HI, LowVoltageOverrideSet, 1)) = on;
  sys_PostCommit(TASK_IO_HI);
}
}  // namespace

void iotxrx_LowVoltageShutdownOverride() { LowVoltageOverridePost(1); }
void iotxrx_LowVoltageShutdownEnable() { LowVoltageOverridePost(0); }
bool iotxrx_LowVoltageOverridden() { return g_low_voltage_override != 0; }

void iotxrx_FpgaShutdown() {
  Bit(IOTXRX_REG_CONTROL, kRun, 0);
  if (g_s.installed) {
    Bit(IOTXRX_REG_CONTROL, kIrqInstalled, 0);
    kern_InterruptMask(IOTXRX_VECTOR);
    kern_InterruptDetach(&g_s.intr);
  }
  g_s.installed = false;
  iotxrx_SlotFree(IOTXRX_SIDE_RX, 0);
  iotxrx_SlotFree(IOTXRX_SIDE_RX, 1);
  Bit(IOTXRX_REG_TX_CONTROL, kTxReset, 1);
  iotxrx_TxHoldTake(IOTXRX_HOLD_SHUTDOWN);
  TxOff();
  iotxrx_SlotFree(IOTXRX_SIDE_TX, 0);
  iotxrx_SlotFree(IOTXRX_SIDE_TX, 1);
  io_PinClear(kRfPin);
  io_SupplyReleaseA(kRfSupply);
  iotxrx_PagesClear();
}

/// RF mode ///

void iotxrx_SetRfMode(uint32_t kind, const TxConfig* tx, const RxConfig* rx, IotxrxModeCallback callback) {
  Request r{};
  r.kind = kind;
  r.has_tx = tx != nullptr;
  r.has_rx = rx != nullptr;
  if (tx != nullptr) r.tx = *tx;
  if (rx != nullptr) r.rx = *rx;
  r.callback = callback;
  PostMode(r);
}

void iotxrx_SetRfMode(RfClient* rx_client, const RxConfig& rx, RfClient* tx_client, const TxConfig& tx, uint32_t kind,
                      IotxrxModeCallback callback) {
  Request r{};
  r.kind = kind;
  r.rx = rx;
  r.tx = tx;
  r.rx_client = rx_client;
  r.tx_client = tx_client;
  r.client_form = true;
  r.callback = callback;
  PostMode(r);
}

int32_t iotxrx_GetRfMode() {
  const uint32_t bits = iotxrx_FieldRead(IOTXRX_REG_CONTROL, 2, kModeEnable);
  switch (bits) {
    case 0:
    case 2:
      return 0;
    case 1:
      return 1;
    case 3:
      return 2;
    default:
      return -1;
  }
}

bool iotxrx_HasModeBit() { return g_s.mode_bit; }

bool iotxrx_WaitTxIdle() {
  iotxrx_TxHoldTokenAcquire();
  bool idle = false;
  for (uint32_t i = 0; i < IOTXRX_MODE_POLLS && !idle; i++) {
    idle = iotxrx_FieldRead(IOTXRX_REG_TX_STATUS, kStateWidth, 0) == kTxIdle;
    if (!idle) sys_BusyWaitUs(IOTXRX_MODE_POLL_US);
  }
  iotxrx_TxHoldTokenRelease();
  return idle;
}

/// Clients ///

RfClient* iotxrx_RxClientCreate(const RxConfig& config) {
  RfClient* c = Create(g_rx_pool);
  if (c != nullptr) c->rx = config;
  return c;
}

RfClient* iotxrx_TxClientCreate(const TxConfig& config) {
  RfClient* c = Create(g_tx_pool);
  if (c != nullptr) c->tx = config;
  return c;
}

void iotxrx_RxClientDestroy(RfClient* client) {
  if (InPool(g_rx_pool, client)) client->magic = 0;
}

void iotxrx_TxClientDestroy(RfClient* client) {
  if (InPool(g_tx_pool, client)) client->magic = 0;
}

bool iotxrx_RxClientValid(const RfClient* client) { return InPool(g_rx_pool, client); }
bool iotxrx_TxClientValid(const RfClient* client) { return InPool(g_tx_pool, client); }

int32_t iotxrx_ClientRefOffsetGet(const RfClient* client) {
  if (!iotxrx_RxClientValid(client) && !iotxrx_TxClientValid(client)) return 0;
  return static_cast<int32_t>(client->synth.spur_offset);
}

RfClient* iotxrx_CurrentClient(uint32_t side) { return g_s.current[side & 1]; }
void iotxrx_SetCurrentClient(uint32_t side, RfClient* client) { g_s.current[side & 1] = client; }

uint32_t iotxrx_GetCurrentClientWord(const RfClient* client) {
  if (client == nullptr) {
    // The client holding the RF hardware: the transmitter's while the radio
    // transmits, else the receiver's.
    client = g_s.current[iotxrx_GetRadioStatusByte() != 0 ? IOTXRX_SIDE_TX : IOTXRX_SIDE_RX];
    if (client == nullptr) return 0;
  }
  if (iotxrx_TxClientValid(client)) return client->tx.frequency;
  if (iotxrx_RxClientValid(client)) return client->rx.frequency;
  return 0;
}

void iotxrx_MarkCurrentDirty(uint32_t side) {
  RfClient* c = g_s.current[side & 1];
  if (c != nullptr && c->magic == IOTXRX_CLIENT_MAGIC) c->dirty = 1;
}

bool iotxrx_RxEnabled() { return g_s.rx_enabled; }
bool iotxrx_TxEnabled() { return g_s.tx_enabled; }
bool iotxrx_TxAvailable() { return g_s.tx_available; }
bool iotxrx_TxDisabled() { return g_s.tx_disabled; }
bool iotxrx_RfBusy() { return iotxrx_RxTransitionRunning() || iotxrx_TxTransitionRunning(); }

namespace {
uint32_t g_flag_word;  // RF control flag word (bit 1: an external owner keys the radio)
}  // namespace

void iotxrx_FlagBitsSet(uint32_t mask, uint32_t on) { g_flag_word = on != 0 ? g_flag_word | mask : g_flag_word & ~mask; }
uint32_t iotxrx_FlagBitsGet() { return g_flag_word; }

/// Transmitter hold mask ///

void iotxrx_TxHoldTake(uint32_t bits) {
  const uint32_t level = kern_InterruptDisable();
  g_s.hold_mask |= bits;
  WritePermitted();
  kern_InterruptRestore(level);
}

void iotxrx_TxHoldRelease(uint32_t bits) {
  const uint32_t level = kern_InterruptDisable();
  g_s.hold_mask &= ~bits;
  WritePermitted();
  kern_InterruptRestore(level);
}

uint32_t iotxrx_TxHoldMask() { return g_s.hold_mask; }

void iotxrx_TxHoldTokenAcquire() {
  const uint32_t level = kern_InterruptDisable();
  if (g_s.tokens >= IOTXRX_HOLD_TOKENS) SYS_FATAL(g_s.tokens, IOTXRX_HOLD_TOKENS);
  if (g_s.tokens++ == 0) iotxrx_TxHoldTake(IOTXRX_HOLD_TOKENS_BIT);
  kern_InterruptRestore(level);
}

void iotxrx_TxHoldTokenRelease() {
  const uint32_t level = kern_InterruptDisable();
  if (g_s.tokens == 0) SYS_FATAL(g_s.tokens, IOTXRX_HOLD_TOKENS);
  if (--g_s.tokens == 0) iotxrx_TxHoldRelease(IOTXRX_HOLD_TOKENS_BIT);
  kern_InterruptRestore(level);
}

uint32_t iotxrx_TxHoldTokens() { return g_s.tokens; }

/// Tests ///

void iotxrx_ControlTestReset() {
  g_s = State{};
  g_flag_word = 0;
  for (RfClient& c : g_rx_pool) c = RfClient{};
  for (RfClient& c : g_tx_pool) c = RfClient{};
}

uint32_t iotxrx_DsrRuns() { return g_s.dsr_runs; }

namespace {
uint32_t g_channel_option;
uint32_t g_channel_change;
uint32_t g_channel_changes;
}  // namespace

void iotxrx_ChannelOptionSet(uint32_t option) { g_channel_option = option; }
uint32_t iotxrx_ChannelOptionGet() { return g_channel_option; }

void iotxrx_PostChannelChange(RfClient*, uint32_t change) {
  g_channel_change = change;
  ++g_channel_changes;
}
uint32_t iotxrx_ChannelChangeLast() { return g_channel_change; }
uint32_t iotxrx_ChannelChangeCount() { return g_channel_changes; }
