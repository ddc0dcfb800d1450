#include "device_api/resources/identity.h"

#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/charset.h"
#include "core/fatal.h"
#include "core/heap.h"
#include "core/text.h"
#include "cp/network/selected_channel.h"
#include "device_api.pb.h"
#include "device_api/api_response.h"
#include "device_api/api_service.h"
#include "device_api/coap/coap_resource.h"
#include "device_api/resources/emergency.h"
#include "device_api/resources/messaging_address.h"
#include "device_api/resources/text_send.h"
#include "platform/hal/hal.h"
#include "trunking/cfg_channel.h"

namespace {

constexpr char kFunction[] = "GetRadioIdentity";
constexpr uint32_t kAddressSize = 81;  // "dmr-unit:" and the unit id text, at most 80 characters
constexpr uint32_t kAliasOut = API_IDENTITY_ALIAS_SIZE - 1;

struct IdentityState {
  char alias[API_IDENTITY_ALIAS_SIZE];
  uint32_t status = API_IDENTITY_STATUS_START;
  CoapResource* resource;
  uint32_t announced;
};
IdentityState g_identity;

void (*g_unit_text)(uint16_t, char*, uint32_t) = cfg_GetChannelUnitIdText;
uint32_t (*g_address_kind)(uint16_t) = cfg_GetChannelAddressKind;

void EntryChecks() {
  if (!api_IsServerUp() || g_identity.resource == nullptr) SYS_FATAL(API_IDENTITY_FATAL_ENTRY, 0);
}

// The alias field of a message: the bytes up to the first NUL, at most 31.
void SetAliasField(const uint8_t* field) {
  char text[API_IDENTITY_ALIAS_SIZE];
  const void* nul = std::memchr(field, 0, kAliasOut);
  const size_t n = nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - field) : kAliasOut;
  std::memcpy(text, field, n);
  text[n] = '\0';
  api_IdentitySetAlias(text);
}

void RadioInfoCall(void* args) { api_IdentityOnRadioInfo(static_cast<const uint8_t*>(args)); }
void ReportCall(void* args) { api_IdentityOnReport(static_cast<const uint8_t*>(args)); }

}  // namespace

void api_RegisterIdentity() {
  api_ModuleNotice("api_RegisterIdentity");
  if (g_identity.resource != nullptr) SYS_FATAL(API_IDENTITY_FATAL_REGISTERED, 0);
  g_identity.resource = coap_CreateResource(API_IDENTITY_PATH, "", {API_CONTENT_FORMAT_OCTETS, COAP_ALLOW_GET, 0},
                                            HandleGetIdentityResource, api_IdentityNotifier, COAP_REFRESH_INTERVAL_S);
  if (g_identity.resource == nullptr) SYS_FATAL(API_IDENTITY_FATAL_REGISTERED, 1);
  g_identity.alias[0] = '\0';
  g_identity.status = API_IDENTITY_STATUS_START;
}

void api_IdentityOnPersMessage(TaskMessage* m) {
  api_ModuleNotice("api_IdentityOnPersMessage");
  if (m->id == API_MSG_RADIO_INFO) api_PostMessageCopy(m, API_RADIO_INFO_BYTES, RadioInfoCall);
  if (m->id == API_MSG_IDENTITY_REPORT) api_PostMessageCopy(m, API_IDENTITY_REPORT_BYTES, ReportCall);
}

int HandleGetIdentityResource(const CoapMessage* request, CoapMessage* response) {
  EntryChecks();
  if (request->code != COAP_CODE_GET) SYS_FATAL(API_IDENTITY_FATAL_ENTRY, request->code);
  return GetRadioIdentity(request, response, cp_SelectedChannelGet());
}

int api_IdentityNotifier(const CoapObserver*, CoapMessage* response) {
  EntryChecks();
  return GetRadioIdentity(nullptr, response, cp_SelectedChannelGet());
}

int GetRadioIdentity(const CoapMessage* request, CoapMessage* response, uint16_t channel) {
  char unit[API_IDENTITY_UNIT_TEXT_SIZE] = {};
  g_unit_text(channel, unit, sizeof unit);
  unit[sizeof unit - 1] = '\0';
  const uint32_t kind = g_address_kind(channel);
  const char* scheme = kind == API_ADDRESS_KIND_DMR ? "dmr-unit" : kind == API_ADDRESS_KIND_MPT ? "mpt-unit" : nullptr;
  if (scheme == nullptr) {
    response->code = COAP_CODE_CONTENT;
    return COAP_HANDLER_DONE;
  }
  char address[kAddressSize];
  snprintf(address, sizeof address, "%s:%s", scheme, unit);
  char* address_text = address;
  pb_Identity message = pb_Identity_init_zero;
  message.address.funcs.encode = api_EncodeStringCallback;
  message.address.arg = &address_text;
  uint8_t converted[API_IDENTITY_ALIAS_SIZE] = {};
  ApiStringHolder alias = {reinterpret_cast<const char*>(converted), 0};
  if (g_identity.alias[0] != '\0') {
    uint32_t length = 0;
    if (sys_CharsetConvert(converted, &length, API_IDENTITY_CODE_PAGE, API_IDENTITY_UTF8,
                           reinterpret_cast<const uint8_t*>(g_identity.alias),
                           static_cast<uint32_t>(std::strlen(g_identity.alias)), kAliasOut) != 0) {
      alias.length = length;
      message.alias.funcs.encode = api_EncodeOptionalString;
      message.alias.arg = &alias;
    }
    message.has_status = g_identity.status <= 4;
    message.status = message.has_status ? g_identity.status : 0;
  }
  return api_AnswerMessage(request, response, &pb_Identity_msg, &message, "pb_Identity", kFunction,
                           API_IDENTITY_LINE_SIZING, API_IDENTITY_LINE_ENCODING, API_IDENTITY_LINE_PAYLOAD);
}

void api_IdentitySetAlias(const char* text) {
  sys_StrlCpy(g_identity.alias, text, sizeof g_identity.alias);
  if (g_identity.resource == nullptr) return;
  ++g_identity.announced;
  const CoapResult r = coap_ResourceChanged(g_identity.resource);
  if (r != COAP_OK) SYS_FATAL(API_IDENTITY_FATAL_CHANGED, r);
  api_KickEngine();
}

void api_IdentityOnRadioInfo(const uint8_t* m) { SetAliasField(m + 138); }

void api_IdentityOnReport(const uint8_t* m) {
  if (m[12] == 0 && m[13] == 0) return;
  SetAliasField(m + 16);
  g_identity.status = sys_GetBe32(m + 48);
}

ApiIdentityView api_IdentityView() { return {g_identity.alias, g_identity.status, g_identity.announced}; }

void api_IdentityTestReaders(void (*unit_text)(uint16_t, char*, uint32_t), uint32_t (*address_kind)(uint16_t)) {
  g_unit_text = unit_text != nullptr ? unit_text : cfg_GetChannelUnitIdText;
  g_address_kind = address_kind != nullptr ? address_kind : cfg_GetChannelAddressKind;
}

void api_IdentityTestReset() {
  g_identity = IdentityState{};
  api_IdentityTestReaders(nullptr, nullptr);
}
