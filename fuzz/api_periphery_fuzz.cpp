// Fuzz target of the device API's small resources: GET, PUT and DELETE with
// any payload to the group subscriptions, audio output, time and system
// versions resources, and with any query, Observe option and payload to the
// I/O lines and serial ports; any audio gateway report, line events and
// port tables of the serial port manager, on a radio started by the real
// start-up. No stop is allowed and no read may pass a payload (the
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
#include "drivers/serial_port_manager.h"
#include "pers/services/io_functions.h"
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
    // Requests with a query: the record's first byte gives the query's
    // length (low five bits) and the Observe option (top bit).
    {"io/v0", COAP_CODE_GET},            {"io/v0", COAP_CODE_PUT},
    {"io/v0", COAP_CODE_DELETE},         {"serial/v0", COAP_CODE_GET},
    {"serial/v0", COAP_CODE_PUT},
};
constexpr size_t kFirstQueryTarget = 7;

std::vector<uint8_t> g_periphery_bytes;
std::vector<uint8_t> g_periphery_query;
bool g_periphery_observe;
const PeripheryTarget* g_periphery_target;
bool g_periphery_served;
uint32_t g_periphery_code;
int g_periphery_result;
uint8_t g_periphery_line;

// PERS: the request served by its resource's handler, as the engine does.
void ServePeriphery(void*) {
  CoapMessage* req = coap_NewMessage(COAP_TYPE_CON, g_periphery_target->method, 1, g_periphery_bytes.data(),
                                     static_cast<uint16_t>(g_periphery_bytes.size()),
                                     static_cast<uint16_t>(std::max<size_t>(64, g_periphery_bytes.size())), 0x2A, 1);
  g_periphery_code = 0;
  g_periphery_result = -1;
  bool built = coap_AddPathOptions(&req->options, g_periphery_target->path) == COAP_OK;
  if (built && !g_periphery_query.empty()) {
    built = coap_InsertOption(&req->options, COAP_OPTION_URI_QUERY, g_periphery_query.data(),
                              static_cast<uint16_t>(g_periphery_query.size())) == COAP_OK;
  }
  if (built && g_periphery_observe) built = coap_InsertOption(&req->options, COAP_OPTION_OBSERVE, nullptr, 0) == COAP_OK;
  if (built) {
    CoapResource* r = coap_FindResource(nullptr, req->options);
    if (r != nullptr) {
      CoapMessage* resp = coap_NewResponse(req, 0, COAP_RESPONSE_BUFFER);
      g_periphery_result = r->handler(req, resp);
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

// PERS: one counted event on a line, as the I/O services count them.
void LineEvent(void*) { pers_IoLineChanged(g_periphery_line); }
// The port manager's task: its port table sent to the listener again.
void PortTable(void*) { io_PortNotifyListener(); }

// Records: a kind byte (odd: an audio gateway report of the selector's
// value; 2 in the low three bits: an event on line 18 + selector mod 22; 4:
// the port manager's table; else a request), a selector byte, u16 length
// (mod 400), that many bytes (cut to what is left) as the request's query
// and payload.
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
      if ((kind & 6) == 2) {
        g_periphery_line = static_cast<uint8_t>(IO_LINE_FIRST + selector % IO_LINE_COUNT);
        sys_PostCallNoArgs(TASK_PERS, LineEvent);
        tk::RunFor(20);
        continue;
      }
      if ((kind & 6) == 4) {
        sys_PostCallNoArgs(TASK_SISCM_LOW_LATENCY, PortTable);
        tk::RunFor(20);
        continue;
      }
      const size_t target = selector % std::size(kPeripheryTargets);
      g_periphery_target = &kPeripheryTargets[target];
      g_periphery_query.clear();
      g_periphery_observe = false;
      size_t skip = 0;
      if (target >= kFirstQueryTarget && length > 0) {
        g_periphery_observe = (bytes[0] & 0x80) != 0;
        const size_t query = std::min<size_t>(bytes[0] & 0x1F, length - 1);
        g_periphery_query.assign(bytes + 1, bytes + 1 + query);
        skip = 1 + query;
      }
      g_periphery_bytes.assign(bytes + skip, bytes + length);
      g_periphery_served = false;
      sys_PostCallNoArgs(TASK_PERS, ServePeriphery);
      tk::RunFor(20);
      if (!g_periphery_served) fz::Finding("api_periphery", "requests", "the PERS task did not serve");
      if (Served("time/v0", COAP_CODE_PUT, API_CODE_CHANGED)) fz::Reach("api: time set");
      if (Served("system/v0/versions", COAP_CODE_GET, COAP_CODE_CONTENT)) fz::Reach("api: versions answered");
      // A line found and handed to the driver (this radio drives none).
      if (Served("io/v0", COAP_CODE_PUT, COAP_CODE_SERVICE_UNAVAILABLE) || Served("io/v0", COAP_CODE_PUT, API_CODE_CHANGED)) {
        fz::Reach("api: line put");
      }
      // Settings accepted: waiting for the pairing, or applied.
      if (g_periphery_served && g_periphery_target->method == COAP_CODE_PUT &&
          std::strcmp(g_periphery_target->path, "serial/v0") == 0 &&
          (g_periphery_result == COAP_HANDLER_NOT_READY || g_periphery_code == API_CODE_CHANGED)) {
        fz::Reach("api: serial put");
      }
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
