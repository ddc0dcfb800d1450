#include "p25/link/signal_decoders.h"

#include <cstring>
#include <iterator>

#include "core/crc.h"
#include "core/fault_log.h"
#include "cp/channel/channel_modes.h"
#include "cp/core/pdu_fields.h"
#include "cp/core/shared_state.h"
#include "p25/diag/link_log.h"
#include "p25/link/link_control.h"
#include "p25/link/rx_path.h"
#include "platform/hal/hal.h"
#include "radio_hw/upcalls.h"
#include "trunking/trk_event.h"

namespace {

/// Field rows ///

// How a row finds its value. Bit positions count from the most significant
// bit of byte 0 of the decoded message (TSBK: 12 bytes; link control: 9;
// MBT: the 12 header bytes followed by the collected data bytes); a field
// past the message's end reads as 0.
enum class Src : uint8_t {
  Bits,             // a: bit position, b: width 1..32
  Chan,             // 4-byte channel record {identifier, 0, u16 number} of the 16-bit field at byte a
  Copy,             // the 4-byte record already at event offset a
  Const,            // the value a
  CurSystem,        // System ID of the current site on a P25 trunked system, else 0
  CurWacn,          // WACN of the current site on a P25 trunked system, else 0
  AdjWacn,          // CurrentWacn on a P25 trunked system while RoamHold is 0, else 0
  Bytes,            // b bytes from byte a
  SecondChan,       // flag: the channel record at event offset b is 15/0xFFF: it becomes a copy of
                    // the one at a, flag 0; else flag 1
  IdenBase,         // base frequency in Hz: the 32 bits at byte 6 x 5
  IdenSpacing,      // channel spacing in Hz: the 10 bits at bit 38 x 125
  IdenOffset250k,   // transmit offset in Hz: 9 bits at bit 29, low 8 x 250 kHz, bit 8 set positive
  IdenOffsetSpace,  // transmit offset in Hz: 14 bits at bit 24, low 13 x spacing, bit 13 set positive
  SplitWacn,        // 20-bit WACN: 16 bits at bit a, then 4 bits at bit b x 8 (the alternate unit grants)
  IdenPerCarrier,   // slots per carrier of the channel type (4 bits at bit 20), kSlotsOfChannelType
};

// Slots per carrier of the TDMA identifier update's channel types 0..5 (the
// published channel-type table: 6.25 kHz FDMA, 12.5 kHz FDMA, 6.25 kHz FDMA,
// two-slot, four-slot, two-slot). Not "2 for type 3 only" nor "2 for every
// TDMA update": either puts a four-slot or a one-slot plan's traffic
// channels on the wrong carrier and slot.
constexpr uint8_t kSlotsOfChannelType[] = {1, 1, 1, 2, 4, 2};

struct Row {
  uint8_t dst;    // event offset
  uint8_t width;  // bytes written: 1, 2 or 4
  Src src;
  uint16_t a;
  uint8_t b;
  uint16_t when;  // 0: always; else the row applies only when bit (when - 1) is set
};

constexpr Row Bits(uint8_t dst, uint8_t width, uint16_t bit, uint8_t n, uint16_t when = 0) {
  return {dst, width, Src::Bits, bit, n, when};
}
// n octets from octet `octet`.
constexpr Row Oct(uint8_t dst, uint8_t width, uint16_t octet, uint8_t n, uint16_t when = 0) {
  return {dst, width, Src::Bits, static_cast<uint16_t>(octet * 8), static_cast<uint8_t>(n * 8), when};
}
constexpr Row Chan(uint8_t dst, uint16_t octet) { return {dst, 4, Src::Chan, octet, 0, 0}; }
constexpr Row Copy(uint8_t dst, uint8_t from) { return {dst, 4, Src::Copy, from, 0, 0}; }
constexpr Row Const(uint8_t dst, uint8_t value) { return {dst, 1, Src::Const, value, 0, 0}; }
constexpr Row Of(uint8_t dst, uint8_t width, Src src) { return {dst, width, src, 0, 0, 0}; }
constexpr Row ByteRun(uint8_t dst, uint16_t octet, uint8_t n) { return {dst, 0, Src::Bytes, octet, n, 0}; }
constexpr Row Pair(uint8_t flag, uint8_t first, uint8_t second) { return {flag, 1, Src::SecondChan, first, second, 0}; }

// The message being decoded.
struct Source {
  const uint8_t* bytes;
  uint32_t length;
};

uint32_t ReadBits(const Source& s, uint32_t bit, uint32_t width) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < width; ++i) {
    const uint32_t at = bit + i;
    const uint32_t byte = at / 8;
    const uint32_t one = byte < s.length ? (s.bytes[byte] >> (7 - at % 8)) & 1 : 0;
    v = v << 1 | one;
  }
  return v;
}

bool TrunkedSite() { return cp_SharedStateGet()->NetworkType == 3; }

uint32_t SignedOffset(uint32_t magnitude, bool positive) {
  return positive ? magnitude : static_cast<uint32_t>(-static_cast<int64_t>(magnitude));
}

uint32_t RowValue(const Row& r, const Source& s, const TrkEvent& e) {
  switch (r.src) {
    case Src::Bits:
      return ReadBits(s, r.a, r.b);
    case Src::Chan: {
      // The two octets of the field; any past the block's end read as 0.
      uint8_t field[2] = {};
      for (uint32_t i = 0; i < 2; ++i) field[i] = r.a + i < s.length ? s.bytes[r.a + i] : 0;
      const P25ChannelField c = cp_BufReadChannel(field, 0);
      return uint32_t{c.id} << 24 | c.number;
    }
    case Src::Copy:
      return trk_EventRead(&e, r.a, 4);
    case Src::Const:
      return r.a;
    case Src::CurSystem:
      return cp_SuidOfCurrentSystem(0).system;
    case Src::CurWacn:
      return cp_SuidOfCurrentSystem(0).wacn;
    case Src::AdjWacn: {
      const RadioSharedState* st = cp_SharedStateGet();
      return TrunkedSite() && st->RoamHold == 0 ? st->CurrentWacn : 0;
    }
    case Src::SplitWacn:
      return ReadBits(s, r.a, 16) << 4 | ReadBits(s, r.b * 8u, 4);
    case Src::IdenBase:
      return ReadBits(s, 48, 32) * 5u;
    case Src::IdenSpacing:
      return ReadBits(s, 38, 10) * 125u;
    case Src::IdenOffset250k: {
      const uint32_t f = ReadBits(s, 29, 9);
      return SignedOffset((f & 0xFF) * 250'000u, (f & 0x100) != 0);
    }
    case Src::IdenOffsetSpace: {
      const uint32_t f = ReadBits(s, 24, 14);
      return SignedOffset((f & 0x1FFF) * (ReadBits(s, 38, 10) * 125u), (f & 0x2000) != 0);
    }
    case Src::IdenPerCarrier: {
      const uint32_t type = ReadBits(s, 20, 4);
      if (type < std::size(kSlotsOfChannelType)) return kSlotsOfChannelType[type];
      log_Error(P25_LOG_IDEN_CHANNEL_TYPE, HAL_HERE(), type, 0);
      return 1;
    }
    case Src::Bytes:
    case Src::SecondChan:
      break;
  }
  return 0;
}

void ApplyRows(const Row* rows, uint32_t count, const Source& s, TrkEvent* e) {
  for (uint32_t i = 0; i < count; ++i) {
    const Row& r = rows[i];
    if (r.when != 0 && ReadBits(s, r.when - 1u, 1) == 0) continue;
    if (r.src == Src::Bytes) {
      for (uint32_t k = 0; k < r.b && r.dst + k < TRK_EVENT_BYTES; ++k)
        e->bytes[r.dst + k] = r.a + k < s.length ? s.bytes[r.a + k] : 0;
      continue;
    }
    if (r.src == Src::SecondChan) {
      // A second channel of identifier 15, number 0xFFF means "none".
      const bool none = trk_EventRead(e, r.b, 4) == (15u << 24 | 0x0FFF);
      if (none) trk_EventWrite(e, r.b, 4, trk_EventRead(e, r.a, 4));
      trk_EventWrite(e, r.dst, 1, none ? 0 : 1);
      continue;
    }
    trk_EventWrite(e, r.dst, r.width, RowValue(r, s, *e));
  }
}

// One decoded id and its rows (none: the common part only).
struct Layout {
  uint32_t id;
  const Row* rows;
  uint8_t count;
};

template <size_t N>
constexpr Layout L(uint32_t id, const Row (&rows)[N]) {
  return {id, rows, static_cast<uint8_t>(N)};
}
constexpr Layout Common(uint32_t id) { return {id, nullptr, 0}; }

const Layout* Find(const Layout* table, size_t n, uint32_t id) {
  for (size_t i = 0; i < n; ++i)
    if (table[i].id == id) return &table[i];
  return nullptr;
}

/// TSBK layouts (octet n is byte n of the 12-byte block) ///

// Telephone interconnect answer request: ten 4-bit digit codes from octet 2,
// one a byte at 46..55, and the target.
constexpr Row kPhoneAnswer[] = {Bits(46, 1, 16, 4), Bits(47, 1, 20, 4), Bits(48, 1, 24, 4), Bits(49, 1, 28, 4),
                                Bits(50, 1, 32, 4), Bits(51, 1, 36, 4), Bits(52, 1, 40, 4), Bits(53, 1, 44, 4),
                                Bits(54, 1, 48, 4), Bits(55, 1, 52, 4), Oct(8, 4, 7, 3)};
constexpr Row kAddressWord[] = {Oct(36, 4, 7, 3)};
constexpr Row kGroupGrant[] = {Bits(82, 1, 16, 1), Chan(58, 3),      Copy(62, 58),
                               Oct(52, 2, 5, 2),   Oct(36, 4, 7, 3), Oct(8, 4, 7, 3)};
constexpr Row kGroupGrantMfr[] = {Chan(58, 3), Copy(62, 58), Oct(52, 2, 5, 2), Oct(36, 4, 7, 3), Oct(8, 4, 7, 3)};
constexpr Row kGroupUpdate[] = {Chan(58, 2),  Copy(62, 58),     Oct(52, 2, 4, 2), Chan(66, 6),
                                Copy(70, 66), Oct(54, 2, 8, 2), Const(80, 1)};
constexpr Row kGroupUpdateExp[] = {Bits(82, 1, 16, 1), Chan(58, 4), Chan(62, 6), Oct(52, 2, 8, 2), Pair(78, 58, 62)};
constexpr Row kUnitGrant[] = {Chan(40, 2),
                              Copy(44, 40),
                              Oct(36, 4, 7, 3),
                              Oct(52, 4, 7, 3),
                              Of(56, 2, Src::CurSystem),
                              Of(60, 4, Src::CurWacn),
                              Oct(64, 4, 4, 3),
                              Of(68, 2, Src::CurSystem),
                              Of(72, 4, Src::CurWacn),
                              Oct(8, 4, 4, 3)};
constexpr Row kUnitAnswer[] = {Bits(48, 1, 16, 1), Oct(52, 4, 7, 3), Of(56, 2, Src::CurSystem), Of(60, 4, Src::CurWacn),
                               Oct(8, 4, 4, 3)};
constexpr Row kPhoneGrant[] = {Bits(56, 1, 16, 1), Chan(36, 3), Copy(40, 36), Oct(44, 2, 5, 2), Oct(8, 4, 7, 3)};
constexpr Row kDataGrant[] = {Bits(47, 1, 16, 1), Bits(46, 1, 21, 3), Chan(36, 3),
                              Chan(40, 5),        Pair(48, 36, 40),   Oct(8, 4, 7, 3)};
constexpr Row kDataPage[] = {Bits(47, 1, 16, 1), Bits(46, 1, 21, 3), Oct(44, 2, 5, 2), Oct(8, 4, 7, 3)};
constexpr Row kDataAnnounce[] = {Bits(47, 1, 16, 1), Bits(46, 1, 21, 3), Bits(49, 1, 24, 1), Bits(50, 1, 25, 1),
                                 Chan(36, 4),        Chan(40, 6),        Pair(48, 36, 40),   Oct(44, 2, 8, 2)};
constexpr Row kStatusUpdate[] = {Oct(42, 1, 2, 1), Oct(43, 1, 3, 1), Oct(36, 4, 7, 3), Oct(8, 4, 4, 3)};
constexpr Row kSourceTarget[] = {Oct(36, 4, 7, 3), Oct(8, 4, 4, 3)};  // status query, call alert
constexpr Row kMessageUpdate[] = {Oct(40, 2, 2, 2), Oct(36, 4, 7, 3), Of(60, 2, Src::CurSystem),
                                  Of(64, 4, Src::CurWacn), Oct(8, 4, 4, 3)};
constexpr Row kMonitor[] = {Oct(40, 1, 2, 1), Bits(41, 1, 30, 2), Bits(42, 1, 24, 1), Oct(36, 4, 4, 3),
                            Oct(8, 4, 7, 3)};
constexpr Row kAck[] = {Bits(39, 1, 16, 1),  Bits(42, 1, 17, 1),  Bits(36, 1, 18, 6), Oct(44, 4, 3, 4),
                        Bits(76, 4, 24, 20), Bits(72, 2, 44, 12), Oct(8, 4, 7, 3)};
// Queued and deny responses; the further rows only with additional information (bit 16).
constexpr Row kResponse[] = {Bits(39, 1, 16, 1),   Bits(36, 1, 18, 6),   Oct(37, 1, 3, 1),     Oct(44, 4, 4, 3),
                             Oct(48, 4, 4, 3, 17), Oct(38, 1, 4, 1, 17), Oct(52, 2, 5, 2, 17), Oct(8, 4, 7, 3)};
constexpr Row kExtFunction[] = {Oct(36, 4, 2, 2), Oct(40, 4, 4, 3), Oct(44, 2, 4, 2), Oct(8, 4, 7, 3)};
constexpr Row kAffResponse[] = {Bits(58, 1, 22, 2), Oct(56, 2, 3, 2), Oct(54, 2, 5, 2), Oct(8, 4, 7, 3)};
constexpr Row kSecondaryExp[] = {Oct(45, 1, 2, 1), Oct(46, 1, 3, 1), Chan(40, 4), Chan(36, 7), Oct(44, 1, 9, 1)};
constexpr Row kAffQuery[] = {Oct(48, 4, 7, 3), Oct(8, 4, 4, 3)};
constexpr Row kLocResponse[] = {Bits(58, 1, 22, 2), Oct(54, 2, 3, 2), Oct(52, 1, 5, 1), Oct(53, 1, 6, 1),
                                Oct(8, 4, 7, 3)};
constexpr Row kRegResponse[] = {Bits(58, 1, 18, 2), Bits(40, 2, 20, 12), Oct(44, 4, 4, 3), Of(36, 4, Src::CurWacn),
                                Oct(8, 4, 7, 3)};
constexpr Row kRegCommand[] = {Oct(44, 4, 4, 3), Oct(8, 4, 4, 3)};
constexpr Row kDeregAck[] = {Bits(36, 4, 24, 20), Bits(40, 2, 44, 12), Oct(44, 4, 7, 3), Oct(8, 4, 7, 3)};
constexpr Row kIdenTdma[] = {Bits(48, 1, 16, 4), Of(36, 4, Src::IdenBase), Of(40, 4, Src::IdenSpacing),
                             Of(44, 4, Src::IdenOffsetSpace), Of(49, 1, Src::IdenPerCarrier)};
constexpr Row kIdenVu[] = {Bits(48, 1, 16, 4), Of(36, 4, Src::IdenBase), Of(40, 4, Src::IdenSpacing),
                           Of(44, 4, Src::IdenOffsetSpace), Const(49, 1)};
constexpr Row kIden[] = {Bits(48, 1, 16, 4), Of(36, 4, Src::IdenBase), Of(40, 4, Src::IdenSpacing),
                         Of(44, 4, Src::IdenOffset250k), Const(49, 1)};
constexpr Row kServices[] = {Oct(36, 1, 2, 1), Oct(40, 4, 3, 3), Oct(44, 4, 6, 3), Oct(48, 1, 9, 1)};
constexpr Row kSecondary[] = {Oct(46, 1, 2, 1), Oct(47, 1, 3, 1), Chan(36, 4),
                              Oct(44, 1, 6, 1), Chan(40, 7),      Oct(45, 1, 9, 1)};
constexpr Row kRfssStatus[] = {Oct(46, 1, 2, 1),    Bits(50, 1, 26, 1), Bits(51, 1, 27, 1),
                               Bits(44, 2, 28, 12), Oct(47, 1, 5, 1),   Oct(48, 1, 6, 1),
                               Chan(36, 7),         Copy(40, 36),       Oct(49, 1, 9, 1)};
constexpr Row kNetStatus[] = {Oct(50, 1, 2, 1), Bits(44, 4, 24, 20), Bits(48, 2, 44, 12),
                              Chan(36, 7),      Copy(40, 36),        Oct(51, 1, 9, 1)};
constexpr Row kAdjStatus[] = {Oct(50, 1, 2, 1),   Bits(55, 1, 24, 1),  Bits(56, 1, 25, 1), Bits(57, 1, 26, 1),
                              Bits(58, 1, 27, 1), Bits(48, 2, 28, 12), Oct(51, 1, 5, 1),   Oct(52, 1, 6, 1),
                              Chan(36, 7),        Copy(40, 36),        Oct(53, 1, 9, 1),   Of(44, 4, Src::AdjWacn)};

// Every TSBK id decoded; any other is dropped.
constexpr Layout kTsbk[] = {
    L(0x00, kGroupGrant),
    L(0x02, kGroupUpdate),
    L(0x03, kGroupUpdateExp),
    L(0x04, kUnitGrant),
    L(0x05, kUnitAnswer),
    L(0x06, kUnitGrant),
    L(0x08, kPhoneGrant),
    L(0x09, kPhoneGrant),
    L(0x0A, kPhoneAnswer),
    L(0x14, kDataGrant),
    L(0x15, kDataPage),
    L(0x16, kDataAnnounce),
    L(0x18, kStatusUpdate),
    Common(0x19),
    L(0x1A, kSourceTarget),
    L(0x1C, kMessageUpdate),
    L(0x1D, kMonitor),
    L(0x1F, kSourceTarget),
    L(0x20, kAck),
    L(0x21, kResponse),
    L(0x24, kExtFunction),
    L(0x27, kResponse),
    L(0x28, kAffResponse),
    L(0x29, kSecondaryExp),
    L(0x2A, kAffQuery),
    L(0x2B, kLocResponse),
    L(0x2C, kRegResponse),
    L(0x2D, kRegCommand),
    L(0x2F, kDeregAck),
    Common(0x32),
    L(0x33, kIdenTdma),
    L(0x34, kIdenVu),
    L(0x38, kServices),
    L(0x39, kSecondary),
    L(0x3A, kRfssStatus),
    L(0x3B, kNetStatus),
    L(0x3C, kAdjStatus),
    L(0x3D, kIden),
    // Manufacturer 0x90: 0x02, 0x03, 0x04, 0x06, 0x07 and 0x08 are laid out as their standard forms.
    Common(0x9000),
    Common(0x9001),
    L(0x9002, kGroupGrantMfr),
    L(0x9003, kGroupUpdate),
    L(0x9004, kExtFunction),
    L(0x9006, kResponse),
    L(0x9007, kResponse),
    L(0x9008, kAck),
    // Manufacturer 0xA4.
    L(0xA422, kAddressWord),
    Common(0xA430),
    Common(0xA43D),
    // Manufacturer 0xD8: raw bytes for their subscribers.
    Common(0xD800),
    Common(0xD80B),
    Common(0xD80C),
    Common(0xD80D),
    Common(0xD818),
    Common(0xD819),
    Common(0xD81A),
    Common(0xD81C),
    Common(0xD81F),
    Common(0xD820),
    Common(0xD824),
    Common(0xD827),
    Common(0xD828),
    Common(0xD829),
    Common(0xD82B),
    Common(0xD82C),
    Common(0xD82D),
};

/// Reports ///

void ReportEvent(const TrkEvent& e) { p25_LinkReportWithRecord(P25_UP_EVENT, &e); }

void StartEvent(TrkEvent* e, uint32_t id, uint16_t nac, const uint8_t* raw, uint32_t raw_bytes) {
  std::memset(e->bytes, 0, sizeof e->bytes);
  trk_EventWrite(e, TRK_EV_ID, 4, id);
  trk_EventWrite(e, TRK_EV_NAC, 2, nac);
  std::memcpy(e->bytes + TRK_EV_RAW, raw, raw_bytes);
}

/// Link control ///

constexpr uint32_t kNothingHeld = 64;
constexpr uint8_t kExtAlways = 0xFF;

// Rule bits of a link-control word.
enum : uint8_t {
  kLcAtOnce = 1,     // held and reported at once (group voice users, format 10)
  kLcMode3 = 2,      // reported only on a P25 trunked system
  kLcNotTerm = 4,    // not reported for terminators
  kLcNeedsFlag = 8,  // dropped without its source-ID flag
  kLcGroup = 16,     // its u16 at 40 is the group of the call
};

struct LcWord {
  uint8_t mfid;
  uint8_t format;
  uint32_t id;
  uint8_t activity;  // receive activity (CallType); non-zero makes a call word
  uint8_t ext;       // byte whose bit 0 asks for a source-ID extension; 0 never, kExtAlways always
  uint8_t rules;
  const Row* rows;
  uint8_t count;
};

// Payload of the link-control events (octet n is byte n of the 9-byte word).
constexpr Row kLcGroupVoice[] = {Oct(36, 4, 6, 3), Oct(40, 2, 4, 2), Oct(42, 1, 2, 1)};
// The manufacturer's group grant word: its group and channel also at the
// places of the group voice grants (52, 58, 62 a copy).
constexpr Row kLcGroupGrantMfr[] = {Oct(36, 4, 6, 3), Oct(40, 2, 4, 2), Oct(42, 1, 2, 1),
                                    Oct(52, 2, 4, 2), Chan(58, 6),      Copy(62, 58)};
constexpr Row kLcUnitVoice[] = {Oct(8, 4, 3, 3), Oct(36, 4, 6, 3), Oct(42, 1, 2, 1)};
constexpr Row kLcPhoneVoice[] = {Oct(8, 4, 6, 3), Oct(40, 2, 4, 2), Oct(42, 1, 2, 1)};
constexpr Row kLcUnitAnswer[] = {Oct(8, 4, 3, 3), Oct(52, 4, 6, 3)};
// Telephone interconnect answer request: the digit codes from octet 1, laid
// out as the TSBK's (46..55), and the target (octets 6-8).
constexpr Row kLcPhoneAnswer[] = {Bits(46, 1, 8, 4),  Bits(47, 1, 12, 4), Bits(48, 1, 16, 4), Bits(49, 1, 20, 4),
                                  Bits(50, 1, 24, 4), Bits(51, 1, 28, 4), Bits(52, 1, 32, 4), Bits(53, 1, 36, 4),
                                  Bits(54, 1, 40, 4), Bits(55, 1, 44, 4), Oct(8, 4, 6, 3)};
constexpr Row kLcAddressed[] = {Oct(8, 4, 3, 3), Oct(36, 4, 6, 3)};
// Call termination / cancellation: its target address (octets 6-8), so a
// release of a group call's channel is known by its group.
constexpr Row kLcTermination[] = {Oct(8, 4, 6, 3)};
// Group voice channel updates, laid out as their TSBKs (0x02, 0x03).
constexpr Row kLcGroupUpdate[] = {Chan(58, 1),  Copy(62, 58),     Oct(52, 2, 3, 2), Chan(66, 5),
                                  Copy(70, 66), Oct(54, 2, 7, 2), Const(80, 1)};
constexpr Row kLcGroupUpdateExp[] = {Bits(82, 1, 8, 1), Oct(52, 2, 3, 2), Chan(58, 5), Chan(62, 7),
                                     Pair(78, 58, 62)};
// Status words, laid out as the RFSS and network status TSBKs (0x3A, 0x3B);
// the explicit forms give channel R apart and lack fields (marked absent).
constexpr Row kLcRfssStatus[] = {Oct(46, 1, 1, 1), Bits(50, 1, 18, 1), Bits(51, 1, 19, 1), Bits(44, 2, 20, 12),
                                 Oct(47, 1, 4, 1), Oct(48, 1, 5, 1),   Chan(36, 6),        Copy(40, 36),
                                 Oct(49, 1, 8, 1)};
constexpr Row kLcRfssStatusExp[] = {Oct(46, 1, 1, 1), Oct(47, 1, 2, 1), Oct(48, 1, 3, 1),   Chan(36, 4),
                                    Chan(40, 6),      Oct(49, 1, 8, 1), Const(52, 1),       Const(53, 1)};
constexpr Row kLcNetStatus[] = {Oct(50, 1, 1, 1), Bits(44, 4, 16, 20), Bits(48, 2, 36, 12), Chan(36, 6),
                                Copy(40, 36),     Oct(51, 1, 8, 1)};
constexpr Row kLcNetStatusExp[] = {Bits(44, 4, 8, 20), Bits(48, 2, 28, 12), Chan(36, 5), Chan(40, 7),
                                   Const(52, 1),       Const(53, 1)};

template <size_t N>
constexpr LcWord W(uint8_t mfid, uint8_t format, uint32_t id, uint8_t activity, uint8_t ext, uint8_t rules,
                   const Row (&rows)[N]) {
  return {mfid, format, id, activity, ext, rules, rows, static_cast<uint8_t>(N)};
}
constexpr LcWord W(uint8_t mfid, uint8_t format, uint32_t id, uint8_t ext = 0, uint8_t rules = 0) {
  return {mfid, format, id, 0, ext, rules, nullptr, 0};
}

// Every link-control word handled; any other (manufacturer, format) is dropped.
constexpr LcWord kLc[] = {
    W(0, 0, 0x43, 1, 3, kLcAtOnce | kLcGroup, kLcGroupVoice),
    W(0, 2, 0x4D, 0, 0, 0, kLcGroupUpdate),
    W(0, 3, 0x44, 2, 0, kLcNotTerm, kLcUnitVoice),
    W(0, 4, 0x4D, 0, 0, 0, kLcGroupUpdateExp),
    W(0, 5, 0x05, 0, 2, kLcNotTerm, kLcUnitAnswer),
    W(0, 6, 0x45, 8, 0, 0, kLcPhoneVoice),
    W(0, 7, 0x0A, 0, 0, 0, kLcPhoneAnswer),
    W(0, 10, 0x44, 2, 1, kLcAtOnce | kLcNotTerm | kLcNeedsFlag, kLcUnitVoice),
    W(0, 15, 0x42, 0, 0, 0, kLcTermination),
    W(0, 17, 0x2D),
    W(0, 19, 0x1A, 0, 1, kLcMode3, kLcAddressed),
    W(0, 20, 0x18, 0, 0, kLcMode3, kLcAddressed),
    W(0, 21, 0x1C, 0, 0, kLcMode3, kLcAddressed),
    W(0, 22, 0x1F, 0, 1, 0, kLcAddressed),
    W(0, 23, 0x24, 0, kLcMode3),
    W(0, 26, 0x18, kExtAlways),
    W(0, 27, 0x1C, kExtAlways),
    W(0, 28, 0x24, kExtAlways),
    W(0, 35, 0x4C, 0, 0, 0, kLcRfssStatus),
    W(0, 36, 0x4B, 0, 0, 0, kLcNetStatus),
    W(0, 40, 0x4C, 0, 0, 0, kLcRfssStatusExp),
    W(0, 41, 0x4B, 0, 0, 0, kLcNetStatusExp),
    W(0x18, 50, 0x1849),
    W(0x90, 0, 0x9047, 1, 3, kLcAtOnce | kLcGroup, kLcGroupVoice),
    W(0x90, 1, 0x9048, 1, 0, kLcGroup, kLcGroupGrantMfr),
    W(0x90, 2, 0x9049),
    W(0xD8, 0, 0xD843),
};

// Where an id keeps the identity a source-ID extension brings.
struct IdentityPlaces {
  bool kept;  // false: the event is reported unchanged
  uint8_t unit, system, wacn;
};
IdentityPlaces PlacesOf(uint32_t id) {
  switch (id) {
    case 0x18:
    case 0x1A:
    case 0x1C:
    case 0x1F:
      return {true, 36, 60, 64};
    case 0x19:
    case 0x1B:
    case 0x1D:
    case 0x1E:
      return {false, 0, 0, 0};
    default:
      break;
  }
  if (id >= 0x20 && id <= 0x42) return {true, 68, 72, 76};
  return {true, 52, 56, 60};
}

/// State ///

struct Mbt {
  bool valid;
  uint8_t format;
  uint8_t sap;
  uint32_t header_blocks;  // blocks to follow as the header gave them
  uint32_t to_follow;
  uint32_t count;                         // data bytes collected
  uint8_t bytes[12 + P25_MBT_MAX_BYTES];  // header, then data
};

struct State {
  TrkEvent held;  // valid when held_id != kNothingHeld
  uint32_t held_id = kNothingHeld;
  Mbt mbt;
  P25DecodersView view;
};
State g;

void SourceExtension(const uint8_t* lc, const Source& s) {
  const uint32_t wacn = ReadBits(s, 16, 20);
  const uint32_t system = ReadBits(s, 36, 12);
  const uint32_t unit = ReadBits(s, 48, 24);
  if (g.held_id == kNothingHeld) {
    TrkEvent e;
    StartEvent(&e, 0x41, cp_SharedStateGet()->CallNac, lc, 9);
    trk_EventWrite(&e, 52, 4, unit);
    trk_EventWrite(&e, 56, 2, system);
    trk_EventWrite(&e, 60, 4, wacn);
    ReportEvent(e);
    return;
  }
  const IdentityPlaces p = PlacesOf(g.held_id);
  if (p.kept) {
    trk_EventWrite(&g.held, p.unit, 4, unit);
    trk_EventWrite(&g.held, p.system, 2, system);
    trk_EventWrite(&g.held, p.wacn, 4, wacn);
  }
  ReportEvent(g.held);
}

/// MBT layouts (header octets 0..11, then data octet n at 12 + n) ///

// Header: octet 2 MFID, octets 3..5 the addressed unit, octet 6 blocks to
// follow, octet 7 opcode, octets 8-9 per message. Data octet n is message
// byte 12 + n; the packet CRC closes the last block. Messages addressed by
// a full identity open their first data block with it (WACN 20, System 12
// bits, unit at octets 4..6); the telephone grants and 0x9002 put their
// transmit and receive channels in data octets 0..3.
//
// The alternate formats of the standard messages:
//   0x00 group voice grant: header 8 service options (bit 7 emergency);
//        data 0-1 reserved, 2-3 transmit channel, 4-5 receive channel,
//        6-7 group. (0x9002 keeps its own form: channels at 0-3, group 4-5.)
//   0x04, 0x06 unit-to-unit grants: data 0-6 the source's full identity
//        (WACN 20, System 12, unit 24 bits), 7-9 the target address, 10-11
//        transmit channel, 12-13 receive channel, then the target's System
//        (12 bits after a 4-bit WACN tail in octet 14); the target's WACN is
//        header octets 8-9 (its top 16 bits) and that tail.
//   0x3A RFSS status: header 3 LRA, 4-5 two flags and the System ID, 8 RFSS
//        ID, 9 site ID; data 0-1 channel T, 2-3 channel R, 4 service class.
//   0x3B network status: header 3 LRA, 4-5 the System ID (low 12 bits);
//        data 0-2 WACN (20 bits, then 4 reserved), 3-4 channel T, 5-6
//        channel R, 7 service class. Example: header 37 FD 00 05 00 01 81
//        3B 00 00 49 EA, data BB 80 00 20 01 20 01 70 B7 59 DE E0 is LRA 5,
//        System 0x001, WACN 0xBB800, both channels {2, 1}, class 0x70.
//   0x3C adjacent status (and 0x3E): header as 0x3A with four flags; data
//        0-1 channel T, 2-3 channel R, 4 service class, 5-7 its WACN (20).
// A receive channel of identifier 15, number 0xFFF means none: it becomes
// a copy of the transmit channel and the explicit byte stays 0.

constexpr uint16_t D(uint16_t data_octet) { return static_cast<uint16_t>(12 + data_octet); }
constexpr uint16_t DBit(uint16_t data_bit) { return static_cast<uint16_t>(96 + data_bit); }

constexpr Row kMbtTarget[] = {Oct(8, 4, 3, 3)};
constexpr Row kMbtGroupGrant[] = {Bits(82, 1, 64, 1), Oct(36, 4, 3, 3), Oct(8, 4, 3, 3),    Chan(58, D(0)),
                                  Chan(62, D(2)),     Pair(78, 58, 62), Oct(52, 2, D(4), 2)};
constexpr Row kMbtPhoneGrant[] = {Bits(56, 1, 64, 1), Oct(8, 4, 3, 3), Chan(36, D(0)), Chan(40, D(2)),
                                  Pair(48, 36, 40)};
constexpr Row kMbtAck[] = {Bits(39, 1, 64, 1), Bits(42, 1, 65, 1),       Bits(36, 1, 66, 6),       Oct(68, 4, 3, 3),
                           Oct(8, 4, 3, 3),    Bits(76, 4, DBit(0), 20), Bits(72, 2, DBit(20), 12)};
constexpr Row kMbtIdentity[] = {Oct(8, 4, 3, 3), Bits(36, 4, DBit(0), 20), Bits(40, 2, DBit(20), 12),
                                Oct(44, 4, D(4), 3)};
constexpr Row kMbtAuthDemand[] = {Oct(8, 4, 3, 3),     Bits(36, 4, DBit(0), 20), Bits(40, 2, DBit(20), 12),
                                  Oct(44, 4, D(4), 3), ByteRun(48, D(7), 10),    ByteRun(58, D(17), 5)};
constexpr Row kMbtSiteInfo[] = {Oct(36, 4, 3, 3),    Bits(40, 4, DBit(0), 20), Bits(44, 2, DBit(20), 12),
                                Oct(46, 1, D(4), 1), Oct(47, 1, D(5), 1),      Oct(48, 1, D(6), 1),
                                Oct(49, 1, D(7), 1), Bits(50, 1, DBit(64), 1), Bits(51, 1, DBit(65), 1)};

constexpr Row kMbtGroupGrantAlt[] = {Bits(82, 1, 64, 1), Oct(36, 4, 3, 3),  Oct(8, 4, 3, 3),      Chan(58, D(2)),
                                     Chan(62, D(4)),     Pair(78, 58, 62), Oct(52, 2, D(6), 2)};
constexpr Row kMbtUnitGrantAlt[] = {Bits(60, 4, DBit(0), 20),
                                    Bits(56, 2, DBit(20), 12),
                                    Oct(52, 4, D(4), 3),
                                    Oct(36, 4, D(4), 3),
                                    Oct(64, 4, D(7), 3),
                                    Oct(8, 4, D(7), 3),
                                    Chan(40, D(10)),
                                    Chan(44, D(12)),
                                    Pair(49, 40, 44),
                                    {72, 4, Src::SplitWacn, 64, static_cast<uint8_t>(D(14)), 0},
                                    Bits(68, 2, DBit(116), 12)};
constexpr Row kMbtRfssStatus[] = {Oct(46, 1, 3, 1), Bits(50, 1, 34, 1),    Bits(51, 1, 35, 1), Bits(44, 2, 36, 12),
                                  Oct(47, 1, 8, 1), Oct(48, 1, 9, 1),      Chan(36, D(0)),     Chan(40, D(2)),
                                  Pair(52, 36, 40), Oct(49, 1, D(4), 1)};
constexpr Row kMbtNetStatus[] = {Oct(50, 1, 3, 1), Bits(44, 4, DBit(0), 20), Bits(48, 2, 36, 12),
                                 Chan(36, D(3)),   Chan(40, D(5)),           Pair(52, 36, 40),
                                 Oct(51, 1, D(7), 1)};
constexpr Row kMbtAdjStatus[] = {Oct(50, 1, 3, 1),    Bits(55, 1, 32, 1),   Bits(56, 1, 33, 1), Bits(57, 1, 34, 1),
                                 Bits(58, 1, 35, 1),  Bits(48, 2, 36, 12),  Oct(51, 1, 8, 1),   Oct(52, 1, 9, 1),
                                 Chan(36, D(0)),      Chan(40, D(2)),       Pair(54, 36, 40),   Oct(53, 1, D(4), 1),
                                 Bits(44, 4, DBit(40), 20)};

// Every MBT id decoded (format 0x17 only); any other is dropped.
constexpr Layout kMbt[] = {
    L(0x00, kMbtGroupGrantAlt),
    L(0x04, kMbtUnitGrantAlt),
    L(0x05, kMbtTarget),
    L(0x06, kMbtUnitGrantAlt),
    L(0x08, kMbtPhoneGrant),
    L(0x09, kMbtPhoneGrant),
    L(0x18, kMbtTarget),
    L(0x1A, kMbtTarget),
    L(0x1C, kMbtTarget),
    L(0x1D, kMbtTarget),
    L(0x1E, kMbtTarget),
    L(0x1F, kMbtTarget),
    L(0x20, kMbtAck),
    L(0x24, kMbtTarget),
    L(0x28, kMbtTarget),
    L(0x2A, kMbtTarget),
    L(0x2C, kMbtIdentity),
    L(0x2F, kMbtIdentity),
    L(0x31, kMbtAuthDemand),
    Common(0x32),
    L(0x3A, kMbtRfssStatus),
    L(0x3B, kMbtNetStatus),
    L(0x3C, kMbtAdjStatus),
    L(0x3E, kMbtAdjStatus),
    L(0x9002, kMbtGroupGrant),
    L(0xD80B, kMbtSiteInfo),
    Common(0xD80C),
    Common(0xD80F),
    Common(0xD820),
};

}  // namespace

/// TSBK ///

void p25_DecodeTsbk(uint16_t nac, const uint8_t* tsbk) {
  g.view.tsbk_calls++;
  g.view.last_tsbk_nac = nac;
  const uint32_t id = static_cast<uint32_t>(tsbk[1]) << 8 | (tsbk[0] & 0x3F);
  const Layout* layout = Find(kTsbk, std::size(kTsbk), id);
  if (layout == nullptr) return;
  TrkEvent e;
  StartEvent(&e, id, nac, tsbk, 12);
  const Source s{tsbk, 12};
  ApplyRows(layout->rows, layout->count, s, &e);
  // The identifier update and status prints come from trunking when it
  // takes the broadcast (a dropped one prints nothing).
  ReportEvent(e);
}

/// Link control ///

P25LcCallFields p25_DecodeLinkControl(const uint8_t* lc, uint32_t terminator) {
  g.view.lc_calls++;
  if (terminator != 0) g.view.lc_terminator_calls++;
  const RadioSharedState* st = cp_SharedStateGet();
  const P25LcCallFields current = {st->CallFlag, st->RxSourceUnit, st->RxTargetUnit, st->RxTalkgroup};
  if ((lc[0] & 0x80) != 0 && st->SiteFlag == 0) return current;  // protected
  const uint8_t format = lc[0] & 0x3F;
  const uint8_t mfid = (lc[0] & 0x40) != 0 ? 0 : lc[1];  // implicit: byte 1 carries data
  const Source s{lc, 9};
  if (format == 9) {
    if (mfid == 0) SourceExtension(lc, s);
    return current;
  }
  g.held_id = kNothingHeld;
  const LcWord* w = nullptr;
  for (const LcWord& c : kLc)
    if (c.mfid == mfid && c.format == format) w = &c;
  if (w == nullptr) return current;
  const bool flagged = w->ext == kExtAlways || (w->ext != 0 && (lc[w->ext] & 1) != 0);
  if ((w->rules & kLcNeedsFlag) != 0 && !flagged) return current;

  TrkEvent e;
  StartEvent(&e, w->id, st->CallNac, lc, 9);
  ApplyRows(w->rows, w->count, s, &e);
  if (w->ext != 0 && !flagged) {
    const SuidIdentity cur = cp_SuidOfCurrentSystem(0);
    const IdentityPlaces p = PlacesOf(w->id);
    if (p.kept) {
      trk_EventWrite(&e, p.system, 2, cur.system);
      trk_EventWrite(&e, p.wacn, 4, cur.wacn);
      // A voice user's identity is its source unit in the current system:
      // the call information (unit, System, WACN) the group call reports, as
      // the Phase 2 link's voice-user messages give it.
      if (w->activity != 0) trk_EventWrite(&e, p.unit, 4, trk_EventRead(&e, TRK_EV_LC_SOURCE, 4));
    }
  }
  const bool call = w->activity != 0;
  if (call) {
    cp_SharedStateModify()->CallType = w->activity;
    trk_EventWrite(&e, TRK_EV_LC_ACTIVE, 1, 1);
    trk_EventWrite(&e, TRK_EV_LC_CLOSING, 1, terminator != 0 ? 1 : 0);
  }
  const bool reported =
      !((w->rules & kLcMode3) != 0 && !TrunkedSite()) && !((w->rules & kLcNotTerm) != 0 && terminator != 0);
  if (call && terminator != 0) cp_OnChannelModeEvent(1, P25_UP_LC, 0);
  if (flagged) {
    g.held = e;
    g.held_id = w->id;
    if ((w->rules & kLcAtOnce) != 0 && reported) ReportEvent(e);
  } else if (reported) {
    ReportEvent(e);
  }
  if (!call) return current;
  P25LcCallFields f{};
  f.CallFlag = lc[2];
  f.source = trk_EventRead(&e, 36, 4);
  f.target = trk_EventRead(&e, TRK_EV_TARGET, 4);
  f.talkgroup = (w->rules & kLcGroup) != 0 ? static_cast<uint16_t>(trk_EventRead(&e, 40, 2)) : 0;
  return f;
}

void p25_HeldLcEventReset() { g.held_id = kNothingHeld; }

/// Multi-block trunking ///

uint32_t p25_MbtAddBlock(const uint8_t* block, uint32_t is_header) {
  Mbt& m = g.mbt;
  if (is_header != 0) {
    m.valid = false;
    const uint8_t format = block[0] & 0x1F;
    const uint8_t sap = block[1] & 0x3F;
    if ((format != 0x15 && format != 0x17) || sap != 0x3D) return 0;
    g.view.mbt_headers++;
    m.format = format;
    m.sap = sap;
    m.header_blocks = block[6] & 0x3F;
    m.to_follow = m.header_blocks;
    m.count = 0;
    std::memcpy(m.bytes, block, 12);
    m.valid = m.to_follow > 0;  // nothing follows: nothing to decode
    return m.valid ? 1 : 0;
  }
  if (!m.valid) return 0;
  g.view.mbt_blocks++;
  const uint32_t room = P25_MBT_MAX_BYTES - m.count;
  const uint32_t take = room < 12 ? room : 12;  // bytes beyond 700 are dropped
  std::memcpy(m.bytes + 12 + m.count, block, take);
  m.count += take;
  if (--m.to_follow > 0) return 1;
  m.valid = false;
  p25_LogMbt(P25_LOG_MBT_BLOCKS, m.header_blocks);
  const uint16_t nac = cp_SharedStateGet()->CallNac;
  if (nac != 0xFFFF) {
    p25_LogMbt(P25_LOG_MBT_DATA, 0);
    p25_DecodeMbt(nac);
  }
  return 0;
}

void p25_DecodeMbt(uint16_t nac) {
  Mbt& m = g.mbt;
  const uint8_t* data = m.bytes + 12;
  // Fewer than the four CRC bytes cannot be a message (and must not underflow the length).
  if (m.count < 4 || sys_Crc32Msb(data, m.count - 4) != cp_BufReadU32(data, m.count - 4)) {
    p25_LogCrcFail(P25_LOG_CRC_TSBK);
    return;
  }
  if (m.format != 0x17) return;
  const uint32_t id = static_cast<uint32_t>(m.bytes[2]) << 8 | (m.bytes[7] & 0x3F);
  const Layout* layout = Find(kMbt, std::size(kMbt), id);
  if (layout == nullptr) return;
  TrkEvent e;
  StartEvent(&e, id, nac, m.bytes, 12);
  trk_EventWrite(&e, TRK_EV_EXPLICIT, 1, 1);
  ApplyRows(layout->rows, layout->count, Source{m.bytes, 12 + m.count}, &e);
  ReportEvent(e);
}

/// Test support ///

P25DecodersView p25_DecodersView() {
  P25DecodersView v = g.view;
  v.held_id = g.held_id;
  v.mbt_count = g.mbt.count;
  return v;
}

void p25_DecodersTestReset() {
  g.view = P25DecodersView{};
  g.held_id = kNothingHeld;
  g.mbt = Mbt{};
}

void p25_MbtTestSet(const uint8_t* header, const uint8_t* data, uint32_t count) {
  g.mbt = Mbt{};
  std::memcpy(g.mbt.bytes, header, 12);
  g.mbt.format = header[0] & 0x1F;
  g.mbt.sap = header[1] & 0x3F;
  g.mbt.count = count < P25_MBT_MAX_BYTES ? count : P25_MBT_MAX_BYTES;
  if (g.mbt.count > 0) std::memcpy(g.mbt.bytes + 12, data, g.mbt.count);
}
