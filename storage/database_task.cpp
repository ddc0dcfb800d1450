#include "storage/database_task.h"

#include "core/charset.h"
#include "core/client_data.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/task.h"
#include "platform/hal/hal.h"
#include "storage/block_manager.h"
#include "storage/boot_info.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"
#include "storage/upcalls.h"

namespace {
constexpr uint8_t kMainInstance = 1;
constexpr uint32_t kLanguageField = 0x12219;  // instance 1: the language text
constexpr uint16_t kLanguageChars = 10;
}  // namespace

void db_TaskStart() {
  uint32_t size = 0;
  uint32_t zeroed = 0;
  void* journal = sys_ClientDataFind("eventJournal", &size, &zeroed);
  log_Start(journal, size, zeroed);
  if (fs_LbmStartSync() != 0) SYS_FATAL(0, 0);
  nv_ReadBootInfo();
  db_Start(0);
  if (db_IsInstanceOpen(kMainInstance)) {
    char language[kLanguageChars + 1] = {};
    uint16_t n = db_ReadString(nullptr, kLanguageField, 0, kLanguageChars, 0, language, 0);
    if (n > kLanguageChars) n = kLanguageChars;
    language[n] = '\0';
    if (n != 0) sys_CodePageSelect(language);
  }
  nv_Load();
  // The session stays open until the start-up thread ends it, so everything
  // the tasks change while they start is committed at once.
  nv_BeginUpdate();
  io_KeySlotClear();
  cp_StartupRecordRead();
  // From here on the task serves deferred calls while the later tasks start.
  sys_TaskStartRelease(TASK_DATABASE);
}
