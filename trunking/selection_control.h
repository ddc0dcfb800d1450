// The channel selection control: selects the channel that a typed number
// stands for (the service console's channel selection command). A number
// stands for the channel record of that index; 0, a number that names no
// channel record, and any number while the codeplug instance is closed
// stand for none and select nothing (logged).
//
// A request may carry a completion call-back. While such a request runs the
// control is busy, and a further request is refused (logged): the
// requester's follow-up step (trk_SelectionControlFollowUp, posted to the
// PERS task by trk_SelectionControlDone) clears the busy mark. The PERS
// operating mode's messages 0x0C4D and 0x0C4E set and clear the same mark
// (trk_SelectionControlFlagSet).
//
// The selection itself runs on the CP task: a trunked channel (network type
// 3) through the trunking selection, whose end is the control channel
// hunt's, so its call-back runs as soon as it is handed over; any other
// channel through the channel request sequencer, which calls the call-back
// with the request's end.
//
// PERS task, except trk_SelectionControlDone (the sequencer's call-back, CP
// task).
#pragma once

#include <cstdint>

#include "trunking/trk_channel_requests.h"

enum TrkSelectionResult : uint32_t {
  TRK_SELECTION_POSTED = 0,  // handed to the CP task
  TRK_SELECTION_NONE = 1,    // the number stands for no channel
  TRK_SELECTION_BUSY = 2,    // a selection with a call-back still runs
};

enum : uint32_t {
  TRK_LOG_SELECTION_NONE = 7190,  // a typed number naming no channel record (number, 0)
  TRK_LOG_SELECTION_BUSY = 7191,  // a selection refused while busy (number, 0)
};

[[nodiscard]] TrkSelectionResult trk_SelectionControlRequest(uint32_t number, TrkChannelDoneFn completion);
// The completion call-back that posts the follow-up step to the PERS task.
void trk_SelectionControlDone(uint32_t done, uint32_t status);
void trk_SelectionControlFollowUp();
void trk_SelectionControlFlagSet(uint8_t on);
bool trk_SelectionControlBusy();
// Power-up: no selection is running (a mark of the previous run is forgotten).
void trk_SelectionControlPowerUp();
