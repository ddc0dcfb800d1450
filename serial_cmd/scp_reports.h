// Serial command reports: the short event report and its gates, the report
// switches, the ready state with its 20 ms completion, the report translator
// (PERS messages of the classes 0x1C00-0x1FFF and 0x2C00-0x2FFF turned into
// frames while a session exists) and the raw text lines.
//
// Tasks: every report is built on PERS. The Post* calls may be made from any
// task: they copy their record into a deferred call to PERS.
//
// Short event report, frame "p" followed by the idle marker: the code as two
// uppercase hex digits, then a and b with widths by code (a value of -1
// leaves its field out):
//   code   a                       b
//   0x22   2 decimal digits        2 hex digits
//   0x23   2 hex digits            1 hex digit
//   0x26   "0" and 1 hex digit     1 hex digit
//   0x2C   4 hex digits            never written
//   other  1 hex digit             3 hex digits
// Example: code 0x22 with 7 and 10 is the payload "22070A", sent as
// "p0622070AEE\r.".
//
// Messages read by the translator are the senders' host-order records; each
// translator row names the smallest message it reads (a shorter one is
// logged and dropped). 0x2C07 carries its byte count at offset 8 and the
// bytes after it (test_console/dsp_tap_commands.h).
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "cp/upcalls.h"
#include "serial_cmd/scp_event_report.h"
#include "serial_cmd/scp_session.h"

// What the device asked to be told; set from the codeplug at each session
// creation and changed by the settings and extension commands.
struct ScpReportSwitches {
  uint8_t unsolicited;     // 0x10919: unsolicited reports enabled
  uint8_t channel_change;  // 0x10930
  uint8_t key_press;       // 0x10931
  uint8_t channel_name;    // channel-name reports after channel reports
  uint8_t hardware_flag;   // channel mode and hardware flag reports
  uint8_t w_reports;       // extension group reports (radio status, transfer)
  uint16_t key_mask;       // key report mask: bit n withholds a keypad or list report
  uint8_t mrx;             // "MRx:" raw lines
};
ScpReportSwitches* scp_ReportSwitches();
void scp_ReportSwitchesLoad();  // at session creation: from codeplug table 0x109

// A call indication (kinds 2-5 of message 0x1C0F) is active; cleared by
// its end kinds.
bool scp_CallIndicationActive();

// A session exists, the remote control session is not active, and the
// session is not transparent with its reports suppressed.
bool scp_ReportsAllowed();

// Posting wrappers (any task).
void scp_PostTransferReport(const int32_t values[2]);  // report 0x35 while w reports are on
struct ScpRequestResult16 {
  uint8_t node;
  uint8_t port;
  uint32_t reference;
  uint32_t code;
  uint32_t result;
};
struct ScpRequestResult20 {
  uint8_t node;
  uint8_t port;
  uint32_t reference;
  uint32_t code;
  uint32_t result;
  uint32_t spare;
};
static_assert(sizeof(ScpRequestResult16) == 16 && sizeof(ScpRequestResult20) == 20);
void scp_PostRequestResult(const ScpRequestResult16* record);
void scp_PostRequestResult(const ScpRequestResult20* record);
void scp_PostTxRxLine(uint32_t first_hz, uint32_t second_hz);
void scp_PostDiagLine(uint16_t a, uint16_t b, uint16_t c);
// The raw lines themselves (PERS task; exposed for their tests).
void scp_TxRxLine(uint32_t first_hz, uint32_t second_hz);
void scp_DiagLine(uint16_t a, uint16_t b, uint16_t c);

// The translator (PERS, with a session) and what acts without one.
void scp_EventToReport(ScpSession* session, const TaskMessage* m);
void scp_ReportsWithoutSession(TaskMessage* m, uint8_t last_port);
void scp_PortReassign();  // port 0 back to owner 4 (defined by the session)

// A session machine's completion call-back, run after the 20 ms completion
// when the ready state is 2 and the session machine is idle; nothing without
// a session.
void scp_PostDeferredEvent(void (*fn)());

// The CP task's hardware flag listener (registered by the settings command):
// posts the kind and the first flag word to PERS.
void scp_HwFlagsListener(uint32_t kind, const uint16_t* first, const uint16_t* second);
void scp_HardwareFlagReport(uint32_t kind, uint16_t flags);  // PERS

// The channel selection call-back registered by the indication command:
// kind 1 {value}, kind 2 {value16, value8}, kind 3 {}.
void scp_SelectionReport(uint32_t kind, uint32_t first, uint32_t second);

// Ready state: 0 none, 1 not ready, 2 ready.
struct ScpReadyState {
  uint8_t state;
  uint8_t port_reported;
  uint8_t pending;
};
const ScpReadyState* scp_ReadyState();

// The address word of the last kind-0 address report (0 when inactive).
uint32_t scp_AddressWord();
