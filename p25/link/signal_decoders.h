// P25 signalling decoders: single-block TSBKs, link-control words of LDU1
// frames and terminators, and multi-block trunking messages (MBT) collected
// from data blocks. Each turns its message into one trunking event (TrkEvent,
// trunking/trk_event.h), zeroed before the decode, and reports it through the
// link upcall (cp_OnChannelModeEvent(1, 5, record)).
//
// Each decoder is driven by one constant table of field rows per event id
// (destination offset and width, source bits or rule), not by code per
// opcode. State: the held link-control event (id 64 when none) waiting for
// its source-ID extension, and the MBT collector (12 header bytes and up to
// 700 data bytes). Every input is bounded by its fixed length; nothing a peer
// sends reaches a fatal stop. The callers keep their buffers; nothing here
// keeps a pointer past the call. CP task only.
#pragma once

#include <cstdint>

// Log line code: a TDMA identifier update of a channel type the published
// table does not list (type, 0); its plan is taken as one slot per carrier.
constexpr uint32_t P25_LOG_IDEN_CHANNEL_TYPE = 5610;

// The call fields a link-control word gives the shared radio state.
struct P25LcCallFields {
  uint8_t CallFlag;    // service options (octet 2)
  uint32_t source;     // 24-bit unit
  uint32_t target;     // 24-bit unit
  uint16_t talkgroup;  // group
};

// lc: the 9 link-control bytes; terminator 1 for a terminator's word. For a
// call word (group, unit-to-unit, interconnect voice user) answers its fields
// (0 where the word carries none); for any other word, and a dropped one, the
// shared state's current CallFlag, RxSourceUnit, RxTargetUnit, RxTalkgroup.
P25LcCallFields p25_DecodeLinkControl(const uint8_t* lc, uint32_t terminator);
// A CRC-checked, unprotected TSBK (12 bytes) received while the NAC is known.
void p25_DecodeTsbk(uint16_t nac, const uint8_t* tsbk);
// Multi-block trunking collector. A data header (is_header 1, 12 bytes) of
// format 0x15 or 0x17 with SAP 0x3D starts a collection; each following
// unconfirmed block (is_header 0, 12 bytes) is appended. Answers 1 while more
// blocks are wanted, 0 when done (after the last block the message is decoded
// with the current NAC word when that is known) or when nothing is collected.
uint32_t p25_MbtAddBlock(const uint8_t* block, uint32_t is_header);
// Checks and decodes the collected message with this NAC word.
void p25_DecodeMbt(uint16_t nac);
// Drops a link-control event held for its source-ID extension.
void p25_HeldLcEventReset();

// Test support: what the decoders were given and hold.
constexpr uint32_t P25_MBT_MAX_BYTES = 700;
struct P25DecodersView {
  uint32_t lc_calls;
  uint32_t lc_terminator_calls;
  uint32_t tsbk_calls;
  uint16_t last_tsbk_nac;
  uint32_t mbt_headers;  // headers that started a collection
  uint32_t mbt_blocks;   // blocks given to a collection
  uint32_t held_id;      // 64: nothing held
  uint32_t mbt_count;    // collected data bytes
};
P25DecodersView p25_DecodersView();
// Counters cleared, nothing held, no collection; a test may then place
// collected bytes directly (at most P25_MBT_MAX_BYTES; header: 12 bytes).
void p25_DecodersTestReset();
void p25_MbtTestSet(const uint8_t* header, const uint8_t* data, uint32_t count);
