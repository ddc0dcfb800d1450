#include "otap/patch_script.h"

#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/state_machine.h"
#include "core/task.h"
#include "core/upcalls.h"
#include "drivers/dev_object.h"
#include "drivers/serial_port_manager.h"
#include "otap/manifest.h"
#include "otap/otap_entity.h"
#include "otap/otap_log.h"
#include "otap/patch_script_test_hooks.h"
#include "platform/hal/hal.h"
#include "prog/prog_protocol.h"
#include "storage/nv_store.h"

namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kDle = 0x10;
constexpr uint8_t kPrompt = '>';
constexpr uint8_t kOwnPort = 3;
constexpr uint8_t kEnginePort = 4;
constexpr uint32_t kDatabaseFileType = 1;

// Fatal stop codes (info1).
enum : uint32_t {
  kFatalSequenceBusy = 1,
  kFatalScriptBusy = 2,
  kFatalEmptyScript = 3,
  kFatalNvSession = 4,
};

// ---- Sequencer table ----------------------------------------------------------

enum : uint32_t { PATCH_DONE, PATCH_SYNC, PATCH_SEND };
enum : uint32_t { PATCH_EV_FINISH, PATCH_EV_NEXT, PATCH_EV_PROMPT };
constexpr uint32_t PATCH_STATES = 3;
constexpr uint32_t PATCH_EVENTS = 3;

constexpr int32_t kFatal = static_cast<int32_t>(PATCH_STATES) + 3;
constexpr int32_t kCells[PATCH_STATES * PATCH_EVENTS] = {
    // FINISH     NEXT        PROMPT
    kFatal,     kFatal,     PATCH_SYNC,  // PATCH_DONE
    PATCH_DONE, PATCH_SEND, PATCH_SYNC,  // PATCH_SYNC
    PATCH_DONE, PATCH_SEND, PATCH_SEND,  // PATCH_SEND
};
static_assert(sizeof kCells / sizeof kCells[0] == PATCH_STATES * PATCH_EVENTS);

void EnterDone();
void EnterSync();
void EnterSend();
constexpr SmEntryFn kEntries[PATCH_STATES] = {EnterDone, EnterSync, EnterSend};
constexpr SmCellDef kMachine = {PATCH_STATES, PATCH_EVENTS, kCells, kEntries, 0, 0};

// ---- State ---------------------------------------------------------------------

struct Sequence {
  bool active;
  PatchList* list;
  PatchListEntry* entry;
  FsFile* file;
  OtapPatchDone done;
  NvWaiter waiter;
};

struct Runner {
  FsFile* script;
  uint32_t end;  // file offset after the script
  uint8_t line[OTAP_PATCH_BUFFER];
  uint16_t line_length;
  IoDevice* device;  // port 3's, while attached
  uint8_t send[OTAP_PATCH_BUFFER];
  uint16_t send_length;
  uint8_t reply[OTAP_PATCH_BUFFER];
  uint16_t reply_length;
  uint8_t dle_pending;
  uint8_t awaiting;
  uint8_t running;
  uint32_t result;  // 0 while all is well
  uint32_t step_result;  // of the current sequencer step: 1 passed, 2 failed, 0 not finished
  uint32_t generation;   // bumped at every script start, so a late short-write report is dropped
  OtapPatchDone done;
  OtapSideLog log;
};

Sequence g_seq;
Runner g_run;
SmCellMachine g_machine;

void Raise(uint32_t event) { sm_CellDispatch(&g_machine, kMachine, event); }

// ---- Patch log -----------------------------------------------------------------

void LogSent(const uint8_t* line, uint16_t length) {
  char hex[OTAP_PATCH_LOG_HEX_BYTES * 2 + 1] = {};
  static const char kDigits[] = "0123456789ABCDEF";
  const uint16_t shown = length < OTAP_PATCH_LOG_HEX_BYTES ? length : OTAP_PATCH_LOG_HEX_BYTES;
  for (uint16_t i = 0; i < shown; i++) {
    hex[i * 2] = kDigits[line[i] >> 4];
    hex[i * 2 + 1] = kDigits[line[i] & 0xF];
  }
  otap_SideLog(&g_run.log, 0, ">%s%s", hex, length > OTAP_PATCH_LOG_HEX_BYTES ? "..." : "");
}

// ---- Sending -------------------------------------------------------------------

void ShortWriteCall(void* args);

// Runs when the system is idle (possibly on another task): one write of the
// whole line; a pipe that takes less reports back to FS_CLIENT.
void WriteWhenIdle(void* arg) {
  const auto generation = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
  IoDevice* d = g_run.device;
  if (d == nullptr) {
    log_Error(OTAP_LOG_PATCH_SEND, HAL_HERE(), 0, g_run.send_length);
    return;
  }
  const uint16_t written = io_DevWrite(d, g_run.send, g_run.send_length);
  if (written != g_run.send_length) {
    log_Error(OTAP_LOG_PATCH_SEND, HAL_HERE(), written, g_run.send_length);
    sys_PostValue(TASK_FS_CLIENT, ShortWriteCall, generation);
  }
}

void Send(const uint8_t* data, uint16_t length) {
  std::memcpy(g_run.send, data, length);
  g_run.send_length = length;
  sys_RunWhenIdle(WriteWhenIdle, reinterpret_cast<void*>(static_cast<uintptr_t>(g_run.generation)));
}

// ---- Replies -------------------------------------------------------------------

// 0 when the reply passes, else its code.
uint32_t CheckReply() {
  if (g_run.device == nullptr) log_Error(OTAP_LOG_PATCH_CHECK_NONE, HAL_HERE(), g_run.reply_length, 0);
  return otap_PatchReplyCode(g_run.send, g_run.send_length, g_run.reply, g_run.reply_length);
}

// Checks the reply; a failure keeps its code as the script's result.
bool ReplyPasses() {
  const uint32_t code = CheckReply();
  if (code == 0) return true;
  g_run.result = code;
  return false;
}

void ClearReply() {
  g_run.reply_length = 0;
  g_run.awaiting = 0;
}

// ---- Reading lines --------------------------------------------------------------

enum class LineRead { kLine, kNone, kTooLong };

LineRead ReadLine() {
  std::memset(g_run.line, 0, sizeof g_run.line);
  g_run.line_length = 0;
  FsFile* f = g_run.script;
  const uint32_t at = fs_Tell(f);
  const uint32_t size = fs_GetSize(f);
  if (at >= g_run.end || at >= size) return LineRead::kNone;
  uint32_t n = g_run.end - at;
  if (n > size - at) n = size - at;
  if (n > OTAP_PATCH_BUFFER) n = OTAP_PATCH_BUFFER;
  if (fs_Read(f, at, n, g_run.line) != FS_OK) return LineRead::kNone;
  uint32_t dles = 0;
  uint32_t length = 0;
  for (uint32_t i = 0; i < n; i++) {
    if (g_run.line[i] == kCr && dles % 2 == 0) {
      length = i + 1;
      break;
    }
    dles = g_run.line[i] == kDle ? dles + 1 : 0;
  }
  if (length == 0) {
    if (at + n < g_run.end && at + n < size) {
      // More script follows: the line does not fit the line buffer.
      log_Error(OTAP_LOG_PATCH_LINE_LONG, HAL_HERE(), at, g_run.end);
      return LineRead::kTooLong;
    }
    log_Error(OTAP_LOG_PATCH_LINE_UNENDED, HAL_HERE(), at, g_run.end);
    length = n;
  }
  std::memset(g_run.line + length, 0, sizeof g_run.line - length);
  g_run.line_length = static_cast<uint16_t>(length);
  fs_Seek(f, at + length);
  return LineRead::kLine;
}

// ---- Sequencer entries ------------------------------------------------------------

void EnterDone() {
  g_run.step_result = ReplyPasses() ? 1 : 2;
  ClearReply();
}

void EnterSync() {
  if (g_run.awaiting != 0) {
    ClearReply();
    return Raise(PATCH_EV_NEXT);
  }
  if (g_run.device != nullptr) (void)io_DevDiscardRx(g_run.device);
  const uint8_t cr = kCr;
  Send(&cr, 1);
  g_run.awaiting = 1;
}

void EnterSend() {
  if (g_run.awaiting != 0) {
    if (!ReplyPasses()) return Raise(PATCH_EV_FINISH);
    ClearReply();
    return Raise(PATCH_EV_NEXT);
  }
  LineRead read;
  do {
    read = ReadLine();
  } while (read == LineRead::kLine && g_run.line[0] == kCr);
  if (read == LineRead::kNone) return Raise(PATCH_EV_FINISH);
  if (read == LineRead::kTooLong || (g_run.line[0] & 0x80) == 0) {
    g_run.result = OTAP_PATCH_FORMAT;
    return Raise(PATCH_EV_FINISH);
  }
  Send(g_run.line, g_run.line_length);
  LogSent(g_run.line, g_run.line_length);
  g_run.awaiting = 1;
}

// ---- Script end ------------------------------------------------------------------

void ScriptEnd() {
  g_run.running = 0;
  otap_SideLog(&g_run.log, 1, "END(%d)", static_cast<int>(g_run.result));
  otap_SideLogClose(&g_run.log);
  io_PortPostEvent(kEnginePort);
  io_PortPostEvent(kOwnPort);
  g_run.script = nullptr;
  const OtapPatchDone done = g_run.done;
  g_run.done = nullptr;
  done(g_run.result);
}

void ShortWriteCall(void* args) {
  if (g_run.running == 0 || sys_ValueOf<uint32_t>(args) != g_run.generation) return;
  g_run.result = OTAP_PATCH_ANSWER;
  ScriptEnd();
}

void OnPrompt() {
  if (g_run.running != 0) {
    g_run.step_result = 0;
    if (!sm_CellStarted(&g_machine)) {
      sm_CellStart(&g_machine, kMachine);  // PATCH_DONE's first entry: its result is discarded
      g_run.step_result = 0;
    }
    Raise(PATCH_EV_PROMPT);
    if (g_run.step_result == 0) return;
  }
  ScriptEnd();
}

// ---- Ports -----------------------------------------------------------------------

void RxNotify(uint32_t) { sys_PostCallNoArgs(TASK_FS_CLIENT, otap_PatchScriptOnReceive); }

// Port manager's task.
uint32_t Attach(IoDevice* device, PortBridge*, IoDevice*, IoDevice*) {
  if (device == nullptr) {
    log_Error(OTAP_LOG_PATCH_ATTACH_NONE, HAL_HERE(), 0, 0);
    return 0;
  }
  if (g_run.device != nullptr) log_Error(OTAP_LOG_PATCH_ATTACH_TWICE, HAL_HERE(), 0, 0);
  g_run.device = device;
  g_run.reply_length = 0;
  g_run.dle_pending = 0;
  g_run.awaiting = 0;
  IoDevice* engine = io_PortGetDevice(kEnginePort);
  if (engine == nullptr) {
    log_Error(OTAP_LOG_PATCH_NO_PEER, HAL_HERE(), 0, 0);
  } else {
    IoDevice* pair[2] = {device, engine};
    io_DevLink(pair, 2);
  }
  io_DevNotifyOnRx(device, 1, 0, RxNotify);
  return 0;
}

void Detach(IoDevice* device, PortBridge*, IoDevice*, IoDevice*) {
  if (device == nullptr || device != g_run.device) return;
  g_run.device = nullptr;
  io_DevCancelNotify(device);
  io_DevLink(&device, 1);  // the pipe alone again: the pair's list is released
}

constexpr PortOwnerOps kRunnerOps = {Attach, Detach};

void AssignPorts(void*) {
  io_PortPostAssign(kOwnPort, IO_PORT_OWNER_PIPES, &kRunnerOps);
  io_PortPostAssign(kEnginePort, IO_PORT_OWNER_PROGRAMMING, &g_prog_PortOps);
}

// ---- Sequence --------------------------------------------------------------------

void Complete(uint32_t code) { otap_DbPatchNext(code); }

// DATABASE task (the store's commit): only posts.
void NvCommitted(NvWaiter*, void*, uint32_t, uint32_t, uint32_t) {
  sys_PostCallNoArgs(TASK_FS_CLIENT, otap_DbUpdateStart);
}

}  // namespace

uint32_t otap_PatchReplyCode(const uint8_t* sent, uint16_t sent_length, const uint8_t* r, uint16_t length) {
  if (length == 0) return 0;
  if (length == 1) return r[0] == kPrompt ? 0u : uint32_t{OTAP_PATCH_ANSWER};
  switch (r[0]) {
    case 0xA0:
    case 0xA1: {
      if (sent_length < 2 || sent[0] != 0x92) return 0;
      const uint8_t asked = sent[1];
      const bool ok = (asked == 0 && (r[1] == 0 || r[1] == 5)) || (asked == 1 && (r[1] == 0 || r[1] == 2));
      return ok ? 0u : uint32_t{OTAP_PATCH_STATUS_0x92};
    }
    case 0xA2:
    case 0xA3: return r[1];
    case 0xA4: return OTAP_PATCH_ACCESS;
    default: return OTAP_PATCH_ANSWER;
  }
}

uint32_t otap_DbPatchBegin(const char* manifest_path, OtapPatchDone done) {
  if (g_seq.active) SYS_FATAL(kFatalSequenceBusy, 0);
  PatchList* list = patch_list_build(manifest_path, kDatabaseFileType, static_cast<uint8_t>(io_GetPlatformVariant()));
  if (list == nullptr) {
    otap_Log(0, "DbUpdate: Couldn't build the patch list");
    return OTAP_PATCH_NO_LIST;
  }
  PatchListEntry* first = otap_PatchListNext(list, nullptr);
  if (first == nullptr) {
    otap_PatchListFree(list);
    otap_Log(0, "DbUpdate: No patches in the patch list (for me)");
    return OTAP_PATCH_NOT_FOR_ME;
  }
  g_seq.active = true;
  g_seq.list = list;
  g_seq.entry = first;
  g_seq.file = nullptr;
  g_seq.done = done;
  if (!nv_BeginUpdate()) SYS_FATAL(kFatalNvSession, 0);
  nv_ResetCodeplugDependent();
  const uint8_t one = 1;
  nv_Write(OTAP_NV_STORAGE_READY, &one, sizeof one);
  g_seq.waiter = {nullptr, nullptr, NvCommitted};
  nv_EndUpdate(&g_seq.waiter);
  return OTAP_PATCH_OK;
}

void otap_DbUpdateStart(void*) {
  PatchListEntry* e = g_seq.entry;
  if (!g_seq.active || e == nullptr) return otap_DbPatchNext(OTAP_PATCH_NO_FILE);
  if (fs_Open(&g_seq.file, e->path) != FS_OK) {
    g_seq.file = nullptr;
    otap_Log(0, "DbUpdate: Unable to open file %s", e->path);
    return Complete(OTAP_PATCH_NO_FILE);
  }
  uint8_t format = 0xFF;
  const bool read = e->payload_length > 0 && e->payload_offset < fs_GetSize(g_seq.file) &&
                    fs_Read(g_seq.file, e->payload_offset, 1, &format) == FS_OK;
  if (!read || format != 0) {
    otap_Log(0, "DbUpdate: Format was incorrect %u", static_cast<unsigned>(format));
    return Complete(OTAP_PATCH_FORMAT);
  }
  fs_Seek(g_seq.file, e->payload_offset + 1);
  otap_Log(0, "%s", e->path);
  if (e->payload_length == 1) return Complete(OTAP_PATCH_OK);
  otap_PatchScriptRun(g_seq.file, e->payload_length - 1, Complete);
  otap_Log(0, "DbUpdate: Update Started");
}

void otap_DbPatchNext(uint32_t code) {
  if (g_seq.entry == nullptr) log_Error(OTAP_LOG_PATCH_NO_ENTRY, HAL_HERE(), code, 0);
  if (g_seq.file == nullptr) {
    log_Error(OTAP_LOG_PATCH_NO_FILE, HAL_HERE(), code, 0);
  } else {
    fs_Close(&g_seq.file);
    if (g_seq.file != nullptr) log_Error(OTAP_LOG_PATCH_FILE_LEFT, HAL_HERE(), code, 0);
  }
  g_seq.entry = g_seq.list != nullptr ? otap_PatchListNext(g_seq.list, nullptr) : nullptr;
  if (g_seq.entry != nullptr && code == OTAP_PATCH_OK) {
    sys_PostCallNoArgs(TASK_FS_CLIENT, otap_DbUpdateStart);
    return;
  }
  if (g_seq.list != nullptr) otap_PatchListFree(g_seq.list);
  const OtapPatchDone done = g_seq.done;
  g_seq = {};
  if (done != nullptr) done(code);
}

void otap_PatchScriptRun(FsFile* file, uint32_t length, OtapPatchDone done) {
  if (g_run.running != 0) SYS_FATAL(kFatalScriptBusy, length);
  if (length == 0) SYS_FATAL(kFatalEmptyScript, 0);
  g_run.done = done;
  g_run.script = file;
  g_run.end = fs_Tell(file) + length;
  g_run.result = OTAP_PATCH_OK;
  g_run.generation++;
  otap_SideLogOpen(&g_run.log, "dbpatch", otap_LogLevelGet());
  otap_SideLog(&g_run.log, 1, "PATCHING");
  g_run.running = 1;
  sys_PostCallNoArgs(TASK_FS_CLIENT, AssignPorts);
}

void otap_PatchScriptOnReceive(void*) {
  if (g_run.running == 0 || !io_PortIsOwnedBy(IO_PORT_OWNER_PIPES, kOwnPort) || g_run.device == nullptr) return;
  IoDevice* d = g_run.device;
  const uint16_t waiting = io_DevGetRxCount(d);
  if (waiting > OTAP_PATCH_BUFFER - 1) log_Error(OTAP_LOG_PATCH_RX_MANY, HAL_HERE(), waiting, 0);
  uint8_t bytes[OTAP_PATCH_BUFFER];
  const uint16_t got = io_DevRead(d, bytes, sizeof bytes);
  const uint32_t generation = g_run.generation;
  for (uint16_t i = 0; i < got; i++) {
    const uint8_t b = bytes[i];
    if (b == kDle && g_run.dle_pending == 0) {
      g_run.dle_pending = 1;
      continue;
    }
    if (g_run.reply_length >= OTAP_PATCH_BUFFER) {
      // A reply longer than the buffer without a prompt: no known answer.
      g_run.result = OTAP_PATCH_ANSWER;
      return ScriptEnd();
    }
    g_run.reply[g_run.reply_length++] = b;
    const bool prompt = b == kPrompt && g_run.dle_pending == 0;
    g_run.dle_pending = 0;
    if (prompt) {
      OnPrompt();
      // A finished script (or a new one started by its done) owns no more of these bytes.
      if (g_run.running == 0 || g_run.generation != generation) return;
    }
  }
  if (g_run.device != nullptr) io_DevNotifyOnRx(g_run.device, 1, 0, RxNotify);
}

void otap_PatchTestPowerUp() {
  g_seq = {};
  g_run = {};
  g_machine = {};
}
