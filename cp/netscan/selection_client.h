// The selection session client: holds the one selection session through
// which the network scan leaves the trunked system for a conventional
// member (or asks the trunked system to re-select), opens and closes it with
// the call services, tracks its state and reports the outcome to the owner
// that registered an operation set.
//
// States: 0 idle, 1 opening, 2 open, 3 closing. Session id 5 means none.
// Two registration slots (primary, secondary); the last set registered is
// the current owner, and unregistering leaves the current owner as it is.
// The owner's operation sets are kept by pointer: they must live as long as
// they are registered (the network scan's is a constant).
//
// Every call-back of the call services first compares the session id it is
// given with the stored one; a mismatch is logged and the call-back acts all
// the same. A transition asked for in the wrong state is logged and leaves
// the state as it is.
//
// PERS task only.
#pragma once

#include <cstdint>

// The owner's operation set, in this order.
struct SelectionClientOps {
  void (*open_result)(uint32_t opened, uint32_t reason);
  void (*end)();
  void (*close_request)();
};

constexpr uint32_t SELECTION_NO_SESSION = 5;

enum : uint32_t {
  SELECTION_IDLE = 0,
  SELECTION_OPENING = 1,
  SELECTION_OPEN = 2,
  SELECTION_CLOSING = 3,
};

enum : uint32_t {
  PERS_LOG_SELECTION_ID = 5910,  // a call-back for another session (given id, stored id)
  PERS_LOG_SELECTION_STATE =
      5911,  // a transition in the wrong state (state, call-back 0 granted 1 refused 2 ended 3 close done)
  PERS_LOG_SELECTION_NO_OWNER = 5912,    // open or close without a current owner (state, 0 open 1 close)
  PERS_LOG_SELECTION_REGISTER = 5913,    // a set already held, or a third set (slot 0/1 or 2, 0)
  PERS_LOG_SELECTION_CLOSE_FAIL = 5914,  // the call services could not close the session (session id, 0)
};

void pers_SelectionClientRegister(const SelectionClientOps* ops);
void pers_SelectionClientUnregister(const SelectionClientOps* ops);
void pers_SelectionClientReset();
// Opens a session for the entry (withEntry 1) or asks for a re-selection;
// returns 1 when the session is already open.
uint32_t pers_SelectionOpen(uint32_t with_entry, uint16_t entry);
void pers_SelectionClose();
uint16_t pers_SelectionEntryGet();

// For tests.
struct SelectionClientView {
  uint32_t state;
  uint32_t session_id;
  uint16_t entry;
  const SelectionClientOps* primary;
  const SelectionClientOps* secondary;
  const SelectionClientOps* owner;
};
SelectionClientView pers_SelectionClientView();
void pers_SelectionClientTestStateSet(uint32_t state, uint32_t session_id);
// Idle, no session, no entry, no owner.
void pers_SelectionClientTestReset();
