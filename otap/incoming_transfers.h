// Incoming file transfers of over-the-air programming.
//
// The programming server offers a file with a PUT_FILE_COMMAND (SUFI, block
// size b, number of blocks n, manifest flag, response window) and
// broadcasts its blocks as data PDUs; it repeats the offer with the R flag
// to ask for a status. The radio answers after a random delay within the
// window with a hole list, a done once the file is received and checked, or
// an abort with a reason:
//   0 nothing received for the idle time (profile time A)
//   1 the partial file or map could not be opened, written or moved
//   2 too many transfers (more than 10), or the block size or count changed
//   3 the file is already there ("ru/t/%08X.dat" or "ru/c/%08X.dat")
//   4 the file is too small (n x b under 18) or its header or CRC is wrong
//   5 not wanted (the manifest acceptance refused it)
// Offers that never become transfers share one refusal slot, which sends a
// single abort.
//
// Files: block k is written at offset k x b of "ru/t/%08X.prt" (one write
// in flight per transfer, 10 blocks queued behind it); the transfer map
// file "ru/t/%08X.map" (layout in transfer_map.h) is written only from the
// status step, so a restart resumes from it. A complete file is checked
// (header SUFI and manifest type, payload CRC in steps) and moved to
// "ru/t/%08X.dat".
//
// Block numbers are kept in 32 bits throughout: every 20-bit block number
// of an offer of up to 0xFFFFF blocks addresses its own block.
//
// Everything runs on FS_CLIENT; file writes run on FILESYSTEM and timers
// only post back. Transfer events 10..18 go to otap_RaiseTransferEvent.
#pragma once

#include <cstdint>

#include "otap/udp_bearer.h"

struct PduBuffer;

constexpr uint32_t OTAP_INCOMING_MAX = 10;
constexpr uint32_t OTAP_INCOMING_QUEUE = 10;
constexpr uint32_t OTAP_SMALLEST_FILE = 18;

enum : uint32_t {
  OTAP_IN_RECEIVING = 0,
  OTAP_IN_DONE = 1,
  OTAP_IN_ABORTING = 2,
};

// Every PUT_FILE_COMMAND (accept from the manifest acceptance) and every
// broadcast PDU (accept 1), on FS_CLIENT; the PDU stays the caller's.
void otap_TransferStep(const OtapEndpoint* endpoint, const PduBuffer* pdu, uint8_t accept);
// Ends every incoming transfer and the refusal slot (registration lost,
// entity destroyed).
void otap_IncomingEndAll();
bool otap_IncomingExists(uint32_t sufi);
// 1: the UDP bearer's receive backlog is above its limit, shed data blocks;
// 0: go on. Any task.
void otap_SetReceiveBacklog(uint8_t hold);
