// Network status resource "network/v0" (observable, GET): the network state
// of the radio's four bearer slots as the call-processing, trunking and
// bearer services report it to the PERS task, shown for the current slot as
// pb_RadioNetworkStatus. The bearer list (bearers.h) shows every slot the
// same way, without the trunking text.
//
// PERS messages read (big-endian, offsets from the message start); each is
// copied into a deferred call at its size below, a shorter message padded
// with zeros, so no field reads past what was sent:
//   0x1C7F, 0x1C80, 0x1C81  any   arrival only: slot 0 re-judged
//   0x1C82  184  +12 u32 slot; +120 u32 (non-zero: trunkingFlag); +124 u8
//                trunkingByte; +127 u8 text length; +128 text (at most 50)
//   0x1C84  32   +12 u16 channel (0xFFFF none); +16 u32 mode; +29 u8 flag
//   0x1C86  24   +12 u32 slot; +20 u32 trunking state (3, 4, 5, 9, 10 kept)
//   0x1D5F  84   +12 u32 kind; +20 u32 bearer index; +28 text (at most 50);
//                +80 u32 bearer kind
// A slot index above 3 in 0x1C82 or 0x1C86 is logged and the message
// ignored: other nodes can send them, and a peer's bytes never stop the
// radio (a bearer event's index is ignored the same way).
//
// Reporting: only changes of the current slot (bearer event kind 3 names
// it) are reported, and none while suspended (kind 5; kinds 3 and 4 end it).
// A report stores the four numbers and the slot's texts; GET and
// notifications encode the stored numbers, the texts read live from the
// reported slot. A GET builds at most once per 1000 ms: one sooner is not
// ready (the engine polls it again about a second later).
//
// Tasks: the hook runs inside the PERS task's message handling and only
// posts copies; everything else runs later on the PERS task (no lock).
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "device_api.pb.h"
#include "device_api/coap/coap_message.h"
#include "device_api/coap/coap_observe.h"
#include "device_api/resources/text_send.h"  // API_MSG_CHANNEL_STATUS, API_MSG_RADIO_INFO

constexpr char API_NETWORK_PATH[] = "network/v0";
constexpr uint32_t API_BEARER_SLOTS = 4;
constexpr uint32_t API_NETWORK_TEXT_MAX = 50;    // characters of the bearer and trunking texts
constexpr uint32_t API_NETWORK_BUILD_MS = 1000;  // a GET builds at most once per this
constexpr uint16_t API_OWN_BEARER_CHANNEL = 0xFFFE;

enum : uint16_t {
  API_MSG_CHANNEL_INFO = 0x1C7F,
  API_MSG_CHANNEL_INFO_2 = 0x1C80,
  API_MSG_ZONE_INFO = 0x1C81,
  API_MSG_TRUNKING_STATUS = 0x1C82,
  API_MSG_TRUNKING_STATE = 0x1C86,
  API_MSG_BEARER_EVENT = 0x1D5F,
};
enum : uint16_t {
  API_TRUNKING_STATUS_BYTES = 184,
  API_CHANNEL_STATUS_BYTES = 32,
  API_TRUNKING_STATE_BYTES = 24,
  API_BEARER_EVENT_BYTES = 84,
};

// Error lines of GetNetwork.
enum : long {
  API_NETWORK_LINE_SIZING = 301,
  API_NETWORK_LINE_ENCODING = 302,
  API_NETWORK_LINE_PAYLOAD = 303,
};

// Fault log lines (aux words as noted).
enum : uint32_t {
  API_LOG_NETWORK_SLOT = 15220,  // a trunking message named a slot above 3 (message id, slot)
};

// First words of the module's fatal stops.
enum : uint32_t {
  API_NETWORK_FATAL_REGISTERED = 15221,  // a second registration
  API_NETWORK_FATAL_ENTRY = 15222,       // a handler before the service or registration, or not GET (code)
  API_NETWORK_FATAL_CHANGED = 15223,     // coap_ResourceChanged failed (result)
  API_NETWORK_FATAL_PATH = 15224,        // api_CopyNetworkPath: the buffer is too small (size)
};

void api_RegisterNetwork();
// Shown every PERS message the pre-filter did not consume; posts copies.
void api_NetworkOnPersMessage(TaskMessage* m);

int HandleNetwork(const CoapMessage* request, CoapMessage* response);
int api_NetworkStatusNotifier(const CoapObserver* observer, CoapMessage* response);
int GetNetwork(const CoapMessage* request, CoapMessage* response);

// PERS: the deferred handlers of the copied messages.
void api_NetworkOnTrunkingState(const uint8_t* message);   // 0x1C86
void api_NetworkOnTrunkingStatus(const uint8_t* message);  // 0x1C82
void api_NetworkOnChannelStatus(const uint8_t* message);   // 0x1C84
void api_NetworkOnBearerEvent(const uint8_t* message);     // 0x1D5F
// Posts api_UpdateNetworkStatus(slot) to the PERS task.
void api_PostNetworkUpdate(uint32_t slot);
void api_UpdateNetworkStatus(uint32_t slot);

// Fills s for a slot (0..3, else fatal): the four numbers (all present) and
// the slot's texts as call-backs reading the slot when encoded; the
// trunking text only with with_trunking_text.
void api_FillNetworkStatus(pb_RadioNetworkStatus* s, uint32_t slot, bool with_trunking_text);
// "network/v0" into buffer (fatal when it does not fit).
void api_CopyNetworkPath(char* buffer, uint32_t size);

// ---- Test support ----------------------------------------------------------------------

struct ApiNetworkSlotView {
  bool own_bearer;
  uint8_t trunking_byte;
  bool trunking_flag;
  uint32_t state_value;
  uint32_t kind_value;
  const char* bearer_text;
  const char* trunking_text;
};
struct ApiNetworkView {
  ApiNetworkSlotView slots[API_BEARER_SLOTS];
  pb_RadioNetworkStatus reported;  // the stored numbers (texts are call-backs)
  uint32_t reported_slot;
  uint32_t current_slot;
  bool suspended;
  uint32_t reports;  // notifications started since the reset
  uint32_t served;   // GETs answered with a build
};
ApiNetworkView api_NetworkView();
