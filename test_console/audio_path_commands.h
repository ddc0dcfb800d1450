// Audio path and routing commands, run on the CP task, and the subaudible
// decoder report that command 370 switches.
//
//   18 / 19   call processing's audio test routing on (once) / off
//   20 / 21   path mode 1 / 2 of the receive path arbiter
//   22 / 23   hardware resources of mask 4 acquired / released
//   308 k f   DE routes 15/20 swapped, RH route 13, SE nothing, EX route 22,
//             AF DE then RH then EX (f: on when non-zero)
//   309 k f   PE second-table entry 10, TH and ME nothing, CO entry 0, AF PE then CO
//   321 v     0 leaves and 1 enters path mode 3; 100..131 DSP command 148 with v - 100
//   346..349  route group latch, its release, route 21 on, off
//   110 v     the audio volume set to v (0..255) and re-applied; the level
//             control stops reporting, so the knob leaves the value alone
//   138 v     0 audio profile type 1, 1 type 2 (DSP audio mode 1); 2, 3 status 3
//   74 m [a]  the audio output override (mode 0..3, action 0..4, default 4),
//             posted to the CP task
//   381 v     the path owner watch on (1) or off (0): while on, every path
//             state the arbiter reports prints 1 (state 1) or 0 under id 142;
//             each 381 1 registers once more, each 381 0 removes one.
//
// Decoder report: while on, every change of the subaudible decoder's detect
// state prints one line under id 131: 1 when the state is 1 (detected), 0
// otherwise. The decoder's call-back runs where the signalling module
// reports and only sends that output line.
#pragma once

#include <cstdint>

#include "core/console_reply.h"
#include "test_console/command_parser.h"

enum AudioPathLogCode : uint32_t {
  CCTM_LOG_AUDIO_ENTRY = 2630,  // a handler called without command or reply, or for another id (id, own id)
};

void cctm_Cmd18(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd19(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd20(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd21(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd22(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd23(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd308(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd309(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd321(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd346(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd347(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd348(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd349(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd381(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd110(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd138(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd74(ConsoleCommand* c, ConsoleReply* reply);

void cctm_PathOwnerWatchSet(bool on);
// The path arbiter's owner call-back (its context): posts the state to CP.
void cctm_PathOwnerCallback(const uint32_t* state);
void cctm_PathOwnerReport(uint32_t state);  // CP task

void cctm_SubaudibleReportSet(bool on);
void cctm_SubaudibleReport(uint32_t state);
