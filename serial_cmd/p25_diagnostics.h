// P25 diagnostic reports of the serial command protocol: group 4 of the w
// command switches report families on and off; each family subscribes
// trunking events and holds one link call-back slot, and every event or
// link record it receives is reported as a w frame.
//
// Families (trunking events in subscription order; link slot):
//   0  73                                                  A
//   1  67, 68, 69                                          B
//   2  74                                                  C
//   7  44, 40, 0, 43, 39, 33, 32, 45, 4, 2, 6,
//      0xD80B, 0xD80C, 0xD80D                              D
//
// Report frame "w": "0006", the family digit, the source digit (0 trunking
// event, 1 link record) and the family's first values as "%02x" each (15,
// 11, 14 and 12 values for families 0, 1, 2, 7). An event gives its 18
// bytes after the 13-byte head as values; a link record gives its 19
// big-endian half-words. Example: family 1 from an event whose bytes 13..23
// are 01 02 .. 0B: "w" "0006100102030405060708090a0b".
//
// Tasks: group 4 and the reports run on PERS; the event and link call-backs
// (CP task) only post a copy of their record there.
#pragma once

#include <cstdint>

#include "serial_cmd/scp_session.h"

constexpr uint32_t SCP_DIAG_VALUES_MAX = 19;

enum : uint32_t {
  SCP_DIAG_SOURCE_EVENTS = 0,
  SCP_DIAG_SOURCE_LINK = 1,
  SCP_DIAG_WHICH_BOTH = 0,
  SCP_DIAG_WHICH_EVENTS = 1,
  SCP_DIAG_WHICH_LINK = 2,
};

// Log line codes (aux words in brackets).
enum : uint32_t {
  SCP_LOG_DIAG_SUBSCRIBE = 17113,  // a family's event subscription failed (event id, handle)
  SCP_LOG_DIAG_LINK_SLOT = 17114,  // a family's link slot holds another call-back (family, 0)
};

uint32_t scp_ExtP25Diagnostics(ScpSession* session, uint32_t sub, uint16_t length, const char* data);
// Switches one family's sources (which: both, events, link); result code (1
// for a family without reports).
uint32_t scp_DiagSubscribe(uint32_t on, uint32_t family, uint32_t which);
void scp_DiagReport(uint32_t family, uint32_t source, const uint16_t values[SCP_DIAG_VALUES_MAX]);

// The MRx switch (also switched by w group 0, sub-command 4).
void scp_MrxSwitchSet(uint8_t on);

// Test support: a family's event handle (0 none).
uint16_t scp_DiagHandle(uint32_t family);
void scp_DiagTestReset();
