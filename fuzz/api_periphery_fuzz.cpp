// Fuzz target of the device API's small resources: GET, PUT and DELETE with
// any payload to the group subscriptions, audio output, time and system
// versions resources, and any audio gateway report, on a radio started by
// the real start-up. No stop is allowed and no read may pass a payload (the
// sanitizers watch).
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/task.h"
#include "cp/core/boot_identity.h"
#include "device_api/api_response.h"
#include "device_api/api_service.h"
#include "device_api/coap/coap_resource.h"
#include "device_api/resources/audio_output.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "platform/testkit/machine.h"

namespace {

struct PeripheryTarget {
  const char* path;
  uint32_t method;
};
constexpr PeripheryTarget kPeripheryTargets[] = {
    {"subscriptions/v0", COAP_CODE_GET}, {"audio/v0/output", COAP_CODE_GET},
    {"audio/v0/output", COAP_CODE_PUT},  {"audio/v0/output", COAP_CODE_DELETE},
    {"time/v0", COAP_CODE_GET},          {"time/v0", COAP_CODE_PUT},
    {"system/v0/versions", COAP_CODE_GET},
};

std::vector<uint8_t> g_periphery_bytes;
const PeripheryTarget* g_periphery_target;
bool g_periphery_served;
uint32_t g_periphery_code;

// PERS: the request served by its resource's handler, as the engine does.
void ServePeriphery(void*) {
  CoapMessage* req = coap_NewMessage(COAP_TYPE_CON, g_periphery_target->method, 1, g_periphery_bytes.data(),
                                     static_cast<uint16_t>(g_periphery_bytes.size()),
                                     static_cast<uint16_t>(std::max<size_t>(64, g_periphery_bytes.size())), 0x2A, 1);
  g_periphery_code = 0;
  if (coap_AddPathOptions(&req->options, g_periphery_target->path) == COAP_OK) {
    CoapResource* r = coap_FindResource(nullptr, req->options);
    if (r != nullptr) {
      CoapMessage* resp = coap_NewResponse(req, 0, COAP_RESPONSE_BUFFER);
      (void)r->handler(req, resp);
      g_periphery_code = resp->code;
      coap_FreeMessage(resp);
    }
  }
  coap_FreeMessage(req);
  g_periphery_served = true;
}

bool Served(const char* path, uint32_t method, uint32_t code) {
  return g_periphery_served && g_periphery_target->method == method &&
         std::strcmp(g_periphery_target->path, path) == 0 && g_periphery_code == code;
}

// Records: a kind byte (odd: an audio gateway report of the selector's
// value; even: a request), a selector byte, u16 length (mod 400), that many
// bytes (cut to what is left) as the request's payload.
void RunPeriphery(const uint8_t* data, size_t size) {
  try {
    if (!api_IsServerUp()) {
      fz::Finding("api_periphery", "start", "the device API did not start");
      return;
    }
    // The fuzzing radio's node table is built as the PERS ports' start
    // builds it, so the versions answer its success path.
    if (cp_BootInfoValid() == 0) {
      sys_PostCallNoArgs(TASK_PERS, [](void*) { cp_NodeTableInit(); });
      tk::RunFor(20);
    }
    size_t at = 0;
    auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
      const uint8_t kind = byte();
      const uint8_t selector = byte();
      const uint16_t word = static_cast<uint16_t>(byte() << 8 | byte());
      const size_t length = std::min<size_t>(word % 400, size - at);
      const uint8_t* bytes = data + at;
      at += length;
      if ((kind & 1) != 0) {
        api_AudioOutputStatus(selector);
        tk::RunFor(20);
        continue;
      }
      g_periphery_bytes.assign(bytes, bytes + length);
      g_periphery_target = &kPeripheryTargets[selector % std::size(kPeripheryTargets)];
      g_periphery_served = false;
      sys_PostCallNoArgs(TASK_PERS, ServePeriphery);
      tk::RunFor(20);
      if (!g_periphery_served) fz::Finding("api_periphery", "requests", "the PERS task did not serve");
      if (Served("time/v0", COAP_CODE_PUT, API_CODE_CHANGED)) fz::Reach("api: time set");
      if (Served("system/v0/versions", COAP_CODE_GET, COAP_CODE_CONTENT)) fz::Reach("api: versions answered");
    }
    tk::RunFor(200);
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("api_periphery", "requests", stop);
  }
}

}  // namespace

int kr_FuzzApiPeriphery(const uint8_t* data, size_t size) {
  fz::RunOnCopy("api_periphery", fz::kRadioRunning, RunPeriphery, data, size);
  return 0;
}
