// The device API's launchers: an application registers a short name under a
// uid of its own ("launchers/v0" POST ?uid=), keeps it alive with PUT on
// "launchers/v0/<uid>" (at least once a minute; PUT also renames) and removes
// it with DELETE there. The user picks launchers from list kind 58
// (launcher_selection.h). At most 20, in memory only, in creation order (the
// user's list order).
//
// A uid is 1 to 251 bytes; one holding '/', '?' or ' ', or "selection",
// would name another path and is refused as no uid. While a launcher list
// view is open the launchers are frozen: no creation, rename, removal or
// expiry (a PUT still refreshes). The sweep (every 10 s, and after each
// DELETE) removes launchers not refreshed for 60 s; a DELETE sets the refresh
// time to 0, so in the first minute of uptime the launcher stays until the
// uptime passes 60 s.
//
// Availability event 0x1C5C (24 bytes, heap, this node port 1 both ways):
// +12 category 23, +16 code (0 when the first launcher appears, 1 when the
// last goes), +20 0, +21 0.
//
// PERS task only. The launcher lock guards the list, the open view count and
// the selection; it is not recursive (taking it twice is fatal).
#pragma once

#include <cstdint>

#include "device_api/coap/coap_message.h"
#include "device_api/coap/coap_resource.h"

constexpr char API_LAUNCHERS_PATH[] = "launchers/v0";
constexpr char API_LAUNCHER_SELECTION_PATH[] = "launchers/v0/selection";
constexpr uint32_t LAUNCHERS_MAX = 20;
constexpr uint32_t API_LAUNCHER_NAME_MAX = 14;
constexpr uint32_t API_LAUNCHER_UID_MAX = 251;
constexpr uint32_t API_LAUNCHER_PATH_SIZE = 287;
constexpr uint32_t API_LAUNCHER_SWEEP_MS = 10000;
constexpr uint32_t API_LAUNCHER_EXPIRY_MS = 59999;  // older than this goes
constexpr uint32_t API_LAUNCHER_STATUS_CATEGORY = 23;
constexpr uint32_t API_CODE_PRECONDITION_FAILED = 140;  // 4.12

enum : uint32_t {
  API_LAUNCHER_FATAL_REGISTERED = 15220,  // a second registration or a resource not made (which)
  API_LAUNCHER_FATAL_LOCK = 15221,        // the launcher lock taken twice, or released or needed unheld
  API_LAUNCHER_FATAL_ENTRY = 15222,       // a handler before the service or with another method (code)
  API_LAUNCHER_FATAL_PATH = 15223,        // a launcher path that does not fit (length)
};

struct LauncherRecord {
  CoapResource* resource;
  char name[API_LAUNCHER_NAME_MAX + 1];
  uint64_t refreshed_ms;
};

void api_RegisterLaunchers();
int HandleNewLauncherReq(const CoapMessage* request, CoapMessage* response);
int UpdateLauncher(const CoapMessage* request, CoapMessage* response);
void api_LauncherSweep();

// For the launcher list and selection (PERS task).
LauncherRecord* api_LauncherFindByUid(const char* uid, uint32_t length);
bool api_LauncherAddLocation(CoapMessage* response, const CoapResource* launcher);
uint32_t api_LauncherCount();
LauncherRecord* api_LauncherAt(uint32_t index);
uint32_t& api_LauncherOpenViews();
void api_LauncherLock();
void api_LauncherUnlock();
bool api_LauncherLocked();
// The uid of a "uid=" query into uid (API_LAUNCHER_UID_MAX + 1 bytes); its
// length, 0 for none or a uid that would change the path.
uint32_t api_LauncherReadUid(const CoapMessage* request, char* uid);

// ---- Test support ----------------------------------------------------------------------

void api_LaunchersTestReset();
