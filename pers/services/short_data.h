// Short location data packets: an 8-character address text followed by a
// BCD position report, queued as data jobs with the standard builder of this
// module; and the answers to position polls that arrive over data.
//
// Packet (the data handed to the transmit path):
//   0..7   address text, 8 characters as they are
//   8..    BCD position report: 17 bytes (short) or 19 (long); 3 or 5 when
//          the fix is not reportable
// Worked example: default address "00000000", a valid fix, short form:
//   30 30 30 30 30 30 30 30 | 80 ...(16 more report bytes): 25 bytes.
//
// Poll (received; first byte of flags): bit 7 cancel (no reply; event
// 0x2C55 to the PERS task), bit 3 an 8-character address follows (length 9,
// else 1), bit 0 reply in the long form. A packet of class 2 subtype 6 is a
// position sentence reply instead: up to 14 characters, posted as 0x1423.
//
// Messages to the PERS task (copies, big-endian):
//   0x1422 (8)   the poll reply is due
//   0x1423 (24)  +8 up to 14 sentence characters, +22 u16 their length
//
// Tasks: pers_LocationPollReceived and pers_ShortDataSettingsLoad run on the
// CP task (the in-band data service calls them); they only change this
// module's records and post. Everything else runs on the PERS task. The poll
// reply fields are written and read under the scheduler lock.
#pragma once

#include <cstdint>

#include "cp/upcalls.h"
#include "drivers/upcalls.h"  // GpsFix
#include "pers/services/data_jobs.h"

constexpr uint16_t PERS_MSG_POLL_REPLY = 0x1422;
constexpr uint16_t PERS_MSG_SENTENCE_REPLY = 0x1423;
constexpr uint16_t PERS_EVENT_POLL_CANCEL = 0x2C55;
constexpr uint32_t PERS_SENTENCE_REQUEST_CHARS = 14;

// The request handed to the data packet transmit path (one static record).
struct ShortDataRequest {
  uint16_t channel;
  uint32_t timeWord;     // 0x14509 x 5
  uint8_t cancel;        // the last poll asked to cancel
  uint8_t poll;          // the last poll was taken
  uint16_t length;       // packet bytes
  const uint8_t* data;   // the packet, valid during the submit only
  const char* address;   // 8 characters
  uint32_t classWord;    // always 1
  uint32_t kind;         // the report kind (the job's argument)
};

// The completion of a queued packet: 1 sent, 0 failed.
using ShortDataDoneFn = void (*)(uint32_t result);

// Queues a short data packet of the kind; done is called once when it ends.
// addressText (8 characters) is read only with hasAddress.
void pers_QueueShortData(ShortDataDoneFn done, uint32_t kind, uint8_t longForm, uint8_t hasAddress,
                         const char* addressText);
// The standard builder (a DataJobBuilder).
void pers_BuildShortDataPacket(const GpsFix* fix, const DataJobProgressOps* ops, uint32_t kind, uint8_t longForm,
                               uint8_t hasAddress, const char* addressText);
// 0x1422: queues the reply the last poll asked for.
void pers_LocationPollReply();
// A completion that ignores its result.
void pers_IgnoreCompletion(uint32_t result);

const char* pers_ShortDataAddressDefault();      // 8 characters and a terminator
void pers_ShortDataChannelMode(uint16_t* out);   // 0x14510
uint32_t pers_ShortDataTimeWord();
uint32_t pers_LocationPollReplyDelay();          // ms
uint32_t pers_PositionSentenceTimeout();         // ms
bool pers_ShortDataNoKind();                     // the request's kind is 0
bool pers_IsLocationReportingOn();               // 0x1450F
bool pers_LocationOption14515();
bool pers_LocationOption14514();
bool pers_Option1093E();                         // read at the first call and kept

// Log line codes (log_Error aux words).
enum : uint32_t {
  PERS_LOG_SHORT_DATA_NO_ADDRESS = 9310,  // a builder given a null address text (kind, 0)
  PERS_LOG_POLL_REPLY_STALE = 9311,       // 0x1422 while the reply timer runs again (stale count, 0)
};

// Test support: stale 0x1422 dropped; the request record.
uint32_t pers_ShortDataStaleReplies();
const ShortDataRequest* pers_ShortDataRequestView();
void pers_ShortDataTestReset();
