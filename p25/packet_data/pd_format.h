// P25 packet data on air: the header block, confirmed and unconfirmed data
// blocks, response packets, the auxiliary headers, and the three CRCs. Pure
// functions over octets; nothing here keeps state or allocates. The caller
// keeps every buffer it passes and makes it as long as the call names.
//
// Header block, 12 octets, big-endian fields:
//
//   OFFSET  BITS  FIELD
//   0       7     0
//   0       6     A/N (response requested)
//   0       5     I/O (outbound)
//   0       4..0  format: 0x15 unconfirmed, 0x16 confirmed, 0x03 response,
//                 0x17 alternate multi-block
//   1       7..6  11 (a response: class/type/status instead)
//   1       5..0  SAP
//   2             MFID
//   3..5          LLID, most significant octet first
//   6       7     FMF (full message)
//   6       6..0  blocks to follow
//   7       4..0  pad octet count (alternate multi-block: payload octet)
//   8       7     Syn
//   8       6..4  N(S)
//   8       3..0  FSNF: bit 3 last fragment, bits 2..0 FSN
//   9       5..0  data header offset (written 2 for SAP 0, FSNF 0 or 8)
//   10..11        CRC-16 over octets 0..9, most significant first
//
// Example, unconfirmed, own unit 0x001234, MFID 0, SAP 0, 12 payload octets:
//   15 C0 00 00 12 34 82 08 00 02 E4 ED
//
// Confirmed block, 18 octets: octet 0 = serial << 1 | CRC-9 bit 8, octet 1 =
// CRC-9 bits 7..0, 16 data octets. Unconfirmed (and response) block: 12 data
// octets. The last block's last 4 data octets hold the packet CRC-32.
#pragma once

#include <cstdint>

constexpr uint32_t PD_HEADER_OCTETS = 12;
constexpr uint32_t PD_BLOCK_OCTETS = 18;      // a block as received (confirmed size)
constexpr uint32_t PD_CONFIRMED_DATA = 16;    // data octets of a confirmed block
constexpr uint32_t PD_UNCONFIRMED_DATA = 12;  // data octets of an unconfirmed block
constexpr uint32_t PD_CRC32_OCTETS = 4;
constexpr uint32_t PD_SYNC_HEADER_OCTETS = 13;  // encryption sync header
constexpr uint32_t PD_EXT_HEADER_UNCONFIRMED = 12;
constexpr uint32_t PD_EXT_HEADER_CONFIRMED = 4;
constexpr uint32_t PD_MI_OCTETS = 9;

constexpr uint8_t PD_SAP_EXTENDED = 31;
constexpr uint8_t PD_SAP_ENCRYPTED = 1;
constexpr uint8_t PD_SAP_PREAMBLE = 15;
constexpr uint32_t PD_LLID_ALL = 0xFFFFFF;

// One stored block: status (1 when a confirmed block's CRC-9 is good) and the
// block as on air (18 octets confirmed, the first 12 otherwise).
struct PdBlockSlot {
  uint8_t status;
  uint8_t octets[PD_BLOCK_OCTETS];
};
static_assert(sizeof(PdBlockSlot) == 19);

enum PdPacketType : uint32_t { PD_TYPE_NONE = 0, PD_TYPE_UNCONFIRMED = 1, PD_TYPE_CONFIRMED = 2, PD_TYPE_RESPONSE = 3 };
enum PdFragmentClass : uint32_t { PD_FRAG_WHOLE = 0, PD_FRAG_FIRST = 1, PD_FRAG_MIDDLE = 2, PD_FRAG_LAST = 3 };
// How a packet's blocks are counted.
enum PdLayout : uint32_t { PD_LAYOUT_CONFIRMED = 0, PD_LAYOUT_UNCONFIRMED = 1, PD_LAYOUT_ALTERNATE = 2 };

// Response classes (response octet 1 & 0xF8).
enum : uint8_t {
  PD_RSP_ACK = 0x08,
  PD_RSP_NACK_FORMAT = 0x40,
  PD_RSP_NACK_CRC = 0x48,
  PD_RSP_NACK_MEMORY = 0x50,
  PD_RSP_NACK_FSN = 0x58,
  PD_RSP_NACK_UNDELIVERABLE = 0x60,
  PD_RSP_NACK_NS = 0x68,
  PD_RSP_NACK_USER = 0x70,
  PD_RSP_SACK = 0x80,
};

// Packet type of a received header's octet 0: 0x35 unconfirmed, 0x76
// confirmed, 0x23 response, else none. io_forced takes the I/O bit as 1
// (link logging accepts inbound packets too).
PdPacketType pd_PacketType(uint8_t octet0, bool io_forced);
// 8 whole, 0 first, 1..7 middle, 9..15 last.
PdFragmentClass pd_FragmentClass(uint32_t fsnf);

// Header CRC-16 over octets 0..9; Set writes octets 10..11.
uint16_t pd_HeaderCrc(const uint8_t* header);
bool pd_HeaderCrcGood(const uint8_t* header);
void pd_HeaderCrcSet(uint8_t* header);

// Block CRC-9 of an 18-octet confirmed block: Set writes octets 0..1 for the
// serial number; Good checks the stored value (octet 0 bit 0 counts 256).
void pd_BlockCrc9Set(uint8_t* block, uint32_t serial);
bool pd_BlockCrc9Good(const uint8_t* block);

// Data octets per block of a layout (16 confirmed, 12 otherwise).
uint32_t pd_DataOctets(bool confirmed);
// Where a block's data octets start in its on-air form (2 confirmed, 0).
uint32_t pd_DataStart(bool confirmed);

// Packet CRC-32 over the data octets of n blocks, the last one's CRC left out.
// 0 blocks give 0 (no CRC). Stored reads the last block's 4 CRC octets.
uint32_t pd_PacketCrc(const PdBlockSlot* blocks, uint32_t n, bool confirmed);
uint32_t pd_PacketCrcStored(const PdBlockSlot* blocks, uint32_t n, bool confirmed);
// Writes the computed CRC into the last block.
void pd_PacketCrcSet(PdBlockSlot* blocks, uint32_t n, bool confirmed);

// Blocks to follow for an on-air payload of length octets (auxiliary headers
// included), and the pad octet count of octet 7.
uint32_t pd_BlocksFor(uint32_t length, PdLayout layout);
uint32_t pd_PadCount(uint32_t length, uint32_t blocks, bool confirmed);

// On-air octets that precede the payload: the extended address header (when
// extended) and the encryption sync header (when encrypted).
uint32_t pd_AuxOctets(bool confirmed, bool extended, bool encrypted);

// Fields of the auxiliary headers found in a packet's data octets (the data
// octets of all blocks in order, data[0..length)). Offsets follow the table
// of the two headers; a field past length is reported as absent.
struct PdAuxFields {
  bool ok;             // the data octets hold every field read
  bool extended;       // header SAP 31
  bool encrypted;      // an encryption sync header
  uint8_t second_sap;  // the extended address header's SAP, else 0
  uint32_t source_llid;
  uint8_t mi[PD_MI_OCTETS];
  uint8_t algorithm_id;
  uint16_t key_id;
  uint8_t payload_sap;
  uint32_t payload_offset;  // first payload octet in data
};
PdAuxFields pd_ParseAux(uint8_t header_sap, bool confirmed, const uint8_t* data, uint32_t length);
