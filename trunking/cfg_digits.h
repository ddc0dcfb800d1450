// Typed configuration lookups of digit codes: the codeplug keeps dialled
// numbers and identifiers as arrays of codes, 0..9 the digits, 10..15 "A" to
// "F", 16 "-", 17 "G", 18 "V", 19 "Q", 20 "X"; 21 ends an array and any other
// code is skipped when text is made. Text is always terminated and never
// written at or beyond size - 1.
//
// Example: codes 1, 16, 10, 25, 20 give "1-AX".
//
// Runs on the caller's task; keeps no state.
#pragma once

#include <cstdint>

constexpr uint32_t CFG_DIGIT_END = 21;
constexpr uint32_t CFG_DIGITS_MAX = 13;  // codes in a digit field

// The character of code; 0 for codes above 20.
char cfg_DigitCodeToChar(uint32_t code);
// Width 1: one code up to 15; width 2: two codes up to 9 give 10 x first +
// second. Otherwise *out = 100 and false.
bool cfg_DecodeDigits(const uint8_t* codes, uint32_t width, uint32_t* out);
// Width 0: *out = 100, false; a first code 18 gives 101, 19 gives 102
// (true); otherwise cfg_DecodeDigits.
bool cfg_DecodeDigitField(uint32_t* out, const uint8_t* codes, uint32_t width);
// Appends the characters of the first n codes (21 ends them); returns the new
// position.
uint32_t cfg_AppendDigitText(const uint8_t* codes, uint32_t n, char* buf, uint32_t pos, uint32_t size);
uint32_t cfg_AppendDashes(uint32_t n, char* buf, uint32_t pos, uint32_t size);
// Reads up to 13 codes of the field of record and appends them.
uint32_t cfg_AppendDigitField(uint32_t fieldId, uint16_t record, char* buf, uint32_t pos, uint32_t size);
// Dial plan record of table 0x131: for the pairs (0x13102, 0x13103),
// (0x13104, 0x13105), (0x13106, 0x13107), (0x13108, 0x13109) and (0x1310A,
// none) the digits, then as many dashes as the count field says.
uint32_t cfg_FormatDialPlan131(uint16_t record, char* buf, uint32_t size);
// The one-element reference fieldId of record names a digit record (table
// 0x11E): appends its codes 0x11E02 at pos and returns the characters
// appended. A record beyond the table, a reference without an element or
// one naming no digit record gives 0; a reference field its table does not
// have stops the radio (fieldId, record), except 0x14C03, which gives 0.
uint32_t cfg_AppendLinkedDigits(uint16_t record, uint32_t fieldId, char* buf, uint32_t pos, uint32_t size);
// Dial plan record of table 0x14C: for the pairs (0x14C00, 0x14C01) and
// (0x14C02, 0x14C03) the digits the reference names, then as many dashes as
// the count says; a record beyond the table gives the empty text.
uint32_t cfg_FormatDialPlan14C(uint16_t record, char* buf, uint32_t size);
