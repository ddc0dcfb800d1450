// Identity resource "identity/v0" (GET, observable): the radio's own unit
// address on the selected channel ("dmr-unit:<id>" or "mpt-unit:<id>", from
// the configuration at every answer), its alias (kept in code page 2,
// answered in UTF-8 in at most 31 bytes) and the status value of the last
// identity report, as pb_Identity. A channel whose addressing kind is
// neither 2 nor 7 answers 2.05 without payload; the configuration of this
// radio gives every channel kind 0 (trunking/cfg_channel.h).
//
// Messages read (offsets from the message start); texts are cut to their
// field's width whatever their bytes say:
//   0x1C18  184  +138 alias text (at most 31 characters)
//   0x1D4B  52   +12 u8 and +13 u8 result flags; +16 alias text (32-byte
//                field, at most 31 characters); +48 u32 status
// A report with both flags 0 changes nothing. Otherwise the alias is set
// and announced first and the status stored after, so the notification of
// that report still carries the previous status.
//
// Tasks: the hook only copies the message into a deferred call; everything
// else runs on the PERS task (no lock).
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "device_api/coap/coap_message.h"
#include "device_api/coap/coap_observe.h"

constexpr char API_IDENTITY_PATH[] = "identity/v0";
constexpr uint16_t API_MSG_IDENTITY_REPORT = 0x1D4B;
constexpr uint16_t API_IDENTITY_REPORT_BYTES = 52;
constexpr uint32_t API_IDENTITY_ALIAS_SIZE = 32;  // 31 characters and the terminator
constexpr uint32_t API_IDENTITY_STATUS_START = 255;
constexpr uint32_t API_IDENTITY_UNIT_TEXT_SIZE = 61;
constexpr uint32_t API_IDENTITY_CODE_PAGE = 2;  // the alias's character set
constexpr uint32_t API_IDENTITY_UTF8 = 4;       // the answer's
enum : uint32_t { API_ADDRESS_KIND_DMR = 2, API_ADDRESS_KIND_MPT = 7 };

enum : long {
  API_IDENTITY_LINE_SIZING = 351,
  API_IDENTITY_LINE_ENCODING = 352,
  API_IDENTITY_LINE_PAYLOAD = 353,
};

enum : uint32_t {
  API_IDENTITY_FATAL_REGISTERED = 15260,  // a second registration
  API_IDENTITY_FATAL_ENTRY = 15261,       // a handler before the service or registration, or not GET (code)
  API_IDENTITY_FATAL_CHANGED = 15262,     // coap_ResourceChanged failed (result)
};

void api_RegisterIdentity();
// 0x1C18 and 0x1D4B: posts a copy (184 / 52 bytes).
void api_IdentityOnPersMessage(TaskMessage* m);

int HandleGetIdentityResource(const CoapMessage* request, CoapMessage* response);
int api_IdentityNotifier(const CoapObserver* observer, CoapMessage* response);
int GetRadioIdentity(const CoapMessage* request, CoapMessage* response, uint16_t channel);
// At most 31 characters of text; announced also when unchanged.
void api_IdentitySetAlias(const char* text);
void api_IdentityOnRadioInfo(const uint8_t* message);  // 0x1C18 copy
void api_IdentityOnReport(const uint8_t* message);     // 0x1D4B copy

// ---- Test support ----------------------------------------------------------------------

struct ApiIdentityView {
  const char* alias;
  uint32_t status;
  uint32_t announced;  // changes announced since the reset
};
ApiIdentityView api_IdentityView();
// Stand-ins for the configuration's two readers; null restores the real one.
void api_IdentityTestReaders(void (*unit_text)(uint16_t, char*, uint32_t), uint32_t (*address_kind)(uint16_t));
void api_IdentityTestReset();
