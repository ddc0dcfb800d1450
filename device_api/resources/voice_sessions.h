// The device API's voice session records: each call the call services
// report to the PERS task (0x1C13) becomes a voice session with its own
// resources "voice/v0/sessions/%02x", ".../membership" and ".../talker"; the
// current session and the four before it stay readable. On analog channels
// the radio's own transmission or received traffic with no call report makes
// a local session. The module keeps each session's status (SIP response
// numbers), the remote and local talker records, and tells the talk module
// when the current session connects or ends.
//
// Ownership: the current session lives in module statics; each archived
// session is one heap block in the archive (oldest first, at most four), its
// resources still registered until it is dropped. PERS task only, except
// api_HwFlagsListener (CP task), which only posts.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "device_api/coap/coap_message.h"
#include "device_api/coap/coap_resource.h"
#include "device_api/resources/voice_messages.h"

constexpr char API_VOICE_PATH[] = "voice/v0";
constexpr char API_VOICE_ACTIVE_PATH[] = "voice/v0/sessions/active";
constexpr uint32_t API_VOICE_PATH_SIZE = 81;  // 80 characters and the terminator
constexpr uint32_t API_VOICE_ARCHIVE_MAX = 4;
constexpr uint32_t API_VOICE_NO_CALL = 0xFFFFFFFFu;
constexpr uint32_t API_VOICE_REFRESH_S = 15;

// SessionStatus: SIP response numbers.
enum : uint32_t {
  API_SESSION_TRYING = 100,
  API_SESSION_RINGING = 180,
  API_SESSION_FORWARDED = 181,
  API_SESSION_QUEUED = 182,
  API_SESSION_PROGRESS = 183,
  API_SESSION_CONNECTED = 200,
  API_SESSION_NOT_FOUND = 404,
  API_SESSION_NOT_ALLOWED = 405,
  API_SESSION_UNAVAILABLE = 480,
  API_SESSION_BUSY = 486,
  API_SESSION_TERMINATED = 487,
  API_SESSION_FAILED = 500,
  API_SESSION_SERVICE_UNAVAILABLE = 503,
  API_SESSION_BUSY_EVERYWHERE = 600,
};

// Membership: 0 not taking part, 1 taking part, 2 left.
enum : uint32_t { API_MEMBERSHIP_NONE = 0, API_MEMBERSHIP_IN = 1, API_MEMBERSHIP_LEFT = 2 };

enum : uint32_t {
  API_VOICE_FATAL_RESOURCE = 15210,  // a resource could not be made or was already set (which)
  API_VOICE_FATAL_ARCHIVE = 15211,   // the archive could not be made or is missing
  API_VOICE_FATAL_CHANGED = 15212,   // a notification failed or "active" is missing (result, which)
  API_VOICE_FATAL_SERVER = 15213,    // an indication or talker report before the service is up
};

struct VoiceSessionState {
  CoapResource* session;
  CoapResource* membership;
  CoapResource* talker;
  uint32_t call_id;  // API_VOICE_NO_CALL: no current call
  char path[API_VOICE_PATH_SIZE];
  uint32_t membership_state;
  uint32_t status;
  uint8_t local;
};

struct VoiceSession {
  VoiceReport report;
  VoiceSessionState state;
};

// From the device API service's start: the talk resources, "active", the
// dialler; the CP hardware-flag listener; the archive.
void api_RegisterVoice();
// Every PERS message: talk hook, session hook, dialler hook; unchanged.
void api_VoiceOnPersMessage(TaskMessage* m);
// "voice/v0", bounded by size and terminated.
void api_CopyVoicePath(char* buffer, uint32_t size);
// CP task: posts the three values to api_SessionRxActivity.
void api_HwFlagsListener(uint32_t kind, const uint16_t* word_a, const uint16_t* word_b);

// The deferred handlers (message copies of the hook's sizes, head included).
void api_SessionOnCallReport(const uint8_t* message);
void api_SessionOnIndication(const uint8_t* message);
void api_SessionOnTalker(const uint8_t* message);
void api_SessionTxActivity(uint8_t on);
void api_SessionRxActivity(uint32_t kind, uint32_t word_a, uint32_t word_b);

void api_SessionStart(uint8_t local, uint32_t call_id, const VoiceReport* report);
void api_SessionEnd(bool keep_talk, uint32_t call_id);
void api_SessionFill(uint8_t local, uint32_t call_id, const VoiceReport* report);
void api_SessionStartLocal(bool active, bool transmit);
void api_SessionNotify();
void api_TalkerNotify();

bool api_IsAllCall(const VoiceReport* report);
bool api_IsIndividualCall(const VoiceReport* report);
bool api_IsOwnPhoneCall(const VoiceReport* report);
bool api_IsIncomingPhoneCall(const VoiceReport* report);
// The status an indication (kind, code) gives a session; 0 for none.
uint32_t api_IndicationStatus(uint32_t kind, uint32_t code, uint32_t direction);
// The channel's ServiceScheme; 11 (none) for the pseudo channel or while
// the codeplug is closed.
uint32_t api_VoiceServiceScheme(uint16_t channel);
// This radio's identity on a subtype-4 channel into the talker record.
void api_TalkerOwnIdentity(VoiceTalker* talker);

// Copied into out: with no request the current session; with one, the
// current session when the request names its session or talker path, else
// the archived session whose session path it names. False when the current
// session has no session or talker resource, or nothing matches.
bool api_SessionFind(const CoapMessage* request, VoiceSession* out);
// The current session, the talker records and the radio-wide marked flag.
const VoiceSession* api_CurrentSession();
const VoiceTalker* api_RemoteTalker();
const VoiceTalker* api_LocalTalker();
uint8_t api_VoiceMarked();
// The receive- and transmit-activity flags of the current session.
uint8_t api_VoiceRxActive();
// The current session's membership (API_MEMBERSHIP_*), set by its resource.
void api_SessionSetMembership(uint32_t membership);
uint8_t api_VoiceTxActive();
CoapResource* api_ActiveSessionResource();

// ---- Test support ----------------------------------------------------------------------
uint32_t api_VoiceArchiveCount();
// Forgets the state without freeing (the earlier heap is gone).
void api_VoiceTestReset();
