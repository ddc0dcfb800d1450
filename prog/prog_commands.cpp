// Command table, command run with its access check, and the session commands
// of the programming protocol.
//
// Access challenge (reply 0xA4, 28 characters, no checksum):
//   OFFSET SIZE FIELD
//   0      2    "ac"
//   2      8    key id, upper-case hex
//   10     2    "01"
//   12     8    radio serial number, upper-case hex
//   20     8    low 32 bits of the microsecond uptime, upper-case hex
// Example: key id 0x11223344, serial 0x00BC614E, time 0x0000ABCD gives
//   "ac1122334401" "00BC614E" "0000ABCD".
// Answer ("ar", 8 parameter bytes): TEA of the words {time, serial} under the
// 16 key bytes (four big-endian words), sent as the two words big-endian.
#include "prog/prog_commands.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/power_down.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/tea.h"
#include "core/text.h"
#include "core/time_base.h"
#include "drivers/key_slot.h"
#include "drivers/serial_port_manager.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "prog/prog_cursor.h"
#include "prog/prog_db_commands.h"
#include "radio_hw/va_slots.h"

// ---- The table ------------------------------------------------------------------------

constexpr ProgCommand g_prog_Commands[PROG_COMMAND_COUNT] = {
    {"varm", 0x9B, 4, 8, prog_CmdVaCheck},
    {"varh", 0x9C, 8, 8, prog_CmdVaReadSecond},
    {"vaw", 0x9D, 7, PROG_OPEN_ENDED, prog_CmdVaWrite},
    {"vac", 0x9E, 5, 13, prog_CmdVaErase},
    {"var", 0x9F, 7, 7, prog_CmdVaRead},
    {"van", 0xA0, 3, 3, prog_CmdVaCount},
    {"vav", 0xA1, 3, 3, prog_CmdVaGlobalOn},
    {"vaf", 0xA2, 7, 7, prog_CmdVaFinish},
    {"cre", 0xA4, 5, 69, prog_CmdCopyTables},
    {"cs", 0xA3, 10, 10, prog_CmdCopySelection},
    {"rs", 0x87, 2, 2, prog_CmdRestart},
    {"ws", 0x8B, 8, PROG_OPEN_ENDED, prog_CmdWriteSelected},
    {"ld", 0x90, 2, 2, prog_CmdListDevice},
    {"lp", 0x99, 2, 2, prog_CmdListProtocol},
    {"te", 0x97, 2, 2, prog_CmdExtendedErrors},
    {"ar", 0x98, 2, PROG_OPEN_ENDED, prog_CmdAccessAnswer},
    {"st", 0xAF, 14, PROG_OPEN_ENDED, prog_CmdStatus},
    {"b", 0x80, 1, 1, prog_CmdBegin},
    {"e", 0x81, 1, 1, prog_CmdCommit},
    {"a", 0x82, 1, 1, prog_CmdAbort},
    {"i", 0x83, 9, 9, prog_CmdImage},
    {"l", 0x84, 1, 1, prog_CmdList},
    {"r", 0x85, 3, 3, prog_CmdRead},
    {"x", 0x88, 15, 15, prog_CmdSelect},
    {"w", 0x89, 9, PROG_OPEN_ENDED, prog_CmdWrite},
    {"d", 0x8A, 3, 3, prog_CmdPlatform},
    {"p", 0x91, 3, 3, prog_CmdInstance},
    {"g", 0x93, 9, 11, prog_CmdBitRate},
    {"c", 0x94, 3, 11, prog_CmdCrc},
};

namespace {

constexpr uint32_t Length(const char* s) {
  uint32_t n = 0;
  while (s[n] != 0) n++;
  return n;
}
constexpr bool StartsWith(const char* s, const char* prefix) {
  for (uint32_t i = 0; prefix[i] != 0; i++) {
    if (s[i] != prefix[i]) return false;
  }
  return true;
}

// Every row has a distinct opcode in the binary range, and no row's name
// begins with the name of an earlier row (which would shadow it in text
// mode). A row without a handler fails the build (missing initializer).
constexpr bool TableIsConsistent() {
  for (uint32_t i = 0; i < PROG_COMMAND_COUNT; i++) {
    const ProgCommand& c = g_prog_Commands[i];
    if (c.opcode < PROG_OPCODE_FIRST || c.opcode >= PROG_OPCODE_FIRST + PROG_OPCODE_COUNT) return false;
    if (c.min_length < Length(c.name) || c.max_length < c.min_length) return false;
    for (uint32_t j = 0; j < i; j++) {
      if (g_prog_Commands[j].opcode == c.opcode) return false;
      if (StartsWith(c.name, g_prog_Commands[j].name)) return false;
    }
  }
  return true;
}
static_assert(TableIsConsistent());

// ---- State ------------------------------------------------------------------------------

void CommandNoticeOwn(const char*) {}

bool g_extended;         // "te" given in this run
ProgCommandNoticeFn g_notice = CommandNoticeOwn;
bool g_access_passed;    // the challenge was answered right
bool g_challenge_out;    // a challenge is outstanding
uint32_t g_challenge_key;     // key id of the outstanding challenge
uint32_t g_challenge_time;    // low 32 bits of the microsecond uptime
uint32_t g_challenge_serial;  // radio serial number
SwTimer* g_fail_timer;   // wrong answer: power event after PROG_ACCESS_FAIL_DELAY_MS

// Key material must not outlive its use on the stack.
void Wipe(void* p, size_t n) {
  volatile uint8_t* v = static_cast<volatile uint8_t*>(p);
  for (size_t i = 0; i < n; i++) v[i] = 0;
}

// ---- Access ---------------------------------------------------------------------------

bool AccessAllows(const ProgSession* s) {
  if (!io_KeySlotLoginNeeded() || g_access_passed) return true;
  switch (s->line[0]) {
    case 0x8A: case 0x90: case 0x91: case 0x98: case 0x99:
      return true;
    case 0x85:
      if (s->length >= 2 && s->line[1] == 0) return true;
      break;
    default:
      break;
  }
  return s->trusted != 0;
}

uint32_t SendChallenge(const ProgSession* s) {
  uint32_t id;
  if (!io_KeySlotFindKey(&id)) return PROG_ERR_ACCESS;
  g_challenge_key = id;
  g_challenge_time = static_cast<uint32_t>(sys_NowUs());
  g_challenge_serial = db_GetRadioSerialNumber();
  g_challenge_out = true;
  // "ac", key id, "01", serial number, time: 28 characters, no terminator.
  char text[28] = {'a', 'c'};
  sys_FormatHexN(id, 8, &text[2]);
  text[10] = '0';
  text[11] = '1';
  sys_FormatHexN(g_challenge_serial, 8, &text[12]);
  sys_FormatHexN(g_challenge_time, 8, &text[20]);
  prog_SendReply(s, PROG_REPLY_CHALLENGE, sizeof text, reinterpret_cast<const uint8_t*>(text));
  return PROG_OK;
}

// Compares the answer with the encipherment of the kept pair, in time that
// does not depend on where they differ.
bool AnswerMatches(const ProgSession* s) {
  uint8_t key[IO_KEY_SLOT_DATA_MAX];
  const uint8_t length = io_KeySlotGet(g_challenge_key, key);
  if (length != IO_KEY_CHALLENGE_LENGTH) {
    Wipe(key, sizeof key);
    SYS_FATAL(length, IO_KEY_CHALLENGE_LENGTH);
  }
  uint32_t words[4] = {sys_GetBe32(&key[0]), sys_GetBe32(&key[4]), sys_GetBe32(&key[8]), sys_GetBe32(&key[12])};
  uint32_t block[2] = {g_challenge_time, g_challenge_serial};
  sys_TeaEncrypt(block, words);
  uint8_t expected[8];
  sys_PutBe32(&expected[0], block[0]);
  sys_PutBe32(&expected[4], block[1]);
  const uint32_t given = s->length - 1;
  uint8_t diff = given == sizeof expected ? 0 : 1;
  for (uint32_t i = 0; i < sizeof expected; i++) {
    const uint8_t got = i < given ? s->line[1 + i] : 0;
    diff = static_cast<uint8_t>(diff | (expected[i] ^ got));
  }
  Wipe(key, sizeof key);
  Wipe(words, sizeof words);
  Wipe(block, sizeof block);
  Wipe(expected, sizeof expected);
  return diff == 0;
}

void PowerEventOnTask(void*) { path_PostPowerEventOnce(); }
// Timer context: only posts.
void FailTimerExpired() { sys_PostCallNoArgs(TASK_FS_CLIENT, PowerEventOnTask); }

bool IsOneOf(uint32_t rate, uint32_t* code) {
  struct Rate {
    uint32_t bits_per_second;
    uint32_t code;
  };
  static constexpr Rate kRates[] = {{19200, 5}, {28800, 6}, {115200, 7}, {460800, 11}};
  for (const Rate& r : kRates) {
    if (r.bits_per_second == rate) {
      *code = r.code;
      return true;
    }
  }
  return false;
}

// Parameter bytes after the opcode.
uint32_t Params(const ProgSession* s) { return s->length - 1; }

}  // namespace

// ---- Dispatcher -------------------------------------------------------------------------

const ProgCommand* prog_FindCommand(const uint8_t* line, uint32_t n) {
  if (n == 0) return nullptr;
  const bool binary = (line[0] & 0x80) != 0;
  for (const ProgCommand& c : g_prog_Commands) {
    const uint32_t name = Length(c.name);
    if (binary ? c.opcode == line[0] : (n >= name && memcmp(line, c.name, name) == 0)) return &c;
  }
  return nullptr;
}

uint32_t prog_RunCommand(const ProgSession* s, const ProgCommand* row) {
  if (!AccessAllows(s)) return SendChallenge(s);
  g_notice(row->name);
  return row->fn(s);
}

ProgCommandNoticeFn prog_CommandNoticeOwn() { return CommandNoticeOwn; }

ProgCommandNoticeFn prog_CommandNoticeTestSet(ProgCommandNoticeFn notice) {
  return sys_HookSet(g_notice, notice, CommandNoticeOwn);
}

bool prog_ExtendedErrors() { return g_extended; }

void prog_AccessReset() {
  g_access_passed = false;
  g_challenge_out = false;
}

bool prog_AccessPassed() { return g_access_passed; }

uint32_t prog_SetBitRate(const ProgSession* s, uint32_t rate) {
  uint32_t code;
  if (!IsOneOf(rate, &code)) return PROG_ERR_RANGE;
  if (code == 11 && io_PortFindByOwner(IO_PORT_OWNER_PROGRAMMING).first == 1) return PROG_ERR_RANGE;
  prog_SendPromptNow();
  const uint32_t generation = prog_SessionGeneration();
  sys_TaskDelayMs(PROG_RATE_DELAY_MS);
  // The port may have been taken away during the wait (its device closed).
  if (prog_SessionGeneration() != generation) return PROG_OK;
  SerialPortConfig config;
  io_DevGetConfig(s->device, &config);
  config.rate = code;
  io_DevSetConfig(s->device, &config);
  return PROG_OK;
}

void prog_CommandsTestReset() {
  g_extended = false;
  prog_AccessReset();
  g_fail_timer = nullptr;
  prog_VaTestReset();
}

// ---- Session and identity commands -------------------------------------------------

uint32_t prog_CmdListDevice(const ProgSession*) {
  static constexpr uint8_t kReply[] = {0x00, 0x04, PROG_PLATFORM_VARIANT, 0xFF, 0x00, 0xFF};
  prog_SendDataReply(kReply, sizeof kReply);
  return PROG_OK;
}

uint32_t prog_CmdListProtocol(const ProgSession*) {
  static constexpr uint8_t kReply[] = {0x00, 0x04, 0x00, 0x01, 0x02, 0x03};
  prog_SendDataReply(kReply, sizeof kReply);
  return PROG_OK;
}

uint32_t prog_CmdPlatform(const ProgSession* s) {
  if (s->cursor != nullptr) prog_CursorDropHandles(s->cursor);
  const uint8_t platform = s->line[1];
  if (platform == PROG_PLATFORM_VARIANT || (platform == 0 && s->trusted)) return PROG_OK;
  return PROG_ERR_PLATFORM;
}

uint32_t prog_CmdInstance(const ProgSession* s) {
  if (s->cursor != nullptr) prog_CursorDropHandles(s->cursor);
  const uint8_t instance = s->line[1];
  if (instance >= DB_INSTANCES) return PROG_ERR_INSTANCE;
  if (s->cursor != nullptr) prog_CursorSetInstance(s->cursor, instance);
  return PROG_OK;
}

uint32_t prog_CmdExtendedErrors(const ProgSession*) {
  g_extended = true;
  return PROG_OK;
}

uint32_t prog_CmdAccessAnswer(const ProgSession* s) {
  g_access_passed = false;
  bool right = false;
  if (g_challenge_out) {
    g_challenge_out = false;
    right = AnswerMatches(s);
  }
  if (right) {
    g_access_passed = true;
    return PROG_OK;
  }
  if (g_fail_timer == nullptr) g_fail_timer = sys_TimerCreateFn(FailTimerExpired);
  sys_TimerStart(g_fail_timer, PROG_ACCESS_FAIL_DELAY_MS);
  return PROG_ERR_ACCESS;
}

uint32_t prog_CmdBitRate(const ProgSession* s) {
  uint8_t rate[4];
  memcpy(rate, &s->line[1], sizeof rate);
  if ((rate[0] & 0x80) != 0) {
    rate[0] &= 0x7F;
  } else if (!prog_ChecksumRight(s)) {
    return PROG_ERR_CHECKSUM;
  }
  return prog_SetBitRate(s, sys_GetBe32(rate));
}

uint32_t prog_CmdStatus(const ProgSession*) { return PROG_ERR_UNKNOWN; }

// ---- Voice-announcement commands -------------------------------------------------------

namespace {

// The running announcement command: at most one, since commands run one at
// a time. Its notifications arrive as deferred calls on FS_CLIENT and act
// only while it runs in the session that started it.
struct VaCommand {
  bool running;          // a command waits for a notification
  uint8_t opcode;
  uint32_t generation;   // prog_SessionGeneration() at the start
  uint16_t slot;         // VA_NO_SLOT when no operation runs
  bool all_slots;
  const uint8_t* data;   // "vaw": the block's data in the session's line
  uint32_t length;
  uint32_t written;
};
VaCommand g_va = {false, 0, 0, VA_NO_SLOT, false, nullptr, 0, 0};

constexpr uint8_t kOpBegin = 0x80;
constexpr uint8_t kOpVaWrite = 0x9D;

void CheckSlotLength(const ProgSession* s) {
  if (Params(s) != 2) log_Error(PROG_LOG_VA_LENGTH, HAL_HERE(), s->line[0], Params(s));
}

// The slot parameter; a short one is taken as far as it goes.
uint16_t SlotParam(const ProgSession* s) {
  const uint32_t n = Params(s);
  return n >= 2 ? sys_GetBe16(&s->line[1]) : n == 1 ? s->line[1] : 0;
}

void Finish() {
  g_va.running = false;
  g_va.all_slots = false;
  g_va.slot = VA_NO_SLOT;
  g_va.data = nullptr;
}

void OnNotify(void* args);

// CP task (or the caller's task for answers given at once): on to FS_CLIENT.
void Notified(const uint32_t* code) {
  void* args = sys_PostCall(TASK_FS_CLIENT, OnNotify, sizeof *code);
  memcpy(args, code, sizeof *code);
  sys_PostCommit(TASK_FS_CLIENT);
}

// A started operation (0) goes on in the background: the command waits.
uint32_t Running(uint32_t r, const ProgSession* s, uint16_t slot) {
  if (r != PROG_PENDING) {
    Finish();
    return r;
  }
  g_va.running = true;
  g_va.opcode = s->line[0];
  g_va.generation = prog_SessionGeneration();
  g_va.slot = slot;
  return r;
}

void End(uint32_t result) {
  Finish();
  prog_EndRunning(result);
}

uint32_t WriteMore();

void OnNotify(void* args) {
  uint32_t code;
  memcpy(&code, args, sizeof code);
  if (!g_va.running || prog_SessionGeneration() == 0 || prog_SessionGeneration() != g_va.generation) return;
  switch (code) {
    case VA_NOTIFY_STATE_SET:
    case VA_NOTIFY_PROGRAMMED:
    case VA_NOTIFY_CHECK_PASSED: End(PROG_OK); break;
    case VA_NOTIFY_ERASED: {
      g_va.slot++;
      if (g_va.all_slots && g_va.slot < ioapas_VaGetSlotCount()) {
        const uint32_t r = prog_VaResult(ioapas_VaCheckSlot(g_va.slot, Notified));
        if (r != PROG_PENDING) End(r);
      } else {
        End(PROG_OK);
      }
      break;
    }
    case VA_NOTIFY_SPACE:
      if (g_va.opcode == kOpVaWrite) {
        const uint32_t r = WriteMore();
        if (r != PROG_PENDING) End(r);
      }
      break;
    case VA_NOTIFY_CHECK_FAILED: End(PROG_ERR_CRC); break;
    case VA_NOTIFY_DATA:
    case VA_NOTIFY_READ_ENDED: prog_TransferContinue(); break;
    case VA_NOTIFY_EMPTY: End(PROG_ERR_VA_EMPTY); break;
    case VA_NOTIFY_REJECTED: End(PROG_ERR_VA_REJECTED); break;
    default: End(PROG_ERR_VA); break;  // 2, 10, 13, 14
  }
}

// Writes what fits of the rest of the block and asks for room for the
// remainder. PROG_PENDING: notification 5 continues.
uint32_t WriteMore() {
  uint16_t space = 0;
  const uint32_t e = ioapas_VaWriteSpace(g_va.slot, &space);
  if (e != VA_OK) return prog_VaResult(e);
  const uint32_t rest = g_va.length - g_va.written;
  const uint32_t n = rest < space ? rest : space;
  if (n != 0) g_va.written += ioapas_VaWriteData(g_va.slot, g_va.data + g_va.written, static_cast<uint16_t>(n));
  if (g_va.written >= g_va.length) return PROG_OK;
  const uint32_t r = ioapas_VaWriteReserve(g_va.slot, static_cast<uint16_t>(g_va.length - g_va.written));
  return r == VA_OK ? PROG_PENDING : prog_VaResult(r);
}

uint32_t StartRead(const ProgSession* s, bool second_form) {
  const uint16_t slot = SlotParam(s);
  const uint32_t e = second_form ? ioapas_VaReadSlotSecondForm(slot, Notified) : ioapas_VaReadSlotPlain(slot, Notified);
  const uint32_t r = Running(prog_VaResult(e), s, slot);
  if (r != PROG_PENDING) return r;
  return prog_StartVaTransfer(&s->line[1], 2);
}

}  // namespace

uint32_t prog_VaResult(uint32_t error) {
  switch (error) {
    case VA_OK: return PROG_PENDING;
    case VA_ERR_DATA_OVER_RUN: return PROG_ERR_VA_OVERRUN;
    case VA_ERR_INVALID_SLOT_NUM: return PROG_ERR_VA_SLOT;
    case VA_ERR_READ_COMPLETE: return PROG_PENDING;  // the waiting data goes as a chunk
    case VA_ERR_BUSY:
    case VA_ERR_TRANSACTION_NOT_ACTIVE:
    case VA_ERR_CREATE_TIMER:
    case VA_ERR_NOT_PROGRAMMING:
    case VA_ERR_NOT_READING:
    case VA_ERR_NO_STORAGE: return PROG_ERR_VA;
    default: return PROG_OK;
  }
}

uint32_t prog_VaChunk(uint8_t* data, uint16_t max, uint16_t* produced) {
  *produced = 0;
  uint16_t waiting = 0;
  uint32_t e = ioapas_VaReadAvailable(g_va.slot, &waiting);
  if (e == VA_OK && waiting < max) {
    e = ioapas_VaReadRequest(g_va.slot, max);
    if (e == VA_OK) return PROG_PENDING;
    if (e == VA_ERR_READ_COMPLETE) (void)ioapas_VaReadAvailable(g_va.slot, &waiting);
  }
  if (e != VA_OK && e != VA_ERR_READ_COMPLETE) {
    Finish();
    return prog_VaResult(e);
  }
  // No data call at count 0: the read is over.
  if (waiting == 0) {
    Finish();
    return PROG_OK;
  }
  *produced = ioapas_VaReadData(g_va.slot, data, waiting < max ? waiting : max);
  return PROG_OK;
}

uint32_t prog_VaAfterBegin(const ProgSession* s) {
  if (ioapas_VaGetSlotCount() == 0) return PROG_OK;
  const uint32_t r = prog_VaResult(ioapas_VaGlobalStateOff(Notified));
  if (r != PROG_PENDING) return r;
  g_va.running = true;
  g_va.opcode = kOpBegin;
  g_va.generation = prog_SessionGeneration();
  (void)s;
  return r;
}

void prog_VaSessionClosed() {
  if (g_va.slot != VA_NO_SLOT || g_va.running) ioapas_VaAbort();
  Finish();
}

uint32_t prog_CmdVaCount(const ProgSession*) {
  uint8_t count[2];
  sys_PutBe16(count, ioapas_VaGetSlotCount());
  prog_SendDataReply(count, sizeof count);
  return PROG_OK;
}

uint32_t prog_CmdVaCheck(const ProgSession* s) {
  // Without a slot only slot 0 is checked: a check never reports the
  // erasure that would step the mark on to the next slot.
  const bool all = Params(s) == 0;
  if (!all) CheckSlotLength(s);
  const uint16_t slot = all ? 0 : SlotParam(s);
  const uint32_t r = Running(prog_VaResult(ioapas_VaCheckSlot(slot, Notified)), s, slot);
  if (r == PROG_PENDING) g_va.all_slots = all;
  return r;
}

uint32_t prog_CmdVaReadSecond(const ProgSession* s) {
  if (Params(s) != 2) return PROG_OK;
  return StartRead(s, true);
}

uint32_t prog_CmdVaRead(const ProgSession* s) {
  CheckSlotLength(s);
  return StartRead(s, false);
}

uint32_t prog_CmdVaErase(const ProgSession* s) {
  CheckSlotLength(s);
  const uint16_t slot = SlotParam(s);
  return Running(prog_VaResult(ioapas_VaEraseSlot(slot, Notified)), s, slot);
}

uint32_t prog_CmdVaWrite(const ProgSession* s) {
  // Slot (2), sequence, data length k, data, checksum.
  if (s->length < 6) return PROG_ERR_LENGTH;
  const uint8_t seq = s->line[3];
  const uint32_t check = prog_CheckBlock(s, seq, s->line[4], 5);
  if (check != PROG_OK) return check;
  const uint16_t slot = sys_GetBe16(&s->line[1]);
  if ((seq & 0x7F) == 0) {
    const uint32_t e = ioapas_VaProgramSlot(slot, nullptr, 0, Notified);
    if (e != VA_OK) {
      Finish();
      return prog_VaResult(e);
    }
  }
  g_va.slot = slot;
  g_va.opcode = kOpVaWrite;
  g_va.data = &s->line[5];
  g_va.length = s->length - 6;
  g_va.written = 0;
  uint16_t space = 0;
  const uint32_t e = ioapas_VaWriteSpace(slot, &space);
  if (e != VA_OK) {
    Finish();
    return prog_VaResult(e);
  }
  if (space >= g_va.length) {
    // The block fits: the host may send the next one at once.
    prog_SendPromptNow();
    if (g_va.length != 0) g_va.written = ioapas_VaWriteData(slot, g_va.data, static_cast<uint16_t>(g_va.length));
    g_va.data = nullptr;
    return PROG_OK;
  }
  const uint32_t r = ioapas_VaWriteReserve(slot, static_cast<uint16_t>(g_va.length));
  if (r != VA_OK) {
    Finish();
    return prog_VaResult(r);
  }
  return Running(PROG_PENDING, s, slot);
}

uint32_t prog_CmdVaFinish(const ProgSession* s) {
  const uint16_t slot = SlotParam(s);
  return Running(prog_VaResult(ioapas_VaProgramFinish(slot)), s, slot);
}

uint32_t prog_CmdVaGlobalOn(const ProgSession* s) {
  return Running(prog_VaResult(ioapas_VaGlobalStateOn(Notified)), s, VA_NO_SLOT);
}

void prog_VaTestReset() { g_va = {false, 0, 0, VA_NO_SLOT, false, nullptr, 0, 0}; }
