// CoAP resources and request serving: the resource list, matching a request
// to a resource by its Uri-Path, the method check, the handler call and
// turning its outcome into a response (piggy-backed, separate after an empty
// ACK, or an error with a text), and driving that response until it is
// acknowledged or given up.
//
// The handler contract: the request is read-only; the response arrives with
// code 0, no payload, the request's token and its type and message id chosen.
// The handler sets a payload or an error code and text and returns
// COAP_HANDLER_DONE, COAP_HANDLER_FAILED after setting an error, or
// COAP_HANDLER_NOT_READY to be called again (with the same request and
// response) about once per second for up to 30 s. It never sends.
//
// Ownership: resources are the engine's from coap_CreateResource until
// coap_DeleteResource (coap_observe.h); the path and description texts are
// copied.
#pragma once

#include <cstdint>

#include "device_api/coap/coap_engine.h"
#include "device_api/coap/coap_message.h"

struct CoapObserver;

enum : int { COAP_HANDLER_DONE = 0, COAP_HANDLER_NOT_READY = 1, COAP_HANDLER_FAILED = 2 };

using ApiHandler = int (*)(const CoapMessage* request, CoapMessage* response);
using ApiNotifier = int (*)(const CoapObserver* observer, CoapMessage* response);

// Allowed-method mask: bit n allows request code n.
enum : uint16_t {
  COAP_ALLOW_GET = 1u << COAP_CODE_GET,
  COAP_ALLOW_POST = 1u << COAP_CODE_POST,
  COAP_ALLOW_PUT = 1u << COAP_CODE_PUT,
  COAP_ALLOW_DELETE = 1u << COAP_CODE_DELETE,
};

constexpr uint32_t COAP_POLL_MS = 1000;            // a postponed handler's polling period
constexpr uint32_t COAP_POSTPONE_MAX_MS = 30000;   // a request older than this is answered 5.03
constexpr uint16_t COAP_RESPONSE_BUFFER = 64;      // the response buffer a handler starts with
constexpr uint16_t COAP_ERROR_TEXT_MAX = 64;       // bytes of an error response's text

struct CoapResourceAttributes {
  uint16_t content_format;  // of success payloads; a request's Accept must name it (else 4.06)
  uint16_t methods;  // allowed-method mask
  uint16_t third;    // kept, not used
};

struct CoapResource {
  CoapResource* next;
  char* description;               // heap copy, null when empty
  uint32_t notification_counter;   // changes reported by coap_ResourceChanged (Observe values are per observer)
  CoapResourceAttributes attributes;
  CoapOption* path_options;        // Uri-Path and Uri-Query from the path text
  CoapObserver* observers;         // in registration order
  ApiHandler handler;
  ApiNotifier notifier;            // null: not observable
  uint32_t refresh_interval;       // seconds between unprompted notifications, 0 for none
};

CoapResource* coap_CreateResource(const char* path, const char* description, CoapResourceAttributes attributes,
                                  ApiHandler handler, ApiNotifier notifier, uint32_t refresh_interval);
// The first resource from start (null: the head) whose Uri-Path equals the options'.
CoapResource* coap_FindResource(CoapResource* start, const CoapOption* request_options);
CoapResource* coap_FirstResource();
// Unlinks a resource from the list (coap_DeleteResource frees it).
void coap_UnlinkResource(CoapResource* resource);

void coap_ServeRequest(CoapInteraction* ia);
// Replaces the response by an error with the text and sends it (state 3).
void coap_SendErrorResponse(CoapInteraction* ia, uint32_t code, const char* text);
// The error response itself: code, text (cut to 64 bytes), no Content-Format;
// CON with a fresh id after an empty ACK went out or without a request, else
// ACK with the request's id (CON) or NON with a fresh id.
CoapMessage* coap_NewErrorResponse(const CoapInteraction* ia, uint32_t code, const char* text);
