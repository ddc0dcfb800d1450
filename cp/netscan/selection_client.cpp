#include "cp/netscan/selection_client.h"

#include "calls/call_requests.h"
#include "calls/session_machine.h"
#include "core/fault_log.h"
#include "cp/upcalls.h"
#include "platform/hal/hal.h"

namespace {

// The selection session: priority 8, requested from (4, 2), refused rather
// than left waiting below a higher session.
constexpr uint32_t kSessionPriority = 8;
constexpr uint32_t kRequesterNode = 4;
constexpr uint32_t kRequesterPort = 2;
constexpr uint32_t kNoWait = 1;

// The owner's open result for a refusal reason: index = reason - 2 for
// reasons 2..7, any other reason gives 3.
constexpr uint32_t kRefusalResult[] = {1, 0, 0, 2, 3, 2};
constexpr uint32_t kRefusalOther = 3;

enum : uint32_t { kCbGranted = 0, kCbRefused = 1, kCbEnded = 2, kCbCloseDone = 3 };

struct Client {
  uint32_t state = SELECTION_IDLE;
  uint32_t session_id = SELECTION_NO_SESSION;
  uint16_t entry = 0;
  const SelectionClientOps* primary = nullptr;
  const SelectionClientOps* secondary = nullptr;
  const SelectionClientOps* owner = nullptr;
};
Client g;

void OpenResult(uint32_t opened, uint32_t reason) {
  if (g.owner != nullptr && g.owner->open_result != nullptr) g.owner->open_result(opened, reason);
}
void OwnerEnd() {
  if (g.owner != nullptr && g.owner->end != nullptr) g.owner->end();
}
void OwnerCloseRequest() {
  if (g.owner != nullptr && g.owner->close_request != nullptr) g.owner->close_request();
}

void CheckId(uint32_t id) {
  if (id != g.session_id) log_Error(PERS_LOG_SELECTION_ID, HAL_HERE(), id, g.session_id);
}

void WrongState(uint32_t callback) { log_Error(PERS_LOG_SELECTION_STATE, HAL_HERE(), g.state, callback); }

void ToIdle() {
  g.state = SELECTION_IDLE;
  g.session_id = SELECTION_NO_SESSION;
}

void Granted(uint32_t id, uint32_t, uint32_t) {
  CheckId(id);
  if (g.state == SELECTION_OPENING) {
    g.state = SELECTION_OPEN;
  } else {
    WrongState(kCbGranted);
  }
  OpenResult(1, 0);
}

void Refused(uint32_t id, uint32_t reason, uint32_t, uint32_t) {
  CheckId(id);
  if (g.state == SELECTION_OPENING) {
    ToIdle();
  } else {
    WrongState(kCbRefused);
  }
  const bool listed = reason >= 2 && reason - 2 < sizeof kRefusalResult / sizeof kRefusalResult[0];
  OpenResult(0, listed ? kRefusalResult[reason - 2] : kRefusalOther);
}

void Ended(uint32_t id, uint32_t, uint32_t, uint32_t, uint32_t) {
  CheckId(id);
  if (g.state == SELECTION_IDLE) {
    WrongState(kCbEnded);
  } else {
    ToIdle();
  }
  OwnerCloseRequest();
}

void CloseDone(uint32_t id, uint32_t, uint32_t, void*) {
  CheckId(id);
  if (g.state == SELECTION_CLOSING) {
    ToIdle();
  } else {
    WrongState(kCbCloseDone);
  }
  OwnerEnd();
}

void ReselectResult(uint32_t refused) {
  if (refused != 0) {
    if (g.state == SELECTION_OPENING) ToIdle();
    OpenResult(0, 0);
    return;
  }
  if (g.state == SELECTION_OPENING) g.state = SELECTION_OPEN;
  OpenResult(1, 0);
}

// granted, ended (refused or failed with a reason), -, -, superseded.
constexpr SessionOps kSessionOps = {Granted, Refused, nullptr, nullptr, Ended};

// No session to close through the call services (none was given, or the
// close failed): idle at once and the owner ends.
void CloseAtOnce() {
  ToIdle();
  OwnerEnd();
  g.entry = 0;
}

}  // namespace

void pers_SelectionClientRegister(const SelectionClientOps* ops) {
  if (ops == g.primary && ops != nullptr) {
    log_Error(PERS_LOG_SELECTION_REGISTER, HAL_HERE(), 0, 0);
    return;
  }
  if (ops == g.secondary && ops != nullptr) {
    log_Error(PERS_LOG_SELECTION_REGISTER, HAL_HERE(), 1, 0);
    return;
  }
  if (g.primary == nullptr) {
    g.primary = ops;
  } else if (g.secondary == nullptr) {
    g.secondary = ops;
  } else {
    log_Error(PERS_LOG_SELECTION_REGISTER, HAL_HERE(), 2, 0);
    return;
  }
  g.owner = ops;
}

void pers_SelectionClientUnregister(const SelectionClientOps* ops) {
  if (ops == nullptr) return;
  if (g.primary == ops) g.primary = nullptr;
  if (g.secondary == ops) g.secondary = nullptr;
}

void pers_SelectionClientReset() {
  g.session_id = SELECTION_NO_SESSION;
  g.primary = g.secondary = g.owner = nullptr;
}

uint32_t pers_SelectionOpen(uint32_t with_entry, uint16_t entry) {
  if (g.owner == nullptr) {
    log_Error(PERS_LOG_SELECTION_NO_OWNER, HAL_HERE(), g.state, 0);
    return 0;
  }
  switch (g.state) {
    case SELECTION_OPEN:
      OpenResult(1, 0);
      return 1;
    case SELECTION_IDLE:
    case SELECTION_CLOSING:
      g.state = SELECTION_OPENING;
      if (with_entry != 0) {
        g.entry = entry;
        const uint32_t r = call_OpenSession(kSessionPriority, kRequesterNode, kRequesterPort, kNoWait, &g.session_id,
                                            &kSessionOps, entry, 0, 0);
        if (r == CALL_OPEN_REFUSED) {
          ToIdle();
          OpenResult(0, 0);
          g.entry = 0;
        }
      } else {
        const uint32_t r = call_RequestReselect(ReselectResult);
        if (r != CALL_RESELECT_LATER) ReselectResult(r);
      }
      return 0;
    default:  // opening: the result is on its way
      return 0;
  }
}

void pers_SelectionClose() {
  if (g.owner == nullptr) {
    log_Error(PERS_LOG_SELECTION_NO_OWNER, HAL_HERE(), g.state, 1);
    return;
  }
  switch (g.state) {
    case SELECTION_IDLE:
      OwnerEnd();
      return;
    case SELECTION_OPENING:
    case SELECTION_OPEN:
      g.state = SELECTION_CLOSING;
      if (g.session_id == SELECTION_NO_SESSION) {
        call_NotifySelectionUnusable(SELECTION_NO_SESSION);
        CloseAtOnce();
        return;
      }
      if (call_CloseSession(g.session_id, kRequesterNode, kRequesterPort, CloseDone) != 0) {
        g.entry = 0;
        return;
      }
      log_Error(PERS_LOG_SELECTION_CLOSE_FAIL, HAL_HERE(), g.session_id, 0);
      CloseAtOnce();
      return;
    default:  // closing: the close done is on its way
      return;
  }
}

uint16_t pers_SelectionEntryGet() { return g.entry; }

SelectionClientView pers_SelectionClientView() {
  return {g.state, g.session_id, g.entry, g.primary, g.secondary, g.owner};
}

void pers_SelectionClientTestStateSet(uint32_t state, uint32_t session_id) {
  g.state = state;
  g.session_id = session_id;
}

void pers_SelectionClientTestReset() { g = Client{}; }
