// Bearer table and bearer resources: four entries (index 0..3, the entry's
// number is its index; kind 0xFFFF free, 0xFFFE the radio's own bearer), the
// list resource "bearer/v0" (GET the registered bearers with their slot's
// network status; POST refused: clients cannot register bearers on this
// system's networks) and one resource "bearer/v0/<id>" per registered entry
// (GET its id and URIs as rbpb_BearerRegistrationInfo, DELETE refused for
// the own bearer). The preference resource "bearer/v0/preference" is
// bearer_preference.h's; this module creates it.
//
// The own bearer: after every 0x1C7F (channel information) while channel
// 0xFFFE is selected, entry 0 is reset and registered again with the id the
// configuration gives channel 0xFFFE, or "local" when that is empty (it
// always is: channel 0xFFFE has no network local number), and the service's
// address and port with "radio/v0", "network/v0" and "voice/v0". An empty id
// would give the path "bearer/v0/", whose Uri-Path is the list's, so no
// client could reach the entry; "bearer/v0/local" serves its GET and DELETE.
// The selected channel is a channel table index, so channel 0xFFFE is
// selected only from a table of 65535 channels.
//
// Ownership: an entry's resource is the engine's; api_ResetBearer deletes it
// (coap_DeleteResource) on the PERS task, so no request is inside its
// handler then. Everything runs on the PERS task; the hook only posts.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "device_api/coap/coap_message.h"

constexpr char API_BEARER_PATH[] = "bearer/v0";
constexpr char API_BEARER_PREFERENCE_PATH[] = "bearer/v0/preference";
constexpr uint32_t API_BEARER_ENTRIES = 4;
constexpr uint32_t API_BEARER_NONE = 4;     // index of no entry
constexpr uint32_t API_BEARER_ID_MAX = 50;  // characters of an id
constexpr uint32_t API_BEARER_URI_PATH_MAX = 100;
constexpr uint32_t API_BEARER_URI_TEXT_MAX = 256;  // characters of a formatted URI
constexpr uint16_t API_BEARER_FREE = 0xFFFF;
constexpr uint16_t API_BEARER_OWN = 0xFFFE;
constexpr char API_BEARER_OWN_ID[] = "local";  // the own bearer's id when its channel gives none

struct BearerUri {
  uint32_t address;  // IPv4, first octet in the high byte
  uint16_t port;
  char path[API_BEARER_URI_PATH_MAX + 2];
};

struct BearerEntry {
  uint32_t number;  // the entry's own index
  char id[API_BEARER_ID_MAX + 1];
  BearerUri radio;
  BearerUri network;
  BearerUri voice;
  uint16_t kind;  // API_BEARER_FREE or API_BEARER_OWN
  struct CoapResource* resource;
};

// Error lines.
enum : long {
  API_BEARER_LINE_LIST_SIZING = 311,
  API_BEARER_LINE_LIST_ENCODING = 312,
  API_BEARER_LINE_LIST_PAYLOAD = 313,
  API_BEARER_LINE_EMPTY = 314,
  API_BEARER_LINE_NOT_SUPPORTED = 315,
  API_BEARER_LINE_INFO_NOT_FOUND = 316,
  API_BEARER_LINE_INFO_SIZING = 317,
  API_BEARER_LINE_INFO_ENCODING = 318,
  API_BEARER_LINE_INFO_PAYLOAD = 319,
  API_BEARER_LINE_SPECIFIC_NOT_FOUND = 320,
  API_BEARER_LINE_DEREGISTER = 321,
};

// First words of the module's fatal stops.
enum : uint32_t {
  API_BEARER_FATAL_REGISTERED = 15230,  // a second registration (which)
  API_BEARER_FATAL_ENTRY = 15231,       // a handler before the service or registration, or another method (code)
  API_BEARER_FATAL_INDEX = 15232,       // an entry index above 3 (index)
  API_BEARER_FATAL_LIST = 15233,        // a list entry could not be encoded (pass: 0 sizing, 1 buffer)
  API_BEARER_FATAL_RESOURCE = 15234,    // the own bearer's resource could not be made
};

void api_RegisterBearer();
// 0x1C7F: posts api_RegisterOwnBearer; 0x1D5F: posts an 84-byte copy to
// api_BearerPreferenceOnEvent.
void api_BearerOnPersMessage(TaskMessage* m);
void api_RegisterOwnBearer();

int HandleBearerResourceRequest(const CoapMessage* request, CoapMessage* response);
int HandleSpecificBearerReq(const CoapMessage* request, CoapMessage* response);
int GetBearerList(const CoapMessage* request, CoapMessage* response);
int RegisterRemoteBearer(const CoapMessage* request, CoapMessage* response);
int GetBearerInfoById(const CoapMessage* request, CoapMessage* response, uint32_t index);
int DeregisterRemoteBearer(const CoapMessage* request, CoapMessage* response);

// Each: true with *index, or false with *index 4.
bool api_FindBearerByNumber(uint32_t number, uint32_t* index);
bool api_FindBearerByPath(const CoapOption* options, uint32_t* index);
// An empty id never matches (free entries have empty ids).
bool api_FindBearerById(const char* id, uint32_t* index);
// Deletes the entry's resource, clears it: number = index, kind free.
void api_ResetBearer(uint32_t index);
// "coap://a.b.c.d:port/path", at most 256 characters; text holds 257 bytes.
void api_FormatBearerUri(const BearerUri* uri, char* text);
// The entry (index 0..3, else fatal).
const BearerEntry* api_BearerEntry(uint32_t index);

void api_BearerTestReset();
