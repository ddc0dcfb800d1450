// Call and message services the PERS task's start-up and dispatch call:
// service table, remote unit command port, request manager and alert
// service steps, and the handlers of the PERS request dispatch. The service
// table rows forward to the radio status values (calls/radio_status.h) and
// the activity supervision (calls/supervision.h) and keep their trace; the
// call request handlers forward to the activity stack, the call request
// manager and the session machine. 0x2828 waits for the serial command port
// (serial_cmd/): a stand-in.
#pragma once

#include <cstdint>

#include "calls/call_requests.h"  // the 0x2800 and 0x0C31 handlers, call_SubmitCallRequest
#include "calls/call_pending.h"        // the CP reports 0x0C00-0x0C07
#include "calls/selection_persistence.h"  // 0x2814 and the power-up selection
#include "calls/short_data.h"              // 0x0C13, 0x0C14, 0x1411
#include "calls/service_sessions.h"    // 0x283F, 0x2840, 0x1C7E, 0x1CAC, 0x1D4E
#include "calls/session_machine.h"     // the CP answers 0x0C10-0x0C1B
#include "calls/channel_selection.h"  // the selection's handlers
#include "calls/emergency/call_sessions.h"  // 0x1C4D, 0x1C44, 0x142A, 0x2830, 0x1400 and the pool reset
#include "calls/slots/channel_requests.h"  // 0x1C7E types 0 and 2
#include "calls/slots/alert_service.h"   // the alert service's start, handlers and alert mode
#include "calls/slots/power_limit.h"     // the power limit switch, 0x0C0F
#include "calls/message_service.h"   // 0x1C28, 0x2830
#include "calls/received_classify.h"  // 0x0C37
#include "calls/slots/request_posting.h" // 0x0C0D
// The exclusive level machine, network tracking, monitor request and relays.
#include "calls/emergency/exclusive_level.h"
#include "calls/emergency/monitor_request.h"
#include "calls/emergency/message_relays.h"
#include "core/msg.h"
#include "drivers/serial_port_manager.h"
// The remote unit command port, the data link client and the link session
// service, which the PERS start-up and dispatch reach through this header.
#include "calls/arbiter/remote_port.h"
#include "calls/datalink/link_client.h"
#include "calls/datalink/link_session.h"
// The stored message lists: msglist_Init, msglist_OnMsg1D67 and the list
// update operations msglist_Update60 / msglist_Update61.
#include "calls/arbiter/message_lists.h"

void call_ServiceTableInit();
void call_LocationSettingsLoad(uint32_t flag);
void call_FirstChannelCheck();
// Request services start-up steps.
void call_RequestManagerStartB();
void call_ServicesStartA();
// The common dispatch's call services.
void call_ServiceTableSetName(int16_t index, const char* text, uint32_t length);
void call_ServiceTableMessage1CE5(TaskMessage* m);
void call_ServiceTableMessage1CE7A(TaskMessage* m);
void call_ServiceTableMessage1CE7B(TaskMessage* m);
void call_ServiceTableMessage1D41(TaskMessage* m);
void call_ServiceTableMessage281D();
// The request dispatch's call services.
void call_OnEvent0C38();
void call_OnEvent0C40(TaskMessage* m);
void call_OnEvent0C45();
void call_OnEvent0C17(uint16_t a, uint16_t b, uint16_t c);
void call_OnRequest1400();
void call_OnRequest1407();
void call_OnRequest1408();
void call_OnRequest1409();
void call_OnRequest140A();
void call_OnRequest140B();
void call_OnRequest140C();
void call_OnRequest140D();
void call_OnRequest140E();
void call_OnRequest1412();
void call_OnRequest141C();
void call_OnRequest1400A(uint32_t a);
void call_OnRequest1402(TaskMessage* m);
void call_OnRequest1403(TaskMessage* m);
void call_OnRequest1404(TaskMessage* m);
void call_OnRequest1405(TaskMessage* m);
void call_OnRequest1406(TaskMessage* m);
void call_OnRequest140F(TaskMessage* m);
void call_OnRequest1436(TaskMessage* m);
void call_OnRequest1437(TaskMessage* m);
void call_OnMsg1C10(TaskMessage* m);
void call_OnMsg1C15(TaskMessage* m);
void call_OnMsg1C16(TaskMessage* m);
void call_OnMsg1C24(TaskMessage* m);
void call_OnMsg1C43(TaskMessage* m);
void call_OnMsg1CA9(TaskMessage* m);
void call_OnMsg2810(TaskMessage* m);
void call_OnMsg282E(TaskMessage* m);
void call_OnMsg283E(TaskMessage* m);
void call_OnMsg2841(TaskMessage* m);
void call_OnMsg283D();
void call_OnMsg2845();
void call_OnMsg2846();
void call_OnMsg1D1A(TaskMessage* m, uint8_t node, uint8_t port);
bool call_IsServiceActivityPresent();
// The call request manager's handling of 0x1CAD (the system messages' row).
void call_Message1CAD(TaskMessage* m);

// Test support: the dropped counts cleared, the remote port unwanted and no
// network tracked, as at a PERS start.
void call_PersServicesTestReset();

// ---- What the list service asks of the call and message services -----------
// True while lists of kinds 1 and 44 may not be opened: the channel
// selection is busy.
bool call_IsCallBusy();
// The call services' handlers of the hub's 0x2C00 and 0x2C03.
void call_OnMsg2C00(TaskMessage* m);
void call_OnMsg2C03(TaskMessage* m);

// The messages the call services take and drop (no service of theirs acts on
// them yet): 0x283D, 0x1CAD, 0x2C00, 0x2C03, and a 0x1403 too short for its
// result and detail, each counted; no log line per message. The counts clear with call_PersServicesTestReset.
enum CallDropped : uint32_t {
  CALL_DROPPED_1403,
  CALL_DROPPED_283D,
  CALL_DROPPED_1CAD,
  CALL_DROPPED_2C00,
  CALL_DROPPED_2C03,
  CALL_DROPPED_IDS,
};
uint32_t call_DroppedCount(CallDropped id);
