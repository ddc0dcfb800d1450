#include "storage/fs_console.h"

#include <cstdio>
#include <cstring>

#include "core/cmd_value.h"
#include "core/console_reply.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "storage/flash_fs.h"
#include "storage/fs_console_test_hooks.h"

namespace {

constexpr char kHelp[] =
    "File related commands: ls <prefix>, cat <filename> <mode - b for binary>, rm <filename>, alloc <filename> "
    "<size in bytes>";

void (*g_sink)(ConsoleReplyMessage*) = cctm_ReplySend;

// The one slot for a pending "ls", "cat" or "alloc".
struct Pending {
  bool busy;
  char name[FS_NAME_SIZE + 1];  // "ls" prefix or "alloc" file name, bounded to the name field
  FsFile* file;                 // "cat"
  bool hex;
  SwTimer* timer;
  FsRequest request;
};
Pending g_slot;

// "rm" and the erase request need no slot: each has a request of its own
// that stays in use until its call-back.
FsRequest g_rm;
FsRequest g_erase;
bool g_rm_busy;
bool g_erase_busy;

void Reply(uint32_t id, const char* text, bool final) {
  ConsoleReplyMessage* m = cctm_ReplyCreate(id);
  if (m == nullptr) return;
  cctm_TextSet(&m->body.value, text);
  m->body.final = final ? 1 : 0;
  g_sink(m);
}

char* HeapText(const char* text) {
  const size_t n = std::strlen(text) + 1;
  auto* out = static_cast<char*>(sys_Malloc(static_cast<uint32_t>(n)));
  std::memcpy(out, text, n);
  return out;
}

void CopyName(char* dst, const char* src) {
  std::memset(dst, 0, FS_NAME_SIZE + 1);
  for (uint32_t i = 0; i < FS_NAME_SIZE && src[i] != '\0'; i++) dst[i] = src[i];
}

void Release() {
  g_slot.busy = false;
  if (g_slot.file != nullptr) fs_Close(&g_slot.file);
}

// ---- 590 ---------------------------------------------------------------------------

void OnErased(uint32_t status, FsRequest*, void*) {
  g_erase_busy = false;
  Reply(FS_CONSOLE_INFO_REPLY, status == FS_OK ? "will erase on reboot" : "erase failed", true);
}

char* Report() {
  FsStats st{};
  if (fs_GetStats(&st) != FS_OK) return nullptr;
  auto* out = static_cast<char*>(sys_Malloc(FS_CONSOLE_REPORT_SIZE));
  size_t at = 0;
  auto add = [&](int n) {
    if (n > 0) at += static_cast<size_t>(n);
    if (at >= FS_CONSOLE_REPORT_SIZE) at = FS_CONSOLE_REPORT_SIZE - 1;
  };
  add(std::snprintf(out, FS_CONSOLE_REPORT_SIZE, "[RazUR V4] %5u/%5u blks free (blk=%4u bytes) %4u files",
                    static_cast<unsigned>(st.free_blocks), static_cast<unsigned>(st.total_blocks),
                    static_cast<unsigned>(FS_BLOCK_SIZE), static_cast<unsigned>(st.files)));
  add(std::snprintf(out + at, FS_CONSOLE_REPORT_SIZE - at, "\r\nQuota information:\r\n%10s   %8s   %8s (%7s)\r\n",
                    "(prefix)", "(used)", "(limit)", "% use"));
  uint32_t used = 0;
  uint32_t limit = 0;
  for (uint32_t c = 0; c < fs_QuotaClassCount(); c++) {
    const FsQuotaClass q = fs_QuotaClass(c);
    const char* prefix = q.prefix[0] == '\0' ? "*" : q.prefix;
    add(std::snprintf(out + at, FS_CONSOLE_REPORT_SIZE - at, "%10s : %8u / %8u (%6.2f%%)\r\n", prefix,
                      static_cast<unsigned>(q.used), static_cast<unsigned>(q.limit),
                      q.limit == 0 ? 0.0 : q.used * 100.0 / q.limit));
    used += q.used;
    limit += q.limit;
  }
  add(std::snprintf(out + at, FS_CONSOLE_REPORT_SIZE - at, "%10s : %8u / %8u (%6.2f%%)\r\n", "TOTAL",
                    static_cast<unsigned>(used), static_cast<unsigned>(limit),
                    limit == 0 ? 0.0 : used * 100.0 / limit));
  return out;
}

// ---- 591 ---------------------------------------------------------------------------

void ListInTask(void*) {
  FsDirCursor c;
  if (fs_DirOpen(&c, g_slot.name) != FS_OK) {
    g_slot.busy = false;
    Reply(FS_CONSOLE_FILE_REPLY, "Listing failed", true);
    return;
  }
  char text[FS_CONSOLE_LIST_MAX + 1] = {};
  size_t at = 0;
  FsDirEntry e;
  while (fs_DirNext(&c, &e)) {
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%8u %s\r\n", static_cast<unsigned>(e.size), e.name);
    if (n <= 0 || at + static_cast<size_t>(n) > FS_CONSOLE_LIST_MAX) break;
    std::memcpy(text + at, line, static_cast<size_t>(n));
    at += static_cast<size_t>(n);
  }
  fs_DirClose(&c);
  g_slot.busy = false;
  Reply(FS_CONSOLE_FILE_REPLY, text, true);
}

void CatTimer();

// One "cat" chunk from the handle's position. The file may have been shrunk
// or deleted since the last chunk ("rm", over-the-air programming): a chunk
// is read only while the entry still holds the file, clamped to its size.
void CatInTask(void*) {
  uint8_t bytes[FS_CONSOLE_CAT_TEXT];
  const uint32_t max = g_slot.hex ? FS_CONSOLE_CAT_HEX : FS_CONSOLE_CAT_TEXT;
  uint32_t got = 0;
  const uint32_t pos = fs_Tell(g_slot.file);
  if (!fs_ReadChecked(g_slot.file, pos, max, bytes, &got)) got = 0;
  fs_Seek(g_slot.file, pos + got);
  char text[2 * FS_CONSOLE_CAT_HEX + 1] = {};
  for (uint32_t i = 0; i < got; i++) {
    if (g_slot.hex) {
      std::snprintf(text + 2 * i, 3, "%02X", bytes[i]);
    } else {
      text[i] = static_cast<char>(bytes[i]);
    }
  }
  uint32_t left = 0;
  if (got != 0) {
    uint8_t probe;
    if (!fs_ReadChecked(g_slot.file, pos + got, 1, &probe, &left)) left = 0;
  }
  if (left != 0) {
    Reply(FS_CONSOLE_FILE_REPLY, text, false);
    if (g_slot.timer == nullptr) g_slot.timer = sys_TimerCreateFn(&CatTimer);
    sys_TimerStart(g_slot.timer, FS_CONSOLE_CAT_MS);
    return;
  }
  Reply(FS_CONSOLE_FILE_REPLY, text, true);
  if (g_slot.timer != nullptr) sys_TimerDelete(&g_slot.timer);
  g_slot.timer = nullptr;
  Release();
}

void CatTimer() { sys_PostCallNoArgs(TASK_FILESYSTEM, CatInTask); }

void OnDeleted(uint32_t status, FsRequest*, void*) {
  g_rm_busy = false;
  Reply(FS_CONSOLE_FILE_REPLY, status == FS_OK ? "File deleted" : "Delete failed", true);
}

void OnAllocated(uint32_t status, FsFile* file, FsRequest*, void*) {
  if (file != nullptr) fs_Close(&file);
  g_slot.busy = false;
  Reply(FS_CONSOLE_FILE_REPLY, status == FS_OK ? "File allocated" : "Allocation failed", true);
}

// "%u": digits only, no sign, no overflow.
bool ParseSize(const char* text, uint32_t* out) {
  if (text == nullptr || text[0] == '\0') return false;
  uint64_t v = 0;
  for (const char* p = text; *p != '\0'; p++) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + static_cast<uint32_t>(*p - '0');
    if (v > 0xFFFFFFFFu) return false;
  }
  *out = static_cast<uint32_t>(v);
  return true;
}

char* Refuse(uint32_t* status) {
  *status = FS_CONSOLE_REFUSED;
  return nullptr;
}

}  // namespace

char* fs_ConsoleInfo(const char* argument, uint8_t* done, uint32_t* status) {
  *done = 1;
  *status = 0;
  if (argument == nullptr || argument[0] == '\0') return Report();
  if (std::strcmp(argument, "eraseOnMount") != 0 || g_erase_busy) return Refuse(status);
  g_erase = {};
  g_erase.done = OnErased;
  if (fs_RequestInvalidate(&g_erase) != FS_OK) {
    Reply(FS_CONSOLE_INFO_REPLY, "erase failed", true);
    return nullptr;
  }
  g_erase_busy = true;
  *done = 0;
  return nullptr;
}

char* fs_ConsoleFile(const char* word, const char* arg1, const char* arg2, uint8_t* done, uint32_t* status) {
  *done = 1;
  *status = 0;
  if (word == nullptr || word[0] == '\0') return HeapText(kHelp);
  const bool ls = std::strcmp(word, "ls") == 0;
  const bool cat = std::strcmp(word, "cat") == 0;
  const bool rm = std::strcmp(word, "rm") == 0;
  const bool alloc = std::strcmp(word, "alloc") == 0;
  if (!ls && !cat && !rm && !alloc) return Refuse(status);
  if (arg1 == nullptr || (alloc && arg2 == nullptr)) return Refuse(status);
  if (rm) {
    // Its request is in use until the call-back.
    if (g_rm_busy) return Refuse(status);
    g_rm = {};
    static char rm_name[FS_NAME_SIZE + 1];
    CopyName(rm_name, arg1);
    g_rm.path = rm_name;
    g_rm.done = OnDeleted;
    if (fs_RequestDelete(&g_rm) != FS_OK) return HeapText("Delete failed");
    g_rm_busy = true;
    *done = 0;
    return nullptr;
  }
  // A second listing, print or allocation while one is pending is refused;
  // the pending one keeps its slot.
  if (g_slot.busy) return Refuse(status);
  if (alloc) {
    uint32_t size = 0;
    if (!ParseSize(arg2, &size)) return HeapText("error parsing command");
    CopyName(g_slot.name, arg1);
    g_slot.request = {};
    g_slot.request.path = g_slot.name;
    g_slot.request.reserve = size;
    g_slot.request.create_done = OnAllocated;
    if (fs_RequestCreate(&g_slot.request) != FS_OK) return HeapText("Allocation failed");
    g_slot.busy = true;
    *done = 0;
    return nullptr;
  }
  if (ls) {
    CopyName(g_slot.name, arg1);
    g_slot.busy = true;
    sys_PostCallNoArgs(TASK_FILESYSTEM, ListInTask);
    *done = 0;
    return nullptr;
  }
  char name[FS_NAME_SIZE + 1];
  CopyName(name, arg1);
  FsFile* f = nullptr;
  if (fs_Open(&f, name) != FS_OK) return HeapText("Error: file not found");
  g_slot.busy = true;
  g_slot.file = f;
  g_slot.hex = arg2 != nullptr && arg2[0] == 'b';
  sys_PostCallNoArgs(TASK_FILESYSTEM, CatInTask);
  *done = 0;
  return nullptr;
}

void fs_ConsoleTestCapture(void (*sink)(ConsoleReplyMessage* message)) {
  g_sink = sink != nullptr ? sink : cctm_ReplySend;
  g_slot.busy = false;
  g_slot.file = nullptr;
  g_slot.timer = nullptr;
  g_rm_busy = false;
  g_erase_busy = false;
}
