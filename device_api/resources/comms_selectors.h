// The device API's comms selectors: "comms/v0" (observable; while a selector
// exists its answer names it by Location-Path) and one selector resource
// "comms/v0/<id>" (GET summary, GET ?index=[&blocks=] entries, PUT ?index=
// selects). The entries are the list service's: this module opens a list of
// its kind (1 channel entries of the current zone, 46 zone-workgroup pairs),
// moves its cursor, reads blocks of up to five entries into one cached block
// and asks for a selection.
//
// The id is the TEA encryption (32 rounds) of {kind, zone} under the unit's
// key, NV record 21 (16 bytes, four big-endian words: a random word, the high
// and the low half of the uptime in ms when it was made, 0x4B523531). The
// path is "comms/v0/%lx%08lx" of the two enciphered words.
//
// List state: closed -> opening (0x1C50 sent) -> ready (0x1C51 accepted) ->
// fetching (0x1C52 sent) -> ready (0x1C53). A restart while opening or
// fetching is deferred with restart_pending.
//
// Messages (heap, kind 0x7E, addresses this node port 6 both ways):
//   0x1C50 (28) +12 kind, +20 open flags
//   0x1C52 (52) +12 slot, +16 start (0 the cursor, 1 the first entry), +20 s16
//               move, +28 u16 count, +30 1
//   0x1C54 (16) +12 slot
//   0x1C56 (24) +12 slot, +14 u16 list index (counted from the first entry)
//   0x1CD6 (40) +12 7, +16 2, +22 zone, +24 workgroup, +28 1, +36 1
// Replies of the list service count only with requester port 6 (+9). A reply
// that breaks the module's expectations (status or error not 0, a move other
// than the one asked, a block outside fetching, a negative count probe, an
// open reply while a slot is open) is logged and handled as a list change:
// the list reopens and the count is probed again.
//
// PERS task only; the hook copies the messages it follows into deferred calls.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "device_api/coap/coap_message.h"
#include "device_api/coap/coap_resource.h"
#include "device_api/resources/network_status.h"  // API_MSG_CHANNEL_INFO, API_MSG_ZONE_INFO

constexpr char API_COMMS_PATH[] = "comms/v0";
constexpr uint16_t API_NV_COMMS_KEY = 21;
constexpr uint32_t API_COMMS_KEY_FILL = 0x4B523531;
constexpr uint8_t API_COMMS_PORT = 6;
constexpr uint32_t API_COMMS_BLOCK_MAX = 5;
constexpr uint32_t API_COMMS_NAME_SIZE = 45;
constexpr uint32_t API_COMMS_ENTRY_BYTES = 48;
constexpr uint32_t API_COMMS_SELECT_GAP_MS = 999;

enum : uint32_t { COMMS_KIND_CHANNELS = 1, COMMS_KIND_ZONE_WORKGROUPS = 46, COMMS_KIND_NONE = 255 };
enum CommsListState : uint32_t { COMMS_CLOSED = 0, COMMS_OPENING = 1, COMMS_READY = 2, COMMS_FETCHING = 3 };

enum : uint16_t {
  API_MSG_ZONE_WORKGROUP_SELECT = 0x1CD6,
  API_MSG_RADIO_MODE = 0x1C6A,
  API_MSG_SELECTION_CONTEXT = 0x1CD9,
};

enum : uint32_t {
  API_LOG_COMMS_REPLY = 15210,  // a list reply that breaks the expectations (id, what): a list change
};
enum : uint32_t {
  API_COMMS_FATAL_REGISTERED = 15211,  // a second registration or a resource not made (which)
  API_COMMS_FATAL_ENTRY = 15212,       // a handler before the service or its resource (code)
  API_COMMS_FATAL_STATE = 15213,       // a read or open in the wrong list state (state, count)
  API_COMMS_FATAL_KIND = 15214,        // an entry encoded or selected for another kind (kind)
  API_COMMS_FATAL_CHANGED = 15215,     // coap_ResourceChanged failed (result)
};

struct CommsSelector {
  uint32_t kind;
  uint32_t open_flags;
  uint32_t list_state;  // CommsListState
  uint8_t restart_pending;
  uint8_t slot;
  uint16_t zone;
  uint16_t entry;
  uint16_t pending_zone;
  uint16_t pending_entry;
  int16_t pending_index;
  int16_t current_index;
  int16_t block_start;
  int32_t total_count;
  char name[API_COMMS_NAME_SIZE + 1];
  uint8_t block[API_COMMS_BLOCK_MAX][API_COMMS_ENTRY_BYTES];
  uint32_t block_count;
  uint64_t last_select_time;
  char selector_path[80];
  CoapResource* selector;
  CoapResource* service;
};

void api_RegisterComms();
// Every PERS message the pre-filter did not consume: the list replies and
// the context events are copied into deferred calls; none is changed.
void api_CommsOnPersMessage(TaskMessage* m);

int api_HandleCommsGet(const CoapMessage* request, CoapMessage* response);
int api_CommsServiceNotifier(const CoapObserver* observer, CoapMessage* response);
int api_CommsSelectorNotifier(const CoapObserver* observer, CoapMessage* response);

void api_CommsOnListOpened(const uint8_t* message);   // 0x1C51, 28 bytes
void api_CommsOnListBlock(const uint8_t* message);    // 0x1C53, 272 bytes
void api_CommsOnListChanged(const uint8_t* message);  // 0x1C55, 16 bytes
void api_CommsOnModeEvent(const uint8_t* message);    // 0x1C6A, 36 bytes
void api_CommsOnChannelInfo(const uint8_t* message);  // 0x1C7F, 112 bytes
void api_CommsOnZoneInfo(const uint8_t* message);     // 0x1C81, 104 bytes
void api_CommsOnContext(const uint8_t* message);      // 0x1CD9, 156 bytes
void api_CommsOpenList();
void api_CommsRestart();
void api_CommsReset();

// The selector id of {kind, zone} under the unit's key (made and stored once).
void api_CommsSelectorId(uint32_t kind, uint16_t zone, uint32_t out[2]);

// ---- Test support ----------------------------------------------------------------------

const CommsSelector& api_CommsView();
