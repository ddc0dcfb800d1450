// The device API's notifications on the display: an application creates one
// with POST on "notifications/v0" (a NotificationRequest), which answers 2.01
// with the Location "notifications", "v0", <n> (n lower-case hex, 0..ff,
// skipping numbers in use). PUT on it shows it (answered once the user
// interface has answered: 2.04 shown, 4.12 "Notification failed" refused)
// and keeps it alive; GET and observation give pb_NotificationStatus {open,
// result}; DELETE removes it at the next sweep. At most 5, in memory only.
//
// States: created --PUT--> pending --event 1--> shown --event 2/3/4--> closed;
// pending --event 0--> failed --PUT--> created. A cancel acknowledgement with
// outcome 2 (not on the display) turns a pending one failed, as a refusal
// does, so a notification the user interface never took (another screen had
// focus at the show) does not stay pending for good; for a shown one it
// means the prompt is gone without its closing event: closed, result 0. The
// sweep (every 5 s, and after each DELETE) sends a cancel to pending and
// shown ones not refreshed for 10 s, and removes created, closed and failed
// ones not refreshed for 10 s.
//
// The handle in the messages is a counter (never 0, never a live one's).
// Answers of the user interface count only for a live handle and with this
// node and port 1 in bytes 8 and 9; answers that do not fit the state are
// logged and ignored.
//
// NotificationShow 0x1D57 (120 bytes; this node port 1 both ways):
//   +12 handle, +16 display kind (type 0..5 -> 5, 2, 3, 1, 0, 4), +20 title
//   (15, terminated), +35 its length, +36 text (45), +81 its length, +82
//   option 1 (15), +97 its length, +98 option 2 (15), +113 its length, +114
//   showWhenBusy, +115 style, +116 alert. A length byte holds the decoded
//   length, or the field's limit (14, 44) when the field was absent.
// NotificationEvent 0x1D58 (20): +12 handle, +16 event (0 refused, 1 shown,
//   2 closed, 3 first option, 4 second option).
// NotificationCancel 0x1D59 (20): +12 handle, +16 0.
// NotificationCancelAck 0x1D5A (24): +12 handle, +16 value, +20 outcome (0
//   taken off, 1 not taken off, 2 not on the display).
//
// PERS task only; the hook copies the answers into deferred calls.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "device_api/coap/coap_message.h"
#include "device_api/coap/coap_resource.h"

constexpr char API_NOTIFICATIONS_PATH[] = "notifications/v0";
constexpr uint32_t NOTIFICATIONS_MAX = 5;
constexpr uint32_t API_NOTIFICATION_SHOW_BYTES = 120;
constexpr uint32_t API_NOTIFICATION_SWEEP_MS = 5000;
constexpr uint32_t API_NOTIFICATION_EXPIRY_MS = 9999;  // older than this is cancelled or removed
constexpr uint8_t API_NOTIFICATION_PORT = 1;

enum : uint16_t {
  API_MSG_NOTIFICATION_SHOW = 0x1D57,
  API_MSG_NOTIFICATION_EVENT = 0x1D58,
  API_MSG_NOTIFICATION_CANCEL = 0x1D59,
  API_MSG_NOTIFICATION_CANCEL_ACK = 0x1D5A,
};

enum NotificationState : uint32_t {
  NOTIFICATION_CREATED = 0,
  NOTIFICATION_PENDING = 1,
  NOTIFICATION_SHOWN = 2,
  NOTIFICATION_CLOSED = 3,
  NOTIFICATION_FAILED = 4,
};

enum : uint32_t {
  API_LOG_NOTIFICATION_ANSWER = 15230,  // an answer that does not fit (handle, state << 8 | event or outcome)
};
enum : uint32_t {
  API_NOTIFICATION_FATAL_REGISTERED = 15231,  // a second registration or a resource not made (which)
  API_NOTIFICATION_FATAL_ENTRY = 15232,       // a handler before the service (code)
  API_NOTIFICATION_FATAL_CHANGED = 15233,     // coap_ResourceChanged failed (result)
};

struct NotificationRecord {
  CoapResource* resource;
  uint8_t show[API_NOTIFICATION_SHOW_BYTES];
  uint32_t state;   // NotificationState
  uint32_t result;  // 0 none, 1 first option, 2 second option
  uint64_t refreshed_ms;
  uint32_t handle;
  uint8_t number;   // the path's number
  // The PUT that sent the show waits for it (postponed): its message id, so
  // that it still learns of the show when the prompt closed before its next
  // look (a timed prompt); a later PUT of a closed one is refused.
  uint8_t put_waiting;
  uint16_t put_message_id;
};

void api_RegisterNotifications();
// Every PERS message: 0x1D58 and 0x1D5A are copied into deferred calls.
void api_NotificationPersHook(TaskMessage* m);

int HandleNewReq(const CoapMessage* request, CoapMessage* response);
int PutInstance(const CoapMessage* request, CoapMessage* response);
int GetInstance(const NotificationRecord* record, const CoapMessage* request, CoapMessage* response);
int api_NotificationNotifier(const CoapObserver* observer, CoapMessage* response);
void api_NotificationOnEvent(const uint8_t* message);      // 20 bytes
void api_NotificationOnCancelAck(const uint8_t* message);  // 24 bytes
void api_NotificationSweep();

// ---- Test support ----------------------------------------------------------------------

uint32_t api_NotificationCount();
const NotificationRecord* api_NotificationAt(uint32_t index);
void api_NotificationsTestReset();
