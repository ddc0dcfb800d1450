// P25 measurement log: in test mode the DSP reports records of eight 16-bit
// readings (message 73) at its own pace; each record becomes one entry on the
// test console under command id 216, as a text line, as a binary record
// written raw to the console port, or as that binary record in hexadecimal
// text. The date and time of the clock and the GPS position with the age of
// its fix can follow the readings (the column mask). CP task, except
// p25_MeasLogPost.
//
// Reading record (16 bytes, eight big-endian words, index 0 first): 0 the
// last column (unsigned), 1 the second-to-last (unsigned), 2-7 six signed
// readings printed first.
//
// Binary record, big-endian, fields bit-packed from the most significant bit:
//   offset size field
//   0      2    marker 0xAAAA
//   2      12   readings 2..7
//   14     2    reading 1
//   16     2    reading 0
//   18     6    mask bit 1 only: date and time
//                 valid clock: source 2 (1 synchronised, else 2), year - 100 10,
//                 month 1-12 4, day 5, hour 5, minute 6, second 6, zero 10
//                 no valid time: 3 (2 bits), 63 (6 bits), then the low 40 bits
//                 of the uptime in ms
//   18/24  8    mask bit 2 only: latitude degrees 8, minutes 6, seconds x 100 13,
//               south 1; longitude the same with west 1; fix age in s 8 (255
//               for 256 or more)
// Example: readings {1, 2, -1, 0, 0, 0, 0, 0}, mask 1 -> AA AA FF FF 00 00 00 00
// 00 00 00 00 00 00 00 02 00 01.
#pragma once

#include <cstdint>

constexpr uint32_t P25_MEAS_RECORD_BYTES = 16;
constexpr uint32_t P25_MEAS_CONSOLE_ID = 216;
constexpr uint32_t P25_MEAS_TEXT_MAX = 200;   // line buffer, terminator included
constexpr uint32_t P25_MEAS_BINARY_MAX = 32;  // 18 + 6 + 8
constexpr uint32_t P25_MEAS_MESSAGE = 73;     // the DSP's measurement message

// Output forms.
constexpr uint32_t P25_MEAS_FORM_BINARY = 0;
constexpr uint32_t P25_MEAS_FORM_HEX = 1;
constexpr uint32_t P25_MEAS_FORM_TEXT = 2;

// Column mask bits.
constexpr uint16_t P25_MEAS_COL_READINGS = 1;
constexpr uint16_t P25_MEAS_COL_TIME = 2;
constexpr uint16_t P25_MEAS_COL_POSITION = 4;

// Installs p25_MeasLogRecord as the entry of DSP message 73.
void p25_MeasLogInstall();
// Any context: copies the 16 bytes of record into a deferred call of
// p25_MeasLogRecord on the CP task. The record stays the caller's.
void p25_MeasLogPost(const uint8_t* record);
// CP task: builds and sends one entry for the 16-byte record.
void p25_MeasLogRecord(void* record);
// Output form 0-2: stored, returns 1; above 2: returns 0, form kept.
uint32_t p25_MeasLogSetOutput(uint32_t form);
// Column set 0, 1, 2 gives mask 1, 3, 7 and returns 1; other sets return 0.
uint32_t p25_MeasLogSetColumns(uint32_t set);
// DSP opcode 167 with 1 (reports start) or 0 (they stop); fatal when refused.
void p25_MeasLogStart();
void p25_MeasLogStop();

// Test support: form 2, mask 1, kept fix age 0.
void p25_MeasLogTestReset();
