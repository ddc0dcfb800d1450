// Site status: turns the control channel's status broadcasts (RFSS, network,
// adjacent and secondary control channel status, from the control channel
// and repeated in link control) into the current-site record, feeds the
// trunked channel table and the hunt, and reports the site to the PERS task.
//
// The current site counts as known when its RFSS status and its network
// status both describe it (rfssValid, networkValid) and the radio is tuned
// to its control channel's receive frequency (onPrimary). Each status
// clears the other's flag when the two describe different sites, so an
// RFSS status of another system leaves the site unknown until the matching
// network status arrives.
//
// Events arrive through the trunking event bus; each callback copies the
// 92 bytes into a deferred call to the CP task and the handler runs there.
// Everything here runs on the CP task. The site listener list is a heap
// array owned by this module (capacity 2, grown by 2, freed when empty).
//
// Site report, message 0x1CE8 to the PERS task (40 bytes, big-endian):
//   OFFSET SIZE FIELD
//        0    2 size 40
//        2    2 id 0x1CE8
//        4    4 0
//        8    4 MessageAddress {local node, local port, local node, local port}
//       12    1 1 when the current site is known
//       13    3 0
//       16    4 WACN ID
//       20    2 System ID
//       22    2 LRA
//       24    2 RFSS ID
//       26    2 site ID, bit 8 cleared
//       28    2 service class, bit 8 cleared
//       30    2 A flag (network connection)
//       32    1 explicit channels
//       33    1 0
//       34    2 signal strength
//       36    4 0
// Example: a known site of WACN 0xBEE00, System 0x123, LRA 1, RFSS 2, site
// 3, class 0x70, A 1 gives 00 28 1C E8 00 00 00 00 <address> 01 00 00 00
// 00 0B EE 00 01 23 00 01 00 02 00 03 00 70 00 01 00 00 <signal> 0...
#pragma once

#include <cstdint>

#include "trunking/trk_event.h"
#include "cp/network/trunking_types.h"  // the records the CP core shares with trunking

struct SiteRecord {
  uint32_t wacn;
  uint16_t systemId;
  uint16_t lra;
  uint16_t rfssId;
  uint16_t siteId;
  uint16_t serviceClass;   // bit 0 composite, bit 2 backup control channel; bit 8 marks an override site
  uint16_t networkActive;  // the A flag: the site has its network connection
  uint16_t nac;
  uint8_t explicitChannels;  // channel R is a separately given inbound channel
  TrkChannel channelT;       // control channel, outbound
  TrkChannel channelR;       // control channel, inbound
  uint8_t rfssValid;
  uint8_t networkValid;
  uint8_t onPrimary;
};

using TrkSiteListenerFn = void (*)(const SiteRecord* site);
// Receives a pointer to a byte holding 1 (network connection) or 0.
using TrkNetworkActiveFn = void (*)(const uint8_t* active);

constexpr uint16_t TRK_MSG_SITE_REPORT = 0x1CE8;
constexpr uint32_t TRK_SITE_REPORT_BYTES = 40;

// Log line codes.
enum : uint32_t {
  TRK_LOG_SITE_LISTENERS_LOST = 7050,  // the listener list vanished while marked present (count, 0)
};

void trk_SiteInit();
// The current-site record (a copy).
SiteRecord trk_SiteGetCurrent();
// The override mode: 2 while the link override is active, else 0.
constexpr uint32_t TRK_OVERRIDE_MODE_ACTIVE = 2;
uint32_t trk_GetOverrideMode();
// The link override holds the channel on its uplink: status broadcasts are
// then not processed.
bool trk_OverrideModeHoldsChannel();
bool trk_SiteIsKnown();
// Whether the current site is still the one of a registration (its site
// and RFSS ids, as the registration record keeps them): A while its RFSS
// status, B while its network status describes it. The two further words
// are not read. The accessory link keeps a lost registration while both
// hold.
bool trk_SiteStateCheckA(uint16_t siteId, uint16_t rfssId, uint32_t, uint32_t);
bool trk_SiteStateCheckB(uint16_t siteId, uint16_t rfssId, uint32_t, uint32_t);
bool trk_IsCurrentSite(uint32_t wacn, uint16_t systemId, uint16_t rfssId, uint16_t siteId);
bool trk_SiteIsNetworkValid();
uint32_t trk_SiteGetWacn();
uint16_t trk_SiteGetSystemId();
uint16_t trk_SiteGetSiteId();
uint16_t trk_SiteGetRfssId();
uint16_t trk_SiteGetLra();
uint16_t trk_SiteGetServiceClass();
uint8_t trk_SiteGetExplicit();
TrkChannel trk_SiteGetChannelT();
TrkChannel trk_SiteGetChannelR();
bool trk_SiteNetworkActive();
uint32_t trk_CchTypeFromServiceClass(uint16_t serviceClass);
void trk_SiteApplyRfssStatus(const SiteRecord* record);
void trk_SiteApplyNetworkStatus(const SiteRecord* record);
void trk_SiteClear();
void trk_AddSiteListener(TrkSiteListenerFn fn);
void trk_SetNetworkActiveCallback(TrkNetworkActiveFn fn);
void trk_SendSiteReport();

// The handlers the bus callbacks post to (CP task); public for the
// registration side and for tests that hand events in directly.
void trk_SiteOnRfssStatus(const TrkEvent* event);
void trk_SiteOnNetworkStatus(const TrkEvent* event);
void trk_SiteOnAdjacentStatus(const TrkEvent* event);
void trk_SiteOnSecondaryChannels(const TrkEvent* event);

// Test support: the current site, the listener list, and the power-up
// state (forgets without freeing what the previous machine held).
SiteRecord trk_SiteTestCurrent();
uint32_t trk_SiteTestListeners(TrkSiteListenerFn* out, uint32_t max);
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_SitePowerUp();
void trk_SiteTestPowerUp();
