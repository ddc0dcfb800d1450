// Announcement and alert tone queue (PERS task): turns requests for alert
// tones and voice announcements into queued play items with priorities from
// the codeplug, decides whether an item may be heard under the alert
// settings, plays the highest-priority item through the audio services,
// interrupts and resumes items by priority, reports the end of every item,
// and keeps the alert settings word the user interface changes.
//
// Items: type 1 alert tone (key = tone ID), type 2 announcement of a
// category 1..11 and type 3 announcement of kind 3 (key = the u16
// announcement value in the upper half). Ten queue entries and one current
// item; a full queue keeps its ten unless a request outranks the lowest.
//
// The end of an item reaches this task as message 0x1CA2, 24 bytes,
// big-endian:
//   OFFSET SIZE FIELD
//   0      2    size 24        2  2  id 0x1CA2
//   4      4    kind (0)       8  4  MessageAddress (own node, 0, own node, 0)
//   12     2    caller value   14 2  0
//   16     4    status: audio status 0..7 (255 any other); 8 = the end of a
//                request made by message 0x1CA0, reported to its sender
//   20     4    item type
// Example (0x1CA0 request of type 1 with value 0x0051 ended, node 1):
// 0018 1CA2 00000000 01 00 01 00 0051 0000 00000008 00000001.
//
// A tone's segment list lives in one buffer of this module that stays valid
// after the item ended (the audio service may read it late); it is rewritten
// only when the next tone starts.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "radio_hw/audio_services.h"
#include "messages/cp.h"
#include "messages/pers.h"

using AnnounceDoneFn = void (*)(uint32_t key, uint32_t type, uint16_t callerValue);
using AnnounceStartedFn = void (*)(uint32_t type, uint32_t key, uint32_t category);

struct AnnounceSuspendRequest {
  uint8_t immediate;
  void (*callback)();
};

constexpr uint32_t TRK_ANNOUNCE_ENTRIES = 10;
constexpr uint16_t TRK_MSG_ANNOUNCE_KICK = 0x2000;
constexpr uint16_t TRK_MSG_ANNOUNCE_END = 0x1CA2;
constexpr uint16_t TRK_MSG_ANNOUNCE_REQUEST = MSG_ID_UI_NOTICE;  // layout: messages/pers.h
constexpr uint16_t TRK_EVT_SELECTION_UNSET = MSG_ID_SELECTION_UNSET;
constexpr uint32_t TRK_ANNOUNCE_REQUEST_DONE = 8;  // 0x1CA2 status of a 0x1CA0 request
constexpr uint32_t TRK_ANNOUNCE_SUSPEND_STEP_MS = 300;

// Alert settings word bits.
enum : uint16_t {
  TRK_ALERT_RESTRICT_A = 1u << 15,
  TRK_ALERT_RESTRICT_B = 1u << 14,
  TRK_ALERT_TONES_ON = 1u << 13,
  TRK_ALERT_ENABLE2 = 1u << 10,
};

enum : uint32_t {
  TRK_LOG_ANNOUNCE_COMMAND = 4601,  // unknown 0x1CA1 command (command, 0)
  TRK_LOG_ANNOUNCE_LEVEL = 4602,    // tone level field above 20 (level, tone)
  TRK_LOG_ANNOUNCE_SEGMENTS = 4603, // tone segment records unreadable (first, count)
};

void trk_AnnounceQueue(uint32_t type, uint32_t category, uint32_t key, AnnounceDoneFn doneFn, uint16_t callerValue,
                       uint32_t flag);
void trk_AnnounceTone(uint32_t toneId, AnnounceDoneFn doneFn, uint16_t value, uint32_t flag);
void trk_AnnounceRequest(uint32_t type, uint32_t category, uint32_t key, AnnounceDoneFn doneFn, uint16_t value,
                         uint32_t flag);
void trk_AnnounceCancel(uint32_t type, uint32_t key);
void trk_AnnounceStopCurrent();
void trk_AnnounceStopAll();
void trk_AnnounceProcess();                    // the queue kick 0x2000
void trk_AnnounceFinish(const TaskMessage* m);  // 0x1CA2
void trk_AnnounceSuspend(const AnnounceSuspendRequest* request);
void trk_AnnounceClearLatch();
void trk_AnnounceSetStartedObserver(AnnounceStartedFn fn);
// Event 0x1874 to the CP task when either value is 0.
void trk_NotifySelectionIfUnset(uint32_t a, uint32_t b);
// Mode-2 start step: the queue, the flags and the latch cleared.
void trk_AnnounceStart();

// The message handlers under the names the PERS hub calls.
void trk_AnnounceMessage1CA0(const TaskMessage* m);
void trk_AnnounceMessage1CA1(const TaskMessage* m);
void trk_AnnounceMessage1C6E(const TaskMessage* m);
void trk_AnnounceSetQuiet(uint8_t value);
void zone_Event2000(TaskMessage* m);
// 0x1CA2 whose word 16 is not 8 (the hub checks it).
void zone_Message1CA2(TaskMessage* m);

// What the CP task keeps: the mirror flag (set when bit 15 or the quiet
// byte is set or bit 13 is clear) and the last applied level.
uint8_t trk_AnnounceCpFlag();
uint32_t trk_AnnounceCpLevel();

// Test support.
struct AnnounceView {
  uint16_t settings;
  uint8_t quiet;
  uint8_t suspended;
  uint8_t latch78;
  uint32_t queued;        // entries in use
  uint32_t currentType;   // 0 none
  uint32_t currentKey;
  uint16_t currentRecord;  // tone record or announcement slot
  uint32_t closedDrops;    // requests ended unplayed while the codeplug was closed
};
AnnounceView trk_AnnounceView();
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_AnnouncePowerUp();
void trk_AnnounceTestReset();
void trk_AnnounceTestSetSettings(uint16_t settings);
// The pair last handed to the audio service's level setting.
struct AnnounceLevels {
  uint32_t word;
  uint32_t volume;
  uint32_t level;
};
AnnounceLevels trk_AnnounceLastLevels();
// The last request handed to the audio service (its tone list stays valid
// while the item is current).
const AudioRequest* trk_AnnounceLastAudioRequest();
