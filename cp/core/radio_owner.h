// The owner registry of the DSP's in-band tone encoder and decoder: which
// client holds them (owner id, 0 = none) and that client's call-back slots,
// through which the radio's events reach it. Owners: 2 the console's in-band
// test, 3 and 6 the exclusive-mode client, 7 the call services' object
// machines. The registry also echoes received in-band data to the test
// console's port when the console asked for it.
//
// The registry keeps a copy of the slot set it was given; the receive buffer
// that slot 4 points to stays the owner's and must live until its release.
// Everything runs on the CP task; the DSP intake posts its records first.
#pragma once

#include <cstdint>

struct RadioOwnerRxBuffer {
  uint16_t count;     // words written by the registry
  uint16_t capacity;  // words
  uint16_t* words;
};

using RadioOwnerFn = void (*)();
using RadioOwnerRxFn = void (*)(const uint16_t* words);

// Slots 1..11; a missing slot is skipped.
struct RadioOwnerCallbacks {
  RadioOwnerFn more_data;         // 1: the encoder wants more data
  RadioOwnerFn encoder_done;      // 2: the encoder finished
  RadioOwnerRxFn data_received;   // 3: words received (after the copy into slot 4)
  RadioOwnerRxBuffer* rx_buffer;  // 4: the receive buffer
  RadioOwnerFn tx_start;          // 5
  RadioOwnerFn tx_stop;           // 6
  RadioOwnerFn data_end;          // 7: never called through the registry
  RadioOwnerFn rx_start;          // 8
  RadioOwnerFn rx_stop;           // 9
  RadioOwnerFn dsp_command16;     // 10: never called through the registry
  RadioOwnerFn decoder_command;   // 11
};

// DSP records (big-endian): words {u16 byte count, 12 data bytes}; frame
// {u16 byte count, 20 data bytes}. A count above the data bytes is logged and
// cut to them.
constexpr uint32_t CP_OWNER_WORDS_DATA = 12;
constexpr uint32_t CP_OWNER_WORDS_RECORD = 2 + CP_OWNER_WORDS_DATA;
constexpr uint32_t CP_OWNER_FRAME_DATA = 20;
constexpr uint32_t CP_OWNER_FRAME_RECORD = 2 + CP_OWNER_FRAME_DATA;

uint32_t cp_RadioOwnerGet();
// 1 when claimed: the registry was free and owner is not 0, or owner already
// holds it (the slots are replaced). A null set clears the slots.
uint32_t cp_RadioOwnerClaim(uint32_t owner, const RadioOwnerCallbacks* set);
uint32_t cp_RadioOwnerRelease(uint32_t owner);
// When any owner is set: releases it and tells the PERS task (event 0x0C13,
// value 0) that the owner lost the radio.
void cp_RadioOwnerDrop();
constexpr uint16_t CP_EVT_RADIO_OWNER_DROPPED = 0x0C13;
void cp_RadioOwnerSlot1();
void cp_RadioOwnerSlot2();
void cp_RadioOwnerTxStart();
void cp_RadioOwnerTxStop();
void cp_RadioOwnerRxStart();
void cp_RadioOwnerRxStop();
void cp_RadioOwnerSlot11();
// Copy the record into a deferred call to the CP task (any context).
void cp_RadioOwnerRxWordsPost(const uint8_t* record);
void cp_RadioOwnerRxFramePost(const uint8_t* record);
// The CP side of the two records.
void cp_RadioOwnerRxWords(const uint8_t* record);
void cp_RadioOwnerRxFrame(const uint8_t* record);
void cp_RadioOwnerEchoRxWordsSet(uint32_t on);
void cp_RadioOwnerEchoRxFramesSet(uint32_t on);
void cp_RadioOwnerFlagSet();  // sets the frame echo
