// The launcher list (list kind 58) and the user's pick of a launcher. The
// list service opens a view with api_LauncherListCreate and binds it with
// LauncherListOps; a select request (0x1C56) of such a slot comes to
// api_LauncherSelect, which sends nothing itself. A pick is the active
// selection for 5000 ms, published on "launchers/v0/selection" (GET and
// notifications: the Location-Path "launchers", "v0", uid of the selected
// launcher, none without a selection). The owner confirms with DELETE
// ?uid=<uid>: the client then gets a ListSelectResult with done 1; the timer,
// closing the view or a new pick in it end the selection as failed.
//
// ListSelectResult 0x1C58 (28 bytes, heap, to the PERS task): +8 client node,
// +9 client port, +10 this node, +11 port 1, +12 slot, +13 done, +16 kind 58,
// +20 0, +24 failed.
//
// PERS task only; the selection is guarded by the launcher lock.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "device_api/coap/coap_message.h"
#include "device_api/coap/coap_resource.h"
#include "ui/lists/list_slots.h"

constexpr uint32_t LIST_KIND_LAUNCHERS = 58;
constexpr uint32_t API_LAUNCHER_SELECTION_MS = 5000;
constexpr uint16_t API_MSG_LIST_RESULT = 0x1C58;

enum : uint32_t {
  API_LAUNCHER_FATAL_SELECTION = 15225,  // the selection's fields disagree (index, count)
  API_LAUNCHER_FATAL_POSITION = 15226,   // SetPos outside the list (position, count)
  API_LAUNCHER_FATAL_REQUEST = 15227,    // a select of a slot of another kind (kind)
  API_LOG_LAUNCHER_VALUE = 15228,        // a pick with a value word: refused (slot, value)
};

struct LauncherListCursor {
  uint32_t position;
};

extern const ListProviderOps LauncherListOps;

LauncherListCursor* api_LauncherListCreate();
// The list service's select of a kind-58 slot (the 0x1C56 request).
void api_LauncherSelect(const TaskMessage* request);
int HandleSelectionReq(const CoapMessage* request, CoapMessage* response);
int api_LauncherSelectionNotifier(const CoapObserver* observer, CoapMessage* response);
// Under the launcher lock (asserted, never taken): ends the active selection.
void api_LauncherSelectionEnd(bool done);
void api_LauncherSelectionTimeout(uint32_t index);
void api_LauncherSelectionChanged();
// The selection resource (made by the registry).
void api_LauncherSetSelectionResource(CoapResource* resource);
bool api_LauncherSelectionActive();

// ---- Test support ----------------------------------------------------------------------

uint16_t api_LauncherSelectedIndex();
void api_LauncherSelectionTestReset();
