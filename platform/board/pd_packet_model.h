// P25 data packets as the device models send and read them, written from
// the air-interface layouts alone (no firmware code): builds the packets a
// peer sends to the radio, as PDU frames for the DSP model's receive script
// (DUID 12: header block, then the data blocks), decodes the packets the
// radio transmitted, and answers confirmed packets (ACK, NACK, SACK).
//
// Its CRCs are bitwise reference forms (CRC-16 0x1021, CRC-9 0x059, CRC-32
// 0x04C11DB7, each preset 0 and inverted, most significant bit first), so a
// table fault in the radio's CRCs shows up as a mismatch.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/board/dsp_p25_rx_model.h"

namespace pdmodel {

uint16_t PdPeerCrc16(const uint8_t* data, size_t n);
uint16_t PdPeerCrc9(const uint8_t* data, size_t n);  // over whole octets
uint32_t PdPeerCrc32(const uint8_t* data, size_t n);

// What the peer sends (or what a decode found).
struct PdPeerPacket {
  enum Kind : uint8_t { kUnconfirmed, kConfirmed, kResponse };
  Kind kind = kUnconfirmed;
  uint8_t sap = 0;  // header SAP (31 / 1 are written by the aux options)
  uint8_t mfid = 0;
  uint32_t llid = 0;  // destination (a response: the unit answered)
  bool fmf = true;
  bool syn = false;
  uint8_t ns = 0;
  uint8_t fsnf = 8;
  uint8_t response = 0;  // response octet 1
  bool inbound = false;  // I/O clear (a packet of another unit towards the site)
  // Auxiliary headers.
  bool extended = false;
  uint32_t source_llid = 0;
  bool encrypted = false;
  std::array<uint8_t, 9> mi{};
  uint8_t algorithm = 0;
  uint16_t key_id = 0;
  std::vector<uint8_t> payload;  // user payload (a response: the flag octets)
};

// A packet on air: the header block and the data blocks (18 octets for a
// confirmed block, 12 used otherwise).
struct PdPeerFrame {
  std::array<uint8_t, 12> header{};
  std::vector<std::array<uint8_t, 18>> blocks;
  bool confirmed = false;
};

PdPeerFrame PdPeerBuild(const PdPeerPacket& p);
// The 18-unit form the receive path hands over (one octet per unit).
std::array<uint16_t, 18> PdPeerUnits(const uint8_t* octets, size_t n);
// A PDU frame for the DSP model's receive script; bad_blocks lists blocks
// whose CRC-9 octet is spoiled on the way.
DspP25RxFrame PdPeerRxFrame(const PdPeerFrame& f, std::vector<size_t> bad_blocks = {});

// A decoded packet; ok is false when a CRC fails.
struct PdPeerDecoded {
  bool header_crc_ok = false;
  bool blocks_crc_ok = true;  // every CRC-9 (confirmed)
  bool packet_crc_ok = true;
  uint8_t octet0 = 0;
  uint8_t octet1 = 0;
  uint8_t blocks = 0;
  uint8_t pad = 0;
  uint8_t octet9 = 0;
  PdPeerPacket packet;        // fields read back, payload after the aux headers
  std::vector<uint8_t> data;  // every data octet before the CRC-32
};
PdPeerDecoded PdPeerDecode(const PdPeerFrame& f);

// A packet from its header and its blocks laid end to end (18 octets each
// confirmed, else 12).
PdPeerFrame PdPeerFrameOf(const uint8_t* header, const uint8_t* blocks, size_t block_bytes, bool confirmed);

// The answer to a confirmed packet: ACK, or a SACK asking for the blocks
// whose index is in missing, or another response class (octet & 0xF8).
PdPeerFrame PdPeerAnswer(const PdPeerDecoded& to, uint8_t response_class, const std::vector<size_t>& missing = {});

// Frame types of the DSP's transmit block requests (command 103).
constexpr uint16_t kTxDataHeader = 4;
constexpr uint16_t kTxConfirmed = 5;
constexpr uint16_t kTxUnconfirmed = 6;
// One block the radio transmitted, into the packets being rebuilt: a data
// header starts a packet, a data block joins the last one, others are not
// data.
void PdPeerAddBlock(std::vector<PdPeerFrame>* out, uint16_t frame_type, const std::array<uint8_t, 18>& bytes);

}  // namespace pdmodel
