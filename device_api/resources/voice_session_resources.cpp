#include "device_api/resources/voice_session_resources.h"

#include <pb_encode.h>

#include <cstdio>
#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/task.h"
#include "device_api.pb.h"
#include "device_api/api_response.h"
#include "device_api/api_service.h"
#include "device_api/resources/messaging_address.h"
#include "device_api/resources/voice_messages.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint16_t kFlagMarked = 1u << 3;
constexpr uint16_t kFlagGroup = 1u << 5;
constexpr uint16_t kFlagReceived = 1u << 14;
constexpr uint32_t kSchemeP25 = 3;
constexpr uint32_t kSchemeDmr = 4;

// Lines of the error texts, one per place.
enum : long {
  kLineSessionNotFound = 40,
  kLineSessionSizing = 41,
  kLineSessionEncoding = 42,
  kLineTalkerOptions = 50,
  kLineTalkerSizing = 51,
  kLineTalkerEncoding = 52,
  kLineTalkerPayload = 53,
  kLineActiveLocation = 60,
  kLineMemberOptions = 70,
  kLineMemberTerminated = 71,
  kLineMemberLocal = 72,
  kLineMemberOwnCall = 73,
  kLineMemberNotRinging = 74,
};

// Which resource an entry check is for (the fatal stop's second word).
enum : uint32_t { kSession = 1, kMembership = 2, kTalker = 3, kActive = 4 };

void EntryChecks(const CoapResource* resource, uint32_t which) {
  if (!api_IsServerUp() || resource == nullptr) SYS_FATAL(API_VOICE_FATAL_ENTRY, which);
}

void MethodChecks(const CoapMessage* request, uint32_t method, uint32_t which) {
  if (request == nullptr || request->code != method) SYS_FATAL(API_VOICE_FATAL_ENTRY, (which << 8) | method);
}

// A text for api_EncodeStringCallback: null (absent) when empty.
char* Text(char* text) { return text[0] != '\0' ? text : nullptr; }

void SetAddress(pb_Address* out, uint32_t category, char** alias, ApiSessionUri* uri) {
  *out = pb_Address_init_zero;
  out->has_category = true;
  out->category = category;
  out->alias.funcs.encode = api_EncodeStringCallback;
  out->alias.arg = alias;
  out->uri.funcs.encode = api_EncodeSessionUri;
  out->uri.arg = uri;
}

bool MarkedShown(const VoiceReport& r) { return r.direction == 0 || (r.call_flags & kFlagReceived) == 0; }

int GetSession(const CoapMessage* request, CoapMessage* response) {
  constexpr char kFunction[] = "GetSession";
  VoiceSession s;
  if (!api_SessionFind(request, &s)) {
    log_Error(API_LOG_VOICE_SESSION, HAL_HERE(), 0, 0);
    return api_Refuse(response, COAP_CODE_NOT_FOUND, "Session info not found", kFunction, kLineSessionNotFound);
  }
  const VoiceReport& r = s.report;
  pb_SessionInfo info = pb_SessionInfo_init_zero;
  info.has_status = true;
  info.status = s.state.status;
  info.has_own_call = true;
  info.own_call = r.direction == 0;
  char* source_alias = Text(s.report.source.alias);
  char* destination_alias = Text(s.report.destination.alias);
  ApiSessionUri source_uri = {API_PARTY_SOURCE, &s};
  ApiSessionUri destination_uri = {API_PARTY_DESTINATION, &s};
  info.has_source = true;
  SetAddress(&info.source, API_CATEGORY_UNIT, &source_alias, &source_uri);
  info.has_destination = true;
  const uint32_t category = api_IsAllCall(&r)                   ? API_CATEGORY_ALL
                            : (r.call_flags & kFlagGroup) != 0 ? API_CATEGORY_GROUP
                                                               : API_CATEGORY_UNIT;
  SetAddress(&info.destination, category, &destination_alias, &destination_uri);
  info.has_call_mode = true;
  info.call_mode = (r.call_flags >> 1) & 7u;
  info.has_marked = MarkedShown(r);
  info.marked = (r.call_flags & kFlagMarked) != 0;
  const bool talking = api_CurrentSession()->report.talk_flag != 0;
  info.has_talking = true;
  info.talking = talking;
  info.has_talking2 = true;
  info.talking2 = talking;
  return api_AnswerMessage(request, response, pb_SessionInfo_fields, &info, "pb_SessionInfo", kFunction,
                           kLineSessionSizing, kLineSessionEncoding, API_VOICE_SESSION_PAYLOAD_LINE);
}

int GetTalker(const CoapMessage* request, CoapMessage* response) {
  constexpr char kFunction[] = "GetTalker";
  const VoiceSession* current = api_CurrentSession();
  if (request != nullptr) {
    if (request->options == nullptr) {
      log_Error(API_LOG_VOICE_REQUEST, HAL_HERE(), kTalker, 0);
      return api_Refuse(response, COAP_CODE_BAD_REQUEST, "Talker URI missing", kFunction, kLineTalkerOptions);
    }
    if (current->state.talker == nullptr ||
        !coap_UriPathEqual(request->options, current->state.talker->path_options)) {
      response->code = COAP_CODE_CONTENT;
      return COAP_HANDLER_DONE;
    }
  }
  VoiceTalker talker = {};
  uint32_t party = 0;
  pb_TalkerStatus status = pb_TalkerStatus_init_zero;
  if (api_VoiceRxActive() != 0) {
    talker = *api_RemoteTalker();
    party = API_PARTY_REMOTE_TALKER;
    status.has_remote = true;
    status.remote = true;
    status.has_marked = MarkedShown(current->report);
  } else if (current->report.talk_flag != 0 || api_VoiceTxActive() != 0) {
    talker = *api_LocalTalker();
    party = API_PARTY_LOCAL_TALKER;
    status.has_local = true;
    status.local = true;
    status.has_marked = true;
  } else {
    response->code = COAP_CODE_CONTENT;
    return COAP_HANDLER_DONE;
  }
  status.marked = talker.marked != 0;
  VoiceSession s;
  char* alias = talker.party.alias[0] != '\0' ? talker.party.alias : Text(talker.party.id_text);
  ApiSessionUri uri = {party, &s};
  if (alias != nullptr && api_SessionFind(request, &s)) {
    status.has_talker = true;
    SetAddress(&status.talker, API_CATEGORY_UNIT, &alias, &uri);
  }
  return api_AnswerMessage(request, response, pb_TalkerStatus_fields, &status, "pb_TalkerStatus", kFunction,
                           kLineTalkerSizing, kLineTalkerEncoding, kLineTalkerPayload);
}

int GetActive(CoapMessage* response) {
  response->code = COAP_CODE_CONTENT;
  const VoiceSession* s = api_CurrentSession();
  if (s->state.call_id == API_VOICE_NO_CALL) return COAP_HANDLER_DONE;
  const CoapResult r = coap_AddLocationOptions(response, s->state.path);
  if (r == COAP_OK) return COAP_HANDLER_DONE;
  api_SetResultCode(response, r, "GetActive", kLineActiveLocation);
  return COAP_HANDLER_FAILED;
}

// The talker record of party 3 or 4.
const VoiceTalker* TalkerOf(uint32_t party) {
  return party == API_PARTY_LOCAL_TALKER ? api_LocalTalker() : api_RemoteTalker();
}

}  // namespace

// ---- Handlers and notifiers --------------------------------------------------------------

int api_HandleSessionGet(const CoapMessage* request, CoapMessage* response) {
  EntryChecks(api_CurrentSession()->state.session, kSession);
  MethodChecks(request, COAP_CODE_GET, kSession);
  return GetSession(request, response);
}

int api_SessionGetNotify(const CoapObserver*, CoapMessage* response) {
  EntryChecks(api_CurrentSession()->state.session, kSession);
  return GetSession(nullptr, response);
}

int api_HandleTalkerGet(const CoapMessage* request, CoapMessage* response) {
  EntryChecks(api_CurrentSession()->state.talker, kTalker);
  MethodChecks(request, COAP_CODE_GET, kTalker);
  return GetTalker(request, response);
}

int api_TalkerGetNotify(const CoapObserver*, CoapMessage* response) {
  EntryChecks(api_CurrentSession()->state.talker, kTalker);
  return GetTalker(nullptr, response);
}

int api_HandleActiveSessionsGet(const CoapMessage* request, CoapMessage* response) {
  EntryChecks(api_ActiveSessionResource(), kActive);
  MethodChecks(request, COAP_CODE_GET, kActive);
  return GetActive(response);
}

int api_ActiveGetNotify(const CoapObserver*, CoapMessage* response) {
  EntryChecks(api_ActiveSessionResource(), kActive);
  return GetActive(response);
}

int HandleMembershipReq(const CoapMessage* request, CoapMessage* response) {
  constexpr char kFunction[] = "HandleMembershipReq";
  if (!api_IsServerUp()) SYS_FATAL(API_VOICE_FATAL_ENTRY, kMembership);
  if (request == nullptr || request->options == nullptr) {
    log_Error(API_LOG_VOICE_REQUEST, HAL_HERE(), kMembership, 0);
    return api_Refuse(response, COAP_CODE_INTERNAL_ERROR, "Req/Option missing", kFunction, kLineMemberOptions);
  }
  const VoiceSession* s = api_CurrentSession();
  const CoapResource* membership = s->state.membership;
  if (membership == nullptr || !coap_UriPathEqual(request->options, membership->path_options) ||
      s->state.status == API_SESSION_TERMINATED) {
    return api_Refuse(response, COAP_CODE_SERVICE_UNAVAILABLE, "Session is terminated", kFunction,
                      kLineMemberTerminated);
  }
  if (s->state.local != 0) {
    return api_Refuse(response, COAP_CODE_SERVICE_UNAVAILABLE, "Session is Tx based", kFunction, kLineMemberLocal);
  }
  const auto call_id = static_cast<uint8_t>(s->state.call_id);
  if (request->code == COAP_CODE_PUT) {
    if (s->state.status == API_SESSION_CONNECTED) {
      response->code = API_CODE_CHANGED;
      return COAP_HANDLER_DONE;
    }
    if (s->report.direction == 0) {
      return api_Refuse(response, COAP_CODE_SERVICE_UNAVAILABLE, "Can't answer own call", kFunction,
                        kLineMemberOwnCall);
    }
    if (s->state.status != API_SESSION_RINGING) {
      return api_Refuse(response, COAP_CODE_SERVICE_UNAVAILABLE, "Can't answer unless ringing", kFunction,
                        kLineMemberNotRinging);
    }
    if (s->state.membership_state == API_MEMBERSHIP_IN) {
      response->code = API_CODE_CHANGED;
    } else {
      api_SessionSetMembership(API_MEMBERSHIP_IN);
      response->code = API_CODE_CREATED;
    }
    api_SendCallControl(API_CALL_CONTROL_ANSWER, call_id);
    return COAP_HANDLER_DONE;
  }
  MethodChecks(request, COAP_CODE_DELETE, kMembership);
  api_SessionSetMembership(API_MEMBERSHIP_LEFT);
  response->code = API_CODE_DELETED;
  api_SendCallControl(API_CALL_CONTROL_LEAVE, call_id);
  api_SendCallControl(API_CALL_CONTROL_RELEASE, call_id);
  return COAP_HANDLER_DONE;
}

// ---- Call control and URIs ---------------------------------------------------------------

void api_SendCallControl(uint32_t action, uint8_t call_id) {
  alignas(8) uint8_t m[API_VOICE_CALL_CONTROL_BYTES];
  api_VoiceCallControlEncode(action, call_id, m);
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
}

bool api_SessionUriText(uint32_t party, const VoiceSession* session, char* out) {
  const VoiceReport& r = session->report;
  const bool all = api_IsAllCall(&r);
  const char* id = nullptr;
  switch (party) {
    case API_PARTY_SOURCE:
      if (api_IsIncomingPhoneCall(&r) || r.source.id_text[0] == '\0') return false;
      id = r.source.id_text;
      break;
    case API_PARTY_DESTINATION:
      id = api_IsOwnPhoneCall(&r) ? r.destination.dialled : r.destination.id_text;
      if (id[0] == '\0' && !all) return false;
      break;
    case API_PARTY_LOCAL_TALKER:
    case API_PARTY_REMOTE_TALKER: {
      const VoiceTalker* t = TalkerOf(party);
      if (session->state.status == API_SESSION_TERMINATED || t->party.id_text[0] == '\0') return false;
      id = t->party.id_text;
      break;
    }
    default: return false;
  }
  const int n = static_cast<int>(strnlen(id, API_VOICE_URI_ID_MAX));
  const uint32_t size = API_VOICE_URI_MAX + 1;
  if (party == API_PARTY_DESTINATION && api_IsOwnPhoneCall(&r)) {
    const char* scheme = r.call_kind == 2 ? "pstn" : r.call_kind == 7 ? "phone" : "pabx";
    snprintf(out, size, "%s:%.*s", scheme, n, id);
    return true;
  }
  const uint32_t scheme = api_VoiceServiceScheme(r.channel);
  const char* family = scheme == kSchemeP25 ? "p25" : scheme == kSchemeDmr ? "dmr" : "analog";
  if (party == API_PARTY_DESTINATION && all) {
    snprintf(out, size, "%s-all", family);
  } else if (party == API_PARTY_DESTINATION && (r.call_flags & kFlagGroup) != 0) {
    snprintf(out, size, "%s-group:%.*s", family, n, id);
  } else if (scheme == kSchemeDmr && party == API_PARTY_REMOTE_TALKER && api_IsIncomingPhoneCall(&r) &&
             api_IsIndividualCall(&r)) {
    snprintf(out, size, "%.*s", n, id);
  } else if (scheme == kSchemeDmr && party == API_PARTY_REMOTE_TALKER && api_IsOwnPhoneCall(&r)) {
    snprintf(out, size, "phone:%.*s", n, id);
  } else {
    snprintf(out, size, "%s-unit:%.*s", family, n, id);
  }
  return true;
}

bool api_EncodeSessionUri(pb_ostream_t* stream, const pb_field_t* field, void* const* arg) {
  const auto* uri = static_cast<const ApiSessionUri*>(*arg);
  char text[API_VOICE_URI_MAX + 1];
  if (!api_SessionUriText(uri->party, uri->session, text)) return true;
  // The sizing pass made room for exactly this text.
  if (!pb_encode_tag_for_field(stream, field) ||
      !pb_encode_string(stream, reinterpret_cast<const pb_byte_t*>(text), std::strlen(text))) {
    SYS_FATAL(API_VOICE_FATAL_URI, uri->party);
  }
  return true;
}
