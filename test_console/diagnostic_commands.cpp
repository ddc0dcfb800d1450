// Diagnostic command and console reports; see diagnostic_commands.h.
#include "test_console/diagnostic_commands.h"

#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/time_base.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "storage/flash_fs.h"
#include "test_console/command_tables.h"
#include "test_console/log_storage_commands.h"

namespace {

constexpr uint32_t kPart = 340;
constexpr uint32_t kReportLine = 128;
constexpr uint32_t kTextReportSize = 168;
constexpr uint32_t kNumberReportSize = 20;
constexpr uint32_t kTimingPasses = 1000;

constexpr char kHelp[] =
    "\r204 args...\r"
    "6 - Dump assert event journal\r"
    "7 - Index out of bounds\r"
    "8 - Enter infinite loop to test watchdog\r"
    "9 - Block interrupts and loop to test hardware watchdog\r"
    "10 - Load at watchpoint\r"
    "13 - Store at watchpoint\r"
    "14 - Force a data access exception\r"
    "15 - Invoke error report\r"
    "16 - Generate many event journal events\r"
    "17 - Generate a single sampling profile point\r"
    "18 - Generate a profile point into isrProfHash\r"
    "19 - Dump sampling profile as JSON\r"
    "20 - Reformat Generic Sampling Table\r"
    "21 - Sampling all threads\r"
    "22 - Reformat Threads Sampling Table\r"
    "23 - Dump Siggen-Free Sampling Profile as Json\r"
    "24 - Test reading from NULL\r"
    "25 - Test writing to NULL\r"
    "50 - Dump logging File\r"
    "51 - Delete logging File\r";
static_assert(sizeof kHelp - 1 == CCTM_DIAG_HELP_LENGTH);

ConsoleLongTextCursor g_help;
uint32_t g_journal_cursor;
uint32_t g_file_offset;
FsRequest g_file_erase;

uint32_t Id204() { return cctm_IdOfNumber(204); }

bool Entry(const ConsoleCommand* c, const ConsoleReply* reply) {
  return cctm_HandlerEntry(c, reply, Id204(), CCTM_LOG_DIAG_ENTRY);
}

void SendText(uint32_t id, const char* text) {
  ConsoleReplyMessage* m = cctm_ReplyCreate(id);
  if (m == nullptr) {
    log_Error(CCTM_LOG_DIAG_REPLY, HAL_HERE(), id, 0);
    return;
  }
  if (text != nullptr) cctm_TextSet(&m->body.value, text);
  cctm_ReplySend(m);
}

// The fault injections raise the processor's data-access trap on the
// calling task, as a load or store the memory map leaves unanswered does:
// the crash trap records it and restarts the radio.
[[noreturn]] __attribute__((noinline)) void DataAccessTrap(uint32_t address) {
  KernTrapFrame frame{};
  frame.tt = CCTM_DATA_ACCESS_TRAP;
  frame.pc = hal_CodeAddr32(reinterpret_cast<const void*>(&DataAccessTrap));
  frame.g[1] = address;
  kern_RaiseTrap(SYS_CRASH_TRAP_FIRST, &frame);
  SYS_FATAL(CCTM_DATA_ACCESS_TRAP, address);  // the crash trap does not come back
}

// The task loops on, relaxing to the kernel but answering nothing: the
// task watchdog's probe stays pending.
[[noreturn]] void EndlessLoop() {
  for (;;) hal_CpuRelax();
}

// Nothing preempts the loop and no tick kicks the watchdog.
[[noreturn]] void MaskedLoop() {
  (void)kern_InterruptDisable();
  for (;;) hal_CpuRelax();
}

void ContinueJournal(ConsoleReply* body, void*) {
  char text[kPart + 1];
  const int done = log_PrintJson(text, sizeof text, &g_journal_cursor);
  cctm_TextSet(&body->value, text);
  if (done == 0) cctm_ReplySetContinuation(body, ContinueJournal, nullptr);
}

void ContinueFile(ConsoleReply* body, void*) {
  FsFile* f = nullptr;
  if (fs_Open(&f, CCTM_EVENT_LOG_FILE) != FS_OK) return;
  const uint32_t size = fs_GetSize(f);
  if (g_file_offset > size) g_file_offset = size;
  const uint32_t left = size - g_file_offset;
  const uint32_t n = left < kPart ? left : kPart;
  char text[kPart + 1];
  const uint32_t r = n == 0 ? FS_OK : fs_Read(f, g_file_offset, n, text);
  fs_Close(&f);
  if (r != FS_OK) {
    // A damaged file ends the printout; it never stops the radio.
    log_Error(CCTM_LOG_DIAG_FILE_READ, HAL_HERE(), g_file_offset, n);
    return;
  }
  text[n] = '\0';
  // The part is text: a zero byte inside the file ends what is shown of it.
  cctm_TextSet(&body->value, text);
  if (left > kPart) {
    g_file_offset += n;
    cctm_ReplySetContinuation(body, ContinueFile, nullptr);
  }
}

void FileErased(uint32_t status, FsRequest*, void*) {
  SendText(Id204(), status == FS_OK ? "will erase on reboot" : "erase failed");
}

void EraseFile(ConsoleReply* reply) {
  g_file_erase = {};
  g_file_erase.path = CCTM_EVENT_LOG_FILE;
  g_file_erase.done = FileErased;
  if (fs_RequestDelete(&g_file_erase) != FS_OK) return cctm_TextSet(&reply->value, "ERASE FAIL");
  reply->final = 0;
}

void TimingTest(ConsoleReply* reply) {
  const uint64_t start = sys_NowUs();
  const auto self = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(reply));
  for (uint32_t pass = 0; pass < kTimingPasses; pass++) {
    if (pass % 2 == 1) {
      log_Error(CCTM_LOG_DIAG_TIMING_ODD, HAL_HERE(), 0, 0);
    } else if (pass % 3 != 0) {
      log_Error(CCTM_LOG_DIAG_TIMING_EVEN, HAL_HERE(), pass, self);
    }
  }
  const uint64_t stop = sys_NowUs();
  const auto lo_start = static_cast<uint32_t>(start);
  const auto lo_stop = static_cast<uint32_t>(stop);
  cctm_TextFormat(&reply->value,
                  "Start Tick Count(us): %lu\r\nStop Tick Count(us): %lu\r\nTotal Tick Count(us): %lu\r\n"
                  "Average Time per Assert log(us): %lu",
                  static_cast<unsigned long>(lo_start), static_cast<unsigned long>(lo_stop),
                  static_cast<unsigned long>(lo_stop - lo_start),
                  static_cast<unsigned long>((stop - start) / kTimingPasses));
}

// A text field of a report: at most size bytes, ended at its first zero.
void FieldText(const uint8_t* field, uint32_t size, char* out) {
  uint32_t n = 0;
  while (n < size && field[n] != 0) n++;
  std::memcpy(out, field, n);
  out[n] = '\0';
}

bool SizeOk(const TaskMessage* m, uint32_t size) {
  if (m->size >= size) return true;
  log_Error(CCTM_LOG_DIAG_REPORT_SIZE, HAL_HERE(), m->id, m->size);
  return false;
}

// The empty, not final part after a non-final text report: it prints nothing.
void TextReportTail(ConsoleReply* body, void*) { body->final = 0; }

}  // namespace

void cctm_Cmd204(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply)) return;
  if (cctm_IntParamCount(c) != 1) return cctm_DumpPartFill(reply, 0);
  switch (cctm_IntListGet(&c->params, 0)) {
    case 6:
      g_journal_cursor = 0;
      return ContinueJournal(reply, nullptr);
    case 7: DataAccessTrap(0xFFFFFFF0u);
    case 8: EndlessLoop();
    case 9: MaskedLoop();
    case 10:
    case 13:
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23: return;
    case 14: DataAccessTrap(0xE0000000u);
    case 15: SYS_FATAL(Id204(), 15);
    case 16: return TimingTest(reply);
    case 24: DataAccessTrap(0);
    case 25: DataAccessTrap(0);
    case 50:
      g_file_offset = 0;
      return ContinueFile(reply, nullptr);
    case 51: return EraseFile(reply);
    default:
      g_help = {kHelp, 0, CCTM_DIAG_HELP_LENGTH, 0};
      return cctm_ContinueLongText(reply, &g_help);
  }
}

void cctm_PrintErrorDumpReply(TaskMessage* m) {
  if (!SizeOk(m, CCTM_SYSERR_SIZE)) return;
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  const uint32_t code = sys_GetBe32(b + 12);
  if (code == 0) {
    cctm_PrintText(CCTM_REPORT_ID, "CH: No System Errors Dumped");
  } else {
    char file[33];
    char task[17];
    FieldText(b + 16, 32, file);
    FieldText(b + 60, 16, task);
    char line[kReportLine];
    cctm_PrintText(CCTM_REPORT_ID, "CH: System Error Dump");
    std::snprintf(line, sizeof line, "System Error:  0x%08lX", static_cast<unsigned long>(code));
    cctm_PrintText(CCTM_REPORT_ID, line);
    std::snprintf(line, sizeof line, " - in File:    %s", file);
    cctm_PrintText(CCTM_REPORT_ID, line);
    std::snprintf(line, sizeof line, " - in Line:    %ld", static_cast<long>(sys_GetBe16(b + 56)));
    cctm_PrintText(CCTM_REPORT_ID, line);
    std::snprintf(line, sizeof line, " - aux. Info:  0x%08lX 0x%08lX", static_cast<unsigned long>(sys_GetBe32(b + 48)),
                  static_cast<unsigned long>(sys_GetBe32(b + 52)));
    cctm_PrintText(CCTM_REPORT_ID, line);
    std::snprintf(line, sizeof line, "ActiveTask Id: %ld %s", static_cast<long>(b[58]), task);
    cctm_PrintText(CCTM_REPORT_ID, line);
  }
  SendText(CCTM_REPORT_ID, nullptr);
}

void cctm_TextReport(TaskMessage* m) {
  if (!SizeOk(m, kTextReportSize)) return;
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  char text[kTextReportSize - 16 + 1];
  FieldText(b + 16, kTextReportSize - 16 - 1, text);
  ConsoleReplyMessage* r = cctm_ReplyCreate(CCTM_REPORT_ID);
  if (r == nullptr) {
    log_Error(CCTM_LOG_DIAG_REPLY, HAL_HERE(), CCTM_REPORT_ID, 0);
    return;
  }
  cctm_TextSet(&r->body.value, text);
  if (b[12] == 0) cctm_ReplySetContinuation(&r->body, TextReportTail, nullptr);
  cctm_ReplySend(r);
}

void cctm_ReplyIntList(TaskMessage* m) {
  if (!SizeOk(m, kNumberReportSize)) return;
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  ConsoleReplyMessage* r = cctm_ReplyCreate(CCTM_NUMBER_REPORT_ID);
  if (r == nullptr) {
    log_Error(CCTM_LOG_DIAG_REPLY, HAL_HERE(), CCTM_NUMBER_REPORT_ID, 0);
    return;
  }
  cctm_ValueInit(&r->body.value, sidata_FLAVOUR_INT_32S);
  cctm_IntListAppend(&r->body.value, static_cast<int32_t>(sys_GetBe32(b + 12) & 0xFF));
  cctm_ReplySend(r);
}
