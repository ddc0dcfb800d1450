// P25 signalling decoders: single-block TSBKs, link-control words of LDU1
// frames and terminators, and multi-block trunking messages collected from
// data blocks, each turned into a trunking event (TrkEvent) reported with
// upcall kind 5.
//
// Not built yet: stand-ins with their final names that record their calls.
// The link-control decoder answers the call fields a test set (all zero at
// start); the collector never asks for more blocks. CP task.
#pragma once

#include <cstdint>

// The call fields a link-control word gives the shared radio state.
struct P25LcCallFields {
  uint8_t CallFlag;
  uint32_t source;
  uint32_t target;
  uint16_t talkgroup;
};

// lc: the 9 link-control bytes; terminator 1 for a terminator's word.
P25LcCallFields p25_DecodeLinkControl(const uint8_t* lc, uint32_t terminator);
// A CRC-checked, unprotected TSBK (12 bytes) received while the NAC is known.
void p25_DecodeTsbk(uint16_t nac, const uint8_t* tsbk);
// Multi-block trunking message: a collected header (12 bytes) starts a
// collection; each following block is added, and the answer says whether
// more blocks follow (block_type 5 or 6, 18 bytes).
void p25_MbtStart(const uint8_t* header, uint32_t blocks_to_follow);
bool p25_MbtAddBlock(uint16_t block_type, const uint8_t* block, uint16_t nac);
// Drops a link-control event held for its source-ID extension.
void p25_HeldLcEventReset();

// Test support.
struct P25DecodersFake {
  P25LcCallFields lc_answer;  // what p25_DecodeLinkControl returns
  bool mbt_more;              // what p25_MbtAddBlock returns (false at start)
  uint32_t lc_calls;
  uint32_t lc_terminator_calls;
  uint8_t last_lc[9];
  uint32_t tsbk_calls;
  uint16_t last_tsbk_nac;
  uint8_t last_tsbk[12];
  uint32_t mbt_starts;
  uint32_t mbt_blocks;
  uint32_t held_resets;
};
P25DecodersFake* p25_DecodersFake();
void p25_DecodersFakeReset();
