#include "p25/phase2/ph2_blocks.h"

#include <cstring>

#include "core/bitfield.h"
#include "cp/core/shared_state.h"
#include "p25/phase2/ph2_link.h"
#include "trunking/trk_event.h"

namespace {

constexpr uint32_t kBlockBytes = 24;
constexpr uint32_t kPduBytes[2] = {18, 21};
constexpr uint8_t kMfidSkipped = 0xD8;
constexpr uint8_t kMfidDecoded = 0x90;
constexpr uint32_t kA0Octets = 16;  // 0xA0 under MFID 0x90 reads to octet 16

// Lengths (octets, opcode included) of the messages with a fixed length; 0:
// no entry, the scan ends.
struct LengthRow {
  uint8_t opcode;
  uint8_t octets;
};
constexpr LengthRow kLengths[] = {
    {0x01, 7},  {0x02, 8},  {0x03, 7},  {0x05, 16}, {0x21, 14}, {0x22, 15}, {0x25, 15}, {0x30, 5},
    {0x31, 7},  {0x40, 9},  {0x42, 9},  {0x44, 9},  {0x45, 8},  {0x46, 9},  {0x4A, 9},  {0x4C, 10},
    {0x54, 9},  {0x55, 7},  {0x58, 10}, {0x5A, 7},  {0x5C, 10}, {0x5E, 14}, {0x5F, 7},  {0x60, 9},
    {0x61, 9},  {0x64, 9},  {0x67, 9},  {0x6A, 7},  {0x6D, 7},  {0x73, 9},  {0x74, 9},  {0x75, 9},
    {0x78, 9},  {0x79, 9},  {0x7A, 9},  {0x7B, 11}, {0x7C, 9},  {0x7D, 9},  {0xC0, 11}, {0xC3, 8},
    {0xC4, 15}, {0xC5, 12}, {0xC6, 15}, {0xCC, 14}, {0xD6, 9},  {0xD8, 14}, {0xDA, 11}, {0xDC, 14},
    {0xDF, 11}, {0xE4, 17}, {0xE9, 8},  {0xEA, 11}, {0xFA, 11}, {0xFB, 13}, {0xFC, 11},
};

uint32_t LengthOf(uint8_t opcode) {
  for (const LengthRow& r : kLengths)
    if (r.opcode == opcode) return r.octets;
  return 0;
}

// One message: octet 1 is its opcode; octets past n read as 0 (the scan
// only decodes a message whose octets all lie in the PDU).
struct Msg {
  const uint8_t* p;
  uint32_t n;
  uint32_t O(uint32_t k) const { return k >= 1 && k <= n ? p[k - 1] : 0; }
  uint32_t U(uint32_t k, uint32_t count) const {
    uint32_t v = 0;
    for (uint32_t i = 0; i < count; ++i) v = v << 8 | O(k + i);
    return v;
  }
  uint32_t Flag(uint32_t k) const { return O(k) >> 7; }
  uint32_t Chan(uint32_t k) const {
    const uint32_t f = U(k, 2);
    return (f >> 12) << 24 | (f & 0x0FFF);
  }
  // 7 octets: WACN (20 bits), System ID (12 bits), unit (24 bits).
  SuidIdentity Ext(uint32_t k) const {
    return {U(k + 4, 3), static_cast<uint16_t>(U(k + 2, 2) & 0x0FFF), U(k, 3) >> 4};
  }
};

constexpr uint32_t kUnusedChan = 0x0F000FFF;  // identifier 15, number 4095

struct Event {
  TrkEvent e{};
  Event(uint32_t id, const Msg& m) {
    W(TRK_EV_ID, 4, id);
    W(TRK_EV_NAC, 2, 0xFFFF);
    std::memcpy(e.bytes + TRK_EV_RAW, m.p, m.n < 12 ? m.n : 12);
  }
  void W(uint32_t at, uint32_t width, uint32_t v) { trk_EventWrite(&e, at, width, v); }
  void Target(uint32_t v) { W(TRK_EV_TARGET, 4, v); }
  void Extended() { W(TRK_EV_EXPLICIT, 1, 1); }
  void Identity(uint32_t at, const SuidIdentity& id) {
    W(at, 4, id.unit);
    W(at + 4, 2, id.system);
    W(at + 8, 4, id.wacn);
  }
  // Receive channel with its explicit mark: 15/4095 stands for the transmit one.
  void RxChan(uint32_t at, uint32_t mark_at, uint32_t tx, uint32_t rx) {
    const bool same = rx == kUnusedChan;
    W(at, 4, same ? tx : rx);
    W(mark_at, 1, same ? 0 : 1);
  }
  void Report() { p25_Ph2Report(P25_PH2_UP_EVENT, &e); }
};

SuidIdentity Abbreviated(uint32_t unit) { return cp_SuidOfCurrentSystem(unit); }

// The source at 36 with its identity at `at`: the 7-octet identity from
// octet (extended form, its unit the source) or the 3-octet unit there
// completed with the current site.
void Source(Event& ev, const Msg& m, bool extended, uint32_t octet, uint32_t at) {
  const SuidIdentity id = extended ? m.Ext(octet) : Abbreviated(m.U(octet, 3));
  if (extended) ev.Extended();
  ev.W(36, 4, id.unit);
  ev.Identity(at, id);
}

struct Block {
  uint32_t slot;
  bool present() const { return slot == 2; }
};

void Talker(const Block& b, uint32_t call_type, uint32_t source, uint32_t target, uint16_t group, uint8_t flag) {
  P25Ph2Talker* t = p25_Ph2TalkerOf(b.slot);
  *t = {source, target, group, flag};
  p25_Ph2LinkBlockSeen(call_type, b.present(), source);
}

// Entry i (0..2) of a 0x4D record, at the places of the group voice channel
// updates (0x02, 0x03): group 52/54/56, transmit channel 58/66/84, receive
// channel 62/70/88, emergency bit 82/83/81.
constexpr uint32_t kEntryGroup[] = {52, 54, 56};
constexpr uint32_t kEntryTx[] = {58, 66, 84};
constexpr uint32_t kEntryRx[] = {62, 70, 88};
constexpr uint32_t kEntryEmergency[] = {82, 83, 81};
constexpr uint32_t kEntriesExplicit = 78;  // 1: the receive channels are given apart
constexpr uint32_t kEntriesMore = 80;      // entries after the first

void ChannelEntry(Event& ev, uint32_t i, uint32_t emergency, uint32_t tx, uint32_t rx, uint32_t group) {
  ev.W(kEntryEmergency[i], 1, emergency);
  ev.W(kEntryTx[i], 4, tx);
  ev.W(kEntryRx[i], 4, rx == kUnusedChan ? tx : rx);
  ev.W(kEntryGroup[i], 2, group);
  ev.W(kEntriesMore, 1, i);
}

void MacRelease(const Msg& m, const Block& b) {
  const RadioSharedState* s = cp_SharedStateGet();
  if (b.slot != 2 || m.U(3, 3) != s->OwnUnitId || (m.U(6, 2) & 0x0FFF) != (s->ChannelWord & 0x0FFF)) return;
  const uint32_t first = m.Flag(2);
  const uint32_t second = (m.O(2) & 0x40) == 0 ? 1 : 0;
  if (first == 0 && second == 0) return;
  Event ev(0x4F, m);
  ev.Target(m.U(3, 3));
  ev.W(36, 1, first);
  ev.W(37, 1, second);
  ev.W(40, 4, m.U(3, 3));
  p25_Ph2LinkEnd(second != 0 ? 2 : 0, true);
  ev.Report();
}

// The status broadcasts land where the Phase 1 RFSS and network status
// blocks put them (trunking/trk_event.h), so trunking reads one layout.
void SiteStatus(const Msg& m, bool explicit_form) {  // 0x7A, 0xFA
  Event ev(0x4C, m);
  ev.W(TRK_EV_RFSS_LRA, 1, m.O(2));
  ev.W(TRK_EV_RFSS_ACTIVE - 1, 1, m.O(3) >> 5 & 1);
  ev.W(TRK_EV_RFSS_ACTIVE, 1, m.O(3) >> 4 & 1);
  ev.W(TRK_EV_RFSS_SYSTEM, 2, m.U(3, 2) & 0x0FFF);
  ev.W(TRK_EV_RFSS_ID, 1, m.O(5));
  ev.W(TRK_EV_RFSS_SITE, 1, m.O(6));
  ev.W(TRK_EV_STS_CHANNEL_T, 4, m.Chan(7));
  ev.W(TRK_EV_STS_CHANNEL_R, 4, explicit_form ? m.Chan(9) : m.Chan(7));
  ev.W(TRK_EV_RFSS_EXPLICIT, 1, explicit_form ? 1 : 0);
  ev.W(TRK_EV_RFSS_CLASS, 1, m.O(explicit_form ? 11 : 9));
  ev.Report();
}

void NetStatus(const Msg& m, bool explicit_form) {  // 0x7B, 0xFB
  Event ev(0x4B, m);
  ev.W(TRK_EV_NET_LRA, 1, m.O(2));
  ev.W(TRK_EV_NET_WACN, 4, m.U(3, 3) >> 4);
  ev.W(TRK_EV_NET_SYSTEM, 2, m.U(5, 2) & 0x0FFF);
  ev.W(TRK_EV_STS_CHANNEL_T, 4, m.Chan(7));
  ev.W(TRK_EV_STS_CHANNEL_R, 4, explicit_form ? m.Chan(9) : m.Chan(7));
  ev.W(TRK_EV_NET_EXPLICIT, 1, explicit_form ? 1 : 0);
  ev.W(TRK_EV_NET_CLASS, 1, m.O(explicit_form ? 11 : 9));
  ev.Report();
}

// One message of a known length, all of its octets inside the PDU.
void Decode(const Msg& m, const Block& b) {
  const uint32_t op = m.O(1);
  switch (op) {
    case 0x01:
    case 0x21: {  // group voice channel user
      Event ev(0x43, m);
      ev.W(TRK_EV_LC_ACTIVE, 1, 1);
      const uint32_t source = m.U(5, 3);
      ev.W(36, 4, source);
      ev.W(40, 2, m.U(3, 2));
      ev.W(42, 1, m.Flag(2));
      if (op == 0x21) {
        ev.Extended();
        ev.W(64, 4, 2);
        ev.Identity(52, m.Ext(8));
      } else {
        ev.Identity(52, Abbreviated(source));
      }
      ev.Report();
      Talker(b, 1, source, 0, static_cast<uint16_t>(m.U(3, 2)), static_cast<uint8_t>(m.Flag(2)));
      break;
    }
    case 0x02:
    case 0x22: {  // unit-to-unit voice channel user
      Event ev(0x44, m);
      ev.W(TRK_EV_LC_ACTIVE, 1, 1);
      const uint32_t target = m.U(3, 3);
      const uint32_t source = m.U(6, 3);
      ev.Target(target);
      ev.W(36, 4, source);
      ev.W(42, 1, m.Flag(2));
      if (op == 0x22) {
        ev.Extended();
        ev.Identity(52, m.Ext(9));
      } else {
        ev.Identity(52, Abbreviated(source));
      }
      ev.Report();
      Talker(b, 2, source, target, 0, static_cast<uint8_t>(m.Flag(2)));
      break;
    }
    case 0x03: {  // telephone interconnect voice channel user
      Event ev(0x45, m);
      ev.W(TRK_EV_LC_ACTIVE, 1, 1);
      const uint32_t address = m.U(5, 3);
      ev.Target(address);
      ev.W(40, 2, m.U(3, 2));
      ev.W(42, 1, m.Flag(2));
      ev.Report();
      Talker(b, 8, address, address, 0, static_cast<uint8_t>(m.Flag(2)));
      break;
    }
    case 0x05:
    case 0x25: {
      // Entries of flag, channel (two in the explicit form) and group.
      const bool ex = op == 0x25;
      const uint32_t stride = ex ? 7 : 5;
      Event ev(0x4D, m);
      for (uint32_t i = 0; i < (ex ? 2u : 3u); ++i) {
        const uint32_t k = 2 + stride * i;
        ChannelEntry(ev, i, m.Flag(k), m.Chan(k + 1), m.Chan(ex ? k + 3 : k + 1), m.U(k + stride - 2, 2));
      }
      ev.W(kEntriesExplicit, 1, ex && m.Chan(2 + 3) != kUnusedChan ? 1 : 0);
      ev.Report();
      break;
    }
    case 0x42: {
      Event ev(0x4D, m);
      ChannelEntry(ev, 0, 0, m.Chan(2), m.Chan(2), m.U(4, 2));
      ChannelEntry(ev, 1, 0, m.Chan(6), m.Chan(6), m.U(8, 2));
      ev.Report();
      break;
    }
    case 0xC3: {
      Event ev(0x4D, m);
      ChannelEntry(ev, 0, m.Flag(2), m.Chan(3), m.Chan(5), m.U(7, 2));
      ev.W(kEntriesExplicit, 1, m.Chan(5) != kUnusedChan ? 1 : 0);
      ev.Report();
      break;
    }
    case 0x31:
      MacRelease(m, b);
      break;
    case 0x40:
    case 0xC0: {  // group voice grant
      Event ev(0x00, m);
      const bool ex = op == 0xC0;
      const uint32_t source = m.U(ex ? 9 : 7, 3);
      ev.Target(source);
      ev.W(36, 4, source);
      ev.W(52, 2, m.U(ex ? 7 : 5, 2));
      ev.W(58, 4, m.Chan(3));
      ev.W(62, 4, ex ? m.Chan(5) : m.Chan(3));
      ev.W(78, 1, ex ? 1 : 0);
      ev.W(82, 1, m.Flag(2));
      ev.Report();
      break;
    }
    case 0x44:
    case 0x46: {  // unit-to-unit grant (update)
      Event ev(0x04, m);
      const uint32_t target = m.U(4, 3);
      const uint32_t source = m.U(7, 3);
      ev.Target(target);
      ev.W(36, 4, source);
      ev.W(40, 4, m.Chan(2));
      ev.W(44, 4, m.Chan(2));
      ev.Identity(52, Abbreviated(source));
      ev.Identity(64, Abbreviated(target));
      ev.Report();
      break;
    }
    case 0xC4:
    case 0xC6: {
      Event ev(0x04, m);
      const SuidIdentity id = m.Ext(6);
      const uint32_t target = m.U(13, 3);
      ev.Target(target);
      ev.W(36, 4, id.unit);
      ev.W(40, 4, m.Chan(2));
      ev.RxChan(44, 49, m.Chan(2), m.Chan(4));
      ev.Identity(52, id);
      ev.Identity(64, Abbreviated(target));
      ev.Report();
      break;
    }
    case 0x45:
    case 0xC5: {  // unit-to-unit answer request
      Event ev(0x05, m);
      ev.Target(m.U(3, 3));
      ev.W(48, 1, m.Flag(2));
      if (op == 0xC5) {
        ev.Extended();
        ev.Identity(52, m.Ext(6));
      } else {
        ev.Identity(52, Abbreviated(m.U(6, 3)));
      }
      ev.Report();
      break;
    }
    case 0x4A: {
      Event ev(0x0A, m);
      for (uint32_t i = 0; i < 10; ++i) ev.W(36 + i, 1, m.O(2 + i / 2) >> (i % 2 == 0 ? 4 : 0) & 0x0F);
      ev.Target(m.U(7, 3));
      ev.W(48, 4, m.U(7, 3));
      ev.Report();
      break;
    }
    case 0x54: {  // data channel grant
      Event ev(0x14, m);
      ev.Target(m.U(7, 3));
      ev.W(47, 1, m.Flag(2));
      ev.W(46, 1, m.O(2) & 0x07);
      ev.W(36, 4, m.Chan(3));
      ev.RxChan(40, 48, m.Chan(3), m.Chan(5));
      ev.Report();
      break;
    }
    case 0x55: {
      Event ev(0x15, m);
      ev.Target(m.U(5, 3));
      ev.W(47, 1, m.Flag(2));
      ev.W(46, 1, m.O(2) & 0x07);
      ev.W(44, 2, m.U(3, 2));
      ev.Report();
      break;
    }
    case 0xD6: {
      Event ev(0x16, m);
      ev.W(47, 1, m.Flag(2));
      ev.W(46, 1, m.O(2) & 0x07);
      ev.W(36, 4, m.Chan(4));
      ev.RxChan(40, 48, m.Chan(4), m.Chan(6));
      ev.W(44, 2, m.U(8, 2));
      ev.Report();
      break;
    }
    case 0x58:
    case 0xD8: {  // status update
      Event ev(0x18, m);
      ev.Target(m.U(5, 3));
      ev.W(42, 1, m.O(3));
      ev.W(43, 1, m.O(4));
      Source(ev, m, op == 0xD8, 8, 52);
      ev.Report();
      break;
    }
    case 0x5A:
    case 0x5F:
    case 0xDA:
    case 0xDF: {  // status query, call alert
      Event ev((op & 0x1F) == 0x1A ? 0x1A : 0x1F, m);
      ev.Target(m.U(2, 3));
      Source(ev, m, op >= 0xC0, 5, 52);
      ev.Report();
      break;
    }
    case 0x5C:
    case 0xDC: {  // message update
      Event ev(0x1C, m);
      ev.Target(m.U(5, 3));
      ev.W(40, 2, m.U(3, 2));
      Source(ev, m, op == 0xDC, 8, 56);
      ev.Report();
      break;
    }
    case 0x60: {  // acknowledge response
      Event ev(0x20, m);
      const uint32_t b7 = m.O(2) >> 7 & 1;
      const uint32_t b6 = m.O(2) >> 6 & 1;
      const uint32_t target = m.U(7, 3);
      ev.Target(target);
      ev.W(36, 1, m.O(2) & 0x3F);
      ev.W(39, 1, b7);
      ev.W(42, 1, b6);
      ev.W(44, 4, m.U(3, 4));
      if (b7 != 0 && b6 == 0) ev.W(48, 4, m.U(4, 3));
      if (b7 != 0 && b6 != 0) ev.Identity(68, {target, static_cast<uint16_t>(m.U(5, 2) & 0x0FFF), m.U(3, 3) >> 4});
      ev.Report();
      break;
    }
    case 0x64:
    case 0xE4: {  // extended function command
      Event ev(0x24, m);
      const uint32_t k = op == 0xE4 ? 3 : 2;
      ev.Target(m.U(k + 5, 3));
      ev.W(36, 4, m.U(k, 2));
      ev.W(40, 4, m.U(k + 2, 3));
      ev.W(44, 2, m.U(k + 2, 2));
      if (op == 0xE4) {
        ev.Extended();
        ev.Identity(68, m.Ext(11));
      } else {
        ev.Identity(68, Abbreviated(0));
      }
      ev.Report();
      break;
    }
    case 0x6D: {  // unit registration command
      Event ev(0x2D, m);
      ev.Target(m.U(2, 3));
      ev.W(44, 4, m.U(2, 3));
      ev.Report();
      break;
    }
    case 0x7A:
    case 0xFA:
      SiteStatus(m, op == 0xFA);
      break;
    case 0x7B:
    case 0xFB:
      NetStatus(m, op == 0xFB);
      break;
    default:
      break;  // skipped by its length
  }
}

// Manufacturer messages under MFID 0x90.
bool DecodeMfid90(const Msg& m, const Block& b) {
  const uint32_t op = m.O(1);
  if (op == 0x80 || op == 0xA0) {
    Event ev(0x9047, m);
    ev.W(TRK_EV_LC_ACTIVE, 1, 1);
    const bool ex = op == 0xA0;
    const uint32_t group = m.U(ex ? 5 : 4, 2);
    const uint32_t source = m.U(ex ? 7 : 6, 3);
    ev.W(36, 4, source);
    ev.W(40, 2, group);
    if (ex) {
      ev.Extended();
      ev.W(64, 4, 2);
      ev.Identity(52, m.Ext(10));
    } else {
      ev.Identity(52, Abbreviated(source));
    }
    ev.Report();
    Talker(b, 1, source, 0, static_cast<uint16_t>(group), 0);
    return true;
  }
  if (op == 0x83) {
    Event ev(0x9048, m);  // at the places of the group voice grants
    ev.W(52, 2, m.U(4, 2));
    ev.W(58, 4, m.Chan(6));
    ev.W(62, 4, m.Chan(6));
    ev.Report();
    return true;
  }
  return false;
}

uint32_t Mfid90Octets(uint8_t opcode) {
  switch (opcode) {
    case 0x80:
      return 8;
    case 0x83:
      return 7;
    case 0xA0:
      return kA0Octets;
    default:
      return 0;
  }
}

// The MAC messages from byte 1 of the PDU.
void ScanMessages(const uint8_t* pdu, uint32_t len, const Block& b) {
  uint32_t at = 1;
  while (at < len) {
    const uint8_t op = pdu[at];
    const uint32_t rest = len - at;
    if (op == 0x00 || op == 0xFF) return;
    if ((op & 0xC0) == 0x80) {  // manufacturer message
      if (rest < 3) return;
      const uint8_t mfid = pdu[at + 1];
      const uint32_t length = pdu[at + 2] & 0x3F;
      const bool last = length <= 2 || length > rest;
      if (mfid == kMfidDecoded) {
        const uint32_t need = Mfid90Octets(op);
        if (need == 0 || need > rest) return;
        if (!DecodeMfid90(Msg{pdu + at, need}, b)) return;
      } else if (mfid != kMfidSkipped) {
        return;
      }
      if (last) return;
      at += length;
      continue;
    }
    uint32_t length = 0;
    if (op == 0x11 || op == 0x12) {
      if (rest < 2) return;
      const uint32_t c = pdu[at + 1] & 0x03;
      length = op == 0x11 ? 2 * c + 4 : 3 * c + 5;
    } else {
      length = LengthOf(op);
      if (length == 0) return;
    }
    if (length > rest) return;
    Decode(Msg{pdu + at, length}, b);
    at += length;
  }
}

void Ptt(const uint8_t* pdu, const Block& b) {
  const Msg m{pdu, 18};
  const uint32_t source = m.U(14, 3);
  const uint16_t group = static_cast<uint16_t>(m.U(17, 2));
  RadioSharedState* s = cp_SharedStateModify();
  for (uint32_t i = 0; i < 4; ++i) s->RxMessageIndicator[i] = sys_GetBe16(pdu + 1 + 2 * i);
  s->RxAlgorithmId = pdu[10];
  s->RxKeyId = sys_GetBe16(pdu + 11);
  s->RxSourceUnit = source;
  s->RxTalkgroup = group;
  s->RxMfid = 0;
  P25Ph2Talker* t = p25_Ph2TalkerOf(b.slot);
  t->source = source;
  t->group = group;
  p25_Ph2ReportValue(P25_PH2_UP_ACTIVITY, 1);
  p25_Ph2ReportValue(P25_PH2_UP_CRYPTO, 0);
  p25_Ph2LinkBlockSeen(group != 0 ? 1 : 2, b.present(), source);
  Event ev(0x49, m);
  std::memcpy(ev.e.bytes + 36, pdu + 1, 8);
  ev.W(44, 2, pdu[10]);
  ev.W(46, 2, sys_GetBe16(pdu + 11));
  ev.W(48, 4, source);
  ev.W(52, 2, group);
  ev.Report();
}

void EndPtt(const uint8_t* pdu) {
  const Msg m{pdu, 18};
  if ((m.U(2, 2) & 0x0FFF) != (cp_SharedStateGet()->ChannelWord & 0x0FFF)) return;
  p25_Ph2LinkStatusUpdate(5);
  p25_Ph2LinkEnd(2, true);
  Event ev(0x4E, m);
  ev.W(36, 4, m.U(14, 3));
  ev.W(40, 2, m.U(17, 2));
  ev.Report();
}

void DecodePdu(const uint8_t* pdu, uint32_t len, const Block& b) {
  switch (pdu[0] >> 5) {
    case 1:
      Ptt(pdu, b);
      break;
    case 2:
      EndPtt(pdu);
      break;
    case 3:
      p25_Ph2MacStateSet(P25_PH2_MAC_IDLE);
      p25_Ph2LinkStatusUpdate(5);
      p25_Ph2LinkEnd(2, true);
      break;
    case 4:
    case 6:
      p25_Ph2MacStateSet((pdu[0] >> 5) == 4 ? P25_PH2_MAC_ACTIVE : P25_PH2_MAC_HANGTIME);
      p25_Ph2ReportValue(P25_PH2_UP_ACTIVITY, 1);
      ScanMessages(pdu, len, b);
      break;
    default:
      break;  // 0, 5, 7
  }
  if (b.slot == 2) return;
  const P25Ph2Talker* t = p25_Ph2TalkerOf(b.slot);
  RadioSharedState* s = cp_SharedStateModify();
  s->CallFlag = t->flag;
  s->RxSourceUnit = t->source;
  s->RxTargetUnit = t->target;
  s->RxTalkgroup = t->group;
  if (!p25_Ph2LinkBusy()) p25_Ph2LinkStatusUpdate(7);
}

}  // namespace

void p25_Ph2BlockParse(const uint8_t* record) {
  const uint32_t channel = sys_GetBe32(record);
  const uint32_t kind = sys_GetBe32(record + 4);
  const uint32_t slot = sys_GetBe32(record + 8);
  const uint32_t status = sys_GetBe32(record + 12);
  uint8_t bytes[kBlockBytes];
  std::memcpy(bytes, record + 16, kBlockBytes);
  if (kind == 2) bytes[12] = static_cast<uint8_t>(status);
  const P25Ph2BlockNote note{static_cast<uint8_t>(status == 2 ? 1 : 0), static_cast<uint16_t>(kind),
                             static_cast<uint16_t>(channel),
                             static_cast<uint8_t>(kind == 3   ? 2
                                                  : kind == 4 ? 18
                                                              : 23),
                             bytes};
  p25_Ph2Report(P25_PH2_UP_BLOCK, &note);
  const Block b{slot};
  if (kind <= 1 && channel == p25_Ph2LogicalChannel()) {
    if (status == 0) {
      DecodePdu(bytes, kPduBytes[kind], b);
    } else if (status == 1 && slot == 2 && p25_Ph2LinkBusy()) {
      p25_Ph2LinkBlockSeen(0, true, 0);
    }
    return;
  }
  if (kind == 2 && status == 0) {
    RadioSharedState* s = cp_SharedStateModify();
    s->RxAlgorithmId = bytes[0];
    s->RxKeyId = sys_GetBe16(bytes + 1);
    for (uint32_t i = 0; i < 4; ++i) s->RxMessageIndicator[i] = sys_GetBe16(bytes + 3 + 2 * i);
    p25_Ph2ReportValue(P25_PH2_UP_CRYPTO, 0);
  }
}
