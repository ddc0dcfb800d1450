// Home screen content: the two line sets, the display mode chosen by a
// fixed priority order, the notice slots, the line timers, the line
// indication, the alias alert and the notification entry points that end
// in ui_HomeUpdate.
//
// Line sets: set 1 (the primary line) and set 2 (the secondary line), six
// candidate lines of HOME_LINE_CHARS characters each. A line longer than
// that is cut; once the start-up is done its last two characters become
// "..". While a set shows two or more lines the line timer (3000 ms,
// periodic) advances each set to its next shown line.
//
// The mode and the sets are rebuilt from scratch by every ui_HomeUpdate;
// the call view state, the line-2 status, the alias view, the notice slots
// and the line indication carry over.
//
// Timers only post: the line timer and the line indication's 1000 ms wait
// post deferred calls, the line-2 hold (1500 ms) engine event 0x8009, the
// alias blink (1200/800 ms) 0x803C and the hold (20000 ms) 0x803D, all to
// UIMMI_ENGINE, whose home screen handler passes them back here.
//
// Texts read by number are fetched bounded to their buffers; the alias
// texts a caller hands in are cut to their fields.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/uimmi_engine.h"
#include "mmi/texts/ui_texts.h"
#include "ui/framework/screens.h"

struct QwWindow;

constexpr uint32_t HOME_LINE_CHARS = 36;
constexpr uint32_t HOME_LINES = 6;
constexpr uint32_t HOME_SETS = 2;
constexpr uint32_t HOME_NO_INDICATION = 203;
constexpr uint32_t HOME_NOTICE_SLOTS = 8;
constexpr uint32_t UI_NOTICE_SLOT_KEYPAD_LOCK = 4;  // text 170
constexpr uint32_t HOME_NOTICE_CHARS = 31;
constexpr uint32_t HOME_ALIAS_CHARS = 45;
constexpr uint32_t HOME_CALLER_LINE_CHARS = 44;
constexpr uint32_t HOME_CALL_TEXT_CHARS = 30;
constexpr uint32_t HOME_LINE_TIMER_MS = 3000;
constexpr uint32_t HOME_LINE2_HOLD_MS = 1500;
constexpr uint32_t HOME_INDICATION_DELAY_MS = 1000;
constexpr uint32_t HOME_BUSY_LINE_MS = 10000;
constexpr uint32_t HOME_BLINK_ON_MS = 1200;
constexpr uint32_t HOME_BLINK_OFF_MS = 800;
constexpr uint32_t HOME_BLINKS = 9;
constexpr uint32_t HOME_HOLD_MS = 20000;
constexpr uint32_t HOME_EMERGENCY_INDICATION_MS = 1200;
constexpr uint32_t HOME_ACTIVITY_MS = 2000;
constexpr uint32_t HOME_FIELD_MERGE = 0x25301;
constexpr uint32_t HOME_FIELD_NUMBER = 0x25308;
constexpr uint32_t HOME_ITEM_BUSY_VIEW = 270;
constexpr uint16_t HOME_EVENT_LINE2_HOLD = 0x8009;
constexpr uint16_t HOME_EVENT_CALL_FLAG = MSG_ID_CONTROL_SHARED;
constexpr uint16_t HOME_EVENT_CALL_FLAG_OFF = 0x8033;
constexpr uint16_t HOME_EVENT_ALIAS_BLINK = 0x803C;
constexpr uint16_t HOME_EVENT_HOLD = 0x803D;

// The call/message frame 0x1C13 as the home screen reads it (offsets from
// the message start; the 620-byte frame begins at 12; big-endian):
//   16 u32 state (5 own emergency, 6 another unit's)   20 u32 link kind
//   24 u32 option flags (bit 0: the emergency may be cancelled)
//   28 u32 frame kind (the call event: 1, 4, 8, 10..13, 18)
//   40 u16 display flags: bit 0 alert, bits 1..3 the record kind, bit 5
//          (0x20) the site flag, bit 6 redraw
//   44 u32 class (0 or 1)
//   72 group name (length byte, 45 characters)   120 u32 group id
//   256 the party block (184 bytes): 257 unit name (45 characters),
//          304 u32 unit id
// A frame shorter than the frame's 632 bytes is not a call frame.
constexpr uint32_t HOME_FRAME_MIN = 632;
constexpr uint32_t HOME_FRAME_STATE = 16;
constexpr uint32_t HOME_FRAME_LINK = 20;
constexpr uint32_t HOME_FRAME_OPTIONS = 24;
constexpr uint32_t HOME_FRAME_KIND = 28;
constexpr uint32_t HOME_FRAME_DISPLAY = 40;
constexpr uint32_t HOME_FRAME_CLASS = 44;
constexpr uint32_t HOME_FRAME_GROUP_NAME = 73;
constexpr uint32_t HOME_FRAME_GROUP_ID = 120;
constexpr uint32_t HOME_FRAME_PARTY = 256;
constexpr uint32_t HOME_FRAME_UNIT_NAME = 257;
constexpr uint32_t HOME_FRAME_UNIT_ID = 304;
constexpr uint32_t HOME_FRAME_NAME_CHARS = 45;
constexpr uint32_t HOME_PARTY_BYTES = 184;
constexpr uint16_t HOME_DISPLAY_ALERT = 0x01;
constexpr uint16_t HOME_DISPLAY_SITE = 0x20;
constexpr uint16_t HOME_DISPLAY_REDRAW = 0x40;
// The fields of a frame (null or short: all zero, empty texts).
struct HomeFrame {
  uint32_t state;
  uint32_t link;
  uint32_t options;
  uint32_t kind;
  uint16_t display;
  uint32_t cls;
  uint32_t groupId;
  uint32_t unitId;
  char groupName[HOME_FRAME_NAME_CHARS + 1];
  char unitName[HOME_FRAME_NAME_CHARS + 1];
  const uint8_t* party;  // HOME_PARTY_BYTES, null without a frame
  uint32_t recordKind() const { return (display >> 1) & 7u; }
};
bool ui_HomeFrameRead(const TaskMessage* m, HomeFrame* out);
// The call update 0x1C20 (400 bytes) as the party view reads it: the party
// block at 108 (name at 109, id u32 at 156) and the flag at 388.
constexpr uint32_t HOME_UPDATE_MIN = 396;
constexpr uint32_t HOME_UPDATE_PARTY_NAME = 109;
constexpr uint32_t HOME_UPDATE_PARTY_ID = 156;
constexpr uint32_t HOME_UPDATE_FLAG = 388;
// The request result 0x1C17 (24 bytes) as the scan display reads it: the
// kind u32 at 16 (0 off, 1 on, 2 the third display), the argument u32 at 20.
constexpr uint32_t HOME_SCAN_MIN = 24;
constexpr uint32_t HOME_SCAN_KIND = 16;
constexpr uint32_t HOME_SCAN_ARG = 20;
// The unit position 0x1CFE (160 bytes) as the caller line reads it: the
// position block at 68: 136 present byte, 140 u32 distance in metres, 144
// u16 bearing in degrees.
constexpr uint32_t HOME_POSITION_MIN = 146;
constexpr uint32_t HOME_POSITION_PRESENT = 136;
constexpr uint32_t HOME_POSITION_DISTANCE = 140;
constexpr uint32_t HOME_POSITION_BEARING = 144;
// The alias popup: dialog item 145 with alias A and B, 25 characters each.
constexpr uint32_t HOME_ITEM_ALIAS_POPUP = 145;
constexpr uint32_t HOME_POPUP_ALIAS_CHARS = 25;

enum : uint32_t {
  UI_LOG_HOME_BEARING = 2801,     // a bearing above 360 degrees, text 969 used (bearing, 0)
  UI_LOG_HOME_STATUS_EVENT = 2802,  // a notice status event of an unknown code (category, code)
  UI_LOG_HOME_MERGE = 2803,       // lines of a set merge that do not fit (lines, 0)
};

// Display modes.
enum : uint32_t {
  HOME_MODE_NORMAL = 0,
  HOME_MODE_ALIAS = 1,
  HOME_MODE_RECEPTION = 3,
  HOME_MODE_CALL4 = 4,
  HOME_MODE_TIMED_ALERT = 5,
  HOME_MODE_ALIAS_CALL = 6,
  HOME_MODE_CALL_PARTY = 7,
  HOME_MODE_NOTICE = 9,
  HOME_MODE_CALL_VIEW = 10,
  HOME_MODE_CHANNEL = 12,
  HOME_MODE_EMERGENCY = 13,
  HOME_MODE_PENDING_TEXT = 16,
};

struct HomeLine {
  uint8_t marker;
  uint8_t shown;
  uint16_t arg;
  uint32_t indication;  // HOME_NO_INDICATION: none
  char text[HOME_LINE_CHARS + 1];
};

struct HomeLineSet {
  uint32_t head;  // top byte: the change flag
  uint8_t scroll;
  uint8_t current;  // 0..HOME_LINES-1
  uint8_t style;
  HomeLine lines[HOME_LINES];
};

// The home screen's record (a screen record of kind 1). The keys read the
// number-entry item (the default soft key item, ui_DefaultSoftKeyItem), the
// scroll kind (the home row setting, template word 3) and the scroll item
// (template word 1).
struct HomeScreenState {
  ScreenDesc desc;
  uint32_t leftLabel;  // label ids (0: none)
  uint32_t rightLabel;
  uint32_t backItem;
  uint32_t selectItem;
  char text1[HOME_LINE_CHARS + 1];
  char text2[HOME_LINE_CHARS + 1];
  uint8_t style1;
  uint8_t style2;
  char number[HOME_LINE_CHARS + 1];
  uint8_t multi1;
  uint8_t multi2;
  uint8_t scroll1;
  uint8_t scroll2;
  uint8_t scrollAny;
  uint8_t refreshPending;
  uint8_t busyView;
  uint32_t numberItem;
  uint32_t scrollKind;
  uint32_t scrollItem;
  QwWindow* area;  // the channel area (a child window, kept on a home return)
  char busyText[HOME_LINE_CHARS + 1];
};
// The home screen's record (null for another window).
HomeScreenState* ui_HomeRecord(const QwWindow* screen);
// The font the home lines are drawn in while idle or alerting (21), else 2.
bool ui_HomeLineAlert();

// ---- Screen ----
QwWindow* ui_HomeScreenCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
void ui_HomeUpdate(QwWindow* screen, QwWindow* parent = nullptr, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0,
                   uint32_t d = 0);
void ui_HomeUpdateUnlessIdle();
// The home screen (null when none).
QwWindow* ui_HomeScreen();
// The home screen's window is being destroyed: its timers stop.
void ui_HomeScreenDestroyed(const QwWindow* screen);
// What the screen shows: the two display texts, the number text, the
// soft-key labels (text ids, 0 none) and the mode's items.
struct HomeView {
  const char* line1;
  const char* line2;
  const char* number;
  uint32_t leftLabel;
  uint32_t rightLabel;
  uint32_t backItem;
  uint32_t selectItem;
  uint8_t multi1;
  uint8_t multi2;
};
HomeView ui_HomeViewOf(const QwWindow* screen);

// ---- Line sets ----
void ui_HomeLineSetClear(HomeLineSet* set);
uint32_t ui_HomeLinesFromText(const char* text, HomeLineSet* set, bool append);
void ui_HomeLineAddText(uint32_t textId, uint16_t arg);
void ui_HomeLineScanAdd(uint32_t bits);
void ui_HomeLineAddNotice(uint32_t kind);
void ui_HomeLineSet1Clear();
void ui_HomeLineSet2Clear();
void ui_HomeLineSetsMergeDown();
void ui_HomeLineSetsMergeUp();
const HomeLineSet* ui_HomeLineSetOf(uint32_t index);  // 0: set 1, 1: set 2
// The line timer's call-back: posts the rotation job to the engine task.
void ui_HomeLineRotateTimer();
// Advances each set to its next shown line (the rotation of the set), shows
// the two current lines and asks for the engine's refresh.
void ui_HomeLineRotateJob();
// The line timer starts its 3000 ms again from now while a set shows two or
// more lines (it does not run otherwise).
void ui_HomeLineTimerRestart();

// ---- State accessors ----
uint32_t ui_HomeMode();
void ui_HomeModeSet(uint32_t mode);
void ui_HomeCallViewSet(uint32_t state);
uint32_t ui_HomeCallView();
bool ui_HomeCallViewIs1();
bool ui_HomeCallViewNone();
void ui_HomeCallViewClear();
// The call display shows its call: the view is shown again (unless idle).
void ui_HomeCallViewShow();
// Line-2 status 0 or 1 forgets the temporary text.
void ui_HomeLine2StatusSet(uint32_t value);
// The head's temporary channel text (0x1CBB): line 2 shows it instead of the
// channel text while the line-2 status is above 1 (cut to a line).
void ui_HomeLine2TextSet(const char* text);
uint32_t ui_HomeLine2Status();
void ui_HomeStatusFlagsSet(uint32_t value);
uint32_t ui_HomeStatusFlags();
bool ui_HomeCallFlag();
bool ui_HomeAliasViewActive();
void ui_HomeAliasViewSet(bool on);
bool ui_HomeNoticeFlag();
void ui_HomeNoticeFlagSet(uint32_t on);
void ui_HomeStatusFromCallFlag();
bool ui_HomeHeadLinkedB();
bool ui_HomeHeadLinkedNot();
bool ui_HomeOptionMerge();
bool ui_HomeOptionCount();
void ui_HomeTextsClear();
void ui_HomeLineAlertSet(bool on);

// ---- Notification entry points (each ends in ui_HomeUpdate) ----
void ui_HomeSetCallText(uint8_t key, const char* text);
void ui_HomeSetCallText2(const char* text);
void ui_HomeClearCallText(uint8_t key);
void ui_HomeStatusSet1();
void ui_HomeCallFlagSet(uint32_t on);
void ui_HomeNoticeText(uint32_t type);
void ui_HomeIndicationPending(uint32_t kind, bool emergency);
void ui_HomeTextMessage(uint32_t category, uint32_t code);
void ui_HomeCallTextDirect(uint8_t shown, uint8_t key, const char* text, const char* text2);
void ui_HomeTextsSet(uint8_t a, uint8_t b, uint8_t c, uint32_t d, uint8_t e, uint8_t f, uint8_t g2, uint8_t h);
// A notice record: kind 2 the notice text of its type, kind 0 status
// flags 1, kind 4 an update; other kinds nothing.
void ui_HomeNoticeMessage(uint32_t kind, uint32_t type);
// The two call party texts of mode 7 (cut to HOME_CALL_TEXT_CHARS).
void ui_HomeCallPartyTexts(const char* first, const char* second);
// A talkgroup record: the talkgroup flag and its 16-byte id (null: none).
void ui_HomeTalkgroupInfo(const uint8_t* talkgroupId);
bool ui_HomeTalkgroupShown();

// ---- Labels, flags and the pending text ----
void ui_HomeLeftLabelSet(uint32_t labelId);
void ui_HomeRightLabelSet(uint32_t labelId);
void ui_HomeLineFlagsSet(bool first, bool second);
void ui_HomeLinePendingText(uint32_t textId);
void ui_HomeLineFromPending();
void ui_HomeCallerPositionAppend();
void ui_HomeCallerPositionCopy(char* out, uint32_t size);
void ui_HomeOpenItem72();
void ui_HomeOpenItem376();
void ui_HomePopup35();
// Timer expiries (timer context): the alias blink's and the hold's events.
void ui_HomeAliasTimerFired();
void ui_HomeHoldTimerFired();

// ---- Notice slots ----
void ui_HomeTextsInit();
void ui_HomeTextsPendingSet();
void ui_HomeTextsEmergency();
void ui_NoticeSlotClear(uint32_t slot);
// Marks a notice slot pending (the keypad lock's slot 4, "Keypad locked").
void ui_NoticeSlotSet(uint32_t slot);
void ui_HomeTextListOp(uint32_t slot);
bool ui_NoticeSlotPending(uint32_t slot);
bool ui_NoticeMasterFlag();
// The one store the level dialogs use: a notice slot's text.
const char* ui_NoticeSlotText(uint32_t slot);

// ---- Call view and alias ----
void ui_HomeCallViewTextSet(uint32_t textId);
const char* ui_HomeCallViewTitle();
const char* ui_HomeCallViewName();
void ui_HomeCallViewSite(uint32_t titleTextId);
void ui_HomeCallViewAlias(bool alert, const char* groupText, uint32_t groupId, const char* unitText, uint32_t unitId);
// The name text: the text, else text 323 with the value (none: empty).
void ui_HomeCallViewTextFrom(const char* text, uint32_t value);
void ui_HomeCallViewCopy(const char* text);
// The party view of a call update 0x1C20 (title 26 with its flag, else 210;
// the party's display name); in the head's special call state text 948,
// once until ui_HomePartyTitleAllow. Call view state 4.
void ui_HomeCallViewParty(const TaskMessage* m);
void ui_HomePartyTitleAllow();
// The talkgroup view from the head's talkgroup (the unit: text 367 in the
// special call state, else the head's call text). Call view state 2.
void ui_HomeCallViewTalkgroup();
// On a head in radio mode 1 with a kept call update: the view by the head's
// call state (4, 12, 18 party; 1, 10, 11 site 210; 3 party, state 4).
void ui_HomeCallStateCheck();
// A call frame of kind 1: the alias buffers from its names, then an update.
void ui_HomeCallAliasSet(const TaskMessage* m);
// With alias B set: dialog 145 shows alias A and B.
void ui_HomeCallAliasPopup();
// A request result 0x1C17: the application's scan display by its kind.
void ui_HomeScanState(const TaskMessage* m);
// The do-nothing entries of items and keys: four answer their argument,
// one answers 0.
uint32_t ui_HomeStub(uint32_t value = 0);
uint32_t ui_HomeStubZero(uint32_t value);
void ui_HomeAliasShow(uint32_t state, bool alert, const char* name, const char* alias);
void ui_HomeAliasBlink();
void ui_HomeAliasStop();
bool ui_HomeAliasBlinking();
const char* ui_HomeAliasA();
const char* ui_HomeAliasB();
bool ui_HomeHoldRunning();
void ui_HomeHoldStop();
void ui_HomeHoldDelete();

// ---- Caller position ----
// The compass text of a bearing in whole degrees (969..976); a bearing
// above 360 logs a fault and gives 969.
uint32_t ui_HomeCompassText(uint32_t bearing);
void ui_HomeCallerPosition(const char* distance, const char* unit, uint32_t bearing, uint32_t value);
// A unit position 0x1CFE: the caller line when it carries distance and
// bearing (value 1 or 2).
void ui_HomeCallerPositionSet(const TaskMessage* m, uint32_t value);
void ui_HomeCallerLineClear();
const char* ui_HomeCallerLine();
bool ui_HomeCallerPositionIs2();

// ---- Emergency view ----
bool ui_HomeEmergencyView();
// An emergency frame: state 6 another unit's (its cancel flag: option bit
// 0), else the own emergency; the party block is kept for the view.
void ui_HomeEmergencyData(const TaskMessage* m);
// A call ended: another unit's emergency view ends with it.
void ui_HomeEmergencyCheckEnd();
bool ui_HomeEmergencyCancelAllowed();
// The unit id of the emergency's party (the last emergency frame's); the
// cancel request names it.
uint32_t ui_HomeEmergencyPartyId();
void ui_HomeEmergencyEnd(uint32_t how);

// ---- Line indication ----
void ui_HomeIndicationOff();
void ui_HomeIndicationUpdate();
void ui_HomeIndicationDefer();
void ui_HomeIndicationClear();
void ui_HomeIndicationEnable(uint32_t on);
void ui_HomeIndicationSuppress(uint32_t on);
uint32_t ui_HomeIndicationId();
bool ui_HomeIndicationActive();

// ---- Key activity ----
void ui_HomeRecentActivityMark();
bool ui_HomeRecentActivity();

// ---- Engine messages for the home screen (the handler's share here) ----
// True when the message was one of this module's events.
bool ui_HomeEngineMessage(const TaskMessage* m);

// A new boot's home state (the timers of the earlier heap are gone).
void ui_HomeBootReset();

// Sets the notice slots' master flag (a notice report with no slot of its own).
void ui_NoticeMasterSet();
