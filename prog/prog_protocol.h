// Programming protocol: one session on a logical serial port, owned by port
// owner 1. The session reads lines of commands (a text name with hexadecimal
// parameters, or a one-byte opcode 0x80.. with binary parameters), runs the
// command through the command table (prog/prog_commands.h) and sends the
// reply in the form of the command, followed by the prompt ">".
//
// There is at most one session (a tracking-heap block with its cursor). It is
// made on the first open and lives until the close of its own device; a later
// open, on any port, keeps it with its device, its access state and any open
// write, and only prompts again. Making a session and closing it clear the
// access state (passed challenge, outstanding challenge); making one also
// refreshes the inhibit flag (io_ReadInhibitState). The trusted flag follows
// the session's own device: logical ports 3 and 4.
//
// Open and close run on the port manager's task (10); all other work runs on
// the FS_CLIENT task (3): device notifications only post there, carrying the
// port, and what they post does nothing once the port has another owner.
// Entry points that need the session stop the system without one (0, 0).
// Task 10 is more urgent than FS_CLIENT and may close the session in the
// middle of an FS_CLIENT step. prog_Close therefore only marks the session
// closing (the session no longer touches its device, which the port manager
// may close next) and posts the release (cursor with its handles and any
// open write, then the session) to FS_CLIENT, where it runs after the step.
// A closing session is no session for prog_Open and prog_SessionGeneration.
//
// Buffers: line[] holds the decoded command (line[0] opcode, parameters after
// it); tx[] holds one reply or chunk while it is written. Both belong to the
// session; handlers read line[] and may use tx[] only through the reply calls.
#pragma once

#include <cstdint>

#include "drivers/dev_object.h"
#include "drivers/serial_port_manager.h"

struct ProgCursor;                      // prog/prog_cursor.h
constexpr uint32_t PROG_LINE_MAX = 520;  // received line, escaped bytes included
constexpr uint32_t PROG_TX_MAX = 1040;   // one encoded reply or chunk
enum : uint32_t { PROG_OK = 0, PROG_ERR_UNKNOWN = 1, PROG_ERR_CHECKSUM = 2, PROG_ERR_SEQUENCE = 3,
  PROG_ERR_TABLE = 4, PROG_ERR_LENGTH = 5, PROG_ERR_OVERRUN = 6, PROG_ERR_NO_WRITE = 7, PROG_ERR_TOO_LONG = 8,
  PROG_ERR_WRITE = 10, PROG_ERR_RANGE = 12, PROG_ERR_FORMAT = 13, PROG_ERR_INSTANCE = 14, PROG_ERR_COPY_SHORT = 15,
  PROG_PENDING = 16, PROG_ERR_VERSION = 21, PROG_ERR_PLATFORM = 22, PROG_ERR_CRC = 24, PROG_ERR_ACCESS = 25,
  PROG_ERR_VA_SLOT = 26, PROG_ERR_VA_REJECTED = 27, PROG_ERR_VA_EMPTY = 28, PROG_ERR_VA_OVERRUN = 29,
  PROG_ERR_VA = 30, PROG_ERR_NAME = 33, PROG_ERR_INHIBITED = 34 };

// The session record. Only this module (prog_protocol.cpp) writes it; the
// command handlers and the cursor see it through a const pointer and change it
// only through the calls below (replies, results, block checks, transfers).
struct ProgSession {
  IoDevice* device;           // the port's device (owned by the port manager)
  uint8_t trusted;            // 1: logical port 3 or 4, no access check
  uint32_t pending;           // result of the current line; the first non-zero one is kept
  uint8_t busy;               // a command runs; received bytes stay in the device
  uint8_t prompted;           // the prompt of the current command has been sent
  uint8_t block_seq;          // next expected block sequence: 0 at open, then 1..127
  uint8_t transfer_active;    // a chunked transfer runs
  uint8_t transfer_from_va;   // the transfer reads announcement data, not the database
  uint32_t transfer_prefix;   // prefix bytes at the front of each chunk (0..2)
  uint8_t chunk_seq;          // sequence number of the next chunk
  uint8_t escape;             // the previous byte was the escape byte 0x10
  uint8_t binary;             // the current command arrived in binary form
  uint32_t received;          // bytes received into line[]
  uint32_t length;            // decoded command length in bytes, opcode included
  uint32_t hex_chars;         // parameter characters of the text form (binary: 2 * length - 2)
  uint8_t line[PROG_LINE_MAX];  // after decoding: line[0] opcode, line[1..length-1] parameters
  uint8_t tx[PROG_TX_MAX];    // the encoded reply being written
  ProgCursor* cursor;         // database transfer cursor; null when it could not be made
  uint8_t closing;            // the port was taken away; released on FS_CLIENT (see prog_Close)
};
// Handler of one command: parameters are s->line[1 .. s->length - 1]. Returns a result code
// (PROG_PENDING: the command goes on and ends later through prog_EndCommand).
using ProgHandler = uint32_t (*)(const ProgSession* s);
const ProgSession* prog_CurrentSession();  // the session; none stops the system
bool prog_HasSession();
uint32_t prog_Open(IoDevice* device);  // PortOwnerOps open (IO_PORT_OWNER_PROGRAMMING) -- see PortOwnerOps in drivers/serial_port_manager.h
void prog_Close(IoDevice* device);
extern const PortOwnerOps g_prog_PortOps;  // {open, close} wrappers around the two above
void prog_SendReply(const ProgSession* s, uint8_t opcode, uint16_t length, const uint8_t* data);
void prog_SendDataReply(const uint8_t* data, uint16_t length);   // opcode 0xA1 on the current session
void prog_SetResult(uint32_t code);
void prog_EndCommand();
uint32_t prog_StartTransfer(uint32_t prefix_length);             // returns PROG_PENDING
// As prog_StartTransfer, with the prefix bytes given (they replace the first
// parameter bytes of the line, where the chunks take their prefix from).
uint32_t prog_StartTransferWithPrefix(const uint8_t* prefix, uint32_t prefix_length);
// A transfer whose chunks come from the announcement store (prog_VaChunk):
// a chunk that must wait for data sends nothing; prog_TransferContinue asks
// for the next chunk when the data is there.
uint32_t prog_StartVaTransfer(const uint8_t* prefix, uint32_t prefix_length);
void prog_TransferContinue();
// Ends the running command (and its transfer, if any) with result.
void prog_EndRunning(uint32_t result);
void prog_WriteText(const char* text);
bool prog_IsTrustedPort();
void prog_SendPromptNow();
// Block check: 0 or 5 / 2 / 3; advances the expected block sequence.
uint32_t prog_CheckBlock(const ProgSession* s, uint8_t seq_byte, uint32_t data_length, uint32_t fixed_part);

// Tells the current session from any earlier one (0 without a session): a
// command that waits compares it before and after, since the session may be
// closed and another made meanwhile.
uint32_t prog_SessionGeneration();

// The block checksum alone: the last decoded byte against the bytes between
// the opcode and it. A failure is counted (prog_ChecksumFailures).
bool prog_ChecksumRight(const ProgSession* s);
uint32_t prog_ChecksumFailures();  // failed block checksums since start

constexpr uint16_t PROG_CHUNK_TX_SPACE = 539;  // free transmit bytes a chunk waits for
constexpr uint16_t PROG_CHUNK_DATA_MAX = 255;  // data bytes of one chunk
constexpr uint32_t PROG_CHECKSUM_FAILURE_LIMIT = 50;

// Fault-log line codes (aux words in brackets). Secrets never go into them.
enum : uint32_t {
  PROG_LOG_NO_CURSOR = 2340,           // session without a cursor (0, 0)
  PROG_LOG_READ_SHORT = 2341,          // a read gave no byte (bytes in the line, 0)
  PROG_LOG_WRITE_SHORT = 2342,         // the port took fewer bytes (offered, taken)
  PROG_LOG_REPLY_LONG = 2343,          // reply cut at the transmit buffer (opcode, data length)
  PROG_LOG_SPECIAL_OPCODE = 2344,      // binary reply opcode is a framing byte (opcode, 0)
  PROG_LOG_CHECKSUM_FAILURES = 2345,   // failed block checksums passed the limit (count, 0)
  PROG_LOG_VA_LENGTH = 2346,           // announcement slot parameter not 2 bytes (opcode, bytes)
};

// Test support only: the session itself, for setting up states the wire does
// not reach; none stops the system.
ProgSession* prog_TestSession();

// Test support only: forgets the session (without releasing it) and puts
// every static back to its start value, as a fresh start finds them.
void prog_TestReset();
