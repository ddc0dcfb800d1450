// Operation requests of over-the-air programming: the entry points through
// which the rest of the radio asks for an activation or a rollback, the
// image slot preparation before a software update or rollback restart, the
// console command 594, and the status messages to the PERS task.
//
// Messages to the PERS task (task 11), MessageAddress {own node, 2, own
// node, 2} after the head; payload from the message start, words big-endian:
//   0x1D13, 16 bytes:
//     OFFSET SIZE FIELD
//     12     1    update ready (record state 2)
//     13     1    start allowed (state 2: the caller's flag, a readable record
//                 and the operating conditions)
//     14     1    rollback possible (all backups; 0 in states 1, 3, 6, 7)
//     15     1    0
//   0x1D15, 44 bytes, the update notice:
//     12     4    operation: 0 activation, 1 rollback
//     16     1    forced; 17-19 zero
//     20     4    progress: 0 under way or started, 1 finished, 2 not
//                 started or failed
//     24     4    status: 0 accepted, 1 failed, 2 not started, 3 refused
//                 (operating conditions)
//     28     1    text length (at most 15)
//     29     15   text, zero-filled
// Example: a finished activation that failed, forced: 0x1D15 with 12..15
// 00 00 00 00, 16 01, 20..23 00 00 00 02, 24..27 00 00 00 01, 28 00.
//
// Console command 594 (sidata table, id 195, command line, PERS task):
//   594                  help text
//   594 activate <sufi>  records an activation (forced) and restarts
//   594 rollback <sufi>  records a rollback (forced) and restarts
//   594 log [0-3]        prints (and sets) the event log level
//   594 overlay          the image slot letters of both flashes
// The SUFI is read as hexadecimal up to the first character that is no hex
// digit ("xyz" gives 0). The console's record and level access blocks on the
// file system from PERS; the restart request is posted to FS_CLIENT.
#pragma once

#include <cstdint>

struct ConsoleCommand;
struct ConsoleReply;

constexpr uint16_t OTAP_MSG_STATUS = 0x1D13;
constexpr uint16_t OTAP_MSG_UPDATE_NOTICE = 0x1D15;
constexpr uint16_t OTAP_MSG_STATUS_SIZE = 16;
constexpr uint16_t OTAP_MSG_UPDATE_NOTICE_SIZE = 44;
constexpr uint32_t OTAP_NOTICE_TEXT_MAX = 15;
constexpr uint16_t OTAP_CONSOLE_COMMAND = 594;

// Fault-log line codes (log_Error).
enum : uint32_t {
  OTAP_LOG_CONSOLE_ENTRY = 1449,  // command 594 without command or reply, or of another id (id, own id)
};

// The update notice 0x1D15 as its senders fill it.
struct OtapUpdateNotice {
  uint32_t operation;
  uint8_t forced;
  uint32_t progress;
  uint32_t status;
  const char* text;  // null: no text; at most 15 characters are sent
};

// The message bytes of a notice (44), and of the status message (16).
void otap_UpdateNoticeEncode(const OtapUpdateNotice& notice, uint8_t out[OTAP_MSG_UPDATE_NOTICE_SIZE]);
void otap_StatusMessageEncode(uint8_t ready, uint8_t start_allowed, uint8_t rollback_possible,
                              uint8_t out[OTAP_MSG_STATUS_SIZE]);

// Posts to FS_CLIENT: creates the bearer list and keeps the value. Once, by
// the PERS task at its start.
void otap_SetOperationPermission(uint8_t value);
uint8_t otap_OperationPermission();
// Records an activation (or rollback) in the update record and asks for the
// restart that performs it; false (nothing requested) while a sequence step
// is in progress or the record cannot be written.
bool otap_RequestOperation(bool rollback, bool forced, uint32_t sufi);
// Posts to FS_CLIENT: lets the power event through and posts it once.
void otap_RequestRestart();
// FS_CLIENT, for the update sequence: 0 nothing to do, 1 slots prepared (a
// restart is needed), 2 failure.
uint32_t otap_SoftwareUpdatePrepare(uint32_t manifest_sufi);
uint32_t otap_SoftwareRollbackPrepare();
// PERS, at every service-mode start: resumes a pending update sequence (on
// FS_CLIENT), or restarts while the flag word counts trial starts.
void otap_ResumeAfterStart();
// An activation or rollback is pending (and no storage reset is).
bool otap_OperationPending();
void otap_SendStatusToPers(bool start_allowed);
bool otap_PersQueryFalse();
// Sends 0x1D13 with the three bytes (ready, start allowed, rollback possible).
void otap_SendStatusMessage(uint8_t ready, uint8_t start_allowed, uint8_t rollback_possible);
void otap_SendUpdateNotice(const OtapUpdateNotice& notice);

void cctm_Cmd594(ConsoleCommand* command, ConsoleReply* reply);

// Tests: writes a record of the given state (the rest defaults) into the
// volume, blocking; true when written.
bool otap_OperationsTestWriteRecord(uint32_t state, uint32_t sufi);
