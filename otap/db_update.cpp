#include "otap/db_update.h"

#include "otap/otap_file_ops.h"
#include "otap/otap_files.h"
#include "platform/hal/hal.h"
#include "storage/flash_fs.h"

namespace {

void Encode(const DbUpdateRecord& r, uint8_t* b) {
  const uint32_t words[] = {r.state, r.sufi, r.result, r.currentSufi, r.previousSufi};
  for (uint32_t i = 0; i < 5; ++i) {
    b[i * 4] = static_cast<uint8_t>(words[i] >> 24);
    b[i * 4 + 1] = static_cast<uint8_t>(words[i] >> 16);
    b[i * 4 + 2] = static_cast<uint8_t>(words[i] >> 8);
    b[i * 4 + 3] = static_cast<uint8_t>(words[i]);
  }
  b[20] = r.outcomeLogged;
  b[21] = r.outcomeReported;
  b[22] = r.forced;
  b[23] = 0;
  b[24] = static_cast<uint8_t>(r.step >> 24);
  b[25] = static_cast<uint8_t>(r.step >> 16);
  b[26] = static_cast<uint8_t>(r.step >> 8);
  b[27] = static_cast<uint8_t>(r.step);
}

uint32_t Word(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 |
         b[3];
}

void Path(char* out) { otap_RecordFilePath("record", out, OTAP_PATH_SIZE); }

}  // namespace

DbUpdateRecord otap_DbRecordDefaults() {
  return {OTAP_UPDATE_NONE, OTAP_NO_SUFI, 1, OTAP_NO_SUFI, OTAP_NO_SUFI, 1, 1, 0, 0, OTAP_DBSTEP_NONE};
}

uint8_t otap_DbRecordRead(DbUpdateRecord* out) {
  *out = otap_DbRecordDefaults();
  char path[OTAP_PATH_SIZE];
  Path(path);
  FsFile* f = nullptr;
  if (fs_Open(&f, path) != FS_OK) return 0;
  uint8_t b[OTAP_DB_RECORD_SIZE];
  const bool ok = fs_GetSize(f) == OTAP_DB_RECORD_SIZE && fs_Read(f, 0, sizeof b, b) == FS_OK;
  fs_Close(&f);
  if (!ok) return 0;
  *out = {Word(b), Word(b + 4), Word(b + 8), Word(b + 12), Word(b + 16), b[20], b[21], b[22], 0, Word(b + 24)};
  return 1;
}

uint8_t otap_DbRecordWrite(const DbUpdateRecord* record) {
  char path[OTAP_PATH_SIZE];
  Path(path);
  uint8_t b[OTAP_DB_RECORD_SIZE];
  Encode(*record, b);
  FsFile* f = nullptr;
  if (otap_FileOpenOrCreateSync(&f, path) != FS_OK) return 0;
  const uint32_t status = otap_FileWriteSync(f, b, sizeof b);
  fs_Close(&f);
  return status == FS_OK ? 1 : 0;
}

bool otap_DbRecordGet(DbUpdateRecord* out) { return otap_DbRecordRead(out) != 0; }

uint8_t otap_DbRecordSet(const DbUpdateRecord* record) {
  DbUpdateRecord stored;
  if (otap_DbRecordRead(&stored) != 0 && stored.step != OTAP_DBSTEP_NONE) return 0;
  DbUpdateRecord next = *record;
  next.step = stored.step;
  return otap_DbRecordWrite(&next);
}

uint8_t otap_DbUpdatePending() {
  PLACEHOLDER("otap_DbUpdatePending");
  return 0;
}

namespace {

void DeleteAllUnder(void (*dir_of)(char*, uint32_t)) {
  char dir[OTAP_PATH_SIZE];
  dir_of(dir, sizeof dir);
  FsDirCursor c;
  if (fs_DirOpen(&c, dir) != FS_OK) return;
  FsDirEntry e;
  while (fs_DirNext(&c, &e)) otap_FileDeleteAsync(e.name);
  fs_DirClose(&c);
}

}  // namespace

void otap_DbUpdateCleanFiles(bool transfer_area) {
  PLACEHOLDER("otap_DbUpdateCleanFiles");
  DeleteAllUnder(otap_BackupDirPath);
  char path[OTAP_PATH_SIZE];
  otap_RecordFilePath("backup", path, sizeof path);
  otap_FileDeleteAsync(path);
  DeleteAllUnder(otap_CommittedDirPath);
  if (transfer_area) DeleteAllUnder(otap_TransferDirPath);
}
