// P25 frames for the DSP model's receive script (dsp_p25_rx_model.h), built
// from the air-interface layouts alone: the decoded block of each frame as
// the DSP hands it to the host (18 bytes, the unused tail zero), TSBKs and
// data headers with their own CRC-16 (PeerCrc16) in bytes 10-11.
//
// Block layouts (big-endian):
//   HDU:   MI 0-8, MFID 9, ALGID 10, KID 11-12, TGID 13-14
//   LDU1:  LC 0-8, low-speed data 9-10
//   LDU2:  MI 0-8, ALGID 9, KID 10-11, low-speed data 12-13
//   TDULC: LC 0-8, low-speed data 9-10
//   TSBK, data header: 10 bytes, CRC 10-11
#pragma once

#include <array>
#include <cstdint>

#include "platform/board/dsp_p25_rx_model.h"

namespace tk {

using P25Mi = std::array<uint8_t, 9>;
using P25Lc = std::array<uint8_t, 9>;
using P25Ten = std::array<uint8_t, 10>;

// DUIDs of the frames.
enum : uint16_t {
  P25_DUID_HDU = 0,
  P25_DUID_TDU = 3,
  P25_DUID_LDU1 = 5,
  P25_DUID_TSDU = 7,
  P25_DUID_LDU2 = 10,
  P25_DUID_PDU = 12,
  P25_DUID_TDULC = 15,
};

DspP25RxBlock P25HduBlock(const P25Mi& mi, uint8_t mfid, uint8_t algid, uint16_t kid, uint16_t tgid);
DspP25RxBlock P25Ldu1Block(const P25Lc& lc, uint16_t lsd);
DspP25RxBlock P25Ldu2Block(const P25Mi& mi, uint8_t algid, uint16_t kid, uint16_t lsd);
DspP25RxBlock P25TdulcBlock(const P25Lc& lc, uint16_t lsd);
// first: the 10 bytes before the CRC; bad_crc flips the CRC's low bit.
DspP25RxBlock P25CrcBlock(const P25Ten& first, bool bad_crc = false);
// A block the DSP could not decode (result 13) or had no data for (12).
DspP25RxBlock P25FailedBlock(uint16_t result);

// A frame with its blocks (start result 0).
DspP25RxFrame P25Frame(uint16_t duid, uint16_t frame_word, std::initializer_list<DspP25RxBlock> blocks = {});

}  // namespace tk
