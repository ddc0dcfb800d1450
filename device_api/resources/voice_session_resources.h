// The device API's voice session resources: what GET, PUT and DELETE on a
// session ("voice/v0/sessions/%02x"), its membership and talker, and
// "voice/v0/sessions/active" answer. The session records live in
// voice_sessions.h; these handlers read them, change only the membership,
// and ask the call services through message 0x1C15 to answer or leave a call.
//
// Each GET reads the session record once into its message before encoding,
// so the sizing pass and the encoding see the same texts. PERS task only.
#pragma once

#include <cstdint>

#include <pb.h>

#include "device_api/coap/coap_message.h"
#include "device_api/coap/coap_observe.h"
#include "device_api/coap/coap_resource.h"
#include "device_api/resources/voice_sessions.h"

constexpr uint32_t API_VOICE_URI_MAX = 80;        // characters of a party URI
constexpr uint32_t API_VOICE_URI_ID_MAX = 14;     // identity characters a party URI uses
constexpr long API_VOICE_SESSION_PAYLOAD_LINE = 1184;

// Call control actions of 0x1C15.
enum : uint32_t { API_CALL_CONTROL_ANSWER = 0, API_CALL_CONTROL_RELEASE = 1, API_CALL_CONTROL_LEAVE = 3 };

// Parties of a session URI.
enum : uint32_t {
  API_PARTY_SOURCE = 1,
  API_PARTY_DESTINATION = 2,
  API_PARTY_LOCAL_TALKER = 3,
  API_PARTY_REMOTE_TALKER = 4,
};

enum : uint32_t {
  API_VOICE_FATAL_ENTRY = 15290,     // a handler before the service, without its resource, or another method (which)
  API_VOICE_FATAL_URI = 15291,       // a party URI could not be written after sizing (party)
  API_LOG_VOICE_SESSION = 15292,     // a session GET found no session (0, 0)
  API_LOG_VOICE_REQUEST = 15293,     // a talker or membership request without options (which, 0)
};

int api_HandleSessionGet(const CoapMessage* request, CoapMessage* response);
int api_SessionGetNotify(const CoapObserver* observer, CoapMessage* response);
int HandleMembershipReq(const CoapMessage* request, CoapMessage* response);
int api_HandleTalkerGet(const CoapMessage* request, CoapMessage* response);
int api_TalkerGetNotify(const CoapObserver* observer, CoapMessage* response);
int api_HandleActiveSessionsGet(const CoapMessage* request, CoapMessage* response);
int api_ActiveGetNotify(const CoapObserver* observer, CoapMessage* response);

// 0x1C15 to the PERS task: sender and receiver this node, port 1.
void api_SendCallControl(uint32_t action, uint8_t call_id);

// A party's URI of a session into out (API_VOICE_URI_MAX + 1 bytes): false
// when the party has none.
bool api_SessionUriText(uint32_t party, const VoiceSession* session, char* out);
// The uri call-back: *arg is an ApiSessionUri; writes exactly one URI or nothing.
struct ApiSessionUri {
  uint32_t party;
  const VoiceSession* session;
};
bool api_EncodeSessionUri(pb_ostream_t* stream, const pb_field_t* field, void* const* arg);
