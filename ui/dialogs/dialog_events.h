// Dialog event handling: the event function of every dialog screen, which
// turns keys, the dialog timer, broadcasts and engine messages into calls of
// the dialog's handler (popups.h) or the built-in behaviour of its item,
// and arbitrates a popup arriving while a dialog is on top.
//
// Event types are the window system's: 0 key down, 2 window message (1 =
// close broadcast to the home screen), 3 focus in, 4 focus out (the shared
// dialog timer is deleted; focus in restarts it), 8 destroyed (the dialog
// closes and its record is released), 9 engine message.
//
// The deferred popup slot holds at most one standard popup of text 625,
// shown when the next dialog closes.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "messages/pers.h"
#include "ui/dialogs/popups.h"

constexpr uint32_t UI_DEFERRED_TEXT = 625;
constexpr uint32_t UI_STEP_MS = 500;
constexpr uint16_t UI_REQ_STEP = MSG_ID_STEP_REQUEST;      // layout: messages/pers.h
constexpr uint16_t UI_REQ_ANSWER = MSG_ID_ANSWER_REQUEST;  // layout: messages/pers.h
constexpr uint32_t UI_REQ_SIZE = VALUE_REQUEST_BYTES;
constexpr uint16_t UI_MSG_NETWORK_LIST = 0x1CE9;
constexpr uint16_t UI_EVENT_SECRET_ENTRY = 0x801B;

int ui_DialogEvent(QwEvent* event);
void ui_DialogDismiss(DialogRecord* record, QwWindow* dialog);
void ui_DialogConfirm(QwWindow* dialog, DialogRecord* record);
bool ui_DialogItemRedrawsHome(uint32_t item);
bool ui_DialogKeyPassesOn(const DialogRecord* record, const ScreenRecord* parent, uint32_t key);
uint32_t ui_StdDialogHandler(QwWindow* dialog, uint32_t event, uint8_t* out, bool goHome);
uint32_t ui_StdDialogTimed(QwWindow* dialog, uint32_t event, uint8_t* out);
uint32_t ui_StdDialogTimedWarn(QwWindow* dialog, uint32_t event, uint8_t* out);
uint32_t ui_StdDialogTimedHome(QwWindow* dialog, uint32_t event, uint8_t* out);
void ui_StepStart(uint32_t direction);
void ui_StepSend();
void ui_StepRequest(uint32_t value);
bool ui_StepValueShown();
// Reads the current head's step value; a non-zero one is remembered and
// marked shown.
void ui_StepValueLoad();
uint16_t ui_StepValueLast();
// Items 216 and 222 start afresh: the value is no longer shown and the
// stored value becomes UI_STEP_VALUE_NONE.
constexpr uint16_t UI_STEP_VALUE_NONE = 0xFFFF;
void ui_StepValueForget();
// The head's progress report (0x1CE6 kind 14: the value word at +16, 20
// bytes): accepted when its value is 0..100, which is kept as the progress
// item 222's bar shows; a short report or a value above 100 is refused.
constexpr uint32_t UI_PROGRESS_REPORT_BYTES = 20;
constexpr uint32_t UI_PROGRESS_MAX = 100;
bool ui_PendingAccepts(const TaskMessage* m);
// The last accepted progress (0 until a report is accepted).
uint32_t ui_StepProgress();
// The step dialogs' text (items 215 and 220): the network list's lines.
void ui_StepText(QwWindow* dialog);
void ui_AnswerRequest1D2A(uint32_t value);
// The deferred popup slot: its count (0 or 1) and text id.
uint32_t ui_DeferredPopupCount();
// How many reports (0x1CE6, 0x1CE8, 0x1C7A) reached a dialog on top (the
// fuzz target's reach).
uint32_t ui_DialogReportsSeen();
// A new boot's dialog state: no deferred popup, no step state.
void ui_DialogEventsReset();
