// Transparent data mode of the serial command port and its escape sequence.
//
// In transparent mode the bytes the device sends are user data: they are read
// into the channel service block's buffer (cp/network/inband_service.h) and
// handed to the CP side with PERS message 0x2836, whose request dispatch
// starts a channel data request (0x180A through a request slot with
// scp_DataRequestOps). Frames the radio still sends carry three prefix
// characters and no idle marker follows them.
//
// Escape: at least 933 ms of silence (counted from the last received byte or
// from the mode's entry), exactly three prefix characters (optionally followed
// by CR) within one read, then 2000 ms of silence end the mode; the three
// characters are still transmitted as data. Fewer prefix characters are held
// and transmitted after 1000 ms of silence; more are data. Field 0x10911 or
// the session's data request flag (a data packet send in progress) turn the
// detection off.
//
// Data state (scp_DataStateGet): 0 idle, 1 mode entered, 2 data path
// selected, 3 hand-over in progress, 4 hand-over answered while pending.
// Escape state: 0 no guard time elapsed, 1 guard time elapsed, 2 complete
// escape seen.
//
// PERS message 0x2836 (16 bytes): head, bytes 3, 1, 3, 1 at 8..11, a zero
// word at 12. The request dispatch reads no field (the port has one
// session, which the request it starts names); no host address leaves the
// task.
// 0x180A payload (40 bytes, host order): u32 0, the buffer pointer, u16 data
// length, u8 transparent flag, u8 data request flag, the rest 0.
//
// Data path (scp_DataPathUpdate): the sub-type and flag 0x11541 of the
// network of the pending call address (call_GetPendingAddress), else sub-type
// 7 and flag 0. CP 0x1815 is cp_ModemStopPost, 0x1816 cp_ModemNopPost, 0x1817
// cp_ModemAttachPost with the service block's word count.
//
// Everything runs on the PERS task; the escape timer and the receive
// notification only post to it, and a posted escape step whose timer was
// restarted or stopped since is dropped (start counter).
#pragma once

#include <cstdint>

#include "cp/upcalls.h"
#include "pers/status/request_gate.h"
#include "serial_cmd/scp_session.h"

constexpr uint16_t SCP_MSG_DATA_HANDOVER = 0x2836;
constexpr uint16_t SCP_DATA_HANDOVER_BYTES = 16;
constexpr uint32_t SCP_ESCAPE_PARTIAL_MS = 1000;   // silence after a partial escape
constexpr uint32_t SCP_ESCAPE_COMPLETE_MS = 2000;  // silence after a complete escape
constexpr uint16_t SCP_DATA_SUBTYPE_NONE = 7;      // no pending call address

enum ScpEscapeState : uint32_t {
  SCP_ESCAPE_NONE = 0,
  SCP_ESCAPE_GUARD = 1,
  SCP_ESCAPE_COMPLETE = 2,
};

uint32_t scp_CmdTransparent(ScpSession* session, uint16_t length, const char* payload);  // 't'
void scp_TransparentEnter(ScpSession* session);    // line mode -> transparent, prefix '+'
void scp_TransparentReceive(ScpSession* session);  // the receive branch while transparent
// Sets the service block's data length and the session's data request flag;
// data state 3. The data packet transmit path calls it with flag 1.
void scp_DataLengthSet(uint16_t length, uint8_t flag);
// The session's data request flag (0 when a short data send ended).
void scp_DataPathBusySet(uint32_t value);
void scp_DataHandOver(uint16_t length);
void scp_DataPathUpdate();
void scp_RxRearm();
void scp_EscapeTimerExpired();  // the escape step (PERS)

// The answers of a channel data request, in the slot order 0x0C0B, 0x0C0A,
// 0x0C09, 0x0C08, 0x0C0E.
extern const RequestSlotOps ScpDataRequestOps;

// Test support.
uint32_t scp_EscapeStateGet();
uint16_t scp_EscapeCountGet();
uint8_t scp_DataRequestFlagGet();
uint32_t scp_EscapeStaleExpiries();
