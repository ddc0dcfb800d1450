// RSIs and message numbers of key management.
//
// RSI classes (rsi_classify): 0 none (0, and above 16777215), 1 individual
// (1..9999998), 2 group (10000000..16777215), 3 the key management facility
// (9999999 alone). The class number is the kind kmm_RsiGet takes.
//
// Stored values (persistent variables big-endian, each written in its own
// update session; nothing is stored while the store gives none):
//   kind 1  the radio's individual RSI   codeplug 0x1DF06 (instance 1, record 0,
//                                        one 32-bit element); 7654321 while
//                                        the instance is closed or unreadable
//   kind 2  group RSI                    variable 7, first word (0: none held)
//   kind 3  facility RSI                 variable 10; 0 reads as 9999999
//           group message number         variable 7, second word
//           last sent number             variable 8
//           last received number         variable 9 (the individual RSI's)
//           message number window        variable 11, u16 (default 1680)
//
// Message numbers belong to the radio's own RSIs: a received command is
// checked against the number kept for the RSI it was addressed to (0xFFFFFF,
// every radio, counts as the individual RSI), whichever facility sent it.
// PERS task only.
#pragma once

#include <cstdint>

#include "core/byte_stream.h"

constexpr uint32_t KMM_RSI_ALL = 0xFFFFFF;
constexpr uint32_t KMM_RSI_FACILITY_DEFAULT = 9999999;
constexpr uint32_t KMM_RSI_OWN_DEFAULT = 7654321;
constexpr uint32_t KMM_FIELD_OWN_RSI = 0x1DF06;
constexpr uint16_t KMM_NV_GROUP = 7;
constexpr uint16_t KMM_NV_LAST_SENT = 8;
constexpr uint16_t KMM_NV_LAST_RECEIVED = 9;
constexpr uint16_t KMM_NV_FACILITY_RSI = 10;
constexpr uint16_t KMM_NV_MN_PERIOD = 11;

enum : uint32_t {
  KMM_LOG_RSI_KIND = 14170,   // an RSI kind other than 1..3
  KMM_LOG_MN_CLASS = 14171,   // a message number asked for an RSI of no own class, or an unknown selector
  KMM_LOG_MN_FIELD = 14172,   // a short read or write of a message number field
};

uint8_t rsi_classify(uint32_t rsi);
bool kmm_IsAllOnesRsi(uint32_t rsi);

uint32_t kmm_RsiGet(uint32_t kind);
// False when nothing was stored: an unknown kind (logged), no write session
// of the codeplug (kind 1), no update session of the store (kinds 2, 3).
[[nodiscard]] bool kmm_RsiSet(uint32_t kind, uint32_t value);
uint16_t kmm_MnPeriodGet();
[[nodiscard]] bool kmm_MnPeriodSet(uint16_t period);
// which: individual RSI 0 last received, 1 last sent (2 both, set only);
// group RSI: the group number whatever which is. Other classes: logged.
uint32_t kmm_MnGet(uint32_t rsi, uint32_t which);
[[nodiscard]] bool kmm_MnSet(uint32_t rsi, uint32_t which, uint32_t value);
// Messages 35, 37 and 39: the next own number (variable 8 + 1, stored) and
// true; every other id: *out 0 and false.
bool kmm_NextMessageNumber(uint8_t message_id, uint32_t* out);
// Whether a received message number is accepted; an accepted one is stored
// as the last received number of destination_rsi.
bool kmm_CheckMessageNumber(uint8_t message_id, uint32_t destination_rsi, uint32_t mn, uint8_t format);
// The same check without storing: the engine looks at the number before the
// frame's MAC is known, and stores it (kmm_CheckMessageNumber) only for a
// message that goes on to its handler, so a forged frame spends no number.
bool kmm_MessageNumberInWindow(uint8_t message_id, uint32_t destination_rsi, uint32_t mn, uint8_t format);
// The message number field in the width format & 0x30 gives (0, 1, 2, 4
// bytes, big-endian); a short read is logged and gives the bytes read in a
// zeroed value.
uint32_t kmm_ReadMnField(ByteStream* stream, uint8_t format);
void kmm_WriteMnField(ByteStream* stream, uint8_t format, uint32_t value);
// Whether a message the radio builds carries a message number.
bool kmm_MessageProtected(uint8_t message_id);
