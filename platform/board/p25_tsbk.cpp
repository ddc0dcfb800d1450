#include "platform/board/p25_tsbk.h"

#include <cstddef>

namespace p25model {

namespace {

// Writes n bits of value at bit position `at` (counted from the most
// significant bit of octet 0) into the `size` octets at o; bits past the end
// are not written.
void PutBits(uint8_t* o, std::size_t size, uint32_t at, uint32_t n, uint64_t value) {
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t bit = at + i;
    if (bit / 8 >= size) return;
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (bit % 8));
    if ((value >> (n - 1 - i)) & 1)
      o[bit / 8] |= mask;
    else
      o[bit / 8] &= static_cast<uint8_t>(~mask);
  }
}

template <std::size_t N>
void Put(std::array<uint8_t, N>& o, uint32_t at, uint32_t n, uint64_t value) {
  PutBits(o.data(), N, at, n, value);
}

template <std::size_t N>
void PutOctets(std::array<uint8_t, N>& o, uint32_t octet, uint32_t count, uint64_t value) {
  Put(o, octet * 8, count * 8, value);
}

uint16_t Field(Channel c) { return static_cast<uint16_t>((c.identifier & 0xF) << 12 | (c.number & 0xFFF)); }

Tsbk Start(uint8_t opcode) {
  Tsbk t{};
  t[0] = static_cast<uint8_t>(0x80 | (opcode & 0x3F));  // the last block of its frame
  return t;
}

Tsbk Seal(Tsbk t) {
  const uint16_t crc = Crc16(t.data(), 10);
  t[10] = static_cast<uint8_t>(crc >> 8);
  t[11] = static_cast<uint8_t>(crc);
  return t;
}

// A command from the system to a unit: octets 4-6 the target, 7-9 the source.
Tsbk TargetSource(uint8_t opcode, uint32_t target, uint32_t source) {
  Tsbk t = Start(opcode);
  PutOctets(t, 4, 3, target);
  PutOctets(t, 7, 3, source);
  return Seal(t);
}

// The transmit offset of the VHF/UHF and TDMA updates: 14 bits, bit 13 set
// for a positive offset, low 13 bits in channel-spacing steps.
uint32_t SpacingOffset(int64_t hz, uint32_t spacing) {
  const uint64_t magnitude = static_cast<uint64_t>(hz < 0 ? -hz : hz) / (spacing == 0 ? 1 : spacing);
  return static_cast<uint32_t>((hz >= 0 ? 0x2000u : 0) | (magnitude & 0x1FFF));
}

Tsbk IdenCommon(uint8_t opcode, uint8_t identifier, uint32_t spacing_hz, uint32_t base_hz) {
  Tsbk t = Start(opcode);
  Put(t, 16, 4, identifier);
  Put(t, 38, 10, spacing_hz / 125);
  Put(t, 48, 32, base_hz / 5);
  return t;
}

using Data = std::array<uint8_t, 36>;  // room for up to three blocks of message octets

Mbt MakeMbt(uint8_t opcode, uint32_t address, uint16_t header_word, const Data& d, uint32_t octets) {
  Mbt m{};
  m.header[0] = 0x17;
  m.header[1] = 0x3D;
  m.header[2] = 0x00;
  PutOctets(m.header, 3, 3, address);
  m.header[7] = static_cast<uint8_t>(opcode & 0x3F);
  PutOctets(m.header, 8, 2, header_word);
  const uint32_t blocks = (octets + 4 + 11) / 12;
  m.header[6] = static_cast<uint8_t>(blocks);
  const uint16_t crc = Crc16(m.header.data(), 10);
  m.header[10] = static_cast<uint8_t>(crc >> 8);
  m.header[11] = static_cast<uint8_t>(crc);
  m.data.assign(blocks * 12, 0);
  for (uint32_t i = 0; i < octets; ++i) m.data[i] = d[i];
  const uint32_t packet = Crc32(m.data.data(), blocks * 12 - 4);
  for (uint32_t i = 0; i < 4; ++i) m.data[blocks * 12 - 4 + i] = static_cast<uint8_t>(packet >> (24 - 8 * i));
  return m;
}

LcWord StartLc(uint8_t format) {
  LcWord w{};
  w[0] = static_cast<uint8_t>(0x40 | (format & 0x3F));  // standard format, implicit MFID
  return w;
}

}  // namespace

uint16_t Crc16(const uint8_t* data, uint32_t n) {
  uint16_t crc = 0;
  for (uint32_t i = 0; i < n; ++i) {
    crc = static_cast<uint16_t>(crc ^ (data[i] << 8));
    for (int b = 0; b < 8; ++b) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return static_cast<uint16_t>(crc ^ 0xFFFF);
}

uint32_t Crc32(const uint8_t* data, uint32_t n) {
  uint32_t reg = 0;
  for (uint32_t i = 0; i < n; ++i)
    for (int bit = 7; bit >= 0; --bit) {
      const bool in = ((data[i] >> bit) & 1) != 0;
      const bool top = (reg & 0x80000000u) != 0;
      reg <<= 1;
      if (in != top) reg ^= 0x04C11DB7u;
    }
  return ~reg;
}

Tsbk GroupVoiceGrant(uint8_t options, Channel channel, uint16_t group, uint32_t source) {
  Tsbk t = Start(0x00);
  t[2] = options;
  PutOctets(t, 3, 2, Field(channel));
  PutOctets(t, 5, 2, group);
  PutOctets(t, 7, 3, source);
  return Seal(t);
}

Tsbk GroupVoiceUpdate(Channel a, uint16_t group_a, Channel b, uint16_t group_b) {
  Tsbk t = Start(0x02);
  PutOctets(t, 2, 2, Field(a));
  PutOctets(t, 4, 2, group_a);
  PutOctets(t, 6, 2, Field(b));
  PutOctets(t, 8, 2, group_b);
  return Seal(t);
}

Tsbk GroupVoiceUpdateExplicit(uint8_t options, Channel tx, Channel rx, uint16_t group) {
  Tsbk t = Start(0x03);
  t[2] = options;
  PutOctets(t, 4, 2, Field(tx));
  PutOctets(t, 6, 2, Field(rx));
  PutOctets(t, 8, 2, group);
  return Seal(t);
}

Tsbk UnitVoiceGrant(Channel channel, uint32_t target, uint32_t source) {
  Tsbk t = Start(0x04);
  PutOctets(t, 2, 2, Field(channel));
  PutOctets(t, 4, 3, target);
  PutOctets(t, 7, 3, source);
  return Seal(t);
}

Tsbk UnitAnswerRequest(uint8_t options, uint32_t target, uint32_t source) {
  Tsbk t = Start(0x05);
  t[2] = options;
  PutOctets(t, 4, 3, target);
  PutOctets(t, 7, 3, source);
  return Seal(t);
}

Tsbk UnitVoiceUpdate(Channel channel, uint32_t target, uint32_t source) {
  Tsbk t = UnitVoiceGrant(channel, target, source);
  t[0] = static_cast<uint8_t>(0x80 | 0x06);
  return Seal(t);
}

namespace {
Tsbk PhoneVoice(uint8_t opcode, uint8_t options, Channel channel, uint16_t call_timer, uint32_t target) {
  Tsbk t = Start(opcode);
  t[2] = options;
  PutOctets(t, 3, 2, Field(channel));
  PutOctets(t, 5, 2, call_timer);
  PutOctets(t, 7, 3, target);
  return Seal(t);
}
}  // namespace

Tsbk PhoneVoiceGrant(uint8_t options, Channel channel, uint16_t call_timer, uint32_t target) {
  return PhoneVoice(0x08, options, channel, call_timer, target);
}

Tsbk PhoneVoiceUpdate(uint8_t options, Channel channel, uint16_t call_timer, uint32_t target) {
  return PhoneVoice(0x09, options, channel, call_timer, target);
}

Tsbk PhoneAnswerRequest(const std::vector<uint8_t>& digits, uint32_t target) {
  Tsbk t = Start(0x0A);
  for (uint32_t i = 0; i < 10; ++i) Put(t, 16 + 4 * i, 4, i < digits.size() ? digits[i] & 0x0F : 15);
  PutOctets(t, 7, 3, target);
  return Seal(t);
}

Tsbk DataChannelGrant(uint8_t options, Channel tx, Channel rx, uint32_t target) {
  Tsbk t = Start(0x14);
  t[2] = options;
  PutOctets(t, 3, 2, Field(tx));
  PutOctets(t, 5, 2, Field(rx));
  PutOctets(t, 7, 3, target);
  return Seal(t);
}

Tsbk DataPageRequest(uint8_t options, uint16_t dac, uint32_t target) {
  Tsbk t = Start(0x15);
  t[2] = options;
  PutOctets(t, 5, 2, dac);
  PutOctets(t, 7, 3, target);
  return Seal(t);
}

Tsbk DataChannelAnnouncementExplicit(uint8_t options, bool autonomous, bool requested, Channel tx, Channel rx,
                                     uint16_t dac) {
  Tsbk t = Start(0x16);
  t[2] = options;
  t[3] = static_cast<uint8_t>((autonomous ? 0x80 : 0) | (requested ? 0x40 : 0));
  PutOctets(t, 4, 2, Field(tx));
  PutOctets(t, 6, 2, Field(rx));
  PutOctets(t, 8, 2, dac);
  return Seal(t);
}

Tsbk StatusUpdate(uint8_t unit_status, uint8_t user_status, uint32_t target, uint32_t source) {
  Tsbk t = Start(0x18);
  t[2] = unit_status;
  t[3] = user_status;
  PutOctets(t, 4, 3, target);
  PutOctets(t, 7, 3, source);
  return Seal(t);
}

Tsbk StatusQuery(uint32_t target, uint32_t source) {
  Tsbk t = Start(0x1A);
  PutOctets(t, 4, 3, target);
  PutOctets(t, 7, 3, source);
  return Seal(t);
}

Tsbk CallAlert(uint32_t target, uint32_t source) {
  Tsbk t = Start(0x1F);
  PutOctets(t, 4, 3, target);
  PutOctets(t, 7, 3, source);
  return Seal(t);
}

Tsbk MessageUpdate(uint16_t message, uint32_t target, uint32_t source) {
  Tsbk t = Start(0x1C);
  PutOctets(t, 2, 2, message);
  PutOctets(t, 4, 3, target);
  PutOctets(t, 7, 3, source);
  return Seal(t);
}

Tsbk RadioUnitMonitorCommand(uint8_t tx_time, bool announce, uint8_t multiplier, uint32_t target, uint32_t source) {
  Tsbk t = Start(0x1D);
  t[2] = tx_time;
  t[3] = static_cast<uint8_t>((announce ? 0x80 : 0) | (multiplier & 0x3));
  PutOctets(t, 4, 3, source);
  PutOctets(t, 7, 3, target);
  return Seal(t);
}

namespace {

Tsbk KeyGroupBlock(uint8_t opcode, uint16_t key, uint16_t a, uint16_t b, uint16_t c) {
  Tsbk t = Start(opcode);
  t[1] = 0x90;
  PutOctets(t, 2, 2, key);
  PutOctets(t, 4, 2, a);
  PutOctets(t, 6, 2, b);
  PutOctets(t, 8, 2, c);
  return Seal(t);
}

Tsbk AnnouncementStart(bool to_unit, bool remove, bool listed, bool unit_form, uint8_t option, uint16_t key) {
  Tsbk t = Start(0x30);
  t[1] = 0xA4;
  t[2] = static_cast<uint8_t>((to_unit ? 0x80 : 0) | (remove ? 0x40 : 0) | (listed ? 0x20 : 0) |
                              (unit_form ? 0x10 : 0) | (option & 0x0F));
  PutOctets(t, 3, 2, key);
  return t;
}

}  // namespace

Tsbk KeyGroupAdd(uint16_t key, uint16_t a, uint16_t b, uint16_t c) { return KeyGroupBlock(0x00, key, a, b, c); }
Tsbk KeyGroupRemove(uint16_t key, uint16_t a, uint16_t b, uint16_t c) { return KeyGroupBlock(0x01, key, a, b, c); }

Tsbk GroupAnnouncement(bool to_unit, bool remove, bool listed, uint8_t option, uint16_t key, uint16_t member,
                       uint8_t service_byte, uint16_t service_word) {
  Tsbk t = AnnouncementStart(to_unit, remove, listed, false, option, key);
  PutOctets(t, 5, 2, member);
  t[7] = service_byte;
  PutOctets(t, 8, 2, service_word);
  return Seal(t);
}

Tsbk GroupAnnouncementToUnit(bool remove, uint8_t option, uint16_t key, uint32_t unit) {
  Tsbk t = AnnouncementStart(true, remove, false, true, option, key);
  PutOctets(t, 5, 3, unit);
  return Seal(t);
}

Tsbk SecondaryControlExplicit(uint8_t rfss, uint8_t site, Channel tx, Channel rx, uint8_t service_class) {
  Tsbk t = Start(0x29);
  t[2] = rfss;
  t[3] = site;
  PutOctets(t, 4, 2, Field(tx));
  PutOctets(t, 7, 2, Field(rx));
  t[9] = service_class;
  return Seal(t);
}

Tsbk AcknowledgeResponse(bool aiv, bool ex, uint8_t service, uint32_t info, uint32_t target) {
  Tsbk t = Start(0x20);
  Put(t, 16, 1, aiv ? 1 : 0);
  Put(t, 17, 1, ex ? 1 : 0);
  Put(t, 18, 6, service);
  PutOctets(t, 3, 4, info);
  PutOctets(t, 7, 3, target);
  return Seal(t);
}

Tsbk ExtendedFunctionCommand(uint16_t function_class, uint32_t argument, uint32_t target) {
  Tsbk t = Start(0x24);
  PutOctets(t, 2, 2, function_class);
  PutOctets(t, 4, 3, argument);
  PutOctets(t, 7, 3, target);
  return Seal(t);
}

// A standard form moved under MFID 0x90 with its own opcode.
Tsbk Manufacturer(Tsbk t, uint8_t opcode) {
  t[0] = static_cast<uint8_t>(0x80 | (opcode & 0x3F));
  t[1] = 0x90;
  return Seal(t);
}

Tsbk MfrUnitCommand(uint8_t unit_class, uint8_t operand, uint32_t argument, uint32_t target) {
  return Manufacturer(ExtendedFunctionCommand(static_cast<uint16_t>(unit_class << 8 | operand), argument, target),
                      0x04);
}

Tsbk MfrDenyResponse(uint8_t service, uint8_t reason, uint32_t target) {
  return Manufacturer(DenyResponse(false, service, reason, 0, target), 0x07);
}

Tsbk MfrAcknowledgeResponse(uint8_t service, uint32_t target) {
  return Manufacturer(AcknowledgeResponse(false, false, service, 0, target), 0x08);
}

Tsbk QueuedResponse(bool aiv, uint8_t service, uint8_t reason, uint32_t info, uint32_t target) {
  Tsbk t = DenyResponse(aiv, service, reason, info, target);
  t[0] = static_cast<uint8_t>(0x80 | 0x21);
  return Seal(t);
}

Tsbk DenyResponse(bool aiv, uint8_t service, uint8_t reason, uint32_t info, uint32_t target) {
  Tsbk t = Start(0x27);
  Put(t, 16, 1, aiv ? 1 : 0);
  Put(t, 18, 6, service);
  t[3] = reason;
  PutOctets(t, 4, 3, info);
  PutOctets(t, 7, 3, target);
  return Seal(t);
}

Tsbk GroupAffiliationResponse(bool global, uint8_t response, uint16_t announcement, uint16_t group, uint32_t target) {
  Tsbk t = Start(0x28);
  Put(t, 16, 1, global ? 1 : 0);
  Put(t, 22, 2, response);
  PutOctets(t, 3, 2, announcement);
  PutOctets(t, 5, 2, group);
  PutOctets(t, 7, 3, target);
  return Seal(t);
}

Tsbk GroupAffiliationQuery(uint32_t target, uint32_t source) { return TargetSource(0x2A, target, source); }

Tsbk LocationRegistrationResponse(uint8_t response, uint16_t group, uint8_t rfss, uint8_t site, uint32_t target) {
  Tsbk t = Start(0x2B);
  Put(t, 22, 2, response);
  PutOctets(t, 3, 2, group);
  t[5] = rfss;
  t[6] = site;
  PutOctets(t, 7, 3, target);
  return Seal(t);
}

Tsbk RegistrationResponse(uint8_t response, uint16_t system, uint32_t source, uint32_t assigned) {
  Tsbk t = Start(0x2C);
  Put(t, 18, 2, response);
  Put(t, 20, 12, system);
  PutOctets(t, 4, 3, source);
  PutOctets(t, 7, 3, assigned);
  return Seal(t);
}

Tsbk RegistrationCommand(uint32_t target, uint32_t source) { return TargetSource(0x2D, target, source); }

Tsbk DeregistrationAck(uint32_t wacn, uint16_t system, uint32_t unit) {
  Tsbk t = Start(0x2F);
  Put(t, 24, 20, wacn);
  Put(t, 44, 12, system);
  PutOctets(t, 7, 3, unit);
  return Seal(t);
}

Tsbk IdenUpTdma(uint8_t identifier, uint8_t channel_type, int64_t tx_offset_hz, uint32_t spacing_hz, uint32_t base_hz) {
  Tsbk t = IdenCommon(0x33, identifier, spacing_hz, base_hz);
  Put(t, 20, 4, channel_type);
  Put(t, 24, 14, SpacingOffset(tx_offset_hz, spacing_hz));
  return Seal(t);
}

Tsbk IdenUpVu(uint8_t identifier, uint8_t bandwidth, int64_t tx_offset_hz, uint32_t spacing_hz, uint32_t base_hz) {
  Tsbk t = IdenCommon(0x34, identifier, spacing_hz, base_hz);
  Put(t, 20, 4, bandwidth);
  Put(t, 24, 14, SpacingOffset(tx_offset_hz, spacing_hz));
  return Seal(t);
}

Tsbk SystemServices(uint8_t extended, uint32_t available, uint32_t supported, uint8_t priority) {
  Tsbk t = Start(0x38);
  t[2] = extended;
  PutOctets(t, 3, 3, available);
  PutOctets(t, 6, 3, supported);
  t[9] = priority;
  return Seal(t);
}

Tsbk SecondaryControl(uint8_t rfss, uint8_t site, Channel a, uint8_t class_a, Channel b, uint8_t class_b) {
  Tsbk t = Start(0x39);
  t[2] = rfss;
  t[3] = site;
  PutOctets(t, 4, 2, Field(a));
  t[6] = class_a;
  PutOctets(t, 7, 2, Field(b));
  t[9] = class_b;
  return Seal(t);
}

Tsbk RfssStatus(uint8_t lra, bool active, uint16_t system, uint8_t rfss, uint8_t site, Channel channel,
                uint8_t service_class) {
  Tsbk t = Start(0x3A);
  t[2] = lra;
  Put(t, 27, 1, active ? 1 : 0);
  Put(t, 28, 12, system);
  t[5] = rfss;
  t[6] = site;
  PutOctets(t, 7, 2, Field(channel));
  t[9] = service_class;
  return Seal(t);
}

Tsbk NetworkStatus(uint8_t lra, uint32_t wacn, uint16_t system, Channel channel, uint8_t service_class) {
  Tsbk t = Start(0x3B);
  t[2] = lra;
  Put(t, 24, 20, wacn);
  Put(t, 44, 12, system);
  PutOctets(t, 7, 2, Field(channel));
  t[9] = service_class;
  return Seal(t);
}

Tsbk AdjacentStatus(uint8_t lra, uint8_t flags, uint16_t system, uint8_t rfss, uint8_t site, Channel channel,
                    uint8_t service_class) {
  Tsbk t = Start(0x3C);
  t[2] = lra;
  Put(t, 24, 4, flags);
  Put(t, 28, 12, system);
  t[5] = rfss;
  t[6] = site;
  PutOctets(t, 7, 2, Field(channel));
  t[9] = service_class;
  return Seal(t);
}

Tsbk IdenUp(uint8_t identifier, uint16_t bandwidth, int64_t tx_offset_hz, uint32_t spacing_hz, uint32_t base_hz) {
  Tsbk t = IdenCommon(0x3D, identifier, spacing_hz, base_hz);
  Put(t, 20, 9, bandwidth);
  const uint64_t steps = static_cast<uint64_t>(tx_offset_hz < 0 ? -tx_offset_hz : tx_offset_hz) / 250'000;
  Put(t, 29, 9, (tx_offset_hz >= 0 ? 0x100u : 0) | (steps & 0xFF));
  return Seal(t);
}

Mbt GroupVoiceGrantMbt(uint8_t options, Channel tx, Channel rx, uint16_t group, uint32_t source) {
  Data d{};
  PutOctets(d, 2, 2, Field(tx));
  PutOctets(d, 4, 2, Field(rx));
  PutOctets(d, 6, 2, group);
  return MakeMbt(0x00, source, static_cast<uint16_t>(options << 8), d, 8);
}

Mbt UnitVoiceGrantMbt(uint8_t opcode, Suid source, Suid target, Channel tx, Channel rx) {
  Data d{};
  Put(d, 0, 20, source.wacn);
  Put(d, 20, 12, source.system);
  PutOctets(d, 4, 3, source.unit);
  PutOctets(d, 7, 3, target.unit);
  PutOctets(d, 10, 2, Field(tx));
  PutOctets(d, 12, 2, Field(rx));
  Put(d, 112, 4, target.wacn & 0xF);
  Put(d, 116, 12, target.system);
  PutOctets(d, 16, 3, target.unit);
  return MakeMbt(opcode, target.unit, static_cast<uint16_t>(target.wacn >> 4), d, 19);
}

Mbt RfssStatusMbt(uint8_t lra, bool active, uint16_t system, uint8_t rfss, uint8_t site, Channel tx, Channel rx,
                  uint8_t service_class) {
  Data d{};
  PutOctets(d, 0, 2, Field(tx));
  PutOctets(d, 2, 2, Field(rx));
  d[4] = service_class;
  const uint32_t address = static_cast<uint32_t>(lra) << 16 | (active ? 1u : 0u) << 12 | (system & 0xFFF);
  return MakeMbt(0x3A, address, static_cast<uint16_t>(rfss << 8 | site), d, 5);
}

Mbt NetworkStatusMbt(uint8_t lra, uint32_t wacn, uint16_t system, Channel tx, Channel rx, uint8_t service_class) {
  Data d{};
  Put(d, 0, 20, wacn);  // then 4 reserved bits
  PutOctets(d, 3, 2, Field(tx));
  PutOctets(d, 5, 2, Field(rx));
  d[7] = service_class;
  return MakeMbt(0x3B, static_cast<uint32_t>(lra) << 16 | (system & 0xFFF), 0, d, 8);
}

Mbt AdjacentStatusMbt(uint8_t lra, uint8_t flags, uint16_t system, uint8_t rfss, uint8_t site, Channel tx, Channel rx,
                      uint8_t service_class, uint32_t wacn) {
  Data d{};
  PutOctets(d, 0, 2, Field(tx));
  PutOctets(d, 2, 2, Field(rx));
  d[4] = service_class;
  Put(d, 40, 20, wacn);
  const uint32_t address =
      static_cast<uint32_t>(lra) << 16 | static_cast<uint32_t>(flags & 0xF) << 12 | (system & 0xFFF);
  return MakeMbt(0x3C, address, static_cast<uint16_t>(rfss << 8 | site), d, 8);
}

Mbt AuthDemandMbt(Suid target, const AuthSeed& seed, const AuthChallenge& challenge) {
  Data d{};
  Put(d, 0, 20, target.wacn);
  Put(d, 20, 12, target.system);
  PutOctets(d, 4, 3, target.unit);
  for (uint32_t i = 0; i < seed.size(); ++i) d[7 + i] = seed[i];
  for (uint32_t i = 0; i < challenge.size(); ++i) d[17 + i] = challenge[i];
  return MakeMbt(0x31, target.unit, 0, d, 22);
}

LcWord GroupVoiceUserLc(uint8_t options, uint16_t group, uint32_t source, uint8_t mfid) {
  LcWord w{};  // format 0 with its MFID octet
  w[1] = mfid;
  w[2] = options;
  PutOctets(w, 4, 2, group);
  PutOctets(w, 6, 3, source);
  return w;
}

LcWord GroupVoiceUpdateLc(Channel a, uint16_t group_a, Channel b, uint16_t group_b) {
  LcWord w = StartLc(2);
  PutOctets(w, 1, 2, Field(a));
  PutOctets(w, 3, 2, group_a);
  PutOctets(w, 5, 2, Field(b));
  PutOctets(w, 7, 2, group_b);
  return w;
}

LcWord GroupVoiceUpdateExplicitLc(uint8_t options, uint16_t group, Channel tx, Channel rx) {
  LcWord w = StartLc(4);
  w[1] = options;
  PutOctets(w, 3, 2, group);
  PutOctets(w, 5, 2, Field(tx));
  PutOctets(w, 7, 2, Field(rx));
  return w;
}

LcWord CallTerminationLc(uint32_t target) {
  LcWord w = StartLc(15);
  PutOctets(w, 6, 3, target);
  return w;
}

LcWord RfssStatusLc(uint8_t lra, bool active, uint16_t system, uint8_t rfss, uint8_t site, Channel channel,
                    uint8_t service_class) {
  LcWord w = StartLc(35);
  w[1] = lra;
  Put(w, 19, 1, active ? 1 : 0);
  Put(w, 20, 12, system);
  w[4] = rfss;
  w[5] = site;
  PutOctets(w, 6, 2, Field(channel));
  w[8] = service_class;
  return w;
}

LcWord NetworkStatusLc(uint8_t lra, uint32_t wacn, uint16_t system, Channel channel, uint8_t service_class) {
  LcWord w = StartLc(36);
  w[1] = lra;
  Put(w, 16, 20, wacn);
  Put(w, 36, 12, system);
  PutOctets(w, 6, 2, Field(channel));
  w[8] = service_class;
  return w;
}

LcWord RfssStatusExplicitLc(uint8_t lra, uint8_t rfss, uint8_t site, Channel tx, Channel rx, uint8_t service_class) {
  LcWord w = StartLc(40);
  w[1] = lra;
  w[2] = rfss;
  w[3] = site;
  PutOctets(w, 4, 2, Field(tx));
  PutOctets(w, 6, 2, Field(rx));
  w[8] = service_class;
  return w;
}

LcWord NetworkStatusExplicitLc(uint32_t wacn, uint16_t system, Channel tx, Channel rx) {
  LcWord w = StartLc(41);
  Put(w, 8, 20, wacn);
  Put(w, 28, 12, system);
  PutOctets(w, 5, 2, Field(tx));
  PutOctets(w, 7, 2, Field(rx));
  return w;
}

}  // namespace p25model
