// Trunked channel table: the control channels the radio has met, up to 70
// sites, each with its system, Site ID, RFSS ID, transmit and receive channel
// and control channel type, and beside each a run-time record of how good,
// how bad or how recently tried the site is.
//
// Stored image, persistent variable 75 (1124 bytes, big-endian):
//
//   offset  size  field
//   0       2     entry count, 0..70
//   2       2     0
//   4+16*i  16    entry i (entries at and above the count hold the blank)
//
// Stored entry (16 bytes):
//
//   0   4  system key: WACN ID << 12 | System ID; all ones = blank
//   4   2  Site ID; 0xFFFF = blank
//   6   2  RFSS ID; 0xFFFF = blank
//   8   2  transmit channel: identifier << 12 | number; 0xFFFF = none
//   10  2  receive channel, same form
//   12  4  control channel type: 0, 1, or 2 (never hunted on)
//
// Example: WACN 0xBEE00, System 0x123, site 3, RFSS 2, both channels {1, 10},
// type 1 is BE E0 01 23 00 03 00 02 10 0A 10 0A 00 00 00 01. The blank entry is
// twelve 0xFF bytes and a zero type; the default image is count 0 and 70
// blanks. Variable 74 (2 bytes, big-endian) is the current entry, 0xFFFF none.
// The image has no version of its own: a layout change is a new variable.
//
// A stored count above 70 is damage: the load rejects the image like an
// unreadable variable (default image, no current entry, logged), so a bad
// image cannot stop the radio at every start. A stored current entry at or
// beyond the count is none.
//
// An index is valid while the table is loaded, below 70 and below the count;
// readers answer neutral values for any other index. Indices passed to the
// writers that take one are checked the same way (nothing happens).
//
// All calls come from the CP task. The scores, their decay and the level
// updates run under the scheduler lock, and so does the current-entry test
// used from other tasks (trk_CurrentEntryValid). The timers only post.
#pragma once

#include <cstdint>

#include "trunking/trk_site.h"
#include "cp/network/trunking_types.h"  // the records the CP core shares with trunking
#include "cp/upcalls.h"  // its calls the CP core makes are declared there

constexpr uint32_t TRK_CHANNEL_TABLE_MAX = 70;
constexpr uint16_t TRK_NO_ENTRY = 0xFFFF;
constexpr uint16_t TRK_NV_CURRENT_ENTRY = 74;
constexpr uint16_t TRK_NV_CHANNEL_TABLE = 75;
constexpr uint16_t TRK_CHANNEL_IMAGE_BYTES = 4 + 16 * TRK_CHANNEL_TABLE_MAX;
constexpr uint16_t TRK_CHANNEL_WORD_NONE = 0xFFFF;  // a channel word of no channel
constexpr uint16_t TRK_LEVEL_NONE = 9999;
constexpr uint32_t TRK_ENTRY_STATE_UNKNOWN = 8;
constexpr uint32_t TRK_SEARCHING_MAX = 16;
constexpr uint32_t TRK_CHANNEL_AGING_MS = 1000;
constexpr uint32_t TRK_SCORE_DECAY_MS = 1000;

// Log line code (log_Error): the stored image refused (aux1 the stored
// count, aux2 0).
constexpr uint32_t TRK_LOG_CHANNEL_IMAGE_COUNT = 7170;
// Fatal stop: a table walk past its 70 entries (info2 the index).
constexpr uint32_t TRK_FATAL_CHANNEL_INDEX = 0x7B71;

// One stored entry, decoded.
struct StoredChannelEntry {
  uint32_t key;  // WACN << 12 | System
  uint16_t site;
  uint16_t rfss;
  uint16_t txChannel;
  uint16_t rxChannel;
  uint32_t cchType;
};

struct ChannelRuntime {
  uint32_t announcedPriority;  // 0..4 from the site broadcasts
  uint32_t effectivePriority;  // follows announced after a delay; raised at once by trk_RateEntry
  uint32_t controlState;       // 8 unknown, 0 acquired, 2 and 4 failed
  uint32_t secondaryState;     // the same as a secondary control channel
  uint32_t mark;               // 0 none, 1 acquired, 2 3 5 6 7 timed, 4 avoidance
  uint32_t searchState;        // 0 none, 1 candidate, 2 tried, 3 selected for measurement
  uint32_t changedAt;          // ms of the last rating, state or mark change
  uint32_t failedAtChange;     // failed entries when the state last changed
  int32_t score[3];            // penalties added to the measured level
  uint16_t level;              // positive tenths of a dB; 9999 none
  uint32_t avoidUntil;         // ms lifetime of mark 4
};

// The expanded form of one entry (the test console lists it).
struct TrunkedChannelEntry {
  uint16_t system_id;
  uint32_t wacn;
  uint16_t site;
  uint16_t rfss;
  uint8_t tx_identifier;
  uint16_t tx_number;
  uint8_t rx_identifier;
  uint16_t rx_number;
  uint32_t priority;  // effective
  uint8_t valid;      // always 1
  uint8_t is_current;
  uint16_t uses;  // always 0
  uint32_t cch_type;
};

// A site's identity; all ones when none.
struct TrkSiteKey {
  uint16_t site;
  uint16_t rfss;
  uint16_t systemId;
  uint32_t wacn;
};

/// Stored form ///

uint32_t trk_ChannelKey(uint32_t wacn, uint16_t systemId);
void trk_EncodeChannelImage(uint16_t count, const StoredChannelEntry* entries, uint8_t* out);
// False for an image whose count is above 70 (nothing decoded then).
[[nodiscard]] bool trk_DecodeChannelImage(const uint8_t* in, uint16_t* count, StoredChannelEntry* entries);
void trk_EncodeCurrentEntry(uint16_t index, uint8_t* out);
uint16_t trk_DecodeCurrentEntry(const uint8_t* in);
StoredChannelEntry trk_BlankChannelEntry();

/// Loading and storage ///

// At trunking start: loads once, resets the run-time records and starts
// the aging timer (1000 ms).
void trk_ChannelTableLoad();
void trk_ChannelTableSave();
// The empty image and no current entry, both variables written.
void trk_ChannelTableReset();
uint16_t trk_ChannelTableCount();
bool trk_IsValidChannelEntry(uint16_t index);
// The aging pass (the timer posts it every 1000 ms).
void trk_ChannelTableAge();

/// Readers (neutral answers for an invalid index) ///

TrunkedChannelEntry trk_GetChannelTableEntry(uint32_t index);
StoredChannelEntry trk_GetStoredChannelEntry(uint16_t index);
uint16_t trk_GetEntrySiteId(uint16_t index);
uint16_t trk_GetEntryRfssId(uint16_t index);
TrkSiteKey trk_GetEntryIdentity(uint16_t index);
uint32_t trk_EntryRxFrequency(uint16_t index);
uint32_t trk_EntryTxFrequency(uint16_t index);
uint32_t trk_GetEntryCchType(uint16_t index);
uint32_t trk_GetEntryPriority(uint16_t index);
uint32_t trk_GetEntryControlState(uint16_t index);
uint32_t trk_GetEntrySecondaryState(uint16_t index);
uint32_t trk_GetEntryMark(uint16_t index);
uint32_t trk_GetEntrySearchState(uint16_t index);
uint16_t trk_GetEntryLevel(uint16_t index);
int32_t trk_GetEntryScore(uint16_t index, uint32_t k);
int32_t trk_GetEntryScoreSum(uint16_t index);
// By key (the same neutral answers for an unknown site).
uint32_t trk_GetEntryControlStateByKey(uint16_t site, uint16_t rfss, uint16_t systemId, uint32_t wacn);
uint32_t trk_GetEntrySecondaryStateByKey(uint16_t site, uint16_t rfss, uint16_t systemId, uint32_t wacn);
uint32_t trk_GetEntryMarkByKey(uint16_t site, uint16_t rfss, uint16_t systemId, uint32_t wacn);
uint32_t trk_GetEntryCchTypeByKey(uint16_t site, uint16_t rfss, uint16_t systemId, uint32_t wacn);

// Last hit first, then from index 0; systemId and wacn both 0 match any
// system. TRK_NO_ENTRY when none.
uint16_t trk_FindChannelEntry(uint16_t site, uint16_t rfss, uint16_t systemId, uint32_t wacn);
// The entry is the site of the record / the record's site is in the table.
bool trk_ChannelEntryIsSite(uint16_t index, const SiteRecord* site);
bool trk_SiteInChannelTable(const SiteRecord* site);

/// Current entry ///

// currentEntry when valid and its system acceptable, else TRK_NO_ENTRY.
uint16_t trk_CurrentChannelEntry();
// Any task: the stored current entry is a valid index.
bool trk_CurrentEntryValid();
// Variable 74 is written when store is set, index is valid and differs.
void trk_SetCurrentChannelEntry(uint16_t index, uint8_t store);
void trk_ClearCurrentChannelEntry();

/// Learning and updating ///

// A site heard in the site or neighbour broadcasts: 1 when it is in the
// table afterwards, 0 when its frequencies lie outside the band (nothing
// changes) or the full table could not take it.
uint32_t trk_LearnChannelEntry(const SiteRecord* site);
void trk_SetEntryPriority(uint16_t site, uint16_t rfss, uint16_t systemId, uint32_t wacn, uint32_t priorityClass);
// The new index, or TRK_NO_ENTRY when the full table frees no slot.
uint16_t trk_AddChannelEntry(const StoredChannelEntry& entry, const ChannelRuntime& runtime);
ChannelRuntime trk_DefaultChannelRuntime();
void trk_RateEntry(uint16_t index, uint32_t priorityClass);
void trk_RateCurrentFrequency(uint32_t priorityClass);
void trk_ResetPriorities();
void trk_ApplyAnnouncedPriorities();
void trk_SetControlState(uint16_t index, uint32_t state);
void trk_SetSecondaryState(uint16_t index, uint32_t state);
void trk_RecordAcquisition(uint32_t wacn, uint16_t systemId, uint16_t rfss, uint16_t site, uint32_t state);
void trk_RecordSecondaryAcquisition(uint32_t wacn, uint16_t systemId, uint16_t rfss, uint16_t site, uint32_t state);
bool trk_IsLastAcquisitionConfirmed(uint16_t site, uint16_t rfss, uint16_t systemId, uint32_t wacn);

/// Marks ///

void trk_MarkCurrentFrequency(uint32_t kind);
void trk_MarkEntry(uint16_t index, uint32_t kind);
void trk_MarkEntryAcquired(uint16_t site, uint16_t rfss, uint16_t systemId, uint32_t wacn);
void trk_ClearEntryMark(uint16_t site, uint16_t rfss, uint16_t systemId, uint32_t wacn);
void trk_ClearMarks(uint8_t withScores);
// The other entries on the site's receive frequency marked 7 (on) or their
// mark 7 released.
void trk_MarkCompanions(uint16_t site, uint16_t rfss, uint16_t systemId, uint32_t wacn, uint8_t on);

/// Search states ///

void trk_SetSearchState(uint16_t index, uint32_t state);
bool trk_SetSearchStateByKey(uint16_t site, uint16_t rfss, uint16_t systemId, uint32_t wacn, uint32_t state);
void trk_ClearSearchStates();
uint32_t trk_SelectUsableEntries();
void trk_RequeueLastAcquired();
void trk_AdvanceSearchStates();
uint16_t trk_SearchingCount();

/// Scores and levels ///

void trk_SetEntryScore(uint16_t index, uint32_t k, int32_t value);
void trk_UpdateEntryLevel(uint16_t index, uint16_t level);
// rate 0..10000: the decoded fraction of the control channel.
void trk_UpdateQualityScores(uint32_t rate, uint8_t windowFull);
void trk_ScorePoorQuality(uint8_t on);

/// Predicates ///

bool trk_IsEntrySystemAcceptable(uint16_t index);
bool trk_IsEntryUsable(uint16_t index);
bool trk_FirstUsableEntry(uint16_t* index);
bool trk_IsEntrySearchable(uint16_t index);
uint32_t trk_EntryRating(uint16_t index);
uint32_t trk_RatingByKey(uint16_t site, uint16_t rfss, uint16_t systemId, uint32_t wacn);
bool trk_ShouldRejectSite();
uint32_t trk_CountGoodCandidates();
bool trk_ControlStateUsable(uint16_t index);
bool trk_SecondaryStateUsable(uint16_t index);
bool trk_ControlStateUsableByKey(uint16_t site, uint16_t rfss, uint16_t systemId, uint32_t wacn);
bool trk_SecondaryStateUsableByKey(uint16_t site, uint16_t rfss, uint16_t systemId, uint32_t wacn);

/// Decode threshold and aging speed ///

// value: codeplug field 0x1E624 x 10; kept as value / 10 (tenths of a
// percent of decode failures, 0 unset).
void trk_SetDecodeThreshold(int32_t value);
int32_t trk_DecodeThreshold();
int32_t trk_DecodeScoreLimit();
void trk_ChannelTableFastAging();

/// Frequencies by channel word on a key's system ///

uint32_t trk_ChannelFrequencyById(uint32_t key, uint16_t channel);
uint32_t trk_ChannelTxFrequencyById(uint32_t key, uint16_t rx, uint16_t tx);

/// Known channels ///

/// Tests ///

struct TrkChannelTableView {
  bool loaded;
  uint16_t count;
  uint16_t current;
  uint32_t failedCount;
  uint16_t searchingCount;
  uint16_t lastHit;
  uint16_t lastAcquiredIndex;
  uint32_t lastAcquiredKey;
  uint32_t lastAcquiredSecondary;
  bool agingRunning;
  bool decayRunning;
};
TrkChannelTableView trk_ChannelTableTestView();
ChannelRuntime trk_ChannelRuntimeTestGet(uint16_t index);
void trk_ChannelRuntimeTestSet(uint16_t index, const ChannelRuntime& runtime);
// The notice of every site offered to trk_LearnChannelEntry: at start-up the
// table's own, which does nothing (trk_LearnNoticeOwn); a test that watches
// the offers puts its own here (null: the own again); the one in place
// before is returned.
using TrkLearnNoticeFn = void (*)(const SiteRecord* site);
TrkLearnNoticeFn trk_LearnNoticeOwn();
TrkLearnNoticeFn trk_LearnNoticeTestSet(TrkLearnNoticeFn fn);
// Power-up state: nothing loaded, timers forgotten (not freed).
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_ChannelTablePowerUp();
void trk_ChannelTableTestPowerUp();
