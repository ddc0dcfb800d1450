#include "storage/error_dump_file.h"

#include "core/fatal.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "storage/flash_fs.h"

namespace {

// One save at a time: the FS_CLIENT task entry is the only saver.
struct Save {
  KernSem done;
  FsRequest create;
  FsRequest write;
  FsFile* file;
  uint32_t status;
  const char* text;
  uint32_t length;
};
Save g_save;

FsRequest g_erase;
void (*g_erase_done)();

void OnWritten(uint32_t status, FsRequest*, void*) {
  g_save.status = status;
  fs_Close(&g_save.file);
  kern_SemPost(&g_save.done);
}

void OnCreated(uint32_t status, FsFile* file, FsRequest*, void*) {
  if (status != FS_OK || file == nullptr) {
    g_save.status = status;
    kern_SemPost(&g_save.done);
    return;
  }
  g_save.file = file;
  g_save.write = {};
  g_save.write.file = file;
  g_save.write.offset = FS_AT_POSITION;  // the file's current end: 0 after the create emptied it
  fs_Seek(file, fs_GetSize(file));
  g_save.write.length = g_save.length;
  g_save.write.data = g_save.text;
  g_save.write.done = OnWritten;
  const uint32_t r = fs_RequestWrite(&g_save.write);
  if (r != FS_OK) SYS_FATAL(r, 0);
}

void OnErased(uint32_t, FsRequest*, void*) {
  if (g_erase_done != nullptr) g_erase_done();
}

}  // namespace

bool fs_DumpFileSave(const char* text, uint32_t length) {
  if (fs_ClientWaitReady() != 0) return false;
  fs_StartRequests();
  g_save = {};
  kern_SemInit(&g_save.done, 0);
  g_save.text = text;
  g_save.length = length;
  g_save.create.path = FS_DUMP_FILE;
  g_save.create.create_done = OnCreated;
  const uint32_t r = fs_RequestCreate(&g_save.create);
  if (r != FS_OK) SYS_FATAL(r, 0);
  kern_SemWait(&g_save.done);
  return g_save.status == FS_OK;
}

bool fs_DumpFileExists() { return fs_Exists(FS_DUMP_FILE); }

bool fs_DumpFileRead(char* dst, uint32_t offset, uint32_t size, uint32_t* copied) {
  *copied = 0;
  FsFile* f = nullptr;
  if (fs_Open(&f, FS_DUMP_FILE) != FS_OK) return false;
  if (size != 0) {
    const uint32_t file_size = fs_GetSize(f);
    uint32_t n = 0;
    if (offset < file_size) {
      n = file_size - offset;
      if (n > size - 1) n = size - 1;
      // A damaged file is refused by the read; it reads as no dump at all.
      if (fs_Read(f, offset, n, dst) != FS_OK) {
        fs_Close(&f);
        return false;
      }
    }
    dst[n] = '\0';
    *copied = n;
  }
  fs_Close(&f);
  return true;
}

uint32_t log_ErrorDumpEraseRequest(void (*done)()) {
  g_erase = {};
  g_erase_done = done;
  g_erase.path = FS_DUMP_FILE;
  g_erase.done = OnErased;
  return fs_RequestDelete(&g_erase);
}

void log_ErrorDumpErase(void (*done)()) {
  const uint32_t r = log_ErrorDumpEraseRequest(done);
  if (r != FS_OK) sys_Fatal(r, 0, HAL_CALLER());
}
