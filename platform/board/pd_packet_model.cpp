#include "platform/board/pd_packet_model.h"

#include <cstring>

namespace pdmodel {

namespace {

void Put24(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 16);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v);
}
uint32_t Get24(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }

void SetBlockCrc9(std::array<uint8_t, 18>& b, size_t serial) {
  uint8_t c[17];
  c[0] = static_cast<uint8_t>(serial & 0x7F);
  std::memcpy(c + 1, b.data() + 2, 16);
  const uint16_t crc = PdPeerCrc9(c, 17);
  b[0] = static_cast<uint8_t>((serial & 0x7F) << 1 | (crc >> 8 & 1));
  b[1] = static_cast<uint8_t>(crc);
}
bool BlockCrc9Ok(const std::array<uint8_t, 18>& b) {
  uint8_t c[17];
  c[0] = static_cast<uint8_t>(b[0] >> 1);
  std::memcpy(c + 1, b.data() + 2, 16);
  return PdPeerCrc9(c, 17) == ((b[0] & 1) << 8 | b[1]);
}

}  // namespace

uint16_t PdPeerCrc16(const uint8_t* data, size_t n) {
  uint16_t reg = 0;
  for (size_t i = 0; i < n; ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool in = (data[i] >> bit & 1) != 0;
      const bool top = (reg & 0x8000) != 0;
      reg = static_cast<uint16_t>(reg << 1);
      if (in != top) reg ^= 0x1021;
    }
  }
  return static_cast<uint16_t>(~reg);
}

uint16_t PdPeerCrc9(const uint8_t* data, size_t n) {
  uint16_t reg = 0;
  for (size_t i = 0; i < n; ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool in = (data[i] >> bit & 1) != 0;
      const bool top = (reg & 0x100) != 0;
      reg = static_cast<uint16_t>((reg << 1) & 0x1FF);
      if (in != top) reg ^= 0x059;
    }
  }
  return static_cast<uint16_t>(~reg & 0x1FF);
}

uint32_t PdPeerCrc32(const uint8_t* data, size_t n) {
  uint32_t reg = 0;
  for (size_t i = 0; i < n; ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool in = (data[i] >> bit & 1) != 0;
      const bool top = (reg & 0x80000000u) != 0;
      reg <<= 1;
      if (in != top) reg ^= 0x04C11DB7u;
    }
  }
  return ~reg;
}

PdPeerFrame PdPeerBuild(const PdPeerPacket& p) {
  PdPeerFrame f;
  f.confirmed = p.kind == PdPeerPacket::kConfirmed;
  const size_t per = f.confirmed ? 16 : 12;
  // Data octets: auxiliary headers, then the payload.
  std::vector<uint8_t> d;
  const uint8_t inner = static_cast<uint8_t>(0xC0 | (p.sap & 0x3F));
  if (p.extended) {
    const uint8_t second = p.encrypted ? 0xC1 : inner;
    if (f.confirmed) {
      d.resize(4);
      Put24(d.data(), p.source_llid);
      d[3] = second;
    } else {
      d.assign(12, 0);
      d[0] = 0x15;
      d[1] = second;
      d[2] = p.mfid;
      Put24(d.data() + 3, p.source_llid);
      const uint16_t c = PdPeerCrc16(d.data(), 10);
      d[10] = static_cast<uint8_t>(c >> 8);
      d[11] = static_cast<uint8_t>(c);
    }
  }
  if (p.encrypted) {
    d.insert(d.end(), p.mi.begin(), p.mi.end());
    d.push_back(p.algorithm);
    d.push_back(static_cast<uint8_t>(p.key_id >> 8));
    d.push_back(static_cast<uint8_t>(p.key_id));
    d.push_back(inner);
  }
  d.insert(d.end(), p.payload.begin(), p.payload.end());
  const size_t length = d.size();
  const size_t blocks = length == 0 ? 0 : (length + 4 + per - 1) / per;
  const size_t pad = blocks == 0 ? 0 : blocks * per - 4 - length;
  d.resize(blocks * per, p.kind == PdPeerPacket::kResponse ? 0xFF : 0);
  if (blocks != 0) {
    const uint32_t crc = PdPeerCrc32(d.data(), d.size() - 4);
    uint8_t* c = d.data() + d.size() - 4;
    c[0] = static_cast<uint8_t>(crc >> 24);
    c[1] = static_cast<uint8_t>(crc >> 16);
    c[2] = static_cast<uint8_t>(crc >> 8);
    c[3] = static_cast<uint8_t>(crc);
  }
  for (size_t b = 0; b < blocks; ++b) {
    std::array<uint8_t, 18> blk{};
    std::memcpy(blk.data() + (f.confirmed ? 2 : 0), d.data() + b * per, per);
    if (f.confirmed) SetBlockCrc9(blk, b);
    f.blocks.push_back(blk);
  }
  uint8_t* h = f.header.data();
  const uint8_t io = p.inbound ? 0 : 0x20;
  switch (p.kind) {
    case PdPeerPacket::kConfirmed:
      h[0] = static_cast<uint8_t>(0x56 | io);
      break;
    case PdPeerPacket::kUnconfirmed:
      h[0] = static_cast<uint8_t>(0x15 | io);
      break;
    case PdPeerPacket::kResponse:
      h[0] = static_cast<uint8_t>(0x03 | io);
      break;
  }
  const uint8_t header_sap = p.extended ? 31 : p.encrypted ? 1 : p.sap;
  h[1] = p.kind == PdPeerPacket::kResponse ? p.response : static_cast<uint8_t>(0xC0 | header_sap);
  h[2] = p.mfid;
  Put24(h + 3, p.llid);
  h[6] = static_cast<uint8_t>((p.fmf ? 0x80 : 0) | (blocks & 0x7F));
  if (p.kind != PdPeerPacket::kResponse) h[7] = static_cast<uint8_t>(pad & 0x1F);
  if (f.confirmed) h[8] = static_cast<uint8_t>((p.syn ? 0x80 : 0) | (p.ns & 7) << 4 | (p.fsnf & 0x0F));
  const uint16_t c = PdPeerCrc16(h, 10);
  h[10] = static_cast<uint8_t>(c >> 8);
  h[11] = static_cast<uint8_t>(c);
  return f;
}

std::array<uint16_t, 18> PdPeerUnits(const uint8_t* octets, size_t n) {
  std::array<uint16_t, 18> u{};
  for (size_t i = 0; i < n && i < 18; ++i) u[i] = octets[i];
  return u;
}

DspP25RxFrame PdPeerRxFrame(const PdPeerFrame& f, std::vector<size_t> bad_blocks) {
  DspP25RxFrame r;
  r.duid = 12;
  r.frame_word = 0;
  r.start_result = 0;
  DspP25RxBlock h{};
  std::memcpy(h.bytes, f.header.data(), 12);
  r.blocks.push_back(h);
  for (size_t i = 0; i < f.blocks.size(); ++i) {
    DspP25RxBlock b{};
    std::memcpy(b.bytes, f.blocks[i].data(), f.confirmed ? 18 : 12);
    for (size_t bad : bad_blocks)
      if (bad == i) b.bytes[1] ^= 0x01;
    r.blocks.push_back(b);
  }
  return r;
}

PdPeerDecoded PdPeerDecode(const PdPeerFrame& f) {
  PdPeerDecoded out;
  const uint8_t* h = f.header.data();
  out.header_crc_ok = PdPeerCrc16(h, 10) == (h[10] << 8 | h[11]);
  out.octet0 = h[0];
  out.octet1 = h[1];
  out.blocks = h[6] & 0x7F;
  out.pad = h[7] & 0x1F;
  out.octet9 = h[9];
  PdPeerPacket& p = out.packet;
  const uint8_t format = h[0] & 0x1F;
  p.kind = format == 0x16   ? PdPeerPacket::kConfirmed
           : format == 0x03 ? PdPeerPacket::kResponse
                            : PdPeerPacket::kUnconfirmed;
  p.inbound = (h[0] & 0x20) == 0;
  p.response = h[1];
  p.sap = h[1] & 0x3F;
  p.mfid = h[2];
  p.llid = Get24(h + 3);
  p.fmf = (h[6] & 0x80) != 0;
  p.syn = (h[8] & 0x80) != 0;
  p.ns = h[8] >> 4 & 7;
  p.fsnf = h[8] & 0x0F;
  const bool confirmed = f.confirmed;
  const size_t per = confirmed ? 16 : 12;
  std::vector<uint8_t> d;
  for (const auto& b : f.blocks) {
    if (confirmed && !BlockCrc9Ok(b)) out.blocks_crc_ok = false;
    d.insert(d.end(), b.begin() + (confirmed ? 2 : 0), b.begin() + (confirmed ? 2 : 0) + per);
  }
  if (d.size() >= 4) {
    const uint32_t stored = uint32_t(d[d.size() - 4]) << 24 | uint32_t(d[d.size() - 3]) << 16 |
                            uint32_t(d[d.size() - 2]) << 8 | d[d.size() - 1];
    out.packet_crc_ok = PdPeerCrc32(d.data(), d.size() - 4) == stored;
    d.resize(d.size() - 4);
  }
  out.data = d;
  if (p.kind == PdPeerPacket::kResponse) {
    p.payload = d;
    return out;
  }
  size_t at = 0;
  uint8_t sap = p.sap;
  if (sap == 31 && d.size() >= (confirmed ? 4u : 12u)) {
    p.extended = true;
    p.source_llid = Get24(d.data() + (confirmed ? 0 : 3));
    sap = d[confirmed ? 3 : 1] & 0x3F;
    at = confirmed ? 4 : 12;
  }
  if (sap == 1 && d.size() >= at + 13) {
    p.encrypted = true;
    std::memcpy(p.mi.data(), d.data() + at, 9);
    p.algorithm = d[at + 9];
    p.key_id = static_cast<uint16_t>(d[at + 10] << 8 | d[at + 11]);
    sap = d[at + 12] & 0x3F;
    at += 13;
  }
  p.sap = sap;
  const size_t end = d.size() >= out.pad ? d.size() - out.pad : 0;
  if (at < end) p.payload.assign(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(end));
  return out;
}

PdPeerFrame PdPeerFrameOf(const uint8_t* header, const uint8_t* blocks, size_t block_bytes, bool confirmed) {
  PdPeerFrame f;
  f.confirmed = confirmed;
  std::memcpy(f.header.data(), header, 12);
  const size_t per = confirmed ? 18 : 12;
  for (size_t at = 0; at + per <= block_bytes; at += per) {
    std::array<uint8_t, 18> b{};
    std::memcpy(b.data(), blocks + at, per);
    f.blocks.push_back(b);
  }
  return f;
}

PdPeerFrame PdPeerAnswer(const PdPeerDecoded& to, uint8_t response_class, const std::vector<size_t>& missing) {
  PdPeerPacket r;
  r.kind = PdPeerPacket::kResponse;
  // The unit answered: an inbound packet carries its own id in the header,
  // or, with extended addressing, in the auxiliary header (the header then
  // names the destination).
  r.llid = to.packet.extended ? to.packet.source_llid : to.packet.llid;
  r.response = static_cast<uint8_t>(response_class | (to.packet.ns & 7));
  r.mfid = 0;
  if (response_class == 0x80) {
    const size_t n = (to.blocks + 7u) / 8u;
    r.payload.assign(n, 0xFF);
    for (size_t m : missing) r.payload[m / 8] = static_cast<uint8_t>(r.payload[m / 8] & ~(1u << (m % 8)));
  }
  return PdPeerBuild(r);
}

void PdPeerAddBlock(std::vector<PdPeerFrame>* out, uint16_t frame_type, const std::array<uint8_t, 18>& bytes) {
  if (frame_type == kTxDataHeader) {
    PdPeerFrame f;
    std::memcpy(f.header.data(), bytes.data(), 12);
    out->push_back(f);
  } else if ((frame_type == kTxConfirmed || frame_type == kTxUnconfirmed) && !out->empty()) {
    out->back().confirmed = frame_type == kTxConfirmed;
    out->back().blocks.push_back(bytes);
  }
}

}  // namespace pdmodel
