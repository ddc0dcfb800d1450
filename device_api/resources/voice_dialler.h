// The device API's voice dialler ("voice/v0/dialler"): GET lists the
// dialling schemes of the current channel's service list (0x1C40), POST
// turns a dialling URI ("p25-unit:1234", "mpt-1343:2001" with a prefix) into
// a dial string and service scheme, sends it to the call services (0x1C3C)
// and answers once they report whether the dial was taken (0x1C3D).
//
// One dial is outstanding at a time: the engine calls the POST's handler
// again until the answer is in; a later POST with the same payload picks the
// answer up, any other is refused. A dial left without an answer for longer
// than the engine waits for one is given up before the next POST is judged,
// so a silent call service cannot block dialling for good.
//
// Ownership: the encoded scheme list and the copy of the outstanding POST's
// payload are heap blocks of this module. PERS task only.
#pragma once

#include <cstdint>

#include <pb.h>

#include "core/msg.h"
#include "device_api/coap/coap_message.h"
#include "device_api/coap/coap_observe.h"
#include "device_api/coap/coap_resource.h"
#include "device_api/resources/voice_messages.h"

constexpr char API_DIALLER_PATH[] = "voice/v0/dialler";
constexpr uint16_t API_CHANNEL_PREFIXED = 0xFFFE;  // the channel whose schemes take dial prefixes
constexpr uint8_t API_DIAL_NONE = 0xFF;            // no dial outstanding
constexpr uint32_t API_DIAL_ABANDON_MS = 30000;    // an unanswered dial older than this is given up
constexpr uint32_t API_DIAL_RESULT_TAKEN = 11;
constexpr long API_DIAL_SCHEMES_PAYLOAD_LINE = 233;

enum : uint32_t {
  API_DIALLER_FATAL_REGISTERED = 15294,  // a second registration or a failed creation (which)
  API_DIALLER_FATAL_ENTRY = 15295,       // a handler before the service or registration, or another method (code)
  API_DIALLER_FATAL_ENCODING = 15296,    // the scheme list could not be encoded (pass)
  API_LOG_DIALLER_SCHEMES = 15297,       // a service list of more than 11 schemes was cut (count, 0)
  API_LOG_DIALLER_ABANDONED = 15298,     // an unanswered dial was given up (sequence, ms outstanding)
};

struct PendingDial {
  uint8_t sequence;    // API_DIAL_NONE when none
  uint8_t* payload;    // heap copy of the request payload, null when none
  uint32_t length;
  uint32_t answer;     // response code, 0 while outstanding
  uint64_t since_ms;   // when the dial was sent
};

void api_RegisterDialler();
// Shown every PERS message after the session hook; passes it unchanged.
void api_DiallerOnPersMessage(TaskMessage* m);

int HandleDialReq(const CoapMessage* request, CoapMessage* response);
int api_DiallerNotifier(const CoapObserver* observer, CoapMessage* response);

// Deferred calls of the hook (message copies, head included).
void api_DialSchemesUpdate(const uint8_t* message);
void api_DialResult(const uint8_t* message);

// The scheme names of a ServiceScheme value, null-terminated (empty for none).
const char* const* api_DialSchemeNames(uint32_t service_scheme);
// The dial string of a prefixed scheme into out (API_VOICE_DIAL_MAX + 1
// bytes): false for an address that is not all digits, a prefix digit above
// 9 or a result over 137 characters.
bool api_BuildDialString(const char* address, uint32_t prefix_digit, bool prefix_nine, bool group, char* out);

// ---- Test support ----------------------------------------------------------------------
const PendingDial* api_DiallerPending();
// Forgets the state without freeing (the earlier heap is gone).
void api_DiallerTestReset();
