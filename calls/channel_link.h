// The channel link machine: moves the physical channel from one owner to the
// next on the CP task, step by step. Ten states, nine events, a cell table
// with the swapped codes (S + 2 stops the system; S + 3 and S + 4 log).
//
// States: 0 idle, 1 configure, 2 check new mode, 3 start new mode, 4 owned,
// 5 stop old mode, 6 old owner stop, 7 check old mode, 8 confirm, 9 reset.
// Events: 0 request (the owner registry), 1 RF configuration done, 2 nothing
// to configure, 3 new mode may start, 4 new mode started, 5 old mode
// stopped, 6 old owner finished, 7 old mode may be left, 8 confirmed. A step
// that completes at once dispatches its event at once; completions that come
// later post it to the CP task.
//
// The machine's state record is the physical channel's link record; its
// configurations and owners are the physical channel's.
//
// Request kind = the registering owner's type: 0 take, 1 give back, 2 hand
// over (the type-2 record takes the previous owner's whole record, its own
// kind kept).
//
// An owner's running and release_config run only for a record fetched from
// it; a give-back owner hands out none. A record whose mode has no table
// (none, or a mode not registered) runs the channel without a mode.
//
// Fatal stops (info1, info2): a cell the table does not expect (state, last
// event); a mode refused to start (601 logged) or to be left (746 logged);
// an owner without get_config, or a hand-over without a previous owner
// (state, kind).
#pragma once

#include <cstdint>

#include "core/state_machine.h"
#include "cp/upcalls.h"

constexpr uint32_t CALL_LINK_EVENTS = 9;

// Log codes.
enum : uint32_t {
  CALL_LINE_MODE_CLASS = 1129,    // a mode without a class (mode, 0)
  CALL_LINE_KIND = 1108,          // a record kind without a mode (kind, 0)
  CALL_LINE_LINK_EVENT = 827,     // an invalid event (state, last event)
  CALL_LINE_MODE_START = 601,     // the new mode may not start (mode, 0)
  CALL_LINE_MODE_STOP = 705,      // the old mode's stop not pending (mode, answer)
  CALL_LINE_MODE_LEAVE = 746,     // the old mode may not be left (mode, 0)
  CALL_LINE_MODE_UNKNOWN = 1130,  // a record mode not registered (mode, 0)
  CALL_LINE_LEVEL = 1131,         // a record level above 5 (level, kept level)
};

const SmCellDef& call_ChannelLinkDef();
uint32_t call_ChannelModeClass(uint32_t mode);
uint32_t call_ChannelModeOfKind(uint32_t kind);

struct CallLinkView {
  uint32_t request_kind;
  uint32_t mode;      // of the requesting owner
  uint32_t old_mode;  // stored when the old mode is stopped
};
CallLinkView call_ChannelLinkView();
void call_ChannelLinkTestReset();
