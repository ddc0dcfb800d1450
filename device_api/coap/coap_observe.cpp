#include "device_api/coap/coap_observe.h"

#include <cstdio>
#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/time_base.h"
#include "device_api/coap/coap_config.h"
#include "device_api/coap/coap_resource.h"
#include "device_api/coap/coap_observe_test_hooks.h"
#include "platform/hal/hal.h"

namespace {

// The largest notification: interaction, message with its buffer, an owned
// full payload, Observe, Content-Format and Block2 options.
constexpr uint32_t kLargestNotification =
    (sizeof(CoapInteraction) + 8 + SYS_HEAP_BLOCK_COST) +
    (sizeof(CoapMessage) + COAP_RESPONSE_BUFFER + 8 + SYS_HEAP_BLOCK_COST) +
    (COAP_PAYLOAD_MAX + 8 + SYS_HEAP_BLOCK_COST) + 3 * (sizeof(CoapOption) + 3 + 8 + SYS_HEAP_BLOCK_COST);
static_assert(COAP_NOTIFY_RESERVE >= kLargestNotification, "COAP_NOTIFY_RESERVE must hold the largest notification");

bool SameObservation(const CoapObserver* o, uint8_t interface_id, const CoapEndpoint* endpoint, uint64_t token,
                     uint8_t token_length) {
  return o->interface_id == interface_id && o->token == token && o->token_length == token_length &&
         coap_EndpointEqual(&o->endpoint, endpoint);
}

void FreeObserver(CoapObserver* o) {
  coap_ForgetObserver(o);
  coap_FreeOptions(&o->options);
  coap_Free(o);
}

// Unlinks observer from its resource's list and frees it.
CoapResult DropObserver(CoapResource* resource, CoapObserver* observer) {
  if (resource == nullptr) return COAP_ERR_ARGUMENT;
  for (CoapObserver** at = &resource->observers; *at != nullptr; at = &(*at)->next) {
    if (*at == observer) {
      *at = observer->next;
      FreeObserver(observer);
      return COAP_OK;
    }
  }
  return COAP_ERR_NOT_FOUND;
}

// Frees a resource that has left the list, with its observers.
void FreeResource(CoapResource* resource) {
  while (resource->observers != nullptr) {
    CoapObserver* o = resource->observers;
    resource->observers = o->next;
    FreeObserver(o);
  }
  coap_FreeOptions(&resource->path_options);
  coap_Free(resource->description);
  coap_Free(resource);
}

void DropLogged(CoapResource* resource, CoapObserver* observer, uint16_t message_id) {
  const CoapResult r = DropObserver(resource, observer);
  if (r != COAP_OK) log_Error(COAP_LOG_OBSERVER_REMOVE, HAL_HERE(), r, message_id);
}

// The observer's next Observe value (module comment of the header).
uint32_t NextObserveValue(CoapObserver* o) {
  o->observe_value = (o->observe_value + 1) & 0xFFFFFFu;
  return o->observe_value;
}

CoapMessage* NewNotification(const CoapObserver* o) {
  return coap_NewMessage(COAP_TYPE_CON, COAP_CODE_CONTENT, coap_NextMessageId(), nullptr, 0, COAP_RESPONSE_BUFFER,
                         o->token, o->token_length);
}

// The notifier fills a fresh response of the notification in flight (new
// message id, still CON). A refusal or an error code ends the observation
// (the response goes out without Observe); otherwise the Observe value is the
// observer's next value.
CoapResult Refill(CoapInteraction* ia) {
  CoapObserver* o = ia->observer;
  coap_FreeMessage(ia->response);  // first: the new one takes its place in the held bytes
  ia->response = NewNotification(o);
  CoapMessage* rsp = ia->response;
  const int refused = ia->resource->notifier != nullptr ? ia->resource->notifier(o, rsp) : 1;
  if (refused != 0 || rsp->code >= COAP_CODE_BAD_REQUEST) {
    coap_RemoveObserveOption(rsp);
    DropLogged(ia->resource, o, rsp->message_id);
    return COAP_OK;
  }
  return coap_ReplaceObserveValue(rsp, NextObserveValue(o));
}

// An error in place of a notification: sent once, then the caller deletes
// the interaction.
void SendNotificationError(CoapInteraction* ia, CoapResult r, const char* format) {
  char text[COAP_ERROR_TEXT_MAX + 1];
  std::snprintf(text, sizeof text, format, static_cast<int>(r));
  CoapMessage* error = coap_NewErrorResponse(ia, coap_ResultToCode(r), text);
  const CoapResult sent = coap_SendMessage(error, ia->interface_id, &ia->endpoint);
  if (sent != COAP_OK) log_Error(COAP_LOG_SEND_FAILED, HAL_HERE(), sent, error->message_id);
  coap_FreeMessage(error);
}

void Notified(CoapInteraction* ia) {
  switch (CheckRespStatus(ia)) {
    case RESP_STATUS_DONE:
      if (ia->observer == nullptr) break;
      ia->observer->last_notified = sys_NowMs();
      if (ia->resource == nullptr || ia->update_pending == 0) break;
      ia->retransmissions = 0;
      ia->update_pending = 0;
      ia->response_flag = COAP_RESPONSE_OPEN;
      if (Refill(ia) != COAP_OK) break;
      ia->state = COAP_STATE_NOTIFY;
      coap_Trace("- Started new notification since resource has been updated!\r\n");
      coap_RequeueInteraction(ia);
      return;
    case RESP_STATUS_WAIT_ACK:
    case RESP_STATUS_LINGER:
      coap_RequeueInteraction(ia);
      return;
    case RESP_STATUS_RETRY: {
      const bool refresh = ia->observer != nullptr && ia->resource != nullptr && ia->update_pending != 0;
      if (refresh) {
        coap_Trace("in retry: update pending IA\r\n");
        ia->update_pending = 0;
        const CoapResult r = Refill(ia);
        if (r != COAP_OK) {
          SendNotificationError(ia, r, "fail-upd-obs-opt:%d");
          break;
        }
      }
      const CoapResult r = coap_Retransmit(ia);
      if (r == COAP_OK) {
        if (refresh) coap_Trace("- Changed notification body during retry\r\n");
        return;
      }
      coap_Trace("(!!!) Internal socket error on sending response! MiD: %d\r\n", ia->response->message_id);
      SendNotificationError(ia, r, "fail-send-notif-retry:%d");
      break;
    }
    case RESP_STATUS_RESET:
    case RESP_STATUS_TIMEOUT: {
      // The peer reset the notification or never acknowledged it: it stops observing.
      const CoapResult r = coap_RemoveInteractionObserver(ia, ia->response->token, ia->response->token_length);
      if (r != COAP_OK) log_Error(COAP_LOG_OBSERVER_REMOVE, HAL_HERE(), r, ia->response->message_id);
      break;
    }
    default:
      break;
  }
  coap_DeleteInteraction(ia);
}

}  // namespace

CoapResult coap_ResourceChanged(CoapResource* resource) {
  if (resource == nullptr) return COAP_ERR_ARGUMENT;
  ++resource->notification_counter;
  return coap_NotifyObservers(resource);
}

CoapResult coap_NotifyObservers(CoapResource* resource) {
  CoapObserver* next = nullptr;
  for (CoapObserver* o = resource->observers; o != nullptr; o = next) {
    next = o->next;
    bool removed = false;
    const CoapResult r = coap_StartNotification(resource, o, true, &removed);
    if (r != COAP_OK) return r;
  }
  return COAP_OK;
}

CoapResult coap_StartNotification(CoapResource* resource, CoapObserver* observer, bool mark_pending, bool* removed) {
  if (removed != nullptr) *removed = false;
  CoapInteraction* in_flight = coap_FindNotification(observer);
  if (in_flight != nullptr) {
    if (mark_pending) in_flight->update_pending = 1;
    return COAP_OK;
  }
  if (resource->notifier == nullptr) return COAP_ERR_NOT_FOUND;
  // No room for the largest notification now: as when the notifier has
  // nothing to send, the observer stays and the next change or refresh
  // serves it.
  if (coap_HeldBytes() + COAP_NOTIFY_RESERVE > COAP_HELD_BYTES_MAX) return COAP_OK;
  CoapMessage* rsp = NewNotification(observer);
  if (resource->notifier(observer, rsp) != 0) {
    coap_FreeMessage(rsp);
    return COAP_OK;
  }
  CoapInteraction* ia =
      coap_NewInteraction(COAP_ROLE_NOTIFICATION, COAP_STATE_NOTIFY, &observer->endpoint, observer->interface_id);
  ia->resource = resource;
  ia->observer = observer;
  ia->response = rsp;
  if (rsp->code >= COAP_CODE_BAD_REQUEST) {  // the last one this observer gets
    DropLogged(resource, observer, rsp->message_id);
    if (removed != nullptr) *removed = true;
    return COAP_OK;
  }
  return coap_SetObserveValue(rsp, NextObserveValue(observer));
}

void coap_RefreshAllResources() {
  for (CoapResource* r = coap_FirstResource(); r != nullptr; r = r->next)
    if (r->refresh_interval != 0) coap_RefreshObservers(r);
}

void coap_RefreshObservers(CoapResource* resource) {
  const uint64_t now = sys_NowMs();
  const uint64_t interval = static_cast<uint64_t>(resource->refresh_interval) * 1000;
  CoapObserver* next = nullptr;
  for (CoapObserver* o = resource->observers; o != nullptr; o = next) {
    next = o->next;
    if (o->last_notified + interval >= now) continue;
    bool removed = false;
    if (coap_StartNotification(resource, o, false, &removed) != COAP_OK && !removed) (void)DropObserver(resource, o);
  }
}

CoapResult coap_HandleObserveRequest(CoapInteraction* ia, bool* registered) {
  *registered = false;
  CoapResource* res = ia->resource;
  if (res == nullptr) return COAP_ERR_NOT_FOUND;
  // A resource that cannot be observed serves the request as a plain GET
  // (its answer without Observe tells the client no observation was made).
  if (res->notifier == nullptr) return COAP_OK;
  const CoapMessage* rq = ia->request;
  bool present = false;
  uint32_t value = 0;
  const CoapResult read = coap_GetObserveValue(rq, &present, &value);
  if (read != COAP_OK) return read;
  if (!present) return COAP_ERR_NOT_FOUND;
  if (value == 1) {
    for (CoapObserver* o = res->observers; o != nullptr; o = o->next) {
      if (!SameObservation(o, ia->interface_id, &ia->endpoint, rq->token, rq->token_length)) continue;
      CoapInteraction* note = coap_FindNotification(o);
      if (note != nullptr) coap_DeleteInteraction(note);
      return DropObserver(res, o);
    }
    return COAP_OK;  // nothing to remove: served as a plain GET all the same
  }
  if (value != 0) return COAP_BAD_OPTION_VAL;

  // The counts cover the observers walked up to the same observation
  // registered again (which the new one replaces), that one included.
  uint32_t same_endpoint = 0;
  uint32_t total = 0;
  CoapObserver* next = nullptr;
  for (CoapObserver* o = res->observers; o != nullptr; o = next) {
    next = o->next;
    ++total;
    if (!coap_EndpointEqual(&o->endpoint, &ia->endpoint)) continue;
    ++same_endpoint;
    if (SameObservation(o, ia->interface_id, &ia->endpoint, rq->token, rq->token_length)) {
      CoapInteraction* note = coap_FindNotification(o);
      if (note != nullptr) coap_DeleteInteraction(note);
      (void)DropObserver(res, o);
      break;
    }
  }
  // What the observer with its copy of the request's options will hold,
  // checked before the copy is made: one request can carry a datagram's
  // worth of options.
  uint32_t cost = coap_BlockCost(sizeof(CoapObserver));
  for (const CoapOption* o = rq->options; o != nullptr; o = o->next) cost += coap_BlockCost(sizeof(CoapOption) + o->length);
  if (same_endpoint >= coap_LimitPerEndpoint()) {
    coap_Trace("- (!) ERROR (!) :");
    coap_Trace("(!) Too many observers from one end point\r\n");
    log_Error(COAP_LOG_OBSERVER_LIMIT, HAL_HERE(), same_endpoint, total);
    return COAP_ERR_CAPABILITY_REACHED;
  }
  if (total >= coap_LimitTotal()) {
    coap_Trace("- (!) ERROR (!) :");
    coap_Trace("(!) Too many observers\r\n");
    log_Error(COAP_LOG_OBSERVER_LIMIT, HAL_HERE(), same_endpoint, total);
    return COAP_ERR_CAPABILITY_REACHED;
  }
  if (coap_HeldBytes() + cost > COAP_HELD_BYTES_MAX - COAP_NOTIFY_RESERVE) {
    log_Error(COAP_LOG_HELD_BYTES, HAL_HERE(), coap_HeldBytes(), 2);
    return COAP_ERR_CAPABILITY_REACHED;
  }
  auto* fresh = static_cast<CoapObserver*>(coap_Alloc(sizeof(CoapObserver)));
  std::memset(fresh, 0, sizeof *fresh);
  fresh->endpoint = ia->endpoint;
  fresh->interface_id = ia->interface_id;
  fresh->token = rq->token;
  fresh->token_length = rq->token_length;
  (void)coap_CopyOptions(rq->options, &fresh->options);  // copies never fail
  fresh->last_notified = sys_NowMs();
  CoapObserver** at = &res->observers;
  while (*at != nullptr) at = &(*at)->next;
  *at = fresh;
  *registered = true;
  return COAP_OK;
}

void coap_NotificationWork(CoapInteraction* ia) {
  switch (ia->state) {
    case COAP_STATE_NOTIFY: {
      CoapMessage* rsp = ia->response;
      if (rsp == nullptr) sys_Fatal(COAP_FATAL_NO_RESPONSE, static_cast<uint32_t>(ia->role) << 8 | ia->state, HAL_HERE());
      if (ia->resource == nullptr) {  // the resource is gone: its observers learn it
        coap_RemoveObserveOption(rsp);
        rsp->payload_length = 0;
        rsp->code = COAP_CODE_NOT_FOUND;
      }
      if (coap_SendResponse(ia, COAP_STATE_NOTIFIED) != COAP_OK) coap_DeleteInteraction(ia);
      return;
    }
    case COAP_STATE_NOTIFIED:
      Notified(ia);
      return;
    default:
      sys_Fatal(COAP_FATAL_STATE, static_cast<uint32_t>(ia->role) << 8 | ia->state, HAL_HERE());
  }
}

void coap_DeleteResource(CoapResource* resource) {
  if (resource == nullptr) return;
  const CoapResult r = coap_ResourceChanged(resource);
  if (r != COAP_OK) log_Error(COAP_LOG_DELETE_NOTIFY, HAL_HERE(), r, 0);
  coap_ForgetResource(resource);
  coap_UnlinkResource(resource);
  FreeResource(resource);
}

CoapResult coap_RemoveObserver(CoapObserver** list, uint8_t interface_id, const CoapEndpoint* endpoint,
                               uint64_t token, uint8_t token_length) {
  for (CoapObserver** at = list; *at != nullptr; at = &(*at)->next) {
    CoapObserver* o = *at;
    if (!SameObservation(o, interface_id, endpoint, token, token_length)) continue;
    *at = o->next;
    FreeObserver(o);
    return COAP_OK;
  }
  return COAP_ERR_NOT_FOUND;
}

CoapResult coap_RemoveInteractionObserver(CoapInteraction* ia, uint64_t token, uint8_t token_length) {
  if (ia->resource == nullptr || ia->resource->observers == nullptr) return COAP_ERR_ARGUMENT;
  return coap_RemoveObserver(&ia->resource->observers, ia->interface_id, &ia->endpoint, token, token_length);
}

void coap_ObserveTestReset() {
  while (coap_FirstResource() != nullptr) {
    CoapResource* r = coap_FirstResource();
    coap_UnlinkResource(r);
    FreeResource(r);
  }
}
