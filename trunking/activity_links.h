// Activity links and dialling: trunking's handles on the PERS task's three
// trunked activities (pers/trunked/activity_rows.h: 0 the group call scan,
// 1 the unit-to-unit call, 2 the telephone interconnect), the pending mode
// the PERS side reported last, and the two dialling operations of the
// trunked channel's service entries.
//
// Model. The first open after a reset makes the three activity rows; the
// answers of rows 1 and 2 are the unit call and dial links (4: not open).
// Every open (each channel context load) starts the activity service with
// the pending-mode setter as its hook; the reset clears the hook and the
// links' open mark. pendingMode is 4 while no activity is pending.
//
// Records handed on (36 bytes, copied by the activity rows before the call
// returns):
//   dial record: u8 digit count, 34 codes (0-9 digits, 10 "*", 11 "#",
//   14 pause, 255 empty), one spare byte.
//   unit call record: the unit call's party {u32 unit ID, u16 System ID,
//   u32 WACN ID} as the unit call activity reads it, then zeros.
//
// PERS task.
#pragma once

#include <cstdint>

#include "cp/upcalls.h"  // its calls the CP core makes are declared there

constexpr uint32_t TRK_LINK_NONE = 4;         // a link not open, no pending mode
constexpr uint32_t TRK_DIAL_CODES = 34;
constexpr uint8_t TRK_DIAL_EMPTY = 255;

// Dialling results.
enum : uint32_t {
  TRK_DIAL_ACCEPTED = 11,
  TRK_DIAL_REJECTED = 12,
  TRK_DIAL_OWN_UNIT = 13,
};

enum : uint32_t {
  TRK_LOG_DIAL_UNIT_PARSE = 84,  // the unit ID parse gave an unknown result (result, channel)
};

using TrkLinkHookFn = void (*)();

void trk_OpenActivityLinks();
void trk_ResetActivityLinks();
void trk_CancelPendingMode();
void trk_SendUnitCall(uint32_t unit, uint16_t systemId, uint32_t wacn, uint32_t flag);
void trk_SendDialRecord(uint8_t count, const uint8_t* codes);
// Converts the first count characters of text and sends them.
void trk_ConvertDialText(uint32_t context, const char* text, uint32_t count);
uint32_t trk_DialDigitString(uint32_t context, const char* text);
uint32_t trk_DialUnitId(uint16_t channel, const char* text);

// Test support.
struct ActivityLinksView {
  uint32_t pendingMode;
  uint32_t unitCallLink;
  uint32_t dialLink;
  uint8_t linksOpen;
  TrkLinkHookFn pendingLinkHook;
  uint32_t rowCreations;  // first opens since power-up
};
ActivityLinksView trk_ActivityLinksTestView();
// Installs the pending-link hook as an open would, without the rows (tests
// of the reset's callers: the reset clears it).
void trk_ActivityLinksTestArmHook();
// A start-up hook told each run of the reset, the pending-mode setter, the
// unit call and the two dialling operations, by name, number (null for the
// reset) and text (null where the entry takes none): trk_ResetActivityLinks,
// trk_PendingMode kind, trk_SendUnitCall unit, trk_DialUnitId channel text,
// trk_DialDigitString context text. The own does nothing
// (trk_ActivityLinksNoticeOwn); a test of a caller puts its own in through
// trk_ActivityLinksNoticeTestSet (null: the own again), which returns the one
// before.
using TrkLinksNoticeFn = void (*)(const char* entry, const uint32_t* value, const char* text);
TrkLinksNoticeFn trk_ActivityLinksNoticeOwn();
TrkLinksNoticeFn trk_ActivityLinksNoticeTestSet(TrkLinksNoticeFn fn);
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_ActivityLinksPowerUp();
void trk_ActivityLinksTestPowerUp();
