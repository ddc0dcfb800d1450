// Fuzz target of the device API's radio state resources: the PERS messages
// the network status, bearer, emergency and identity modules follow
// (0x1C7F, 0x1C80, 0x1C81, 0x1C82, 0x1C84, 0x1C86, 0x1C89, 0x1C18, 0x1D4B,
// 0x1D5F) of any length and bytes from any node and port, GET, PUT, POST
// and DELETE with any payload to their resources, any text to the CoAP URI
// parser, and GPS fixes of any bytes fed as the latest fix, on a radio
// started by the real start-up; the selected channel switches between the
// own bearer's 0xFFFE and the trunked channel. No stop is allowed and no
// read may pass a message, a field or the text (the sanitizers watch).
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "cp/network/selected_channel.h"
#include "device_api/api_service.h"
#include "device_api/coap/coap_resource.h"
#include "device_api/coap/coap_uri.h"
#include "device_api/resources/bearers.h"
#include "device_api/resources/emergency.h"
#include "device_api/resources/network_status.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "location/gps/gps_fix.h"
#include "platform/testkit/machine.h"

namespace {

constexpr uint16_t kTrunkedChannel = 2;
constexpr uint16_t kStateMessageIds[] = {0x1C7F, 0x1C80, 0x1C81, 0x1C82, 0x1C84,
                                         0x1C86, 0x1C89, 0x1C18, 0x1D4B, 0x1D5F};

struct StateTarget {
  const char* path;
  uint32_t method;
};
constexpr StateTarget kStateTargets[] = {
    {"network/v0", COAP_CODE_GET},           {"bearer/v0", COAP_CODE_GET},
    {"bearer/v0", COAP_CODE_POST},           {"bearer/v0/preference", COAP_CODE_GET},
    {"bearer/v0/preference", COAP_CODE_PUT}, {"emergency/v0", COAP_CODE_GET},
    {"emergency/v0/intent", COAP_CODE_PUT},  {"emergency/v0/intent", COAP_CODE_DELETE},
    {"identity/v0", COAP_CODE_GET},          {"location/v0", COAP_CODE_GET},
    {"location/v0", COAP_CODE_POST},         {"bearer/v0/", COAP_CODE_GET},
};

std::vector<uint8_t> g_state_bytes;
const StateTarget* g_state_target;
bool g_state_served;
uint32_t g_state_code;

// PERS: the request served by its resource's handler (as the engine does);
// the own bearer's path reaches its handler directly.
void ServeState(void*) {
  CoapMessage* req = coap_NewMessage(COAP_TYPE_CON, g_state_target->method, 1, g_state_bytes.data(),
                                     static_cast<uint16_t>(g_state_bytes.size()),
                                     static_cast<uint16_t>(std::max<size_t>(64, g_state_bytes.size())), 0x2A, 1);
  g_state_code = 0;
  if (coap_AddPathOptions(&req->options, g_state_target->path) == COAP_OK) {
    const bool own = std::strcmp(g_state_target->path, "bearer/v0/") == 0;
    CoapResource* r = coap_FindResource(nullptr, req->options);
    if (r != nullptr) {
      CoapMessage* resp = coap_NewResponse(req, 0, COAP_RESPONSE_BUFFER);
      (void)(own ? HandleSpecificBearerReq(req, resp) : r->handler(req, resp));
      g_state_code = resp->code;
      coap_FreeMessage(resp);
    }
  }
  coap_FreeMessage(req);
  g_state_served = true;
}

// Records: a kind byte (mod 4: 0 a message, 1 a request, 2 a URI, 3 a GPS
// fix and the channel), a selector byte, u16 length (mod 400), that many
// bytes (cut to what is left). A message's bytes follow its 8-byte head, so
// they carry the sender's node and port first.
void RunRadioState(const uint8_t* data, size_t size) {
  try {
    if (!api_IsServerUp()) {
      fz::Finding("api_radio_state", "start", "the device API did not start");
      return;
    }
    cp_SelectedChannelSet(kTrunkedChannel);
    const uint32_t reports = api_NetworkView().reports;
    const uint32_t announced = api_EmergencyView().announced;
    const CoapResource* own_before = api_BearerEntry(0)->resource;
    size_t at = 0;
    auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
      const uint8_t kind = byte() % 4;
      const uint8_t selector = byte();
      const uint16_t word = static_cast<uint16_t>(byte() << 8 | byte());
      const size_t length = std::min<size_t>(word % 400, size - at);
      const uint8_t* bytes = data + at;
      at += length;
      if (kind == 0) {
        std::vector<uint8_t> m(8 + length);
        *reinterpret_cast<TaskMessage*>(m.data()) = {
            static_cast<uint16_t>(m.size()), kStateMessageIds[selector % std::size(kStateMessageIds)], MSG_KIND_PLAIN};
        std::copy(bytes, bytes + length, m.begin() + 8);
        sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(m.data()));
      } else if (kind == 1) {
        g_state_bytes.assign(bytes, bytes + length);
        g_state_target = &kStateTargets[selector % std::size(kStateTargets)];
        g_state_served = false;
        sys_PostCallNoArgs(TASK_PERS, ServeState);
      } else if (kind == 2) {
        // Exactly the bytes given: a copy of that size, no terminator.
        std::vector<char> text(bytes, bytes + length);
        CoapUriParts parts;
        const char* start = text.empty() ? "" : text.data();  // a null text is the caller's fault
        if (api_ParseCoapUri(start, static_cast<uint32_t>(text.size()), &parts) == 1) {
          fz::Reach("api: URI parsed");
          sys_Free(parts.path);
        }
      } else {
        GpsFix fix = {};
        std::memcpy(&fix, bytes, std::min(length, sizeof fix));
        fix.status = selector % 4;
        // The fix engine's records always hold terminated sentence texts.
        fix.rmcText[sizeof fix.rmcText - 1] = '\0';
        fix.ggaText[sizeof fix.ggaText - 1] = '\0';
        gps_SetLatestFix(&fix);
        cp_SelectedChannelSet((selector & 0x10) != 0 ? API_OWN_BEARER_CHANNEL : kTrunkedChannel);
      }
      tk::RunFor(20);
      if (kind == 1 && !g_state_served) fz::Finding("api_radio_state", "requests", "the PERS task did not serve");
      if (kind == 1 && g_state_served && g_state_target->method == COAP_CODE_GET &&
          std::strcmp(g_state_target->path, "location/v0") == 0 && g_state_code == COAP_CODE_CONTENT) {
        fz::Reach("api: location answered");
      }
    }
    tk::RunFor(200);
    gps_SetLatestFix(nullptr);
    if (api_NetworkView().reports != reports) fz::Reach("api: network change notified");
    if (api_EmergencyView().announced != announced) fz::Reach("api: emergency event");
    const BearerEntry* own = api_BearerEntry(0);
    if (own->kind == API_BEARER_OWN && own->resource != own_before) fz::Reach("api: own bearer registered");
  } catch (const tk::FatalStop& stop) {
    gps_SetLatestFix(nullptr);
    fz::StopFinding("api_radio_state", "messages", stop);
  }
}

}  // namespace

int kr_FuzzApiRadioState(const uint8_t* data, size_t size) {
  fz::RunOnCopy("api_radio_state", fz::kRadioRunning, RunRadioState, data, size);
  return 0;
}
