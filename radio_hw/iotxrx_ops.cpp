// RF control's small operations; see iotxrx_ops.h.
#include "radio_hw/iotxrx_ops.h"

#include "core/msg.h"
#include "core/task.h"
#include "drivers/dio.h"
#include "drivers/supply_switch.h"
#include "platform/kernel/kernel.h"
#include "radio_hw/iotxrx_control.h"
#include "radio_hw/iotxrx_regs.h"

namespace {

constexpr uint32_t kRfPin = 2;
constexpr uint32_t kRfSupply = 0x2;

IotxrxHopCallback g_hop;

void HopInIoHi(void*) {
  IotxrxHopCallback cb = nullptr;
  {
    KernSchedLockGuard lock;
    cb = g_hop;
    g_hop = nullptr;
  }
  if (cb == nullptr) return;
  const uint32_t record[1] = {0};  // no words; the pointer lives for the call only
  cb(record);
}

}  // namespace

void iotxrx_CallReady(IotxrxReadyCallback callback) {
  if (callback != nullptr) callback(1, 0);
}

void iotxrx_CallBackOnIoHi(IotxrxHopCallback callback) {
  {
    KernSchedLockGuard lock;
    g_hop = callback;
  }
  sys_PostCallNoArgs(TASK_IO_HI, &HopInIoHi);
}

void iotxrx_NoteTrunkingMode(uint32_t) {}
uint32_t iotxrx_ReservedQueryA() { return 0; }
uint32_t iotxrx_ReservedQueryB() { return 0; }

void iotxrx_SetTxControlBits28(uint32_t value) { iotxrx_FieldWrite(IOTXRX_REG_TX_CONTROL, 2, 28, value); }
void iotxrx_SetTxControlBits30(uint32_t value) { iotxrx_FieldWrite(IOTXRX_REG_TX_CONTROL, 2, 30, value); }
uint32_t iotxrx_GetTxControlBits28() { return iotxrx_FieldRead(IOTXRX_REG_TX_CONTROL, 2, 28); }
uint32_t iotxrx_GetTxControlBits30() { return iotxrx_FieldRead(IOTXRX_REG_TX_CONTROL, 2, 30); }
void iotxrx_SetRxControlBits28(uint32_t value) { iotxrx_FieldWrite(IOTXRX_REG_RX_CONTROL, 2, 28, value); }
uint32_t iotxrx_GetRxControlBits28() { return iotxrx_FieldRead(IOTXRX_REG_RX_CONTROL, 2, 28); }
void iotxrx_SetRxControlBit24() { iotxrx_FieldWrite(IOTXRX_REG_RX_CONTROL, 1, 24, 1); }
void iotxrx_ClearRxControlBit24() { iotxrx_FieldWrite(IOTXRX_REG_RX_CONTROL, 1, 24, 0); }
uint32_t iotxrx_GetRxControlBit24Inverted() { return iotxrx_FieldRead(IOTXRX_REG_RX_CONTROL, 1, 24) ^ 1; }
void iotxrx_SetControlBit30(bool on) { iotxrx_FieldWrite(IOTXRX_REG_CONTROL, 1, 30, on ? 1 : 0); }
void iotxrx_SetControlBit31(bool on) { iotxrx_FieldWrite(IOTXRX_REG_CONTROL, 1, 31, on ? 1 : 0); }
bool iotxrx_FpgaStatus2Is2() { return iotxrx_FieldRead(IOTXRX_REG_TX_STATUS, 3, 0) == 2; }
uint32_t iotxrx_TxStatusBit5() { return iotxrx_FieldRead(IOTXRX_REG_TX_STATUS, 1, 5); }
uint32_t iotxrx_TxStatusBit6() { return iotxrx_FieldRead(IOTXRX_REG_TX_STATUS, 1, 6); }
bool iotxrx_FpgaStatus5Is2() { return iotxrx_FieldRead(IOTXRX_REG_RX_STATUS, 3, 0) == 2; }
bool iotxrx_FpgaStatus5Is1() { return iotxrx_FieldRead(IOTXRX_REG_RX_STATUS, 3, 0) == 1; }
uint32_t iotxrx_RxStatusBits4To7() { return iotxrx_FieldRead(IOTXRX_REG_RX_STATUS, 4, 4); }
void iotxrx_SetLockDetect(uint32_t value) {
  // Bit 8 enables the field; it is set before the value goes in.
  iotxrx_FieldWrite(IOTXRX_REG_LOCK_TRIM, 1, 8, 1);
  iotxrx_FieldWrite(IOTXRX_REG_LOCK_TRIM, 8, 0, value);
}
uint32_t iotxrx_GetLockDetect() { return iotxrx_FieldRead(IOTXRX_REG_LOCK_TRIM, 8, 0); }

void iotxrx_SetRfLine(bool on) {
  if (on) {
    io_PinSet(kRfPin);
  } else {
    io_PinClear(kRfPin);
  }
}

uint32_t iotxrx_GetRfLine() { return io_PinLatch(kRfPin); }
void iotxrx_RequestRfSupply() { io_SupplyHoldA(kRfSupply); }
void iotxrx_ReleaseRfSupply() { io_SupplyReleaseA(kRfSupply); }
uint32_t iotxrx_GetRfSupply() { return (io_SupplyHeldA() & kRfSupply) != 0 ? 1 : 0; }

void iotxrx_SetRxEnableLine(bool on) { iotxrx_FieldWrite(IOTXRX_REG_RX_CONTROL, 1, 3, on ? 1 : 0); }
uint32_t iotxrx_GetRxEnableLine() { return iotxrx_FieldRead(IOTXRX_REG_RX_CONTROL, 1, 3); }
void iotxrx_SetTxEnableLine(bool on) { iotxrx_FieldWrite(IOTXRX_REG_TX_CONTROL, 1, 3, on ? 1 : 0); }
uint32_t iotxrx_GetTxEnableLine() { return iotxrx_FieldRead(IOTXRX_REG_TX_CONTROL, 1, 3); }
void iotxrx_SetTxInhibitLine(bool on) {
  if (on) {
    iotxrx_TxHoldTake(IOTXRX_HOLD_CONSOLE);
  } else {
    iotxrx_TxHoldRelease(IOTXRX_HOLD_CONSOLE);
  }
}
uint32_t iotxrx_GetTxInhibitLine() { return iotxrx_FieldRead(IOTXRX_REG_TX_CONTROL, 1, 0) ^ 1; }

void iotxrx_OpsTestReset() { g_hop = nullptr; }
