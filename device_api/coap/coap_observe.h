// CoAP observation: the observers of each resource, their registration and
// deregistration from Observe requests, notifications (confirmable, with the
// engine's retransmission; one in flight per observer, later changes folded
// into it), the unprompted refresh of every observer after its resource's
// refresh interval, and the removal of observers that reset or ignore their
// notifications.
//
// An observer is identified by endpoint, interface and token (value and
// length). Observers belong to their resource; each keeps a copy of the
// registering request's options for its resource's notifier.
//
// Held bytes (coap_config.h): an observer is admitted only while
// COAP_NOTIFY_RESERVE stays free below COAP_HELD_BYTES_MAX, and a
// notification that would pass the maximum is not started now (the observer
// stays, the next change or refresh serves it), so coap_ResourceChanged never
// fails for lack of room.
#pragma once

#include <cstdint>

#include "device_api/coap/coap_engine.h"
#include "device_api/coap/coap_message.h"

struct CoapResource;

constexpr uint32_t COAP_REFRESH_INTERVAL_S = 15;  // the device API's observable resources

struct CoapObserver {
  CoapObserver* next;
  CoapEndpoint endpoint;
  uint8_t interface_id;
  uint64_t token;
  uint8_t token_length;
  CoapOption* options;     // copy of the registering request's options
  uint64_t last_notified;  // ms: registration, then each completed notification
  uint32_t observe_value;  // the last Observe value sent (24 bits): 0 with the registration answer
};

// Observe values: each observer's notifications carry a sequence of its own,
// 1, 2, ... after the registration answer's 0, one step per notification made
// (a change, a refresh, or a change folded into a retransmission), taken
// modulo 2^24. A client keeps a notification only when its value is newer
// than the last one it saw (serial arithmetic over 24 bits, or 128 s later),
// so a refresh that repeated the value would be dropped as stale.
//
// The resource's state changed: its counter goes up and every observer gets
// a notification started (or its notification in flight marked pending).
[[nodiscard]] CoapResult coap_ResourceChanged(CoapResource* resource);
[[nodiscard]] CoapResult coap_NotifyObservers(CoapResource* resource);
[[nodiscard]] CoapResult coap_StartNotification(CoapResource* resource, CoapObserver* observer, bool mark_pending,
                                                bool* removed);
void coap_RefreshAllResources();
void coap_RefreshObservers(CoapResource* resource);
// A GET with Observe: 0 registers (*registered set), 1 removes the matching
// observation if there is one; on a resource without notifier, and for a
// deregistration, the GET is then served as usual (COAP_OK, not registered).
[[nodiscard]] CoapResult coap_HandleObserveRequest(CoapInteraction* ia, bool* registered);
void coap_NotificationWork(CoapInteraction* ia);
// Notifies the observers (4.04 once the resource is gone), then frees the
// resource with its observers.
void coap_DeleteResource(CoapResource* resource);
CoapResult coap_RemoveObserver(CoapObserver** list, uint8_t interface_id, const CoapEndpoint* endpoint,
                               uint64_t token, uint8_t token_length);
CoapResult coap_RemoveInteractionObserver(CoapInteraction* ia, uint64_t token, uint8_t token_length);
