// Signal monitor and channel mode commands, run on the CP task.
//
//   84 / 85 / 86   monitor mode 2 / 1 / 0 (RF setting 0, then the mode
//                  change posted to CP, which restarts a running monitor)
//   303 n          n = 1, 2, 3 select mode 0, 1, 2; any other form status 3
//   87 [m]         the monitor's mode (0..3)
//   88 [s]         its level (0..2; 3 is the alternate RF value of 118)
//   118 [m]        the last receive level; m = 8..20 presets the RF level
//                  pair of m for the current modem configuration, selects
//                  the alternate value and makes m that value
//   119 t h        the custom threshold pair (threshold, hysteresis) of the
//                  next threshold build
//   25             1 when the monitor runs and reads a signal, else 0
//   24 / 26        hardware request flag 3 and inhibit flag 4 cleared and
//                  re-evaluated, PERS events 0x0C2B then 0x0C2D, then the
//                  path arbiter's monitor request on / off
//   32             abort of the channel modes: pending console command 17,
//                  session command 0x1805 to CP; the prompt comes with the
//                  PERS side's final reply at event 0x0C06
//   700 [v]        the current channel kind (2 answers 1, 3 answers 3, else
//                  0); v = 0..2 asks trunking for that forced mode, refused
//                  (status 4) while a channel mode is busy; 3 is status 3
//
// The settings of 87, 88, 118 and 119 are stored with the monitor stopped
// and configured again for the current modem configuration; a monitor that
// ran before is started again. Without codeplug instance 1 (a radio not yet
// programmed) the monitor cannot be configured: these forms answer status 4.
#pragma once

#include <cstdint>

#include "core/console_reply.h"
#include "test_console/command_parser.h"

enum SignalMonitorLogCode : uint32_t {
  CCTM_LOG_MONITOR_ENTRY = 2660,     // a handler called without command or reply, or for another id (id, own id)
  CCTM_LOG_MONITOR_LEVEL_PAIR = 2661,  // 118 with a modem configuration the RF levels do not cover (index, level): no preset
};

constexpr uint16_t CCTM_EVT_HW_FLAGS_A = 0x0C2B;
constexpr uint16_t CCTM_EVT_HW_FLAGS_B = 0x0C2D;

void cctm_SignalMonitorModeSelect(uint32_t mode);

void cctm_Cmd84(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd85(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd86(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd303(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd87(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd88(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd118(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd119(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd25(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd24(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd26(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd32(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd700(ConsoleCommand* c, ConsoleReply* reply);
