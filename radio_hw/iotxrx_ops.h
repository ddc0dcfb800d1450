// RF control's small operations for call processing, the PERS task services,
// trunking and the test console that no other RF module owns: the ready
// call, the IO_HI call-back hop, the trunking mode note and two reserved
// queries. (The DSP queries 39, 42, 155 and 76 live in iotxrx_signal.)
#pragma once

#include "drivers/upcalls.h"  // ioapas_/iotxrx_/dsp_ calls the driver tasks make

#include <cstdint>

using IotxrxReadyCallback = void (*)(uint32_t ready, uint32_t value);
using IotxrxHopCallback = void (*)(const uint32_t* record);  // a record of zero words

void iotxrx_CallReady(IotxrxReadyCallback callback);  // at once with (1, 0)
// Keeps the call-back and calls it on IO_HI (then forgets it); a later call
// before the hop replaces the kept one.
void iotxrx_CallBackOnIoHi(IotxrxHopCallback callback);
void iotxrx_NoteTrunkingMode(uint32_t value);  // takes the value, does nothing
uint32_t iotxrx_ReservedQueryA();              // always 0
uint32_t iotxrx_ReservedQueryB();              // always 0

// Test controls on the FPGA registers (register numbers in iotxrx_regs.h).
void iotxrx_SetTxControlBits28(uint32_t value);  // transmit control bits 28-29
void iotxrx_SetTxControlBits30(uint32_t value);  // transmit control bits 30-31
uint32_t iotxrx_GetTxControlBits28();
uint32_t iotxrx_GetTxControlBits30();
void iotxrx_SetRxControlBits28(uint32_t value);  // receive control bits 28-29
uint32_t iotxrx_GetRxControlBits28();
void iotxrx_SetRxControlBit24();
void iotxrx_ClearRxControlBit24();
uint32_t iotxrx_GetRxControlBit24Inverted();
void iotxrx_SetControlBit30(bool on);  // RF control register bits 30 and 31
void iotxrx_SetControlBit31(bool on);
uint32_t iotxrx_TxStatusBit5();
uint32_t iotxrx_TxStatusBit6();
bool iotxrx_FpgaStatus5Is2();  // receiver state 2
bool iotxrx_FpgaStatus5Is1();  // receiver state 1
uint32_t iotxrx_RxStatusBits4To7();
void iotxrx_SetLockDetect(uint32_t value);  // register 11 bit 8 := 1, then bits 0-7 := value
uint32_t iotxrx_GetLockDetect();
// Board output line 2 and the shared supply request of the RF hardware.
void iotxrx_SetRfLine(bool on);
uint32_t iotxrx_GetRfLine();
void iotxrx_RequestRfSupply();
void iotxrx_ReleaseRfSupply();
uint32_t iotxrx_GetRfSupply();

// The RF FPGA's control lines as the test console switches them one by one:
// receiver enable (receive control bit 3), transmitter enable (transmit
// control bit 3, the request) and transmit inhibit (a hold of the transmit
// hold mask; the line reads 1 while transmission is not permitted).
void iotxrx_SetRxEnableLine(bool on);
uint32_t iotxrx_GetRxEnableLine();
void iotxrx_SetTxEnableLine(bool on);
uint32_t iotxrx_GetTxEnableLine();
void iotxrx_SetTxInhibitLine(bool on);
uint32_t iotxrx_GetTxInhibitLine();

void iotxrx_OpsTestReset();
