// Emergency resources: "emergency/v0" (GET, observable) reports whether the
// radio is in an emergency, a second status flag and whether the radio
// offers emergencies, as pb_EmergencyStatus; "emergency/v0/intent" (PUT
// starts, DELETE cancels; not observable) asks the emergency procedure with
// the PERS message 0x1C88.
//
// Messages (big-endian, offsets from the message start):
//   0x1C18  184  radio information: +120 u32 option word, bit 4 (0x10)
//                emergency offered
//   0x1C89  28   emergency event: +12 u32 event code
//   0x1C88  16   sent: +8 own node, +9 port 1, +10 own node, +11 port 1,
//                +12 u32 action (0 start, 2 cancel)
// Example, a start request on node 1:
//   00 10 1C 88 00 00 00 00 | 01 01 01 01 | 00 00 00 00
//
// Event codes: 0, 1, 8, 12 active; 3 active and marked; 2, 4, 9, 10, 11 end
// it (active, marked and the client's intent cleared); others change
// nothing. Every event and every radio information notifies observers.
//
// Tasks: the hook only copies the message into a deferred call; everything
// else runs on the PERS task (no lock).
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/uimmi_engine.h"
#include "device_api/coap/coap_message.h"
#include "device_api/coap/coap_observe.h"

constexpr char API_EMERGENCY_PATH[] = "emergency/v0";
constexpr char API_EMERGENCY_INTENT_PATH[] = "emergency/v0/intent";
constexpr uint16_t API_MSG_EMERGENCY_REQUEST = 0x1C88;
constexpr uint16_t API_MSG_EMERGENCY_EVENT = MSG_ID_EMERGENCY_STATUS;
constexpr uint16_t API_EMERGENCY_REQUEST_BYTES = 16;
constexpr uint16_t API_EMERGENCY_EVENT_BYTES = 28;
constexpr uint16_t API_RADIO_INFO_BYTES = 184;
constexpr uint8_t API_EMERGENCY_PORT = 1;
constexpr uint32_t API_EMERGENCY_OFFERED = 0x10;  // option word bit
enum : uint32_t { API_EMERGENCY_START = 0, API_EMERGENCY_CANCEL = 2 };

enum : long {
  API_EMERGENCY_LINE_ENCODING = 341,
  API_EMERGENCY_LINE_PAYLOAD = 342,
  API_EMERGENCY_LINE_NOT_SUPPORTED = 343,
};

enum : uint32_t {
  API_EMERGENCY_FATAL_REGISTERED = 15250,  // a second registration
  API_EMERGENCY_FATAL_ENTRY = 15251,       // a handler before the service or registration, or another method (code)
  API_EMERGENCY_FATAL_CHANGED = 15252,     // coap_ResourceChanged failed (result)
  API_LOG_EMERGENCY_ENCODING = 15253,      // the status could not be encoded (0, 0)
};

void api_RegisterEmergency();
// 0x1C89 and 0x1C18: posts a copy (28 / 184 bytes).
void api_EmergencyOnPersMessage(TaskMessage* m);

int HandleEmergencyGet(const CoapMessage* request, CoapMessage* response);
int HandleEmergencyIntent(const CoapMessage* request, CoapMessage* response);
int api_EmergencyNotifier(const CoapObserver* observer, CoapMessage* response);
int GetEmergency(const CoapMessage* request, CoapMessage* response);
void api_EmergencyOnEvent(const uint8_t* message);      // 0x1C89 copy
void api_EmergencyOnRadioInfo(const uint8_t* message);  // 0x1C18 copy

// ---- Test support ----------------------------------------------------------------------

struct ApiEmergencyView {
  bool supported, intent, marked, active;
  uint32_t announced;  // changes announced since the reset
};
ApiEmergencyView api_EmergencyView();
void api_EmergencyTestReset();
