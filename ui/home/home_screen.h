// The home screen's call handlers: the call events of the call/message
// frames (0x1C13) that reach the home screen, the call view's notices, the
// item-211 substitution and its undo, and the channel requests.
//
// Call events (ui_HomeCallEventDispatch, outside engine mode 5), by the
// frame's class and kind (home_content.h names the frame's fields):
//   class 0: kind 8 closes (or marks for closing) the dialog on top; kind 1
//            redraws the home screen.
//   class 1: kinds 4, 12, 13 the talkgroup view (ui_HomeCallAlias); kinds 1,
//            10, 11 the site view (ui_HomeCallSite).
// Each handler ends in ui_HomeUpdate.
//
// Substitution: the home screen's item id is saved and replaced by 211 (the
// call entry) while a call runs; ui_HomeCallRestore gives it back. Only the
// home screen is ever substituted and one id is saved at a time: a second
// substitution keeps the first saved id, and a restore after the home screen
// was destroyed only forgets it.
//
// Channel requests go to the PERS task with the current channel:
// ui_ChannelRequestEnd (and ui_ChannelRequestFlag) sends 18 with the flag
// set, else 14, then ends the call (0x1C15 {1, 0, 3}) and restores.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "core/msg.h"

struct QwWindow;

enum : uint32_t {
  UI_LOG_HOME_PARTY_KIND = 2821,  // a party notice of a kind other than '&' and ''' (kind, 0)
  UI_LOG_HOME_CALL_STATE4 = 2822,  // a call ended in call display state 4 (0, 0)
};

constexpr uint32_t HOME_ITEM_CALL_ENTRY = 211;

void ui_HomeCallEventDispatch(const TaskMessage* m, QwWindow* screen);
void ui_HomeCallAlias(QwWindow* screen, const TaskMessage* m);
void ui_HomeCallSite(QwWindow* screen, const TaskMessage* m);
void ui_HomeCallGroup(QwWindow* screen, const TaskMessage* m);
void ui_HomeCallPartyNotice(uint32_t kind);
void ui_HomeCallRestore();
void ui_HomeCallEnd1();
void ui_HomeCallEndIfActive();
void ui_HomeCallEnd3();
void ui_HomeCallSubstitute();
// The item id saved by a substitution (0: none saved).
uint32_t ui_HomeCallSavedItem();

// The channel request with this code (and argument) for the current channel.
void ui_ChannelRequest(uint32_t code, uint32_t arg = 0);
void ui_ChannelRequestEnd(uint32_t flag);
void ui_ChannelRequestFlag(uint32_t flag);

// ui_HomeUpdate with the same arguments (the home screen's pass-on).
void ui_HomeUpdatePass(QwWindow* screen, QwWindow* parent = nullptr, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0,
                       uint32_t d = 0);

// A new boot: nothing saved.
void ui_HomeCallHandlersBootReset();
