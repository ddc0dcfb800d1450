// Fuzz target of the device API's messaging modules: the call services'
// messages they follow (0x1C0F, 0x1C13, 0x1C18, 0x1C3D, 0x1C40, 0x1C48,
// 0x1C84, 0x1D5C, 0x1D5E) of any length and bytes from any node and port,
// sent into the PERS task, and requests with any payload or "id=" value to
// the messaging resources, on a radio started by the real start-up with the
// trunked channel selected (status messages on). No stop is allowed and no
// read may pass a message or a field (the sanitizers watch both).
#include <vector>

#include "core/msg.h"
#include "core/task.h"
#include "cp/network/selected_channel.h"
#include "device_api/api_service.h"
#include "device_api/coap/coap_resource.h"
#include "device_api/resources/status_received.h"
#include "device_api/resources/status_send.h"
#include "device_api/resources/text_received.h"
#include "device_api/resources/text_send.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "platform/testkit/machine.h"

namespace {

constexpr uint16_t kTrunkedChannel = 2;
constexpr uint16_t kMessageIds[] = {0x1C0F, 0x1C13, 0x1C18, 0x1C3D, 0x1C40, 0x1C48, 0x1C84, 0x1D5C, 0x1D5E};

struct Target {
  const char* path;
  uint32_t method;
  bool query;  // the bytes are an "id=" value, else the payload
};
constexpr Target kTargets[] = {
    {"status-msg/v0/messages/send", COAP_CODE_POST, false}, {"text-msg/v0/messages/send", COAP_CODE_POST, false},
    {"status-msg/v0/messages/send", COAP_CODE_GET, true},   {"text-msg/v0/messages/send", COAP_CODE_GET, true},
    {"status-msg/v0/messages/received", COAP_CODE_GET, true}, {"text-msg/v0/messages/received", COAP_CODE_GET, true},
    {"status-msg/v0", COAP_CODE_GET, false},                {"text-msg/v0", COAP_CODE_GET, false},
};

std::vector<uint8_t> g_bytes;
const Target* g_target;
bool g_served;

// PERS: the request served by its resource's handler (as the engine does).
void Serve(void*) {
  CoapMessage* req = coap_NewMessage(COAP_TYPE_CON, g_target->method, 1, g_target->query ? nullptr : g_bytes.data(),
                                     static_cast<uint16_t>(g_target->query ? 0 : g_bytes.size()),
                                     static_cast<uint16_t>(g_bytes.size() < 64 ? 64 : g_bytes.size()), 0x2A, 1);
  if (coap_AddPathOptions(&req->options, g_target->path) == COAP_OK) {
    std::vector<uint8_t> query = {'i', 'd', '='};
    query.insert(query.end(), g_bytes.begin(), g_bytes.end());
    if (g_target->query && query.size() > 255) query.resize(255);
    const bool ok = !g_target->query ||
                    coap_InsertOption(&req->options, COAP_OPTION_URI_QUERY, query.data(),
                                      static_cast<uint16_t>(query.size())) == COAP_OK;
    CoapResource* r = ok ? coap_FindResource(nullptr, req->options) : nullptr;
    if (r != nullptr) {
      CoapMessage* resp = coap_NewResponse(req, 0, COAP_RESPONSE_BUFFER);
      (void)r->handler(req, resp);
      coap_FreeMessage(resp);
    }
  }
  coap_FreeMessage(req);
  g_served = true;
}

// Records: a kind byte (even: a message, odd: a request), a selector byte,
// u16 length (mod 700 for a message, mod 300 for a request), that many bytes
// (cut to what is left). A message's bytes follow its 8-byte head, so they
// carry the sender's node and port first.
void RunMessaging(const uint8_t* data, size_t size) {
  try {
    if (!api_IsServerUp()) {
      fz::Finding("api_messaging", "start", "the device API did not start");
      return;
    }
    cp_SelectedChannelSet(kTrunkedChannel);
    const uint32_t status_id = api_StatusSendView().id;
    const uint32_t text_id = api_TextSendView().id;
    const MessageIdList status_before = api_StatusStoreIds();
    const uint32_t texts_before = api_TextStoreCount();
    const uint32_t text_last = texts_before != 0 ? api_TextStoreAt(texts_before - 1)->id : 0;
    size_t at = 0;
    auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
      const uint8_t kind = byte();
      const uint8_t selector = byte();
      const uint16_t word = static_cast<uint16_t>(byte() << 8 | byte());
      size_t length = (kind & 1) == 0 ? word % 700 : word % 300;
      if (length > size - at) length = size - at;
      if ((kind & 1) == 0) {
        std::vector<uint8_t> m(8 + length);
        *reinterpret_cast<TaskMessage*>(m.data()) = {static_cast<uint16_t>(m.size()),
                                                     kMessageIds[selector % std::size(kMessageIds)], MSG_KIND_PLAIN};
        std::copy(data + at, data + at + length, m.begin() + 8);
        sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(m.data()));
      } else {
        g_bytes.assign(data + at, data + at + length);
        g_target = &kTargets[selector % std::size(kTargets)];
        g_served = false;
        sys_PostCallNoArgs(TASK_PERS, Serve);
      }
      at += length;
      tk::RunFor(20);
      if ((kind & 1) != 0 && !g_served) fz::Finding("api_messaging", "requests", "the PERS task did not serve");
    }
    tk::RunFor(200);
    const MessageIdList status_after = api_StatusStoreIds();
    if (status_after.count > status_before.count ||
        (status_after.count != 0 && status_before.count != 0 &&
         status_after.ids[status_after.count - 1] != status_before.ids[status_before.count - 1])) {
      fz::Reach("api: received status stored");
    }
    const uint32_t texts_after = api_TextStoreCount();
    if (texts_after > texts_before || (texts_after != 0 && api_TextStoreAt(texts_after - 1)->id != text_last)) {
      fz::Reach("api: received text stored");
    }
    if (api_StatusSendView().id != status_id) fz::Reach("api: status send request decoded");
    if (api_TextSendView().id != text_id) fz::Reach("api: text send request decoded");
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("api_messaging", "messages", stop);
  }
}

}  // namespace

int kr_FuzzApiMessaging(const uint8_t* data, size_t size) {
  fz::RunOnCopy("api_messaging", fz::kRadioRunning, RunMessaging, data, size);
  return 0;
}
