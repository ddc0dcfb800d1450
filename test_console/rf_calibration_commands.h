// Test-mode RF calibration and RF hardware commands, run on the CP task: the reference
// oscillator measurement and verification (297, 300), the VCO deviation
// calibration (298), the unsupported command 299, the VCXO values (301), the
// VCO slopes and their calibration (302), the reference offsets (371) and
// the synthesizer reference override (407). The procedures run in the RF
// layer and answer through the call-backs below, which only build and send
// their own console replies.
//
// Below the procedures, direct access to the RF hardware: the synthesizers'
// lock state (72) and lock-detect listeners (73), direct tuning (101), the
// input voltage (305), the synthesizer parameters (333), I/O pin 2 (334),
// control bits 30 and 31 (335), the VCO registers 12 and 13 (372, 406), two
// empty operations (389), an accepted no-op (403), the lock-detect field of
// register 11 (507) and DSP command 149 (411).
//
// Commands that retune the radio are refused (status 4) while conventional
// operation is not idle. A start form answers without the prompt; the
// call-back's reply ends the command.
#pragma once

#include <cstdint>

#include "core/cmd_value.h"
#include "core/console_reply.h"
#include "radio_hw/iotxrx_cal.h"
#include "test_console/command_parser.h"
#include "test_console/sidata_table.h"

enum RfCalConsoleLogCode : uint32_t {
  CCTM_LOG_RFCAL_ENTRY = 2480,         // a handler called without command or reply, or for another id (id, own id)
  CCTM_LOG_RFCAL_REPLY_ALLOC = 2481,   // a call-back could not create its reply (command id, 0)
  CCTM_LOG_RFCAL_REFRESH_BUSY = 2482,  // the channel re-apply was refused: conventional operation busy (0, 0)
};

// Handlers (command number).
void cctm_Cmd297(ConsoleCommand* c, ConsoleReply* reply);  // reference measurement start
void cctm_Cmd298(ConsoleCommand* c, ConsoleReply* reply);  // VCO deviation calibration start
void cctm_Cmd299(ConsoleCommand* c, ConsoleReply* reply);  // unsupported
void cctm_Cmd300(ConsoleCommand* c, ConsoleReply* reply);  // reference verification
void cctm_Cmd301(ConsoleCommand* c, ConsoleReply* reply);  // VCXO values; calibration unsupported
void cctm_Cmd302(ConsoleCommand* c, ConsoleReply* reply);  // VCO slopes; VCO calibration start
void cctm_Cmd371(ConsoleCommand* c, ConsoleReply* reply);  // reference offsets
void cctm_Cmd407(ConsoleCommand* c, ConsoleReply* reply);  // synthesizer reference override
void cctm_Cmd72(ConsoleCommand* c, ConsoleReply* reply);   // synthesizer lock status
void cctm_Cmd73(ConsoleCommand* c, ConsoleReply* reply);   // lock-detect listeners on / off
void cctm_Cmd101(ConsoleCommand* c, ConsoleReply* reply);  // transmit and receive frequency
void cctm_Cmd305(ConsoleCommand* c, ConsoleReply* reply);  // input voltage
void cctm_Cmd333(ConsoleCommand* c, ConsoleReply* reply);  // synthesizer parameters
void cctm_Cmd334(ConsoleCommand* c, ConsoleReply* reply);  // I/O pin 2
void cctm_Cmd335(ConsoleCommand* c, ConsoleReply* reply);  // control register 0 bit 30 / 31
void cctm_Cmd372(ConsoleCommand* c, ConsoleReply* reply);  // VCO register 13 values
void cctm_Cmd389(ConsoleCommand* c, ConsoleReply* reply);  // empty operations
void cctm_Cmd403(ConsoleCommand* c, ConsoleReply* reply);  // accepted, nothing done
void cctm_Cmd406(ConsoleCommand* c, ConsoleReply* reply);  // VCO registers 12 and 13 raw
void cctm_Cmd507(ConsoleCommand* c, ConsoleReply* reply);  // register 11 lock-detect field
void cctm_Cmd411(ConsoleCommand* c, ConsoleReply* reply);  // DSP command 149

// The text of a lock-detect event code; the listeners print it with " (RX)"
// or " (TX)" (IO_HI task, unsolicited).
const char* cctm_LockEventText(uint32_t code);
void cctm_RxLockListener(const uint32_t* event);
void cctm_TxLockListener(const uint32_t* event);

// Call-backs of the RF layer.
void cctm_TcxoCalProgress(const uint32_t (&record)[8]);
void cctm_TcxoCalResult(uint32_t ok, int32_t tx_offset, int32_t rx_offset, int32_t error);
void cctm_VcoDevCalResult(uint32_t code, uint32_t value);
void cctm_VcoCalResult(uint32_t code, uint8_t passed, const VcoCalRecord* record);
