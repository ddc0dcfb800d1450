// Site list selection: the user picks an entry of the network's site list
// (codeplug table 0x1E8) and the radio locks its trunking operation on that
// entry's control channel, shows the entry's name and watches the channel
// for the site information event 0xD80B and the status broadcasts.
//
// Site list records (table 0x1E8, instance 1):
//   0x00 list key (16)   0x01 receive frequency (32, Hz)
//   0x02 transmit frequency (32, Hz)   0x03 kind (8; only kind 2 is chosen)
//   0x04 text node (16, table 0x149; its 0x14900 is the display name)
// An entry is usable for the network when its record lies inside the table,
// its key equals the network's list key (field 0x1E625) and its kind is 2.
// A stored or chosen index at or beyond the record count is never read:
// variable 30 may come from an earlier codeplug.
//
// States: 0 not started, 1 idle, 2 evaluating, 3 stopping the operation for
// a switch, 4 switching, 5 locked on the chosen system, 6 evaluated without
// switching, 7 re-acquiring. The selection is active above 1. Sub-state:
// 0 none (a configuration change cancelled the switch), 1 a re-evaluation
// is pending, 2 evaluating.
//
// Persistent variable 30 (18 bytes, big-endian, one encode/decode pair):
//   OFFSET SIZE FIELD
//        0    2 chosen entry (record of table 0x1E8; 0xFFFF none)
//        2   16 history: 8 x u16 entries, most recent first (0xFFFF empty)
// Example: chosen 3, history {3, 1, empty...} is
//   00 03 00 03 00 01 FF FF FF FF FF FF FF FF FF FF FF FF.
// An unread variable (all 0xFF) is no chosen entry and an empty history.
//
// Name message 0x0C53 to the PERS task (28 bytes):
//   OFFSET SIZE FIELD
//        0    8 message head (size 28, id 0x0C53, kind)
//        8    1 flag: 1 show the name, 0 remove it
//        9   14 with flag 1: the name, at most 13 characters, NUL-terminated
//       27    1 the name's length
//
// CP task only: the event bus copies, the timers and the tuning completions
// post their work to it.
#pragma once

#include <cstdint>

#include "trunking/trk_site.h"

enum SiteListState : uint32_t {
  TRK_SL_NOT_STARTED = 0,
  TRK_SL_IDLE = 1,
  TRK_SL_EVALUATING = 2,
  TRK_SL_STOPPING = 3,
  TRK_SL_SWITCHING = 4,
  TRK_SL_LOCKED = 5,
  TRK_SL_EVALUATED = 6,
  TRK_SL_REACQUIRING = 7,
};
enum : uint32_t { TRK_SL_SUB_NONE = 0, TRK_SL_SUB_PENDING = 1, TRK_SL_SUB_EVALUATING = 2 };

constexpr uint16_t TRK_NV_SITE_LIST = 30;
constexpr uint16_t TRK_SITE_LIST_VARIABLE_BYTES = 18;
constexpr uint32_t TRK_SITE_LIST_HISTORY = 8;
constexpr uint16_t TRK_SITE_LIST_NONE = 0xFFFF;
constexpr uint8_t TRK_SITE_LIST_KIND = 2;

constexpr uint32_t TRK_SITE_LIST_RETRY_MS = 100;
constexpr uint32_t TRK_SITE_LIST_WATCH_MS = 10000;
constexpr uint32_t TRK_SITE_LIST_SUPERVISION_MS = 10000;
// The inbound request queue's send deadline after a subscribed event, and
// after a 0xD80B of the watched source.
constexpr uint32_t TRK_SITE_LIST_DEADLINE_MS = 750;
constexpr uint32_t TRK_SITE_LIST_WATCHED_DEADLINE_MS = 1750;

constexpr uint16_t TRK_MSG_SITE_LIST_NAME = 0x0C53;
constexpr uint32_t TRK_SITE_LIST_NAME_BYTES = 28;
constexpr uint32_t TRK_SITE_LIST_NAME_CHARS = 13;

// The site information event and the status broadcasts watched in state 5.
constexpr uint32_t TRK_EVENT_SITE_INFO = 0xD80B;

// The home identifier the site list's channel numbers refer to.
constexpr uint8_t TRK_SITE_LIST_IDENTIFIER = 10;

enum : uint32_t {
  TRK_LOG_SITE_LIST_SUBSCRIBE = 7186,  // none of the four subscriptions was made (0, 0)
};

struct SiteListVariable {
  uint16_t chosen;
  uint16_t history[TRK_SITE_LIST_HISTORY];
  bool operator==(const SiteListVariable&) const = default;
};
void trk_SiteListEncode(const SiteListVariable& v, uint8_t* out);  // 18 bytes
SiteListVariable trk_SiteListDecode(const uint8_t* in);            // 18 bytes

// A channel grant as the grant filter sees it: two channel words
// ({identifier 4 bits, number 12 bits}), two flag words and two flag bytes.
struct SiteListGrant {
  uint16_t channelT;
  uint16_t channelR;
  uint16_t flagWords[2];
  uint8_t flagBytes[2];
};

/// The network's trunked frequencies ///

// One record of the network's site list as the learning scan measures it
// (12 bytes).
struct TrkSystemFrequency {
  uint32_t rx;  // Hz
  uint32_t tx;  // Hz
  uint16_t unused;
  uint16_t cchType;  // control channel type; 2 is never measured
};
static_assert(sizeof(TrkSystemFrequency) == 12);
// The records of the configured network's list key (every kind); *records
// the first, valid until the network changes. 0 when none.
uint16_t trk_SystemFrequencyList(const TrkSystemFrequency** records);

/// Life cycle and queries ///

void trk_SiteListStart();
bool trk_SiteListIsActive();
uint32_t trk_SiteListWantedRxFrequency();
uint32_t trk_SiteListWantedTxFrequency();
bool trk_SiteListIsLockedOnWatched();

/// Inputs ///

// A new entry evaluates again; the entry already chosen only resends its name.
void trk_SiteListChooseEntry(uint16_t entry);
// The same from another task (the site list screen): posted to the CP task.
void trk_SiteListPostChooseEntry(uint16_t entry);
void trk_SiteListEvaluate();
// The completion of the selection's control channel tuning (status 0 tuned).
void trk_SiteListTuneDone(uint32_t status);
void trk_SiteListReevaluate();
// After the trunking configuration was applied (a channel or network change).
void trk_SiteListConfigure();
// A site listener of site status.
void trk_SiteListSiteUpdate(const SiteRecord* site);
// True accepts the grant (its flags possibly changed).
bool trk_SiteListFilterGrant(SiteListGrant* grant);
void trk_SiteListSendName(uint8_t flag);
void trk_SiteListReport();

/// Tests ///

struct SiteListView {
  uint32_t state;
  uint32_t subState;
  SiteListVariable variable;
  uint32_t wantedRx;
  uint32_t wantedTx;
  uint32_t watched;
  uint8_t sticky[2];
  bool retryGuard;
  bool siteInfoSeen;
  uint16_t handle;
  uint16_t cachedNetwork;
  uint16_t cachedCount;  // the network's usable entries in the cache
};
SiteListView trk_SiteListTestView();
void trk_SiteListTestSetVariable(const SiteListVariable& v);
// Puts the selection into a state without its steps (for the modules that
// only ask whether it is active).
void trk_SiteListTestSetState(uint32_t state, uint32_t subState);
void trk_SiteListTestSetWanted(uint32_t rx, uint32_t tx);
// The list cache freed: the next use reads the codeplug again.
void trk_SiteListTestDropCache();
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_SiteListPowerUp();
void trk_SiteListTestPowerUp();
// The network's cached list holds these records (of no selectable kind) until
// the next power-up, whatever the configured network.
void trk_SiteListTestSetFrequencies(const TrkSystemFrequency* records, uint16_t count);
