// Test-console commands of the board drivers. Each takes its parameters as
// integers (kind 2) unless said; bad parameters give reply status 3.
//   52   0..10            display test frames and the moving pattern
//   151  [date [time]]    the clock: show, or set "%Y-%m-%d" / "%Y-%m-%d %H:%M:%S"
//                         (a command line, kind 8)
//   325  0..3             expander register 0 bits 0x2/0x4/0x6 (0 clears)
//   327  0..3             expander register 0 bit 0x1 (0 clears)
//   393  reg 0..256, value -32768..32767   indirect board register write
//   394  0..256           indirect board register 37
//   395  -                the indirect data register
//   506  0..0xFFFF        accepted, no action
//   551  -                board identity text and the board word as "%04lx"
//   805  n 0..4           accessory signal n as an integer list
//   805  n 0..1, on 0..1  expander register 2 bit 1 << n
//   855  0..255           one display command byte
//   856  a, b             two display command bytes
//   sidata 252  0..63     the display contrast
// The display commands act on the null display until io_DisplaySelect.
#pragma once

#include "test_console/console_transport.h"

constexpr uint32_t IO_CONSOLE_BAD_PARAMETERS = 3;

void cctm_Cmd52(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd151(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd325(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd327(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd393(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd394(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd395(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd506(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd551(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd805(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd855(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd856(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Sidata252(ConsoleCommand* command, ConsoleReply* reply);
