#include "otap/otap_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "otap/otap_file_ops.h"
#include "otap/otap_files.h"
#include "otap/otap_pdu.h"
#include "otap/flash_steps.h"
#include "otap/inflate_pool.h"
#include "otap/otap_log_test_hooks.h"
#include "otap/update_appliers.h"
#include "otap/update_targets.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "storage/flash_fs.h"

namespace {

constexpr uint32_t kPrefixMax = 127;
constexpr uint32_t kPduLineBudget = 128;  // prefix and description together

struct EventLog {
  bool open;
  FsFile* file;
  uint32_t level;
  KernMutex mutex;
};
EventLog g_log;

// Formats one line; false (logged) on a formatting error.
bool FormatLine(uint8_t* line, const char* format, va_list ap) {
  const int n = std::vsnprintf(reinterpret_cast<char*>(line), OTAP_LOG_TEXT_MAX + 1, format, ap);
  if (n < 0) {
    log_Error(OTAP_LOG_EVENT_LINE, HAL_CALLER(), 2, 0);
    return false;
  }
  line[OTAP_LOG_LINE_SIZE - 1] = '\n';
  return true;
}

// Formats and appends one line; the caller checked that the log is open.
void WriteLine(const char* format, va_list ap) {
  uint8_t line[OTAP_LOG_LINE_SIZE] = {};
  if (!FormatLine(line, format, ap)) return;
  otap_FileCheckMayBlock();  // before the mutex, which a blocked writer may hold
  kern_MutexLock(&g_log.mutex);
  // Re-checked under the mutex: a stop may have closed the log meanwhile.
  if (g_log.open) otap_FileWriteSync(g_log.file, line, sizeof line);
  kern_MutexUnlock(&g_log.mutex);
}

void Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Line(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  WriteLine(format, ap);
  va_end(ap);
}

void LevelPath(char* out) { otap_LogFilePath("level", out, OTAP_PATH_SIZE); }

}  // namespace

void otap_Log(uint32_t level, const char* format, ...) {
  if (!g_log.open || level < g_log.level) return;
  va_list ap;
  va_start(ap, format);
  WriteLine(format, ap);
  va_end(ap);
}

void otap_LogPdu(uint32_t level, const char* prefix, const PduBuffer* pdu) {
  if (!g_log.open || level < g_log.level) return;
  const size_t n = std::strlen(prefix);
  if (n > kPrefixMax) {
    log_Error(OTAP_LOG_EVENT_LINE, HAL_CALLER(), 1, static_cast<uint32_t>(n));
    return;
  }
  char text[kPduLineBudget] = {};
  otap_PduDescribe(pdu, text, static_cast<uint16_t>(kPduLineBudget - n));
  Line("%s %s", prefix, text);
}

void otap_LogStart() {
  if (g_log.open) return;
  const uint32_t level = otap_LogLevelGet();
  char path[OTAP_PATH_SIZE];
  otap_LogFilePath("system", path, sizeof path);
  FsFile* file = nullptr;
  if (otap_FileOpenOrCreateSync(&file, path) != FS_OK || file == nullptr) return;
  fs_Seek(file, fs_GetSize(file));
  g_log.file = file;
  g_log.level = level;
  kern_MutexInit(&g_log.mutex);
  g_log.open = true;
  if (level == 2) {
    otap_Log(2, "Start logging [critical events only]");
  } else if (level == 0) {
    otap_Log(2, "Start logging [all events]");
  } else {
    otap_Log(2, "Start logging [normal and critical events]");
  }
}

void otap_LogStop() {
  if (!g_log.open) return;
  otap_Log(2, "Stop logging");
  kern_MutexLock(&g_log.mutex);
  g_log.open = false;
  fs_Close(&g_log.file);
  kern_MutexUnlock(&g_log.mutex);
  kern_MutexDestroy(&g_log.mutex);
  g_log.level = OTAP_LOG_LEVEL_NONE;
}

bool otap_LogIsOpen() { return g_log.open; }

uint32_t otap_LogLevelGet() {
  if (g_log.open) return g_log.level;
  char path[OTAP_PATH_SIZE];
  LevelPath(path);
  FsFile* f = nullptr;
  if (fs_Open(&f, path) != FS_OK) return OTAP_LOG_LEVEL_NONE;
  uint8_t b[4];
  const bool read = fs_GetSize(f) == sizeof b && fs_Read(f, 0, sizeof b, b) == FS_OK;
  fs_Close(&f);
  if (!read) return OTAP_LOG_LEVEL_NONE;
  const uint32_t level = sys_GetBe32(b);
  return level > OTAP_LOG_LEVEL_NONE ? OTAP_LOG_LEVEL_NONE : level;
}

void otap_LogLevelSet(uint32_t level) {
  char path[OTAP_PATH_SIZE];
  LevelPath(path);
  FsFile* f = nullptr;
  if (otap_FileOpenOrCreateSync(&f, path) == FS_OK && fs_GetSize(f) > 4) {
    // A longer file would keep reading as 3 after the write: start it anew.
    fs_Close(&f);
    if (otap_FileDeleteSync(path) != FS_OK) return;
    if (otap_FileOpenOrCreateSync(&f, path) != FS_OK) return;
  }
  if (f != nullptr) {
    uint8_t b[4];
    sys_PutBe32(b, level);
    fs_Seek(f, 0);
    otap_FileWriteSync(f, b, sizeof b);
    fs_Close(&f);
  }
  if (g_log.open) g_log.level = level;
}

void otap_LogTestPowerUp() { g_log = {}; }

void otap_SideLogOpen(OtapSideLog* log, const char* name, uint32_t level) {
  otap_SideLogClose(log);
  char path[OTAP_PATH_SIZE];
  otap_LogFilePath(name, path, sizeof path);
  FsFile* file = nullptr;
  if (otap_FileOpenOrCreateSync(&file, path) != FS_OK || file == nullptr) return;
  fs_Seek(file, fs_GetSize(file));
  log->file = file;
  log->level = level;
}

void otap_SideLog(OtapSideLog* log, uint32_t level, const char* format, ...) {
  if (log->file == nullptr || level < log->level) return;
  uint8_t line[OTAP_LOG_LINE_SIZE] = {};
  va_list ap;
  va_start(ap, format);
  const bool ok = FormatLine(line, format, ap);
  va_end(ap);
  if (ok) otap_FileWriteSync(log->file, line, sizeof line);
}

void otap_SideLogClose(OtapSideLog* log) {
  if (log->file != nullptr) fs_Close(&log->file);
}
