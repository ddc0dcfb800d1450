// Level, brightness and query dialogs: the display brightness dialog (item
// 78), the remote level dialog, the button name viewers (items 43..48), the
// status query dialogs (items 50..58 and 73), dialogs 376..379 with their
// PERS exchange, and the repeating reminder popup.
//
// Messages to the PERS task (big-endian, request head of ui_requests.h):
//   0x1CD1 (20 bytes) level request: u32 12 kind (0 query, 1 set), u16 16 level.
//   0x1D14 (16 bytes, a copy): local node at bytes 8 and 10, u32 12 value 0/1.
// Replies read (a shorter reply than its last field is dropped):
//   0x1CD2 level report: u8 12 result (0 success), u8 13 valid, u16 14
//          current, u16 16 minimum, u16 18 maximum, u16 20 step.
//   0x1C7D status report (operation_modes.h): u8 8 node, u32 12 status,
//          u8 17 text length (at most 32), text from 18.
//   0x1D15 report for items 377/378: u32 12 status, u32 16 result.
//
// The brightness levels live for the whole run; the remote level state only
// while its dialog is open (one at a time: a second opening starts over).
//
// UIMMI_ENGINE task; the reminder timer only posts.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"

struct QwWindow;
struct DialogRecord;

constexpr uint16_t UI_MSG_LEVEL_REQUEST = 0x1CD1;
constexpr uint16_t UI_MSG_LEVEL_REPORT = 0x1CD2;
constexpr uint16_t UI_MSG_NOTICE_ANSWER = MSG_ID_NOTICE_ANSWER;
constexpr uint16_t UI_MSG_NOTICE_REPORT = 0x1D15;
constexpr uint32_t UI_LEVEL_REPORT_SIZE = 22;
constexpr uint32_t UI_QUERY_TIMEOUT_MS = 10000;
constexpr uint32_t UI_REMINDER_MS = 1500;
constexpr uint32_t UI_BRIGHTNESS_MAX = 255;

enum : uint32_t {
  UI_LOG_ENTRY_VIEWER_ITEM = 12601,  // a button viewer opened for an item outside 43..48 (item, 0)
  UI_LOG_QUERY_ITEM = 12602,         // a status query for an item outside 50..58 (item, 0)
  UI_LOG_REPORT_SHORT = 12603,       // a reply shorter than its last field (id, size)
};

// ---- Brightness (item 78) ----
void ui_BrightnessInit(QwWindow* dialog);
void ui_BrightnessBarDraw(QwWindow* textView);
void ui_BrightnessStepUp();
void ui_BrightnessStepDown();
// The current and minimum brightness the dialog shows.
uint8_t ui_BrightnessLevel();
uint8_t ui_BrightnessMinimum();
void ui_Dialog149Close();

// ---- Remote level ----
QwWindow* ui_LevelDialogOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
uint32_t ui_LevelDialogEvent(QwWindow* dialog, uint32_t event, uint8_t* out);
uint32_t ui_LevelDialogMessage(QwWindow* screen, uint32_t event, uintptr_t a, uint32_t b);
struct UiRemoteLevel {
  uint8_t valid;
  uint16_t current;
  uint16_t maximum;
  uint16_t minimum;
  uint16_t step;
  uint16_t atOpening;
};
UiRemoteLevel ui_RemoteLevel();

// ---- Button viewers (items 43..48) ----
// Item 43 + n shows the name of button n of the current head, split into
// lines at line feeds (a longer part goes on in the next line); a button
// that runs directly runs instead, and its reply 0x1C7A (text from byte 14)
// is shown.
constexpr uint32_t UI_ENTRY_VIEWERS = 6;
constexpr uint32_t UI_ENTRY_VIEWER_LINES = 8;
constexpr uint32_t UI_ENTRY_VIEWER_TEXT_BYTES = 82;  // 81 characters
constexpr uint16_t UI_MSG_BUTTON_TEXT = 0x1C7A;
void ui_EntryViewerRegister();
QwWindow* ui_EntryViewerOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
// The button an item shows (another item is logged and shows button 0).
uint32_t ui_EntryViewerButton(uint32_t item);
void ui_EntryViewerShow(QwWindow* screen, int32_t step, bool reset);
// Fills the dialog from text (reset: split it afresh; else scroll by step).
void ui_EntryViewerText(QwWindow* screen, int32_t step, bool reset, const char* text);
// True when the dialog can scroll that way (step < 0 back, else forward).
bool ui_EntryViewerCanScroll(const QwWindow* screen, int32_t step);
uint32_t ui_EntryViewerEvent(QwWindow* dialog, uint32_t event, uint8_t* out);
uint32_t ui_EntryViewerMessage(QwWindow* screen, uint32_t event, uintptr_t a, uint32_t b);
const char* ui_EntryViewerLine(uint32_t index);
uint32_t ui_EntryViewerLineCount();

// ---- Status queries (items 50..58, 73) ----
QwWindow* ui_StatusQueryOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
uint32_t ui_StatusQueryEvent(QwWindow* dialog, uint32_t event, uint8_t* out);
uint32_t ui_StatusQueryMessage(QwWindow* screen, uint32_t event, uintptr_t a, uint32_t b);
// Applies a 0x1C7D report to a status query dialog: true when it was taken.
bool ui_StatusQueryReport(const TaskMessage* report, QwWindow* screen);
// The (unit, status) pair an item queries and the title its report gets;
// false for an item outside 50..58 or 54.
struct UiStatusQuery {
  uint32_t unit;
  uint32_t status;
  uint32_t title;
};
bool ui_StatusQueryOf(uint32_t item, UiStatusQuery* out);
void ui_Item73Open(QwWindow* parent);
uint32_t ui_Item73Event(QwWindow* dialog, uint32_t event, uint8_t* out);
uint32_t ui_Item73Message(QwWindow* screen, uint32_t event, uintptr_t a, uint32_t b);

// ---- Dialogs 376..379 ----
void ui_Dialog376Init(QwWindow* dialog);
void ui_Dialog377Init(QwWindow* dialog);
void ui_Dialog378Init(QwWindow* dialog);
void ui_Dialog379Init(QwWindow* dialog);
// Closes the dialog and opens item 377 on its parent with the dialog's
// parameter (the reminder's right soft key).
QwWindow* ui_Dialog377Open(QwWindow* dialog, const DialogRecord* record);
void ui_Dialog1D14Send0(uint32_t a);
void ui_Dialog1D14Send1(uint32_t a);
// A 0x1D15 report for the dialog of items 377 and 378.
void ui_Dialog1D15(QwWindow* screen, const TaskMessage* report);

// ---- Reminder ----
// The reminder timer's call-back (timer context): posts the tick to the
// UIMMI_ENGINE task.
void ui_ReminderPost();
void ui_ReminderStart();
void ui_ReminderTick();
// Sends engine event 0x8027 to the screens.
void ui_Event8027();
