#include "otap/activation.h"

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/post_value.h"
#include "core/task.h"
#include "drivers/board_bringup.h"
#include "otap/db_backup.h"
#include "otap/manifest_verify.h"
#include "otap/operation_requests.h"
#include "otap/otap_entity.h"
#include "otap/otap_files.h"
#include "otap/otap_log.h"
#include "otap/otap_pdu.h"
#include "otap/activation_test_hooks.h"
#include "otap/pdu_transport.h"
#include "otap/registration.h"
#include "otap/udp_bearer.h"
#include "otap/update_scheduler.h"
#include "platform/hal/hal.h"
#include "storage/nv_store.h"

namespace {

constexpr uint32_t kServerKey = 0;

// Fatal stop codes (info1).
enum : uint32_t {
  kFatalActivationCheck = 1,  // (answer, SUFI)
  kFatalRollbackCheck = 2,
};

struct Report {
  uint8_t in_progress;
  NvWaiter waiter;  // arg: the response kind
  uint8_t waiting;  // a not-ready activation is being stored
  NvWaiter wait_waiter;
};
Report g;

uint32_t Type(uint32_t type) { return io_GetBoardOptionFlag() != 0 ? type : 0; }

void ReportCommitted(void* args) {
  const auto kind = sys_ValueOf<uint32_t>(args);
  g.in_progress = 0;
  uint32_t sufi = OTAP_NO_SUFI;
  uint32_t result = 0;
  otap_LastResponseRead(&sufi, &result);
  if (sufi == OTAP_NO_SUFI) return;
  Datagram* d = otap_DatagramCreate(static_cast<uint8_t>(kind));
  if (d == nullptr) return;
  otap_DatagramSetNs(d, otap_NextSequenceNumber());
  otap_DatagramSetT(d, kServerKey);
  otap_DatagramSetSufi(d, sufi);
  otap_DatagramSetArgument(d, static_cast<uint8_t>(result));
  const OtapEndpoint* to = otap_EndpointPrimary(kServerKey);
  if (to != nullptr) (void)otap_PduSend(to, otap_DatagramPdu(d), nullptr);
  otap_DatagramFree(d);
}

// DATABASE task (the store's commit): only posts.
void ReportStored(NvWaiter* w, void*, uint32_t, uint32_t, uint32_t) {
  sys_PostValue(TASK_FS_CLIENT, ReportCommitted, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(w->arg)));
}

void WaitCommitted(void*) {
  g.waiting = 0;
  uint32_t sufi = OTAP_NO_SUFI;
  uint32_t extra = 0;
  uint32_t type = 0;
  otap_PendingActivationRead(&sufi, &extra, &type);
  if (sufi != OTAP_NO_SUFI) otap_ReportResult(8, sufi, OTAP_ACTIVATE_RESPONSE);
}

void WaitStored(NvWaiter*, void*, uint32_t, uint32_t, uint32_t) {
  sys_PostCallNoArgs(TASK_FS_CLIENT, WaitCommitted);
}

// Stores a prepared record (not requested now): 1 either way.
uint8_t StoreDeferred(DbUpdateRecord* r, uint32_t sufi, bool rollback, uint8_t notice_flag) {
  const uint32_t kind = rollback ? OTAP_ROLLBACK_RESPONSE : OTAP_ACTIVATE_RESPONSE;
  if (otap_DbRecordSet(r) == 0) {
    if (rollback) {
      otap_Log(2, "Could not store rollback for %08X", static_cast<unsigned>(sufi));
    } else {
      otap_Log(2, "Could not store activation %08X", static_cast<unsigned>(sufi));
    }
    otap_ReportResult(1, sufi, kind);
    return 1;
  }
  if (rollback) {
    otap_Log(2, "Pending rollback for %08X", static_cast<unsigned>(sufi));
  } else {
    otap_Log(2, "Pending activation %08X", static_cast<unsigned>(sufi));
  }
  otap_SendStatusToPers(notice_flag != 0);
  otap_ReportResult(8, sufi, kind);
  return 1;
}

// False when no session could be opened (nothing stored, the waiter never runs).
bool NvPutWords(uint16_t index, const uint32_t* words, uint32_t count, NvWaiter* waiter) {
  if (!nv_BeginUpdate()) return false;
  uint8_t b[OTAP_PENDING_ACTIVATION_SIZE];
  for (uint32_t i = 0; i < count; i++) sys_PutBe32(b + 4 * i, words[i]);
  nv_Write(index, b, static_cast<uint16_t>(4 * count));
  nv_EndUpdate(waiter);
  return true;
}

void NvInvalidate(uint16_t index) {
  if (!nv_BeginUpdate()) return;
  nv_Invalidate(index);
  nv_EndUpdate(nullptr);
}

}  // namespace

// ---- Checks ------------------------------------------------------------------------

uint32_t otap_ActivationCheck(const DbUpdateRecord& r, uint32_t manifest_sufi, uint32_t sufi) {
  if (r.sufi == sufi && (r.state == OTAP_UPDATE_ACTIVATED || r.state == OTAP_UPDATE_ROLLED_BACK)) return 3;
  if (sufi != manifest_sufi) return 4;
  const uint8_t verified = otap_VerifyManifest(sufi, 1);
  if (verified == 1 || verified == 2) return verified;
  switch (otap_SchedState(sufi)) {
    case OTAP_SCHED_NOT_READY: return 5;
    case OTAP_SCHED_NOT_CURRENT: return 4;
    case OTAP_SCHED_FAILED: return 6;
    case OTAP_SCHED_READY: return 0;
    default: return 7;  // no such answer: fatal at the caller
  }
}

uint32_t otap_RollbackCheck(const DbUpdateRecord& r, uint32_t sufi) {
  if (r.sufi == sufi && r.state == OTAP_UPDATE_ROLLED_BACK) return 3;
  if (sufi == r.currentSufi) return otap_BackupsComplete() ? 0 : 1;
  return 4;
}

// ---- Activation and rollback ---------------------------------------------------------

uint8_t otap_Activate(uint32_t sufi, uint32_t manifest_sufi, uint32_t extra, uint32_t type) {
  otap_Log(1, "Activation type %d for %08X", static_cast<int>(type), static_cast<unsigned>(sufi));
  type = Type(type);
  DbUpdateRecord r;
  (void)otap_DbRecordGet(&r);
  const uint32_t check = otap_ActivationCheck(r, manifest_sufi, sufi);
  const auto id = static_cast<unsigned>(sufi);
  switch (check) {
    case 0: break;
    case 1:
      otap_Log(2, "Cannot activate %08X (file content problems)", id);
      otap_ReportResult(2, sufi, OTAP_ACTIVATE_RESPONSE);
      return 1;
    case 2:
      otap_Log(2, "Cannot activate %08X (system check failed)", id);
      otap_ReportResult(4, sufi, OTAP_ACTIVATE_RESPONSE);
      return 1;
    case 3:
      otap_Log(2, "Already activated %08X", id);
      otap_ReportResult(r.state == OTAP_UPDATE_ROLLED_BACK ? 7 : r.result, sufi, OTAP_ACTIVATE_RESPONSE);
      return 1;
    case 4:
      otap_Log(2, "Cannot activate %08X (manifest is %08X)", id, static_cast<unsigned>(manifest_sufi));
      otap_ReportResult(5, sufi, OTAP_ACTIVATE_RESPONSE);
      return 1;
    case 6:
      otap_Log(2, "Cannot activate %08X (pre-patching failed)", id);
      otap_ReportResult(3, sufi, OTAP_ACTIVATE_RESPONSE);
      return 1;
    case 5:
      if (g.waiting != 0) return 0;
      g.waiting = 1;
      otap_Log(2, "Cannot activate %08X (not ready)", id);
      g.wait_waiter = {nullptr, nullptr, WaitStored};
      otap_PendingActivationStore(sufi, extra, type, &g.wait_waiter);
      return 0;
    default: SYS_FATAL(kFatalActivationCheck, check);
  }
  r.sufi = sufi;
  r.result = 1;
  r.outcomeLogged = 0;
  r.outcomeReported = 0;
  const bool ready = otap_OperationConditionsOk();
  if (type == 0 && ready) {
    if (otap_RequestOperation(false, true, sufi)) {
      otap_Log(2, "Pending activation %08X", id);
      return 1;
    }
    otap_Log(2, "Could not store activation %08X", id);
    otap_ReportResult(1, sufi, OTAP_ACTIVATE_RESPONSE);
    return 1;
  }
  if (type == 1 || type == 3) {
    r.forced = 0;
    r.state = OTAP_UPDATE_ACTIVATE_AWAITING;
  } else {
    r.forced = 1;
    r.state = OTAP_UPDATE_ACTIVATE_DEFERRED;
  }
  return StoreDeferred(&r, sufi, false, type == 1 ? 1 : 0);
}

void otap_Rollback(uint32_t sufi, uint32_t, uint32_t type) {
  otap_Log(1, "Rollback type %d for %08X", static_cast<int>(type), static_cast<unsigned>(sufi));
  type = Type(type);
  DbUpdateRecord r;
  (void)otap_DbRecordGet(&r);
  const uint32_t check = otap_RollbackCheck(r, sufi);
  const auto id = static_cast<unsigned>(sufi);
  switch (check) {
    case 0: break;
    case 1:
      otap_Log(2, "No backup for %08X", id);
      return otap_ReportResult(3, sufi, OTAP_ROLLBACK_RESPONSE);
    case 3:
      otap_Log(2, "Already rolled back %08X", id);
      return otap_ReportResult(r.result, sufi, OTAP_ROLLBACK_RESPONSE);
    case 4:
      otap_Log(2, "Cannot rollback %08X (not active)", id);
      return otap_ReportResult(5, sufi, OTAP_ROLLBACK_RESPONSE);
    default: SYS_FATAL(kFatalRollbackCheck, check);
  }
  r.sufi = sufi;
  r.result = 1;
  r.outcomeLogged = 0;
  r.outcomeReported = 0;
  r.forced = 1;
  if (type == 0 && otap_OperationConditionsOk()) {
    if (otap_RequestOperation(true, true, sufi)) {
      otap_Log(2, "Pending rollback %08X", id);
      return;
    }
    otap_Log(2, "Could not store rollback for %08X", id);
    return otap_ReportResult(1, sufi, OTAP_ROLLBACK_RESPONSE);
  }
  r.state = OTAP_UPDATE_ROLLBACK_DEFERRED;
  (void)StoreDeferred(&r, sufi, true, 0);
}

// ---- Persistent variables 51 and 52 ----------------------------------------------------

void otap_PendingActivationStore(uint32_t sufi, uint32_t extra, uint32_t type, NvWaiter* waiter) {
  const uint32_t words[3] = {extra, sufi, type};
  if (!NvPutWords(OTAP_NV_PENDING_ACTIVATION, words, 3, waiter) && waiter == &g.wait_waiter) {
    g.waiting = 0;  // no commit will end the wait: a later activation may try again
  }
}

void otap_PendingActivationClear() { NvInvalidate(OTAP_NV_PENDING_ACTIVATION); }

void otap_PendingActivationRead(uint32_t* sufi, uint32_t* extra, uint32_t* type) {
  uint8_t b[OTAP_PENDING_ACTIVATION_SIZE];
  (void)nv_Read(OTAP_NV_PENDING_ACTIVATION, b, sizeof b);
  *extra = sys_GetBe32(b);
  *sufi = sys_GetBe32(b + 4);
  *type = sys_GetBe32(b + 8);
}

void otap_LastResponseStore(uint32_t sufi, uint32_t result, NvWaiter* waiter) {
  const uint32_t words[2] = {sufi, result};
  if (!NvPutWords(OTAP_NV_LAST_RESPONSE, words, 2, waiter) && waiter == &g.waiter) {
    g.in_progress = 0;  // no commit will end the report: the next one may go
  }
}

void otap_LastResponseClear() { NvInvalidate(OTAP_NV_LAST_RESPONSE); }

void otap_LastResponseRead(uint32_t* sufi, uint32_t* result) {
  uint8_t b[OTAP_LAST_RESPONSE_SIZE];
  (void)nv_Read(OTAP_NV_LAST_RESPONSE, b, sizeof b);
  *sufi = sys_GetBe32(b);
  *result = sys_GetBe32(b + 4);
}

// ---- Reports ---------------------------------------------------------------------------

void otap_ReportResult(uint32_t result, uint32_t sufi, uint32_t kind) {
  if (g.in_progress != 0) return;
  g.in_progress = 1;
  g.waiter = {nullptr, reinterpret_cast<void*>(static_cast<uintptr_t>(kind)), ReportStored};
  otap_LastResponseStore(sufi, result, &g.waiter);
}

void otap_ReportOutcome(uint32_t result, uint32_t sufi, uint32_t, uint32_t kind) {
  otap_ReportResult(result, sufi, kind);
}

void otap_SendStatusResponse(uint32_t key) {
  DbUpdateRecord r;
  (void)otap_DbRecordGet(&r);
  uint32_t last_sufi = OTAP_NO_SUFI;
  uint32_t last_result = 0;
  otap_LastResponseRead(&last_sufi, &last_result);
  Datagram* d = otap_DatagramCreate(OTAP_QUERY_STATUS_RESPONSE);
  if (d == nullptr) return;
  otap_DatagramSetNs(d, otap_NextSequenceNumber());
  otap_DatagramSetT(d, key);
  otap_DatagramSetSufi(d, r.currentSufi);
  otap_DatagramSetLastSufi(d, last_sufi);
  otap_DatagramSetLastResult(d, static_cast<uint8_t>(last_result));
  const OtapEndpoint* to = otap_EndpointPrimary(key);
  if (to != nullptr) (void)otap_PduSend(to, otap_DatagramPdu(d), nullptr);
  otap_DatagramFree(d);
}

void otap_ActivationTestPowerUp() { g = {}; }
