// Identity texts and the talker alias.
//
// The display, the call reports and the device API show other units,
// talkgroups, keys, sites and dialled numbers by name when the codeplug has
// one and by number otherwise. Every name is a text number into the node
// text table (0x14900; 0 means no text) read through cfg_GetNodeText.
//
// Codeplug tables read here (instance 1):
//   0x1CC unit aliases   00 WACN, 01 System ID, 02 unit, 03 list key (the
//                        network's 0x11551), 04 text number
//   0x1CA talkgroups     00 WACN, 01 System ID, 02 group, 03 list key,
//                        04 text number
//   0x1DE key list       00 text number, 01 key number (sorted)
//   0x1D6 systems        04 text number (trk_FindSiteRecordForChannel)
//   0x1E3 system names   01 name (through the network's roaming list)
//   0x1EB phone book     00 number (string), 02 list key (the network's
//                        0x11574), 03 text number
//
// Every text written is terminated and holds at most size - 1 (maxLen - 1)
// characters; a reported length is the count of characters written, never
// more (a caller copies that many bytes).
//
// Talker alias: the radio's own 8-character alias (network field 0x1C83C,
// enabled by 0x1C83D) packed seven bits a character into a record that the
// transmit path fetches as data provider kind 1:
//   OFFSET SIZE FIELD
//   0      5    01 00 00 D8 07
//   5      7    the 56-bit concatenation of the eight 7-bit characters, most
//               significant bit first (a shorter alias padded with 0)
//   12     4    zero
// Example: "ABCDEFGH" packs to 83 0A 1C 48 B1 A3 C8.
// The state: 0 not set up, 1 disabled, 2 own alias offered, 3 offer paused
// (report 0), 4 a system alias received (event 0xD843, eight characters at
// payload offset 36).
//
// PERS task (the bus callback and the provider only copy or read).
#pragma once

#include <cstdint>

#include "trunking/isp_builders.h"         // Suid
#include "trunking/trk_channel_context.h"  // Sgid
#include "cp/upcalls.h"  // its calls the CP core makes are declared there

constexpr uint32_t TRK_ALIAS_CHARS = 8;
constexpr uint32_t TRK_ALIAS_RECORD_BYTES = 16;
constexpr uint32_t TRK_KEY_NAME_CHARS = 12;
// trk_GetKeyAlias writes 5 digits, up to 12 name characters and a terminator.
constexpr uint32_t TRK_KEY_ALIAS_BYTES = 5 + TRK_KEY_NAME_CHARS + 1;
constexpr uint32_t TRK_TX_PROVIDER_ALIAS = 1;
constexpr uint32_t TRK_EVENT_TALKER_ALIAS = 0xD843;
constexpr uint32_t TRK_EV_ALIAS_TEXT = 36;

enum : uint32_t {
  TRK_ALIAS_NOT_SET_UP = 0,
  TRK_ALIAS_DISABLED = 1,
  TRK_ALIAS_OFFERED = 2,
  TRK_ALIAS_PAUSED = 3,
  TRK_ALIAS_RECEIVED = 4,
};

enum : uint32_t {
  TRK_LOG_OWN_ALIAS_SIZE = 7571,     // trk_FormatOwnIdentity with a size of 7 or less (size, 0)
  TRK_LOG_OWN_ALIAS_LENGTH = 7572,   // a received alias length of 0 or above 8 (length, 0)
  TRK_LOG_ALIAS_PROVIDER = 7573,     // the alias asked for in a state other than 2 (state, request)
  TRK_LOG_ALIAS_SUBSCRIBE = 7574,    // the received-alias event not subscribed (event, handle)
};

// With useAlias and a received system alias: that alias (text number
// 0xFFFF); otherwise trk_FormatSuid on the current channel.
bool trk_FormatOwnIdentity(const Suid* suid, char* out, uint32_t size, uint8_t useAlias, uint8_t* outLen,
                           uint16_t* outTextNumber);
// The key number as 5 digits and its name; nothing written for an unknown
// key. out holds TRK_KEY_ALIAS_BYTES.
void trk_GetKeyAlias(uint16_t keyNumber, char* out, uint8_t* outLen);
bool trk_GetKeyName(uint16_t keyNumber, char* out, uint32_t size, uint8_t* outLen);
// The name (0x1D604) of the system record {the network's own list 0x1E602,
// systemId, group a, value b} of the current network.
bool trk_GetSiteName(uint32_t wacn, uint16_t systemId, uint16_t a, uint16_t b, char* out, uint32_t size,
                     uint8_t* outLen);
bool trk_FindPhoneAlias(const char* number, uint16_t channel, char* out, uint32_t size, uint8_t* outLen);
// The phone book number chosen from a network ring list (kind 39) for the
// list's parameter (its channel): at most TRK_CHOSEN_NUMBER_CHARS characters
// kept (a longer text is cut), 1 when stored, 0 for an empty text (the
// earlier choice stays). trk_ChosenNumber copies the number kept for the
// parameter into out (terminated; empty when none is kept for it) and
// answers its length.
constexpr uint32_t TRK_CHOSEN_NUMBER_CHARS = 34;
uint32_t trk_SetNetworkText(uint16_t parameter, const char* text, uint8_t length);
uint32_t trk_ChosenNumber(uint16_t parameter, char* out, uint32_t size);
// The unit a text names: a unit id in decimal (1..0xFFFFFF), or the alias
// of a unit of the channel's network's unit alias list (table 0x1CC). 0
// with *id set when it names one, else 1 (*id untouched).
uint32_t cfg_UnitIdFromText(uint16_t channel, const char* text, uint32_t* id, uint32_t zero);

// On each network change (the channel context load's per-network step).
void trk_TalkerAliasUpdate();
// The own alias as configured: enabled with its text, or out cleared
// (9 bytes) with *outLen 8 when the enable was read, else 0.
void trk_GetOwnAliasText(uint8_t* outEnabled, char* out, uint16_t* outLen);
// The radio's alias text of the current network when one is set (enabled
// and not empty): up to 8 characters into out (not terminated), their count
// to *length, *ok true; otherwise *ok false and *length 0.
void trk_GetUnitAliasText(bool* ok, char* out, uint8_t* length);

// The seven-bit packing of up to eight characters into seven octets.
void trk_PackAlias(const char* text, uint32_t length, uint8_t* out);

// Tests.
struct TrkTalkerAliasView {
  uint32_t state;
  char own[TRK_ALIAS_CHARS + 1];
  uint32_t ownLength;
  uint8_t record[TRK_ALIAS_RECORD_BYTES];
  char received[TRK_ALIAS_CHARS + 1];
  uint32_t receivedLength;
};
const TrkTalkerAliasView& trk_TalkerAliasTestView();
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_IdentityTextsPowerUp();
void trk_IdentityTextsTestReset();
