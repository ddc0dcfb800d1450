// DSP diagnostic commands, run on the CP task: the DSP's peak meters and
// stack reserves (49: recorded in persistent variables 43 and 42, or current
// from DSP commands 97 and 98, or cleared), the host-DSP link test (150) and
// the receive modem and DSP data logging (704, 706). Multi-line answers are
// output lines under the command's id (each at most 80 characters), then the
// command's own prompt.
//
// 704 v: 0 -> DSP command 81 with 0, then the receive modem logging flag
// cleared; 1, 2 -> flag set, command 81 with v; 3, 4 -> flag set, command
// 81 with v - 2; 5, 6 -> status 3. 706 v: the DSP logging flag set, then DSP
// command 82 with v. While a flag is set call processing copies the logged
// data raw to the console port, outside the reply path.
#pragma once

#include <cstdint>

#include "core/console_reply.h"
#include "test_console/command_parser.h"

enum DspDiagLogCode : uint32_t {
  CCTM_LOG_DSPDIAG_ENTRY = 2580,  // a handler called without command or reply, or for another id (id, own id)
};

void cctm_Cmd49(ConsoleCommand* c, ConsoleReply* reply);   // peaks and stack reserves
void cctm_Cmd150(ConsoleCommand* c, ConsoleReply* reply);  // link test
void cctm_Cmd704(ConsoleCommand* c, ConsoleReply* reply);  // receive modem data logging
void cctm_Cmd706(ConsoleCommand* c, ConsoleReply* reply);  // DSP data logging
