#include "device_api/coap/coap_resource.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/time_base.h"
#include "device_api/coap/coap_config.h"
#include "device_api/coap/coap_observe.h"
#include "device_api/coap/coap_resource_test_hooks.h"
#include "platform/hal/hal.h"

namespace {

CoapResource* g_resources;  // in creation order

// A handler's identity in the "Undefined error" text: its 32-bit code word
// (host addresses are 64-bit and mean nothing to a peer).
uint32_t HandlerId(ApiHandler handler) { return hal_CodeAddr32(reinterpret_cast<const void*>(handler)); }

__attribute__((format(printf, 3, 4))) void ErrorText(CoapInteraction* ia, uint32_t code, const char* format, ...) {
  char text[COAP_ERROR_TEXT_MAX + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  coap_SendErrorResponse(ia, code, text);
}

// Step 5: the handler is not ready (or no response fits the held bytes yet).
void Postpone(CoapInteraction* ia) {
  const CoapMessage* rq = ia->request;
  if (rq->type == COAP_TYPE_CON && ia->acknowledged == 0) {
    const CoapResult r = coap_SendEmptyAck(ia->interface_id, &ia->endpoint, rq->message_id);
    if (r != COAP_OK) {
      ErrorText(ia, COAP_CODE_INTERNAL_ERROR, "Empty Ack failed:%d", static_cast<int>(r));
      return;
    }
    ia->acknowledged = 1;
  } else {
    const uint64_t age = sys_NowMs() - rq->timestamp;
    if (age > COAP_POSTPONE_MAX_MS) {
      ErrorText(ia, COAP_CODE_SERVICE_UNAVAILABLE, "Timeout postponed:%lu", static_cast<unsigned long>(age));
      return;
    }
  }
  // Postponed in either case: polled, not pending work, until it wakes.
  ia->state = COAP_STATE_POSTPONED;
  coap_SleepFor(ia, COAP_POLL_MS);
  coap_Trace("Resource not ready, postponed response until %u\r\n", static_cast<unsigned>(ia->sleep_until));
  coap_RequeueInteraction(ia);
}

// The request's Accept, when it has one, must name the resource's content
// format (the device API gives every resource 42, application/octet-stream,
// its only success format). The receive path has checked that at most one
// Accept of 0..2 bytes is present.
bool Acceptable(const CoapMessage* rq, const CoapResource* res) {
  for (const CoapOption* o = rq->options; o != nullptr; o = o->next) {
    if (o->number != COAP_OPTION_ACCEPT) continue;
    uint32_t format = 0;
    for (uint16_t i = 0; i < o->length; ++i) format = format << 8 | o->value[i];
    return format == res->attributes.content_format;
  }
  return true;
}

// States 1 and 2: run the handler and answer.
void Serve(CoapInteraction* ia) {
  const CoapMessage* rq = ia->request;
  CoapResource* res = ia->resource;
  if (res == nullptr || res->handler == nullptr) {
    coap_SendErrorResponse(ia, COAP_CODE_NOT_FOUND, "Resource does not exist");
    return;
  }
  const uint16_t mask = res->attributes.methods;
  if (rq->code >= 16 || (mask & (1u << rq->code)) == 0) {
    ErrorText(ia, COAP_CODE_METHOD_NOT_ALLOWED, "Resource does not allow this request method, flags:0x%x", static_cast<unsigned>(mask));
    return;
  }
  // Checked before the handler runs, so a refused request changes nothing.
  if (!Acceptable(rq, res)) {
    coap_SendErrorResponse(ia, COAP_CODE_NOT_ACCEPTABLE, "");
    return;
  }
  if (ia->response == nullptr) {
    // A handler's response may grow to the largest message: it is made only
    // while that much stays free below the held-bytes maximum, else the
    // request waits as if its handler were not ready.
    if (coap_HeldBytes() + COAP_NOTIFY_RESERVE > COAP_HELD_BYTES_MAX) {
      Postpone(ia);
      return;
    }
    ia->response = coap_NewResponse(rq, COAP_CODE_EMPTY, COAP_RESPONSE_BUFFER);
  }
  CoapMessage* rsp = ia->response;
  const int result = res->handler(rq, rsp);
  if (result == COAP_HANDLER_NOT_READY) {
    Postpone(ia);
    return;
  }
  if (result == COAP_HANDLER_FAILED && rsp->code == COAP_CODE_EMPTY) {
    ErrorText(ia, COAP_CODE_INTERNAL_ERROR, "Undefined error (0x%08lx)",
              static_cast<unsigned long>(HandlerId(res->handler)));
    return;
  }
  if (result == COAP_HANDLER_DONE && rsp->code == COAP_CODE_EMPTY) rsp->code = COAP_CODE_CONTENT;
  if (rq->type == COAP_TYPE_CON && ia->acknowledged != 0) {  // a separate response
    rsp->type = COAP_TYPE_CON;
    rsp->message_id = coap_NextMessageId();
  }
  if (rq->code == COAP_CODE_GET && coap_HasObserve(rq->options) && rsp->code == COAP_CODE_CONTENT) {
    bool registered = false;
    CoapResult r = coap_HandleObserveRequest(ia, &registered);
    // A deregistration is then served as a plain GET: its answer carries no
    // Observe, so the client does not take it for a new registration.
    if (r == COAP_OK && registered) r = coap_SetObserveValue(rsp, 0);
    if (r != COAP_OK) {
      ErrorText(ia, coap_ResultToCode(r), "failed to handle observer:%d", static_cast<int>(r));
      return;
    }
    if (registered) coap_Trace("- Observation activated\r\n");
  }
  const CoapResult r = coap_SendResponse(ia, COAP_STATE_RESPONDED);
  if (r != COAP_OK) ErrorText(ia, coap_ResultToCode(r), "failed to send response:%d", static_cast<int>(r));
}

// State 3: the response went out.
void AfterResponse(CoapInteraction* ia) {
  switch (CheckRespStatus(ia)) {
    case RESP_STATUS_WAIT_ACK:
    case RESP_STATUS_LINGER:
      coap_RequeueInteraction(ia);
      return;
    case RESP_STATUS_RETRY: {
      const CoapResult r = coap_Retransmit(ia);
      if (r != COAP_OK) {
        log_Error(COAP_LOG_RETRY_FAILED, HAL_HERE(), r, ia->response->message_id);
        coap_DeleteInteraction(ia);
      }
      return;
    }
    default:  // done, unknown, reset, timed out
      coap_DeleteInteraction(ia);
      return;
  }
}

}  // namespace

CoapResource* coap_CreateResource(const char* path, const char* description, CoapResourceAttributes attributes,
                                  ApiHandler handler, ApiNotifier notifier, uint32_t refresh_interval) {
  auto* r = static_cast<CoapResource*>(coap_Alloc(sizeof(CoapResource)));
  std::memset(r, 0, sizeof *r);
  if (description != nullptr && description[0] != '\0') {
    const size_t n = std::strlen(description);
    r->description = static_cast<char*>(coap_Alloc(static_cast<uint32_t>(n + 1)));
    std::memcpy(r->description, description, n + 1);
  }
  r->attributes = attributes;
  r->handler = handler;
  r->notifier = notifier;
  r->refresh_interval = refresh_interval;
  (void)coap_AddPathOptions(&r->path_options, path);  // inserts never fail
  CoapResource** at = &g_resources;
  while (*at != nullptr) at = &(*at)->next;
  *at = r;
  return r;
}

CoapResource* coap_FindResource(CoapResource* start, const CoapOption* request_options) {
  for (CoapResource* r = start != nullptr ? start : g_resources; r != nullptr; r = r->next)
    if (coap_UriPathEqual(r->path_options, request_options)) return r;
  return nullptr;
}

CoapResource* coap_FirstResource() { return g_resources; }

void coap_UnlinkResource(CoapResource* resource) {
  for (CoapResource** at = &g_resources; *at != nullptr; at = &(*at)->next) {
    if (*at == resource) {
      *at = resource->next;
      resource->next = nullptr;
      return;
    }
  }
}

void coap_ServeRequest(CoapInteraction* ia) {
  if (ia->request == nullptr) sys_Fatal(COAP_FATAL_NO_REQUEST, ia->state, HAL_HERE());
  switch (ia->state) {
    case COAP_STATE_NEW:
    case COAP_STATE_POSTPONED:
      Serve(ia);
      return;
    case COAP_STATE_RESPONDED:
      AfterResponse(ia);
      return;
    default:
      sys_Fatal(COAP_FATAL_STATE, static_cast<uint32_t>(ia->role) << 8 | ia->state, HAL_HERE());
  }
}

CoapMessage* coap_NewErrorResponse(const CoapInteraction* ia, uint32_t code, const char* text) {
  const size_t n = text != nullptr ? std::strlen(text) : 0;
  const auto length = static_cast<uint16_t>(n > COAP_ERROR_TEXT_MAX ? COAP_ERROR_TEXT_MAX : n);
  const CoapMessage* rq = ia->request;
  uint32_t type = COAP_TYPE_CON;
  uint16_t mid = 0;
  uint64_t token = 0;
  uint8_t token_length = 0;
  if (rq != nullptr) {
    token = rq->token;
    token_length = rq->token_length;
    if (rq->type == COAP_TYPE_CON && ia->acknowledged == 0) {
      type = COAP_TYPE_ACK;
      mid = rq->message_id;
    } else {
      type = rq->type == COAP_TYPE_CON ? COAP_TYPE_CON : COAP_TYPE_NON;
      mid = coap_NextMessageId();
    }
  } else {
    if (ia->response != nullptr) {
      token = ia->response->token;
      token_length = ia->response->token_length;
    }
    mid = coap_NextMessageId();
  }
  return coap_NewMessage(type, code, mid, reinterpret_cast<const uint8_t*>(text), length, length, token,
                         token_length);
}

void coap_SendErrorResponse(CoapInteraction* ia, uint32_t code, const char* text) {
  if (code < COAP_CODE_BAD_REQUEST || code > COAP_CODE_ERROR_TEXT_LAST) {
    log_Error(COAP_LOG_ERROR_CODE, HAL_HERE(), code, 0);
    coap_DeleteInteraction(ia);
    return;
  }
  CoapMessage* error = coap_NewErrorResponse(ia, code, text);
  coap_FreeMessage(ia->response);
  ia->response = error;
  const uint8_t next = ia->role == COAP_ROLE_SERVER ? COAP_STATE_RESPONDED : COAP_STATE_NOTIFIED;
  if (coap_SendResponse(ia, next) != COAP_OK) coap_DeleteInteraction(ia);  // the fault is logged
}

void coap_ResourceTestReset() { g_resources = nullptr; }
