// Typed configuration lookups of a channel record (table 0x105) and of the
// network behind it: raw and validated network, sub-type, own and maximum
// unit ID, service scheme, status flags and codes, class code, profile key,
// simplex test, unit ID text, and the identity hook every reported channel
// index passes through. A channel is validated first (cfg_IsValidChannelIndex);
// 0xFFFE (no channel) answers the none value quietly, 0xFFFD (a pseudo
// channel) is logged where noted. Every read stops the radio when codeplug
// instance 1 is not open.
//
// Runs on the caller's task; keeps no state.
#pragma once

#include <cstdint>

constexpr uint16_t CFG_NO_CHANNEL = 0xFFFE;
constexpr uint16_t CFG_PSEUDO_CHANNEL = 0xFFFD;

enum : uint32_t {
  CFG_LOG_PSEUDO_OWN_UNIT = 2166,  // own unit ID of the pseudo channel (channel, 0)
  CFG_LOG_PSEUDO_FLAG11547 = 1713, // flag 0x11547 of the pseudo channel (channel, 0)
  CFG_LOG_PSEUDO_SCHEME = 2390,    // service scheme of the pseudo channel (channel, 0)
};

uint16_t cfg_GetChannelNetworkRaw(uint16_t channel);     // 0x10518 without validation
uint16_t cfg_GetChannelNetworkSubIndex(uint16_t channel);// 0x11523 of the network; 0xFFFF invalid
uint32_t cfg_GetChannelSubtype(uint16_t channel);        // 0 invalid; 5 unless type 1; type 1: 0x11527
uint32_t cfg_GetChannelOwnUnitId(uint16_t channel);      // sub-type 5: 0x1C801; else 0
uint32_t cfg_GetChannelMaxUnitId(uint16_t channel);      // 0xFFFFFE for sub-type 5, else 0
uint32_t cfg_GetChannelServiceScheme(uint16_t channel);  // sub-type 2 1, 1 2, 5 3, 6 4, else 11
uint8_t cfg_GetChannelFlag11547(uint16_t channel);
uint32_t cfg_GetChannelP25StatusFlag(uint16_t channel);  // flag 0x11547: sub-type is 5; else 255
uint32_t cfg_GetChannelStatusCode(uint16_t channel);     // 239 sub-type 5, 99 sub-type 6, else 255
uint8_t cfg_GetChannelFlag1156E(uint16_t channel);       // 0 for types 2, 3, 6
bool cfg_IsChannelClassEligible(uint16_t channel);
uint32_t cfg_GetChannelClassCode(uint16_t channel);      // 160 eligible on type 0, else 0
uint32_t cfg_GetChannelProfileKey(uint16_t channel);     // 0x11526 as 8 bits; 255 none
// 0 for a record whose network is P25 trunked; else 0x1050F equals 0x10510.
uint8_t cfg_IsSimplexRecord(uint16_t index);
uint8_t cfg_IsSimplexChannel(uint16_t channel);          // 1 for an invalid channel
// Reads text as a decimal unit ID: 2 when allowOwn is 0 and it is the
// channel's own unit ID, 1 when it is 0 or above the channel's maximum (or
// not a number), else 0 with *out = the number.
uint32_t cfg_ParseUnitIdText(uint16_t channel, const char* text, uint32_t* out, uint8_t allowOwn);
uint16_t cfg_ChannelIndexToId(uint16_t channel);         // the index itself
uint16_t cfg_GetNetField11551(uint16_t network);         // 0x11551
// True with the channel network's 0x11524; false with 0xFFFF when invalid.
bool cfg_GetChannelNetField11524(uint16_t channel, uint16_t* out);
uint16_t cfg_GetChannelNetField11551(uint16_t channel);  // 0 when invalid
// Sub-type 4: field 0x19203 of the network's sub-index; else 0.
uint16_t cfg_GetChannelSubtype4Key(uint16_t channel);
// "local-<profile key>" (at most size - 1 characters, terminated); empty
// when the key is 255. Returns the length.
uint32_t cfg_FormatChannelLocalName(char* buf, uint32_t size, uint16_t channel);
uint16_t cfg_GetChannelNetField11574(uint16_t channel);  // 0 when invalid
uint16_t cfg_GetChannelNetField1154D(uint16_t channel);  // 0 when invalid
// The emergency procedure's names of two of these: the channel network's
// emergency profile (0x11524, a record of table 0x135; false with 0xFFFF for
// a channel without a network) and its network key (0x1154D; 0 without one).
bool cfg_GetChannelEmergencyProfile(uint16_t channel, uint16_t* profile);
uint16_t cfg_GetChannelNetworkKey(uint16_t channel);
// A talkgroup record (table 0x1CA) belongs to the channel when it is in the
// talkgroup list of the channel's own talkgroup (0x10525, list key 0x1CA03).
// False for an invalid channel or a record beyond the table.
bool cfg_IsChannelMember(uint16_t channel, uint16_t value);
// The network's 0x11550 names a 0x1C9 record: its 0x1C900; 0 when invalid,
// when either is 0xFFFF or the record is beyond the table.
uint16_t cfg_GetChannelLinkedRecord(uint16_t channel);
// Sub-type 4 only (else empty, 0): the text of the node 0x11B02 of the first
// 0x11B row (in order) with key A = the network's 0x1153F and key B =
// cfg_GetChannelSubtype4Key, else the text of node 0; at most size - 1
// characters, terminated. Returns the length.
uint32_t cfg_GetChannelSubtype4Text(uint16_t channel, uint32_t size, char* buf);
// 9 bytes: for sub-types other than 6 and 7 the global text 0x10904 (at most
// 8 characters) padded with zero bytes; for 6 and 7 all zero.
constexpr uint32_t CFG_UNIT_PREFIX_BYTES = 9;
void cfg_GetChannelUnitPrefix(uint16_t channel, char* buf);
// The node n steps along the ring the channel's 0x1051C names (0: none):
// false, with *out 0, when invalid, without a ring or back at its head first.
bool cfg_GetChannelNodeMember(uint16_t channel, uint16_t n, uint16_t* out);
// cfg_GetSubtypeRingMember on the channel's network; false, *out 0, when
// invalid.
bool cfg_GetChannelRingMember(uint16_t channel, uint16_t n, uint16_t* out);
// The channel's unit id text and addressing kind (2 DMR unit, 7 MPT unit)
// for the device API's identity. No network of this radio carries either:
// the text is always empty and the kind always 0.
void cfg_GetChannelUnitIdText(uint16_t channel, char* text, uint32_t size);
uint32_t cfg_GetChannelAddressKind(uint16_t channel);
