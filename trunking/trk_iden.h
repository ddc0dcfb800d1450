// The channel identifier table: the channel plans (base frequency, transmit
// base, spacing, slots per carrier) of each identifier 0..15 per system, as
// the control channel broadcasts them and the codeplug presets seed them,
// and the arithmetic that turns a trunked channel into frequencies and a
// TDMA slot.
//
// Model. One table per system key (WACN << 12 | System ID); the first is
// static, further ones come from the heap and are kept for the life of the
// radio (a radio meets few systems). Up to 32 broadcast plans persist in
// variable 20; plans beyond that, presets and home-system stores live in
// memory only.
//
// Persistent variable 20 (640 bytes: 32 records of 20, big-endian; used
// records packed at the front, the first key 0xFFFFFFFF ends them):
//   OFFSET SIZE FIELD
//        0    1 channel identifier (0xFF in an empty record)
//        1    3 0
//        4    4 system key WACN << 12 | System ID (0xFFFFFFFF empty)
//        8    4 base frequency, Hz
//       12    4 transmit base frequency, Hz
//       16    2 channel spacing, Hz
//       18    1 slots per carrier (1 in an empty record)
//       19    1 0
// Example: identifier 1 of WACN 0xBEE00 System 0x123, base 851,006,250,
// transmit base 806,006,250, spacing 12,500, 2 slots:
//   01 00 00 00 | BE E0 01 23 | 32 B9 53 2A | 30 0A AD EA | 30 D4 | 02 00
// A plan whose spacing does not fit the two bytes is kept in memory with its
// exact spacing and not persisted (logged), so no record ever holds a
// truncated spacing.
//
// CP task only; no lock.
#pragma once

#include <cstdint>

#include "trunking/trk_site.h"

struct IdenEntry {
  uint32_t baseFrequency;    // Hz
  uint32_t txBaseFrequency;  // Hz: base plus the signed transmit offset
  uint32_t spacing;          // Hz (the stored record keeps 16 bits)
  uint8_t slotsPerCarrier;   // 1 FDMA, 2 or 4 TDMA
  bool operator==(const IdenEntry&) const = default;
};

constexpr uint16_t TRK_NV_IDEN = 20;
constexpr uint32_t TRK_IDEN_RECORDS = 32;
constexpr uint32_t TRK_IDEN_RECORD_BYTES = 20;
constexpr uint32_t TRK_IDEN_IMAGE_BYTES = TRK_IDEN_RECORDS * TRK_IDEN_RECORD_BYTES;
constexpr uint8_t TRK_IDEN_NO_RECORD = 0xFF;

// Log line codes.
enum : uint32_t {
  TRK_LOG_IDEN_SPACING = 7060,        // a plan's spacing does not fit the stored record (identifier, spacing)
  TRK_LOG_IDEN_PRESET_ACCESS = 7061,  // a preset of an unknown access type skipped (set << 16 | record, value)
};

// Fatal stops (info1, info2).
enum : uint32_t {
  TRK_FATAL_IDEN_DB_CLOSED = 0x7B08,  // the codeplug closed while presets are read (set, 0)
};

void trk_IdenInit();
void trk_IdenLoad();
void trk_IdenPut(const IdenEntry& entry, uint8_t identifier, uint16_t systemId, uint32_t wacn, bool persist,
                 uint8_t recordIndex);
void trk_IdenStore(const IdenEntry& entry, uint8_t identifier, uint16_t systemId, uint32_t wacn);
void trk_IdenStoreHome(const IdenEntry& entry, uint8_t identifier);
// 1 with the plan copied when known, else 0.
uint32_t trk_IdenLookup(IdenEntry* out, uint8_t identifier, uint16_t systemId, uint32_t wacn);
uint32_t trk_IdenLookupSite(IdenEntry* out, uint8_t identifier);
// 0 when the presets were stored, 13 when the set has no record.
uint32_t trk_IdenLoadPresets(uint16_t presetSet, uint16_t systemId, uint32_t wacn);

// Frequencies in Hz, 0 when the plan is unknown; slot 0 when unknown;
// slots per carrier as stored (1, 2 or 4), 1 when unknown.
uint32_t trk_ChannelRxFrequency(TrkChannel channel, uint16_t systemId, uint32_t wacn);
uint32_t trk_ChannelTxFrequency(TrkChannel channel, uint16_t systemId, uint32_t wacn);
uint32_t trk_ChannelSlot(TrkChannel channel, uint16_t systemId, uint32_t wacn);
uint32_t trk_IdenSlotsPerCarrier(uint8_t identifier, uint16_t systemId, uint32_t wacn);
// The transmit frequency of a channel pair: an explicitly given transmit
// channel uses the receive formula.
uint32_t trk_ChannelPairTxFrequency(TrkChannel tx, bool explicitChannel, uint16_t systemId, uint32_t wacn);
// The current site's system (0, slots 1, while its network status is not valid).
uint32_t trk_SiteChannelRxFrequency(TrkChannel channel);
uint32_t trk_SiteChannelTxFrequency(TrkChannel channel);
uint32_t trk_SiteChannelSlot(TrkChannel channel);
uint32_t trk_SiteSlotsPerCarrier(uint8_t identifier);
// The current site system's frequency of a channel in a direction (1
// receive, 0 transmit).
uint32_t trk_IdenFrequencyGet(uint32_t identifier, uint32_t number, uint32_t direction);

// One channel identifier as the link log shows it (frequencies in Hz).
constexpr uint32_t TRK_IDENTIFIERS = 16;
struct TrkIdentifierEntry {
  uint32_t base_rx_hz;
  uint32_t base_tx_hz;
  uint32_t spacing_hz;
  uint16_t channels_per_carrier;
};
// True, with the entry, when identifier 0..15 is known for the current
// site's system.
bool trk_IdentifierEntryGet(uint32_t identifier, TrkIdentifierEntry* out);

// The home system (0 off a P25 trunked system).
uint32_t trk_HomeChannelRxFrequency(TrkChannel channel);
uint32_t trk_HomeChannelTxFrequency(TrkChannel channel);

// The handlers the bus callbacks post to (CP task).
void trk_IdenOnUpdate(const TrkEvent* event);
void trk_IdenOnAdjacentStatus(const TrkEvent* event);

// Test support: the image as it would be saved, the count of used records,
// and the power-up state (forgets without freeing what the previous machine
// held).
void trk_IdenTestImage(uint8_t* out);
uint32_t trk_IdenTestUsedRecords();
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_IdenPowerUp();
void trk_IdenTestPowerUp();
