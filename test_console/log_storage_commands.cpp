// Log and storage console commands; see log_storage_commands.h.
#include "test_console/log_storage_commands.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "core/time_base.h"
#include "drivers/rtc.h"
#include "drivers/structured_log.h"
#include "platform/hal/hal.h"
#include "storage/error_dump_file.h"
#include "storage/flash_fs.h"
#include "storage/fs_console.h"
#include "storage/nv_store.h"
#include "test_console/command_tables.h"

namespace {

constexpr uint32_t kStatusBad = 3;
constexpr uint32_t kStatusRefused = 4;
constexpr uint32_t kStackLine = 100;
constexpr char kLogPrefix[] = "SMLOG/";

struct LogClient {
  uint32_t id;
  const char* name;
};
constexpr LogClient kClients[] = {{7, "DIAGNOSTICS"},   {5, "KEY_PRESS"},   {6, "LOCATION"},
                                  {0, "P25_TRUNK_QOS"}, {4, "PACKET_DATA"}, {3, "TEST"}};

enum : int32_t { kAutoOn, kAutoOff, kStatus, kClientAuto, kLs, kRm, kCat };
constexpr const char* kSubCommands[] = {"autostarton", "autostartoff", "status", "setclientautostart",
                                        "ls",          "rm",           "cat",    nullptr};

StackMeasureRecord* g_stack_table;
uint32_t g_stack_count;
NvWaiter g_erase_waiter;

bool Entry(const ConsoleCommand* c, const ConsoleReply* reply, uint16_t number) {
  return cctm_HandlerEntry(c, reply, cctm_IdOfNumber(number), CCTM_LOG_LOGSTORE_ENTRY);
}

// The token, or null (also for a value that is no command line).
const char* Token(const ConsoleCommand* c, uint32_t i) {
  if (cctm_ValueKind(&c->params) != sidata_FLAVOUR_COMMAND_LINE) return nullptr;
  return cctm_TokenGet(&c->params, i);
}

// A printed line of at most 44 characters.
__attribute__((format(printf, 2, 3))) void PrintLine(uint32_t id, const char* format, ...) {
  char line[CCTM_PRINT_LINE_MAX + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  cctm_PrintText(id, line);
}

// The storage console's answer: its status, its text (a heap block, cut to
// what a reply holds) and, when replies follow from the file system, no
// prompt yet.
void StorageAnswer(ConsoleReply* reply, char* text, uint8_t done, uint32_t status) {
  if (status != 0) reply->status = status;
  if (text != nullptr) {
    uint16_t copied = 0;
    (void)cctm_TextTrySet(&reply->value, text, &copied);
    sys_Free(text);
  }
  if (done == 0) reply->final = 0;
}

void StorageFile(ConsoleReply* reply, const char* word, const char* a1, const char* a2) {
  uint8_t done = 1;
  uint32_t status = 0;
  char* text = fs_ConsoleFile(word, a1, a2, &done, &status);
  StorageAnswer(reply, text, done, status);
}

int32_t ClientIndex(const char* token) {
  if (token == nullptr || token[0] == '\0' || std::strlen(token) > 9) return -1;
  uint32_t id = 0;
  for (const char* p = token; *p != '\0'; p++) {
    if (*p < '0' || *p > '9') return -1;
    id = id * 10 + static_cast<uint32_t>(*p - '0');
  }
  for (uint32_t i = 0; i < sizeof kClients / sizeof kClients[0]; i++) {
    if (kClients[i].id == id) return static_cast<int32_t>(i);
  }
  return -1;
}

void ClientAutoStart(const ConsoleCommand* c, uint32_t id) {
  const char* client = Token(c, 1);
  const char* flag = Token(c, 2);
  if (client == nullptr || flag == nullptr) return PrintLine(id, "Missing parameters");
  const bool on = std::strcmp(flag, "E") == 0;
  if (!on && std::strcmp(flag, "D") != 0) return PrintLine(id, "Invalid param %s", flag);
  const int32_t i = ClientIndex(client);
  if (i < 0) return PrintLine(id, "Invalid Client ID");
  log_SmlogSetLogEnabled(kClients[i].id, on ? 1 : 0);
  PrintLine(id, "%s %s Client", on ? "Enabled" : "Disabled", kClients[i].name);
}

void Status(ConsoleReply* reply, uint32_t id) {
  PrintLine(id, "Log Engine Auto-Start: %s", log_SmlogGlobalEnabled() != 0 ? "Enabled" : "Disabled");
  for (const LogClient& k : kClients) {
    PrintLine(id, " %d\t%s\t%s", static_cast<int>(k.id), log_SmlogIsLogEnabled(k.id) != 0 ? "E" : "D", k.name);
  }
  cctm_TextSet(&reply->value, "End of list");
}

bool IsLogFile(const char* name) {
  return name != nullptr && std::strncmp(name, kLogPrefix, sizeof kLogPrefix - 1) == 0;
}

// Dump printout cursor: the offset of the next part.
uint32_t g_dump_offset;

void ContinueDump(ConsoleReply* body, void*) { cctm_DumpPartFill(body, g_dump_offset); }

void SendDumpFromStart(void*) {
  ConsoleReplyMessage* m = cctm_ReplyCreate(cctm_IdOfNumber(203));
  if (m == nullptr) {
    log_Error(CCTM_LOG_LOGSTORE_REPLY, HAL_HERE(), cctm_IdOfNumber(203), 0);
    return;
  }
  cctm_DumpPartFill(&m->body, 0);
  cctm_ReplySend(m);
}

// FILESYSTEM task: the dump is gone; the printout runs on PERS.
void DumpErased() { sys_PostCallNoArgs(TASK_PERS, SendDumpFromStart); }

void EraseCommitted(NvWaiter*, void*, uint32_t, uint32_t, uint32_t) {
  ConsoleReplyMessage* m = cctm_ReplyCreate(cctm_IdOfNumber(205));
  if (m == nullptr) {
    log_Error(CCTM_LOG_LOGSTORE_REPLY, HAL_HERE(), cctm_IdOfNumber(205), 0);
    return;
  }
  cctm_TextSet(&m->body.value, "Erase done");
  cctm_ReplySend(m);
}

void PrintStackTable(uint32_t id) {
  if (g_stack_table == nullptr || g_stack_count == 0) {
    cctm_PrintText(id, "Stack/Heap Measurement Statistics aren't compiled in.");
    return;
  }
  for (uint32_t i = 0; i < g_stack_count; i++) {
    char line[kStackLine];
    cctm_StackLineFormat(&g_stack_table[i], line, sizeof line);
    cctm_PrintText(id, line);
  }
}

}  // namespace

void cctm_DumpPartFill(ConsoleReply* reply, uint32_t offset) {
  char text[CCTM_DUMP_PART + 1];
  const uint32_t n = log_ErrorDumpRead(text, offset, sizeof text);
  cctm_TextSet(&reply->value, text);
  if (n == CCTM_DUMP_PART) {
    g_dump_offset = offset + n;
    cctm_ReplySetContinuation(reply, ContinueDump, nullptr);
  }
}

void cctm_StackTableSet(StackMeasureRecord* records, uint32_t count) {
  g_stack_table = records;
  g_stack_count = records == nullptr ? 0 : count;
}

void cctm_StackLineFormat(const StackMeasureRecord* r, char* out, uint32_t size) {
  const uint32_t percent =
      r->size == 0 ? 0 : static_cast<uint32_t>((uint64_t{r->used} + r->size / 200) * 100 / r->size);
  std::snprintf(out, size, "Id: %d, %05d / %05d bytes (%02d%%) %-.10s", static_cast<int>(r->id),
                static_cast<int>(r->used), static_cast<int>(r->size), static_cast<int>(percent),
                r->name != nullptr ? r->name : "----");
}

void cctm_Cmd595(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 595)) return;
  const uint32_t id = cctm_IdOfNumber(595);
  if (Token(c, 0) == nullptr) {
    char text[256];
    int n = std::snprintf(text, sizeof text, "SysMan Event Logging Commands:\n ");
    for (uint32_t i = 0; kSubCommands[i] != nullptr; i++) {
      n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "  %s", kSubCommands[i]);
    }
    std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "\n");
    cctm_TextSet(&reply->value, text);
    return;
  }
  switch (cctm_TokenMatch(&c->params, kSubCommands)) {
    case kAutoOn:
      log_SmlogSetGlobalEnabled(1);
      return cctm_TextSet(&reply->value, "Logging is now Enabled (in user mode only)");
    case kAutoOff:
      log_SmlogSetGlobalEnabled(0);
      return cctm_TextSet(&reply->value, "Logging is now Disabled");
    case kStatus: return Status(reply, id);
    case kClientAuto: return ClientAutoStart(c, id);
    case kLs: return StorageFile(reply, "ls", kLogPrefix, nullptr);
    case kRm:
    case kCat:
      if (!IsLogFile(Token(c, 1))) break;
      return StorageFile(reply, Token(c, 0), Token(c, 1), Token(c, 2));
    default: break;
  }
  reply->status = kStatusBad;
}

void cctm_Cmd590(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 590)) return;
  uint8_t done = 1;
  uint32_t status = 0;
  char* text = fs_ConsoleInfo(Token(c, 0), &done, &status);
  if (text == nullptr && done != 0 && status == 0) return cctm_TextSet(&reply->value, "No file system mounted");
  StorageAnswer(reply, text, done, status);
}

void cctm_Cmd591(ConsoleCommand* c, ConsoleReply* reply) {
  if (Entry(c, reply, 591)) StorageFile(reply, Token(c, 0), Token(c, 1), Token(c, 2));
}

void cctm_Cmd203(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 203)) return;
  if (cctm_IntParamCount(c) != 1 || cctm_IntListInRange(&c->params, 0, 0, 2) == 0) {
    reply->status = kStatusBad;
    return;
  }
  const int32_t v = cctm_IntListGet(&c->params, 0);
  if (v != 0) {
    log_Format();
    const int32_t seconds = io_RtcGetTime(nullptr);
    if (seconds != -1) log_TimeReference(sys_NowUs(), static_cast<uint32_t>(seconds));
  }
  if (v == 1) return;
  // A refused deletion (the file system not mounted) answers instead of
  // stopping the radio.
  if (log_ErrorDumpEraseRequest(DumpErased) != FS_OK) {
    reply->status = kStatusRefused;
    return;
  }
  reply->final = 0;
}

void cctm_Cmd205(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 205)) return;
  if (!nv_BeginUpdate()) {
    reply->status = kStatusRefused;
    return;
  }
  cctm_TextSet(&reply->value, "Erasing");
  reply->final = 0;
  nv_ResetAll();
  g_erase_waiter = {nullptr, nullptr, EraseCommitted};
  nv_EndUpdate(&g_erase_waiter);
}

void cctm_Cmd206(ConsoleCommand* c, ConsoleReply* reply) {
  if (Entry(c, reply, 206)) PrintStackTable(cctm_IdOfNumber(206));
}

void cctm_Cmd207(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 207)) return;
  for (uint32_t i = 0; i < g_stack_count; i++) g_stack_table[i].used = 0;
  PrintStackTable(cctm_IdOfNumber(207));
}
