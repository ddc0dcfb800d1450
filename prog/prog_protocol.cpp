// Programming protocol: session record, framing, line decoding, replies and
// chunked transfers.
//
// Line framing (host to radio), per byte:
//   0x10 escape   the next byte goes into the line as it stands
//   0x5E '^'      restart into the boot loader requested (not stored)
//   0x0D CR       ends the line: it is dispatched
//   other         stored
// The line holds at most PROG_LINE_MAX bytes, escaped bytes included; the
// first byte past it stores result 8 and the rest of the line is dropped.
//
// Reply framing (radio to host), built in tx[] and written without waiting:
//   binary session: opcode, data, checksum, 0x0D; the checksum is the two's
//     complement of the 8-bit sum of opcode and data. Every byte that goes
//     out as it stands and is 0x0D, 0x10, 0x3E or 0x5E is preceded by 0x10.
//   text session: data as two upper-case hex characters per byte (opcodes
//     0xA2..0xA4 send their data as it stands), checksum over the data alone,
//     0x0D.
//   No checksum after 0xA0 and 0xA4, nor after 0xA2/0xA3 in a text session.
// Example: data 00 04 01 FF 00 FF as opcode 0xA1 is, in binary,
//   A1 00 04 01 FF 00 FF 5C 0D, and in text "000401FF00FFFD" 0D.
//
// Chunk of a transfer: reply 0xA1 whose data is the prefix bytes (0..2, the
// first bytes of the command's parameters), the chunk sequence (0, then
// 1..127 cycling), the data length n (0..255) and n data bytes.
#include "prog/prog_protocol.h"

#include <cstring>

#include "core/boot_params.h"
#include "core/crc.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/power_down.h"
#include "core/reboot.h"
#include "core/task.h"
#include "core/text.h"
#include "drivers/radio_inhibit.h"
#include "platform/hal/hal.h"
#include "prog/prog_commands.h"
#include "prog/prog_cursor.h"

namespace {

constexpr uint8_t kEscape = 0x10;
constexpr uint8_t kReturn = 0x0D;
constexpr uint8_t kPrompt = 0x3E;
constexpr uint8_t kBootRequest = 0x5E;
constexpr uint8_t kMaxPort = 10;
constexpr uint8_t kFirstTrustedPort = 3;
constexpr uint8_t kLastTrustedPort = 4;

ProgSession* g_session;
uint32_t g_generation;  // counts the sessions made; tells a new one at a reused address

// The session record is this module's own: it is made here as a plain heap
// block, handed out through const pointers, and written only here. A pointer
// handed back is turned writable again.
ProgSession* Own(const ProgSession* s) { return const_cast<ProgSession*>(s); }

// The session, writable; none stops the system (pc: the entry that needed it).
__attribute__((noinline)) ProgSession* Session() {
  if (g_session == nullptr) sys_Fatal(0, 0, HAL_CALLER());
  return g_session;
}

bool IsSpecial(uint8_t b) { return b == kReturn || b == kEscape || b == kPrompt || b == kBootRequest; }

// Chunk and block sequences run 0, then 1..127 cycling.
uint8_t NextSeq(uint8_t seq) { return seq >= 127 ? 1 : static_cast<uint8_t>(seq + 1); }

// ---- Reply encoding -------------------------------------------------------------

struct TxBuilder {
  uint8_t* out;
  uint32_t pos;
  bool overflow;

  // Keeps one byte for the closing carriage return.
  bool Room(uint32_t n) {
    if (overflow) return false;
    if (pos + n > PROG_TX_MAX - 1) {
      overflow = true;
      return false;
    }
    return true;
  }
  void Raw(uint8_t b) {
    const uint32_t n = IsSpecial(b) ? 2 : 1;
    if (!Room(n)) return;
    if (n == 2) out[pos++] = kEscape;
    out[pos++] = b;
  }
  void Hex(uint8_t b) {
    if (!Room(2)) return;
    out[pos++] = static_cast<uint8_t>(sys_HexDigitUpper(b >> 4));
    out[pos++] = static_cast<uint8_t>(sys_HexDigitUpper(b & 0x0F));
  }
};

// A closing session's port belongs to someone else (its device may be closed).
void WriteAll(const ProgSession* s, const uint8_t* data, uint32_t length, uint32_t pc) {
  if (s->closing) return;
  const uint16_t n = static_cast<uint16_t>(length);
  const uint16_t written = io_DevWrite(s->device, data, n);
  if (written < n) log_Error(PROG_LOG_WRITE_SHORT, pc, n, written);
}

void SendErrorReply(ProgSession* s, uint32_t code) {
  const bool extended = prog_ExtendedErrors();
  const uint8_t opcode = extended ? PROG_REPLY_ERROR_EXT : PROG_REPLY_ERROR;
  if (s->binary) {
    const uint8_t byte = static_cast<uint8_t>(code);
    prog_SendReply(s, opcode, 1, &byte);
    return;
  }
  uint8_t text[6];
  uint16_t n = 0;
  text[n++] = '{';
  text[n++] = extended ? 'E' : 'C';
  text[n++] = static_cast<uint8_t>('0' + (code / 10) % 10);
  text[n++] = static_cast<uint8_t>('0' + code % 10);
  if (extended) text[n++] = '-';
  text[n++] = '}';
  prog_SendReply(s, opcode, n, text);
}

// The first half of ending a command: the pending error and the prompt.
void SendPrompt(ProgSession* s) {
  if (s->pending != PROG_OK) {
    const uint32_t code = s->pending;
    s->pending = PROG_OK;
    SendErrorReply(s, code);
  }
  const uint8_t prompt = kPrompt;
  WriteAll(s, &prompt, 1, HAL_HERE());
}

// ---- Receiving ------------------------------------------------------------------

void RxReady(uint32_t port);

void ArmReceive(ProgSession* s) {
  if (!s->closing) io_DevNotifyOnRx(s->device, 1, 0, RxReady);
}

uint8_t CheckedPort(uint32_t port) {
  if (port > kMaxPort) SYS_FATAL(port, kMaxPort);
  return static_cast<uint8_t>(port);
}

// A session exists and its port still belongs to the protocol.
ProgSession* SessionOnPort(uint32_t port) {
  const uint8_t p = CheckedPort(port);
  if (!io_PortIsOwnedBy(IO_PORT_OWNER_PROGRAMMING, p)) return nullptr;
  ProgSession* s = Session();
  return s->closing ? nullptr : s;
}

void RequestBootLoader() {
  sys_RebootSetArgument(0);
  sys_SetNextBootLetter(sys_BootImageLetter());
  path_PostPowerEventOnce();
}

void Append(ProgSession* s, uint8_t b) {
  if (s->pending != PROG_OK) return;
  if (s->received >= PROG_LINE_MAX) {
    s->pending = PROG_ERR_TOO_LONG;
    return;
  }
  s->line[s->received++] = b;
}

// Only digits and upper-case A-F carry meaning; nothing is rejected.
uint8_t Nibble(uint8_t c) {
  const uint8_t digit = static_cast<uint8_t>(c - 0x30);
  return digit <= 9 ? digit : static_cast<uint8_t>(c - 0x37);
}

// Recognises the received line, checks its length against the row and
// decodes it in place (line[0] opcode, parameters after it). Returns 0 or the
// result that ends the command.
uint32_t DecodeLine(ProgSession* s, const ProgCommand* row) {
  const uint32_t n = s->received;
  const uint32_t name = static_cast<uint32_t>(strlen(row->name));
  if ((s->line[0] & 0x80) != 0) {
    s->binary = 1;
    if (n < (row->min_length - name) / 2 + 1) return PROG_ERR_LENGTH;
    if (n > (row->max_length - name) / 2 + 1) return PROG_ERR_TOO_LONG;
    s->length = n;
    s->hex_chars = 2 * n - 2;
    return PROG_OK;
  }
  if (n < row->min_length) return PROG_ERR_LENGTH;
  if (n > row->max_length) return PROG_ERR_TOO_LONG;
  if (((n - name) & 1) != 0) return PROG_ERR_LENGTH;
  // In place: byte 1 + i comes from characters name + 2i and name + 2i + 1,
  // never behind the write position.
  s->line[0] = static_cast<uint8_t>(row->opcode);
  for (uint32_t i = 0; i < (n - name) / 2; i++) {
    s->line[1 + i] =
        static_cast<uint8_t>(Nibble(s->line[name + 2 * i]) << 4 | (Nibble(s->line[name + 2 * i + 1]) & 0x0F));
  }
  s->length = (n - name) / 2 + 1;
  s->hex_chars = n - name;
  return PROG_OK;
}

// Runs the line s->line[0 .. s->received - 1]: recognition, length checks and
// decoding, then the command's access check and handler. Returns the result.
uint32_t Dispatch(ProgSession* s) {
  s->binary = 0;
  s->busy = 1;
  if (s->received == 0) return s->pending;
  const ProgCommand* row = prog_FindCommand(s->line, s->received);
  if (row == nullptr) return PROG_ERR_UNKNOWN;
  const uint32_t decoded = DecodeLine(s, row);
  if (decoded != PROG_OK) return decoded;
  return prog_RunCommand(s, row);
}

// Runs on FS_CLIENT. Returns true when a command was ended (which armed
// receiving again) or is still running, or the session is closing.
bool ReceiveBytes(ProgSession* s) {
  const uint32_t generation = g_generation;
  bool ended = false;
  while (!s->busy) {
    if (s->closing || io_DevGetRxCount(s->device) == 0) break;
    uint8_t b;
    const uint16_t got = io_DevRead(s->device, &b, 1);
    // The read may have let the port manager take the port away: the byte
    // is not acted on then.
    if (s->closing) return true;
    if (got != 1) {
      log_Error(PROG_LOG_READ_SHORT, HAL_HERE(), s->received, 0);
      break;
    }
    if (s->escape) {
      s->escape = 0;
      Append(s, b);
    } else if (b == kEscape) {
      s->escape = 1;
    } else if (b == kBootRequest) {
      RequestBootLoader();
    } else if (b == kReturn) {
      const uint32_t result = Dispatch(s);
      // The port manager may have closed the session meanwhile (while "g"
      // waits, or at any kernel call of the command).
      if (g_session != s || s->closing || g_generation != generation) return true;
      if (result == PROG_PENDING) return true;
      prog_SetResult(result);
      prog_EndCommand();
      ended = true;
    } else {
      Append(s, b);
    }
  }
  return ended || s->busy || s->closing;
}

void RxDeferred(void* args) {
  uint32_t port;
  memcpy(&port, args, sizeof port);
  ProgSession* s = SessionOnPort(port);
  if (s == nullptr) return;
  if (!ReceiveBytes(s)) ArmReceive(s);
}

void PostWithPort(DeferredFn fn, uint32_t port) {
  void* args = sys_PostCall(TASK_FS_CLIENT, fn, sizeof port);
  memcpy(args, &port, sizeof port);
  sys_PostCommit(TASK_FS_CLIENT);
}

// Driver context: only posts.
void RxReady(uint32_t port) { PostWithPort(RxDeferred, port); }

// ---- Chunked transfers ----------------------------------------------------------

void TxReady(uint32_t port);

void ArmTransmit(ProgSession* s) {
  if (!s->closing) io_DevNotifyOnTxSpace(s->device, PROG_CHUNK_TX_SPACE, TxReady);
}

void EndTransfer(ProgSession* s, uint32_t result) {
  s->transfer_active = 0;
  prog_SetResult(result);
  prog_EndCommand();
}

// Idle deferral: ask for room for the next chunk.
void NextChunkWhenIdle(void*) {
  if (g_session == nullptr || !g_session->transfer_active) return;
  ArmTransmit(g_session);
}

void SendChunk(ProgSession* s) {
  const uint32_t prefix = s->transfer_prefix;
  uint8_t* seq = &s->line[1 + prefix];
  uint8_t* count = seq + 1;
  uint8_t* data = count + 1;
  uint16_t produced = 0;
  bool item = false;  // an information item is a chunk even when it is empty
  uint32_t result;
  if (s->transfer_from_va) {
    result = prog_VaChunk(data, PROG_CHUNK_DATA_MAX, &produced);
    // The next chunk follows the announcement store's notification.
    if (result == PROG_PENDING) return;
  } else if (s->cursor == nullptr) {
    result = PROG_ERR_TABLE;
  } else {
    item = prog_CursorGivesItems(s->cursor);
    result = prog_CursorReadChunk(s->cursor, data, PROG_CHUNK_DATA_MAX, &produced);
    if (produced > PROG_CHUNK_DATA_MAX) SYS_FATAL(produced, PROG_CHUNK_DATA_MAX);
  }
  if (result == PROG_OK && produced == 0 && !item && s->cursor != nullptr && prog_CursorPaused(s->cursor)) {
    // A slice of the walk gave no byte (fields holding no element): the walk
    // goes on with the next chunk, after everything else waiting has run.
    sys_RunWhenIdle(NextChunkWhenIdle, nullptr);
    return;
  }
  if (result != PROG_OK || (produced == 0 && !item)) {
    EndTransfer(s, result);
    return;
  }
  *seq = s->chunk_seq;
  *count = static_cast<uint8_t>(produced);
  prog_SendReply(s, PROG_REPLY_DATA, static_cast<uint16_t>(prefix + 2 + produced), &s->line[1]);
  s->chunk_seq = NextSeq(s->chunk_seq);
  sys_RunWhenIdle(NextChunkWhenIdle, nullptr);
}

void TxDeferred(void* args) {
  uint32_t port;
  memcpy(&port, args, sizeof port);
  ProgSession* s = SessionOnPort(port);
  if (s == nullptr || !s->transfer_active) return;
  const uint16_t space = io_DevGetTxSpace(s->device);
  if (s->closing) return;
  if (space < PROG_CHUNK_TX_SPACE) {
    ArmTransmit(s);
    return;
  }
  SendChunk(s);
}

void TxReady(uint32_t port) { PostWithPort(TxDeferred, port); }

bool IsTrustedDevice(IoDevice* d) {
  const uint32_t port = io_DevGetPortNumber(d);
  return port >= kFirstTrustedPort && port <= kLastTrustedPort;
}

}  // namespace

// ---- Session --------------------------------------------------------------------

const ProgSession* prog_CurrentSession() {
  if (g_session == nullptr) sys_Fatal(0, 0, HAL_CALLER());
  return g_session;
}

ProgSession* prog_TestSession() { return Session(); }

bool prog_HasSession() { return g_session != nullptr; }

uint32_t prog_SessionGeneration() { return g_session != nullptr && !g_session->closing ? g_generation : 0; }

uint32_t prog_Open(IoDevice* device) {
  auto* fresh = static_cast<ProgSession*>(sys_Malloc(sizeof(ProgSession)));
  memset(fresh, 0, sizeof *fresh);
  fresh->cursor = prog_CursorCreate();
  if (fresh->cursor == nullptr) log_Error(PROG_LOG_NO_CURSOR, HAL_HERE(), 0, 0);
  if (g_session != nullptr && !g_session->closing) {
    // The existing session stays with its device, its access state and its
    // open write.
    if (fresh->cursor != nullptr) prog_CursorRelease(fresh->cursor);
    sys_Free(fresh);
  } else {
    // A closing session is left to its own release.
    fresh->device = device;
    g_session = fresh;
    if (++g_generation == 0) g_generation = 1;
    // A new session never inherits a passed challenge from an earlier one,
    // which may have been on another port.
    prog_AccessReset();
    // The flag is only as fresh as the latest read of the state: without this
    // a killed radio would serve reads until something else read it.
    InhibitState state;
    io_ReadInhibitState(&state);
  }
  ProgSession* s = g_session;
  s->trusted = IsTrustedDevice(s->device) ? 1 : 0;
  prog_EndCommand();
  return 0;
}

namespace {
// FS_CLIENT, after the step that may have been running at the close.
void ReleaseClosed(void* args) {
  ProgSession* s;
  memcpy(&s, args, sizeof s);
  if (g_session == s) g_session = nullptr;
  // An announcement read or programming of this session would hold the
  // announcement store until restart.
  prog_VaSessionClosed();
  if (s->cursor != nullptr) prog_CursorRelease(s->cursor);
  sys_Free(s);
  // Again: an "ar" that was running at the close may have passed.
  prog_AccessReset();
}
}  // namespace

void prog_Close(IoDevice* device) {
  ProgSession* s = g_session;
  if (s == nullptr || s->closing || s->device != device) return;
  s->closing = 1;
  prog_AccessReset();
  void* args = sys_PostCall(TASK_FS_CLIENT, ReleaseClosed, sizeof s);
  memcpy(args, &s, sizeof s);
  sys_PostCommit(TASK_FS_CLIENT);
}

namespace {
uint32_t OpenOp(IoDevice* device, PortBridge*, IoDevice*, IoDevice*) { return prog_Open(device); }
void CloseOp(IoDevice* device, PortBridge*, IoDevice*, IoDevice*) { prog_Close(device); }
}  // namespace

const PortOwnerOps g_prog_PortOps = {OpenOp, CloseOp};

// ---- Replies --------------------------------------------------------------------

void prog_SendReply(const ProgSession* session, uint8_t opcode, uint16_t length, const uint8_t* data) {
  const uint32_t pc = HAL_CALLER();
  ProgSession* s = Own(session);
  TxBuilder b{s->tx, 0, false};
  uint8_t sum = 0;
  const bool raw_data = !!s->binary || opcode == PROG_REPLY_ERROR || opcode == PROG_REPLY_ERROR_EXT ||
                        opcode == PROG_REPLY_CHALLENGE;
  if (s->binary) {
    if (IsSpecial(opcode)) log_Error(PROG_LOG_SPECIAL_OPCODE, pc, opcode, 0);
    b.out[b.pos++] = opcode;
    sum = opcode;
  }
  for (uint16_t i = 0; i < length; i++) {
    sum = static_cast<uint8_t>(sum + data[i]);
    raw_data ? b.Raw(data[i]) : b.Hex(data[i]);
  }
  const bool checksum = opcode != PROG_REPLY_COUNTS && opcode != PROG_REPLY_CHALLENGE &&
                        (s->binary || (opcode != PROG_REPLY_ERROR && opcode != PROG_REPLY_ERROR_EXT));
  if (checksum) {
    const uint8_t cs = static_cast<uint8_t>(0x100 - sum);
    raw_data ? b.Raw(cs) : b.Hex(cs);
  }
  if (b.overflow) log_Error(PROG_LOG_REPLY_LONG, pc, opcode, length);
  b.out[b.pos++] = kReturn;
  WriteAll(s, b.out, b.pos, pc);
}

void prog_SendDataReply(const uint8_t* data, uint16_t length) {
  prog_SendReply(prog_CurrentSession(), PROG_REPLY_DATA, length, data);
}

void prog_SetResult(uint32_t code) {
  ProgSession* s = Session();
  if (s->pending == PROG_OK) s->pending = code;
}

void prog_EndCommand() {
  ProgSession* s = Session();
  if (!s->prompted) SendPrompt(s);
  s->received = 0;
  s->length = 0;
  s->prompted = 0;
  s->busy = 0;
  ArmReceive(s);
}

void prog_SendPromptNow() {
  ProgSession* s = Session();
  SendPrompt(s);
  s->prompted = 1;
}

uint32_t prog_StartTransfer(uint32_t prefix_length) {
  ProgSession* s = Session();
  if (prefix_length > 2) sys_Fatal(prefix_length, 2, HAL_CALLER());
  s->transfer_active = 1;
  s->transfer_from_va = 0;
  s->transfer_prefix = prefix_length;
  s->chunk_seq = 0;
  ArmTransmit(s);
  return PROG_PENDING;
}

uint32_t prog_StartTransferWithPrefix(const uint8_t* prefix, uint32_t prefix_length) {
  ProgSession* s = Session();
  if (prefix_length > 2) sys_Fatal(prefix_length, 2, HAL_CALLER());
  memcpy(&s->line[1], prefix, prefix_length);
  return prog_StartTransfer(prefix_length);
}

uint32_t prog_StartVaTransfer(const uint8_t* prefix, uint32_t prefix_length) {
  const uint32_t r = prog_StartTransferWithPrefix(prefix, prefix_length);
  Session()->transfer_from_va = 1;
  return r;
}

void prog_TransferContinue() {
  ProgSession* s = Session();
  if (s->transfer_active) ArmTransmit(s);
}

void prog_EndRunning(uint32_t result) {
  ProgSession* s = Session();
  s->transfer_active = 0;
  prog_SetResult(result);
  prog_EndCommand();
}

void prog_WriteText(const char* text) {
  ProgSession* s = Session();
  WriteAll(s, reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(strlen(text)), HAL_CALLER());
}

bool prog_IsTrustedPort() { return g_session != nullptr && g_session->trusted != 0; }

// ---- Block checks -----------------------------------------------------------------

namespace {
uint32_t g_checksum_failures;  // since start
}

uint32_t prog_CheckBlock(const ProgSession* session, uint8_t seq_byte, uint32_t data_length, uint32_t fixed_part) {
  ProgSession* s = Own(session);
  if (s->length < data_length + fixed_part + 1) return PROG_ERR_LENGTH;
  if ((seq_byte & 0x80) == 0 && !prog_ChecksumRight(s)) return PROG_ERR_CHECKSUM;
  const uint8_t seq = seq_byte & 0x7F;
  if (seq != 0 && seq != s->block_seq) return PROG_ERR_SEQUENCE;
  s->block_seq = NextSeq(seq);
  return PROG_OK;
}

bool prog_ChecksumRight(const ProgSession* s) {
  // The last byte is the checksum over the bytes between the opcode and it.
  if (s->length >= 2 && sys_Checksum8(s->length - 2, &s->line[1]) == s->line[s->length - 1]) return true;
  g_checksum_failures++;
  // What a host that keeps failing should meet is not settled: it is logged
  // once, when the count passes the limit.
  if (g_checksum_failures == PROG_CHECKSUM_FAILURE_LIMIT + 1)
    log_Error(PROG_LOG_CHECKSUM_FAILURES, HAL_HERE(), g_checksum_failures, 0);
  return false;
}

uint32_t prog_ChecksumFailures() { return g_checksum_failures; }

void prog_TestReset() {
  g_session = nullptr;
  g_generation = 0;
  g_checksum_failures = 0;
}
