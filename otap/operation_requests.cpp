#include "otap/operation_requests.h"

#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/cmd_value.h"
#include "core/console_reply.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/post_value.h"
#include "core/power_down.h"
#include "core/task.h"
#include "core/upcalls.h"
#include "otap/db_backup.h"
#include "otap/db_update.h"
#include "otap/manifest.h"
#include "otap/otap_entity.h"
#include "otap/otap_files.h"
#include "otap/otap_log.h"
#include "otap/operation_requests_test_hooks.h"
#include "otap/udp_bearer.h"
#include "otap/update_appliers.h"
#include "otap/update_flag.h"
#include "otap/update_scheduler.h"
#include "otap/update_targets.h"
#include "platform/hal/hal.h"
#include "test_console/command_parser.h"
#include "test_console/command_tables.h"

namespace {

constexpr uint32_t kSoftwareFileType = 0;
constexpr uint32_t kSFlash = 1;
constexpr uint32_t kPFlash = 0;
constexpr uint32_t kFlashOrder[] = {kSFlash, kPFlash};  // S-Flash first
constexpr uint32_t kStatusBad = 3;
constexpr uint32_t kStatusRefused = 4;

constexpr char kHelp[] = "OTAP commands: \ractivate <sufi>, rollback <sufi>\rlog [0-3] (0=Verbose, 3=None)\roverlay";

uint8_t g_permission;  // FS_CLIENT

void SetPermission(void* args) {
  otap_BearerListInit();
  g_permission = sys_ValueOf<uint8_t>(args);
}

void Head(uint8_t* m, uint16_t size, uint16_t id) {
  const TaskMessage head = {size, id, MSG_KIND_PLAIN};
  std::memcpy(m, &head, sizeof head);
  const uint8_t node = sys_LocalNodeId();
  const MessageAddress address = {node, 2, node, 2};
  std::memcpy(m + sizeof head, &address, sizeof address);
}

void RestartCall(void*) {
  path_PowerEventDisable(0);
  path_PostPowerEventOnce();
}

void ResumeCall(void*) {
  path_PowerEventDisable(1);
  otap_SchedDeleteTaskFile();
  if (otap_DbUpdateResume() == 0) otap_RequestRestart();
}

// Asks flash for the transition its slot states allow: false when neither.
bool PrepareFlash(uint32_t flash, bool* restart) {
  if (otap_SlotIsL(flash)) {
    *restart = true;
    return otap_SlotTransition(flash, 0);
  }
  if (otap_SlotIsP(flash)) return otap_SlotTransition(flash, 1);
  return false;
}

// ---- Console command 594 -------------------------------------------------------

enum : int32_t { kActivate, kRollback, kLog, kOverlay };
const char* const kKeywords[] = {"activate", "rollback", "log", "overlay", nullptr};

uint32_t HexPrefix(const char* s) {
  uint32_t v = 0;
  for (; *s != '\0'; s++) {
    const char c = *s;
    uint32_t d = 0;
    if (c >= '0' && c <= '9') {
      d = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      break;
    }
    v = v << 4 | d;
  }
  return v;
}

// A decimal level: false for anything but digits (or more than fits).
bool Decimal(const char* s, uint32_t* out) {
  uint32_t v = 0;
  if (*s == '\0') return false;
  for (; *s != '\0'; s++) {
    if (*s < '0' || *s > '9' || v > 100'000'000) return false;
    v = v * 10 + static_cast<uint32_t>(*s - '0');
  }
  *out = v;
  return true;
}

char Letter(bool set, char upper) { return set ? upper : static_cast<char>(upper - 'A' + 'a'); }

uint32_t Run594(const CmdValue* params, CmdValue* value) {
  if (cctm_ValueKindIs(params, sidata_FLAVOUR_COMMAND_LINE) == 0 || cctm_TokenCount(params) == 0) {
    cctm_TextSet(value, kHelp);
    return 0;
  }
  const uint32_t tokens = cctm_TokenCount(params);
  switch (cctm_TokenMatch(params, kKeywords)) {
    case kActivate:
    case kRollback: {
      if (tokens != 2) return kStatusBad;
      const bool rollback = cctm_TokenMatch(params, kKeywords) == kRollback;
      return otap_RequestOperation(rollback, true, HexPrefix(cctm_TokenGet(params, 1))) ? 0 : kStatusRefused;
    }
    case kLog: {
      if (tokens > 2) return kStatusBad;
      if (tokens == 2) {
        uint32_t level = 0;
        if (!Decimal(cctm_TokenGet(params, 1), &level) || level > OTAP_LOG_LEVEL_NONE) return kStatusBad;
        otap_LogLevelSet(level);
      }
      cctm_TextFormat(value, "Log level: %u", static_cast<unsigned>(otap_LogLevelGet()));
      return 0;
    }
    case kOverlay:
      if (tokens != 1) return kStatusBad;
      cctm_TextFormat(value, "P-Flash: %c%c%c, S-Flash: %c%c%c", Letter(otap_SlotIsB(kPFlash), 'B'),
                      Letter(otap_SlotIsL(kPFlash), 'L'), Letter(otap_SlotIsP(kPFlash), 'P'),
                      Letter(otap_SlotIsB(kSFlash), 'B'), Letter(otap_SlotIsL(kSFlash), 'L'),
                      Letter(otap_SlotIsP(kSFlash), 'P'));
      return 0;
    default: return kStatusBad;
  }
}

}  // namespace

// ---- Messages ------------------------------------------------------------------

void otap_UpdateNoticeEncode(const OtapUpdateNotice& n, uint8_t m[OTAP_MSG_UPDATE_NOTICE_SIZE]) {
  std::memset(m, 0, OTAP_MSG_UPDATE_NOTICE_SIZE);
  Head(m, OTAP_MSG_UPDATE_NOTICE_SIZE, OTAP_MSG_UPDATE_NOTICE);
  sys_PutBe32(m + 12, n.operation);
  m[16] = n.forced;
  sys_PutBe32(m + 20, n.progress);
  sys_PutBe32(m + 24, n.status);
  const size_t length = n.text != nullptr ? strnlen(n.text, OTAP_NOTICE_TEXT_MAX) : 0;
  m[28] = static_cast<uint8_t>(length);
  if (length != 0) std::memcpy(m + 29, n.text, length);
}

void otap_StatusMessageEncode(uint8_t ready, uint8_t start_allowed, uint8_t rollback_possible,
                              uint8_t m[OTAP_MSG_STATUS_SIZE]) {
  std::memset(m, 0, OTAP_MSG_STATUS_SIZE);
  Head(m, OTAP_MSG_STATUS_SIZE, OTAP_MSG_STATUS);
  m[12] = ready;
  m[13] = start_allowed;
  m[14] = rollback_possible;
}

void otap_SendStatusMessage(uint8_t ready, uint8_t start_allowed, uint8_t rollback_possible) {
  alignas(8) uint8_t m[OTAP_MSG_STATUS_SIZE];
  otap_StatusMessageEncode(ready, start_allowed, rollback_possible, m);
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
}

void otap_SendUpdateNotice(const OtapUpdateNotice& notice) {
  alignas(8) uint8_t m[OTAP_MSG_UPDATE_NOTICE_SIZE];
  otap_UpdateNoticeEncode(notice, m);
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
}

void otap_SendStatusToPers(bool start_allowed) {
  DbUpdateRecord r;
  const bool readable = otap_DbRecordGet(&r);
  uint8_t ready = 0;
  uint8_t start = 0;
  uint8_t rollback = otap_BackupsComplete() ? 1 : 0;
  switch (r.state) {
    case OTAP_UPDATE_ACTIVATE_REQUESTED:
    case OTAP_UPDATE_ROLLBACK_REQUESTED:
    case OTAP_UPDATE_ACTIVATE_DEFERRED:
    case OTAP_UPDATE_ROLLBACK_DEFERRED: rollback = 0; break;
    case OTAP_UPDATE_ACTIVATE_AWAITING:
      ready = 1;
      start = start_allowed && readable && otap_OperationConditionsOk() ? 1 : 0;
      break;
    case OTAP_UPDATE_ACTIVATED:
    case OTAP_UPDATE_ROLLED_BACK:
      if (r.outcomeLogged == 0) {
        const bool rollback_kind = r.state == OTAP_UPDATE_ROLLED_BACK && r.result != 6;
        const bool ok = r.result == 0;
        otap_SendUpdateNotice({rollback_kind ? 1u : 0u, r.forced, ok ? 1u : 2u, ok ? 0u : 1u, nullptr});
      }
      break;
    default: break;
  }
  otap_SendStatusMessage(ready, start, rollback);
}

// ---- Requests ------------------------------------------------------------------

void otap_SetOperationPermission(uint8_t value) { sys_PostValue(TASK_FS_CLIENT, SetPermission, value); }

uint8_t otap_OperationPermission() { return g_permission; }

bool otap_RequestOperation(bool rollback, bool forced, uint32_t sufi) {
  DbUpdateRecord r;
  (void)otap_DbRecordGet(&r);
  r.state = rollback ? OTAP_UPDATE_ROLLBACK_REQUESTED : OTAP_UPDATE_ACTIVATE_REQUESTED;
  r.sufi = sufi;
  r.result = 1;
  r.outcomeLogged = 0;
  r.outcomeReported = 0;
  r.forced = forced ? 1 : 0;
  if (otap_DbRecordSet(&r) == 0) return false;
  otap_Log(2, "%s %08X (%s)", rollback ? "Rolling back" : "Activating", static_cast<unsigned>(sufi),
           forced ? "forced" : "user requested");
  otap_RequestRestart();
  return true;
}

void otap_RequestRestart() { sys_PostCallNoArgs(TASK_FS_CLIENT, RestartCall); }

uint32_t otap_SoftwareUpdatePrepare(uint32_t manifest_sufi) {
  char path[OTAP_PATH_SIZE];
  otap_ReceivedFilePath(manifest_sufi, path, sizeof path);
  PatchList* list = patch_list_build(path, kSoftwareFileType, static_cast<uint8_t>(io_GetPlatformVariant()));
  if (list == nullptr) return 0;
  if (otap_PatchListCount(list) == 0) {
    otap_PatchListFree(list);
    return 0;
  }
  bool concerned[2] = {false, false};
  for (PatchListEntry* e = otap_PatchListNext(list, nullptr); e != nullptr; e = otap_PatchListNext(list, nullptr)) {
    FsFile* f = nullptr;
    if (fs_Open(&f, e->path) != FS_OK) {
      otap_PatchListFree(list);
      return 2;
    }
    fs_Seek(f, e->payload_offset);
    OtapMethodRecord* m = otap_MethodRecordRead(f);
    fs_Close(&f);
    if (m == nullptr) {
      otap_PatchListFree(list);
      return 2;
    }
    concerned[otap_MethodRecordTarget(m) == 0 ? kSFlash : kPFlash] = true;
    otap_MethodRecordFree(m);
  }
  otap_PatchListFree(list);
  bool restart = false;
  for (const uint32_t flash : kFlashOrder) {
    if (concerned[flash] && !PrepareFlash(flash, &restart)) return 2;
  }
  return restart ? 1 : 0;
}

uint32_t otap_SoftwareRollbackPrepare() {
  bool restart = false;
  for (const uint32_t flash : kFlashOrder) {
    if (!otap_SlotIsB(flash)) continue;
    if (!otap_SlotTransition(flash, 2)) return 2;
    restart = true;
  }
  return restart ? 1 : 0;
}

void otap_ResumeAfterStart() {
  DbUpdateRecord r;
  if (otap_StorageResetNeeded() || !otap_DbRecordGet(&r)) return;
  if (otap_UpdateFlagInTrial()) return otap_RequestRestart();
  const bool requested = r.state == OTAP_UPDATE_ACTIVATE_REQUESTED || r.state == OTAP_UPDATE_ROLLBACK_REQUESTED;
  if (requested || otap_UpdateFlagAsksRollback()) sys_PostCallNoArgs(TASK_FS_CLIENT, ResumeCall);
}

bool otap_OperationPending() { return !otap_StorageResetNeeded() && otap_DbUpdatePending() != 0; }

bool otap_PersQueryFalse() { return false; }

void cctm_Cmd594(ConsoleCommand* command, ConsoleReply* reply) {
  if (!cctm_HandlerEntry(command, reply, cctm_IdOfNumber(OTAP_CONSOLE_COMMAND), OTAP_LOG_CONSOLE_ENTRY)) return;
  reply->status = 0;
  cctm_ValueInit(&reply->value, sidata_FLAVOUR_STRING);
  cctm_TextSet(&reply->value, "");
  const uint32_t status = Run594(&command->params, &reply->value);
  if (status != 0) reply->status = status;
}

void otap_OperationsTestPowerUp() { g_permission = 0; }

bool otap_OperationsTestWriteRecord(uint32_t state, uint32_t sufi) {
  DbUpdateRecord r = otap_DbRecordDefaults();
  r.state = state;
  r.sufi = sufi;
  return otap_DbRecordWrite(&r) != 0;
}
