// Audio path and routing commands, run on the CP task, and the subaudible
// decoder report that command 370 switches.
//
// Decoder report: while on, every change of the subaudible decoder's detect
// state prints one line under id 131: 1 when the state is 1 (detected), 0
// otherwise. The decoder's call-back runs where the signalling module
// reports and only sends that output line.
#pragma once

#include <cstdint>

#include "core/console_reply.h"
#include "test_console/command_parser.h"

void cctm_SubaudibleReportSet(bool on);
void cctm_SubaudibleReport(uint32_t state);
