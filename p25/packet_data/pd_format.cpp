#include "p25/packet_data/pd_format.h"

#include "core/crc.h"

namespace {

// CRC-9 with seed 511: register preset 0, result inverted.
constexpr uint16_t kCrc9Seed = 511;
constexpr uint32_t kCrc9Octets = 17;  // the serial octet and 16 data octets

uint32_t DivUp(uint32_t a, uint32_t b) { return (a + b - 1) / b; }

uint16_t Crc9Over(const uint8_t* block, uint8_t serial) {
  uint8_t copy[kCrc9Octets];
  copy[0] = serial;
  for (uint32_t i = 1; i < kCrc9Octets; ++i) copy[i] = block[i + 1];
  return sys_Crc9Bytes(copy, kCrc9Octets, kCrc9Seed);
}

}  // namespace

PdPacketType pd_PacketType(uint8_t octet0, bool io_forced) {
  const uint8_t v = io_forced ? static_cast<uint8_t>(octet0 | 0x20) : octet0;
  switch (v) {
    case 0x35:
      return PD_TYPE_UNCONFIRMED;
    case 0x76:
      return PD_TYPE_CONFIRMED;
    case 0x23:
      return PD_TYPE_RESPONSE;
    default:
      return PD_TYPE_NONE;
  }
}

PdFragmentClass pd_FragmentClass(uint32_t fsnf) {
  fsnf &= 0x0F;
  if (fsnf == 8) return PD_FRAG_WHOLE;
  if (fsnf == 0) return PD_FRAG_FIRST;
  return fsnf < 8 ? PD_FRAG_MIDDLE : PD_FRAG_LAST;
}

uint16_t pd_HeaderCrc(const uint8_t* header) { return sys_Crc16(header, 10); }

bool pd_HeaderCrcGood(const uint8_t* header) {
  return pd_HeaderCrc(header) == static_cast<uint16_t>(header[10] << 8 | header[11]);
}

void pd_HeaderCrcSet(uint8_t* header) {
  const uint16_t crc = pd_HeaderCrc(header);
  header[10] = static_cast<uint8_t>(crc >> 8);
  header[11] = static_cast<uint8_t>(crc);
}

void pd_BlockCrc9Set(uint8_t* block, uint32_t serial) {
  const auto s = static_cast<uint8_t>(serial & 0x7F);
  const uint16_t crc = Crc9Over(block, s);
  block[0] = static_cast<uint8_t>(s << 1 | (crc >> 8 & 1));
  block[1] = static_cast<uint8_t>(crc);
}

bool pd_BlockCrc9Good(const uint8_t* block) {
  const uint16_t stored = static_cast<uint16_t>((block[0] & 1) << 8 | block[1]);
  return Crc9Over(block, static_cast<uint8_t>(block[0] >> 1)) == stored;
}

uint32_t pd_DataOctets(bool confirmed) { return confirmed ? PD_CONFIRMED_DATA : PD_UNCONFIRMED_DATA; }
uint32_t pd_DataStart(bool confirmed) { return confirmed ? 2 : 0; }

uint32_t pd_PacketCrc(const PdBlockSlot* blocks, uint32_t n, bool confirmed) {
  if (n == 0) return 0;
  const uint32_t per = pd_DataOctets(confirmed);
  const uint32_t start = pd_DataStart(confirmed);
  uint32_t crc = 0xFFFFFFFF;  // the CRC of no octets, chained per block
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t len = i + 1 == n ? per - PD_CRC32_OCTETS : per;
    crc = sys_Crc32MsbUpdate(blocks[i].octets + start, len, crc, 0xFFFFFFFF);
  }
  return crc;
}

uint32_t pd_PacketCrcStored(const PdBlockSlot* blocks, uint32_t n, bool confirmed) {
  if (n == 0) return 0;
  const uint8_t* p = blocks[n - 1].octets + pd_DataStart(confirmed) + pd_DataOctets(confirmed) - PD_CRC32_OCTETS;
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}

void pd_PacketCrcSet(PdBlockSlot* blocks, uint32_t n, bool confirmed) {
  if (n == 0) return;
  const uint32_t crc = pd_PacketCrc(blocks, n, confirmed);
  uint8_t* p = blocks[n - 1].octets + pd_DataStart(confirmed) + pd_DataOctets(confirmed) - PD_CRC32_OCTETS;
  p[0] = static_cast<uint8_t>(crc >> 24);
  p[1] = static_cast<uint8_t>(crc >> 16);
  p[2] = static_cast<uint8_t>(crc >> 8);
  p[3] = static_cast<uint8_t>(crc);
}

uint32_t pd_BlocksFor(uint32_t length, PdLayout layout) {
  switch (layout) {
    case PD_LAYOUT_CONFIRMED:
      return length == 0 ? 0 : DivUp(length + PD_CRC32_OCTETS, PD_CONFIRMED_DATA);
    case PD_LAYOUT_UNCONFIRMED:
      return length == 0 ? 0 : DivUp(length + PD_CRC32_OCTETS, PD_UNCONFIRMED_DATA);
    case PD_LAYOUT_ALTERNATE:
    default:
      return length > 6 ? DivUp(length - 2, PD_UNCONFIRMED_DATA) : 0;
  }
}

uint32_t pd_PadCount(uint32_t length, uint32_t blocks, bool confirmed) {
  return (pd_DataOctets(confirmed) * blocks - PD_CRC32_OCTETS - length) & 0x1F;
}

uint32_t pd_AuxOctets(bool confirmed, bool extended, bool encrypted) {
  uint32_t n = 0;
  if (extended) n += confirmed ? PD_EXT_HEADER_CONFIRMED : PD_EXT_HEADER_UNCONFIRMED;
  if (encrypted) n += PD_SYNC_HEADER_OCTETS;
  return n;
}

PdAuxFields pd_ParseAux(uint8_t header_sap, bool confirmed, const uint8_t* data, uint32_t length) {
  PdAuxFields f{};
  f.ok = true;
  const uint8_t sap = header_sap & 0x3F;
  f.payload_sap = sap;
  uint32_t sync = 0;  // offset of the encryption sync header
  if (sap == PD_SAP_EXTENDED) {
    f.extended = true;
    const uint32_t sap_at = confirmed ? 3 : 1;
    const uint32_t src_at = confirmed ? 0 : 3;
    const uint32_t ext = confirmed ? PD_EXT_HEADER_CONFIRMED : PD_EXT_HEADER_UNCONFIRMED;
    if (length < ext) return PdAuxFields{};
    f.second_sap = data[sap_at] & 0x3F;
    f.source_llid =
        static_cast<uint32_t>(data[src_at]) << 16 | static_cast<uint32_t>(data[src_at + 1]) << 8 | data[src_at + 2];
    f.payload_sap = f.second_sap;
    f.payload_offset = ext;
    if (f.second_sap != PD_SAP_ENCRYPTED) return f;
    sync = ext;
  } else if (sap != PD_SAP_ENCRYPTED) {
    return f;
  }
  f.encrypted = true;
  if (length < sync + PD_SYNC_HEADER_OCTETS) return PdAuxFields{};
  for (uint32_t i = 0; i < PD_MI_OCTETS; ++i) f.mi[i] = data[sync + i];
  f.algorithm_id = data[sync + 9];
  f.key_id = static_cast<uint16_t>(data[sync + 10] << 8 | data[sync + 11]);
  f.payload_sap = data[sync + 12] & 0x3F;
  f.payload_offset = sync + PD_SYNC_HEADER_OCTETS;
  return f;
}
