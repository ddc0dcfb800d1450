// Test-mode RF calibration commands, run on the CP task: the reference
// oscillator measurement and verification (297, 300), the VCO deviation
// calibration (298), the unsupported command 299, the VCXO values (301), the
// VCO slopes and their calibration (302), the reference offsets (371) and
// the synthesizer reference override (407). The procedures run in the RF
// layer and answer through the call-backs below, which only build and send
// their own console replies.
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

// Call-backs of the RF layer.
void cctm_TcxoCalProgress(const uint32_t (&record)[8]);
void cctm_TcxoCalResult(uint32_t ok, int32_t tx_offset, int32_t rx_offset, int32_t error);
void cctm_VcoDevCalResult(uint32_t code, uint32_t value);
void cctm_VcoCalResult(uint32_t code, uint8_t passed, const VcoCalRecord* record);
