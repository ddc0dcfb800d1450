// Connection operation dialogs: the operation state that the connection
// manager on the PERS task reports (0x1D22 mode, text and permissions, 0x1D09
// the operation flag, 0x1D61 a result), the dialogs and screens the mode
// opens, which menu items the operation permits, and the user's answers
// back as request 0x1D23. Also the two records that 0x1D13 and 0x1D15 bring
// for the screens.
//
// Notification 0x1D22 (53 bytes used; big-endian; a shorter one is logged
// and dropped):
//   offset size field
//   12     4    flags (item permission bits)
//   16     4    mode
//   20     4    kind
//   24     4    state (the status bar's)
//   28     4    value
//   32     16   text: up to 15 characters and a terminator; a 16th byte
//               that is not 0 is cut (the text ends at 15 characters)
//   48     4    selection 0..2
//   52     1    option 0..1
//
// Request 0x1D23 (36 bytes, to the PERS task):
//   offset size field
//   12     4    kind
//   16     1    value
//   17     1    text length 0..15
//   18     16   text, zero-terminated and zero-padded (a longer text is cut
//               at 15 characters)
//   34     2    pad
// Example: kind 18 with "AB" from node 1:
//   00 24 1D 23 | 00 00 00 7E | 01 00 01 00 | 00 00 00 12 | 00 02 41 42 | 00 ...
//
// 0x1D09: the operation flag is the u32 at 16. 0x1D61 (a result: notice at
// 12, value at 16, device name from 20) is only checked for its length: no
// screen keeps a state that it would update.
//
// Mode 3 (the device search) sets bit 1 of the screens' operation mask while
// it lasts and opens the operation screen, the node list (item 310); leaving
// mode 3 clears the bit, which closes that screen. Modes 6 and 7 (a PIN
// asked for) open the code entry (item 315), whose answer goes back as
// kind 18 (the text) or 17 (cancelled).
//
// UIMMI_ENGINE task; dialog openings are posted to it as deferred calls.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"
#include "messages/uimmi_engine.h"

constexpr uint16_t MSG_ID_MODE_DIALOG_FLAG = 0x1D09;
constexpr uint16_t MSG_ID_RECORD_1D13 = 0x1D13;
constexpr uint16_t MSG_ID_RECORD_1D15 = 0x1D15;
constexpr uint32_t MMI_MODE_DIALOG_TEXT_SIZE = MODE_DIALOG_TEXT_NEEDS;  // 0x1D22, 0x1D61: messages/uimmi_engine.h
constexpr uint32_t MMI_MODE_DIALOG_FLAG_SIZE = 20;
constexpr uint32_t MMI_MODE_DIALOG_RESULT_SIZE = MODE_DIALOG_RESULT_NEEDS;
constexpr uint32_t MMI_MODE_DIALOG_REQUEST_SIZE = MODE_DIALOG_REQUEST_BYTES;
constexpr uint32_t MMI_MODE_TEXT_CHARS = MODE_DIALOG_REQUEST_TEXT_MAX;
constexpr uint32_t MMI_RECORD_1D13_SIZE = 16;
constexpr uint32_t MMI_RECORD_1D15_SIZE = 44;
constexpr uint32_t MMI_MODE_SCREEN_OPERATION = 310;
constexpr uint32_t MMI_MODE_SCREEN_PROGRESS = 315;
constexpr uint32_t MMI_MODE_POPUP_PROGRESS = 607;
constexpr uint32_t MMI_MODE_STATUS_NOTICE = 18;

enum : uint32_t {
  MMI_LOG_MODE_ITEM = 244,            // an item not asked by the screens' enable query (item, 0)
  MMI_LOG_MODE_OPTION_ITEM = 294,     // an option answer of another item (item, 0)
  MMI_LOG_MODE_SELECTION_ITEM = 274,  // a selection answer of another item (item, 0)
  MMI_LOG_MODE_SELECTION = 341,       // a selection outside 0..2 (selection, 0)
  MMI_LOG_MODE_ACTION_ITEM = 431,     // an action of an item without a request (item, 0)
  MMI_LOG_MODE_SHORT = 1272,          // a 0x1D22, 0x1D09, 0x1D61, 0x1D13 or 0x1D15 too short (id, size)
};

// The state a power-up finds.
void mmi_ModeDialogsInit();

// Notifications.
void mmi_OnModeDialogText(const TaskMessage* m);
void mmi_OnModeDialogFlag(const TaskMessage* m);
void mmi_OnModeDialogResult(const TaskMessage* m);

// Queries for the screens.
bool mmi_ModeItemEnabled(uint32_t item);
uint32_t mmi_ModeSelectionItem();
uint32_t mmi_ModeOptionItem();
uint8_t mmi_ModeDialogFlag();
uint8_t mmi_ModeDialog3Active();
uint32_t mmi_ModeDialogState();
bool mmi_ModeDialogState2();
const char* mmi_ModeDialogLastText();
bool mmi_ModeDialogMode11or12();
uint32_t mmi_ModeDialogMode();
const char* mmi_ModeDialogText();
// Sets the style byte of a screen record: 3 with flags bit 7, else 2.
void mmi_ModeDialogStyle(uint8_t* styleByte);

// Answers from the screens.
void mmi_ModeSelectionSend(uint32_t item);
void mmi_ModeOptionSend(uint32_t item);
void mmi_ModeItemAction(uint32_t item);
uint32_t mmi_ModeItemActionQuiet(uint32_t item);
bool mmi_ModeDialogAccept();
bool mmi_ModeDialogDecline();
void mmi_ModeDialogDone();
void mmi_ModeDialogTextSend(const char* text);
// text may be null: an empty text of length 0.
void mmi_PostModeDialogRequest(uint32_t kind, uint8_t value, const char* text);
void mmi_PostPersRequest1D08();
void mmi_ModeDialogFlagSet(uint8_t value);

// Dialog posting.
void mmi_ModeDialogRefresh();
void mmi_ModeDialogConfirmPost();
void mmi_ModeDialogShow();
void mmi_ModeDialogConfirm();

// Stored records.
void mmi_OnNotify1D13(const TaskMessage* m);
const uint8_t* mmi_Record1D13();
void mmi_OnNotify1D15(const TaskMessage* m);
uint8_t mmi_Record1D15Valid();
// Stops the radio before the first 0x1D15.
const uint8_t* mmi_Record1D15();
// The notice the screens show: its flags are the 0x1D13 record (active
// while byte 12 is not 0), the notice itself the 0x1D15 record (flags at
// 12, 16 and 20, text from 29); reading the notice before the first 0x1D15
// stops the radio.
bool mmi_NoticeActive();
bool mmi_NoticeStateValid();
const uint8_t* mmi_NoticeState();
