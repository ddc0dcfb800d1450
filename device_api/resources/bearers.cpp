#include "device_api/resources/bearers.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include <pb_encode.h>

#include "core/fatal.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "cp/network/selected_channel.h"
#include "device_api.pb.h"
#include "device_api/api_response.h"
#include "device_api/api_service.h"
#include "device_api/coap/coap_observe.h"
#include "device_api/coap/coap_resource.h"
#include "device_api/resources/bearer_preference.h"
#include "device_api/resources/messaging_address.h"
#include "device_api/resources/network_status.h"
#include "device_api/resources/radio_status.h"
#include "device_api/resources/voice_sessions.h"
#include "packet_data/net/net_sockets.h"
#include "platform/hal/hal.h"
#include "rbpb.pb.h"
#include "trunking/cfg_channel.h"

namespace {

constexpr uint32_t kUriBuffer = 264;  // a formatted URI's buffer
constexpr uint32_t kUriFormatSize = API_BEARER_URI_TEXT_MAX + 1;
constexpr uint32_t kResourcePathSize = 200;  // "bearer/v0/<id>": at most 199 characters
constexpr uint16_t kOwnBearerChannel = 0xFFFE;

struct BearerState {
  BearerEntry entries[API_BEARER_ENTRIES];
  CoapResource* list;
  CoapResource* preference;
};
BearerState g_bearer;

void ClearEntry(uint32_t index) {
  g_bearer.entries[index] = BearerEntry{};
  g_bearer.entries[index].number = index;
  g_bearer.entries[index].kind = API_BEARER_FREE;
}

void EntryChecks() {
  if (!api_IsServerUp() || g_bearer.list == nullptr) SYS_FATAL(API_BEARER_FATAL_ENTRY, 0);
}

// pb_BearerList's repeated field: one BearerListEntry per registered entry.
// The same table is seen by the sizing and the encoding pass, so a failure
// here is the encoder's own fault.
bool EncodeEntries(pb_ostream_t* stream, const pb_field_t* field, void* const*) {
  for (BearerEntry& e : g_bearer.entries) {
    if (e.kind == API_BEARER_FREE) continue;
    char* id = e.id;
    pb_BearerListEntry entry = pb_BearerListEntry_init_zero;
    entry.id.funcs.encode = api_EncodeStringCallback;
    entry.id.arg = &id;
    entry.has_status = true;
    api_FillNetworkStatus(&entry.status, e.number, false);
    if (!pb_encode_tag_for_field(stream, field)) SYS_FATAL(API_BEARER_FATAL_LIST, stream->callback != nullptr);
    if (!pb_encode_submessage(stream, pb_BearerListEntry_fields, &entry)) {
      SYS_FATAL(API_BEARER_FATAL_LIST, stream->callback != nullptr);
    }
  }
  return true;
}

void CopyUri(BearerUri* uri, void (*copy_path)(char*, uint32_t)) {
  uri->address = api_GetServiceAddress();
  uri->port = api_GetServicePort();
  copy_path(uri->path, API_BEARER_URI_PATH_MAX + 1);
}

void RegisterOwnBearerCall(void*) { api_RegisterOwnBearer(); }
void PreferenceEventCall(void* args) { api_BearerPreferenceOnEvent(static_cast<const uint8_t*>(args)); }

}  // namespace

void api_RegisterBearer() {
  api_ModuleNotice("api_RegisterBearer");
  if (g_bearer.list != nullptr || g_bearer.preference != nullptr) SYS_FATAL(API_BEARER_FATAL_REGISTERED, 0);
  for (uint32_t i = 0; i < API_BEARER_ENTRIES; ++i) ClearEntry(i);
  g_bearer.list =
      coap_CreateResource(API_BEARER_PATH, "", {API_CONTENT_FORMAT_OCTETS, COAP_ALLOW_GET | COAP_ALLOW_POST, 0},
                          HandleBearerResourceRequest, nullptr, 0);
  g_bearer.preference = coap_CreateResource(API_BEARER_PREFERENCE_PATH, "",
                                            {API_CONTENT_FORMAT_OCTETS, COAP_ALLOW_GET | COAP_ALLOW_PUT, 0},
                                            HandleBearerPreferenceResourceRequest, nullptr, 0);
  if (g_bearer.list == nullptr || g_bearer.preference == nullptr) SYS_FATAL(API_BEARER_FATAL_REGISTERED, 1);
}

void api_BearerOnPersMessage(TaskMessage* m) {
  api_ModuleNotice("api_BearerOnPersMessage");
  if (m->id == API_MSG_CHANNEL_INFO) {
    sys_PostCallNoArgs(TASK_PERS, RegisterOwnBearerCall);
  } else if (m->id == API_MSG_BEARER_EVENT) {
    api_PostMessageCopy(m, API_BEARER_EVENT_BYTES, PreferenceEventCall);
  }
}

void api_RegisterOwnBearer() {
  if (!api_IsServerUp() || cp_SelectedChannelGet() != kOwnBearerChannel) return;
  uint32_t index = API_BEARER_NONE;
  if (!api_FindBearerByNumber(0, &index)) SYS_FATAL(API_BEARER_FATAL_INDEX, index);
  api_ResetBearer(index);
  BearerEntry& e = g_bearer.entries[index];
  cfg_FormatChannelLocalName(e.id, sizeof e.id, kOwnBearerChannel);
  // Channel 0xFFFE has no network local number, so the name is empty, and
  // "bearer/v0/" is the list's own path: no client could reach the entry.
  if (e.id[0] == '\0') snprintf(e.id, sizeof e.id, "%s", API_BEARER_OWN_ID);
  CopyUri(&e.radio, api_CopyRadioPath);
  CopyUri(&e.network, api_CopyNetworkPath);
  CopyUri(&e.voice, api_CopyVoicePath);
  e.kind = API_BEARER_OWN;
  char path[kResourcePathSize];
  snprintf(path, sizeof path, "%s/%s", API_BEARER_PATH, e.id);
  e.resource = coap_CreateResource(path, "", {API_CONTENT_FORMAT_OCTETS, COAP_ALLOW_GET | COAP_ALLOW_DELETE, 0},
                                   HandleSpecificBearerReq, nullptr, 0);
  if (e.resource == nullptr) SYS_FATAL(API_BEARER_FATAL_RESOURCE, index);
}

int HandleBearerResourceRequest(const CoapMessage* request, CoapMessage* response) {
  EntryChecks();
  if (request->code == COAP_CODE_GET) return GetBearerList(request, response);
  if (request->code == COAP_CODE_POST) return RegisterRemoteBearer(request, response);
  SYS_FATAL(API_BEARER_FATAL_ENTRY, request->code);
}

int HandleSpecificBearerReq(const CoapMessage* request, CoapMessage* response) {
  EntryChecks();
  if (request->code == COAP_CODE_GET) {
    uint32_t index = API_BEARER_NONE;
    if (!api_FindBearerByPath(request->options, &index)) {
      api_SetResponseCode(response, COAP_CODE_NOT_FOUND, "bearer not found", "HandleSpecificBearerReq",
                          API_BEARER_LINE_SPECIFIC_NOT_FOUND);
      return COAP_HANDLER_FAILED;
    }
    return GetBearerInfoById(request, response, index);
  }
  if (request->code == COAP_CODE_DELETE) return DeregisterRemoteBearer(request, response);
  SYS_FATAL(API_BEARER_FATAL_ENTRY, request->code);
}

int GetBearerList(const CoapMessage* request, CoapMessage* response) {
  pb_BearerList list = pb_BearerList_init_zero;
  list.entry.funcs.encode = EncodeEntries;
  return api_AnswerMessage(request, response, &pb_BearerList_msg, &list, "pb_BearerList", "GetBearerList",
                           API_BEARER_LINE_LIST_SIZING, API_BEARER_LINE_LIST_ENCODING, API_BEARER_LINE_LIST_PAYLOAD);
}

int RegisterRemoteBearer(const CoapMessage* request, CoapMessage* response) {
  constexpr char kFunction[] = "RegisterRemoteBearer";
  if (request->payload == nullptr || request->payload_length == 0) {
    api_SetResponseCode(response, COAP_CODE_BAD_REQUEST, "Empty payload", kFunction, API_BEARER_LINE_EMPTY);
  } else {
    api_SetResponseCode(response, COAP_CODE_SERVICE_UNAVAILABLE, "Not supported on the current network", kFunction,
                        API_BEARER_LINE_NOT_SUPPORTED);
  }
  return COAP_HANDLER_FAILED;
}

int GetBearerInfoById(const CoapMessage* request, CoapMessage* response, uint32_t index) {
  constexpr char kFunction[] = "GetBearerInfoById";
  if (index >= API_BEARER_ENTRIES) {
    api_SetResponseCode(response, COAP_CODE_NOT_FOUND, "bearer not found", kFunction, API_BEARER_LINE_INFO_NOT_FOUND);
    return COAP_HANDLER_FAILED;
  }
  BearerEntry& e = g_bearer.entries[index];
  char radio[kUriBuffer], network[kUriBuffer], voice[kUriBuffer];
  api_FormatBearerUri(&e.radio, radio);
  api_FormatBearerUri(&e.network, network);
  api_FormatBearerUri(&e.voice, voice);
  char* id = e.id;
  char* texts[] = {radio, network, voice};
  rbpb_BearerRegistrationInfo info = rbpb_BearerRegistrationInfo_init_zero;
  info.id.funcs.encode = api_EncodeStringCallback;
  info.id.arg = &id;
  info.has_uris = true;
  pb_callback_t* uris[] = {&info.uris.radioUri, &info.uris.networkUri, &info.uris.voiceUri};
  for (size_t i = 0; i < std::size(uris); ++i) {
    uris[i]->funcs.encode = api_EncodeStringCallback;
    uris[i]->arg = &texts[i];
  }
  return api_AnswerMessage(request, response, &rbpb_BearerRegistrationInfo_msg, &info, "rbpb_BearerRegistrationInfo",
                           kFunction, API_BEARER_LINE_INFO_SIZING, API_BEARER_LINE_INFO_ENCODING,
                           API_BEARER_LINE_INFO_PAYLOAD);
}

int DeregisterRemoteBearer(const CoapMessage* request, CoapMessage* response) {
  uint32_t index = API_BEARER_NONE;
  if (!api_FindBearerByPath(request->options, &index)) {
    response->code = API_CODE_DELETED;
    return COAP_HANDLER_DONE;
  }
  // Every registered entry of this system is the own bearer (kind 0xFFFE),
  // which stays registered for the run.
  api_SetResponseCode(response, COAP_CODE_BAD_REQUEST, "Cannot derigister MPT/DMR bearer", "DeregisterRemoteBearer",
                      API_BEARER_LINE_DEREGISTER);
  return COAP_HANDLER_FAILED;
}

bool api_FindBearerByNumber(uint32_t number, uint32_t* index) {
  for (uint32_t i = 0; i < API_BEARER_ENTRIES; ++i) {
    if (g_bearer.entries[i].number == number) {
      *index = i;
      return true;
    }
  }
  *index = API_BEARER_NONE;
  return false;
}

bool api_FindBearerByPath(const CoapOption* options, uint32_t* index) {
  for (uint32_t i = 0; i < API_BEARER_ENTRIES; ++i) {
    const CoapResource* r = g_bearer.entries[i].resource;
    if (r != nullptr && coap_UriPathEqual(r->path_options, options)) {
      *index = i;
      return true;
    }
  }
  *index = API_BEARER_NONE;
  return false;
}

bool api_FindBearerById(const char* id, uint32_t* index) {
  *index = API_BEARER_NONE;
  if (id == nullptr || id[0] == '\0') return false;
  for (uint32_t i = 0; i < API_BEARER_ENTRIES; ++i) {
    if (std::strcmp(g_bearer.entries[i].id, id) == 0) {
      *index = i;
      return true;
    }
  }
  return false;
}

void api_ResetBearer(uint32_t index) {
  if (index >= API_BEARER_ENTRIES) SYS_FATAL(API_BEARER_FATAL_INDEX, index);
  if (g_bearer.entries[index].resource != nullptr) coap_DeleteResource(g_bearer.entries[index].resource);
  ClearEntry(index);
}

void api_FormatBearerUri(const BearerUri* uri, char* text) {
  char address[16];
  net_Ip4ToText(uri->address, address, sizeof address);
  snprintf(text, kUriFormatSize, "coap://%s:%u/%s", address, static_cast<unsigned>(uri->port), uri->path);
}

const BearerEntry* api_BearerEntry(uint32_t index) {
  if (index >= API_BEARER_ENTRIES) SYS_FATAL(API_BEARER_FATAL_INDEX, index);
  return &g_bearer.entries[index];
}

void api_BearerTestReset() { g_bearer = BearerState{}; }
