// Subaudible signalling test commands, run on the CP task: signalling off
// for test (15) and back to the channel's settings (16), the decoder's
// detect state (17), the tone and code encoders and decoders driven with
// test parameters (366..369) and the console report of each decoder change
// (370).
//
// The set-up records (SubaudibleSetup, radio_hw/subaudible.h) are built whole
// and zeroed first, so words a form does not fill are 0 (never stack bytes):
//   366 1 a b c d   transmit tone {1, u16 a b c d at bytes 4..11}
//   367 1 k b c d   transmit code {2, u32 k (low 16 bits) at 4, u16 b c d at 8..13}
//   368 1 a b c     receive tone  {1, u32 a (low 16 bits) at 8, u16 b at 12, u8 c at 14}
//   369 1 k b c     receive code  {2, u32 k (low 16 bits) at 8, u16 b c at 12..15}
//   366..369 0      off: the encoder or decoder stopped, its set-up mode 0
// Encoders start only in transmit mode and decoders only outside it (status 3
// otherwise); any other count or first integer: status 3.
#pragma once

#include <cstdint>

#include "core/console_reply.h"
#include "test_console/command_parser.h"

enum SubaudibleTestLogCode : uint32_t {
  CCTM_LOG_SUBAUD_ENTRY = 2590,  // a handler called without command or reply, or for another id (id, own id)
};

void cctm_Cmd15(ConsoleCommand* c, ConsoleReply* reply);   // signalling off for test
void cctm_Cmd16(ConsoleCommand* c, ConsoleReply* reply);   // back to the channel's settings
void cctm_Cmd17(ConsoleCommand* c, ConsoleReply* reply);   // decoder detect state
void cctm_Cmd366(ConsoleCommand* c, ConsoleReply* reply);  // tone encoder
void cctm_Cmd367(ConsoleCommand* c, ConsoleReply* reply);  // code encoder
void cctm_Cmd368(ConsoleCommand* c, ConsoleReply* reply);  // tone decoder
void cctm_Cmd369(ConsoleCommand* c, ConsoleReply* reply);  // code decoder
void cctm_Cmd370(ConsoleCommand* c, ConsoleReply* reply);  // decoder change report

// Test support: the source of 17's detect state (null: the decoder's own),
// to reach the internal fault of a state outside 0..2.
void cctm_SubaudibleStateSourceForTest(uint32_t (*source)());
