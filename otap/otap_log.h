// Event log of over-the-air programming: progress lines of the entity, the
// transfers, the scheduler and the update code, appended to "ru/l/system"
// while the log is open, filtered by a level kept in "ru/l/level".
//
// Levels: 0 verbose (all events), 1 normal, 2 critical, 3 none. A line of
// level L is written when L is at least the configured level.
//
// Log file "ru/l/system": a sequence of 127-byte lines.
//   OFFSET SIZE FIELD
//   0      126  the text (at most 125 characters), NUL, then zero bytes
//   126    1    line feed (0x0A)
// Example: "Stop logging" is 53 74 6F 70 20 6C 6F 67 67 69 6E 67 00, 113 zero
// bytes, 0A.
// Level file "ru/l/level": the level as a big-endian u32 at offset 0; a file
// of another size, unreadable or holding more than 3 reads as 3. Example:
// level 1 is 00 00 00 01.
//
// The log grows inside the "ru/" quota (2,500 blocks, shared with received
// files) and nothing trims it: a verbose level during long transfers can
// fill the quota, and received files then find no room.
//
// Concurrency: otap_Log may run on any task but FILESYSTEM and DATABASE (the
// append waits for both: fatal there, never a hang). A mutex keeps lines
// whole; each call returns once FILESYSTEM has appended its line. Start, stop
// and the level set run on FS_CLIENT.
#pragma once

#include <cstdint>

struct PduBuffer;
struct FsFile;

// Fault-log line code (log_Error): a line not written (what, value): 1 a
// prefix longer than 127 characters (its length), 2 a formatting error.
enum : uint32_t {
  OTAP_LOG_EVENT_LINE = 1446,
};

constexpr uint32_t OTAP_LOG_LINE_SIZE = 127;
constexpr uint32_t OTAP_LOG_TEXT_MAX = 125;
constexpr uint32_t OTAP_LOG_LEVEL_NONE = 3;

// Writes one line of level; nothing while the log is closed.
void otap_Log(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Writes "<prefix> <description of the PDU>" when the level passes. The
// PDU stays the caller's.
void otap_LogPdu(uint32_t level, const char* prefix, const PduBuffer* pdu);
// Opens (or creates) the log at the stored level and writes its start line
// at level 2; a log that cannot be opened stays closed.
void otap_LogStart();
// Writes "Stop logging" at level 2 and closes the log.
void otap_LogStop();
bool otap_LogIsOpen();

// A second log of the same line format on its own file "ru/l/<name>", with
// its own level, for one task (no mutex): the database patch log. A log
// whose file cannot be opened stays closed and writes nothing.
struct OtapSideLog {
  FsFile* file;  // null while closed
  uint32_t level;
};
void otap_SideLogOpen(OtapSideLog* log, const char* name, uint32_t level);
void otap_SideLog(OtapSideLog* log, uint32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
void otap_SideLogClose(OtapSideLog* log);
uint32_t otap_LogLevelGet();
// Stores level (the caller checks 0..3) and applies it to the open log.
void otap_LogLevelSet(uint32_t level);
