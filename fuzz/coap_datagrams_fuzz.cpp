// Fuzz target of the CoAP engine's received datagrams: datagrams of any
// length and bytes from three peer endpoints, on an engine serving four
// resources (GET-only with a block-wise answer, all methods, observable with
// a state that changes after every datagram, and one whose handler
// postpones), with the virtual clock stepped between datagrams and the engine
// run until idle after each. No stop is allowed, nothing may read past a
// datagram, and once the interactions have run out the engine holds only its
// resources' blocks and the heap has every other block back.
#include <cstring>
#include <string>
#include <vector>

#include "core/heap.h"
#include "core/time_base.h"
#include "device_api/coap/coap_engine.h"
#include "device_api/coap/coap_message.h"
#include "device_api/coap/coap_observe.h"
#include "device_api/coap/coap_resource.h"
#include "device_api/coap/coap_engine_test_hooks.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "platform/testkit/machine.h"
#include "tests/device_api/coap_resets.h"

namespace {

constexpr uint8_t kCoapFuzzInterface = 1;

bool g_served;
bool g_block2;
uint32_t g_state;
int g_slow_calls;

bool g_too_large;

bool Capture(uint8_t, const CoapDatagram* d) {
  CoapMessage* m = nullptr;
  if (coap_ParseMessage(d->data, d->length, &m) == COAP_PARSE_SUCCESS) {
    for (const CoapOption* o = m->options; o != nullptr; o = o->next) g_block2 = g_block2 || o->number == COAP_OPTION_BLOCK2;
    g_too_large = g_too_large || m->code == COAP_CODE_REQUEST_TOO_LARGE;
    coap_FreeMessage(m);
  }
  return true;
}

int LargeGet(const CoapMessage* request, CoapMessage* response) {
  g_served = true;
  static uint8_t data[1500];
  std::memset(data, 'L', sizeof data);
  return coap_SetPayloadBlockwise(request, response, data, sizeof data, true) == COAP_OK ? COAP_HANDLER_DONE
                                                                                          : COAP_HANDLER_FAILED;
}

int AnyMethod(const CoapMessage* request, CoapMessage* response) {
  g_served = true;
  return coap_SetPayload(response, request->payload, request->payload_length) == COAP_OK ? COAP_HANDLER_DONE
                                                                                         : COAP_HANDLER_FAILED;
}

int StateGet(const CoapMessage*, CoapMessage* response) {
  g_served = true;
  const std::string text = "state " + std::to_string(g_state);
  (void)coap_SetPayload(response, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint16_t>(text.size()));
  return COAP_HANDLER_DONE;
}

int StateNotify(const CoapObserver*, CoapMessage* response) { return StateGet(nullptr, response); }

int Postponing(const CoapMessage*, CoapMessage*) {
  g_served = true;
  return ++g_slow_calls % 3 == 0 ? COAP_HANDLER_DONE : COAP_HANDLER_NOT_READY;
}

void RunUntilIdle() {
  uint32_t n = 0;
  for (CoapInteraction* ia = coap_InteractionList(); ia != nullptr; ia = ia->next) ++n;
  for (uint32_t i = 0; i < n; ++i) coap_DoWork();
  for (int i = 0; i < 10'000 && coap_HasPendingWork(); ++i) coap_DoWork();
}

// Records: u8 endpoint selector (mod 3), u16 time step in ms (big-endian),
// u8 length (255: a u16 length follows, big-endian, for datagrams past the
// largest body), that many datagram bytes (cut to what is left).
void RunDatagrams(const uint8_t* data, size_t size) {
  try {
    sys_ClockInit();
    ResetCoap();
    const uint32_t live = sys_HeapLiveBlocks();
    (void)coap_SetLimits(30, 100);
    CoapInterface* itf = coap_AllocInterface();
    itf->id = kCoapFuzzInterface;
    itf->local.type = COAP_ENDPOINT_IPV4;
    itf->local.port = 5683;
    itf->transmit = Capture;
    itf->in_use = 1;
    coap_CreateResource("large", "", {42, 2, 0}, LargeGet, nullptr, 0);
    coap_CreateResource("any", "", {42, 2 | 4 | 8 | 16, 0}, AnyMethod, nullptr, 0);
    CoapResource* observed = coap_CreateResource("state", "", {42, 2, 0}, StateGet, StateNotify, 15);
    coap_CreateResource("slow", "", {42, 2 | 4, 0}, Postponing, nullptr, 0);
    const uint32_t own = coap_HeldBytes();
    bool queued = false;
    bool observer = false;
    bool notified = false;
    size_t at = 0;
    auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
      const uint8_t selector = byte();
      const uint16_t step = static_cast<uint16_t>(byte() << 8 | byte());
      size_t length = byte();
      if (length == 255) length = static_cast<size_t>(byte() << 8 | byte());
      if (length > size - at) length = size - at;
      // The datagram in a block of its own length, so a read past it is a
      // sanitizer finding.
      std::vector<uint8_t> bytes(data + at, data + at + length);
      at += length;
      CoapDatagram d = {};
      d.data = bytes.data();
      d.length = static_cast<uint16_t>(bytes.size());
      d.sender.type = COAP_ENDPOINT_IPV4;
      d.sender.address[0] = 10;
      d.sender.address[3] = static_cast<uint8_t>(selector % 3);
      d.sender.port = static_cast<uint16_t>(40000 + selector % 3);
      coap_HandleDatagram(kCoapFuzzInterface, &d);
      queued = queued || coap_InteractionList() != nullptr;
      RunUntilIdle();
      observer = observer || observed->observers != nullptr;
      ++g_state;
      if (coap_ResourceChanged(observed) != COAP_OK)
        fz::Finding("coap_datagrams", "change", "a change of the observed resource failed");
      for (CoapInteraction* ia = coap_InteractionList(); ia != nullptr; ia = ia->next)
        notified = notified || ia->role == COAP_ROLE_NOTIFICATION;
      RunUntilIdle();
      tk::RunFor(step);
      RunUntilIdle();
    }
    for (int i = 0; i < 700 && coap_InteractionList() != nullptr; ++i) {
      tk::RunFor(100);
      RunUntilIdle();
    }
    if (queued) fz::Reach("coap: request queued");
    if (g_served) fz::Reach("coap: handler served");
    if (observer) fz::Reach("coap: observer registered");
    if (notified) fz::Reach("coap: notification started");
    if (g_block2) fz::Reach("coap: block-wise answer");
    if (coap_GetCounters()->format_resets != 0) fz::Reach("coap: format error reset");
    if (g_too_large) fz::Reach("coap: body too large answered");
    if (coap_InteractionList() != nullptr)
      fz::Finding("coap_datagrams", "drain", "interactions left after 70 s without traffic");
    coap_ForgetAnswers();
    if (coap_HeldBytes() != own)
      fz::Finding("coap_datagrams", "drain", "the engine holds more than its resources' blocks");
    ResetCoap();
    if (sys_HeapLiveBlocks() != live) fz::Finding("coap_datagrams", "drain", "a heap block was not freed");
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("coap_datagrams", "datagrams", stop);
  }
}

}  // namespace

int kr_FuzzCoapDatagrams(const uint8_t* data, size_t size) {
  fz::RunOnCopy("coap_datagrams", fz::kPoweredUp, RunDatagrams, data, size);
  return 0;
}
