// Operation requests of over-the-air programming: the permission the PERS
// task gives at its start, and the status messages to the PERS task.
//
// Messages to the PERS task (task 11), MessageAddress {own node, 2, own
// node, 2} after the head; payload bytes from the message start:
//   0x1D13, 16 bytes: 12 update ready, 13 start allowed, 14 rollback
//           possible, 15 zero. All zero: nothing pending.
//   0x1D15, 44 bytes: 12 u32 operation (0 activation, 1 rollback), 16 u8
//           forced, 17-19 zero, 20 u32 progress (0 under way or started, 1
//           finished, 2 not started or failed), 24 u32 status (0 accepted,
//           1 failed, 2 not started, 3 refused: operating conditions), 28 u8
//           text length, 29-43 text. Words in the radio's byte order.
//
// Not built yet: otap_RequestOperation (false) and otap_SendStatusToPers
// (0x1D13 with zero payload).
#pragma once

#include <cstdint>

constexpr uint16_t OTAP_MSG_STATUS = 0x1D13;
constexpr uint16_t OTAP_MSG_UPDATE_NOTICE = 0x1D15;
constexpr uint16_t OTAP_MSG_STATUS_SIZE = 16;
constexpr uint16_t OTAP_MSG_UPDATE_NOTICE_SIZE = 44;

// The update notice 0x1D15 as its senders fill it.
struct OtapUpdateNotice {
  uint32_t operation;
  uint8_t forced;
  uint32_t progress;
  uint32_t status;
};

// Posts to FS_CLIENT: creates the bearer list and keeps the value. Once, by
// the PERS task at its start.
void otap_SetOperationPermission(uint8_t value);
uint8_t otap_OperationPermission();
// Records an activation (or rollback) in the update record and asks for the
// restart that performs it.
bool otap_RequestOperation(bool rollback, bool forced, uint32_t sufi);
void otap_SendStatusToPers(bool start_allowed);
// Sends 0x1D13 with the three bytes (ready, start allowed, rollback possible).
void otap_SendStatusMessage(uint8_t ready, uint8_t start_allowed, uint8_t rollback_possible);
void otap_SendUpdateNotice(const OtapUpdateNotice& notice);
