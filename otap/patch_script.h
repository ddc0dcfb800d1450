// Database patch scripts of over-the-air programming: the database files of
// an activated manifest applied through the radio's own programming engine.
//
// Database file payload (big-endian where it has numbers):
//   OFFSET SIZE   FIELD
//   0      1      format, 0
//   1      len-1  script: lines of programming commands in opcode form
// A line ends at a CR (0x0D) preceded by an even number of DLE (0x10) bytes
// (none included) and keeps its CR; a CR after an odd number of DLE bytes is
// data. A line that begins with CR is empty and skipped; every other line
// begins with an opcode byte (bit 7 set) and is sent exactly as stored.
// Example: 00 | 87 10 0D 0D | 0D | 92 00 0D is one script of two commands,
// 87 10 0D 0D (its CR escaped once) and 92 00 0D, with an empty line between.
//
// The runner joins logical port 3 (owner 17, the runner) and port 4 (owner
// 1, the programming engine) as a linked pipe pair, sends one line per
// engine prompt and stops at the first refusal; the database changes by the
// same path as programming over a cable. A three-state sequencer (done, sync,
// send) steps on every prompt; its first prompt sends a lone CR to
// synchronise. Buffers (line, send, reply) are static, 600 bytes each.
//
// Codes of a sequence: 0 every script accepted; 25 the engine answered
// 0xA4; 128 no patch list; 129 a patch file that cannot be opened; 131 no
// database file for this radio; 132 an opcode-0x92 answer without an
// accepted status; 133 a format byte other than 0, a line without an
// opcode, or a line longer than the line buffer; 135 an answer of no known
// kind, a reply longer than the reply buffer, or a line the pipe took only
// in part; any other: the status byte of an 0xA2/0xA3 refusal. Commands
// accepted before a failure stay applied (the update sequence restores the
// backup); later lines and entries are not run.
//
// Everything runs on FS_CLIENT (the engine runs there too); the pipe's
// receive notification only posts, the port owner operations run on the
// port manager's task, and a line's write runs when the system is idle. The
// patch log "ru/l/dbpatch" has the event log's line format and its own level.
#pragma once

#include <cstdint>

#include "storage/flash_fs.h"

constexpr uint32_t OTAP_PATCH_BUFFER = 600;
constexpr uint32_t OTAP_PATCH_LOG_HEX_BYTES = 20;

// Sequence and script codes.
enum : uint32_t {
  OTAP_PATCH_OK = 0,
  OTAP_PATCH_ACCESS = 25,
  OTAP_PATCH_NO_LIST = 128,
  OTAP_PATCH_NO_FILE = 129,
  OTAP_PATCH_NOT_FOR_ME = 131,
  OTAP_PATCH_STATUS_0x92 = 132,
  OTAP_PATCH_FORMAT = 133,
  OTAP_PATCH_ANSWER = 135,
};

// Fault-log line codes (log_Error).
enum : uint32_t {
  OTAP_LOG_PATCH_LINE_LONG = 113,     // a line without its CR within the line buffer (position, end)
  OTAP_LOG_PATCH_SEND = 131,          // a line not sent whole: no device (0, length), short (written, length)
  OTAP_LOG_PATCH_NO_FILE = 137,       // a patch completed without its file (code, 0)
  OTAP_LOG_PATCH_FILE_LEFT = 139,     // the patch file still open after its close (code, 0)
  OTAP_LOG_PATCH_NO_ENTRY = 141,      // a patch completed without a current entry (code, 0)
  OTAP_LOG_PATCH_LINE_UNENDED = 158,  // the script's last line has no CR (position, end)
  OTAP_LOG_PATCH_RX_MANY = 190,       // more than 599 bytes waiting at once (count, 0)
  OTAP_LOG_PATCH_ATTACH_NONE = 226,   // port 3 assigned without a device (0, 0)
  OTAP_LOG_PATCH_ATTACH_TWICE = 227,  // port 3 assigned while a device is attached (0, 0)
  OTAP_LOG_PATCH_NO_PEER = 240,       // port 4 has no device to link with (0, 0)
  OTAP_LOG_PATCH_CHECK_NONE = 261,    // a reply checked without an attached device (length, 0)
};

using OtapPatchDone = void (*)(uint32_t code);

// Builds the patch list of the manifest at manifest_path for this radio
// (database files) and schedules the first patch once persistent variable
// 50 is 1 and durable: 0 scheduled (done follows once, on FS_CLIENT), 128
// no list, 131 no patch for this radio. Fatal while a sequence runs.
uint32_t otap_DbPatchBegin(const char* manifest_path, OtapPatchDone done);
// Deferred call: opens the current entry's file and starts its script.
void otap_DbUpdateStart(void* unused);
// Completion of one script: the next entry, or the sequence's done.
void otap_DbPatchNext(uint32_t code);
// Runs length bytes of script from the file's position; done(code) once.
// Fatal while a script runs or for length 0. The file stays the caller's.
void otap_PatchScriptRun(FsFile* file, uint32_t length, OtapPatchDone done);
// The check of a reply (everything received since the line was sent, the
// prompt included) to the line sent: 0 passed, else the script's code.
uint32_t otap_PatchReplyCode(const uint8_t* sent, uint16_t sent_length, const uint8_t* reply, uint16_t reply_length);
// Port 3's receive handler (a deferred call on FS_CLIENT).
void otap_PatchScriptOnReceive(void* unused);

