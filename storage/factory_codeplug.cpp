#include "storage/factory_codeplug.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "core/fatal.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "storage/codeplug_writer.h"

namespace {

// ---- Schema --------------------------------------------------------------------------
//
// Header tables: field 0 the format version (32 bits), field 1 the name (a
// counted 8-bit text of exactly the expected name), field 2 the 16-byte
// identifier. Instance 0 knows only field 0 of its header table.

constexpr uint8_t kGuidMain[16] = {0x03, 0xF4, 0xEE, 0x0E, 0x5E, 0x85, 0x7E, 0x87,
                                   0x9F, 0x28, 0x5C, 0x84, 0x8F, 0xB0, 0xA1, 0xF4};
constexpr char kMainName[] = "KR5100 P25 phase 2 portable";

constexpr FcFieldRun kVersionOnly[] = {{1, 32, 0, 1}};
constexpr FcFieldRun kHeader[] = {{1, 32, 0, 1}, {1, 8, 1, sizeof kMainName - 1}, {1, 8, 0, 16}};
constexpr FcFieldRun kHeaderNoName[] = {{1, 32, 0, 1}, {1, 8, 1, 1}, {1, 8, 0, 16}};

// Instance 0; table 0x51 field 0: the ADC calibration offset in mV (s32).
// RF control, tables 0x2B and 0x52 (32 bits each, the radio's power-on
// values): 0x2B00 / 0x2B01 the transmit / receive reference offsets (signed),
// 0x2B08 the modulation constant, 0x2B09..0x2B0B three RF words, 0x2B0C the
// injection flag, 0x2B0D the reference oscillator, 0x2B0F the IF, 0x2B10 the
// prescaler mode, 0x2B13 / 0x2B14 the upper / lower edge of the frequency
// range (the factory board's band: 380..470 MHz, IF 45.1 MHz); 0x5200 the
// synthesizer reference, 0x5201 R, 0x5202 MOD, 0x5203 / 0x5204 P tx / rx,
// 0x5205 / 0x5206 C tx / rx, 0x5207 the spur offset step.
// 0x2B15 the optional signal threshold pair (1 enabled).
//
// RF receive and transmit control (the radio's built-in defaults, except
// the bytes A and B of power row 0, which the loaded tables fix at 0):
// 0x2800 records 0..3 the power level tables (counted, 16 bits, at most 20),
// 0x2900 / 0x2901 bytes A / B of rows 1..4, 0x2902 the drive values and
// 0x2903 the power frequency axis (counted, at most 20); 0x2A00 / 0x2A01 the
// front-end tuning table, 0x2A02 / 0x2A03 the gain-correction table, 0x2A04 /
// 0x2A05 the AGC curve (counted, at most 5), 0x2A08 level offset, 0x2A09 PIN
// factor, 0x2A0B / 0x2A0C normal thresholds and hysteresis (3 each; stored as
// magnitudes), 0x2A0D..0x2A18 squelch, second and optional pairs; 0x2E00 /
// 0x2E01 transmit / receive deviations (records 0..2); 0x4700 / 0x4701 two
// kept bytes; 0x4F00 the power row -> ramp set map; 0x5000 the ramp sets
// (64 bytes a record: fast, slow).
//
// Transmitter supervision: 0x2904 / 0x2905 two kept words, 0x2906 the power
// figure values of rows 1..4, 0x2907 the four temperature thresholds (degrees).
// RF levels: 0x2A06 / 0x2A07 the compensation lines' x / y pairs, 0x2A0A the
// three level points, 0x2A19..0x2A1B the level curves (s16 over x = 8, 12, 20).
// Calibration: 0x2B03 the nine VCO tuning frequencies, 0x2B05 the eight
// expected VCO sensitivities (Hz per mV), 0x2B16 the reference verify divisor.
// Table 0x49: the receive audio parameters (0x4900..0x4902 for DSP opcode 71,
// 0x4903..0x4908 for opcode 78).
constexpr FcFieldRun kTable40[] = {{1, 16, 1, 20}};
constexpr FcFieldRun kTable41[] = {{2, 8, 0, 4}, {1, 8, 1, 20}, {1, 32, 1, 20}, {2, 16, 0, 1}, {2, 16, 0, 4}};
constexpr FcFieldRun kTable42[] = {{1, 32, 1, 5}, {1, 8, 1, 5}, {1, 32, 1, 5}, {3, 16, 1, 5},  {2, 16, 1, 6},
                                   {2, 16, 0, 1}, {1, 8, 0, 3}, {2, 16, 0, 3}, {12, 16, 0, 1}, {3, 16, 1, 3}};
constexpr FcFieldRun kTable43[] = {{3, 32, 0, 1}, {1, 32, 0, 9}, {1, 32, 0, 1}, {1, 16, 0, 8}, {17, 32, 0, 1}};
constexpr FcFieldRun kTable73[] = {{9, 16, 0, 1}};
constexpr FcFieldRun kTable46[] = {{2, 16, 0, 1}};
constexpr FcFieldRun kTable71[] = {{2, 8, 0, 1}};
constexpr FcFieldRun kTable79[] = {{1, 8, 0, 6}};
constexpr FcFieldRun kTable80[] = {{1, 8, 0, 64}};
constexpr FcFieldRun kTable82[] = {{8, 32, 0, 1}};
// Table 0x36 field 0: the radio-wide in-band test tone level (16 bits).
// Fields 5 and 6: the radio-wide DCS and CTCSS deviations (16 bits); fields
// 1, 4 (16 bits) not yet read. In-band tone data: 0x02 the encoder frequency
// (Hz x 10), 0x03 the own selection, 0x07 the broadcast selection.
constexpr FcFieldRun kTable54[] = {{8, 16, 0, 1}};
// A table of the codeplug whose run count is that of its run list.
template <size_t N>
constexpr FcTable Table(uint8_t table, uint16_t records, const FcFieldRun (&runs)[N], uint8_t fieldCount) {
  static_assert(N <= 255, "a table has at most 255 runs");
  return {table, records, runs, static_cast<uint8_t>(N), fieldCount};
}

constexpr FcTable kTables0[] = {{40, 4, kTable40, 1, 1},  {41, 1, kTable41, 5, 8}, {42, 1, kTable42, 10, 28},
                                {43, 1, kTable43, 5, 24}, {46, 3, kTable46, 1, 2}, {47, 1, kVersionOnly, 1, 1},
                                {54, 1, kTable54, 1, 8},  {71, 1, kTable71, 1, 2}, {73, 1, kTable73, 1, 9},
                                {79, 1, kTable79, 1, 1},  {80, 2, kTable80, 1, 1}, {81, 1, kVersionOnly, 1, 1},
                                {82, 1, kTable82, 1, 8}};
constexpr uint32_t kPowerAxis[2] = {0, 1'000'000'000};
constexpr uint32_t kPowerLevels[2] = {200, 200};
constexpr uint32_t kDriveValues[2] = {0, 0};
constexpr uint8_t kRowBytes[4] = {128, 128, 128, 128};
constexpr uint8_t kRowToRamp[6] = {0, 0, 1, 1, 1, 1};
constexpr uint8_t kFastRamp[64] = {
    0,   13,  25,  37,  50,  62,  74,  86,  98,  109, 120, 131, 142, 152, 162, 171, 180, 189, 197, 205, 212, 219,
    225, 231, 236, 240, 244, 247, 250, 252, 254, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
constexpr uint8_t kSlowRamp[64] = {
    0,   6,   13,  19,  25,  31,  37,  44,  50,  56,  62,  68,  74,  80,  86,  92,  98,  103, 109, 115, 120, 126,
    131, 136, 142, 147, 152, 157, 162, 167, 171, 176, 180, 185, 189, 193, 197, 201, 205, 208, 212, 215, 219, 222,
    225, 228, 231, 233, 236, 238, 240, 242, 244, 246, 247, 249, 250, 251, 252, 253, 254, 254, 255, 255};
// The factory band 380..470 MHz: the five front-end axis points.
constexpr uint32_t kFrontEndAxis[5] = {380'000'000, 402'500'000, 425'000'000, 447'500'000, 470'000'000};
constexpr uint8_t kTuneValues[5] = {0, 63, 126, 189, 252};
constexpr uint32_t kGainValues[5] = {0, 10, 20, 30, 40};
constexpr uint32_t kAgcMv[5] = {1000, 1400, 1495, 1565, 1812};
constexpr uint32_t kAgcTenths[5] = {430, 120, 60, 30, 0};
constexpr uint32_t kSupervisionFigures[4] = {1000, 2000, 3000, 4000};
constexpr uint32_t kTemperatureLimits[4] = {70, 75, 80, 85};
constexpr uint32_t kCompensationX[6] = {8, 20, 8, 20, 8, 20};
constexpr uint32_t kCompensationY[6] = {2583, 555, 3713, 1536, 5801, 2400};
constexpr uint8_t kLevelPoints[3] = {8, 12, 20};
constexpr uint32_t kLevelCurve[3] = {0, 0, 0};
// Nine points across the factory band, 11.25 MHz apart.
constexpr uint32_t kVcoTuneFrequencies[9] = {380'000'000, 391'250'000, 402'500'000, 413'750'000, 425'000'000,
                                             436'250'000, 447'500'000, 458'750'000, 470'000'000};
constexpr uint32_t kVcoSensitivities[8] = {20000, 20000, 20000, 20000, 20000, 20000, 20000, 20000};
constexpr uint32_t kNormalThresholds[3] = {110, 110, 110};
constexpr uint32_t kNormalHysteresis[3] = {4, 4, 4};
constexpr FcValue kValues0[] = {
    {0x03600, 0, 0, nullptr, nullptr, 0},
    {0x03602, 0, 10900, nullptr, nullptr, 0},
    {0x03603, 0, 0x3B28, nullptr, nullptr, 0},
    {0x03607, 0, 0, nullptr, nullptr, 0},
    {0x03604, 0, 0, nullptr, nullptr, 0},
    {0x03605, 0, 0, nullptr, nullptr, 0},
    {0x03606, 0, 0, nullptr, nullptr, 0},
    {0x02B00, 0, 0, nullptr, nullptr, 0},           {0x02B01, 0, 0, nullptr, nullptr, 0},
    {0x02B08, 0, 145'640'000, nullptr, nullptr, 0}, {0x02B09, 0, 0, nullptr, nullptr, 0},
    {0x02B0A, 0, 0, nullptr, nullptr, 0},           {0x02B0B, 0, 0, nullptr, nullptr, 0},
    {0x02B0C, 0, 0, nullptr, nullptr, 0},           {0x02B0D, 0, 26'000'000, nullptr, nullptr, 0},
    {0x02B0F, 0, 45'100'000, nullptr, nullptr, 0},  {0x02B10, 0, 8, nullptr, nullptr, 0},
    {0x02B13, 0, 470'000'000, nullptr, nullptr, 0}, {0x02B14, 0, 380'000'000, nullptr, nullptr, 0},
    {0x02F00, 0, 0x000C, nullptr, nullptr, 0},      {0x05100, 0, 0, nullptr, nullptr, 0},
    {0x05200, 0, 107'000'000, nullptr, nullptr, 0}, {0x05201, 0, 5, nullptr, nullptr, 0},
    {0x05202, 0, 4'194'301, nullptr, nullptr, 0},   {0x05203, 0, 0, nullptr, nullptr, 0},
    {0x05204, 0, 8500, nullptr, nullptr, 0},        {0x05205, 0, 11, nullptr, nullptr, 0},
    {0x05206, 0, 3, nullptr, nullptr, 0},           {0x05207, 0, 50'000, nullptr, nullptr, 0},
    {0x02B15, 0, 0, nullptr, nullptr, 0},
    {0x02800, 0, 0, nullptr, nullptr, 2, kPowerLevels},
    {0x02800, 1, 0, nullptr, nullptr, 2, kPowerLevels},
    {0x02800, 2, 0, nullptr, nullptr, 2, kPowerLevels},
    {0x02800, 3, 0, nullptr, nullptr, 2, kPowerLevels},
    {0x02900, 0, 0, nullptr, kRowBytes, 4},
    {0x02901, 0, 0, nullptr, kRowBytes, 4},
    {0x02902, 0, 0, nullptr, nullptr, 2, kDriveValues},
    {0x02903, 0, 0, nullptr, nullptr, 2, kPowerAxis},
    {0x02A00, 0, 0, nullptr, nullptr, 5, kFrontEndAxis},
    {0x02A01, 0, 0, nullptr, kTuneValues, 5},
    {0x02A02, 0, 0, nullptr, nullptr, 5, kFrontEndAxis},
    {0x02A03, 0, 0, nullptr, nullptr, 5, kGainValues},
    {0x02A04, 0, 0, nullptr, nullptr, 5, kAgcMv},
    {0x02A05, 0, 0, nullptr, nullptr, 5, kAgcTenths},
    {0x02A08, 0, 1570, nullptr, nullptr, 0},
    {0x02A09, 0, 220, nullptr, nullptr, 0},
    {0x02904, 0, 0, nullptr, nullptr, 0},
    {0x02905, 0, 0, nullptr, nullptr, 0},
    {0x02906, 0, 0, nullptr, nullptr, 4, kSupervisionFigures},
    {0x02907, 0, 0, nullptr, nullptr, 4, kTemperatureLimits},
    {0x02A06, 0, 0, nullptr, nullptr, 6, kCompensationX},
    {0x02A07, 0, 0, nullptr, nullptr, 6, kCompensationY},
    {0x02A0A, 0, 0, nullptr, kLevelPoints, 3},
    {0x02A19, 0, 0, nullptr, nullptr, 3, kLevelCurve},
    {0x02A1A, 0, 0, nullptr, nullptr, 3, kLevelCurve},
    {0x02A1B, 0, 0, nullptr, nullptr, 3, kLevelCurve},
    {0x02B03, 0, 0, nullptr, nullptr, 9, kVcoTuneFrequencies},
    {0x02B05, 0, 0, nullptr, nullptr, 8, kVcoSensitivities},
    {0x02B16, 0, 100'000, nullptr, nullptr, 0},
    {0x04900, 0, 8192, nullptr, nullptr, 0},        {0x04901, 0, 22421, nullptr, nullptr, 0},
    {0x04902, 0, 406, nullptr, nullptr, 0},         {0x04903, 0, 4, nullptr, nullptr, 0},
    {0x04904, 0, 4096, nullptr, nullptr, 0},        {0x04905, 0, 14766, nullptr, nullptr, 0},
    {0x04906, 0, 19660, nullptr, nullptr, 0},       {0x04907, 0, 15000, nullptr, nullptr, 0},
    {0x04908, 0, 29491, nullptr, nullptr, 0},
    {0x02A0B, 0, 0, nullptr, nullptr, 3, kNormalThresholds},
    {0x02A0C, 0, 0, nullptr, nullptr, 3, kNormalHysteresis},
    {0x02A0D, 0, 115, nullptr, nullptr, 0},         {0x02A0E, 0, 4, nullptr, nullptr, 0},
    {0x02A0F, 0, 115, nullptr, nullptr, 0},         {0x02A10, 0, 4, nullptr, nullptr, 0},
    {0x02A11, 0, 115, nullptr, nullptr, 0},         {0x02A12, 0, 4, nullptr, nullptr, 0},
    {0x02A13, 0, 115, nullptr, nullptr, 0},         {0x02A14, 0, 4, nullptr, nullptr, 0},
    {0x02A15, 0, 120, nullptr, nullptr, 0},         {0x02A16, 0, 4, nullptr, nullptr, 0},
    {0x02A17, 0, 30, nullptr, nullptr, 0},          {0x02A18, 0, 20, nullptr, nullptr, 0},
    {0x02E00, 0, 2500, nullptr, nullptr, 0},        {0x02E00, 1, 4000, nullptr, nullptr, 0},
    {0x02E00, 2, 5000, nullptr, nullptr, 0},        {0x02E01, 0, 2500, nullptr, nullptr, 0},
    {0x02E01, 1, 4000, nullptr, nullptr, 0},        {0x02E01, 2, 5000, nullptr, nullptr, 0},
    {0x04700, 0, 20, nullptr, nullptr, 0},          {0x04701, 0, 150, nullptr, nullptr, 0},
    {0x04F00, 0, 0, nullptr, kRowToRamp, 6},
    {0x05000, 0, 0, nullptr, kFastRamp, 64},
    {0x05000, 1, 0, nullptr, kSlowRamp, 64},
};

// Instance 1, table 0x22: field 0 the crash-path flag (0 shows the error
// Instance 1, table 0x22: field 0 the crash-path flag (0 shows the error
// screen), field 3 the transmit level limit (16 bits, 5), field 25 the
// language text of the code page (empty: the default page); the audio
// options: 0x2202 the fixed output level, 0x2206 present before the option
// pair is read, 0x2209 the minimum level step (x 12.75), 0x2210 / 0x221A the
// option pair (s16); the other fields up to 24 not yet read.
// Field 10: the personality array (8 bits, counted; element 0 = 2 gives the
// radio with location reporting, no element is an unreadable one); field 19:
// the inhibit start array (16 bits; element 0 = 0 lets an inhibited radio run
// the normal start checks).
// Field 0x0E: the trunking start's second shared-state word (16 bits).
// Identity texts: 0x220B (counted, at most 10) and 0x2212 the radio's model
// text (counted, at most 31).
// Field 7: the audio mode the emergency cycles claim (8 bits, 1..6).
// Field 1: the alert mode timeout (s, 16 bits; 0 none).
// 0x2215 (8 bits): 1 lets a restricted received message be shown.
// 0x220D (16 bits): the inactivity power-off in minutes (0 off); 0x2216
// (1 bit): an asserted monitored line cancels a delayed alert output.
constexpr FcFieldRun kTable34[] = {{1, 8, 0, 1},  {1, 16, 0, 1}, {1, 8, 0, 1},  {1, 16, 0, 1}, {2, 1, 0, 1},
                                   {1, 8, 0, 1},  {1, 8, 0, 1},  {1, 1, 0, 1},  {1, 8, 0, 1},  {1, 8, 1, 4},  {1, 8, 1, 10},
                                   {1, 1, 0, 1}, {1, 16, 0, 1},  {1, 16, 0, 1}, {1, 1, 0, 1},  {1, 16, 0, 1}, {1, 1, 0, 1},
                                   {1, 8, 1, 31}, {1, 16, 0, 4}, {1, 1, 0, 1},  {1, 8, 0, 1},  {3, 1, 0, 1},
                                   {1, 8, 1, 10}, {1, 16, 0, 1}};
// Table 0x5E: the network serial ports, one record per logical port 5..9:
// field 0 the port (8 bits), field 1 the protocol (32 bits: 1 UDP, 2 TCP),
// field 2 the IP port number (16 bits). The factory setting serves every
// port as a TCP server on 4000 + (port - 5).
// Table 0x26: the audio gain flags, field 14 for the internal speaker and
// field 31 for the accessory speaker (8 bits each, 0 normal gain); the timed
// switch: field 0x16 enabled (1 bit), field 0x18 the return interval in
// seconds (16 bits); the relayed mode: field 0x19 the source (1 the serial
// mode command), field 0x1A the hold time in seconds (16 bits); the channel
// selection retry's default selection: field 0x1C its kind (8 bits: 0 an
// entry, 1 a list, 2 the list of the shown zone), field 0x1D its number (16
// bits); the other known fields not yet read.
// Fields 0x20..0x22 and 0x24: the DSP audio options (8 bits each).
// Trunked site events: 0x25 the site-event period (s, 8 bits; 10), 0x2D the
// status hold time (s, 16 bits; 0).
// Alert tones: 0x0F / 0x10 the default volumes of level selections 0 / 1
// (8 bits); 0x29 the announcement value of request kind 9 (16 bits).
// Field 0x00: zone steps wrap from the last zone to the first (8 bits, 0).
constexpr FcFieldRun kTable38[] = {{1, 8, 0, 1}, {13, 1, 0, 1}, {1, 8, 0, 1},  {2, 8, 0, 1},
                                   {2, 8, 0, 1},  {1, 16, 0, 1}, {4, 1, 0, 1},  // 0x11, 0x12; 0x13; 0x14..0x17
                                   {1, 16, 0, 1},
                                   {1, 1, 0, 1},  {1, 16, 0, 1}, {1, 16, 0, 1}, {1, 8, 0, 1},
                                   {1, 16, 0, 1}, {1, 1, 0, 1},  {1, 8, 0, 1},
                                   {3, 8, 0, 1},  {1, 1, 0, 1},  {1, 8, 0, 1}, {1, 8, 0, 1},
                                   {2, 1, 0, 1},  {1, 8, 0, 1},  {1, 16, 0, 1}, {1, 1, 0, 1}, {2, 16, 0, 1},
                                   {1, 16, 0, 1}};
// Location areas (none in the factory codeplug; the feature is off): table
// 0x161 one row per area (0x02 first vertex, 0x03 vertex count, 0x05 radius
// in 50 m, 0x06..0x09 entry and exit rule ranges: 16 bits; 0x04 the shape,
// 8 bits; 0x00, 0x01 not read); 0x162 the vertices (0x00 latitude, 0x01
// longitude, s32); 0x129 the area rules and 0x12B the global rules (action
// code 8 bits, parameter 16 bits); 0x12A the request rows (0x00 target row,
// 0x02 address row: 16 bits; 0x01 address mode, 8 bits); 0x150 the
// programmed requests (0x00 addressing kind, 0x02 call type, 0x04 network
// code: 8 bits; 0x01 target, 0x03 second value: 16 bits). Table 0x26:
// 0x1A the area mode (0 runs the areas when some are programmed), 0x1B the
// hysteresis radius (m; 50), 0x2A position messages on (1 bit), 0x2B / 0x2C
// the action gate's interval (x 5 s) and wait (s) (16 bits each; 0).
constexpr FcFieldRun kTable97i1[] = {{2, 8, 0, 1}, {2, 16, 0, 1}, {1, 8, 0, 1}, {5, 16, 0, 1}};
constexpr FcFieldRun kTable98i1[] = {{2, 32, 0, 1}};
constexpr FcFieldRun kTable41i1[] = {{2, 8, 0, 1}, {1, 16, 0, 1}};
constexpr FcFieldRun kTable43i1[] = {{1, 8, 0, 1}, {1, 16, 0, 1}};
constexpr FcFieldRun kTable42i1[] = {{1, 16, 0, 1}, {1, 8, 0, 1}, {1, 16, 0, 1}};
constexpr FcFieldRun kTable80i1[] = {{1, 8, 0, 1}, {1, 16, 0, 1}, {1, 8, 0, 1}, {1, 16, 0, 1}, {1, 8, 0, 1}};
// Tables 0x5B (static mapping groups: field 0 the key) and 0x5C (static
// mappings: key, protocol, outside port, inside port, one 16-bit element
// each; field 4 the inside address, up to 4 bytes, counted); none in the
// factory codeplug.
constexpr FcFieldRun kTable91[] = {{1, 16, 0, 1}};
constexpr FcFieldRun kTable92[] = {{4, 16, 0, 1}, {1, 8, 1, 4}};
constexpr FcFieldRun kTable94[] = {{1, 8, 0, 1}, {1, 32, 0, 1}, {1, 16, 0, 1}};
// Table 0xE9: the key management configuration records (one): fields 0..2
// bits (not read), 0x03 and 0x04 (16 bits; 15 and 0), 0x05 the peer's IPv4
// address (4 bytes, most significant first; 0.0.0.0), 0x06 the peer's UDP
// port and 0x07 the local UDP port (16 bits; 49165 each), 0x08..0x0B (16
// bits; 0, 0, 3, 2).
constexpr FcFieldRun kTable233[] = {{3, 1, 0, 1}, {2, 16, 0, 1}, {1, 8, 0, 4}, {6, 16, 0, 1}};
// Table 0xEC: field 0 the serial data port's API type (32 bits, 12: no
// port); the data port's rate code (field 1, 16 bits; 5), enable (field 2,
// 16 bits; 0 off), own link address (field 3, 4 bytes, most significant
// first; 0.0.0.0: asked of the computer, and the address the network ports
// and the device API bind to, "any"), the computer's address (field 4, 4
// bytes; 192.168.7.2), flow control (field 5, 16 bits; 0 none), its
// announcement to over-the-air programming (field 9, 16 bits; 0 off) with
// the profile (field 0x0A, 16 bits) and the PPP echo interval (field 0x0B,
// 8 bits, s; 0 none). Field 6 the activity supervision period (s, 16 bits;
// 0 off), field 7 its report flag (8 bits, 1 set), field 8 the network
// stack option array (8 bits).
constexpr FcFieldRun kTable236[] = {{1, 32, 0, 1}, {2, 16, 0, 1}, {2, 8, 0, 4}, {2, 16, 0, 1},
                                    {2, 8, 0, 1},  {2, 16, 0, 1}, {1, 8, 0, 1}};
constexpr uint8_t kAnyAddress[4] = {0, 0, 0, 0};
constexpr uint8_t kDataPortPeer[4] = {192, 168, 7, 2};
// In-band test tone. Table 0x05 (channels) field 0x21: the tone-enable bit
// (off: the factory channel has no tone). Table 0x15: field 0x24 the
// channel's mode 3/4 tone profile (a table 0x35 record), field 0x38 the
// network's tone profile (a table 0x4B record), field 0x39 the operating
// mode 2 frequency (Hz x 10). Table 0x35 fields 0x0D..0x10: the mode 3 and
// mode 4 frequencies, then their durations (ms); field 0x03 the transmit
// time-out exemption option of an exempt keying (1 bit). Table 0x4B: field 0 the
// profile's enable, then encoder frequency, lower and upper bound (Hz x 10),
// mixing frequency (Hz), bandwidth, encoder duration, lead-in delay (ms),
// a further word, decoder duration (ms); all 16 bits.
// Table 0x09: the structured event logs, fields 0x33..0x3A (8 bits each):
// output mode (1 streams to a port), stream port, its rate code, the
// defaults of log ids 0 and 1, of ids 7, 6 and 5, and of the global switch.
// 0x2E the in-band data mode (8 bits: 2 gives mode 1, below 2 mode 0).
// 0x05 and 0x12: the two words the in-band data service reads at its start
// (16 bits).
// 0x28 / 0x29 / 0x2A: the packet data bridge's delivery selection (0
// unconfirmed, 1 confirmed), SAP (16 bits) and destination LLID (32 bits).
// 0x10 the serial command protocol port's API type (32 bits, 12: no port),
// 0x22 its enable (16 bits, 0 off).
// 0x04 the unit prefix text (counted, at most 8; empty).
// The short data bridge (record 0): 0x07 the data path mode (8 bits, 0 off),
// 0x08 the reply time (x 100 ms) and 0x09 the confirmation wait (s), 16 bits
// each; 0x06 and 0x0A..0x0F one bit. 0x1C, 0x1D, 0x1F, 0x20, 0x21 its flags
// and 0x06, 0x15 the two passed on (bits); 0x04 is also its own address.
// The serial command protocol: 0x00 transparent mode allowed (bit), 0x01 /
// 0x02 the XON / XOFF characters, 0x03 the start mode, 0x0A..0x0D the line
// and transparent rate codes and flow controls (8 bits each; a rate code
// above 11 keeps the port's rate), 0x11 escape disabled, 0x19 unsolicited
// reports, 0x1A, 0x1B, 0x2B options, 0x2D the port hold value (16 bits), 0x30
// channel-change and 0x31 key-press reports, 0x32 CRLF line ends (bits).
constexpr FcFieldRun kTable9[] = {{1, 1, 0, 1},  {3, 8, 0, 1},  {1, 8, 1, 8},  {1, 16, 0, 1}, {1, 1, 0, 1},
                                  {1, 8, 0, 1},  {2, 16, 0, 1}, {4, 8, 0, 1},  {2, 1, 0, 1},  {1, 32, 0, 1},
                                  {1, 1, 0, 1},  {1, 16, 0, 1}, {15, 1, 0, 1}, {1, 16, 0, 1}, {5, 1, 0, 1},
                                  {2, 16, 0, 1}, {1, 32, 0, 1}, {2, 1, 0, 1},  {1, 16, 0, 1},
                                  {1, 8, 0, 1},  {4, 1, 0, 1},  {8, 8, 0, 1},
                                  // 0x3E a location option (1 bit); 0x3B..0x3D not read.
                                  {4, 1, 0, 1}};
// Channels (two: channel 0 on network 0, channel 1 on network 1). Fields
// 0x09..0x0B the sequential tone option flags; the subaudible signalling:
// 0x14 / 0x15 transmit / receive type (0 none, 1 tone, 2 code), 0x16 / 0x17
// their tone or code record (tables 0x32 / 0x3D), 0x28 / 0x29 transmit /
// receive code inverted; 0x18 the network.
// The network record: 0x01 inverts receiver option 1, 0x02 flag A, 0x04
// receiver option 2, 0x07 / 0x08 route entry 0 / route 22, 0x0F / 0x10 the
// transmit / receive frequency (Hz), 0x11 the modem configuration index,
// 0x12 the transmit parameter, 0x19 the transmit level index, 0x1D the route
// flag, 0x22 / 0x23 the receive / transmit NAC, 0x25 the talkgroup record
// (table 0x1CA), 0x26 the channel word, 0x2B the audio pair.
// 0x1C the node ring head (16 bits, table 0x149; 0 none). 0x1F the number
// record (16 bits) of the status transfer. 0x20 the channel's data field of
// the emergency alarm request (16 bits, 0).
constexpr FcFieldRun kTable5[] = {{15, 1, 0, 1}, {2, 32, 0, 1}, {2, 16, 0, 1}, {1, 8, 0, 1}, {2, 8, 0, 1}, {6, 16, 0, 1},
                                  {1, 16, 0, 1}, {2, 1, 0, 1},  {2, 16, 0, 1}, {1, 1, 0, 1},  {2, 16, 0, 1},
                                  {1, 1, 0, 1},  {2, 16, 0, 1},
                                  // 0x27 the entry's affiliation array (8 bits, one element).
                                  {1, 8, 0, 1},  {4, 1, 0, 1},
                                  // 0x2E the data channel (0 none, 1 the selected channel, 2 the
                                  // channel 0x2F names; 8 bits); 0x2C not read; 0x2D the
                                  // channel's announcement value (16 bits, 0 none).
                                  {1, 1, 0, 1},  {1, 16, 0, 1}, {1, 8, 0, 1},  {1, 16, 0, 1}};
// Networks (two: 0 analog of type 1 sub-type 0, 1 P25 of type 0): 0x05 the
// sub-type flag, 0x06 transmit time-out enabled, 0x27 the sub-type (16
// bits), 0x29 the transmit time-out, 0x2A the transmit lock-out, 0x3D how a
// parameter set is applied (0 written, 1 run-time override), 0x46 the
// transmit interval.
// The network record: 0x00 the path flag, 0x26 the profile key (table 0x143),
// 0x41 / 0x45 the sub-type 4 flags, 0x60 a network flag.
// 0x2C..0x31 six kind-specific values (16 bits).
// The channel context: 0x09, 0x4B, 0x6E, 0x76 (bits), 0x4C and 0x54 (8
// bits), 0x49, 0x51, 0x6C, 0x72 and 0x77 (16 bits), 0x7A the interconnect
// time (s, 32).
// Location reports: 0x54 the location protocol (8 bits, 0 the SAP 48
// sentence service), 0x53 the report profile key, 0x44 (bit) the SAP 48
// service, 0x78 the voice position mode (16 bits, 0 off).
// Configuration lookups: 0x3F the sub-type 4 text key, 0x4D, 0x50 the 0x1C9
// record, 0x55 the option value, 0x74 (16 bits); 0x53 the option (8 bits).
// Identity and channel queries: 0x37 the network's text (counted, at most
// 31), 0x73 the network's 32-bit value of the channel query.
// Emergency: 0x09 emergencies reported on the network, 0x0A wait for a
// location report first, 0x44 the network answers the emergency itself
// (bits), 0x24 the emergency profile (a 0x135 record); the 0x1D0 tracker:
// 0x4D the network key, 0x4E a 0x1CF record (16 bits).
// Radio unit monitor: 0x5A commands answered, 0x79 a clear monitor of a
// variant command refused (bits), 0x5B seconds per multiplier step (16).
// The data path: 0x13 repeat enable, 0x21 no confirmation wanted, 0x33 the
// status transfer's delay (ms), 0x34 the repeat interval (s), 0x35 the
// repeat count (16 bits each).
// Message and data services: 0x1A..0x20, 0x25 option flags (bits), 0x2B
// the service hold time and 0x42 the outgoing call hold time (s, 16 bits),
// 0x38 the data setting record (table 0x14B).
// The exclusive level: 0x0B the variant, 0x0C / 0x0F level 2 with service 10
// on / off (bits), 0x10 the interval mode (16 bits: 0 resume, 1 restart),
// 0x32 the interval (s, 32 bits; 0 none).
// The IP bearer over SNDCP: 0x61 programming over the air on the bearer
// (16 bits, 0 off) and 0x62 its programming profile (16 bits).
// The configured status: 0x49 its target kind (16 bits: 0 the selected
// talkgroup, 1 the unit of 0x4A), 0x4A the target unit (32 bits, 0 none).
// Alert outputs: 0x63 / 0x64 the pattern ids of event 1 for outputs 0 / 1,
// 0x65 / 0x66 those of event 2 (16 bits, 0 none).
constexpr FcFieldRun kTable21[] = {{4, 1, 0, 1}, {1, 8, 0, 1}, {11, 1, 0, 1}, {1, 16, 0, 1}, {2, 1, 0, 1}, {1, 16, 0, 1}, {13, 1, 0, 1},
                                   {1, 16, 0, 1}, {3, 16, 0, 1}, {1, 1, 0, 1}, {2, 16, 0, 1},
                                   {1, 8, 0, 1}, {2, 16, 0, 1}, {1, 16, 0, 1}, {6, 16, 0, 1}, {1, 32, 0, 1}, {4, 16, 0, 1},
                                   {1, 8, 1, 31}, {2, 16, 0, 1}, {1, 16, 0, 1}, {2, 1, 0, 1}, {1, 8, 0, 1}, {1, 1, 0, 1}, {1, 16, 0, 1},
                                   {2, 1, 0, 1}, {1, 16, 0, 1}, {3, 1, 0, 1},
                                   {1, 16, 0, 1}, {2, 1, 0, 1}, {1, 16, 0, 1}, {1, 32, 0, 1}, {1, 1, 0, 1}, {1, 8, 0, 1},
                                   {2, 16, 0, 1}, {1, 1, 0, 1}, {2, 16, 0, 1}, {1, 16, 0, 1}, {2, 8, 0, 1}, {1, 16, 0, 1},
                                   {5, 1, 0, 1},  {1, 16, 0, 1}, {5, 1, 0, 1}, {6, 16, 0, 1}, {4, 1, 0, 1}, {1, 16, 0, 1}, {1, 16, 0, 1}, {5, 1, 0, 1}, {1, 16, 0, 1},
                                   {1, 32, 0, 1}, {1, 16, 0, 1},
                                   {2, 1, 0, 1}, {1, 16, 0, 1}, {1, 16, 0, 1}, {1, 1, 0, 1}, {1, 32, 0, 1}};
// Signalling profiles 0x124 (one per network): 0x00 profile flag, 0x01
// receive gating without a receive type, 0x02 / 0x03 transmit / receive code
// inverted (test path), 0x04 tone parameter, 0x05 / 0x06 tone / code time
// (x 50 ms), 0x07 / 0x08 tone / code level, 0x09 receive parameter.
constexpr FcFieldRun kTable36[] = {{1, 1, 0, 1}, {1, 8, 0, 1}, {2, 1, 0, 1}, {1, 16, 0, 1}, {4, 8, 0, 1}, {1, 16, 0, 1}};
// Sequential tone systems 0x125 (sub-types 3 and 5): 0x01 variant, 0x02
// flag, 0x03 codes, 0x04 / 0x05 detector values, 0x06 positions (1..16)
// (counted, at most 16 each), 0x07 the detector reference, 0x08..0x0F the
// windows (first, gap, second, long code: minimum then maximum, x 50 ms),
// 0x10 / 0x11 the decode table and its options (16 each), 0x12 not yet read,
// 0x13..0x18 the encoder times (pair first, pair second, single, pair tone A,
// lead, hold; x 50 ms).
constexpr FcFieldRun kTable37[] = {{1, 1, 0, 1}, {1, 8, 0, 1}, {1, 1, 0, 1},  {4, 16, 1, 16},
                                   {1, 16, 0, 1}, {8, 8, 0, 1}, {2, 8, 0, 16}, {1, 16, 0, 1}, {6, 8, 0, 1}};
// Parameter sets 0x128 (record 0 none): 0x01 receive type, 0x02 receive
// index, 0x03 transmit type, 0x04 transmit index.
constexpr FcFieldRun kTable40i1[] = {{1, 1, 0, 1}, {4, 16, 0, 1}};
// Sequential tone calls 0x12F (record 0 none): 0x02 1 = a pair, 0x03 / 0x04
// the first / second code.
constexpr FcFieldRun kTable47i1[] = {{2, 1, 0, 1}, {3, 8, 0, 1}};
// Tone values 0x132 (0x00, Hz x 10) and code values 0x13D (0x00).
constexpr FcFieldRun kTable50[] = {{1, 16, 0, 1}};
constexpr FcFieldRun kTable61[] = {{1, 32, 0, 1}};
// GPS assistance data: 0x15300 the stored-data marker (32 bits, 0 none),
// 0x15301 the HUI block (72 bytes); table 0x154, one row per satellite
// 1..32: 0x15400 the almanac record (40 bytes), 0x15401 the ephemeris
// record (104 bytes); no data in the factory codeplug.
constexpr FcFieldRun kTable83[] = {{1, 32, 0, 1}, {1, 8, 0, 72}};
constexpr FcFieldRun kTable84[] = {{1, 8, 0, 40}, {1, 8, 0, 104}};
// Networks 0x1C8: 0x00 the network type (0..6), 0x01 the own unit id, 0x05
// (bit) the emergency alarm is sent (unit service 6; set on the trunked
// network), 0x06 a flag, 0x14 the unmute word, 0x15 the digital mode word,
// 0x16..0x19 four network words, 0x24 / 0x25 two times (ms), 0x27 the
// packet data retry limit, 0x28 its response time (ms).
// The channel context reads 0x09, 0x1A, 0x29, 0x42 (bits), 0x12 (8 bits:
// the conventional unit-service retry count), 0x13 (the conventional retry
// interval, s), 0x1B, 0x43 and 0x41 (16 bits: an option that also lets the
// tracked units be shown).
// 0x34 the trunked network word (16 bits).
// 0x1C (bit) the traffic channel keys take the network's keyset (0: any keyset).
// The packet data bearer: 0x2A (bit) packet data on the network (set on the
// trunked one), 0x2F (one u16 element) suspend the packet link at the end
// of a data channel instead of detaching it, 0x40 (bit) 0: data in the clear.
// The IP bearer over SNDCP: 0x2B the address type (16 bits, non-zero
// dynamic), 0x2C the requested address (4 bytes), 0x2D the SNDCP version
// selector, 0x2E the guard time (s), 0x35 the NAT group (16 bits), 0x37
// the transmit queue lifetime (s) and 0x38 its limit (8 bits).
// 0x26 the network's key management configuration record (16 bits, a table
// 0xE9 record).
// 0x11 the inhibit command source check (8 bits: 0 any, 1 listed, other none).
// 0x30 / 0x31 (16 bits) radio inhibit / uninhibit by key management permitted.
// Key management's data-service registration arms only when 0x2A, 0x3B and
// 0x0E (bits) are all set (factory: 0x3B and 0x0E clear, registration off).
// The selected talkgroup and the talker alias: 0x0A (bit) the unit call
// takes the talkgroup's key settings, 0x22 the unit call's key (16), 0x3C
// the own talker alias (up to 9 characters; the alias reads 8), 0x3D (bit)
// the alias is sent (the network name of the $PP25 texts too).
// The talkgroup encryption state: 0x0B use the alternate key setting, 0x0C
// the alternate key mode, 0x0D the talkgroup's own key sources, 0x1C sticky
// key choice, 0x3F an option (bits); the primary / secondary key mode 0x1D /
// 0x1E (8), key given 0x1F / 0x20 (bits), key number 0x21 / 0x36 (16), and
// 0x33 the alternate default key (16).
constexpr FcFieldRun kTable200[] = {{1, 16, 0, 1}, {1, 32, 0, 1}, {15, 1, 0, 1}, {2, 8, 0, 1}, {7, 16, 0, 1},
                                    {1, 1, 0, 1},  {1, 16, 0, 1}, {1, 1, 0, 1},  {2, 8, 0, 1},  {2, 1, 0, 1},
                                    {2, 16, 0, 1}, {1, 1, 0, 1},  {5, 16, 0, 1},  // 0x24..0x28
                                    {2, 1, 0, 1},  {1, 16, 0, 1}, {1, 8, 0, 4},  {2, 16, 0, 1},
                                    {1, 16, 1, 1},                // 0x2F a counted u16 (one element)
                                    {2, 16, 0, 1}, {1, 1, 0, 1},  // 0x30, 0x31 u16; 0x32
                                    {4, 16, 0, 1}, {2, 8, 0, 1},  {3, 1, 0, 1},
                                    {1, 8, 1, 9},  {4, 1, 0, 1},  {1, 16, 0, 1}, {1, 1, 0, 1},  {1, 16, 0, 1}};
// Talkgroups 0x1CA: 0x00 the WACN ID (32 bits; 0 the network's own), 0x01
// the System ID (0 the network's own), 0x02 the talkgroup id, 0x03 the
// talkgroup list key, 0x04 the alias text number; 0x0A / 0x0B the
// talkgroup's own receive / transmit frequency for the traffic channel hold
// (32 bits, 0 none); 0x0C the network scan's group match flag; 0x05 the
// key mode (8), 0x06 the key number (16), 0x07 the key is given; 0x08 the
// affiliation refresh applies (bit), 0x09 the refresh's channel (16,
// signed). One list (key 1) of one record: talkgroup 1 of the own system,
// clear, no refresh.
constexpr FcFieldRun kTable202[] = {{1, 32, 0, 1}, {4, 16, 0, 1}, {1, 8, 0, 1},  {1, 16, 0, 1},
                                    {2, 1, 0, 1},  {1, 16, 0, 1}, {2, 32, 0, 1}, {1, 1, 0, 1}};
// Table 0x1E5 (one record per network): 0x00 the trunked network flag, 0x01
// the trunked network word (16 bits).
constexpr FcFieldRun kTable229[] = {{1, 1, 0, 1}, {1, 16, 0, 1}};
// Table 0x1E6 (one record per network, read for the P25 trunked one): 0x00
// the System ID (16), 0x01 the WACN ID (32), 0x08 the unit-service retry
// time (s, 16), 0x0B / 0x0C the response wait / time-out (s, 32), 0x32 a
// flag. The trunked set-up (16 bits each): 0x02 the own system list (table
// 0x1D6), 0x05 the transmit level index, 0x06 the detection option, 0x0A a
// trunking word, 0x15 the hold time (s), 0x1D a timing word (ms), 0x23 the
// NAC check (0 off), 0x30 the channel identifier preset set (table 0x1E7).
// 0x28 (8 bits) the unit call's channel rule, 0 on every network.
// The roaming list: 0x2C (8) the network has one, 0x31 (32) the registration
// option of its own system (1: location registration).
// The site evaluation: 0x1E (32) the period (s), 0x20 (32) the dwell (s),
// 0x21 (16, signed) the threshold (dBm), 0x24 the decode threshold, flags
// 0x29, 0x2A, 0x2B, 0x2D, 0x2E, 0x2F (1 bit each).
// Table 0x1E7, the channel identifier presets. The factory codeplug has one
// record, set 1 of the trunked network: identifier 1 at 450 MHz, 12.5 kHz
// apart, transmit 5 MHz above, one slot (the plan of the factory site's
// control channel). 0x00 the preset set (16), 0x01 the identifier + 1 (8), 0x02 the
// base frequency (32), 0x03 the spacing (16), 0x04 the transmit offset (32),
// 0x05 the access type (16).
constexpr FcFieldRun kTable231[] = {{1, 16, 0, 1}, {1, 8, 0, 1}, {1, 32, 0, 1}, {1, 16, 0, 1},
                                    {1, 32, 0, 1}, {1, 16, 0, 1}};
// 0x04 the talkgroup hint (16).
// The site events: 0x07 the affiliation refresh period (minutes, 16; 0 off),
// 0x0E the registration report's bit, 0x1B the out-of-range report applies.
constexpr FcFieldRun kTable230[] = {
    {1, 16, 0, 1}, {1, 32, 0, 1}, {1, 16, 0, 1}, {1, 1, 0, 1},  {3, 16, 0, 1}, {1, 16, 0, 1}, {1, 16, 0, 1},
    {1, 1, 0, 1},  {1, 16, 0, 1}, {2, 32, 0, 1},
    {3, 1, 0, 1},  {1, 16, 0, 1}, {2, 16, 0, 1}, {2, 1, 0, 1},  // 0x10 regroup entry, 0x11 measurement parameter, 0x12 acceptance (dBm, signed)
    {1, 16, 0, 1}, {1, 1, 0, 1},  {1, 8, 0, 1},  {1, 16, 0, 1},  // 0x17 regroup key mode, 0x18 its key
    {1, 8, 0, 1},  {1, 16, 0, 1}, {2, 1, 0, 1},  // 0x19 key group calls' key mode, 0x1A their key
    {1, 16, 0, 1},
    {1, 32, 0, 1}, {1, 16, 0, 1}, {1, 32, 0, 1}, {1, 16, 0, 1}, {1, 16, 0, 1},  // 0x1E period (s), 0x1F hysteresis (dB), 0x20 dwell (s), 0x21 roaming threshold (dBm, signed)
    {1, 16, 0, 1},
    {1, 16, 0, 1}, {1, 16, 0, 1}, {2, 1, 0, 1},  // 0x24 decode threshold, 0x25 site list key (table 0x1E8)
    {1, 8, 0, 1}, {3, 1, 0, 1},  {1, 8, 0, 1}, {3, 1, 0, 1},  // 0x28 unit call channel rule, 0x2C roaming list
    {1, 16, 0, 1}, {1, 32, 0, 1}, {1, 1, 0, 1}};  // 0x31 own system's registration option
// Table 0x1ED, the accessory settings of a network of type 6 (record = the
// network index): 0x00 follow the channel's NAC (8), 0x01 the NAC (16, 12
// bits used), 0x02 a required word (16), 0x03..0x05 not read (8), 0x06 the
// frame relay option (8), 0x07 the availability override (8), 0x08 the unit
// limit (16; 10), 0x09 the attach setting (32), 0x0A the heard-event limit
// (16; 1), 0x0B the attach hold time (16, s; 2), 0x0C the kind-4 connection
// option (8), 0x0D the remote NAC option (8). The factory codeplug has no
// network of type 6 and so no record.
constexpr FcFieldRun kTable237[] = {{1, 8, 0, 1}, {2, 16, 0, 1}, {5, 8, 0, 1}, {1, 16, 0, 1}, {1, 32, 0, 1},
                                    {2, 16, 0, 1}, {2, 8, 0, 1}};
// Table 0x1E8, the site lists: 0x00 the list key (a network's 0x1E625),
// 0x01 / 0x02 the control channel's receive / transmit frequency (Hz), 0x03
// the kind (2 the usable one), 0x04 the name's text node (table 0x149). The
// factory codeplug has no site list.
constexpr FcFieldRun kTable232[] = {{1, 16, 0, 1}, {2, 32, 0, 1}, {1, 8, 0, 1}, {1, 16, 0, 1}};
// Roaming system list: table 0x1E2, the list memberships (0x00 the list key
// (sorted), 0x01 the system record in table 0x1E3, 0x02 the class), and
// table 0x1E3, the systems (0x01 the name, 0x02 the WACN ID, 0x03 the
// System ID, 0x04..0x07 option words A..D, 0x08 the registration option).
// A network's list: its field 0x1E62C non-zero and the memberships keyed by
// its field 0x11526; 0x1E631 is the registration option of its own system.
// The factory codeplug lists no system: its one membership carries the
// key 0xFFFF of no network (every read field exists), its one system is
// blank.
constexpr FcFieldRun kTable226[] = {{1, 16, 0, 1}, {2, 8, 0, 1}};
constexpr FcFieldRun kTable227[] = {{1, 1, 0, 1}, {1, 8, 1, 16}, {1, 32, 0, 1}, {1, 16, 0, 1},
                                    {1, 32, 0, 1}, {3, 16, 0, 1}, {1, 32, 0, 1}};
// Scan lists 0x110 (list 0: the two channels): 0x02 the list type (1 a vote
// list), 0x07 / 0x08 the priority kinds, 0x0C include-selected, 0x16 / 0x17
// the fixed priority entries, 0x19 the ring head (table 0x112), 0x1C the
// resume rule, 0x20 / 0x21 the list number and zone key (sorted on 0x21,
// then 0x20). Scan timing: 0x04 the call landing hang, 0x05 the hang, 0x10..0x12
// the priority sample periods of priority kinds 2/1/0 (ms); 0x06, 0x09, 0x0A,
// 0x0E, 0x0F, 0x18 list settings; 0x1A / 0x1B the nuisance delete options.
// Vote lists: 0x13 the move-on rule, 0x14 the sample dwell (10 ms), 0x15 the
// dwell limit (s), 0x22 / 0x23 the threshold switch and level (signed, dB),
// 0x26 / 0x27 the preamble switch and its time, 0x28 sample recording, 0x33
// the alternate channel mode.
constexpr FcFieldRun kTable16[] = {{12, 16, 0, 1}, {1, 1, 0, 1}, {13, 16, 0, 1}, {2, 1, 0, 1}, {6, 16, 0, 1},
                                   {18, 16, 0, 1}};
// Scan list members 0x112 (node 0 none): 0x01 the item, 0x02 the next node,
// 0x05 the node kind (1 a nested vote list).
constexpr FcFieldRun kTable18[] = {{6, 16, 0, 1}};
// Sub-type 2 records: 0x13F 0x00..0x06 seven values; 0x140 0x01 a flag, 0x02
// the 0x13F record, 0x03 the node ring head, 0x04 the service flag, 0x05 the
// mode word, 0x06 an 8-bit value.
constexpr FcFieldRun kTable63[] = {{7, 16, 0, 1}};
constexpr FcFieldRun kTable64[] = {{2, 1, 0, 1}, {2, 16, 0, 1}, {1, 1, 0, 1}, {1, 16, 0, 1}, {1, 8, 0, 1}};
// Network profiles 0x143 (sorted on 0x00): 0x00 the key, 0x01 the profile
// flag, 0x02 the 0x148 record, 0x03 / 0x06 two flags, 0x04 the mode word,
// 0x05 an 8-bit value; 0x148 0x00..0x06 its values (0x04 8 bits).
constexpr FcFieldRun kTable67[] = {{1, 16, 0, 1}, {1, 1, 0, 1}, {1, 16, 0, 1}, {1, 1, 0, 1},
                                   {1, 16, 0, 1}, {1, 8, 0, 1}, {1, 1, 0, 1}};
// Profile key records 0x144: 0x00 / 0x01 the two keys, 0x02 a code list (8
// bits, counted; empty).
// 0x03 / 0x04 two more lists (8 bits, counted).
constexpr FcFieldRun kTable68[] = {{2, 16, 0, 1}, {3, 8, 1, 64}};
// Sub-type 4 texts 0x11B (searched in order): 0x00 / 0x01 keys A and B, 0x02
// the text node (table 0x149).
constexpr FcFieldRun kTable27[] = {{3, 16, 0, 1}};
// Network codes 0x120 (sorted on 0x00 then 0x01): 0x02 the value, 0x03 /
// 0x04 two flags (16 bits each, not 0 = set).
constexpr FcFieldRun kTable32[] = {{5, 16, 0, 1}};
// Nodes 0x149 (node 0 none): 0x00 the text (counted, at most 15), 0x01 the
// kind (2 a channel, 9 a zone-list record), 0x02 / 0x03 next / previous, 0x04
// the value. Node 1 names zone 1, the zone list's only entry (a ring of one,
// kind 9 so that zone lists show it); its value names node 2, the first of
// zone 1's channel ring of three named channel nodes (kind 2) for entries 0,
// 1 and 2; node 2, entry 0, is the power-up default.
constexpr FcFieldRun kTable73i1[] = {{1, 8, 1, 15}, {1, 8, 0, 1}, {3, 16, 0, 1}};
// Selections 0x15D: 0x00 the name node (table 0x149), 0x01 the value (5
// bits). One record naming node 0.
constexpr FcFieldRun kTable93i1[] = {{1, 16, 0, 1}, {1, 5, 0, 1}};
// Table 0x14F field 0: record 1 the node of the first zone (zone numbers
// count from it), record 43 the node the zone-list ring is entered through
// (node 0, kind 0: no ring).
constexpr FcFieldRun kTable79i1[] = {{1, 16, 0, 1}};
// Table 0x1C9 field 0 (the record network field 0x50 names), field 1 the
// list entry whose value is the first entry of the talkgroup record ring
// (node 0: no ring).
constexpr FcFieldRun kTable201[] = {{2, 16, 0, 1}};
// Unit rings 0x1CB: 0x01 a list entry whose value is the first entry of a
// network's unit ring (a network's 0x11552 names the record). Unit-service
// rings 0x1CD: 0x01 the same for a network's 0x1156B. One record each
// naming node 0: no ring.
constexpr FcFieldRun kTable203[] = {{2, 16, 0, 1}};
// Level aliases 0x14D (sorted on 0x00): 0x00 the level, 0x01 its text node.
// None.
constexpr FcFieldRun kTable77[] = {{2, 16, 0, 1}};
// In-band data: 0x145 0x0A the service mode (0..4); 0x01..0x09 not read.
// 0x0F location reporting on (1 bit, off).
// 0x00 the GPS receiver source (API type, 32 bits, 2: the radio's own
// receiver on port 2), which the test mode's port assignment also takes
// when bit 0x16 is set; 0x16 location reporting enabled (1 bit, 1): the
// radio's own receiver is in use and configured at its first data.
// 0x21 suppresses the acknowledgement of a conventional emergency alarm (8
// bits; 0x17..0x20 not read).
// Location over data: 0x02 a channel setting, 0x03 the report period (x
// 5000 ms, 0 none), 0x04 the report count, 0x09 the time word (x 5), 0x0B
// the default address text (counted, at most 8), 0x10 the channel mode, 0x11
// the poll reply delay (x 10 ms), 0x14 / 0x15 two options (1 bit).
// Slot jobs' location step: 0x0C..0x0E the location mode of kinds 0..2 (16
// bits, 2: never sends), 0x12 the minimum interval between sends (16 bits,
// seconds).
// The location protocol server: 0x22 its address (4 bytes), 0x23 its UDP
// port (16 bits, 0: no server), 0x24 the radio's local UDP port, 0x25
// answers go to each datagram's sender (1 bit).
// The $PP25 sentence transport: 0x17 the default destination (32 bits),
// 0x19 / 0x1A GGA / RMC included, 0x1B always the long form, 0x1D the UDP
// path (bits), 0x1C the format digit (8 bits), 0x1E the UDP server (counted,
// up to 4 bytes), 0x1F / 0x20 its port and the local port (16 bits); 0x21
// (bit) "D" commands accepted.
// GPS fix engine: 0x01 the receiver port's rate code on other ports (16
// bits, 3), 0x05 the silence period and 0x07 the fix loss time-out (32 bits,
// seconds: 5 and 120), 0x06 / 0x08 the event arguments of silence and fix (1
// bit, 0), 0x18 set the clock from GPS (1 bit, 1).
constexpr FcFieldRun kTable69[] = {{1, 32, 0, 1}, {4, 16, 0, 1}, {1, 32, 0, 1}, {1, 1, 0, 1},  {1, 32, 0, 1},
                                   {1, 1, 0, 1},  {2, 16, 0, 1}, {1, 8, 1, 8},  {3, 16, 0, 1},  {1, 1, 0, 1},
                                   {2, 16, 0, 1}, {1, 16, 0, 1}, {4, 1, 0, 1},  {1, 32, 0, 1}, {4, 1, 0, 1}, {1, 8, 0, 1}, {1, 1, 0, 1}, {1, 8, 1, 4}, {2, 16, 0, 1}, {1, 8, 0, 1},
                                   {1, 8, 0, 4},  {2, 16, 0, 1}, {1, 1, 0, 1}};
// Unit messages 0x1CE: 0x00 the code, 0x01 the list key (matched with network
// field 0x1156A), 0x02 the text index (16 bits each), 0x03 the action, 0x04
// the kind (0 ignored, 1 shown, 2 acted on, 3 both; 8 bits), 0x05 the unit
// category of the unit-service lists (8 bits, 0 not listed). Two records of
// kind 0 under list key 0.
constexpr FcFieldRun kTable206[] = {{3, 16, 0, 1}, {3, 8, 0, 1}};
// Inhibit command sources 0x1D1: 0x00 the list key (matched with network
// field 0x11526, 16 bits), 0x01 the source unit (32 bits). One record under
// key 0xFFFF, which no network uses.
constexpr FcFieldRun kTable209[] = {{1, 16, 0, 1}, {1, 32, 0, 1}};
// Table 0x1DD field 0: the conventional acknowledgement option (8 bits, off).
constexpr FcFieldRun kTable221[] = {{1, 8, 0, 1}};
// Table 0x91: 0x00 the power-up selection mode (0 none, 1 the entry 0x01,
// 2 the list 0x02, 3 the saved selection; 8 bits), 0x01 / 0x02 the power-up
// entry / list (16 bits), 0x03 the service flag other services ask (1 bit).
constexpr FcFieldRun kTable145[] = {{1, 8, 0, 1}, {2, 16, 0, 1}, {1, 1, 0, 1}};
// Sub-type 4 code sender words 0x192 (the record network field 0x23 names):
// 0x01..0x03 words A, B and C; 0x00 not read. Word C is also the configured
// number of the received-number inhibit and revive, 0x04 / 0x05 (1 bit) the
// inhibit / revive by that number (off).
constexpr FcFieldRun kTable146[] = {{4, 16, 0, 1}, {2, 1, 0, 1}};
// Call options 0x133 (three records, all off): 0x00 the
// option value (8 bits: 0, 1, 2), 0x01 the priority word (16), 0x02 / 0x03
// two pattern ids (16), 0x04 the presentation option of received messages
// (8 bits, 0: a message waits for its confirmation).
constexpr FcFieldRun kTable51[] = {{1, 8, 0, 1}, {3, 16, 0, 1}, {1, 8, 0, 1}};
// Alert output times 0x134 (two records, one per output): 0x00 the output
// (8 bits, 0 or 1), 0x01 the delay and 0x02 the duration (16 bits, s).
constexpr FcFieldRun kTable52[] = {{1, 8, 0, 1}, {2, 16, 0, 1}};
// Alert patterns 0x147 (ten records, none in use): 0x00 the output (8 bits),
// 0x01 the pattern id (0 none), 0x02 / 0x03 on / off time (x 10 ms), 0x04
// the repeat count, 0x05 the pause (x 10 ms) (16 bits each).
constexpr FcFieldRun kTable71i1[] = {{1, 8, 0, 1}, {5, 16, 0, 1}};
// Data links 0x151 (two records: 0 a framed link, 1 a slotted link):
// 0x00 the channel frequency (Hz), 0x01 / 0x02 the receive / transmit
// frequency words of the channel description, 0x03 its transmit parameter,
// 0x04 not read, 0x05 / 0x06 receive options, 0x07 a flag, 0x08 the type
// (0 framed, 1 slotted), 0x09 the frame length, 0x0A the mode (1: through
// the SIBT encoder and decoder), 0x0B scrambling, 0x0C / 0x0D / 0x0E three
// values passed on, 0x0F the sync word.
constexpr FcFieldRun kTable81[] = {{4, 32, 0, 1}, {4, 1, 0, 1},  {1, 8, 0, 1},  {1, 16, 0, 1}, {1, 8, 0, 1},
                                   {1, 1, 0, 1},  {2, 16, 0, 1}, {1, 1, 0, 1},  {1, 16, 0, 1}};
constexpr FcFieldRun kTable72[] = {{4, 16, 0, 1}, {1, 8, 0, 1}, {2, 16, 0, 1}};
constexpr uint32_t kNoWords[1] = {};
constexpr uint8_t kZero16[16] = {};
// Sequential tone signalling. Table 0x05 fields 0x1A / 0x1B: the channel's
// sequence and own-symbol records (table 0x1E). Table 0x15: 0x07 transmit-
// audio preparation, 0x08 hold while receiving, 0x22 single-symbol calls (1),
// 0x23 the signalling system record (table 0x1D), 0x28 the hold symbol
// count, 0x36 a setting passed on. Table 0x1D (systems, ascending 0x00
// keys): 0x00 the tone set key, 0x01 the call layout (values 0..4, at most
// 64), 0x02 the identity template (at most 49), 0x03 / 0x04 / 0x06 the
// stored sequences, flags 0x05, 0x07..0x0A; sub-type 1 networks: 0x0E the
// node ring head, 0x12 / 0x13 two flags, 0x14 a value (0x0B..0x11 16 bits).
// Table 0x1E: 0x02 a sequence.
// Table 0x1F (tone sets, ascending 0x00 keys): 0x00 key, 0x01 repeat
// symbol, 0x02 group symbol, 0x03 group flag, 0x04 / 0x05 tone lengths A
// and B (ms), 0x06 / 0x08 settings passed on, 0x07 first-tone multiplier,
// 0x09 channel-sequence tone length (ms), 0x0A the tone table (table 0x30).
// Table 0x30: 0x01 transmit frequencies (Hz), 0x02 receive values, 0x03 /
// 0x04 receive thresholds, 0x05 a receive value, 0x06 the reference level.
// Table 0x31 (call formats) 0x02..0x0A: sequences at even fields, gap
// counts at odd ones, 0x0A the status element, 0x0B (bit) the number
// carries data. Table 0x4C (call
// addresses) 0x00..0x03: sequence records. Record 0 of tables 0x31 and 0x4C
// and sequence record 0 mean none, so record 1 is the usable one.
// Table 0x1D (code entries): 0x0D (bit) data requests of every type but 1
// take data class 4.
constexpr FcFieldRun kTable29[] = {{1, 16, 0, 1}, {1, 8, 1, 64}, {1, 8, 1, 49}, {2, 8, 1, 12}, {1, 1, 0, 1},
                                   {1, 8, 1, 12}, {4, 1, 0, 1},  {2, 16, 0, 1}, {1, 1, 0, 1},
                                   {4, 16, 0, 1}, {2, 1, 0, 1},  {1, 16, 0, 1}};
constexpr FcFieldRun kTable30[] = {{2, 1, 0, 1}, {1, 8, 1, 12}};
constexpr FcFieldRun kTable31[] = {{1, 16, 0, 1}, {2, 8, 0, 1}, {1, 1, 0, 1}, {7, 16, 0, 1}};
constexpr FcFieldRun kTable48[] = {{1, 1, 0, 1}, {4, 16, 0, 16}, {2, 16, 0, 1}};
constexpr FcFieldRun kTable49[] = {{2, 1, 0, 1}, {1, 8, 1, 12}, {1, 8, 0, 1}, {1, 8, 1, 12}, {1, 8, 0, 1}, {1, 8, 1, 12},
                                   {1, 8, 0, 1}, {1, 8, 1, 12}, {1, 8, 0, 1}, {1, 8, 1, 12},
                                   // 0x0B a status flag, 0x0C the name node (table 0x149).
                                   {1, 1, 0, 1}, {1, 16, 0, 1}};
// Table 0x4C: 0x04 the name node (table 0x149).
constexpr FcFieldRun kTable76[] = {{5, 16, 0, 1}};
constexpr uint32_t kToneWords1[16] = {1000, 1100, 1200, 1300, 1400, 1500, 1600, 1700,
                                      1800, 1900, 2000, 2100, 2200, 2300, 2400, 2500};
constexpr uint32_t kToneWords2[16] = {};
constexpr uint32_t kToneWords3[16] = {};
constexpr uint32_t kToneWords4[16] = {};

// The programmable I/O lines 0x137 (one record per line): 0x00 the logical
// line (18..39), 0x01 the input's operation or the output's function, 0x02
// the direction (1 input, 2 output), 0x03 the active level or default value,
// 0x04 / 0x05 the input's arguments, 0x06 the mirrored output line (0 none),
// 0x07 the output's profile word, 0x08 the toggle type (1 bit), 0x09 a word
// kept for function 53. The factory board has no free line: its one record
// is unused (line 0, direction 0), so every field has a record to be read.
constexpr FcFieldRun kTable55[] = {{7, 16, 0, 1}, {1, 32, 0, 1}, {1, 1, 0, 1}, {1, 32, 0, 1}};
// Emergency profiles 0x135 (two records; the network's 0x24 names one):
// 0x01 the mode (1 report on 0x02), 0x02 the profile's channel, 0x03 the
// profile flag, 0x0D..0x10 the test tones (frequencies, durations),
// 0x12..0x1C the start options (0x12..0x15 kind 0: call, CP mode 15,
// channel check value, continue; 0x17..0x1A the same for kind 1; 0x1C),
// 0x20 the exit action; the other fields are read by later steps.
constexpr FcFieldRun kTable53[] = {{1, 1, 0, 1},  {1, 8, 0, 1},  {1, 16, 0, 1}, {1, 1, 0, 1},  {2, 8, 0, 1},
                                   {1, 16, 0, 1}, {2, 8, 0, 1},  {2, 16, 0, 1}, {2, 1, 0, 1},  {4, 16, 0, 1},
                                   {12, 1, 0, 1}, {1, 8, 0, 1},  {1, 1, 0, 1},  {1, 16, 0, 1}, {1, 8, 0, 1},
                                   {1, 16, 0, 1}};
// The 0x1D0 tracker's chain 0x1CF: 0x01 a node of 0x149 (16 bits), 0x02
// the value the id ring lists report.
constexpr FcFieldRun kTable207[] = {{3, 16, 0, 1}};
constexpr FcFieldRun kTable75[] = {{10, 16, 0, 1}};
// Table 0x2C: field 0 the receive audio word of DSP opcode 72.
constexpr FcFieldRun kTable44[] = {{1, 16, 0, 1}};
// Table 0x2D: the location report profiles a network's option field 0x55
// names; field 0 the profile key (8 bits; 0 none, the factory record's);
// field 1 not read (1 bit); field 2 the location mode default (16 bits, 0:
// none); field 3 the emergency report (1 bit, also asked by the emergency
// cycles); 4 the minimum time between reports (s, 32 bits); 5 reports
// without a usable fix (1 bit); 6 the periodic interval (s, 32 bits); 7 the
// periodic jitter, 8 the first report, 9 the event-0 report, 0x0A the
// fix-lost report (1 bit each); 0x0B the stationary time (s, 32 bits); 0x0C
// the altitude threshold (m) and 0x0D the heading threshold (degrees, 16
// bits each); 0x0E..0x10 carried options (8 bits); 0x11 the receiver mode
// (32 bits, + 1 the constellation); 0x12 the power-down report (1 bit); 0x13
// the second periodic interval (s, 32 bits). Every factory field is 0: no
// report source until a service asks.
constexpr FcFieldRun kTable45[] = {{1, 8, 0, 1},  {1, 1, 0, 1},  {1, 16, 0, 1}, {1, 1, 0, 1},  {1, 32, 0, 1},
                                   {1, 1, 0, 1},  {1, 32, 0, 1}, {4, 1, 0, 1},  {1, 32, 0, 1}, {2, 16, 0, 1},
                                   {3, 8, 0, 1},  {1, 32, 0, 1}, {1, 1, 0, 1},  {1, 32, 0, 1}};
// Table 0x4A: the speed points of the report profiles, sorted on field 0 the
// profile key (8 bits); field 1 the speed (16 bits, km/h, or mph when 0x1260A
// is set), field 2 the distance (16 bits, metres, or yards). No factory rows.
constexpr FcFieldRun kTable74[] = {{1, 8, 0, 1}, {2, 16, 0, 1}};
// Audio profiles and the signal monitor. Table 0x07 field 0: the zone key of
// each zone channel (16 bits, 1-based), field 1: its channel record (16 bits). Table 0x11: 0x1106..0x1108 the
// monitor thresholds of levels 2..0 (s16), 0x1109 their source (0: the
// radio's). Table 0x14 field 2: the signal hang time (ms, 32 bits). Table
// 0x15 field 4: the monitor mode (8 bits); table 0x05 field 0x13 the monitor
// level. Table 0x19 field 0x0B: the profile record of profiles 0..2. Table
// 0x3A field 1: sounds off when above 1. Table 0x3B fields 1..7: profile
// type, A sound / mode / condition, B sound / mode / condition.
// Zone-channel entries 0x107 (sorted on 0x00, then 0x04): 0x03 the alias node,
// 0x04 the channel number within the zone (0x02 not yet read).
constexpr FcFieldRun kTable7[] = {{5, 16, 0, 1}};
// Table 0x08 (zones): one record; field 3 not yet read (16 bits).
constexpr FcFieldRun kTable8[] = {{3, 1, 0, 1}, {1, 16, 0, 1}};
// Table 0x11 field 5: the network scan's sample period (ms); field 0x0A the
// trunked list change flag (a change of a kind-1 list during trunked service).
constexpr FcFieldRun kTable17[] = {{5, 1, 0, 1}, {1, 16, 0, 1}, {3, 16, 0, 1}, {1, 8, 0, 1}, {1, 1, 0, 1}};
constexpr FcFieldRun kTable20[] = {{2, 1, 0, 1}, {1, 32, 0, 1}};
// Alert slots 0x119 (three records, one per slot): 0x00 the profile tone
// (16 bits), 0x01 / 0x02 flags A and B (8), 0x03 the channel check (16; 1
// checks the channel's network), 0x04..0x08 the trigger mask value 2, the
// inhibit enable value 1, the trigger mask value 1, indicators 12 and 30 (1
// bit each), 0x09 the mode (32; 0 drives no job), 0x0A the priority (32),
// 0x0B the alert profile record (8).
constexpr FcFieldRun kTable25[] = {{1, 16, 0, 1}, {2, 8, 0, 1}, {1, 16, 0, 1}, {5, 1, 0, 1}, {2, 32, 0, 1},
                                   {1, 8, 0, 1}};
constexpr FcFieldRun kTable58[] = {{1, 1, 0, 1}, {1, 8, 0, 1}};
constexpr FcFieldRun kTable59[] = {{1, 1, 0, 1}, {7, 8, 0, 1}};
// Trunked unit records 0x1CC: 0x00 the WACN, 0x01 the System (0: the
// network's own), 0x02 the unit, 0x03 the list, 0x04 the alias text
// number. One record: unit 1 of the own system in list 1 (no network's
// alias list), no alias.
constexpr FcFieldRun kTable204[] = {{1, 32, 0, 1}, {1, 16, 0, 1}, {1, 32, 0, 1}, {2, 16, 0, 1}};
// Key list 0x1DE: 0x00 the name text number, 0x01 the key number (sorted).
// One record: key 0 without name.
constexpr FcFieldRun kTable222[] = {{2, 16, 0, 1}};
// Table 0x1DF (key settings, one record): 0x00 the key table is
// codeplug-dependent, 0x01 erase keys at an emergency, 0x02 erase keys when
// the radio is killed, 0x03 show key names (0x04 not yet read, a bit), 0x05
// the list entry whose value is the first entry of the group rings (16 bits,
// node 0: no ring), 0x06 the radio's individual RSI for key management (32 bits), 0x07
// clear the superseded keyset's keys at a changeover (16 bits, 0 keep them);
// the codeplug key: 0x08 its key id (0 none), 0x09 its storage id (16 each),
// 0x0A its bytes (up to 32), 0x0B its algorithm kind (8: 0, 1, 2). The
// factory carries no key.
constexpr FcFieldRun kTable223[] = {{5, 1, 0, 1}, {1, 16, 0, 1}, {1, 32, 0, 1}, {1, 16, 0, 1},
                                    {2, 16, 0, 1}, {1, 8, 1, 32}, {1, 8, 0, 1}};
// Network ring heads 0x1EA: 0x01 a list entry (table 0x149) whose value is
// the first entry of a network's number ring (a network's 0x11575 names the
// record; 0x00 not read). One record naming node 0: no ring.
constexpr FcFieldRun kTable234[] = {{2, 16, 0, 1}};
// Phone book 0x1EB: 0x00 the number (up to 40 characters), 0x02 the list key
// (a network's 0x11574), 0x03 the name text number (0x01 not read). One
// record in the list 0xFFFF of no network.
constexpr FcFieldRun kTable235[] = {{1, 8, 1, 40}, {1, 1, 0, 1}, {2, 16, 0, 1}};
// Trunked system records 0x1D6: 0x00 the WACN, 0x01 the group, 0x02 the
// System (0: the home system's), 0x03 the list, 0x04 the text number, 0x05
// the value, 0x06 the type. One record: group 1 of the home system in list 1,
// the trunked network's own list (0x1E602).
constexpr FcFieldRun kTable214[] = {{1, 32, 0, 1}, {6, 16, 0, 1}};
// Table 0x1D7 (timed supervision, one record): 0x00 the mode (0: not
// configured), 0x01 the alarm action, 0x02 the machines, 0x03 flag A (1 bit),
// 0x04 / 0x07 the main periods of A / B (s, 16 bits), 0x05 / 0x08 their
// pre-alert periods, 0x0A the record's any-service key, 0x0B the repeat
// period, 0x0C the retries, 0x0D the tilt angle selector, 0x0E the enable
// default (8 bits each; 0x06 and 0x09 not read).
constexpr FcFieldRun kTable215[] = {{3, 32, 0, 1}, {1, 1, 0, 1}, {1, 16, 0, 1}, {2, 8, 0, 1}, {1, 16, 0, 1}, {7, 8, 0, 1}};
// Table 0x1DA (numbers by zone and key, sorted on 0x00, then 0x03, then
// 0x01, as the lookup's narrowing needs): 0x00 the kind (0 is looked up),
// 0x01 the key (the knob position), 0x02 the number, 0x03 the zone key (16
// bits each). One record per channel of the factory zone: knob positions
// 1..3 of zone 1 are its channel numbers 1..3; positions 4..16 have no row,
// so the channel stays where it is. The knob selects only when it moves
// (mode 2): at start the power-up selection's channel stays, whatever the
// knob's position.
constexpr FcFieldRun kTable218[] = {{4, 16, 0, 1}};
// Table 0x1D2 (radio-wide trunking): 0x00 the trunking start's first
// shared-state word (16 bits), 0x03 the first-start site time-out (off),
// 0x04 the traffic channel hold may use the talkgroup's own pair (off).
constexpr FcFieldRun kTable210[] = {{1, 16, 0, 1}, {4, 1, 0, 1}};
// Table 0x1D0 (status records, two): 0x00 the value, 0x01 the key (16 bits
// each), 0x02 the alias text node (0 none). Record 0 {0, 0}, record 1 {1, 1}.
constexpr FcFieldRun kTable208[] = {{3, 16, 0, 1}};
// Table 0x0B: the notices 0..5 of the notice repeat machine, one record
// each: field 0 the announcement value (16 bits, not read here), 1 the
// continuous bit, 2 the count, 3 the seconds, 4 (16 bits each) non-zero when
// the notice may not be interrupted. The factory asks for no notice.
constexpr uint16_t kNoticeRecords = 6;
constexpr FcFieldRun kTable11Notices[] = {{1, 16, 0, 1}, {1, 1, 0, 1}, {3, 16, 0, 1}};
// Table 0x0C: the programmable action records: 0x00 the action id (16 bits),
// 0x01 enabled when 1 (8), 0x02 not read (8), 0x03 the action code, 0x04 /
// 0x05 parameters 1 / 2 (16 bits each), 0x06 the label (counted, 80
// characters and the terminator). The factory's three: ids 1..3 running the
// alert outputs' toggle (15), the power limit toggle (2) and the LED pair
// toggle (36).
constexpr FcFieldRun kTable12Actions[] = {{1, 16, 0, 1}, {2, 8, 0, 1}, {3, 16, 0, 1}, {1, 8, 1, 81}};
// Alert tones, table 0x104: 0x00 enabled (1 bit), 0x01 first segment record
// (8), 0x02 resumable (1), 0x03 tone set (8; 0 default, 1 customised), 0x04
// tone ID (8), 0x05 / 0x06 B / A flags (1), 0x07 play mode (16), 0x08
// priority (16), 0x09 segment count (8), 0x0A / 0x0B volume of level
// selection 0 / 1 (8; 6 the default), 0x0C level (8; 21 the default).
constexpr FcFieldRun kTable4[] = {{1, 1, 0, 1}, {1, 8, 0, 1}, {1, 1, 0, 1}, {2, 8, 0, 1}, {2, 1, 0, 1},
                                  {2, 16, 0, 1}, {4, 8, 0, 1}};
constexpr uint16_t kToneRecords = 10;
// Tone segments, table 0x13C: 0x00 bit pattern (16), 0x01 bit count (8),
// 0x02 / 0x04 frequency codes 0..11 (8), 0x03 bit time in ms (16).
constexpr FcFieldRun kTable60[] = {{1, 16, 0, 1}, {2, 8, 0, 1}, {1, 16, 0, 1}, {1, 8, 0, 1}};
constexpr uint16_t kSegmentRecords = 3;
// Table 0x1DC: the selector knob and toggle: 0x01 the knob's (2) and 0x02
// the toggle's (0) mode code (8 bits), 0x04 the toggle's three position
// values (16 bits, 1), 0x05 the toggle's (0: no function) and 0x06 the
// knob's (1: channel select) kind code (8 bits), 0x07 the toggle's three
// zone values (16 bits, 1), 0x08 the toggle's zone count (16 bits, 1);
// fields 0 and 3 not read (1 bit); field 9 the three announcement values of
// request kind 10 (16 bits each).
constexpr FcFieldRun kTable220[] = {{1, 1, 0, 1}, {2, 8, 0, 1}, {1, 1, 0, 1}, {1, 16, 0, 3},
                                    {2, 8, 0, 1}, {1, 16, 0, 3}, {1, 16, 0, 1}, {1, 16, 0, 3}};
constexpr uint32_t kSelectorOnes[] = {1, 1, 1};
// Table 0x1F1: 0x00 the announcement value of request kind 2 (16 bits).
constexpr FcFieldRun kTable241[] = {{1, 16, 0, 1}};
// Table 0x1F3 (Bluetooth, record 0): 0x00 the start-up mode (8 bits, 0),
// 0x01, 0x03, 0x04 flags (1 bit, 1), 0x02 a flag (1 bit, 0), 0x05 the local
// device name (counted, at most 40; empty: the built-in name), 0x06 the
// serial number added to the name (1 bit, 1).
constexpr FcFieldRun kTable243[] = {{1, 8, 0, 1}, {4, 1, 0, 1}, {1, 8, 1, 40}, {1, 1, 0, 1}};
// Announcement slots 0..14, table 0x1F4: 0x00 resumable (1), 0x01 not read,
// 0x02 / 0x03 B / A flags (1), 0x04 play mode (8), 0x05 priority (8).
constexpr FcFieldRun kTable244[] = {{4, 1, 0, 1}, {2, 8, 0, 1}};
constexpr uint16_t kAnnouncementSlots = 15;
// Bluetooth PIN table 0x1F7: 0x00 the device name (counted, at most 32),
// 0x01 its PIN (counted, at most 15). The factory's one record: "*" with
// "0000" (every device).
constexpr FcFieldRun kTable247[] = {{1, 8, 1, 32}, {1, 8, 1, 15}};
// Table 0x1F8: 0x00 / 0x01 the announcement values of request kind 8 (16).
constexpr FcFieldRun kTable248[] = {{2, 16, 0, 1}};
// Bluetooth accessory types, table 0x1FA: 0x00 / 0x01 not read, 0x02 the
// address prefix (6 characters), 0x03 the kind (16 bits; 0 default, 1 by
// prefix). The factory's one record: the default type.
constexpr FcFieldRun kTable250[] = {{2, 1, 0, 1}, {1, 8, 0, 6}, {1, 16, 0, 1}};
// Bluetooth accessory commands, table 0x1FB, sorted on 0x00: 0x00 the type
// (record index + 1, 16 bits), 0x01 not read, 0x02 0 for a press (16), 0x03
// the text (counted, at most 30), 0x04 the function code (16). The factory's
// three of the default type: "+VGS" a request (0) pressed, "AT+CKPD=200" key
// 9 (1), "-VGS" the request's release.
constexpr FcFieldRun kTable251[] = {{1, 16, 0, 1}, {1, 1, 0, 1}, {1, 16, 0, 1}, {1, 8, 1, 30}, {1, 16, 0, 1}};
// Over-the-air programming. Table 0xF5: 0x00 enabled (8 bits), 0x01 the
// entity identifier (32 bits). Table 0xF6, one record per programming
// profile: 0x00 / 0x01 not read (1 bit), 0x02 / 0x04 the server addresses A
// / B (4 bytes, a.b.c.d), 0x03 / 0x05 ports A / B (16), 0x06 / 0x08 two
// times in seconds (16), 0x07 a count (8), 0x09 registration required (1).
// The factory codeplug has OTAP off.
constexpr FcFieldRun kTable245[] = {{1, 8, 0, 1}, {1, 32, 0, 1}};
constexpr FcFieldRun kTable246[] = {{2, 1, 0, 1}, {1, 8, 0, 4},  {1, 16, 0, 1}, {1, 8, 0, 4},
                                    {2, 16, 0, 1}, {1, 8, 0, 1}, {1, 16, 0, 1}, {1, 1, 0, 1}};
constexpr uint8_t kOtapServer[4] = {10, 254, 0, 2};
// Table 0x39: the channel selector's lines, records 0..4 for bits 0..4 (8
// bits, a connector line number; 0 none). Table 0x146: the selector's 32
// positions (8 bits each): 0x00 the kind (0 none, 1 channel, 2 value),
// 0x01 the zone-channel entry or value. Table 0x3A field 0: the selector's
// user notices (1 bit). The factory selector has no line.
constexpr FcFieldRun kTable57[] = {{1, 8, 0, 1}};
constexpr FcFieldRun kTable70[] = {{2, 8, 0, 1}};
// Table 0x4E: per network code kind (0..14) the name template's text node
// (16 bits, table 0x149); the factory radio names no codes (node 0).
constexpr FcFieldRun kTable78[] = {{1, 16, 0, 1}};
// One table per line; the run count is the length of its run list.
constexpr FcTable kTables1[] = {
    Table(4, kToneRecords, kTable4, 13),
    Table(5, 3, kTable5, 48),
    Table(7, 3, kTable7, 5),
    Table(8, 1, kTable8, 4),
    Table(9, 1, kTable9, 63),
    Table(11, kNoticeRecords, kTable11Notices, 5),
    Table(12, 3, kTable12Actions, 7),
    Table(16, 1, kTable16, 52),
    Table(17, 1, kTable17, 11),
    Table(18, 9, kTable18, 6),
    Table(20, 1, kTable20, 3),
    Table(21, 3, kTable21, 123),
    Table(25, 3, kTable25, 13),
    Table(27, 1, kTable27, 3),
    Table(29, 2, kTable29, 21),
    Table(30, 2, kTable30, 3),
    Table(31, 2, kTable31, 11),
    Table(32, 1, kTable32, 5),
    Table(34, 1, kTable34, 27),
    Table(36, 2, kTable36, 10),
    Table(37, 1, kTable37, 25),
    Table(38, 1, kTable38, 46),
    Table(39, 1, kHeader, 2 + 1),
    Table(40, 2, kTable40i1, 5),
    Table(41, 0, kTable41i1, 3),
    Table(42, 0, kTable42i1, 3),
    Table(43, 0, kTable43i1, 2),
    Table(44, 1, kTable44, 5),
    Table(45, 1, kTable45, 20),
    Table(47, 2, kTable47i1, 5),
    Table(48, 2, kTable48, 7),
    Table(49, 2, kTable49, 13),
    Table(50, 4, kTable50, 1),
    Table(51, 3, kTable51, 5),
    Table(52, 2, kTable52, 3),
    Table(53, 2, kTable53, 34),
    Table(55, 1, kTable55, 10),
    Table(57, 5, kTable57, 1),
    Table(58, 1, kTable58, 2),
    Table(59, 1, kTable59, 8),
    Table(60, kSegmentRecords, kTable60, 5),
    Table(61, 4, kTable61, 1),
    Table(63, 1, kTable63, 7),
    Table(64, 1, kTable64, 7),
    Table(67, 1, kTable67, 7),
    Table(68, 1, kTable68, 5),
    Table(69, 1, kTable69, 38),
    Table(70, 32, kTable70, 2),
    Table(71, 10, kTable71i1, 6),
    Table(72, 1, kTable72, 7),
    Table(73, 5, kTable73i1, 5),
    Table(74, 0, kTable74, 3),
    Table(75, 1, kTable75, 10),
    Table(76, 2, kTable76, 5),
    Table(77, 0, kTable77, 2),
    Table(78, 15, kTable78, 1),
    Table(79, 44, kTable79i1, 1),
    Table(80, 0, kTable80i1, 5),
    Table(81, 2, kTable81, 16),
    Table(83, 1, kTable83, 2),
    Table(84, 32, kTable84, 2),
    Table(91, 0, kTable91, 1),
    Table(92, 0, kTable92, 5),
    Table(93, 1, kTable93i1, 2),
    Table(94, 5, kTable94, 3),
    Table(97, 0, kTable97i1, 10),
    Table(98, 0, kTable98i1, 2),
    Table(145, 1, kTable145, 4),
    Table(146, 1, kTable146, 6),
    Table(200, 3, kTable200, 68),
    Table(201, 1, kTable201, 2),
    Table(202, 1, kTable202, 13),
    Table(203, 1, kTable203, 2),
    Table(204, 1, kTable204, 5),
    Table(205, 1, kTable203, 2),
    Table(206, 2, kTable206, 6),
    Table(207, 1, kTable207, 3),
    Table(208, 2, kTable208, 3),
    Table(209, 1, kTable209, 2),
    Table(210, 1, kTable210, 5),
    Table(214, 1, kTable214, 7),
    Table(215, 1, kTable215, 15),
    Table(218, 3, kTable218, 4),
    Table(220, 1, kTable220, 10),
    Table(221, 1, kTable221, 1),
    Table(222, 1, kTable222, 2),
    Table(223, 1, kTable223, 12),
    Table(226, 1, kTable226, 3),
    Table(227, 1, kTable227, 9),
    Table(229, 3, kTable229, 2),
    Table(230, 3, kTable230, 51),
    Table(231, 1, kTable231, 6),
    Table(232, 0, kTable232, 5),
    Table(233, 1, kTable233, 12),
    Table(234, 1, kTable234, 2),
    Table(235, 1, kTable235, 4),
    Table(236, 1, kTable236, 13),
    Table(237, 0, kTable237, 14),
    Table(241, 2, kTable241, 1),
    Table(243, 1, kTable243, 7),
    Table(244, kAnnouncementSlots, kTable244, 6),
    Table(245, 1, kTable245, 2),
    Table(246, 1, kTable246, 10),
    Table(247, 1, kTable247, 2),
    Table(248, 1, kTable248, 2),
    Table(250, 1, kTable250, 4),
    Table(251, 3, kTable251, 5),
};
constexpr uint32_t kPersonality[1] = {2};
constexpr uint32_t kKind10Values[3] = {0, 0, 0};
constexpr uint8_t kLocationServer[4] = {10, 0, 0, 1};
constexpr FcValue kValues1[] = {
    {0x1220A, 0, 0, nullptr, nullptr, 1, kPersonality},
    // The unit-to-unit services: no message of list key 0 acts, no inhibit
    // source is listed, no conventional acknowledgement, the alarm's
    // acknowledgement not suppressed; every network answers call alerts and
    // radio checks (unwritten: on) but accepts no inhibit or uninhibit command
    // and checks the commanding unit against the (empty) source list.
    {0x1CE00, 0, 0, nullptr, nullptr, 0},      {0x1CE01, 0, 0, nullptr, nullptr, 0},
    // Table 0x1DA: {kind 0, key p, number p, zone 1} for p = 1..3.
    {0x1DA00, 0, 0, nullptr, nullptr, 0},      {0x1DA01, 0, 1, nullptr, nullptr, 0},
    {0x1DA02, 0, 1, nullptr, nullptr, 0},      {0x1DA03, 0, 1, nullptr, nullptr, 0},
    {0x1DA00, 1, 0, nullptr, nullptr, 0},      {0x1DA01, 1, 2, nullptr, nullptr, 0},
    {0x1DA02, 1, 2, nullptr, nullptr, 0},      {0x1DA03, 1, 1, nullptr, nullptr, 0},
    {0x1DA00, 2, 0, nullptr, nullptr, 0},      {0x1DA01, 2, 3, nullptr, nullptr, 0},
    {0x1DA02, 2, 3, nullptr, nullptr, 0},      {0x1DA03, 2, 1, nullptr, nullptr, 0},
    {0x1CE02, 0, 0, nullptr, nullptr, 0},      {0x1CE03, 0, 0, nullptr, nullptr, 0},
    {0x1CE04, 0, 0, nullptr, nullptr, 0},      {0x1CE00, 1, 0, nullptr, nullptr, 0},
    {0x1CE01, 1, 0, nullptr, nullptr, 0},      {0x1CE02, 1, 0, nullptr, nullptr, 0},
    {0x1CE03, 1, 0, nullptr, nullptr, 0},      {0x1CE04, 1, 0, nullptr, nullptr, 0},
    {0x1D100, 0, 0xFFFF, nullptr, nullptr, 0}, {0x1D101, 0, 0, nullptr, nullptr, 0},
    {0x1DD00, 0, 0, nullptr, nullptr, 0},      {0x14521, 0, 0, nullptr, nullptr, 0},
    // Location over data: ten reports a cycle, time word 500, the default
    // address; every channel sends its data on the selected channel.
    {0x14504, 0, 10, nullptr, nullptr, 0},     {0x14509, 0, 100, nullptr, nullptr, 0},
    {0x14501, 0, 3, nullptr, nullptr, 0},      {0x14505, 0, 5, nullptr, nullptr, 0},
    {0x14506, 0, 0, nullptr, nullptr, 0},      {0x14507, 0, 120, nullptr, nullptr, 0},
    {0x14508, 0, 0, nullptr, nullptr, 0},      {0x14518, 0, 1, nullptr, nullptr, 0},
    // The $PP25 transport: every unit (0x14517), GGA and RMC in, the short
    // form, format digit 1, SAP 48 (0x1451D clear); its UDP server (none:
    // 172.16.0.0) at port 4002 from local port 4003.
    {0x14517, 0, 0xFFFFFF, nullptr, nullptr, 0}, {0x14519, 0, 1, nullptr, nullptr, 0},
    {0x1451A, 0, 1, nullptr, nullptr, 0},      {0x1451C, 0, 1, nullptr, nullptr, 0},
    {0x1451E, 0, 0, "", nullptr, 0},           {0x1451F, 0, 4002, nullptr, nullptr, 0},
    {0x14520, 0, 4003, nullptr, nullptr, 0},
    {0x1450B, 0, 0, "00000000", nullptr, 0},   {0x1052E, 0, 1, nullptr, nullptr, 0},
    {0x1052E, 1, 1, nullptr, nullptr, 0},      {0x1052E, 2, 1, nullptr, nullptr, 0},
    {0x1052F, 0, 0, nullptr, nullptr, 0},      {0x1052F, 1, 0, nullptr, nullptr, 0},
    {0x1052F, 2, 0, nullptr, nullptr, 0},      {0x14502, 0, 0, nullptr, nullptr, 0},
    {0x14503, 0, 0, nullptr, nullptr, 0},      {0x14510, 0, 0, nullptr, nullptr, 0},
    {0x14511, 0, 0, nullptr, nullptr, 0},      {0x14514, 0, 0, nullptr, nullptr, 0},
    {0x14515, 0, 0, nullptr, nullptr, 0},      {0x1093E, 0, 0, nullptr, nullptr, 0},
    // No location mode default in the location profile.
    {0x12D02, 0, 0, nullptr, nullptr, 0},
    {0x1155D, 0, 0, nullptr, nullptr, 0},      {0x1155E, 0, 0, nullptr, nullptr, 0},
    {0x1155D, 1, 0, nullptr, nullptr, 0},      {0x1155E, 1, 0, nullptr, nullptr, 0},
    {0x1155D, 2, 0, nullptr, nullptr, 0},      {0x1155E, 2, 0, nullptr, nullptr, 0},
    {0x1C830, 0, 0, nullptr, nullptr, 0},      {0x1C831, 0, 0, nullptr, nullptr, 0},
    {0x1C830, 1, 0, nullptr, nullptr, 0},      {0x1C831, 1, 0, nullptr, nullptr, 0},
    {0x1C830, 2, 0, nullptr, nullptr, 0},      {0x1C831, 2, 0, nullptr, nullptr, 0},
    // The IP bearer over SNDCP of every network: a dynamic address, SNDCP
    // version 2, a 10 s guard time, no NAT, a queue of 4 packets living 10 s,
    // no programming over the air.
    {0x1C82B, 0, 1, nullptr, nullptr, 0},      {0x1C82C, 0, 0, nullptr, kAnyAddress, 4},
    {0x1C82D, 0, 1, nullptr, nullptr, 0},      {0x1C82E, 0, 10, nullptr, nullptr, 0},
    {0x1C835, 0, 0, nullptr, nullptr, 0},      {0x1C837, 0, 10, nullptr, nullptr, 0},
    {0x1C838, 0, 4, nullptr, nullptr, 0},      {0x11561, 0, 0, nullptr, nullptr, 0},
    {0x11562, 0, 0, nullptr, nullptr, 0},
    {0x1C82B, 1, 1, nullptr, nullptr, 0},      {0x1C82C, 1, 0, nullptr, kAnyAddress, 4},
    {0x1C82D, 1, 1, nullptr, nullptr, 0},      {0x1C82E, 1, 10, nullptr, nullptr, 0},
    {0x1C835, 1, 0, nullptr, nullptr, 0},      {0x1C837, 1, 10, nullptr, nullptr, 0},
    {0x1C838, 1, 4, nullptr, nullptr, 0},      {0x11561, 1, 0, nullptr, nullptr, 0},
    {0x11562, 1, 0, nullptr, nullptr, 0},
    {0x1C82B, 2, 1, nullptr, nullptr, 0},      {0x1C82C, 2, 0, nullptr, kAnyAddress, 4},
    {0x1C82D, 2, 1, nullptr, nullptr, 0},      {0x1C82E, 2, 10, nullptr, nullptr, 0},
    {0x1C835, 2, 0, nullptr, nullptr, 0},      {0x1C837, 2, 10, nullptr, nullptr, 0},
    {0x1C838, 2, 4, nullptr, nullptr, 0},      {0x11561, 2, 0, nullptr, nullptr, 0},
    {0x11562, 2, 0, nullptr, nullptr, 0},
    // The IP bearer over conventional packet data resolves link ids (1 bit,
    // 0: address resolution on) on every network.
    {0x1C83B, 0, 0, nullptr, nullptr, 0},      {0x1C83B, 1, 0, nullptr, nullptr, 0},
    {0x1C83B, 2, 0, nullptr, nullptr, 0},
    // The location protocol: server 10.0.0.1 on no port (the protocol stays
    // idle until one is set), local port 4001, answers to the server.
    {0x14522, 0, 0, nullptr, kLocationServer, 4}, {0x14523, 0, 0, nullptr, nullptr, 0},
    {0x14524, 0, 4001, nullptr, nullptr, 0},      {0x14525, 0, 0, nullptr, nullptr, 0},
    {0x1C811, 0, 1, nullptr, nullptr, 0},      {0x1C811, 1, 1, nullptr, nullptr, 0},
    {0x1C811, 2, 1, nullptr, nullptr, 0},      {0x1156A, 0, 0, nullptr, nullptr, 0},
    {0x1156A, 1, 0, nullptr, nullptr, 0},      {0x1156A, 2, 0, nullptr, nullptr, 0},
    // The radio unit monitor: commands answered on every network, 10 s per
    // multiplier step, a clear monitor allowed.
    {0x1155A, 0, 1, nullptr, nullptr, 0},      {0x1155B, 0, 10, nullptr, nullptr, 0},
    {0x11579, 0, 0, nullptr, nullptr, 0},      {0x1155A, 1, 1, nullptr, nullptr, 0},
    {0x1155B, 1, 10, nullptr, nullptr, 0},     {0x11579, 1, 0, nullptr, nullptr, 0},
    {0x1155A, 2, 1, nullptr, nullptr, 0},      {0x1155B, 2, 10, nullptr, nullptr, 0},
    {0x11579, 2, 0, nullptr, nullptr, 0},
    // Texts over packet data allowed on every network (1 bit).
    {0x1156F, 0, 1, nullptr, nullptr, 0},      {0x1156F, 1, 1, nullptr, nullptr, 0},
    {0x1156F, 2, 1, nullptr, nullptr, 0},
    // The selected talkgroup and talker alias fields of the three networks:
    // no unit call key, no alias sent, no talkgroup hint.
    {0x1C80A, 0, 0, nullptr, nullptr, 0},  {0x1C822, 0, 0, nullptr, nullptr, 0},
    {0x1C83C, 0, 0, "", nullptr, 0},       {0x1C83D, 0, 0, nullptr, nullptr, 0},
    {0x1E604, 0, 0, nullptr, nullptr, 0},
    {0x1C80A, 1, 0, nullptr, nullptr, 0},  {0x1C822, 1, 0, nullptr, nullptr, 0},
    {0x1C83C, 1, 0, "", nullptr, 0},       {0x1C83D, 1, 0, nullptr, nullptr, 0},
    {0x1E604, 1, 0, nullptr, nullptr, 0},
    {0x1C80A, 2, 0, nullptr, nullptr, 0},  {0x1C822, 2, 0, nullptr, nullptr, 0},
    {0x1C83C, 2, 0, "", nullptr, 0},       {0x1C83D, 2, 0, nullptr, nullptr, 0},
    {0x1E604, 2, 0, nullptr, nullptr, 0},
    // Key group calls carry no key choice of their own on any network.
    {0x1E619, 0, 0, nullptr, nullptr, 0},  {0x1E61A, 0, 0, nullptr, nullptr, 0},
    {0x1E619, 1, 0, nullptr, nullptr, 0},  {0x1E61A, 1, 0, nullptr, nullptr, 0},
    {0x1E619, 2, 0, nullptr, nullptr, 0},  {0x1E61A, 2, 0, nullptr, nullptr, 0},
    // The alias text numbers of the factory talkgroup and unit records: none.
    {0x1CA04, 0, 0, nullptr, nullptr, 0},   {0x1CC04, 0, 0, nullptr, nullptr, 0},
    // Table 0x1DE: key 0 without name.
    {0x1DE00, 0, 0, nullptr, nullptr, 0},   {0x1DE01, 0, 0, nullptr, nullptr, 0},
    // The talkgroup encryption state: every network clear without an
    // alternate key setting, the factory talkgroup clear; key names shown, no
    // key erased by an emergency or a kill, no codeplug key.
    {0x1C80B, 0, 0, nullptr, nullptr, 0}, {0x1C80C, 0, 0, nullptr, nullptr, 0}, {0x1C80D, 0, 0, nullptr, nullptr, 0},
    {0x1C81C, 0, 0, nullptr, nullptr, 0}, {0x1C81D, 0, 0, nullptr, nullptr, 0}, {0x1C81E, 0, 0, nullptr, nullptr, 0},
    {0x1C81F, 0, 0, nullptr, nullptr, 0}, {0x1C820, 0, 0, nullptr, nullptr, 0}, {0x1C821, 0, 0, nullptr, nullptr, 0},
    {0x1C833, 0, 0, nullptr, nullptr, 0}, {0x1C836, 0, 0, nullptr, nullptr, 0}, {0x1C83F, 0, 0, nullptr, nullptr, 0},
    {0x1E617, 0, 0, nullptr, nullptr, 0}, {0x1E618, 0, 0, nullptr, nullptr, 0},
    {0x1C80B, 1, 0, nullptr, nullptr, 0}, {0x1C80C, 1, 0, nullptr, nullptr, 0}, {0x1C80D, 1, 0, nullptr, nullptr, 0},
    {0x1C81C, 1, 0, nullptr, nullptr, 0}, {0x1C81D, 1, 0, nullptr, nullptr, 0}, {0x1C81E, 1, 0, nullptr, nullptr, 0},
    {0x1C81F, 1, 0, nullptr, nullptr, 0}, {0x1C820, 1, 0, nullptr, nullptr, 0}, {0x1C821, 1, 0, nullptr, nullptr, 0},
    {0x1C833, 1, 0, nullptr, nullptr, 0}, {0x1C836, 1, 0, nullptr, nullptr, 0}, {0x1C83F, 1, 0, nullptr, nullptr, 0},
    {0x1E617, 1, 0, nullptr, nullptr, 0}, {0x1E618, 1, 0, nullptr, nullptr, 0},
    {0x1C80B, 2, 0, nullptr, nullptr, 0}, {0x1C80C, 2, 0, nullptr, nullptr, 0}, {0x1C80D, 2, 0, nullptr, nullptr, 0},
    {0x1C81C, 2, 0, nullptr, nullptr, 0}, {0x1C81D, 2, 0, nullptr, nullptr, 0}, {0x1C81E, 2, 0, nullptr, nullptr, 0},
    {0x1C81F, 2, 0, nullptr, nullptr, 0}, {0x1C820, 2, 0, nullptr, nullptr, 0}, {0x1C821, 2, 0, nullptr, nullptr, 0},
    {0x1C833, 2, 0, nullptr, nullptr, 0}, {0x1C836, 2, 0, nullptr, nullptr, 0}, {0x1C83F, 2, 0, nullptr, nullptr, 0},
    {0x1E617, 2, 0, nullptr, nullptr, 0}, {0x1E618, 2, 0, nullptr, nullptr, 0},
    {0x1CA05, 0, 0, nullptr, nullptr, 0}, {0x1CA06, 0, 0, nullptr, nullptr, 0}, {0x1CA07, 0, 0, nullptr, nullptr, 0},
    {0x1DF00, 0, 0, nullptr, nullptr, 0}, {0x1DF01, 0, 0, nullptr, nullptr, 0}, {0x1DF02, 0, 0, nullptr, nullptr, 0},
    {0x1DF03, 0, 1, nullptr, nullptr, 0}, {0x1DF04, 0, 0, nullptr, nullptr, 0}, {0x1DF05, 0, 0, nullptr, nullptr, 0},
    {0x1DF06, 0, 7654321, nullptr, nullptr, 0}, {0x1DF07, 0, 0, nullptr, nullptr, 0}, {0x1DF08, 0, 0, nullptr, nullptr, 0},
    {0x1DF09, 0, 0, nullptr, nullptr, 0}, {0x1DF0A, 0, 0, "", nullptr, 0},      {0x1DF0B, 0, 0, nullptr, nullptr, 0},
    // Table 0x1EB: the factory phone book record belongs to no network.
    {0x1EB00, 0, 0, "", nullptr, 0},         {0x1EB02, 0, 0xFFFF, nullptr, nullptr, 0},
    {0x1EB03, 0, 0, nullptr, nullptr, 0},
    // Table 0x1D0.
    {0x1D000, 0, 0, nullptr, nullptr, 0},      {0x1D001, 0, 0, nullptr, nullptr, 0},
    {0x1D000, 1, 1, nullptr, nullptr, 0},      {0x1D001, 1, 1, nullptr, nullptr, 0},
    {0x10910, 0, 12, nullptr, nullptr, 0},     {0x14500, 0, 2, nullptr, nullptr, 0},
    {0x1EC00, 0, 12, nullptr, nullptr, 0},
    // An unwritten field reads all ones: the start-up's switches are written
    // off (inhibit start element 0, service flag, test GPS port, serial
    // command and data port enables, stack option, transmit limit).
    {0x12213, 0, 0, nullptr, nullptr, 0},      {0x19103, 0, 0, nullptr, nullptr, 0},
    // GPS enabled (the fix engine) and the accessory connection enable: off.
    {0x12211, 0, 0, nullptr, nullptr, 0},
    {0x12215, 0, 0, nullptr, nullptr, 0},
    // The power-up selection: no mode, entry 0, list 0; each entry's
    // affiliation array 0x27 holds 1.
    {0x19100, 0, 0, nullptr, nullptr, 0},      {0x19101, 0, 0, nullptr, nullptr, 0},
    {0x19102, 0, 0, nullptr, nullptr, 0},      {0x10527, 0, 1, nullptr, nullptr, 0},
    {0x10527, 1, 1, nullptr, nullptr, 0},
    {0x14516, 0, 1, nullptr, nullptr, 0},      {0x10922, 0, 0, nullptr, nullptr, 0},
    {0x1450F, 0, 0, nullptr, nullptr, 0},      {0x12D03, 0, 0, nullptr, nullptr, 0},
    {0x1EC02, 0, 0, nullptr, nullptr, 0},      {0x1EC08, 0, 0, nullptr, nullptr, 0},
    {0x1EC06, 0, 0, nullptr, nullptr, 0},      {0x1EC07, 0, 0, nullptr, nullptr, 0},
    {0x12608, 0, 0, nullptr, nullptr, 0},      {0x1260A, 0, 0, nullptr, nullptr, 0},
    {0x12D00, 0, 0, nullptr, nullptr, 0},      {0x12D04, 0, 0, nullptr, nullptr, 0},
    {0x12D05, 0, 0, nullptr, nullptr, 0},      {0x12D06, 0, 0, nullptr, nullptr, 0},
    {0x12D07, 0, 0, nullptr, nullptr, 0},      {0x12D08, 0, 0, nullptr, nullptr, 0},
    {0x12D09, 0, 0, nullptr, nullptr, 0},      {0x12D0A, 0, 0, nullptr, nullptr, 0},
    {0x12D0B, 0, 0, nullptr, nullptr, 0},      {0x12D0C, 0, 0, nullptr, nullptr, 0},
    {0x12D0D, 0, 0, nullptr, nullptr, 0},      {0x12D0E, 0, 0, nullptr, nullptr, 0},
    {0x12D0F, 0, 0, nullptr, nullptr, 0},      {0x12D10, 0, 0, nullptr, nullptr, 0},
    {0x12D11, 0, 0, nullptr, nullptr, 0},      {0x12D12, 0, 0, nullptr, nullptr, 0},
    {0x12D13, 0, 0, nullptr, nullptr, 0},
    {0x10521, 0, 0, nullptr, nullptr, 0},      {0x11524, 0, 0, nullptr, nullptr, 0},
    {0x11538, 0, 0, nullptr, nullptr, 0},      {0x11539, 0, 10000, nullptr, nullptr, 0},
    {0x13503, 0, 0, nullptr, nullptr, 0},
    {0x1350D, 0, 10000, nullptr, nullptr, 0},  {0x1350E, 0, 12000, nullptr, nullptr, 0},
    {0x1350F, 0, 150, nullptr, nullptr, 0},    {0x13510, 0, 150, nullptr, nullptr, 0},
    {0x14B00, 0, 1, nullptr, nullptr, 0},      {0x14B01, 0, 10000, nullptr, nullptr, 0},
    {0x14B02, 0, 9900, nullptr, nullptr, 0},   {0x14B03, 0, 10100, nullptr, nullptr, 0},
    {0x14B04, 0, 1000, nullptr, nullptr, 0},   {0x14B05, 0, 0, nullptr, nullptr, 0},
    {0x14B06, 0, 500, nullptr, nullptr, 0},    {0x14B07, 0, 40, nullptr, nullptr, 0},
    {0x14B08, 0, 2, nullptr, nullptr, 0},      {0x14B09, 0, 300, nullptr, nullptr, 0},
    {0x12700, 0, 0x0164, nullptr, nullptr, 0}, {0x12701, 0, 0, kMainName, nullptr, 0},
    {0x12702, 0, 0, nullptr, kGuidMain, 16},   {0x12200, 0, 1, nullptr, nullptr, 0},
    {0x12203, 0, 5, nullptr, nullptr, 0},
    {0x12219, 0, 0, "", nullptr, 0},           {0x1260E, 0, 0, nullptr, nullptr, 0},
    {0x1261F, 0, 0, nullptr, nullptr, 0},      {0x15E00, 0, 5, nullptr, nullptr, 0},
    {0x10933, 0, 0, nullptr, nullptr, 0},      {0x10934, 0, 0, nullptr, nullptr, 0},
    {0x10935, 0, 5, nullptr, nullptr, 0},      {0x10936, 0, 1, nullptr, nullptr, 0},
    {0x10937, 0, 1, nullptr, nullptr, 0},      {0x10938, 0, 1, nullptr, nullptr, 0},
    {0x10939, 0, 1, nullptr, nullptr, 0},      {0x1093A, 0, 1, nullptr, nullptr, 0},
    {0x12616, 0, 0, nullptr, nullptr, 0},      {0x12618, 0, 60, nullptr, nullptr, 0},
    {0x12619, 0, 0, nullptr, nullptr, 0},      {0x1261A, 0, 0, nullptr, nullptr, 0},
    {0x1261B, 0, 50, nullptr, nullptr, 0},
    // The tracked units: watch list size and index limits, the minimum age
    // (s) of a unit's text for showing.
    {0x12611, 0, 10, nullptr, nullptr, 0},     {0x12612, 0, 10, nullptr, nullptr, 0},
    {0x12613, 0, 0, nullptr, nullptr, 0},
    {0x1261C, 0, 0, nullptr, nullptr, 0},      {0x1261D, 0, 0, nullptr, nullptr, 0},
    {0x15E01, 0, 2, nullptr, nullptr, 0},      {0x15E02, 0, 4000, nullptr, nullptr, 0},
    {0x15E00, 1, 6, nullptr, nullptr, 0},      {0x15E01, 1, 2, nullptr, nullptr, 0},
    {0x15E02, 1, 4001, nullptr, nullptr, 0},   {0x15E00, 2, 7, nullptr, nullptr, 0},
    {0x15E01, 2, 2, nullptr, nullptr, 0},      {0x15E02, 2, 4002, nullptr, nullptr, 0},
    {0x15E00, 3, 8, nullptr, nullptr, 0},      {0x15E01, 3, 2, nullptr, nullptr, 0},
    {0x15E02, 3, 4003, nullptr, nullptr, 0},   {0x15E00, 4, 9, nullptr, nullptr, 0},
    {0x15E01, 4, 2, nullptr, nullptr, 0},      {0x15E02, 4, 4004, nullptr, nullptr, 0},
    {0x1EC03, 0, 0, nullptr, kAnyAddress, 4},
    {0x1EC01, 0, 5, nullptr, nullptr, 0},      {0x1EC04, 0, 0, nullptr, kDataPortPeer, 4},
    {0x1EC05, 0, 0, nullptr, nullptr, 0},      {0x1EC09, 0, 0, nullptr, nullptr, 0},
    // The key management configuration record, and every network's index of it.
    {0x1E900, 0, 0, nullptr, nullptr, 0},      {0x1E901, 0, 0, nullptr, nullptr, 0},
    {0x1E902, 0, 0, nullptr, nullptr, 0},      {0x1E903, 0, 15, nullptr, nullptr, 0},
    {0x1E904, 0, 0, nullptr, nullptr, 0},      {0x1E905, 0, 0, nullptr, kAnyAddress, 4},
    {0x1E906, 0, 49165, nullptr, nullptr, 0},  {0x1E907, 0, 49165, nullptr, nullptr, 0},
    {0x1E908, 0, 0, nullptr, nullptr, 0},      {0x1E909, 0, 0, nullptr, nullptr, 0},
    {0x1E90A, 0, 3, nullptr, nullptr, 0},      {0x1E90B, 0, 2, nullptr, nullptr, 0},
    {0x1C826, 0, 0, nullptr, nullptr, 0},      {0x1C826, 1, 0, nullptr, nullptr, 0},
    {0x1C826, 2, 0, nullptr, nullptr, 0},
    {0x1EC0A, 0, 0, nullptr, nullptr, 0},      {0x1EC0B, 0, 0, nullptr, nullptr, 0},
    {0x12C00, 0, 2850, nullptr, nullptr, 0},
    {0x13B01, 0, 1, nullptr, nullptr, 0},
    {0x13B02, 0, 0, nullptr, nullptr, 0},
    {0x13B03, 0, 0, nullptr, nullptr, 0},
    {0x13B04, 0, 0, nullptr, nullptr, 0},
    {0x13B05, 0, 0, nullptr, nullptr, 0},
    {0x13B06, 0, 0, nullptr, nullptr, 0},
    {0x13B07, 0, 0, nullptr, nullptr, 0},
    {0x13A01, 0, 0, nullptr, nullptr, 0},
    {0x13700, 0, 0, nullptr, nullptr, 0},
    {0x13702, 0, 0, nullptr, nullptr, 0},
    {0x1190B, 0, 0, nullptr, nullptr, 0},
    {0x1190B, 1, 0, nullptr, nullptr, 0},
    {0x1190B, 2, 0, nullptr, nullptr, 0},
    // The alert slots: no tone, no flags, the channel's network checked, no
    // trigger or inhibit enabled beyond the fixed ones, no indicators; mode 1
    // (each slot drives its job: the slots are the push-to-talk sources 0 the
    // radio's key, 1 the device API, 2 Bluetooth) with priorities 3, 2, 1, so
    // the radio's own key wins; no alert mode timeout.
    {0x11900, 0, 0, nullptr, nullptr, 0}, {0x11900, 1, 0, nullptr, nullptr, 0}, {0x11900, 2, 0, nullptr, nullptr, 0},
    {0x11901, 0, 0, nullptr, nullptr, 0}, {0x11901, 1, 0, nullptr, nullptr, 0}, {0x11901, 2, 0, nullptr, nullptr, 0},
    {0x11902, 0, 0, nullptr, nullptr, 0}, {0x11902, 1, 0, nullptr, nullptr, 0}, {0x11902, 2, 0, nullptr, nullptr, 0},
    {0x11903, 0, 1, nullptr, nullptr, 0}, {0x11903, 1, 1, nullptr, nullptr, 0}, {0x11903, 2, 1, nullptr, nullptr, 0},
    {0x11904, 0, 0, nullptr, nullptr, 0}, {0x11904, 1, 0, nullptr, nullptr, 0}, {0x11904, 2, 0, nullptr, nullptr, 0},
    {0x11905, 0, 0, nullptr, nullptr, 0}, {0x11905, 1, 0, nullptr, nullptr, 0}, {0x11905, 2, 0, nullptr, nullptr, 0},
    {0x11906, 0, 0, nullptr, nullptr, 0}, {0x11906, 1, 0, nullptr, nullptr, 0}, {0x11906, 2, 0, nullptr, nullptr, 0},
    {0x11907, 0, 0, nullptr, nullptr, 0}, {0x11907, 1, 0, nullptr, nullptr, 0}, {0x11907, 2, 0, nullptr, nullptr, 0},
    {0x11908, 0, 0, nullptr, nullptr, 0}, {0x11908, 1, 0, nullptr, nullptr, 0}, {0x11908, 2, 0, nullptr, nullptr, 0},
    {0x11909, 0, 1, nullptr, nullptr, 0}, {0x11909, 1, 1, nullptr, nullptr, 0}, {0x11909, 2, 1, nullptr, nullptr, 0},
    {0x1190A, 0, 3, nullptr, nullptr, 0}, {0x1190A, 1, 2, nullptr, nullptr, 0}, {0x1190A, 2, 1, nullptr, nullptr, 0},
    {0x12201, 0, 0, nullptr, nullptr, 0},
    {0x12202, 0, 32, nullptr, nullptr, 0},
    {0x12206, 0, 0, nullptr, nullptr, 0},
    {0x12207, 0, 1, nullptr, nullptr, 0},
    {0x12209, 0, 3, nullptr, nullptr, 0},
    {0x12210, 0, 0, nullptr, nullptr, 0},
    {0x1221A, 0, 0, nullptr, nullptr, 0},
    {0x12620, 0, 0, nullptr, nullptr, 0},
    {0x12621, 0, 0, nullptr, nullptr, 0},
    {0x12622, 0, 0, nullptr, nullptr, 0},
    {0x12624, 0, 0, nullptr, nullptr, 0},
    {0x12625, 0, 10, nullptr, nullptr, 0},
    {0x1262D, 0, 0, nullptr, nullptr, 0},
    {0x1CA08, 0, 0, nullptr, nullptr, 0},
    {0x1CA09, 0, 0, nullptr, nullptr, 0},
    {0x1E607, 0, 0, nullptr, nullptr, 0},   {0x1E607, 1, 0, nullptr, nullptr, 0},   {0x1E607, 2, 0, nullptr, nullptr, 0},
    {0x1E60E, 0, 0, nullptr, nullptr, 0},   {0x1E60E, 1, 0, nullptr, nullptr, 0},   {0x1E60E, 2, 0, nullptr, nullptr, 0},
    {0x1E61B, 0, 0, nullptr, nullptr, 0},   {0x1E61B, 1, 0, nullptr, nullptr, 0},   {0x1E61B, 2, 0, nullptr, nullptr, 0},
    {0x11402, 0, 0, nullptr, nullptr, 0},
    {0x11106, 0, 0, nullptr, nullptr, 0},
    {0x11107, 0, 0, nullptr, nullptr, 0},
    {0x11108, 0, 0, nullptr, nullptr, 0},
    {0x11109, 0, 0, nullptr, nullptr, 0},
    {0x11504, 0, 0, nullptr, nullptr, 0},
    {0x10513, 0, 0, nullptr, nullptr, 0},
    // Received message options of the three networks, all off: no answer
    // asked (0x1150E), no configured-number rule (0x11511, 0x11512), no
    // automatic status transfer on a shown message (0x11514..0x11517), no
    // status event or one-shot end for a class-4 message (0x11518, 0x11519).
    {0x1150E, 0, 0, nullptr, nullptr, 0},
    {0x11511, 0, 0, nullptr, nullptr, 0},
    {0x11512, 0, 0, nullptr, nullptr, 0},
    {0x11514, 0, 0, nullptr, nullptr, 0},
    {0x11515, 0, 0, nullptr, nullptr, 0},
    {0x11516, 0, 0, nullptr, nullptr, 0},
    {0x11517, 0, 0, nullptr, nullptr, 0},
    {0x11518, 0, 0, nullptr, nullptr, 0},
    {0x11519, 0, 0, nullptr, nullptr, 0},
    {0x1150E, 1, 0, nullptr, nullptr, 0},
    {0x11511, 1, 0, nullptr, nullptr, 0},
    {0x11512, 1, 0, nullptr, nullptr, 0},
    {0x11514, 1, 0, nullptr, nullptr, 0},
    {0x11515, 1, 0, nullptr, nullptr, 0},
    {0x11516, 1, 0, nullptr, nullptr, 0},
    {0x11517, 1, 0, nullptr, nullptr, 0},
    {0x11518, 1, 0, nullptr, nullptr, 0},
    {0x11519, 1, 0, nullptr, nullptr, 0},
    {0x1150E, 2, 0, nullptr, nullptr, 0},
    {0x11511, 2, 0, nullptr, nullptr, 0},
    {0x11512, 2, 0, nullptr, nullptr, 0},
    {0x11514, 2, 0, nullptr, nullptr, 0},
    {0x11515, 2, 0, nullptr, nullptr, 0},
    {0x11516, 2, 0, nullptr, nullptr, 0},
    {0x11517, 2, 0, nullptr, nullptr, 0},
    {0x11518, 2, 0, nullptr, nullptr, 0},
    {0x11519, 2, 0, nullptr, nullptr, 0},
    // The inhibit and revive by received number (0x19204, 0x19205), off.
    {0x19204, 0, 0, nullptr, nullptr, 0},
    {0x19205, 0, 0, nullptr, nullptr, 0},
    // Received messages of kinds 1 and 6 are accepted on the three channels
    // (0x1050C delivery 1 answer mode 1, 0x1050D answer mode 2, 0x1050E
    // delivery 2).
    {0x1050C, 0, 1, nullptr, nullptr, 0},
    {0x1050D, 0, 1, nullptr, nullptr, 0},
    {0x1050E, 0, 1, nullptr, nullptr, 0},
    {0x1050C, 1, 1, nullptr, nullptr, 0},
    {0x1050D, 1, 1, nullptr, nullptr, 0},
    {0x1050E, 1, 1, nullptr, nullptr, 0},
    {0x1050C, 2, 1, nullptr, nullptr, 0},
    {0x1050D, 2, 1, nullptr, nullptr, 0},
    {0x1050E, 2, 1, nullptr, nullptr, 0},
    {0x10701, 0, 0, nullptr, nullptr, 0},
    {0x10700, 0, 1, nullptr, nullptr, 0},
    {0x10700, 1, 1, nullptr, nullptr, 0},
    {0x10803, 0, 0, nullptr, nullptr, 0},
    {0x12628, 0, 0, nullptr, nullptr, 0},
    {0x1051A, 0, 0, nullptr, nullptr, 0},
    {0x1051B, 0, 0, nullptr, nullptr, 0},
    {0x11507, 0, 0, nullptr, nullptr, 0},
    {0x11508, 0, 0, nullptr, nullptr, 0},
    {0x11522, 0, 0, nullptr, nullptr, 0},
    {0x11523, 0, 0, nullptr, nullptr, 0},
    {0x11528, 0, 0, nullptr, nullptr, 0},
    {0x11536, 0, 0, nullptr, nullptr, 0},
    {0x1150D, 0, 0, nullptr, nullptr, 0},
    {0x11D00, 0, 0, nullptr, nullptr, 0},
    {0x11D05, 0, 0, nullptr, nullptr, 0},
    {0x11D07, 0, 0, nullptr, nullptr, 0},
    {0x11D08, 0, 0, nullptr, nullptr, 0},
    {0x11D09, 0, 0, nullptr, nullptr, 0},
    {0x11D0A, 0, 0, nullptr, nullptr, 0},
    {0x11D0D, 0, 0, nullptr, nullptr, 0},
    {0x11D0B, 0, 0, nullptr, nullptr, 0},
    {0x11D0C, 0, 0, nullptr, nullptr, 0},
    {0x11D0F, 0, 0, nullptr, nullptr, 0},
    {0x11D01, 0, 0, "", nullptr, 0},
    {0x11D02, 0, 0, "", nullptr, 0},
    {0x11D03, 0, 0, "", nullptr, 0},
    {0x11D04, 0, 0, "", nullptr, 0},
    {0x11D06, 0, 0, "", nullptr, 0},
    {0x11E02, 0, 0, "", nullptr, 0},
    {0x11F00, 0, 0, nullptr, nullptr, 0},
    {0x11F01, 0, 14, nullptr, nullptr, 0},
    {0x11F02, 0, 10, nullptr, nullptr, 0},
    {0x11F03, 0, 0, nullptr, nullptr, 0},
    {0x11F04, 0, 70, nullptr, nullptr, 0},
    {0x11F05, 0, 70, nullptr, nullptr, 0},
    {0x11F06, 0, 0, nullptr, nullptr, 0},
    {0x11F07, 0, 1, nullptr, nullptr, 0},
    {0x11F08, 0, 0, nullptr, nullptr, 0},
    {0x11F09, 0, 0, nullptr, nullptr, 0},
    {0x11F0A, 0, 0, nullptr, nullptr, 0},
    {0x13001, 0, 0, nullptr, nullptr, 16, kToneWords1},
    {0x13002, 0, 0, nullptr, nullptr, 16, kToneWords2},
    {0x13003, 0, 0, nullptr, nullptr, 16, kToneWords3},
    {0x13004, 0, 0, nullptr, nullptr, 16, kToneWords4},
    {0x13005, 0, 0, nullptr, nullptr, 0},
    {0x13006, 0, 0, nullptr, nullptr, 0},
    {0x13102, 0, 0, "", nullptr, 0},
    {0x13104, 0, 0, "", nullptr, 0},
    {0x13106, 0, 0, "", nullptr, 0},
    {0x13108, 0, 0, "", nullptr, 0},
    {0x1310A, 0, 0, "", nullptr, 0},
    {0x1310B, 0, 0, nullptr, nullptr, 0},
    {0x13103, 0, 0, nullptr, nullptr, 0},
    {0x13105, 0, 0, nullptr, nullptr, 0},
    {0x13107, 0, 0, nullptr, nullptr, 0},
    {0x13109, 0, 0, nullptr, nullptr, 0},
    {0x14C00, 0, 0, nullptr, nullptr, 0},
    {0x14C01, 0, 0, nullptr, nullptr, 0},
    {0x14C02, 0, 0, nullptr, nullptr, 0},
    {0x14C03, 0, 0, nullptr, nullptr, 0},
    {0x11D00, 1, 1, nullptr, nullptr, 0},
    {0x11D05, 1, 0, nullptr, nullptr, 0},
    {0x11D07, 1, 0, nullptr, nullptr, 0},
    {0x11D08, 1, 0, nullptr, nullptr, 0},
    {0x11D09, 1, 0, nullptr, nullptr, 0},
    {0x11D0A, 1, 0, nullptr, nullptr, 0},
    {0x11D0D, 1, 0, nullptr, nullptr, 0},
    {0x11D0B, 1, 0, nullptr, nullptr, 0},
    {0x11D0C, 1, 0, nullptr, nullptr, 0},
    {0x11D0F, 1, 0, nullptr, nullptr, 0},
    {0x11D01, 1, 0, "", nullptr, 0},
    {0x11D02, 1, 0, "", nullptr, 0},
    {0x11D03, 1, 0, "", nullptr, 0},
    {0x11D04, 1, 0, "", nullptr, 0},
    {0x11D06, 1, 0, "", nullptr, 0},
    {0x11E02, 1, 0, "", nullptr, 0},
    {0x11F00, 1, 1, nullptr, nullptr, 0},
    {0x11F01, 1, 14, nullptr, nullptr, 0},
    {0x11F02, 1, 10, nullptr, nullptr, 0},
    {0x11F03, 1, 0, nullptr, nullptr, 0},
    {0x11F04, 1, 70, nullptr, nullptr, 0},
    {0x11F05, 1, 70, nullptr, nullptr, 0},
    {0x11F06, 1, 0, nullptr, nullptr, 0},
    {0x11F07, 1, 1, nullptr, nullptr, 0},
    {0x11F08, 1, 0, nullptr, nullptr, 0},
    {0x11F09, 1, 0, nullptr, nullptr, 0},
    {0x11F0A, 1, 0, nullptr, nullptr, 0},
    {0x13001, 1, 0, nullptr, nullptr, 16, kToneWords1},
    {0x13002, 1, 0, nullptr, nullptr, 16, kToneWords2},
    {0x13003, 1, 0, nullptr, nullptr, 16, kToneWords3},
    {0x13004, 1, 0, nullptr, nullptr, 16, kToneWords4},
    {0x13005, 1, 0, nullptr, nullptr, 0},
    {0x13006, 1, 0, nullptr, nullptr, 0},
    {0x13102, 1, 0, "", nullptr, 0},
    {0x13104, 1, 0, "", nullptr, 0},
    {0x13106, 1, 0, "", nullptr, 0},
    {0x13108, 1, 0, "", nullptr, 0},
    {0x1310A, 1, 0, "", nullptr, 0},
    {0x1310B, 1, 0, nullptr, nullptr, 0},
    {0x13103, 1, 0, nullptr, nullptr, 0},
    {0x13105, 1, 0, nullptr, nullptr, 0},
    {0x13107, 1, 0, nullptr, nullptr, 0},
    {0x13109, 1, 0, nullptr, nullptr, 0},
    {0x14C00, 1, 0, nullptr, nullptr, 0},
    {0x14C01, 1, 0, nullptr, nullptr, 0},
    {0x14C02, 1, 0, nullptr, nullptr, 0},
    {0x14C03, 1, 0, nullptr, nullptr, 0},
    // Subaudible signalling, sequential tone systems and the two networks.
    {0x10509, 0, 0, nullptr, nullptr, 0},
    {0x1050A, 0, 0, nullptr, nullptr, 0},
    {0x1050B, 0, 0, nullptr, nullptr, 0},
    {0x10514, 0, 0, nullptr, nullptr, 0},
    {0x10515, 0, 0, nullptr, nullptr, 0},
    {0x10516, 0, 0, nullptr, nullptr, 0},
    {0x10517, 0, 0, nullptr, nullptr, 0},
    {0x10528, 0, 0, nullptr, nullptr, 0},
    {0x10529, 0, 0, nullptr, nullptr, 0},
    {0x10518, 0, 0, nullptr, nullptr, 0},
    {0x11505, 0, 0, nullptr, nullptr, 0},
    {0x11506, 0, 0, nullptr, nullptr, 0},
    {0x1152A, 0, 0, nullptr, nullptr, 0},
    {0x1153D, 0, 0, nullptr, nullptr, 0},
    {0x11546, 0, 0, nullptr, nullptr, 0},
    {0x11527, 0, 0, nullptr, nullptr, 0},
    {0x1C800, 0, 1, nullptr, nullptr, 0},
    {0x12400, 0, 0, nullptr, nullptr, 0},
    {0x12401, 0, 0, nullptr, nullptr, 0},
    {0x12402, 0, 0, nullptr, nullptr, 0},
    {0x12403, 0, 0, nullptr, nullptr, 0},
    {0x12404, 0, 0, nullptr, nullptr, 0},
    {0x12405, 0, 0, nullptr, nullptr, 0},
    {0x12406, 0, 0, nullptr, nullptr, 0},
    {0x12407, 0, 0, nullptr, nullptr, 0},
    {0x12408, 0, 0, nullptr, nullptr, 0},
    {0x12409, 0, 0, nullptr, nullptr, 0},
    {0x10509, 1, 0, nullptr, nullptr, 0},
    {0x1050A, 1, 0, nullptr, nullptr, 0},
    {0x1050B, 1, 0, nullptr, nullptr, 0},
    {0x10514, 1, 0, nullptr, nullptr, 0},
    {0x10515, 1, 0, nullptr, nullptr, 0},
    {0x10516, 1, 0, nullptr, nullptr, 0},
    {0x10517, 1, 0, nullptr, nullptr, 0},
    {0x10528, 1, 0, nullptr, nullptr, 0},
    {0x10529, 1, 0, nullptr, nullptr, 0},
    {0x10518, 1, 1, nullptr, nullptr, 0},
    {0x10701, 1, 1, nullptr, nullptr, 0},
    {0x11505, 1, 0, nullptr, nullptr, 0},
    {0x11506, 1, 0, nullptr, nullptr, 0},
    {0x1152A, 1, 0, nullptr, nullptr, 0},
    {0x1153D, 1, 0, nullptr, nullptr, 0},
    {0x11546, 1, 0, nullptr, nullptr, 0},
    {0x11527, 1, 0, nullptr, nullptr, 0},
    {0x11523, 1, 0, nullptr, nullptr, 0},
    {0x1C800, 1, 0, nullptr, nullptr, 0},
    {0x12400, 1, 0, nullptr, nullptr, 0},
    {0x12401, 1, 0, nullptr, nullptr, 0},
    {0x12402, 1, 0, nullptr, nullptr, 0},
    {0x12403, 1, 0, nullptr, nullptr, 0},
    {0x12404, 1, 0, nullptr, nullptr, 0},
    {0x12405, 1, 0, nullptr, nullptr, 0},
    {0x12406, 1, 0, nullptr, nullptr, 0},
    {0x12407, 1, 0, nullptr, nullptr, 0},
    {0x12408, 1, 0, nullptr, nullptr, 0},
    {0x12409, 1, 0, nullptr, nullptr, 0},
    {0x10513, 1, 0, nullptr, nullptr, 0},
    {0x10521, 1, 0, nullptr, nullptr, 0},
    {0x1051A, 1, 0, nullptr, nullptr, 0},
    {0x1051B, 1, 0, nullptr, nullptr, 0},
    {0x11504, 1, 0, nullptr, nullptr, 0},
    {0x11507, 1, 0, nullptr, nullptr, 0},
    {0x11508, 1, 0, nullptr, nullptr, 0},
    {0x11522, 1, 0, nullptr, nullptr, 0},
    {0x11524, 1, 0, nullptr, nullptr, 0},
    {0x11528, 1, 0, nullptr, nullptr, 0},
    {0x11536, 1, 0, nullptr, nullptr, 0},
    {0x1150D, 1, 0, nullptr, nullptr, 0},
    {0x11538, 1, 0, nullptr, nullptr, 0},
    {0x11539, 1, 10000, nullptr, nullptr, 0},
    {0x12501, 0, 0, nullptr, nullptr, 0},
    {0x12502, 0, 0, nullptr, nullptr, 0},
    {0x12507, 0, 0, nullptr, nullptr, 0},
    {0x12508, 0, 0, nullptr, nullptr, 0},
    {0x12509, 0, 0, nullptr, nullptr, 0},
    {0x1250A, 0, 0, nullptr, nullptr, 0},
    {0x1250B, 0, 0, nullptr, nullptr, 0},
    {0x1250C, 0, 0, nullptr, nullptr, 0},
    {0x1250D, 0, 0, nullptr, nullptr, 0},
    {0x1250E, 0, 0, nullptr, nullptr, 0},
    {0x1250F, 0, 0, nullptr, nullptr, 0},
    {0x12512, 0, 0, nullptr, nullptr, 0},
    {0x12513, 0, 0, nullptr, nullptr, 0},
    {0x12514, 0, 0, nullptr, nullptr, 0},
    {0x12515, 0, 0, nullptr, nullptr, 0},
    {0x12516, 0, 0, nullptr, nullptr, 0},
    {0x12517, 0, 0, nullptr, nullptr, 0},
    {0x12518, 0, 0, nullptr, nullptr, 0},
    {0x14402, 0, 0, nullptr, nullptr, 0, kNoWords},
    {0x12503, 0, 0, nullptr, nullptr, 0, kNoWords},
    {0x12504, 0, 0, nullptr, nullptr, 0, kNoWords},
    {0x12505, 0, 0, nullptr, nullptr, 0, kNoWords},
    {0x12506, 0, 0, nullptr, nullptr, 0, kNoWords},
    {0x12510, 0, 0, nullptr, kZero16, 16},
    {0x12511, 0, 0, nullptr, kZero16, 16},
    {0x12801, 0, 0, nullptr, nullptr, 0},
    {0x12802, 0, 0, nullptr, nullptr, 0},
    {0x12803, 0, 0, nullptr, nullptr, 0},
    {0x12804, 0, 0, nullptr, nullptr, 0},
    {0x12F02, 0, 0, nullptr, nullptr, 0},
    {0x12F03, 0, 0, nullptr, nullptr, 0},
    {0x12F04, 0, 0, nullptr, nullptr, 0},
    {0x12801, 1, 0, nullptr, nullptr, 0},
    {0x12802, 1, 0, nullptr, nullptr, 0},
    {0x12803, 1, 0, nullptr, nullptr, 0},
    {0x12804, 1, 0, nullptr, nullptr, 0},
    {0x12F02, 1, 0, nullptr, nullptr, 0},
    {0x12F03, 1, 0, nullptr, nullptr, 0},
    {0x12F04, 1, 0, nullptr, nullptr, 0},
    {0x13200, 0, 0, nullptr, nullptr, 0},
    {0x13D00, 0, 0, nullptr, nullptr, 0},
    {0x13200, 1, 0, nullptr, nullptr, 0},
    {0x13D00, 1, 0, nullptr, nullptr, 0},
    {0x13200, 2, 0, nullptr, nullptr, 0},
    {0x13D00, 2, 0, nullptr, nullptr, 0},
    {0x13200, 3, 0, nullptr, nullptr, 0},
    {0x13D00, 3, 0, nullptr, nullptr, 0},
    // The network records of the two channels: simplex on one frequency of
    // the factory band, on the raster; time-out 30 s, off.
    {0x1050F, 0, 451'000'000, nullptr, nullptr, 0},
    {0x10510, 0, 451'000'000, nullptr, nullptr, 0},
    {0x1050F, 1, 452'000'000, nullptr, nullptr, 0},
    {0x10510, 1, 452'000'000, nullptr, nullptr, 0},
    {0x10511, 0, 0, nullptr, nullptr, 0},
    {0x10519, 0, 0, nullptr, nullptr, 0},
    {0x10522, 1, 0x293, nullptr, nullptr, 0},
    {0x10523, 1, 0x293, nullptr, nullptr, 0},
    {0x11529, 0, 30, nullptr, nullptr, 0},
    {0x11529, 1, 30, nullptr, nullptr, 0},
    {0x11526, 0, 0, nullptr, nullptr, 0},
    {0x11560, 0, 0, nullptr, nullptr, 0},
    {0x1C801, 0, 1, nullptr, nullptr, 0},
    {0x1C801, 1, 1, nullptr, nullptr, 0},
    {0x1C827, 0, 3, nullptr, nullptr, 0},
    {0x1C828, 0, 1000, nullptr, nullptr, 0},
    {0x1C827, 1, 3, nullptr, nullptr, 0},
    {0x1C828, 1, 1000, nullptr, nullptr, 0},
    {0x1CA02, 0, 1, nullptr, nullptr, 0},
    {0x1092E, 0, 0, nullptr, nullptr, 0},
    {0x14300, 0, 0, nullptr, nullptr, 0},
    {0x14302, 0, 0, nullptr, nullptr, 0},
    {0x14800, 0, 0, nullptr, nullptr, 0},
    {0x14002, 0, 0, nullptr, nullptr, 0},
    {0x13F00, 0, 0, nullptr, nullptr, 0},
    // Scan list 0: members zone-channel entries 0 and 1 (nodes 1 and 2),
    // include-selected, no priority members; list number 1 in zone 1.
    {0x11002, 0, 0, nullptr, nullptr, 0},
    {0x11007, 0, 0, nullptr, nullptr, 0},
    {0x11008, 0, 0, nullptr, nullptr, 0},
    {0x1100C, 0, 1, nullptr, nullptr, 0},
    {0x11016, 0, 0, nullptr, nullptr, 0},
    {0x11017, 0, 0, nullptr, nullptr, 0},
    {0x11019, 0, 1, nullptr, nullptr, 0},
    {0x1101C, 0, 0, nullptr, nullptr, 0},
    {0x11020, 0, 1, nullptr, nullptr, 0},
    {0x11021, 0, 1, nullptr, nullptr, 0},
    {0x11201, 1, 0, nullptr, nullptr, 0},
    {0x11202, 1, 2, nullptr, nullptr, 0},
    {0x11205, 1, 0, nullptr, nullptr, 0},
    {0x11201, 2, 1, nullptr, nullptr, 0},
    {0x11202, 2, 1, nullptr, nullptr, 0},
    {0x11205, 2, 0, nullptr, nullptr, 0},
    {0x11103, 0, 0, nullptr, nullptr, 0},
    {0x11004, 0, 4000, nullptr, nullptr, 0},
    {0x11005, 0, 2000, nullptr, nullptr, 0},
    {0x11006, 0, 0, nullptr, nullptr, 0},
    {0x11009, 0, 0, nullptr, nullptr, 0},
    {0x1100A, 0, 0, nullptr, nullptr, 0},
    {0x1100E, 0, 0, nullptr, nullptr, 0},
    {0x1100F, 0, 0, nullptr, nullptr, 0},
    {0x11010, 0, 2000, nullptr, nullptr, 0},
    {0x11011, 0, 2000, nullptr, nullptr, 0},
    {0x11012, 0, 2000, nullptr, nullptr, 0},
    {0x11018, 0, 0, nullptr, nullptr, 0},
    {0x1101A, 0, 1, nullptr, nullptr, 0},
    {0x1101B, 0, 1, nullptr, nullptr, 0},
    {0x11013, 0, 0, nullptr, nullptr, 0},
    {0x11014, 0, 20, nullptr, nullptr, 0},
    {0x11015, 0, 0, nullptr, nullptr, 0},
    {0x11022, 0, 0, nullptr, nullptr, 0},
    {0x11023, 0, 0, nullptr, nullptr, 0},
    {0x11026, 0, 0, nullptr, nullptr, 0},
    {0x11027, 0, 0, nullptr, nullptr, 0},
    {0x11028, 0, 0, nullptr, nullptr, 0},
    {0x11033, 0, 0, nullptr, nullptr, 0},
    {0x11543, 0, 0, nullptr, nullptr, 0},
    {0x11543, 1, 0, nullptr, nullptr, 0},
    // The channel selection's list fields: 0x03 the system flag, 0x0B the
    // re-select flag, 0x24 the editable array (one element, 0: not
    // editable); the global trunked list change flag 0x1110A.
    {0x11003, 0, 0, nullptr, nullptr, 0},
    {0x1100B, 0, 0, nullptr, nullptr, 0},
    {0x11024, 0, 0, nullptr, nullptr, 0},
    {0x1110A, 0, 0, nullptr, nullptr, 0},
    // Every other field the network record reads, for both channels and networks.
    {0x10501, 0, 0, nullptr, nullptr, 0},
    {0x10502, 0, 0, nullptr, nullptr, 0},
    {0x10504, 0, 0, nullptr, nullptr, 0},
    {0x10507, 0, 0, nullptr, nullptr, 0},
    {0x10508, 0, 0, nullptr, nullptr, 0},
    {0x10512, 0, 0, nullptr, nullptr, 0},
    {0x1051D, 0, 0, nullptr, nullptr, 0},
    {0x10522, 0, 0, nullptr, nullptr, 0},
    {0x10523, 0, 0, nullptr, nullptr, 0},
    {0x10525, 0, 0, nullptr, nullptr, 0},
    {0x10526, 0, 0, nullptr, nullptr, 0},
    {0x1052B, 0, 0, nullptr, nullptr, 0},
    {0x10501, 1, 0, nullptr, nullptr, 0},
    {0x10502, 1, 0, nullptr, nullptr, 0},
    {0x10504, 1, 0, nullptr, nullptr, 0},
    {0x10507, 1, 0, nullptr, nullptr, 0},
    {0x10508, 1, 0, nullptr, nullptr, 0},
    {0x10511, 1, 0, nullptr, nullptr, 0},
    {0x10512, 1, 0, nullptr, nullptr, 0},
    {0x10519, 1, 0, nullptr, nullptr, 0},
    {0x1051D, 1, 0, nullptr, nullptr, 0},
    {0x10525, 1, 0, nullptr, nullptr, 0},
    {0x10526, 1, 0, nullptr, nullptr, 0},
    {0x1052B, 1, 0, nullptr, nullptr, 0},
    {0x11500, 0, 0, nullptr, nullptr, 0},
    {0x11541, 0, 0, nullptr, nullptr, 0},
    {0x11545, 0, 0, nullptr, nullptr, 0},
    {0x11500, 1, 0, nullptr, nullptr, 0},
    {0x11526, 1, 0, nullptr, nullptr, 0},
    {0x11541, 1, 0, nullptr, nullptr, 0},
    {0x11545, 1, 0, nullptr, nullptr, 0},
    {0x11560, 1, 0, nullptr, nullptr, 0},
    // Message and data services: slot types 0..2, both modes and the answer
    // slot allowed, no extra hold condition, no mode check of the data slot,
    // no hold times; the dial plans' status flag clear and no name nodes.
    {0x1151A, 0, 0, nullptr, nullptr, 0},      {0x1151A, 1, 0, nullptr, nullptr, 0},
    {0x1151B, 0, 1, nullptr, nullptr, 0},      {0x1151B, 1, 1, nullptr, nullptr, 0},
    {0x1151C, 0, 1, nullptr, nullptr, 0},      {0x1151C, 1, 1, nullptr, nullptr, 0},
    {0x1151D, 0, 1, nullptr, nullptr, 0},      {0x1151D, 1, 1, nullptr, nullptr, 0},
    {0x1151E, 0, 1, nullptr, nullptr, 0},      {0x1151E, 1, 1, nullptr, nullptr, 0},
    {0x1151F, 0, 1, nullptr, nullptr, 0},      {0x1151F, 1, 1, nullptr, nullptr, 0},
    {0x11520, 0, 0, nullptr, nullptr, 0},      {0x11520, 1, 0, nullptr, nullptr, 0},
    {0x11525, 0, 1, nullptr, nullptr, 0},      {0x11525, 1, 1, nullptr, nullptr, 0},
    {0x1152B, 0, 0, nullptr, nullptr, 0},      {0x1152B, 1, 0, nullptr, nullptr, 0},
    {0x11542, 0, 0, nullptr, nullptr, 0},      {0x11542, 1, 0, nullptr, nullptr, 0},
    {0x1310C, 0, 0, nullptr, nullptr, 0},      {0x1310C, 1, 0, nullptr, nullptr, 0},
    {0x14C04, 0, 0, nullptr, nullptr, 0},      {0x14C04, 1, 0, nullptr, nullptr, 0},
    {0x1C806, 0, 0, nullptr, nullptr, 0},
    {0x1C814, 0, 0, nullptr, nullptr, 0},
    {0x1C815, 0, 0, nullptr, nullptr, 0},
    {0x1C816, 0, 0, nullptr, nullptr, 0},
    {0x1C817, 0, 0, nullptr, nullptr, 0},
    {0x1C818, 0, 0, nullptr, nullptr, 0},
    {0x1C819, 0, 0, nullptr, nullptr, 0},
    {0x1C824, 0, 0, nullptr, nullptr, 0},
    {0x1C825, 0, 0, nullptr, nullptr, 0},
    {0x1C806, 1, 0, nullptr, nullptr, 0},
    {0x1C814, 1, 0, nullptr, nullptr, 0},
    {0x1C815, 1, 0, nullptr, nullptr, 0},
    {0x1C816, 1, 0, nullptr, nullptr, 0},
    {0x1C817, 1, 0, nullptr, nullptr, 0},
    {0x1C818, 1, 0, nullptr, nullptr, 0},
    {0x1C819, 1, 0, nullptr, nullptr, 0},
    {0x1C824, 1, 0, nullptr, nullptr, 0},
    {0x1C825, 1, 0, nullptr, nullptr, 0},
    {0x13F01, 0, 0, nullptr, nullptr, 0},
    {0x13F02, 0, 0, nullptr, nullptr, 0},
    {0x13F03, 0, 0, nullptr, nullptr, 0},
    {0x13F04, 0, 0, nullptr, nullptr, 0},
    {0x13F05, 0, 0, nullptr, nullptr, 0},
    {0x13F06, 0, 0, nullptr, nullptr, 0},
    {0x14000, 0, 0, nullptr, nullptr, 0},
    {0x14001, 0, 0, nullptr, nullptr, 0},
    {0x14301, 0, 0, nullptr, nullptr, 0},
    {0x14801, 0, 0, nullptr, nullptr, 0},
    {0x14802, 0, 0, nullptr, nullptr, 0},
    {0x14803, 0, 0, nullptr, nullptr, 0},
    {0x14804, 0, 0, nullptr, nullptr, 0},
    {0x14805, 0, 0, nullptr, nullptr, 0},
    {0x14806, 0, 0, nullptr, nullptr, 0},
    {0x11201, 0, 0, nullptr, nullptr, 0},
    {0x11202, 0, 0, nullptr, nullptr, 0},
    {0x11205, 0, 0, nullptr, nullptr, 0},
    {0x11105, 0, 1000, nullptr, nullptr, 0},
    {0x1CA0C, 0, 0, nullptr, nullptr, 0},
    {0x1E500, 0, 0, nullptr, nullptr, 0},
    {0x1E500, 1, 0, nullptr, nullptr, 0},
    {0x11025, 0, 1, nullptr, nullptr, 0},
    {0x1102C, 0, 8, nullptr, nullptr, 0},
    {0x11029, 0, 0, nullptr, nullptr, 0},
    {0x11031, 0, 0, nullptr, nullptr, 0},
    {0x11104, 0, 0, nullptr, nullptr, 0},
    {0x11203, 1, 2, nullptr, nullptr, 0},
    {0x11203, 2, 1, nullptr, nullptr, 0},
    {0x11204, 1, 1, nullptr, nullptr, 0},
    {0x11204, 2, 1, nullptr, nullptr, 0},
    {0x11202, 3, 0, nullptr, nullptr, 0},
    {0x11204, 3, 1, nullptr, nullptr, 0},
    {0x11202, 4, 0, nullptr, nullptr, 0},
    {0x11204, 4, 1, nullptr, nullptr, 0},
    {0x11202, 5, 0, nullptr, nullptr, 0},
    {0x11204, 5, 1, nullptr, nullptr, 0},
    {0x11202, 6, 0, nullptr, nullptr, 0},
    {0x11204, 6, 1, nullptr, nullptr, 0},
    {0x11202, 7, 0, nullptr, nullptr, 0},
    {0x11204, 7, 1, nullptr, nullptr, 0},
    {0x11202, 8, 0, nullptr, nullptr, 0},
    {0x11204, 8, 1, nullptr, nullptr, 0},
    // The channel context's fields of the three networks and zone-channel entry 2.
    {0x1220C, 0, 0, nullptr, nullptr, 0},
    {0x10704, 0, 1, nullptr, nullptr, 0},
    {0x10704, 1, 2, nullptr, nullptr, 0},
    {0x10704, 2, 3, nullptr, nullptr, 0},
    // Each entry's node in the zone's name tree: "CHANNEL 1".."CHANNEL 3".
    {0x10703, 0, 2, nullptr, nullptr, 0},
    {0x10703, 1, 3, nullptr, nullptr, 0},
    {0x10703, 2, 4, nullptr, nullptr, 0},
    {0x10700, 2, 1, nullptr, nullptr, 0},
    {0x10701, 2, 2, nullptr, nullptr, 0},
    {0x10518, 2, 2, nullptr, nullptr, 0},
    {0x1050F, 2, 453'000'000, nullptr, nullptr, 0},
    {0x10510, 2, 453'000'000, nullptr, nullptr, 0},
    {0x1C800, 2, 3, nullptr, nullptr, 0},
    {0x1C801, 2, 1, nullptr, nullptr, 0},
    // The trunked network takes the emergency alarm (unit service 6).
    {0x1C805, 2, 1, nullptr, nullptr, 0},
    {0x1C809, 0, 0, nullptr, nullptr, 0},
    {0x1C81A, 0, 0, nullptr, nullptr, 0},
    {0x1C829, 0, 0, nullptr, nullptr, 0},
    {0x1C842, 0, 0, nullptr, nullptr, 0},
    {0x1154B, 0, 0, nullptr, nullptr, 0},
    {0x11576, 0, 0, nullptr, nullptr, 0},
    {0x1156E, 0, 0, nullptr, nullptr, 0},
    {0x1C812, 0, 0, nullptr, nullptr, 0},
    {0x1C841, 0, 0, nullptr, nullptr, 0},
    {0x1154C, 0, 0, nullptr, nullptr, 0},
    {0x11554, 0, 0, nullptr, nullptr, 0},
    {0x11578, 0, 0, nullptr, nullptr, 0},  // no voice position
    {0x1C81B, 0, 0, nullptr, nullptr, 0},
    {0x1C843, 0, 0, nullptr, nullptr, 0},
    {0x11549, 0, 0, nullptr, nullptr, 0},
    {0x1154A, 0, 0, nullptr, nullptr, 0},
    {0x11551, 0, 0, nullptr, nullptr, 0},
    {0x1156C, 0, 0, nullptr, nullptr, 0},
    {0x11572, 0, 0, nullptr, nullptr, 0},
    {0x1157A, 0, 0, nullptr, nullptr, 0},
    {0x1E632, 0, 0, nullptr, nullptr, 0},
    {0x1E631, 0, 1, nullptr, nullptr, 0},
    {0x1E62C, 0, 0, nullptr, nullptr, 0},
    {0x1E200, 0, 0xFFFF, nullptr, nullptr, 0},
    {0x1E201, 0, 0, nullptr, nullptr, 0},
    {0x1E202, 0, 0, nullptr, nullptr, 0},
    {0x1E301, 0, 0, "", nullptr, 0},
    {0x1E302, 0, 0, nullptr, nullptr, 0},
    {0x1E303, 0, 0, nullptr, nullptr, 0},
    {0x1E304, 0, 0, nullptr, nullptr, 0},
    {0x1E305, 0, 0, nullptr, nullptr, 0},
    {0x1E306, 0, 0, nullptr, nullptr, 0},
    {0x1E307, 0, 0, nullptr, nullptr, 0},
    {0x1E308, 0, 0, nullptr, nullptr, 0},
    {0x11509, 0, 1, nullptr, nullptr, 0},
    {0x11577, 0, 0, nullptr, nullptr, 0},
    {0x1C813, 0, 2, nullptr, nullptr, 0},
    {0x1E600, 0, 0x123, nullptr, nullptr, 0},
    {0x1E601, 0, 0xABCDE, nullptr, nullptr, 0},
    {0x1E608, 0, 2, nullptr, nullptr, 0},
    {0x1E60B, 0, 5, nullptr, nullptr, 0},
    {0x1E60C, 0, 10, nullptr, nullptr, 0},
    {0x1E628, 0, 0, nullptr, nullptr, 0},
    {0x1C809, 1, 0, nullptr, nullptr, 0},
    {0x1C81A, 1, 0, nullptr, nullptr, 0},
    {0x1C829, 1, 0, nullptr, nullptr, 0},
    {0x1C842, 1, 0, nullptr, nullptr, 0},
    {0x1154B, 1, 0, nullptr, nullptr, 0},
    {0x11576, 1, 0, nullptr, nullptr, 0},
    {0x1156E, 1, 0, nullptr, nullptr, 0},
    {0x1C812, 1, 0, nullptr, nullptr, 0},
    {0x1C841, 1, 0, nullptr, nullptr, 0},
    {0x1154C, 1, 0, nullptr, nullptr, 0},
    {0x11554, 1, 0, nullptr, nullptr, 0},
    {0x11578, 1, 0, nullptr, nullptr, 0},
    {0x1C81B, 1, 0, nullptr, nullptr, 0},
    {0x1C843, 1, 0, nullptr, nullptr, 0},
    {0x11549, 1, 0, nullptr, nullptr, 0},
    {0x1154A, 1, 0, nullptr, nullptr, 0},
    {0x11551, 1, 0, nullptr, nullptr, 0},
    {0x1156C, 1, 0, nullptr, nullptr, 0},
    {0x11572, 1, 0, nullptr, nullptr, 0},
    {0x1157A, 1, 0, nullptr, nullptr, 0},
    {0x1E632, 1, 0, nullptr, nullptr, 0},
    {0x1E631, 1, 1, nullptr, nullptr, 0},
    {0x1E62C, 1, 0, nullptr, nullptr, 0},
    {0x11509, 1, 1, nullptr, nullptr, 0},
    {0x11577, 1, 0, nullptr, nullptr, 0},
    {0x1C813, 1, 2, nullptr, nullptr, 0},
    {0x1E600, 1, 0x123, nullptr, nullptr, 0},
    {0x1E601, 1, 0xABCDE, nullptr, nullptr, 0},
    {0x1E608, 1, 2, nullptr, nullptr, 0},
    {0x1E60B, 1, 5, nullptr, nullptr, 0},
    {0x1E60C, 1, 10, nullptr, nullptr, 0},
    {0x1E628, 1, 0, nullptr, nullptr, 0},
    {0x1C809, 2, 0, nullptr, nullptr, 0},
    {0x1C81A, 2, 0, nullptr, nullptr, 0},
    {0x1C829, 2, 0, nullptr, nullptr, 0},
    {0x1C842, 2, 0, nullptr, nullptr, 0},
    {0x1154B, 2, 0, nullptr, nullptr, 0},
    {0x11576, 2, 0, nullptr, nullptr, 0},
    {0x1156E, 2, 0, nullptr, nullptr, 0},
    {0x1C812, 2, 0, nullptr, nullptr, 0},
    {0x1C841, 2, 0, nullptr, nullptr, 0},
    {0x1154C, 2, 0, nullptr, nullptr, 0},
    {0x11554, 2, 0, nullptr, nullptr, 0},
    {0x11578, 2, 0, nullptr, nullptr, 0},
    {0x1C81B, 2, 0, nullptr, nullptr, 0},
    {0x1C843, 2, 0, nullptr, nullptr, 0},
    {0x11549, 2, 0, nullptr, nullptr, 0},
    {0x1154A, 2, 0, nullptr, nullptr, 0},
    {0x11551, 2, 0, nullptr, nullptr, 0},
    {0x1156C, 2, 0, nullptr, nullptr, 0},
    {0x11572, 2, 0, nullptr, nullptr, 0},
    {0x1157A, 2, 0, nullptr, nullptr, 0},
    {0x1E632, 2, 0, nullptr, nullptr, 0},
    {0x1E631, 2, 1, nullptr, nullptr, 0},
    {0x1E62C, 2, 0, nullptr, nullptr, 0},
    {0x11509, 2, 1, nullptr, nullptr, 0},
    {0x11577, 2, 1, nullptr, nullptr, 0},
    {0x1C813, 2, 2, nullptr, nullptr, 0},
    {0x1E600, 2, 0x123, nullptr, nullptr, 0},
    {0x1E601, 2, 0xABCDE, nullptr, nullptr, 0},
    {0x1E608, 2, 2, nullptr, nullptr, 0},
    {0x1E60B, 2, 5, nullptr, nullptr, 0},
    {0x1E60C, 2, 10, nullptr, nullptr, 0},
    {0x1E628, 2, 0, nullptr, nullptr, 0},
    {0x1E500, 2, 0, nullptr, nullptr, 0},
    {0x1C815, 2, 0, nullptr, nullptr, 0},
    {0x11527, 2, 0, nullptr, nullptr, 0},
    {0x11523, 2, 0, nullptr, nullptr, 0},
    {0x11526, 2, 0, nullptr, nullptr, 0},
    {0x14403, 0, 0, nullptr, nullptr, 0, kNoWords},
    {0x14404, 0, 0, nullptr, nullptr, 0, kNoWords},
    // Record 2 of the channel, entry and network tables as record 1.
    {0x10501, 2, 0, nullptr, nullptr, 0},
    {0x10502, 2, 0, nullptr, nullptr, 0},
    {0x10504, 2, 0, nullptr, nullptr, 0},
    {0x10507, 2, 0, nullptr, nullptr, 0},
    {0x10508, 2, 0, nullptr, nullptr, 0},
    {0x10509, 2, 0, nullptr, nullptr, 0},
    {0x1050A, 2, 0, nullptr, nullptr, 0},
    {0x1050B, 2, 0, nullptr, nullptr, 0},
    {0x10511, 2, 0, nullptr, nullptr, 0},
    {0x10512, 2, 0, nullptr, nullptr, 0},
    {0x10513, 2, 0, nullptr, nullptr, 0},
    {0x10514, 2, 0, nullptr, nullptr, 0},
    {0x10515, 2, 0, nullptr, nullptr, 0},
    {0x10516, 2, 0, nullptr, nullptr, 0},
    {0x10517, 2, 0, nullptr, nullptr, 0},
    {0x10519, 2, 0, nullptr, nullptr, 0},
    {0x1051A, 2, 0, nullptr, nullptr, 0},
    {0x1051B, 2, 0, nullptr, nullptr, 0},
    {0x1051D, 2, 0, nullptr, nullptr, 0},
    {0x10521, 2, 0, nullptr, nullptr, 0},
    {0x10522, 2, 0x293, nullptr, nullptr, 0},
    {0x10523, 2, 0x293, nullptr, nullptr, 0},
    {0x10525, 2, 0, nullptr, nullptr, 0},
    {0x10526, 2, 0, nullptr, nullptr, 0},
    {0x10528, 2, 0, nullptr, nullptr, 0},
    {0x10529, 2, 0, nullptr, nullptr, 0},
    {0x1052B, 2, 0, nullptr, nullptr, 0},
    {0x11500, 2, 0, nullptr, nullptr, 0},
    {0x11504, 2, 0, nullptr, nullptr, 0},
    {0x11505, 2, 0, nullptr, nullptr, 0},
    {0x11506, 2, 0, nullptr, nullptr, 0},
    {0x11507, 2, 0, nullptr, nullptr, 0},
    {0x11508, 2, 0, nullptr, nullptr, 0},
    {0x11522, 2, 0, nullptr, nullptr, 0},
    {0x11524, 2, 0, nullptr, nullptr, 0},
    {0x11528, 2, 0, nullptr, nullptr, 0},
    {0x11529, 2, 30, nullptr, nullptr, 0},
    {0x1152A, 2, 0, nullptr, nullptr, 0},
    {0x11536, 2, 0, nullptr, nullptr, 0},
    {0x1150D, 2, 0, nullptr, nullptr, 0},
    {0x11538, 2, 0, nullptr, nullptr, 0},
    {0x11539, 2, 10000, nullptr, nullptr, 0},
    {0x1153D, 2, 0, nullptr, nullptr, 0},
    {0x11541, 2, 0, nullptr, nullptr, 0},
    {0x11543, 2, 0, nullptr, nullptr, 0},
    {0x11545, 2, 0, nullptr, nullptr, 0},
    {0x11546, 2, 0, nullptr, nullptr, 0},
    {0x11560, 2, 0, nullptr, nullptr, 0},
    {0x1C806, 2, 0, nullptr, nullptr, 0},
    {0x1C814, 2, 0, nullptr, nullptr, 0},
    {0x1C816, 2, 0, nullptr, nullptr, 0},
    {0x1C817, 2, 0, nullptr, nullptr, 0},
    {0x1C818, 2, 0, nullptr, nullptr, 0},
    {0x1C819, 2, 0, nullptr, nullptr, 0},
    {0x1C824, 2, 0, nullptr, nullptr, 0},
    {0x1C825, 2, 0, nullptr, nullptr, 0},
    {0x1C827, 2, 3, nullptr, nullptr, 0},
    {0x1C828, 2, 1000, nullptr, nullptr, 0},
    {0x10503, 0, 0, nullptr, nullptr, 0},
    {0x1052A, 0, 0, nullptr, nullptr, 0},
    {0x1051C, 0, 0, nullptr, nullptr, 0},
    {0x11547, 0, 0, nullptr, nullptr, 0},
    {0x10503, 1, 0, nullptr, nullptr, 0},
    {0x1052A, 1, 0, nullptr, nullptr, 0},
    {0x1051C, 1, 0, nullptr, nullptr, 0},
    // The P25 conventional channel 1's network sends status messages too.
    {0x11547, 1, 1, nullptr, nullptr, 0},
    {0x10503, 2, 0, nullptr, nullptr, 0},
    {0x1052A, 2, 0, nullptr, nullptr, 0},
    {0x1051C, 2, 0, nullptr, nullptr, 0},
    // The trunked network sends status messages (the device API's status resources).
    {0x11547, 2, 1, nullptr, nullptr, 0},
    // The data path and the status transfer: no repeat, confirmation wanted,
    // no delay, number record 0.
    {0x11513, 0, 0, nullptr, nullptr, 0}, {0x11513, 1, 0, nullptr, nullptr, 0}, {0x11513, 2, 0, nullptr, nullptr, 0},
    // No network enables the alert slots' inhibit value 2 (0x11501 + slot).
    {0x11501, 0, 0, nullptr, nullptr, 0}, {0x11501, 1, 0, nullptr, nullptr, 0}, {0x11501, 2, 0, nullptr, nullptr, 0},
    {0x11502, 0, 0, nullptr, nullptr, 0}, {0x11502, 1, 0, nullptr, nullptr, 0}, {0x11502, 2, 0, nullptr, nullptr, 0},
    {0x11503, 0, 0, nullptr, nullptr, 0}, {0x11503, 1, 0, nullptr, nullptr, 0}, {0x11503, 2, 0, nullptr, nullptr, 0},
    {0x11521, 0, 0, nullptr, nullptr, 0}, {0x11521, 1, 0, nullptr, nullptr, 0}, {0x11521, 2, 0, nullptr, nullptr, 0},
    {0x11533, 0, 0, nullptr, nullptr, 0}, {0x11533, 1, 0, nullptr, nullptr, 0}, {0x11533, 2, 0, nullptr, nullptr, 0},
    {0x11534, 0, 0, nullptr, nullptr, 0}, {0x11534, 1, 0, nullptr, nullptr, 0}, {0x11534, 2, 0, nullptr, nullptr, 0},
    {0x11535, 0, 0, nullptr, nullptr, 0}, {0x11535, 1, 0, nullptr, nullptr, 0}, {0x11535, 2, 0, nullptr, nullptr, 0},
    {0x1051F, 0, 0, nullptr, nullptr, 0}, {0x1051F, 1, 0, nullptr, nullptr, 0}, {0x1051F, 2, 0, nullptr, nullptr, 0},
    {0x10928, 0, 0, nullptr, nullptr, 0},
    {0x10929, 0, 0, nullptr, nullptr, 0},
    {0x1092A, 0, 0, nullptr, nullptr, 0},
    // Configuration lookups: the network fields they read (0 on the three
    // networks: no text key, no option, link record 0), the sub-type ring
    // heads (0: no ring), sub-type 4 text row 0, network code row 0, the
    // nodes (node 1 the name of zone 1), the zone number base (node 1) and
    // the zone-list ring's node (0: none), record 0 of 0x1C9.
    {0x1153F, 0, 0, nullptr, nullptr, 0},
    {0x1154D, 0, 0, nullptr, nullptr, 0},
    {0x11550, 0, 0, nullptr, nullptr, 0},
    {0x11553, 0, 0, nullptr, nullptr, 0},
    {0x11555, 0, 0, nullptr, nullptr, 0},
    {0x11574, 0, 0, nullptr, nullptr, 0},
    {0x1153F, 1, 0, nullptr, nullptr, 0},
    {0x1154D, 1, 0, nullptr, nullptr, 0},
    {0x11550, 1, 0, nullptr, nullptr, 0},
    {0x11553, 1, 0, nullptr, nullptr, 0},
    {0x11555, 1, 0, nullptr, nullptr, 0},
    {0x11574, 1, 0, nullptr, nullptr, 0},
    {0x1153F, 2, 0, nullptr, nullptr, 0},
    {0x1154D, 2, 0, nullptr, nullptr, 0},
    {0x11550, 2, 0, nullptr, nullptr, 0},
    {0x11553, 2, 0, nullptr, nullptr, 0},
    {0x11555, 2, 0, nullptr, nullptr, 0},
    {0x11574, 2, 0, nullptr, nullptr, 0},
    {0x11D0E, 0, 0, nullptr, nullptr, 0},
    {0x11D0E, 1, 0, nullptr, nullptr, 0},
    {0x14003, 0, 0, nullptr, nullptr, 0},
    {0x19203, 0, 0, nullptr, nullptr, 0},
    {0x11B00, 0, 0, nullptr, nullptr, 0},
    {0x11B01, 0, 0, nullptr, nullptr, 0},
    {0x11B02, 0, 0, nullptr, nullptr, 0},
    {0x12000, 0, 0, nullptr, nullptr, 0},
    {0x12001, 0, 0, nullptr, nullptr, 0},
    {0x12002, 0, 0, nullptr, nullptr, 0},
    {0x12003, 0, 0, nullptr, nullptr, 0},
    {0x12004, 0, 0, nullptr, nullptr, 0},
    {0x14901, 0, 0, nullptr, nullptr, 0},
    {0x14902, 0, 0, nullptr, nullptr, 0},
    {0x14903, 0, 0, nullptr, nullptr, 0},
    {0x14904, 0, 0, nullptr, nullptr, 0},
    {0x14900, 1, 0, "ZONE 1", nullptr, 0},
    {0x14901, 1, 9, nullptr, nullptr, 0},
    {0x14902, 1, 1, nullptr, nullptr, 0},
    {0x14903, 1, 1, nullptr, nullptr, 0},
    {0x14904, 1, 2, nullptr, nullptr, 0},
    {0x14900, 2, 0, "CHANNEL 1", nullptr, 0},
    {0x14901, 2, 2, nullptr, nullptr, 0},
    {0x14902, 2, 3, nullptr, nullptr, 0},
    {0x14903, 2, 4, nullptr, nullptr, 0},
    {0x14904, 2, 0, nullptr, nullptr, 0},
    {0x14900, 3, 0, "CHANNEL 2", nullptr, 0},
    {0x14901, 3, 2, nullptr, nullptr, 0},
    {0x14902, 3, 4, nullptr, nullptr, 0},
    {0x14903, 3, 2, nullptr, nullptr, 0},
    {0x14904, 3, 1, nullptr, nullptr, 0},
    {0x14900, 4, 0, "CHANNEL 3", nullptr, 0},
    {0x14901, 4, 2, nullptr, nullptr, 0},
    {0x14902, 4, 2, nullptr, nullptr, 0},
    {0x14903, 4, 3, nullptr, nullptr, 0},
    {0x14904, 4, 2, nullptr, nullptr, 0},
    {0x14F00, 1, 1, nullptr, nullptr, 0},
    {0x14F00, 43, 0, nullptr, nullptr, 0},
    {0x1C900, 0, 0, nullptr, nullptr, 0},
    // The trunked system of network 2 and channel 2 (the factory site:
    // WACN ABCDE, System 123, NAC 293, control channel 1-200 at 452.5 MHz).
    // Its NAC check is off (0x1E623 0): NAC 293 does not repeat bits 4..11 of
    // System 123, so with the check on the radio would refuse its own site.
    {0x1E602, 2, 1, nullptr, nullptr, 0},
    {0x1E605, 2, 0, nullptr, nullptr, 0},
    {0x1E606, 2, 0, nullptr, nullptr, 0},
    {0x1E60A, 2, 0, nullptr, nullptr, 0},
    {0x1E615, 2, 10, nullptr, nullptr, 0},
    {0x1E61D, 2, 0, nullptr, nullptr, 0},
    {0x1E623, 2, 0, nullptr, nullptr, 0},
    {0x1E630, 2, 1, nullptr, nullptr, 0},
    // The hunt's settings on every network record: no measurement parameter,
    // acceptance -110 dBm, hysteresis 10 dB, no decode threshold.
    {0x1E611, 0, 0, nullptr, nullptr, 0},
    {0x1E612, 0, 0xFF92, nullptr, nullptr, 0},
    {0x1E61F, 0, 10, nullptr, nullptr, 0},
    {0x1E624, 0, 0, nullptr, nullptr, 0},
    {0x1E611, 1, 0, nullptr, nullptr, 0},
    {0x1E612, 1, 0xFF92, nullptr, nullptr, 0},
    {0x1E61F, 1, 10, nullptr, nullptr, 0},
    {0x1E624, 1, 0, nullptr, nullptr, 0},
    {0x1E611, 2, 0, nullptr, nullptr, 0},
    {0x1E612, 2, 0xFF92, nullptr, nullptr, 0},
    {0x1E61F, 2, 10, nullptr, nullptr, 0},
    {0x1E624, 2, 0, nullptr, nullptr, 0},
    // The site evaluation's settings on every network record: threshold
    // -95 dBm, period 30 s, dwell 2 s, no flags.
    {0x1E621, 0, 0xFFA1, nullptr, nullptr, 0},
    {0x1E61E, 0, 30, nullptr, nullptr, 0},
    {0x1E620, 0, 2, nullptr, nullptr, 0},
    {0x1E629, 0, 0, nullptr, nullptr, 0},
    {0x1E62A, 0, 0, nullptr, nullptr, 0},
    {0x1E62B, 0, 0, nullptr, nullptr, 0},
    {0x1E62D, 0, 0, nullptr, nullptr, 0},
    {0x1E62E, 0, 0, nullptr, nullptr, 0},
    {0x1E62F, 0, 0, nullptr, nullptr, 0},
    {0x1E621, 1, 0xFFA1, nullptr, nullptr, 0},
    {0x1E61E, 1, 30, nullptr, nullptr, 0},
    {0x1E620, 1, 2, nullptr, nullptr, 0},
    {0x1E629, 1, 0, nullptr, nullptr, 0},
    {0x1E62A, 1, 0, nullptr, nullptr, 0},
    {0x1E62B, 1, 0, nullptr, nullptr, 0},
    {0x1E62D, 1, 0, nullptr, nullptr, 0},
    {0x1E62E, 1, 0, nullptr, nullptr, 0},
    {0x1E62F, 1, 0, nullptr, nullptr, 0},
    {0x1E621, 2, 0xFFA1, nullptr, nullptr, 0},
    {0x1E61E, 2, 30, nullptr, nullptr, 0},
    {0x1E620, 2, 2, nullptr, nullptr, 0},
    {0x1E629, 2, 0, nullptr, nullptr, 0},
    {0x1E62A, 2, 0, nullptr, nullptr, 0},
    {0x1E62B, 2, 0, nullptr, nullptr, 0},
    {0x1E62D, 2, 0, nullptr, nullptr, 0},
    {0x1E62E, 2, 0, nullptr, nullptr, 0},
    {0x1E62F, 2, 0, nullptr, nullptr, 0},
    {0x1E501, 2, 0, nullptr, nullptr, 0},
    {0x1C834, 2, 0, nullptr, nullptr, 0},
    {0x10500, 2, 0, nullptr, nullptr, 0},
    {0x1E700, 0, 1, nullptr, nullptr, 0},
    {0x1E701, 0, 2, nullptr, nullptr, 0},
    {0x1E702, 0, 450'000'000, nullptr, nullptr, 0},
    {0x1E703, 0, 12'500, nullptr, nullptr, 0},
    {0x1E704, 0, 5'000'000, nullptr, nullptr, 0},
    {0x1E705, 0, 0, nullptr, nullptr, 0},
    {0x1CA00, 0, 0, nullptr, nullptr, 0},
    {0x1CA01, 0, 0, nullptr, nullptr, 0},
    {0x1CA03, 0, 1, nullptr, nullptr, 0},
    {0x1CA0A, 0, 0, nullptr, nullptr, 0},
    {0x1CA0B, 0, 0, nullptr, nullptr, 0},
    {0x1D600, 0, 0, nullptr, nullptr, 0},
    {0x1D601, 0, 1, nullptr, nullptr, 0},
    {0x1D602, 0, 0, nullptr, nullptr, 0},
    {0x1D603, 0, 1, nullptr, nullptr, 0},
    {0x1D604, 0, 0, nullptr, nullptr, 0},
    {0x1D605, 0, 0, nullptr, nullptr, 0},
    {0x1D606, 0, 0, nullptr, nullptr, 0},
    {0x1CC00, 0, 0, nullptr, nullptr, 0},
    {0x1CC01, 0, 0, nullptr, nullptr, 0},
    {0x1CC02, 0, 1, nullptr, nullptr, 0},
    {0x1CC03, 0, 1, nullptr, nullptr, 0},
    {0x1D200, 0, 0, nullptr, nullptr, 0},
    {0x1D201, 0, 0, nullptr, nullptr, 0},
    {0x1D202, 0, 0, nullptr, nullptr, 0},
    {0x1D203, 0, 0, nullptr, nullptr, 0},
    {0x1D204, 0, 0, nullptr, nullptr, 0},
    {0x1D700, 0, 0, nullptr, nullptr, 0},
    {0x1D701, 0, 0, nullptr, nullptr, 0},
    {0x1D702, 0, 2, nullptr, nullptr, 0},
    {0x1D703, 0, 1, nullptr, nullptr, 0},
    {0x1D704, 0, 3600, nullptr, nullptr, 0},
    {0x1D705, 0, 10, nullptr, nullptr, 0},
    {0x1D706, 0, 0, nullptr, nullptr, 0},
    {0x1D707, 0, 30, nullptr, nullptr, 0},
    {0x1D708, 0, 10, nullptr, nullptr, 0},
    {0x1D709, 0, 0, nullptr, nullptr, 0},
    {0x1D70A, 0, 0, nullptr, nullptr, 0},
    {0x1D70B, 0, 2, nullptr, nullptr, 0},
    {0x1D70C, 0, 3, nullptr, nullptr, 0},
    {0x1D70D, 0, 0, nullptr, nullptr, 0},
    {0x1D70E, 0, 0, nullptr, nullptr, 0},
    {0x1220E, 0, 0, nullptr, nullptr, 0},
    // Identity texts and the networks' channel query values.
    {0x12212, 0, 0, "KR5100", nullptr, 0},
    {0x1220B, 0, 0, "", nullptr, 0},
    {0x11537, 0, 0, "", nullptr, 0},
    {0x11537, 1, 0, "", nullptr, 0},
    {0x11537, 2, 0, "", nullptr, 0},
    {0x11573, 0, 0, nullptr, nullptr, 0},
    {0x11573, 1, 0, nullptr, nullptr, 0},
    {0x11573, 2, 0, nullptr, nullptr, 0},
    // Data links 0x151: record 0 framed (frame length 8, sync 0xB433,
    // scrambled), record 1 slotted; both through the SIBT encoder and decoder
    // on the factory channel's frequency.
    {0x15100, 0, 451000000, nullptr, nullptr, 0},
    {0x15101, 0, 451000000, nullptr, nullptr, 0},
    {0x15102, 0, 451000000, nullptr, nullptr, 0},
    {0x15103, 0, 0, nullptr, nullptr, 0},
    {0x15104, 0, 0, nullptr, nullptr, 0},
    {0x15105, 0, 0, nullptr, nullptr, 0},
    {0x15106, 0, 0, nullptr, nullptr, 0},
    {0x15107, 0, 0, nullptr, nullptr, 0},
    {0x15108, 0, 0, nullptr, nullptr, 0},
    {0x15109, 0, 8, nullptr, nullptr, 0},
    {0x1510A, 0, 1, nullptr, nullptr, 0},
    {0x1510B, 0, 1, nullptr, nullptr, 0},
    {0x1510C, 0, 0, nullptr, nullptr, 0},
    {0x1510D, 0, 0, nullptr, nullptr, 0},
    {0x1510E, 0, 0, nullptr, nullptr, 0},
    {0x1510F, 0, 0xB433, nullptr, nullptr, 0},
    {0x15100, 1, 451000000, nullptr, nullptr, 0},
    {0x15101, 1, 451000000, nullptr, nullptr, 0},
    {0x15102, 1, 451000000, nullptr, nullptr, 0},
    {0x15103, 1, 0, nullptr, nullptr, 0},
    {0x15104, 1, 0, nullptr, nullptr, 0},
    {0x15105, 1, 0, nullptr, nullptr, 0},
    {0x15106, 1, 0, nullptr, nullptr, 0},
    {0x15107, 1, 0, nullptr, nullptr, 0},
    {0x15108, 1, 1, nullptr, nullptr, 0},
    {0x15109, 1, 0, nullptr, nullptr, 0},
    {0x1510A, 1, 1, nullptr, nullptr, 0},
    {0x1510B, 1, 0, nullptr, nullptr, 0},
    {0x1510C, 1, 0, nullptr, nullptr, 0},
    {0x1510D, 1, 0, nullptr, nullptr, 0},
    {0x1510E, 1, 0, nullptr, nullptr, 0},
    {0x1510F, 1, 0, nullptr, nullptr, 0},
    // The emergency procedure: both profiles of 0x135 written out (an unwritten
    // field reads all ones), mode 0 and every option off, so an emergency runs
    // on the selected channel; the networks report emergencies (0x11509 stays
    // unwritten: 1), wait for no location report, answer none themselves, and
    // name tracker key 0 (no tracked record) and 0x1CF record 0. The alarm:
    // counted attempts (0x04 = 2), one attempt (0x05), 0x06 the retry
    // interval and the emergency alarm cycle's period, 1000 ms.
    {0x13500, 0, 0, nullptr, nullptr, 0}, {0x13501, 0, 0, nullptr, nullptr, 0}, {0x13502, 0, 0, nullptr, nullptr, 0},
    {0x13504, 0, 2, nullptr, nullptr, 0}, {0x13505, 0, 1, nullptr, nullptr, 0}, {0x13506, 0, 1000, nullptr, nullptr, 0},
    {0x10520, 0, 0, nullptr, nullptr, 0}, {0x10520, 1, 0, nullptr, nullptr, 0},
    {0x13507, 0, 0, nullptr, nullptr, 0}, {0x13508, 0, 0, nullptr, nullptr, 0}, {0x13509, 0, 0, nullptr, nullptr, 0},
    {0x1350A, 0, 0, nullptr, nullptr, 0}, {0x1350B, 0, 0, nullptr, nullptr, 0}, {0x1350C, 0, 0, nullptr, nullptr, 0},
    {0x13511, 0, 0, nullptr, nullptr, 0}, {0x13512, 0, 0, nullptr, nullptr, 0}, {0x13513, 0, 0, nullptr, nullptr, 0},
    {0x13514, 0, 0, nullptr, nullptr, 0}, {0x13515, 0, 0, nullptr, nullptr, 0}, {0x13516, 0, 0, nullptr, nullptr, 0},
    {0x13517, 0, 0, nullptr, nullptr, 0}, {0x13518, 0, 0, nullptr, nullptr, 0}, {0x13519, 0, 0, nullptr, nullptr, 0},
    {0x1351A, 0, 0, nullptr, nullptr, 0}, {0x1351B, 0, 0, nullptr, nullptr, 0}, {0x1351C, 0, 0, nullptr, nullptr, 0},
    {0x1351D, 0, 1, nullptr, nullptr, 0}, {0x1351E, 0, 0, nullptr, nullptr, 0}, {0x1351F, 0, 0, nullptr, nullptr, 0},
    {0x13520, 0, 0, nullptr, nullptr, 0}, {0x13521, 0, 0, nullptr, nullptr, 0}, {0x13500, 1, 0, nullptr, nullptr, 0},
    {0x13501, 1, 0, nullptr, nullptr, 0}, {0x13502, 1, 0, nullptr, nullptr, 0}, {0x13503, 1, 0, nullptr, nullptr, 0},
    {0x13504, 1, 2, nullptr, nullptr, 0}, {0x13505, 1, 1, nullptr, nullptr, 0}, {0x13506, 1, 1000, nullptr, nullptr, 0},
    {0x13507, 1, 0, nullptr, nullptr, 0}, {0x13508, 1, 0, nullptr, nullptr, 0}, {0x13509, 1, 0, nullptr, nullptr, 0},
    {0x1350A, 1, 0, nullptr, nullptr, 0}, {0x1350B, 1, 0, nullptr, nullptr, 0}, {0x1350C, 1, 0, nullptr, nullptr, 0},
    {0x1350D, 1, 10000, nullptr, nullptr, 0}, {0x1350E, 1, 12000, nullptr, nullptr, 0}, {0x1350F, 1, 150, nullptr, nullptr, 0},
    {0x13510, 1, 150, nullptr, nullptr, 0}, {0x13511, 1, 0, nullptr, nullptr, 0}, {0x13512, 1, 0, nullptr, nullptr, 0},
    {0x13513, 1, 0, nullptr, nullptr, 0}, {0x13514, 1, 0, nullptr, nullptr, 0}, {0x13515, 1, 0, nullptr, nullptr, 0},
    {0x13516, 1, 0, nullptr, nullptr, 0}, {0x13517, 1, 0, nullptr, nullptr, 0}, {0x13518, 1, 0, nullptr, nullptr, 0},
    {0x13519, 1, 0, nullptr, nullptr, 0}, {0x1351A, 1, 0, nullptr, nullptr, 0}, {0x1351B, 1, 0, nullptr, nullptr, 0},
    {0x1351C, 1, 0, nullptr, nullptr, 0}, {0x1351D, 1, 1, nullptr, nullptr, 0}, {0x1351E, 1, 0, nullptr, nullptr, 0},
    {0x1351F, 1, 0, nullptr, nullptr, 0}, {0x13520, 1, 0, nullptr, nullptr, 0}, {0x13521, 1, 0, nullptr, nullptr, 0},
    {0x1150A, 0, 0, nullptr, nullptr, 0}, {0x11544, 0, 0, nullptr, nullptr, 0},
    {0x1154E, 0, 0, nullptr, nullptr, 0}, {0x1150A, 1, 0, nullptr, nullptr, 0}, {0x11544, 1, 0, nullptr, nullptr, 0},
    {0x1154E, 1, 0, nullptr, nullptr, 0},
    {0x1CF00, 0, 0, nullptr, nullptr, 0}, {0x1CF01, 0, 0, nullptr, nullptr, 0},
    // Table 0x0B: notices 0..5 ask for no notice.
    {0x10B00, 0, 0, nullptr, nullptr, 0}, {0x10B01, 0, 0, nullptr, nullptr, 0}, {0x10B02, 0, 0, nullptr, nullptr, 0},
    {0x10B03, 0, 0, nullptr, nullptr, 0}, {0x10B04, 0, 0, nullptr, nullptr, 0},
    {0x10B00, 1, 0, nullptr, nullptr, 0}, {0x10B01, 1, 0, nullptr, nullptr, 0}, {0x10B02, 1, 0, nullptr, nullptr, 0},
    {0x10B03, 1, 0, nullptr, nullptr, 0}, {0x10B04, 1, 0, nullptr, nullptr, 0},
    {0x10B00, 2, 0, nullptr, nullptr, 0}, {0x10B01, 2, 0, nullptr, nullptr, 0}, {0x10B02, 2, 0, nullptr, nullptr, 0},
    {0x10B03, 2, 0, nullptr, nullptr, 0}, {0x10B04, 2, 0, nullptr, nullptr, 0},
    {0x10B00, 3, 0, nullptr, nullptr, 0}, {0x10B01, 3, 0, nullptr, nullptr, 0}, {0x10B02, 3, 0, nullptr, nullptr, 0},
    {0x10B03, 3, 0, nullptr, nullptr, 0}, {0x10B04, 3, 0, nullptr, nullptr, 0},
    {0x10B00, 4, 0, nullptr, nullptr, 0}, {0x10B01, 4, 0, nullptr, nullptr, 0}, {0x10B02, 4, 0, nullptr, nullptr, 0},
    {0x10B03, 4, 0, nullptr, nullptr, 0}, {0x10B04, 4, 0, nullptr, nullptr, 0},
    {0x10B00, 5, 0, nullptr, nullptr, 0}, {0x10B01, 5, 0, nullptr, nullptr, 0}, {0x10B02, 5, 0, nullptr, nullptr, 0},
    {0x10B03, 5, 0, nullptr, nullptr, 0}, {0x10B04, 5, 0, nullptr, nullptr, 0},
    // The packet data bearer's fields (networks 0..2; 2 is the trunked one).
    {0x1C82A, 0, 0, nullptr, nullptr, 0}, {0x1C82A, 1, 0, nullptr, nullptr, 0}, {0x1C82A, 2, 1, nullptr, nullptr, 0},
    {0x1C82F, 0, 0, nullptr, nullptr, 0}, {0x1C82F, 1, 0, nullptr, nullptr, 0}, {0x1C82F, 2, 0, nullptr, nullptr, 0},
    {0x1C840, 0, 0, nullptr, nullptr, 0}, {0x1C840, 1, 0, nullptr, nullptr, 0}, {0x1C840, 2, 0, nullptr, nullptr, 0},
    // Alert tones: the default set covers tones 34, 35, 48, 49, 78, 81, 82, 84
    // and 98, the customised set tone 81 again (it wins); three segments.
    {0x10400, 0, 1, nullptr, nullptr, 0}, {0x10401, 0, 0, nullptr, nullptr, 0}, {0x10402, 0, 0, nullptr, nullptr, 0}, {0x10403, 0, 0, nullptr, nullptr, 0}, {0x10404, 0, 34, nullptr, nullptr, 0}, {0x10405, 0, 0, nullptr, nullptr, 0}, {0x10406, 0, 0, nullptr, nullptr, 0}, {0x10407, 0, 0, nullptr, nullptr, 0}, {0x10408, 0, 10, nullptr, nullptr, 0}, {0x10409, 0, 1, nullptr, nullptr, 0}, {0x1040A, 0, 6, nullptr, nullptr, 0}, {0x1040B, 0, 6, nullptr, nullptr, 0}, {0x1040C, 0, 21, nullptr, nullptr, 0},
    {0x10400, 1, 1, nullptr, nullptr, 0}, {0x10401, 1, 0, nullptr, nullptr, 0}, {0x10402, 1, 0, nullptr, nullptr, 0}, {0x10403, 1, 0, nullptr, nullptr, 0}, {0x10404, 1, 35, nullptr, nullptr, 0}, {0x10405, 1, 0, nullptr, nullptr, 0}, {0x10406, 1, 0, nullptr, nullptr, 0}, {0x10407, 1, 0, nullptr, nullptr, 0}, {0x10408, 1, 10, nullptr, nullptr, 0}, {0x10409, 1, 1, nullptr, nullptr, 0}, {0x1040A, 1, 6, nullptr, nullptr, 0}, {0x1040B, 1, 6, nullptr, nullptr, 0}, {0x1040C, 1, 21, nullptr, nullptr, 0},
    {0x10400, 2, 1, nullptr, nullptr, 0}, {0x10401, 2, 1, nullptr, nullptr, 0}, {0x10402, 2, 0, nullptr, nullptr, 0}, {0x10403, 2, 0, nullptr, nullptr, 0}, {0x10404, 2, 48, nullptr, nullptr, 0}, {0x10405, 2, 0, nullptr, nullptr, 0}, {0x10406, 2, 0, nullptr, nullptr, 0}, {0x10407, 2, 0, nullptr, nullptr, 0}, {0x10408, 2, 20, nullptr, nullptr, 0}, {0x10409, 2, 2, nullptr, nullptr, 0}, {0x1040A, 2, 6, nullptr, nullptr, 0}, {0x1040B, 2, 6, nullptr, nullptr, 0}, {0x1040C, 2, 21, nullptr, nullptr, 0},
    {0x10400, 3, 1, nullptr, nullptr, 0}, {0x10401, 3, 1, nullptr, nullptr, 0}, {0x10402, 3, 0, nullptr, nullptr, 0}, {0x10403, 3, 0, nullptr, nullptr, 0}, {0x10404, 3, 49, nullptr, nullptr, 0}, {0x10405, 3, 0, nullptr, nullptr, 0}, {0x10406, 3, 0, nullptr, nullptr, 0}, {0x10407, 3, 0, nullptr, nullptr, 0}, {0x10408, 3, 20, nullptr, nullptr, 0}, {0x10409, 3, 2, nullptr, nullptr, 0}, {0x1040A, 3, 6, nullptr, nullptr, 0}, {0x1040B, 3, 6, nullptr, nullptr, 0}, {0x1040C, 3, 21, nullptr, nullptr, 0},
    {0x10400, 4, 1, nullptr, nullptr, 0}, {0x10401, 4, 0, nullptr, nullptr, 0}, {0x10402, 4, 0, nullptr, nullptr, 0}, {0x10403, 4, 0, nullptr, nullptr, 0}, {0x10404, 4, 78, nullptr, nullptr, 0}, {0x10405, 4, 0, nullptr, nullptr, 0}, {0x10406, 4, 0, nullptr, nullptr, 0}, {0x10407, 4, 0, nullptr, nullptr, 0}, {0x10408, 4, 30, nullptr, nullptr, 0}, {0x10409, 4, 1, nullptr, nullptr, 0}, {0x1040A, 4, 6, nullptr, nullptr, 0}, {0x1040B, 4, 6, nullptr, nullptr, 0}, {0x1040C, 4, 21, nullptr, nullptr, 0},
    {0x10400, 5, 1, nullptr, nullptr, 0}, {0x10401, 5, 0, nullptr, nullptr, 0}, {0x10402, 5, 0, nullptr, nullptr, 0}, {0x10403, 5, 0, nullptr, nullptr, 0}, {0x10404, 5, 81, nullptr, nullptr, 0}, {0x10405, 5, 0, nullptr, nullptr, 0}, {0x10406, 5, 0, nullptr, nullptr, 0}, {0x10407, 5, 0, nullptr, nullptr, 0}, {0x10408, 5, 40, nullptr, nullptr, 0}, {0x10409, 5, 1, nullptr, nullptr, 0}, {0x1040A, 5, 6, nullptr, nullptr, 0}, {0x1040B, 5, 6, nullptr, nullptr, 0}, {0x1040C, 5, 21, nullptr, nullptr, 0},
    {0x10400, 6, 1, nullptr, nullptr, 0}, {0x10401, 6, 0, nullptr, nullptr, 0}, {0x10402, 6, 0, nullptr, nullptr, 0}, {0x10403, 6, 0, nullptr, nullptr, 0}, {0x10404, 6, 82, nullptr, nullptr, 0}, {0x10405, 6, 0, nullptr, nullptr, 0}, {0x10406, 6, 0, nullptr, nullptr, 0}, {0x10407, 6, 0, nullptr, nullptr, 0}, {0x10408, 6, 10, nullptr, nullptr, 0}, {0x10409, 6, 1, nullptr, nullptr, 0}, {0x1040A, 6, 6, nullptr, nullptr, 0}, {0x1040B, 6, 6, nullptr, nullptr, 0}, {0x1040C, 6, 21, nullptr, nullptr, 0},
    {0x10400, 7, 1, nullptr, nullptr, 0}, {0x10401, 7, 1, nullptr, nullptr, 0}, {0x10402, 7, 0, nullptr, nullptr, 0}, {0x10403, 7, 0, nullptr, nullptr, 0}, {0x10404, 7, 84, nullptr, nullptr, 0}, {0x10405, 7, 0, nullptr, nullptr, 0}, {0x10406, 7, 0, nullptr, nullptr, 0}, {0x10407, 7, 0, nullptr, nullptr, 0}, {0x10408, 7, 15, nullptr, nullptr, 0}, {0x10409, 7, 2, nullptr, nullptr, 0}, {0x1040A, 7, 6, nullptr, nullptr, 0}, {0x1040B, 7, 6, nullptr, nullptr, 0}, {0x1040C, 7, 21, nullptr, nullptr, 0},
    {0x10400, 8, 1, nullptr, nullptr, 0}, {0x10401, 8, 0, nullptr, nullptr, 0}, {0x10402, 8, 0, nullptr, nullptr, 0}, {0x10403, 8, 0, nullptr, nullptr, 0}, {0x10404, 8, 98, nullptr, nullptr, 0}, {0x10405, 8, 0, nullptr, nullptr, 0}, {0x10406, 8, 0, nullptr, nullptr, 0}, {0x10407, 8, 0, nullptr, nullptr, 0}, {0x10408, 8, 5, nullptr, nullptr, 0}, {0x10409, 8, 1, nullptr, nullptr, 0}, {0x1040A, 8, 6, nullptr, nullptr, 0}, {0x1040B, 8, 6, nullptr, nullptr, 0}, {0x1040C, 8, 21, nullptr, nullptr, 0},
    {0x10400, 9, 1, nullptr, nullptr, 0}, {0x10401, 9, 1, nullptr, nullptr, 0}, {0x10402, 9, 0, nullptr, nullptr, 0}, {0x10403, 9, 1, nullptr, nullptr, 0}, {0x10404, 9, 81, nullptr, nullptr, 0}, {0x10405, 9, 0, nullptr, nullptr, 0}, {0x10406, 9, 0, nullptr, nullptr, 0}, {0x10407, 9, 0, nullptr, nullptr, 0}, {0x10408, 9, 50, nullptr, nullptr, 0}, {0x10409, 9, 2, nullptr, nullptr, 0}, {0x1040A, 9, 6, nullptr, nullptr, 0}, {0x1040B, 9, 6, nullptr, nullptr, 0}, {0x1040C, 9, 21, nullptr, nullptr, 0},
    {0x13C00, 0, 0xFFFF, nullptr, nullptr, 0}, {0x13C01, 0, 0x10, nullptr, nullptr, 0}, {0x13C02, 0, 0x1, nullptr, nullptr, 0}, {0x13C03, 0, 0x14, nullptr, nullptr, 0}, {0x13C04, 0, 0x1, nullptr, nullptr, 0},
    {0x13C00, 1, 0xF0F0, nullptr, nullptr, 0}, {0x13C01, 1, 0x10, nullptr, nullptr, 0}, {0x13C02, 1, 0x3, nullptr, nullptr, 0}, {0x13C03, 1, 0xA, nullptr, nullptr, 0}, {0x13C04, 1, 0x7, nullptr, nullptr, 0},
    {0x13C00, 2, 0xAAAA, nullptr, nullptr, 0}, {0x13C01, 2, 0x8, nullptr, nullptr, 0}, {0x13C02, 2, 0x4, nullptr, nullptr, 0}, {0x13C03, 2, 0x5, nullptr, nullptr, 0}, {0x13C04, 2, 0x0, nullptr, nullptr, 0},
    // Announcement slots 0..14: none resumable, no A or B flag, priority 10.
    {0x1F301, 0, 1, nullptr, nullptr, 0}, {0x1F303, 0, 1, nullptr, nullptr, 0}, {0x1F304, 0, 1, nullptr, nullptr, 0},
    {0x1F700, 0, 0, "*", nullptr, 0}, {0x1F701, 0, 0, "0000", nullptr, 0},
    {0x1FA03, 0, 0, nullptr, nullptr, 0},
    {0x1FB00, 0, 1, nullptr, nullptr, 0}, {0x1FB02, 0, 0, nullptr, nullptr, 0}, {0x1FB03, 0, 0, "+VGS", nullptr, 0},
    {0x1FB04, 0, 0, nullptr, nullptr, 0},
    {0x1FB00, 1, 1, nullptr, nullptr, 0}, {0x1FB02, 1, 0, nullptr, nullptr, 0},
    {0x1FB03, 1, 0, "AT+CKPD=200", nullptr, 0}, {0x1FB04, 1, 1, nullptr, nullptr, 0},
    // The release of row 0's push-to-talk press: without it a factory
    // accessory's push-to-talk would key the transmitter until its time-out.
    {0x1FB00, 2, 1, nullptr, nullptr, 0}, {0x1FB02, 2, 1, nullptr, nullptr, 0},
    {0x1FB03, 2, 0, "-VGS", nullptr, 0}, {0x1FB04, 2, 0, nullptr, nullptr, 0},
    {0x1F306, 0, 1, nullptr, nullptr, 0},
    {0x1F400, 0, 0, nullptr, nullptr, 0}, {0x1F402, 0, 0, nullptr, nullptr, 0}, {0x1F403, 0, 0, nullptr, nullptr, 0}, {0x1F404, 0, 0, nullptr, nullptr, 0}, {0x1F405, 0, 10, nullptr, nullptr, 0},
    {0x1F400, 1, 0, nullptr, nullptr, 0}, {0x1F402, 1, 0, nullptr, nullptr, 0}, {0x1F403, 1, 0, nullptr, nullptr, 0}, {0x1F404, 1, 0, nullptr, nullptr, 0}, {0x1F405, 1, 10, nullptr, nullptr, 0},
    {0x1F400, 2, 0, nullptr, nullptr, 0}, {0x1F402, 2, 0, nullptr, nullptr, 0}, {0x1F403, 2, 0, nullptr, nullptr, 0}, {0x1F404, 2, 0, nullptr, nullptr, 0}, {0x1F405, 2, 10, nullptr, nullptr, 0},
    {0x1F400, 3, 0, nullptr, nullptr, 0}, {0x1F402, 3, 0, nullptr, nullptr, 0}, {0x1F403, 3, 0, nullptr, nullptr, 0}, {0x1F404, 3, 0, nullptr, nullptr, 0}, {0x1F405, 3, 10, nullptr, nullptr, 0},
    {0x1F400, 4, 0, nullptr, nullptr, 0}, {0x1F402, 4, 0, nullptr, nullptr, 0}, {0x1F403, 4, 0, nullptr, nullptr, 0}, {0x1F404, 4, 0, nullptr, nullptr, 0}, {0x1F405, 4, 10, nullptr, nullptr, 0},
    {0x1F400, 5, 0, nullptr, nullptr, 0}, {0x1F402, 5, 0, nullptr, nullptr, 0}, {0x1F403, 5, 0, nullptr, nullptr, 0}, {0x1F404, 5, 0, nullptr, nullptr, 0}, {0x1F405, 5, 10, nullptr, nullptr, 0},
    {0x1F400, 6, 0, nullptr, nullptr, 0}, {0x1F402, 6, 0, nullptr, nullptr, 0}, {0x1F403, 6, 0, nullptr, nullptr, 0}, {0x1F404, 6, 0, nullptr, nullptr, 0}, {0x1F405, 6, 10, nullptr, nullptr, 0},
    {0x1F400, 7, 0, nullptr, nullptr, 0}, {0x1F402, 7, 0, nullptr, nullptr, 0}, {0x1F403, 7, 0, nullptr, nullptr, 0}, {0x1F404, 7, 0, nullptr, nullptr, 0}, {0x1F405, 7, 10, nullptr, nullptr, 0},
    {0x1F400, 8, 0, nullptr, nullptr, 0}, {0x1F402, 8, 0, nullptr, nullptr, 0}, {0x1F403, 8, 0, nullptr, nullptr, 0}, {0x1F404, 8, 0, nullptr, nullptr, 0}, {0x1F405, 8, 10, nullptr, nullptr, 0},
    {0x1F400, 9, 0, nullptr, nullptr, 0}, {0x1F402, 9, 0, nullptr, nullptr, 0}, {0x1F403, 9, 0, nullptr, nullptr, 0}, {0x1F404, 9, 0, nullptr, nullptr, 0}, {0x1F405, 9, 10, nullptr, nullptr, 0},
    {0x1F400, 10, 0, nullptr, nullptr, 0}, {0x1F402, 10, 0, nullptr, nullptr, 0}, {0x1F403, 10, 0, nullptr, nullptr, 0}, {0x1F404, 10, 0, nullptr, nullptr, 0}, {0x1F405, 10, 10, nullptr, nullptr, 0},
    {0x1F400, 11, 0, nullptr, nullptr, 0}, {0x1F402, 11, 0, nullptr, nullptr, 0}, {0x1F403, 11, 0, nullptr, nullptr, 0}, {0x1F404, 11, 0, nullptr, nullptr, 0}, {0x1F405, 11, 10, nullptr, nullptr, 0},
    {0x1F400, 12, 0, nullptr, nullptr, 0}, {0x1F402, 12, 0, nullptr, nullptr, 0}, {0x1F403, 12, 0, nullptr, nullptr, 0}, {0x1F404, 12, 0, nullptr, nullptr, 0}, {0x1F405, 12, 10, nullptr, nullptr, 0},
    {0x1F400, 13, 0, nullptr, nullptr, 0}, {0x1F402, 13, 0, nullptr, nullptr, 0}, {0x1F403, 13, 0, nullptr, nullptr, 0}, {0x1F404, 13, 0, nullptr, nullptr, 0}, {0x1F405, 13, 10, nullptr, nullptr, 0},
    {0x1F400, 14, 0, nullptr, nullptr, 0}, {0x1F402, 14, 0, nullptr, nullptr, 0}, {0x1F403, 14, 0, nullptr, nullptr, 0}, {0x1F404, 14, 0, nullptr, nullptr, 0}, {0x1F405, 14, 10, nullptr, nullptr, 0},
    // Default volumes 3 / 4, kind 9 / 10 / 2 / 8 announcement values none,
    // channel announcements none.
    {0x1260F, 0, 3, nullptr, nullptr, 0}, {0x12610, 0, 4, nullptr, nullptr, 0}, {0x12629, 0, 0, nullptr, nullptr, 0},
    // The knob: kind code 1 (it selects the zone's channels through table
    // 0x1DA) in mode code 2 (mode 2: a move selects; not mode 1, whose
    // forced initial value would select the knob's channel at every start
    // over the power-up selection).
    {0x1DC01, 0, 2, nullptr, nullptr, 0}, {0x1DC02, 0, 0, nullptr, nullptr, 0},
    {0x1DC04, 0, 0, nullptr, nullptr, 3, kSelectorOnes}, {0x1DC05, 0, 0, nullptr, nullptr, 0},
    {0x1DC06, 0, 1, nullptr, nullptr, 0}, {0x1DC07, 0, 0, nullptr, nullptr, 3, kSelectorOnes},
    {0x1DC08, 0, 1, nullptr, nullptr, 0},
    {0x1DC09, 0, 0, nullptr, nullptr, 3, kKind10Values},
    {0x1F100, 0, 0, nullptr, nullptr, 0}, {0x1F100, 1, 0, nullptr, nullptr, 0},
    {0x1F800, 0, 0, nullptr, nullptr, 0}, {0x1F801, 0, 0, nullptr, nullptr, 0},
    {0x1052D, 0, 0, nullptr, nullptr, 0}, {0x1052D, 1, 0, nullptr, nullptr, 0}, {0x1052D, 2, 0, nullptr, nullptr, 0},
    // The short data bridge: on, a 2000 ms confirmation wait (0), no reply
    // time, no flag set; the channel service's two fields 0.
    {0x10907, 0, 1, nullptr, nullptr, 0}, {0x10908, 0, 0, nullptr, nullptr, 0}, {0x10909, 0, 0, nullptr, nullptr, 0},
    {0x1091C, 0, 0, nullptr, nullptr, 0}, {0x1091D, 0, 0, nullptr, nullptr, 0}, {0x1091F, 0, 0, nullptr, nullptr, 0},
    {0x10920, 0, 0, nullptr, nullptr, 0}, {0x10921, 0, 0, nullptr, nullptr, 0}, {0x10906, 0, 0, nullptr, nullptr, 0},
    {0x10915, 0, 0, nullptr, nullptr, 0}, {0x14513, 0, 0, nullptr, nullptr, 0},
    // The serial command protocol (off: 0x10922 0): transparent mode allowed,
    // XON 0x11 / XOFF 0x13, line mode at the start, the port's own rates,
    // no flow control, unsolicited, channel-change and key-press reports on.
    {0x10900, 0, 1, nullptr, nullptr, 0}, {0x10901, 0, 0x11, nullptr, nullptr, 0}, {0x10902, 0, 0x13, nullptr, nullptr, 0},
    {0x10903, 0, 0, nullptr, nullptr, 0}, {0x1090A, 0, 0xFF, nullptr, nullptr, 0}, {0x1090B, 0, 0, nullptr, nullptr, 0},
    {0x1090C, 0, 0xFF, nullptr, nullptr, 0}, {0x1090D, 0, 0, nullptr, nullptr, 0}, {0x10911, 0, 0, nullptr, nullptr, 0},
    {0x10919, 0, 1, nullptr, nullptr, 0}, {0x1091A, 0, 0, nullptr, nullptr, 0}, {0x1091B, 0, 0, nullptr, nullptr, 0},
    {0x1092B, 0, 0, nullptr, nullptr, 0}, {0x1092D, 0, 0, nullptr, nullptr, 0}, {0x10930, 0, 1, nullptr, nullptr, 0},
    {0x10931, 0, 1, nullptr, nullptr, 0}, {0x10932, 0, 0, nullptr, nullptr, 0},
    // Slot jobs' location step: modes 2 (no send), a 30 s minimum interval.
    {0x1450C, 0, 2, nullptr, nullptr, 0}, {0x1450D, 0, 2, nullptr, nullptr, 0}, {0x1450E, 0, 2, nullptr, nullptr, 0},
    {0x14512, 0, 30, nullptr, nullptr, 0},
    // Received message framing: no call options, no show flag (0x11567), no
    // option 64 (0x1153C), no number reports (0x1153B) on the three networks.
    {0x13300, 0, 0, nullptr, nullptr, 0}, {0x13301, 0, 0, nullptr, nullptr, 0}, {0x13304, 0, 0, nullptr, nullptr, 0},
    {0x13302, 0, 0, nullptr, nullptr, 0}, {0x13303, 0, 0, nullptr, nullptr, 0},
    {0x13300, 1, 0, nullptr, nullptr, 0}, {0x13301, 1, 0, nullptr, nullptr, 0}, {0x13304, 1, 0, nullptr, nullptr, 0},
    {0x13302, 1, 0, nullptr, nullptr, 0}, {0x13303, 1, 0, nullptr, nullptr, 0},
    {0x13300, 2, 0, nullptr, nullptr, 0}, {0x13301, 2, 0, nullptr, nullptr, 0}, {0x13304, 2, 0, nullptr, nullptr, 0},
    {0x13302, 2, 0, nullptr, nullptr, 0}, {0x13303, 2, 0, nullptr, nullptr, 0},
    {0x11567, 0, 0, nullptr, nullptr, 0}, {0x11567, 1, 0, nullptr, nullptr, 0}, {0x11567, 2, 0, nullptr, nullptr, 0},
    {0x1153C, 0, 0, nullptr, nullptr, 0}, {0x1153C, 1, 0, nullptr, nullptr, 0}, {0x1153C, 2, 0, nullptr, nullptr, 0},
    {0x1153B, 0, 0, nullptr, nullptr, 0}, {0x1153B, 1, 0, nullptr, nullptr, 0}, {0x1153B, 2, 0, nullptr, nullptr, 0},
    // Alert outputs: no pattern on any network, no inactivity power-off, no
    // line check; output 0 and 1 wait 0.5 s and alert 1 s (no pattern in use).
    {0x11563, 0, 0, nullptr, nullptr, 0}, {0x11564, 0, 0, nullptr, nullptr, 0}, {0x11565, 0, 0, nullptr, nullptr, 0},
    {0x11566, 0, 0, nullptr, nullptr, 0}, {0x11563, 1, 0, nullptr, nullptr, 0}, {0x11564, 1, 0, nullptr, nullptr, 0},
    {0x11565, 1, 0, nullptr, nullptr, 0}, {0x11566, 1, 0, nullptr, nullptr, 0}, {0x11563, 2, 0, nullptr, nullptr, 0},
    {0x11564, 2, 0, nullptr, nullptr, 0}, {0x11565, 2, 0, nullptr, nullptr, 0}, {0x11566, 2, 0, nullptr, nullptr, 0},
    {0x1220D, 0, 0, nullptr, nullptr, 0}, {0x12216, 0, 0, nullptr, nullptr, 0},
    {0x13400, 0, 0, nullptr, nullptr, 0}, {0x13401, 0, 0, nullptr, nullptr, 0}, {0x13402, 0, 1, nullptr, nullptr, 0},
    {0x13400, 1, 1, nullptr, nullptr, 0}, {0x13401, 1, 0, nullptr, nullptr, 0}, {0x13402, 1, 1, nullptr, nullptr, 0},
    // The exclusive level machine: on every network no variant (0x1150B), level
    // 1 both ways (0x1150C, 0x1150F clear), no interval (0x11532 = 0, mode
    // 0x11510 resume); service 10 on at the first selection (0x11400) and no
    // forced switch-on at a change of network (0x11401).
    {0x1150B, 0, 0, nullptr, nullptr, 0}, {0x1150C, 0, 0, nullptr, nullptr, 0}, {0x1150F, 0, 0, nullptr, nullptr, 0},
    {0x11510, 0, 0, nullptr, nullptr, 0}, {0x11532, 0, 0, nullptr, nullptr, 0},
    {0x1150B, 1, 0, nullptr, nullptr, 0}, {0x1150C, 1, 0, nullptr, nullptr, 0}, {0x1150F, 1, 0, nullptr, nullptr, 0},
    {0x11510, 1, 0, nullptr, nullptr, 0}, {0x11532, 1, 0, nullptr, nullptr, 0},
    {0x1150B, 2, 0, nullptr, nullptr, 0}, {0x1150C, 2, 0, nullptr, nullptr, 0}, {0x1150F, 2, 0, nullptr, nullptr, 0},
    {0x11510, 2, 0, nullptr, nullptr, 0}, {0x11532, 2, 0, nullptr, nullptr, 0},
    {0x11400, 0, 0, nullptr, nullptr, 0}, {0x11401, 0, 0, nullptr, nullptr, 0},
    // The programmable action records.
    {0x10C00, 0, 1, nullptr, nullptr, 0}, {0x10C01, 0, 1, nullptr, nullptr, 0}, {0x10C03, 0, 15, nullptr, nullptr, 0},
    {0x10C04, 0, 0, nullptr, nullptr, 0}, {0x10C05, 0, 0, nullptr, nullptr, 0},
    {0x10C06, 0, 0, "Alert outputs", nullptr, 0},
    {0x10C00, 1, 2, nullptr, nullptr, 0}, {0x10C01, 1, 1, nullptr, nullptr, 0}, {0x10C03, 1, 2, nullptr, nullptr, 0},
    {0x10C04, 1, 0, nullptr, nullptr, 0}, {0x10C05, 1, 0, nullptr, nullptr, 0},
    {0x10C06, 1, 0, "Power limit", nullptr, 0},
    {0x10C00, 2, 3, nullptr, nullptr, 0}, {0x10C01, 2, 1, nullptr, nullptr, 0}, {0x10C03, 2, 36, nullptr, nullptr, 0},
    {0x10C04, 2, 0, nullptr, nullptr, 0}, {0x10C05, 2, 0, nullptr, nullptr, 0},
    {0x10C06, 2, 0, "Indicator lights", nullptr, 0},
    // Over-the-air programming off; profile 0 names the bridge's server.
    {0x1F500, 0, 0, nullptr, nullptr, 0}, {0x1F501, 0, 0, nullptr, nullptr, 0},
    {0x1F602, 0, 0, nullptr, kOtapServer, 4}, {0x1F603, 0, 49200, nullptr, nullptr, 0},
    {0x1F604, 0, 0, nullptr, kOtapServer, 4}, {0x1F605, 0, 49201, nullptr, nullptr, 0},
    {0x1F606, 0, 30, nullptr, nullptr, 0}, {0x1F607, 0, 3, nullptr, nullptr, 0},
    {0x1F608, 0, 60, nullptr, nullptr, 0}, {0x1F609, 0, 1, nullptr, nullptr, 0},
    // The DSP start-up flag (command 142): off.
    {0x12627, 0, 0, nullptr, nullptr, 0},
};

// Instance 2; table 0x26: the display and user settings (see kTable38Display).
// Table 0x0F: the programmable buttons 0..5, one record each: fields 0..3
// (16 bits) report press, release, short press and long press when non-zero
// and name the binding entry (table 0x0E) of that press kind, field 4 the
// button and field 5 the profile (16 bits each), field 6 (1 bit) the timed
// press, field 7 (16 bits) its time in 250 ms. Factory record n is button
// n's, profile 1; they report press and release (every field written: a
// table's unwritten bits read as erased flash) and time a press for 750 ms
// (3), as the keypad's own keys do; button 0's short press names entry 2
// and its long press entry 3. No factory binding is given elsewhere:
// button 0's short press toggles the keypad lock (entry 2: menu function,
// key value 1; table 0x18 record 0: function 16, "Keypad lock", profile 1,
// key value 1), its long press opens the function screen of menu function
// 20, the list of item 156 (entry 3: menu function, key value 2; table 0x18
// record 1: function 20, "List", profile 1, key value 2). Entries 0 and 1
// (mode 0) bind nothing.
constexpr FcFieldRun kTable15Buttons[] = {{6, 16, 0, 1}, {1, 1, 0, 1}, {1, 16, 0, 1}};
// Table 0x0E, the binding entries: value (16 bits), mode and profile (8).
constexpr FcFieldRun kTable14Entries[] = {{1, 16, 0, 1}, {2, 8, 0, 1}};
// Table 0x18, the menu-function records: function number (8), paramA and
// paramB (16), text (80 characters), profile (8), key value (16).
constexpr FcFieldRun kTable24Functions[] = {{1, 8, 0, 1}, {2, 16, 0, 1}, {1, 8, 1, 80}, {1, 8, 0, 1}, {1, 16, 0, 1}};
// Table 0x26, fields in order: 0 not read (1 bit); 1 the backlight mode (32
// bits, 1 timed), 2 its timeout in seconds (32 bits), 3 its level (32 bits);
// 4 the display level in percent (8 bits); 5 the on/off setting (32 bits),
// 6 the alert setting (16 bits), 7 the three-valued setting (32 bits);
// 0x08..0x39 one bit each: 0x08 and 0x09 the two toggles, 0x0E the alert
// repeat, 0x17 activity lights the display, 0x18 light holds count, 0x35 the
// request check; 0x1D..0x1F, 0x20, 0x21, 0x23..0x26, 0x2F, 0x38 and 0x39 the
// persistent feature (allowed, its reports and its load); 0x27 the
// recording switch's start value, 0x28 take the stored switch instead; except 0x0F (32
// bits): the second power-down key (1 key 18, 2 key 19, else none), 0x15 (16
// bits): the display time of another unit's position in seconds, 0x1C (16
// bits): the clock format (0 the 12-hour form), 0x22 (16 bits): the
// date order (0 day first, else month first); 0x10 (8 bits): the position
// screens' units (0 metric, 1 imperial); 0x1B: ask for the time at the start
// of operation; 0x0A (32 bits): the screens' inactivity period in
// seconds, 0x0B (32 bits): the setting of the screen item 2's opening.
// 0x0C, 0x0D and 0x2B (counted texts of at most 14 characters): the three
// lines of the start screen (item 72), empty from the factory. 0x11 the
// start-up screen shows without its hold, 0x2C the once-only hints, 0x2D
// (8 bits; bit 1 not read) the pending-value option, 0x2E (32 bits; 0) 1:
// digit keys on the home screen also run the programmable key function.
// 0x13 the short number request's flag (1 bit). 0x32 (32 bits) the message
// notice repeat setting (above 60 no repeat, else repeats = value / 10; 0
// none); 0x3A (32 bits) the text editor's multi-tap period in ms.
constexpr FcFieldRun kTable38Display[] = {
    {1, 1, 0, 1}, {3, 32, 0, 1}, {1, 8, 0, 1}, {1, 32, 0, 1}, {1, 16, 0, 1}, {1, 32, 0, 1}, {2, 1, 0, 1}, {2, 32, 0, 1},
    {2, 8, 1, 14}, {1, 1, 0, 1}, {1, 32, 0, 1}, {1, 8, 0, 1}, {4, 1, 0, 1}, {1, 16, 0, 1}, {6, 1, 0, 1}, {1, 16, 0, 1}, {5, 1, 0, 1},
    {1, 16, 0, 1}, {8, 1, 0, 1}, {1, 8, 1, 14}, {1, 1, 0, 1}, {1, 8, 0, 1}, {1, 32, 0, 1}, {3, 1, 0, 1}, {1, 32, 0, 1},
    {7, 1, 0, 1}, {1, 32, 0, 1}};
static_assert(sizeof kTable38Display / sizeof kTable38Display[0] == 27, "the run count of table 0x26 below");
// Table 0x53: field 0 the home screen's row setting (32 bits; its first soft
// key's item), field 1 suppresses the command text popup, fields 2 and 3 the
// alert configuration flags (1 bit each; field 3 also shows the status
// bar's signal icon, field 2 its slot-9 code), field 4 the list screens'
// second soft key (32 bits); fields 5..7 not read (1 bit each), field 8 the
// home screen's number text (1 bit).
constexpr FcFieldRun kTable83Alerts[] = {{1, 32, 0, 1}, {3, 1, 0, 1}, {1, 32, 0, 1}, {4, 1, 0, 1}};
// Table 0x55: field 0 the menus' default soft-key item (32 bits).
constexpr FcFieldRun kTable85SoftKey[] = {{1, 32, 0, 1}};
// Table 0x56: the access code: field 0 enabled (1 bit; 0 from the factory:
// no code), field 1 its digits 0..9 (counted 8 bits, at most 8), field 2 the
// failed attempts that lock the radio out (8 bits; 0 never).
constexpr FcFieldRun kTable86AccessCode[] = {{1, 1, 0, 1}, {1, 8, 1, 8}, {1, 8, 0, 1}};
// Table 0x03: the indicator settings, one record per settings index (the
// indication map names records up to 75): field 0 the blink pattern 0..3 (16
// bits), field 1 the duration in units (32 bits, 0 endless), field 2 the
// indicator channel 0..6 (16 bits; 7: no light). The factory lights nothing.
constexpr uint16_t kIndicatorRecords = 76;
constexpr FcFieldRun kTable3Indicators[] = {{1, 16, 0, 1}, {1, 32, 0, 1}, {1, 16, 0, 1}};
// Table 0x22: the output route and the adjustable level. Fields 0 and 2 not
// read (1 bit); 1 the level's and the brightness dialog's minimum (16 bits,
// at most 254 taken); 3 the route mode (1 bit); 4 the second route setting
// (16 bits); 5 the level's step count (16 bits, 20 steps the whole range).
constexpr FcFieldRun kTable34Level[] = {{1, 1, 0, 1}, {1, 16, 0, 1}, {2, 1, 0, 1}, {2, 16, 0, 1}};
// Table 0xF8: the presets of the setting toggles, five records (record 0
// not read): field 0 the start flag (1 bit), field 1 the preset of records
// 1..4 (8 bits: 0 on, 1 off, 2 not set).
constexpr FcFieldRun kTable248Presets[] = {{1, 1, 0, 1}, {1, 8, 0, 1}};
// Table 0x19: field 1 the position switch's press in the reduced power state
// shows the reduced-state popup (1 bit, 0); field 0 not read.
constexpr FcFieldRun kTable25Reduced[] = {{2, 1, 0, 1}};
// Table 0xE1: the keypad lock's key classes, fields 0x00..0x0C (1 bit
// each): which keys the lock blocks and how it shows (values below).
constexpr FcFieldRun kTable225KeyLock[] = {{13, 1, 0, 1}};
// The screen texts, each a counted text of 8-bit characters, one record per
// id (a record beyond a table reads as an empty text):
// - table 0x05, field 5: the item texts by menu record (20 characters),
//   which are also the names of the menu tree's nodes;
// - table 0x51, field 0: the screen titles by title id (20 characters);
// - table 0x52, field 0: the soft-key labels by label id (8 characters);
// - table 0x5A, field 0: the UI texts by text id (64 characters).
// Factory texts: every text, label and title id the screens can show has a
// record with words, so a factory radio never shows a missing-text marker;
// tests/mmi/factory_texts.csv lists them with the code that shows each, and
// scripts/ui_text_ids.py keeps that list complete. The rows below are
// grouped by the screens that show them; the last group, by kind and id,
// names the screen or operation beside each row. Text 284 "Locked" and 285
// "Unlocked" are the keypad lock's popups, and also the argument text of the
// radio enable and invalid channel popups, where they say whether the
// engine's mode mask is set. A formatted text keeps exactly the conversions
// its caller passes (%u a number, %s a text).
// The menu tree (16 bits each): table 0x05, fields 0 function index, 1
// parent, 2 next sibling, 3 not read, 4 first child, 6 child count, 7 the
// node's value; table 0x04, the entry points: 0 menu set (1 while the
// start-up is not done, else 2), 1 function index, 2 the node that opens.
// The factory tree: node 1 the root "Menu" (function 107, item 428) holds
// node 2 "Settings" (function 1, a folder), which holds node 3 "Display
// mode" (function 7, choice list 404), node 4 "Keypad tone" (function 3,
// choice list 33) and node 9 "Brightness" (function 137, the brightness
// dialog 78; function 4's level list 38 is never offered); after "Settings" the root holds node 5 "Zones" (function 44, the
// zone list 3), node 6 "Channels" (function 12, the channel list 2), node 7
// "Position" (function 17, the position screen 75), node 8 "Clock"
// (function 146, the clock's date entry 288) and node 10 "Network list"
// (function 30, the network list dialog 218, shown in radio mode 2). The
// root opens for item 428 in both menu sets.
constexpr FcFieldRun kTable5Items[] = {{5, 16, 0, 1}, {1, 8, 1, 20}, {2, 16, 0, 1}};
constexpr FcFieldRun kTable4MenuEntries[] = {{3, 16, 0, 1}};
constexpr uint16_t kMenuEntryRecords = 2;
constexpr FcFieldRun kTable81Titles[] = {{1, 8, 1, 20}};
constexpr FcFieldRun kTable82Labels[] = {{1, 8, 1, 8}};
constexpr FcFieldRun kTable90Texts[] = {{1, 8, 1, 64}};
constexpr uint16_t kItemTextRecords = 436;
constexpr uint16_t kTitleRecords = 410;  // title ids up to the record choices' 409
constexpr uint16_t kLabelRecords = 67;  // label ids up to the sending dialog's 66
constexpr uint16_t kTextRecords = 991;  // ids up to the list marks 989 and 990
constexpr uint16_t kPresetRecords = 5;
// Tables 0x28 and 0x29, field 0 (8 bits): the text editor's symbol key
// characters, one a record: the letter sets' symbols and the digit set's.
constexpr FcFieldRun kTable40Symbols[] = {{1, 8, 0, 1}};
constexpr FcFieldRun kTable41Symbols[] = {{1, 8, 0, 1}};
constexpr char kSymbols[] = ".,?!'-@:";
constexpr char kDigitSymbols[] = "0123456789";
constexpr uint16_t kSymbolRecords = sizeof kSymbols - 1;
constexpr uint16_t kDigitSymbolRecords = sizeof kDigitSymbols - 1;
// Table 0x46: the position screens' pages, one 16-bit entry a record (1..13;
// the factory shows degrees-minutes-seconds, altitude, course and speed, and
// the time). Table 0x66: the grid parameters: fields 0..2 the semi-major
// axis, inverse flattening and scale as texts (at most 17 characters), 3 and
// 4 the false easting and northing (32 bits), 5 the central meridian of zone
// 1 (16 bits, signed), 6 the zone width (16 bits), 7 the grid pages (1 bit).
constexpr FcFieldRun kTable70PositionPages[] = {{1, 16, 0, 1}};
constexpr uint16_t kPositionPageRecords = 16;  // entries 0 past the factory four: no page
constexpr FcFieldRun kTable102Grid[] = {{3, 8, 1, 17}, {2, 32, 0, 1}, {2, 16, 0, 1}, {1, 1, 0, 1}};
constexpr FcTable kTables2[] = {{3, kIndicatorRecords, kTable3Indicators, 3, 3},
                                {4, kMenuEntryRecords, kTable4MenuEntries, 1, 3},
                                {5, kItemTextRecords, kTable5Items, 3, 8},
                                {14, 4, kTable14Entries, 2, 3},
                                {15, 6, kTable15Buttons, 3, 8},
                                {24, 2, kTable24Functions, 5, 6},
                                {25, 1, kTable25Reduced, 1, 2},
                                {34, 1, kTable34Level, 4, 6},
                                {38, 1, kTable38Display, 27, 0x3B},
                                {39, 1, kHeader, 3, 3},
                                {40, kSymbolRecords, kTable40Symbols, 1, 1},
                                {41, kDigitSymbolRecords, kTable41Symbols, 1, 1},
                                {70, kPositionPageRecords, kTable70PositionPages, 1, 1},
                                {81, kTitleRecords, kTable81Titles, 1, 1},
                                {82, kLabelRecords, kTable82Labels, 1, 1},
                                {83, 1, kTable83Alerts, 4, 9},
                                {85, 1, kTable85SoftKey, 1, 1},
                                {86, 1, kTable86AccessCode, 3, 3},
                                {90, kTextRecords, kTable90Texts, 1, 1},
                                {102, 1, kTable102Grid, 4, 8},
                                {225, 1, kTable225KeyLock, 1, 13},
                                {248, kPresetRecords, kTable248Presets, 2, 2}};
constexpr FcValue kValues2Own[] = {
    // The menu tree (table 0x05) and its entry points (table 0x04).
    {0x20500, 1, 107, nullptr, nullptr, 0}, {0x20504, 1, 2, nullptr, nullptr, 0},
    {0x20505, 1, 0, "Menu", nullptr, 0},    {0x20506, 1, 6, nullptr, nullptr, 0},
    {0x20500, 2, 1, nullptr, nullptr, 0},   {0x20501, 2, 1, nullptr, nullptr, 0},
    {0x20504, 2, 3, nullptr, nullptr, 0},   {0x20505, 2, 0, "Settings", nullptr, 0},
    {0x20506, 2, 3, nullptr, nullptr, 0},   {0x20500, 3, 7, nullptr, nullptr, 0},
    {0x20501, 3, 2, nullptr, nullptr, 0},   {0x20502, 3, 4, nullptr, nullptr, 0},
    {0x20505, 3, 0, "Display mode", nullptr, 0}, {0x20500, 4, 3, nullptr, nullptr, 0},
    {0x20501, 4, 2, nullptr, nullptr, 0},   {0x20505, 4, 0, "Keypad tone", nullptr, 0},
    {0x20502, 2, 5, nullptr, nullptr, 0},   {0x20502, 4, 9, nullptr, nullptr, 0},
    {0x20500, 5, 44, nullptr, nullptr, 0},  {0x20501, 5, 1, nullptr, nullptr, 0},
    {0x20502, 5, 6, nullptr, nullptr, 0},   {0x20505, 5, 0, "Zones", nullptr, 0},
    {0x20500, 6, 12, nullptr, nullptr, 0},  {0x20501, 6, 1, nullptr, nullptr, 0},
    {0x20502, 6, 7, nullptr, nullptr, 0},   {0x20505, 6, 0, "Channels", nullptr, 0},
    {0x20500, 7, 17, nullptr, nullptr, 0},  {0x20501, 7, 1, nullptr, nullptr, 0},
    {0x20502, 7, 8, nullptr, nullptr, 0},   {0x20505, 7, 0, "Position", nullptr, 0},
    {0x20500, 8, 146, nullptr, nullptr, 0}, {0x20501, 8, 1, nullptr, nullptr, 0},
    {0x20505, 8, 0, "Clock", nullptr, 0},   {0x20500, 9, 137, nullptr, nullptr, 0},
    {0x20501, 9, 2, nullptr, nullptr, 0},   {0x20505, 9, 0, "Brightness", nullptr, 0},
    {0x20502, 8, 10, nullptr, nullptr, 0},  {0x20500, 10, 30, nullptr, nullptr, 0},
    {0x20501, 10, 1, nullptr, nullptr, 0},  {0x20505, 10, 0, "Network list", nullptr, 0},
    {0x20400, 0, 1, nullptr, nullptr, 0},   {0x20401, 0, 107, nullptr, nullptr, 0},
    {0x20402, 0, 1, nullptr, nullptr, 0},   {0x20400, 1, 2, nullptr, nullptr, 0},
    {0x20401, 1, 107, nullptr, nullptr, 0}, {0x20402, 1, 1, nullptr, nullptr, 0},
    {0x20F00, 0, 1, nullptr, nullptr, 0}, {0x20F01, 0, 1, nullptr, nullptr, 0},
    {0x20F02, 0, 2, nullptr, nullptr, 0}, {0x20F03, 0, 3, nullptr, nullptr, 0},
    {0x20F04, 0, 0, nullptr, nullptr, 0}, {0x20F05, 0, 1, nullptr, nullptr, 0},
    {0x20F06, 0, 0, nullptr, nullptr, 0}, {0x20F07, 0, 3, nullptr, nullptr, 0},
    {0x20F00, 1, 1, nullptr, nullptr, 0}, {0x20F01, 1, 1, nullptr, nullptr, 0},
    {0x20F02, 1, 0, nullptr, nullptr, 0}, {0x20F03, 1, 0, nullptr, nullptr, 0},
    {0x20F04, 1, 1, nullptr, nullptr, 0}, {0x20F05, 1, 1, nullptr, nullptr, 0},
    {0x20F06, 1, 0, nullptr, nullptr, 0}, {0x20F07, 1, 3, nullptr, nullptr, 0},
    {0x20F00, 2, 1, nullptr, nullptr, 0}, {0x20F01, 2, 1, nullptr, nullptr, 0},
    {0x20F02, 2, 0, nullptr, nullptr, 0}, {0x20F03, 2, 0, nullptr, nullptr, 0},
    {0x20F04, 2, 2, nullptr, nullptr, 0}, {0x20F05, 2, 1, nullptr, nullptr, 0},
    {0x20F06, 2, 0, nullptr, nullptr, 0}, {0x20F07, 2, 3, nullptr, nullptr, 0},
    {0x20F00, 3, 1, nullptr, nullptr, 0}, {0x20F01, 3, 1, nullptr, nullptr, 0},
    {0x20F02, 3, 0, nullptr, nullptr, 0}, {0x20F03, 3, 0, nullptr, nullptr, 0},
    {0x20F04, 3, 3, nullptr, nullptr, 0}, {0x20F05, 3, 1, nullptr, nullptr, 0},
    {0x20F06, 3, 0, nullptr, nullptr, 0}, {0x20F07, 3, 3, nullptr, nullptr, 0},
    {0x20F00, 4, 1, nullptr, nullptr, 0}, {0x20F01, 4, 1, nullptr, nullptr, 0},
    {0x20F02, 4, 0, nullptr, nullptr, 0}, {0x20F03, 4, 0, nullptr, nullptr, 0},
    {0x20F04, 4, 4, nullptr, nullptr, 0}, {0x20F05, 4, 1, nullptr, nullptr, 0},
    {0x20F06, 4, 0, nullptr, nullptr, 0}, {0x20F07, 4, 3, nullptr, nullptr, 0},
    {0x20F00, 5, 1, nullptr, nullptr, 0}, {0x20F01, 5, 1, nullptr, nullptr, 0},
    {0x20F02, 5, 0, nullptr, nullptr, 0}, {0x20F03, 5, 0, nullptr, nullptr, 0},
    {0x20F04, 5, 5, nullptr, nullptr, 0}, {0x20F05, 5, 1, nullptr, nullptr, 0},
    {0x20F06, 5, 0, nullptr, nullptr, 0}, {0x20F07, 5, 3, nullptr, nullptr, 0},
    {0x20E00, 0, 0, nullptr, nullptr, 0}, {0x20E01, 0, 0, nullptr, nullptr, 0}, {0x20E02, 0, 0, nullptr, nullptr, 0},
    {0x20E00, 1, 0, nullptr, nullptr, 0}, {0x20E01, 1, 0, nullptr, nullptr, 0}, {0x20E02, 1, 0, nullptr, nullptr, 0},
    {0x20E00, 2, 1, nullptr, nullptr, 0}, {0x20E01, 2, 2, nullptr, nullptr, 0}, {0x20E02, 2, 1, nullptr, nullptr, 0},
    {0x20E00, 3, 2, nullptr, nullptr, 0}, {0x20E01, 3, 2, nullptr, nullptr, 0}, {0x20E02, 3, 1, nullptr, nullptr, 0},
    {0x21800, 0, 16, nullptr, nullptr, 0}, {0x21801, 0, 0, nullptr, nullptr, 0}, {0x21802, 0, 0, nullptr, nullptr, 0},
    {0x21803, 0, 0, "Keypad lock", nullptr, 0}, {0x21804, 0, 1, nullptr, nullptr, 0}, {0x21805, 0, 1, nullptr, nullptr, 0},
    {0x21800, 1, 20, nullptr, nullptr, 0}, {0x21801, 1, 0, nullptr, nullptr, 0}, {0x21802, 1, 0, nullptr, nullptr, 0},
    {0x21803, 1, 0, "List", nullptr, 0}, {0x21804, 1, 1, nullptr, nullptr, 0}, {0x21805, 1, 2, nullptr, nullptr, 0},
    {0x2261A, 0, 0, nullptr, nullptr, 0},
    {0x22604, 0, 50, nullptr, nullptr, 0}, {0x2262E, 0, 0, nullptr, nullptr, 0},
    {0x21901, 0, 0, nullptr, nullptr, 0},
    // The keypad lock holds the digit keys (0x2E107) and the soft, menu and
    // arrow keys (0x2E108) and shows the padlock (0x2E10A) and the home
    // notice (0x2E10B). The transmit key (0x2E100, 0x2E101) stays free, so a
    // locked radio still transmits, and so do the programmable buttons
    // (0x2E102..0x2E106, 0x2E109): button 0 carries the lock's toggle.
    {0x2E100, 0, 0, nullptr, nullptr, 0}, {0x2E101, 0, 0, nullptr, nullptr, 0},
    {0x2E102, 0, 0, nullptr, nullptr, 0}, {0x2E103, 0, 0, nullptr, nullptr, 0},
    {0x2E104, 0, 0, nullptr, nullptr, 0}, {0x2E105, 0, 0, nullptr, nullptr, 0},
    {0x2E106, 0, 0, nullptr, nullptr, 0}, {0x2E107, 0, 1, nullptr, nullptr, 0},
    {0x2E108, 0, 1, nullptr, nullptr, 0}, {0x2E109, 0, 0, nullptr, nullptr, 0},
    {0x2E10A, 0, 1, nullptr, nullptr, 0}, {0x2E10B, 0, 1, nullptr, nullptr, 0},
    {0x2E10C, 0, 0, nullptr, nullptr, 0},
    // Backlight, feedback and setting defaults (table 0x26), and table 0x53.
    {0x22600, 0, 0, nullptr, nullptr, 0}, {0x22601, 0, 1, nullptr, nullptr, 0},
    {0x22602, 0, 10, nullptr, nullptr, 0}, {0x22603, 0, 2, nullptr, nullptr, 0},
    {0x22605, 0, 0, nullptr, nullptr, 0}, {0x22606, 0, 1, nullptr, nullptr, 0},
    {0x22607, 0, 0, nullptr, nullptr, 0}, {0x22608, 0, 0, nullptr, nullptr, 0},
    {0x22609, 0, 0, nullptr, nullptr, 0}, {0x2260E, 0, 0, nullptr, nullptr, 0},
    {0x2260A, 0, 60, nullptr, nullptr, 0}, {0x2260B, 0, 0, nullptr, nullptr, 0},
    {0x2260C, 0, 0, "", nullptr, 0},       {0x2260D, 0, 0, "", nullptr, 0},
    {0x2262B, 0, 0, "", nullptr, 0},
    // 0x25300 = 13: the home screen's first soft key opens the menu (428).
    {0x25300, 0, 13, nullptr, nullptr, 0},  {0x25304, 0, 0, nullptr, nullptr, 0},
    {0x25500, 0, 4, nullptr, nullptr, 0},  // digit keys on the home screen open the number entry (181)
    {0x22613, 0, 0, nullptr, nullptr, 0}, {0x22632, 0, 0, nullptr, nullptr, 0},
    {0x2263A, 0, 1000, nullptr, nullptr, 0},
    {0x22800, 0, '.', nullptr, nullptr, 0}, {0x22800, 1, ',', nullptr, nullptr, 0},
    {0x22800, 2, '?', nullptr, nullptr, 0}, {0x22800, 3, '!', nullptr, nullptr, 0},
    {0x22800, 4, '\'', nullptr, nullptr, 0}, {0x22800, 5, '-', nullptr, nullptr, 0},
    {0x22800, 6, '@', nullptr, nullptr, 0}, {0x22800, 7, ':', nullptr, nullptr, 0},
    {0x22900, 0, '0', nullptr, nullptr, 0}, {0x22900, 1, '1', nullptr, nullptr, 0},
    {0x22900, 2, '2', nullptr, nullptr, 0}, {0x22900, 3, '3', nullptr, nullptr, 0},
    {0x22900, 4, '4', nullptr, nullptr, 0}, {0x22900, 5, '5', nullptr, nullptr, 0},
    {0x22900, 6, '6', nullptr, nullptr, 0}, {0x22900, 7, '7', nullptr, nullptr, 0},
    {0x22900, 8, '8', nullptr, nullptr, 0}, {0x22900, 9, '9', nullptr, nullptr, 0},
    {0x22617, 0, 1, nullptr, nullptr, 0}, {0x22618, 0, 1, nullptr, nullptr, 0},
    // 0x2260F (32 bits) no second power-down key. 0x22616 no keypad-lock key
    // (a held right soft key locking a fresh radio would surprise its user;
    // programmable button 0 toggles the lock instead); 0x22614 calls of kind
    // 1 show no call animation.
    {0x2260F, 0, 0, nullptr, nullptr, 0}, {0x22616, 0, 0, nullptr, nullptr, 0},
    {0x22614, 0, 0, nullptr, nullptr, 0},
    {0x25600, 0, 0, nullptr, nullptr, 0}, {0x25601, 0, 0, "", nullptr, 0},
    {0x25602, 0, 3, nullptr, nullptr, 0},
    {0x22620, 0, 0, nullptr, nullptr, 0}, {0x22635, 0, 0, nullptr, nullptr, 0},
    {0x22638, 0, 0, nullptr, nullptr, 0}, {0x25301, 0, 0, nullptr, nullptr, 0},
    {0x22615, 0, 30, nullptr, nullptr, 0},  // position display time, s
    // Clock format and date order (day first); the persistent feature not allowed.
    {0x2261C, 0, 0, nullptr, nullptr, 0}, {0x22622, 0, 0, nullptr, nullptr, 0},
    {0x2261D, 0, 0, nullptr, nullptr, 0}, {0x2261E, 0, 0, nullptr, nullptr, 0},
    {0x2261F, 0, 0, nullptr, nullptr, 0}, {0x22621, 0, 0, nullptr, nullptr, 0},
    {0x22623, 0, 0, nullptr, nullptr, 0}, {0x22624, 0, 0, nullptr, nullptr, 0},
    {0x22625, 0, 0, nullptr, nullptr, 0}, {0x22626, 0, 0, nullptr, nullptr, 0},
    {0x2262F, 0, 0, nullptr, nullptr, 0}, {0x22639, 0, 0, nullptr, nullptr, 0},
    // The start-up screen without its hold; hints off; the pending option 1.
    {0x22611, 0, 1, nullptr, nullptr, 0}, {0x2262C, 0, 0, nullptr, nullptr, 0},
    {0x2262D, 0, 1, nullptr, nullptr, 0},
    // The recording switch starts off, from this value.
    {0x22627, 0, 0, nullptr, nullptr, 0}, {0x22628, 0, 0, nullptr, nullptr, 0},
    {0x25302, 0, 0, nullptr, nullptr, 0}, {0x25303, 0, 1, nullptr, nullptr, 0},
    {0x25308, 0, 0, nullptr, nullptr, 0},
    // The status bar's slot-16 and slot-17 options: none shown.
    {0x22633, 0, 0, nullptr, nullptr, 0}, {0x22634, 0, 0, nullptr, nullptr, 0},
    {0x22636, 0, 0, nullptr, nullptr, 0}, {0x22637, 0, 0, nullptr, nullptr, 0},
    {0x22700, 0, 0x0164, nullptr, nullptr, 0},
    {0x22701, 0, 0, kMainName, nullptr, 0},
    {0x22702, 0, 0, nullptr, kGuidMain, 16},
    // Output route and adjustable level (table 0x22).
    {0x22200, 0, 0, nullptr, nullptr, 0}, {0x22201, 0, 0, nullptr, nullptr, 0},
    {0x22202, 0, 0, nullptr, nullptr, 0}, {0x22203, 0, 0, nullptr, nullptr, 0},
    {0x22204, 0, 0, nullptr, nullptr, 0}, {0x22205, 0, 20, nullptr, nullptr, 0},
    // Toggle presets (table 0xF8): none set.
    {0x2F800, 0, 0, nullptr, nullptr, 0}, {0x2F801, 0, 2, nullptr, nullptr, 0},
    {0x2F800, 1, 0, nullptr, nullptr, 0}, {0x2F801, 1, 2, nullptr, nullptr, 0},
    {0x2F800, 2, 0, nullptr, nullptr, 0}, {0x2F801, 2, 2, nullptr, nullptr, 0},
    {0x2F800, 3, 0, nullptr, nullptr, 0}, {0x2F801, 3, 2, nullptr, nullptr, 0},
    {0x2F800, 4, 0, nullptr, nullptr, 0}, {0x2F801, 4, 2, nullptr, nullptr, 0},
    // Screen texts (listed with the tables above).
    {0x25A00, 284, 0, "Locked", nullptr, 0}, {0x25A00, 285, 0, "Unlocked", nullptr, 0},
    {0x25A00, 315, 0, "Unit %u", nullptr, 0}, {0x25A00, 385, 0, "Ch %u", nullptr, 0},
    {0x25A00, 386, 0, "Channel", nullptr, 0}, {0x25A00, 437, 0, "Marked", nullptr, 0},
    {0x25A00, 438, 0, "Number", nullptr, 0}, {0x25A00, 491, 0, " ", nullptr, 0},
    {0x25A00, 513, 0, "Recorded", nullptr, 0}, {0x25A00, 514, 0, "From ", nullptr, 0},
    {0x25A00, 515, 0, "At ", nullptr, 0}, {0x25A00, 738, 0, "Head", nullptr, 0},
    // The dialogs of the radio's everyday paths.
    {0x25A00, 57, 0, "Locked", nullptr, 0}, {0x25A00, 78, 0, "Please wait", nullptr, 0},
    {0x25A00, 253, 0, "FW mismatch. Pwr off/reload.", nullptr, 0},
    {0x25A00, 277, 0, "Duplicate MAC addresses", nullptr, 0},
    {0x25A00, 955, 0, "Radio locked", nullptr, 0},
    {0x25A00, 125, 0, "Error", nullptr, 0}, {0x25A00, 209, 0, "Not available", nullptr, 0},
    {0x25A00, 261, 0, "Control head", nullptr, 0}, {0x25A00, 286, 0, "Keypad locked", nullptr, 0},
    {0x25A00, 425, 0, "Not allowed", nullptr, 0}, {0x25A00, 545, 0, "Message", nullptr, 0},
    // The home screen: the alias alert, the notice slots' texts and the
    // compass points of a caller's bearing.
    {0x25A00, 45, 0, "Alert", nullptr, 0}, {0x25A00, 88, 0, "Emergency", nullptr, 0},
    {0x25A00, 92, 0, "Call alert", nullptr, 0}, {0x25A00, 93, 0, "Message alert", nullptr, 0},
    {0x25A00, 100, 0, "Service", nullptr, 0}, {0x25A00, 150, 0, "Starting", nullptr, 0},
    {0x25A00, 170, 0, "Keypad locked", nullptr, 0}, {0x25A00, 428, 0, "Status", nullptr, 0},
    {0x25A00, 969, 0, "N", nullptr, 0}, {0x25A00, 970, 0, "S", nullptr, 0},
    {0x25A00, 971, 0, "E", nullptr, 0}, {0x25A00, 972, 0, "W", nullptr, 0},
    {0x25A00, 973, 0, "NW", nullptr, 0}, {0x25A00, 974, 0, "NE", nullptr, 0},
    {0x25A00, 975, 0, "SW", nullptr, 0}, {0x25A00, 976, 0, "SE", nullptr, 0},
    // The database's identification texts an over-the-air database update
    // shows: the database in force and the one before it.
    {0x25A00, 528, 0, "FACTORY DB", nullptr, 0}, {0x25A00, 529, 0, "PREVIOUS DB", nullptr, 0},
    // The frequency dialog's two lines, each a format of the frequency text.
    {0x25A00, 389, 0, "Tx %s", nullptr, 0}, {0x25A00, 390, 0, "Rx %s", nullptr, 0},
    // The dialogs' soft-key labels: the standard popup's and the answer's.
    {0x25200, 4, 0, "OK", nullptr, 0}, {0x25200, 27, 0, "Reply", nullptr, 0},
    // Output popups and message notices.
    {0x25A00, 317, 0, "Status %u", nullptr, 0}, {0x25A00, 327, 0, "Message %u", nullptr, 0},
    // The home screen's call texts: a party by its number, a group call.
    {0x25A00, 323, 0, "ID %u", nullptr, 0}, {0x25A00, 324, 0, "Group call", nullptr, 0},
    {0x25A00, 453, 0, "Current output", nullptr, 0}, {0x25A00, 462, 0, "On", nullptr, 0},
    {0x25A00, 463, 0, "Off", nullptr, 0}, {0x25A00, 464, 0, "Selected on", nullptr, 0},
    {0x25A00, 465, 0, "Selected off", nullptr, 0}, {0x25A00, 466, 0, "Output", nullptr, 0},
    // Number and code entry: titles, popups and soft-key labels.
    {0x25A00, 50, 0, "Enter code", nullptr, 0}, {0x25A00, 178, 0, "No call record", nullptr, 0},
    {0x25A00, 179, 0, "Cannot dial", nullptr, 0}, {0x25A00, 383, 0, "Call in progress", nullptr, 0},
    {0x25200, 1, 0, "Back", nullptr, 0}, {0x25200, 2, 0, "Exit", nullptr, 0},
    {0x25200, 19, 0, "Menu", nullptr, 0},  // the menu key (item 428)
    {0x25200, 6, 0, "Cancel", nullptr, 0}, {0x25200, 13, 0, "Call", nullptr, 0},
    {0x25200, 20, 0, "Send", nullptr, 0}, {0x25200, 22, 0, "Go", nullptr, 0},
    {0x25200, 23, 0, "Send", nullptr, 0}, {0x25200, 24, 0, "OK", nullptr, 0},
    {0x25200, 29, 0, "Back", nullptr, 0}, {0x25200, 40, 0, "Enter", nullptr, 0},
    // The text editor's case marks and the received-message display.
    {0x25A00, 577, 0, "ABC", nullptr, 0}, {0x25A00, 578, 0, "abc", nullptr, 0},
    {0x25A00, 579, 0, "Abc", nullptr, 0}, {0x25A00, 580, 0, "123", nullptr, 0},
    {0x25A00, 87, 0, "Unknown", nullptr, 0}, {0x25A00, 137, 0, "Unknown", nullptr, 0},
    {0x25A00, 412, 0, "All", nullptr, 0}, {0x25A00, 877, 0, "From:", nullptr, 0},
    {0x25A00, 935, 0, "To: ", nullptr, 0}, {0x25A00, 967, 0, "Group", nullptr, 0},
    {0x25A00, 983, 0, "Sent ", nullptr, 0}, {0x25A00, 984, 0, "Received ", nullptr, 0},
    // Message compose and send.
    {0x25A00, 90, 0, "Sending", nullptr, 0}, {0x25A00, 331, 0, "Invalid unit", nullptr, 0},
    {0x25A00, 871, 0, "Send", nullptr, 0}, {0x25A00, 872, 0, "Cancel", nullptr, 0},
    {0x25A00, 873, 0, "Clear", nullptr, 0}, {0x25200, 16, 0, "Select", nullptr, 0},
    {0x25200, 66, 0, "Hide", nullptr, 0},
    // The send results, the delivered dialog, the identity entries and the
    // received message's options.
    {0x25A00, 158, 0, "Delivered %s", nullptr, 0}, {0x25A00, 874, 0, "Forwarded %s", nullptr, 0},
    {0x25A00, 870, 0, "Not delivered", nullptr, 0}, {0x25A00, 132, 0, "Refused", nullptr, 0},
    {0x25A00, 883, 0, "Busy", nullptr, 0}, {0x25A00, 688, 0, "No service", nullptr, 0},
    {0x25A00, 934, 0, "Sent to unit", nullptr, 0}, {0x25A00, 358, 0, "no name", nullptr, 0},
    {0x25A00, 534, 0, "No messages here", nullptr, 0}, {0x25A00, 691, 0, "Not available", nullptr, 0},
    {0x25A00, 950, 0, "No call", nullptr, 0}, {0x25A00, 951, 0, "Invalid call", nullptr, 0},
    {0x25A00, 952, 0, "Not allowed", nullptr, 0}, {0x25A00, 716, 0, "Message list", nullptr, 0},
    {0x25A00, 717, 0, "Stored text", nullptr, 0}, {0x25A00, 718, 0, "New text", nullptr, 0},
    {0x25A00, 985, 0, "Reply", nullptr, 0}, {0x25A00, 986, 0, "Forward", nullptr, 0},
    {0x25A00, 988, 0, "Status", nullptr, 0},
    // The start/end notices: the activity supervision's alarm, the GPS
    // receiver gone silent, the GPS fix lost.
    {0x25A00, 839, 0, "Activity alarm", nullptr, 0}, {0x25A00, 676, 0, "No GPS data", nullptr, 0},
    {0x25A00, 840, 0, "GPS fix lost", nullptr, 0},
    // Position screens, location results and the clock.
    {0x25A00, 204, 0, "Failed", nullptr, 0}, {0x25A00, 222, 0, "Location", nullptr, 0},
    {0x25A00, 228, 0, "Course", nullptr, 0}, {0x25A00, 229, 0, "Speed", nullptr, 0},
    {0x25A00, 230, 0, "Time", nullptr, 0}, {0x25A00, 254, 0, "Grid", nullptr, 0},
    {0x25A00, 270, 0, "E", nullptr, 0}, {0x25A00, 271, 0, "N", nullptr, 0},
    {0x25A00, 273, 0, "km/h", nullptr, 0}, {0x25A00, 369, 0, "N", nullptr, 0},
    {0x25A00, 370, 0, "S", nullptr, 0}, {0x25A00, 371, 0, "E", nullptr, 0},
    {0x25A00, 372, 0, "W", nullptr, 0}, {0x25A00, 843, 0, "Location sent", nullptr, 0},
    {0x25A00, 844, 0, "Location cancelled", nullptr, 0}, {0x25A00, 426, 0, "mph", nullptr, 0},
    {0x25A00, 447, 0, "Position", nullptr, 0}, {0x25A00, 448, 0, "Received", nullptr, 0},
    {0x25A00, 449, 0, "Fix", nullptr, 0}, {0x25A00, 450, 0, "No fix", nullptr, 0},
    {0x25A00, 454, 0, "Location on", nullptr, 0}, {0x25A00, 456, 0, "Location off", nullptr, 0},
    {0x25A00, 478, 0, "Time set", nullptr, 0}, {0x25A00, 479, 0, "Date set", nullptr, 0},
    {0x25A00, 480, 0, "Clock not set", nullptr, 0}, {0x25A00, 481, 0, "Clock not set", nullptr, 0},
    {0x25A00, 482, 0, "Monday", nullptr, 0}, {0x25A00, 483, 0, "Tuesday", nullptr, 0},
    {0x25A00, 484, 0, "Wednesday", nullptr, 0}, {0x25A00, 485, 0, "Thursday", nullptr, 0},
    {0x25A00, 486, 0, "Friday", nullptr, 0}, {0x25A00, 487, 0, "Saturday", nullptr, 0},
    {0x25A00, 488, 0, "Sunday", nullptr, 0}, {0x25A00, 489, 0, "AM", nullptr, 0},
    {0x25A00, 490, 0, "PM", nullptr, 0}, {0x25A00, 530, 0, "Request failed", nullptr, 0},
    {0x25A00, 557, 0, "No service", nullptr, 0}, {0x25A00, 585, 0, "Unit %u", nullptr, 0},
    {0x25A00, 622, 0, "MGRS", nullptr, 0}, {0x25A00, 623, 0, "MGRS sq", nullptr, 0},
    {0x25A00, 624, 0, "Alt", nullptr, 0}, {0x25A00, 626, 0, "Clock", nullptr, 0},
    {0x25A00, 627, 0, "Time set by the system", nullptr, 0},
    // The choice lists' row texts of the factory menu's settings.
    {0x25A00, 187, 0, "Off", nullptr, 0}, {0x25A00, 188, 0, "On", nullptr, 0},
    {0x25A00, 189, 0, "Low", nullptr, 0}, {0x25A00, 190, 0, "Medium", nullptr, 0},
    {0x25A00, 191, 0, "High", nullptr, 0}, {0x25A00, 923, 0, "Mode 1", nullptr, 0},
    {0x25A00, 924, 0, "Mode 2", nullptr, 0}, {0x25A00, 928, 0, "Mode 3", nullptr, 0},
    {0x25A00, 927, 0, "Mode 4", nullptr, 0}, {0x25A00, 925, 0, "Mode 5", nullptr, 0},
    {0x25A00, 937, 0, "Timed", nullptr, 0}, {0x25A00, 938, 0, "Always on", nullptr, 0},
    {0x25A00, 692, 0, "m", nullptr, 0},
    {0x25A00, 693, 0, "ft", nullptr, 0}, {0x25A00, 703, 0, "N/A", nullptr, 0},
    {0x25A00, 719, 0, "UTM", nullptr, 0}, {0x25A00, 720, 0, "N", nullptr, 0},
    {0x25A00, 721, 0, "S", nullptr, 0}, {0x25A00, 722, 0, "Ref", nullptr, 0},
    {0x25A00, 744, 0, "Dist", nullptr, 0}, {0x25A00, 745, 0, "km", nullptr, 0},
    {0x25A00, 746, 0, "mi", nullptr, 0}, {0x25A00, 747, 0, "Brg", nullptr, 0},
    {0x25A00, 748, 0, "Distance", nullptr, 0}, {0x25A00, 750, 0, "From", nullptr, 0},
    {0x25A00, 751, 0, "Age", nullptr, 0}, {0x25A00, 752, 0, "h ", nullptr, 0},
    {0x25A00, 753, 0, "min ", nullptr, 0}, {0x25A00, 754, 0, "s", nullptr, 0},
    {0x25A00, 755, 0, "Unknown", nullptr, 0}, {0x25A00, 776, 0, "Accepted", nullptr, 0},
    {0x25A00, 777, 0, "Rejected", nullptr, 0}, {0x25A00, 778, 0, "Refused", nullptr, 0},
    {0x25A00, 779, 0, "Sent", nullptr, 0}, {0x25A00, 823, 0, "Old fix", nullptr, 0},
    {0x25A00, 912, 0, "Invalid date", nullptr, 0}, {0x25A00, 913, 0, "Date set", nullptr, 0},
    // Signal and network information dialogs.
    {0x25A00, 312, 0, "dBm", nullptr, 0}, {0x25A00, 387, 0, "Quality %s", nullptr, 0},
    {0x25A00, 388, 0, "Rate %s", nullptr, 0}, {0x25A00, 906, 0, "Value %s", nullptr, 0},
    {0x25A00, 392, 0, "LRA %u %u", nullptr, 0}, {0x25A00, 393, 0, "Class %u %u", nullptr, 0},
    {0x25A00, 394, 0, "WACN %u", nullptr, 0}, {0x25A00, 395, 0, "System %u", nullptr, 0},
    {0x25A00, 396, 0, "RFSS %u", nullptr, 0}, {0x25A00, 397, 0, "RFSS %u", nullptr, 0},
    {0x25A00, 407, 0, "No site", nullptr, 0}, {0x25A00, 332, 0, "Failed", nullptr, 0},
    {0x24600, 0, 2, nullptr, nullptr, 0}, {0x24600, 1, 5, nullptr, nullptr, 0},
    {0x24600, 2, 4, nullptr, nullptr, 0}, {0x24600, 3, 8, nullptr, nullptr, 0},
    {0x24600, 4, 0, nullptr, nullptr, 0}, {0x24600, 5, 0, nullptr, nullptr, 0},
    {0x24600, 6, 0, nullptr, nullptr, 0}, {0x24600, 7, 0, nullptr, nullptr, 0},
    {0x24600, 8, 0, nullptr, nullptr, 0}, {0x24600, 9, 0, nullptr, nullptr, 0},
    {0x24600, 10, 0, nullptr, nullptr, 0}, {0x24600, 11, 0, nullptr, nullptr, 0},
    {0x24600, 12, 0, nullptr, nullptr, 0}, {0x24600, 13, 0, nullptr, nullptr, 0},
    {0x24600, 14, 0, nullptr, nullptr, 0}, {0x24600, 15, 0, nullptr, nullptr, 0},
    {0x26600, 0, 0, "6378137.0", nullptr, 0}, {0x26601, 0, 0, "298.257222101", nullptr, 0},
    {0x26602, 0, 0, "0.9996", nullptr, 0}, {0x26603, 0, 500000, nullptr, nullptr, 0},
    {0x26604, 0, 10000000, nullptr, nullptr, 0}, {0x26605, 0, 0xFF4F, nullptr, nullptr, 0},  // -177
    {0x26606, 0, 6, nullptr, nullptr, 0}, {0x26607, 0, 0, nullptr, nullptr, 0},
    {0x22610, 0, 0, nullptr, nullptr, 0}, {0x2261B, 0, 1, nullptr, nullptr, 0},
    // Programming screen, remote prompts, service lists and call results.
    {0x25A00, 77, 0, "Zones", nullptr, 0},
    {0x25A00, 169, 0, "Nodes", nullptr, 0}, {0x25A00, 180, 0, "No entries", nullptr, 0},
    {0x25A00, 430, 0, "No talkgroups", nullptr, 0}, {0x25A00, 431, 0, "No units", nullptr, 0},
    {0x25A00, 595, 0, "Calling %s", nullptr, 0}, {0x25A00, 608, 0, "No answer", nullptr, 0},
    {0x25A00, 611, 0, "Not reached", nullptr, 0},
    // The list screens' titles and the status and request dialogs' texts.
    {0x25A00, 15, 0, "Channels", nullptr, 0}, {0x25A00, 953, 0, "List empty", nullptr, 0},
    {0x25A00, 282, 0, "Unavailable", nullptr, 0}, {0x25A00, 342, 0, "Idle", nullptr, 0},
    {0x25A00, 343, 0, "Active", nullptr, 0}, {0x25A00, 344, 0, "Busy", nullptr, 0},
    {0x25A00, 345, 0, "Fault", nullptr, 0}, {0x25A00, 346, 0, "Count %u", nullptr, 0},
    {0x25A00, 347, 0, "Number %u", nullptr, 0}, {0x25A00, 366, 0, "No count", nullptr, 0},
    {0x25A00, 605, 0, "Request running", nullptr, 0}, {0x25A00, 606, 0, "Request waiting", nullptr, 0},
    {0x25A00, 175, 0, "Accept request?", nullptr, 0}, {0x25A00, 353, 0, "Private call", nullptr, 0},
    {0x25A00, 350, 0, "Group call", nullptr, 0}, {0x25A00, 977, 0, "Call accepted", nullptr, 0},
    {0x25A00, 334, 0, "Call refused", nullptr, 0}, {0x25A00, 978, 0, "Not accepted", nullptr, 0},
    // The brightness dialog's title and the level bar's end texts.
    {0x25A00, 363, 0, "Brightness", nullptr, 0}, {0x25A00, 364, 0, "Min", nullptr, 0},
    {0x25A00, 365, 0, "Max", nullptr, 0},
    // Every other title, label and text the screens can show, by kind and
    // id, each with the screen or operation that shows it.
    {0x25100, 1, 0, "Text", nullptr, 0},  // item 85
    {0x25100, 7, 0, "Settings", nullptr, 0},  // item 119
    {0x25100, 19, 0, "Groups", nullptr, 0},  // item 14
    {0x25100, 25, 0, "Scan list", nullptr, 0},  // item 17
    {0x25100, 29, 0, "Button", nullptr, 0},  // the programmable button's choice (item 384)
    {0x25100, 37, 0, "Signal", nullptr, 0},  // status query (level dialogs)
    {0x25100, 38, 0, "Battery", nullptr, 0},  // status query (level dialogs)
    {0x25100, 44, 0, "Call alert", nullptr, 0},  // item 129
    {0x25100, 45, 0, "Enter ID", nullptr, 0},  // item 130 and the id entry
    {0x25100, 47, 0, "Template", nullptr, 0},  // the template entry
    {0x25100, 52, 0, "Messages", nullptr, 0},  // item 23
    {0x25100, 53, 0, "Zones", nullptr, 0},  // item 12
    {0x25100, 59, 0, "Channels", nullptr, 0},  // item 13
    {0x25100, 60, 0, "Status", nullptr, 0},  // item 70
    {0x25100, 61, 0, "Message options", nullptr, 0},  // the message options
    {0x25100, 64, 0, "Select unit", nullptr, 0},  // the unit picker
    {0x25100, 72, 0, "Signal", nullptr, 0},  // status query (level dialogs)
    {0x25100, 73, 0, "Battery", nullptr, 0},  // status query (level dialogs)
    {0x25100, 76, 0, "Units", nullptr, 0},  // item 15
    {0x25100, 80, 0, "Radio info", nullptr, 0},  // item 41
    {0x25100, 81, 0, "Level", nullptr, 0},  // the level dialog
    {0x25100, 82, 0, "Temperature", nullptr, 0},  // status query (level dialogs)
    {0x25100, 83, 0, "Voltage", nullptr, 0},  // status query (level dialogs)
    {0x25100, 84, 0, "Channel", nullptr, 0},  // status query (level dialogs)
    {0x25100, 85, 0, "Site", nullptr, 0},  // status query (level dialogs)
    {0x25100, 88, 0, "Call list", nullptr, 0},  // item 31
    {0x25100, 89, 0, "Missed calls", nullptr, 0},  // item 32
    {0x25100, 96, 0, "Position", nullptr, 0},  // items 74, 75 and the position screens
    {0x25100, 100, 0, "Information", nullptr, 0},  // items 61, 76, 77
    {0x25100, 101, 0, "Network", nullptr, 0},  // item 223
    {0x25100, 102, 0, "Scan", nullptr, 0},  // item 16
    {0x25100, 104, 0, "Keypad", nullptr, 0},  // item 49
    {0x25100, 106, 0, "Keys", nullptr, 0},  // item 164
    {0x25100, 107, 0, "Key sets", nullptr, 0},  // item 166
    {0x25100, 108, 0, "Devices", nullptr, 0},  // item 168
    {0x25100, 109, 0, "Paired", nullptr, 0},  // item 170
    {0x25100, 110, 0, "Bluetooth", nullptr, 0},  // item 172
    {0x25100, 113, 0, "Number", nullptr, 0},  // item 181
    {0x25100, 117, 0, "Talkgroups", nullptr, 0},  // item 174
    {0x25100, 118, 0, "Sites", nullptr, 0},  // item 178
    {0x25100, 142, 0, "Supervision", nullptr, 0},  // the supervision choice
    {0x25100, 151, 0, "Unit list", nullptr, 0},  // item 159
    {0x25100, 158, 0, "Stored texts", nullptr, 0},  // item 64
    {0x25100, 159, 0, "Texts", nullptr, 0},  // item 28
    {0x25100, 162, 0, "Recordings", nullptr, 0},  // item 286
    {0x25100, 164, 0, "Services", nullptr, 0},  // item 265
    {0x25100, 182, 0, "Enter code", nullptr, 0},  // the code entry
    {0x25100, 197, 0, "Request", nullptr, 0},  // item 209
    {0x25100, 202, 0, "Details", nullptr, 0},  // item 383
    {0x25100, 204, 0, "Brightness", nullptr, 0},  // item 185
    {0x25100, 228, 0, "Head text", nullptr, 0},  // the head text options
    {0x25100, 233, 0, "Measure", nullptr, 0},  // the measurement choice
    {0x25100, 238, 0, "Send to", nullptr, 0},  // the message destination choice
    {0x25100, 241, 0, "Lines", nullptr, 0},  // the line list
    {0x25100, 242, 0, "Unit ID", nullptr, 0},  // the number entry of an id
    {0x25100, 409, 0, "Record", nullptr, 0},  // the record choices (list 294)
    {0x25200, 3, 0, "Chans", nullptr, 0},  // list screens' second key: the channel list
    {0x25200, 8, 0, "Stop", nullptr, 0},  // request status dialog (item 314), items 71, 287, 301: left key
    {0x25200, 9, 0, "Dial", nullptr, 0},  // list screens' second key: number entry
    {0x25200, 10, 0, "Zones", nullptr, 0},  // list screens' second key: the zone list
    {0x25200, 12, 0, "Answer", nullptr, 0},  // home screen, a call ringing (phase 5): right key
    {0x25200, 15, 0, "Edit", nullptr, 0},  // item 66: right key
    {0x25200, 21, 0, "Send", nullptr, 0},  // request dialog: right key
    {0x25200, 25, 0, "Change", nullptr, 0},  // items 275, 382: right key
    {0x25200, 26, 0, "Retry", nullptr, 0},  // request status dialog, items 71, 195, 287, 301, 377-379: right key
    {0x25200, 28, 0, "Save", nullptr, 0},  // level dialog: right key
    {0x25200, 32, 0, "Lists", nullptr, 0},  // list screens' second key: item 4
    {0x25200, 33, 0, "Status", nullptr, 0},  // list screens' second key: the status list
    {0x25200, 35, 0, "Group", nullptr, 0},  // home screen, a talkgroup call: left key opens the talkgroup
    {0x25200, 37, 0, "Stop", nullptr, 0},  // items 377, 379: left key
    {0x25200, 38, 0, "Keys", nullptr, 0},  // list screens' second key: the key list
    {0x25200, 41, 0, "Answer", nullptr, 0},  // item 267: right key
    {0x25200, 42, 0, "Groups", nullptr, 0},  // list screens' second key: the group list
    {0x25200, 44, 0, "Msgs", nullptr, 0},  // list screens' second key: the message list
    {0x25200, 45, 0, "Retry", nullptr, 0},  // call refused dialog: right key
    {0x25200, 46, 0, "Units", nullptr, 0},  // list screens' second key: the unit list
    {0x25200, 48, 0, "Texts", nullptr, 0},  // list screens' second key: the text list
    {0x25200, 49, 0, "Locked", nullptr, 0},  // home screen: a key the keypad lock holds
    {0x25200, 50, 0, "Change", nullptr, 0},  // items 215, 220: right key
    {0x25200, 51, 0, "Info", nullptr, 0},  // list screens' second key: item 226
    {0x25200, 52, 0, "Home", nullptr, 0},  // list screens' second key: the home screen
    {0x25200, 53, 0, "Scan", nullptr, 0},  // list screens' second key: item 220
    {0x25200, 54, 0, "Where", nullptr, 0},  // list screens' second key: item 221
    {0x25200, 58, 0, "Add", nullptr, 0},  // item 395: right key
    {0x25200, 63, 0, "Options", nullptr, 0},  // items 65, 383: right key
    {0x25A00, 1, 0, "Not possible", nullptr, 0},  // popup
    {0x25A00, 2, 0, "Failed", nullptr, 0},  // popup
    {0x25A00, 3, 0, "Light on", nullptr, 0},  // backlight on (popup)
    {0x25A00, 4, 0, "Light off", nullptr, 0},  // backlight off (popup)
    {0x25A00, 6, 0, "Call ended", nullptr, 0},  // home screen call notice
    {0x25A00, 10, 0, "Call waiting", nullptr, 0},  // home screen call notice
    {0x25A00, 11, 0, "Alarm on", nullptr, 0},  // popup
    {0x25A00, 12, 0, "Alarm off", nullptr, 0},  // popup
    {0x25A00, 18, 0, "Call", nullptr, 0},  // home screen call view
    {0x25A00, 20, 0, "Call failed", nullptr, 0},  // call result popup
    {0x25A00, 22, 0, "Call blocked", nullptr, 0},  // indication popup (kind 10)
    {0x25A00, 25, 0, "Alert again", nullptr, 0},  // alert repeat popup
    {0x25A00, 26, 0, "Site blocked", nullptr, 0},  // home screen call view: site
    {0x25A00, 30, 0, "Please wait", nullptr, 0},  // dialog item 71
    {0x25A00, 31, 0, "Starting up", nullptr, 0},  // dialog item 71 during start-up
    {0x25A00, 35, 0, "No call", nullptr, 0},  // home screen popup
    {0x25A00, 39, 0, "Scan on", nullptr, 0},  // popup
    {0x25A00, 40, 0, "Scan off", nullptr, 0},  // popup
    {0x25A00, 47, 0, "Alert off", nullptr, 0},  // light 12 popup
    {0x25A00, 48, 0, "Monitor on", nullptr, 0},  // light 1 popup
    {0x25A00, 49, 0, "Monitor off", nullptr, 0},  // light 1 popup
    {0x25A00, 51, 0, "Talkaround on", nullptr, 0},  // light 15 popup
    {0x25A00, 52, 0, "Talkaround off", nullptr, 0},  // light 15 popup
    {0x25A00, 54, 0, "Locked out", nullptr, 0},  // dialog item 144
    {0x25A00, 55, 0, "Group 1", nullptr, 0},  // group state popup
    {0x25A00, 56, 0, "Call alert", nullptr, 0},  // alert dialog (item 149)
    {0x25A00, 60, 0, "Scan on", nullptr, 0},  // light 2 popup
    {0x25A00, 61, 0, "Scan off", nullptr, 0},  // light 2 popup
    {0x25A00, 64, 0, "Select unit", nullptr, 0},  // unit picker title
    {0x25A00, 65, 0, "Units", nullptr, 0},  // unit picker title
    {0x25A00, 69, 0, "Units", nullptr, 0},  // unit list title
    {0x25A00, 71, 0, "Text", nullptr, 0},  // text popup (item 147)
    {0x25A00, 76, 0, "Service done", nullptr, 0},  // service result popup
    {0x25A00, 80, 0, "Status 1", nullptr, 0},  // status popup
    {0x25A00, 81, 0, "Status 2", nullptr, 0},  // status popup
    {0x25A00, 82, 0, "Status 3", nullptr, 0},  // status popup
    {0x25A00, 83, 0, "Status 4", nullptr, 0},  // status popup
    {0x25A00, 85, 0, "Status 5", nullptr, 0},  // status popup
    {0x25A00, 94, 0, "Prog Mode", nullptr, 0},  // programming screen
    {0x25A00, 101, 0, "Low power", nullptr, 0},  // light 5 popup
    {0x25A00, 102, 0, "High power", nullptr, 0},  // light 5 popup
    {0x25A00, 103, 0, "Secure on", nullptr, 0},  // toggle T2 popup
    {0x25A00, 104, 0, "Secure off", nullptr, 0},  // toggle T2 popup
    {0x25A00, 108, 0, "Light off", nullptr, 0},  // light-off popup
    {0x25A00, 109, 0, "Light mode 2", nullptr, 0},  // light mode popup
    {0x25A00, 115, 0, "Receiving", nullptr, 0},  // home screen (mode 3)
    {0x25A00, 117, 0, "Talkgroups", nullptr, 0},  // list 173 title
    {0x25A00, 118, 0, "Silent on", nullptr, 0},  // toggle T1 popup
    {0x25A00, 119, 0, "Silent off", nullptr, 0},  // toggle T1 popup
    {0x25A00, 120, 0, "Not ready", nullptr, 0},  // popup
    {0x25A00, 121, 0, "Recording on", nullptr, 0},  // tracking record popup
    {0x25A00, 122, 0, "Recording off", nullptr, 0},  // tracking record popup
    {0x25A00, 131, 0, "Not permitted", nullptr, 0},  // indication popup (kind 6)
    {0x25A00, 134, 0, "Reduced power", nullptr, 0},  // reduced state popup
    {0x25A00, 135, 0, "Group 3", nullptr, 0},  // group state popup
    {0x25A00, 136, 0, "Light mode 1", nullptr, 0},  // light mode popup
    {0x25A00, 138, 0, "Upgrade mode", nullptr, 0},  // programming screen notice
    {0x25A00, 139, 0, "Group 2", nullptr, 0},  // group state popup
    {0x25A00, 140, 0, "Not available", nullptr, 0},  // indication popup (kinds 1, 5)
    {0x25A00, 144, 0, "Rejected", nullptr, 0},  // list result popup
    {0x25A00, 145, 0, "Done", nullptr, 0},  // screen helper result
    {0x25A00, 146, 0, "Busy", nullptr, 0},  // screen helper result
    {0x25A00, 147, 0, "Failed", nullptr, 0},  // screen helper result
    {0x25A00, 148, 0, "Priority on", nullptr, 0},  // light 19 popup
    {0x25A00, 149, 0, "Priority off", nullptr, 0},  // light 19 popup
    {0x25A00, 151, 0, "Units", nullptr, 0},  // list 158 title and popup
    {0x25A00, 154, 0, "Stored", nullptr, 0},  // screen helper result
    {0x25A00, 155, 0, "Deleted", nullptr, 0},  // screen helper result
    {0x25A00, 163, 0, "Request sent", nullptr, 0},  // notification 0x1C25 popup
    {0x25A00, 166, 0, "List full", nullptr, 0},  // screen helper result
    {0x25A00, 171, 0, "Repeater on", nullptr, 0},  // light 23 popup
    {0x25A00, 172, 0, "Repeater off", nullptr, 0},  // light 23 popup
    {0x25A00, 173, 0, "Request", nullptr, 0},  // dialog item 146
    {0x25A00, 174, 0, "Alert", nullptr, 0},  // home screen (mode 5)
    {0x25A00, 176, 0, "Cannot continue", nullptr, 0},  // entry screen popup
    {0x25A00, 181, 0, "Test mode", nullptr, 0},  // dialog item 142
    {0x25A00, 192, 0, "Short", nullptr, 0},  // menu entry 10
    {0x25A00, 193, 0, "Slow", nullptr, 0},  // menu entries 12, 58
    {0x25A00, 194, 0, "Fast", nullptr, 0},  // menu entry 13
    {0x25A00, 207, 0, "Normal", nullptr, 0},  // menu entries 8, 56
    {0x25A00, 208, 0, "Long", nullptr, 0},  // menu entry 11
    {0x25A00, 210, 0, "Site", nullptr, 0},  // home screen call view: site
    {0x25A00, 247, 0, "Check key", nullptr, 0},  // popup
    {0x25A00, 250, 0, "Vote on", nullptr, 0},  // light 6 popup
    {0x25A00, 251, 0, "Vote off", nullptr, 0},  // light 6 popup
    {0x25A00, 252, 0, "Out of range", nullptr, 0},  // popup
    {0x25A00, 255, 0, "GPS on", nullptr, 0},  // position light popup
    {0x25A00, 256, 0, "GPS off", nullptr, 0},  // position light popup
    {0x25A00, 259, 0, "Tracking on", nullptr, 0},  // light 38 popup
    {0x25A00, 260, 0, "Status sent", nullptr, 0},  // notice slot popup
    {0x25A00, 262, 0, "Unused", nullptr, 0},  // programmable button name
    {0x25A00, 267, 0, "Answer?", nullptr, 0},  // dialog item 152
    {0x25A00, 268, 0, "New notice", nullptr, 0},  // notice popup
    {0x25A00, 269, 0, "Notice", nullptr, 0},  // home screen (mode 9)
    {0x25A00, 274, 0, "Head", nullptr, 0},  // dialog item 49
    {0x25A00, 275, 0, "here", nullptr, 0},  // dialog item 49: local head
    {0x25A00, 276, 0, "remote", nullptr, 0},  // dialog item 49: other head
    {0x25A00, 278, 0, "Group", nullptr, 0},  // menu entry 15
    {0x25A00, 279, 0, "Private", nullptr, 0},  // menu entry 14
    {0x25A00, 280, 0, "Selected", nullptr, 0},  // slot popup
    {0x25A00, 281, 0, "Not selected", nullptr, 0},  // slot popup
    {0x25A00, 283, 0, "Charger off", nullptr, 0},  // charger popup
    {0x25A00, 287, 0, "Clock changed", nullptr, 0},  // user notice popup
    {0x25A00, 288, 0, "Clock error", nullptr, 0},  // popup
    {0x25A00, 289, 0, "Supervision", nullptr, 0},  // supervision notice
    {0x25A00, 290, 0, "Supervision", nullptr, 0},  // supervision notice repeat
    {0x25A00, 291, 0, "Keyloading mode", nullptr, 0},  // dialog item 268
    {0x25A00, 292, 0, "Direct on", nullptr, 0},  // light 34 popup
    {0x25A00, 293, 0, "Direct off", nullptr, 0},  // light 34 popup
    {0x25A00, 294, 0, "Command done", nullptr, 0},  // command result popup
    {0x25A00, 295, 0, "Command sent", nullptr, 0},  // command result popup
    {0x25A00, 296, 0, "Command failed", nullptr, 0},  // command result popup
    {0x25A00, 297, 0, "Command refused", nullptr, 0},  // command result popup
    {0x25A00, 298, 0, "No command", nullptr, 0},  // command result popup
    {0x25A00, 299, 0, "Scan", nullptr, 0},  // home screen scan line
    {0x25A00, 300, 0, "Temporary", nullptr, 0},  // home screen channel line
    {0x25A00, 301, 0, "Set", nullptr, 0},  // popup choice
    {0x25A00, 302, 0, "Cleared", nullptr, 0},  // popup choice
    {0x25A00, 303, 0, "Wait", nullptr, 0},  // popup
    {0x25A00, 304, 0, "Not found", nullptr, 0},  // popup
    {0x25A00, 305, 0, "Supervision on", nullptr, 0},  // supervision result
    {0x25A00, 306, 0, "Supervision off", nullptr, 0},  // supervision result
    {0x25A00, 307, 0, "Supervision alert", nullptr, 0},  // supervision popup (item 227)
    {0x25A00, 308, 0, "Supervision", nullptr, 0},  // dialog item 228
    {0x25A00, 309, 0, "Check settings", nullptr, 0},  // popup
    {0x25A00, 310, 0, "Call from", nullptr, 0},  // call alert dialog (item 199)
    {0x25A00, 311, 0, "Call alert from", nullptr, 0},  // call alert dialog (item 199)
    {0x25A00, 313, 0, "Mode on", nullptr, 0},  // S3 popup
    {0x25A00, 318, 0, "Emergency", nullptr, 0},  // home screen own emergency
    {0x25A00, 319, 0, "Unknown", nullptr, 0},  // call record: the called party without alias
    {0x25A00, 320, 0, "Unknown", nullptr, 0},  // call record: the caller without alias
    {0x25A00, 322, 0, "Channel busy", nullptr, 0},  // home screen busy line and call view
    {0x25A00, 326, 0, "Mode off", nullptr, 0},  // S3 popup
    {0x25A00, 329, 0, "Request", nullptr, 0},  // dialog item 189
    {0x25A00, 330, 0, "Request", nullptr, 0},  // dialog item 192
    {0x25A00, 333, 0, "Call from", nullptr, 0},  // dialog item 203
    {0x25A00, 335, 0, "Unit", nullptr, 0},  // dialog item 208
    {0x25A00, 336, 0, "Out of range", nullptr, 0},  // popup
    {0x25A00, 337, 0, "No reply", nullptr, 0},  // notification 0x1D1C popup
    {0x25A00, 341, 0, "Calling", nullptr, 0},  // dialog item 205
    {0x25A00, 360, 0, "Emergency from", nullptr, 0},  // call alert dialog (item 199)
    {0x25A00, 361, 0, "Alert from", nullptr, 0},  // call alert dialog (item 199)
    {0x25A00, 362, 0, "Alert from", nullptr, 0},  // call alert dialog (item 199)
    {0x25A00, 367, 0, "Unit", nullptr, 0},  // home screen talkgroup view
    {0x25A00, 373, 0, "Clear?", nullptr, 0},  // dialog item 195
    {0x25A00, 374, 0, "Cleared", nullptr, 0},  // dialog item 195 popup
    {0x25A00, 376, 0, "Call queued", nullptr, 0},  // busy popup (0x1CBC)
    {0x25A00, 379, 0, "New notice", nullptr, 0},  // notice popup
    {0x25A00, 380, 0, "Command busy", nullptr, 0},  // command result popup
    {0x25A00, 381, 0, "Done", nullptr, 0},  // indication popup
    {0x25A00, 382, 0, "Call ended", nullptr, 0},  // call notice popup
    {0x25A00, 384, 0, "Please wait", nullptr, 0},  // busy popup (0x1CBC)
    {0x25A00, 391, 0, "Signal", nullptr, 0},  // head state: a signal without name
    {0x25A00, 400, 0, "Step shown", nullptr, 0},  // alert dialog line
    {0x25A00, 401, 0, "Alert", nullptr, 0},  // alert dialog line
    {0x25A00, 402, 0, "Not linked", nullptr, 0},  // dialog item 212
    {0x25A00, 403, 0, "Unit number", nullptr, 0},  // dialog item 212
    {0x25A00, 404, 0, "No number", nullptr, 0},  // dialog item 212
    {0x25A00, 405, 0, "%s", nullptr, 0},  // dialog item 212: the unit number
    {0x25A00, 406, 0, "Head", nullptr, 0},  // dialog item 212
    {0x25A00, 408, 0, "Channel request", nullptr, 0},  // dialog item 221
    {0x25A00, 409, 0, "Min", nullptr, 0},  // level view: low end
    {0x25A00, 410, 0, "Max", nullptr, 0},  // level view: high end
    {0x25A00, 416, 0, "12 hour", nullptr, 0},  // menu entry 18
    {0x25A00, 417, 0, "24 hour", nullptr, 0},  // menu entry 19
    {0x25A00, 422, 0, "Manual", nullptr, 0},  // menu entry 17
    {0x25A00, 423, 0, "Call waiting", nullptr, 0},  // busy popup (0x1CBC)
    {0x25A00, 424, 0, "Prog Mode", nullptr, 0},  // programming screen
    {0x25A00, 427, 0, "No entry", nullptr, 0},  // screen helper result
    {0x25A00, 429, 0, "Not found", nullptr, 0},  // screen helper result
    {0x25A00, 432, 0, "Progress", nullptr, 0},  // progress view
    {0x25A00, 439, 0, "Channel", nullptr, 0},  // dialog item 272
    {0x25A00, 440, 0, "Location sent", nullptr, 0},  // location session accept
    {0x25A00, 442, 0, "Location ended", nullptr, 0},  // location session popup
    {0x25A00, 443, 0, "Channel", nullptr, 0},  // dialog item 274
    {0x25A00, 444, 0, "Location failed", nullptr, 0},  // location session popup
    {0x25A00, 445, 0, "Position sent", nullptr, 0},  // position popup
    {0x25A00, 446, 0, "No channel", nullptr, 0},  // menu popup
    {0x25A00, 451, 0, "Metric", nullptr, 0},  // menu entry 20
    {0x25A00, 452, 0, "Imperial", nullptr, 0},  // menu entry 21
    {0x25A00, 458, 0, "No position", nullptr, 0},  // location reply popup
    {0x25A00, 470, 0, "Answered", nullptr, 0},  // dialog item 267 popup
    {0x25A00, 471, 0, "Data on", nullptr, 0},  // call-state on form (status category 10)
    {0x25A00, 472, 0, "Data off", nullptr, 0},  // call-state off form (status category 10)
    {0x25A00, 473, 0, "Request", nullptr, 0},  // dialog item 280
    {0x25A00, 474, 0, "Position refused", nullptr, 0},  // location reply popup
    {0x25A00, 475, 0, "Position failed", nullptr, 0},  // location reply popup
    {0x25A00, 476, 0, "Call cancelled", nullptr, 0},  // call notice popup
    {0x25A00, 477, 0, "Quiet", nullptr, 0},  // menu entry 9
    {0x25A00, 493, 0, "Call", nullptr, 0},  // menu entry 22, record choice
    {0x25A00, 494, 0, "Message", nullptr, 0},  // menu entry 23, record choice
    {0x25A00, 495, 0, "Status", nullptr, 0},  // menu entry 24, record choice
    {0x25A00, 498, 0, "Done", nullptr, 0},  // list popup
    {0x25A00, 502, 0, "%s busy", nullptr, 0},  // call result
    {0x25A00, 503, 0, "%s refused", nullptr, 0},  // call result
    {0x25A00, 504, 0, "%s not found", nullptr, 0},  // call result
    {0x25A00, 505, 0, "%s waiting", nullptr, 0},  // call result
    {0x25A00, 506, 0, "Feature on", nullptr, 0},  // feature popup
    {0x25A00, 507, 0, "Feature off", nullptr, 0},  // feature popup
    {0x25A00, 508, 0, "Left", nullptr, 0},  // menu entry 25
    {0x25A00, 509, 0, "Right", nullptr, 0},  // menu entry 26
    {0x25A00, 510, 0, "Service on", nullptr, 0},  // message service popup
    {0x25A00, 511, 0, "Service off", nullptr, 0},  // message service popup
    {0x25A00, 516, 0, "Indicator Error", nullptr, 0},  // popup
    {0x25A00, 517, 0, "Position", nullptr, 0},  // home screen position view
    {0x25A00, 518, 0, "No location", nullptr, 0},  // dialog item 282
    {0x25A00, 519, 0, "Sending location", nullptr, 0},  // dialog item 283
    {0x25A00, 520, 0, "No notice", nullptr, 0},  // menu popup
    {0x25A00, 521, 0, "Recording", nullptr, 0},  // dialog item 379
    {0x25A00, 522, 0, "Stop to end", nullptr, 0},  // dialog item 379
    {0x25A00, 523, 0, "Playing", nullptr, 0},  // dialog item 377
    {0x25A00, 524, 0, "Recording", nullptr, 0},  // dialog item 378
    {0x25A00, 525, 0, "Press Stop", nullptr, 0},  // dialogs 377, 378
    // The over-the-air update notice (dialog item 376) the first start
    // after an update sequence shows: its lines by the notice's flags.
    {0x25A00, 526, 0, "Update waiting", nullptr, 0},
    {0x25A00, 527, 0, "Start it with OK", nullptr, 0},
    {0x25A00, 531, 0, "OK to go on", nullptr, 0},
    {0x25A00, 740, 0, "OK to start", nullptr, 0},
    {0x25A00, 741, 0, "Update ended", nullptr, 0},
    {0x25A00, 532, 0, "Not permitted", nullptr, 0},  // message service popup
    {0x25A00, 533, 0, "Service failed", nullptr, 0},  // message service popup
    {0x25A00, 535, 0, "Service started", nullptr, 0},  // message service popup
    {0x25A00, 536, 0, "Service busy", nullptr, 0},  // message service popup
    {0x25A00, 537, 0, "Service refused", nullptr, 0},  // message service popup
    {0x25A00, 538, 0, "Charger on", nullptr, 0},  // charger popup
    {0x25A00, 539, 0, "Call ended", nullptr, 0},  // call end popup
    {0x25A00, 540, 0, "No networks", nullptr, 0},  // network list
    {0x25A00, 542, 0, "Disabled", nullptr, 0},  // menu entry 28, radio enable
    {0x25A00, 543, 0, "Enabled", nullptr, 0},  // menu entry 27, radio enable
    {0x25A00, 544, 0, "Invalid channel", nullptr, 0},  // invalid channel popup
    {0x25A00, 546, 0, "Message off", nullptr, 0},  // popup
    {0x25A00, 549, 0, "Saved", nullptr, 0},  // popup
    {0x25A00, 550, 0, "Not saved", nullptr, 0},  // popup
    {0x25A00, 553, 0, "Sent", nullptr, 0},  // popup
    {0x25A00, 570, 0, "Not ready", nullptr, 0},  // popup
    {0x25A00, 573, 0, "Supervision ended", nullptr, 0},  // supervision popup
    {0x25A00, 574, 0, "Check battery", nullptr, 0},  // popup
    {0x25A00, 581, 0, "%s accepted", nullptr, 0},  // call result
    {0x25A00, 582, 0, "%s unavailable", nullptr, 0},  // call result
    {0x25A00, 583, 0, "Key error", nullptr, 0},  // popup
    {0x25A00, 584, 0, "Key missing", nullptr, 0},  // popup
    {0x25A00, 590, 0, "Deg min sec", nullptr, 0},  // menu entry 32
    {0x25A00, 591, 0, "Deg min", nullptr, 0},  // menu entry 33
    {0x25A00, 592, 0, "Degrees", nullptr, 0},  // menu entry 34
    {0x25A00, 593, 0, "Grid", nullptr, 0},  // menu entry 35
    {0x25A00, 594, 0, "No nodes", nullptr, 0},  // node list empty
    {0x25A00, 596, 0, "Sent %s", nullptr, 0},  // request status
    {0x25A00, 597, 0, "Sending %s", nullptr, 0},  // request status
    {0x25A00, 599, 0, "Waiting %s", nullptr, 0},  // request status
    {0x25A00, 600, 0, "Done %s", nullptr, 0},  // request status
    {0x25A00, 601, 0, "Request %s", nullptr, 0},  // request status
    {0x25A00, 603, 0, "*", nullptr, 0},  // list 294 mark
    {0x25A00, 604, 0, "+", nullptr, 0},  // list 294 mark
    {0x25A00, 607, 0, "In progress", nullptr, 0},  // mode dialog popup
    {0x25A00, 609, 0, "Queued %s", nullptr, 0},  // request status
    {0x25A00, 610, 0, "Unavailable", nullptr, 0},  // node list
    {0x25A00, 612, 0, "Refused %s", nullptr, 0},  // request status
    {0x25A00, 613, 0, "Failed %s", nullptr, 0},  // request status
    {0x25A00, 615, 0, "Head event", nullptr, 0},  // head event dialog
    {0x25A00, 616, 0, "Wait", nullptr, 0},  // popup
    {0x25A00, 618, 0, "%s ended", nullptr, 0},  // call result
    {0x25A00, 625, 0, "Notice", nullptr, 0},  // home notice popup
    {0x25A00, 629, 0, "Text", nullptr, 0},  // text popup (item 147)
    {0x25A00, 674, 0, "Please wait...", nullptr, 0},  // home busy view
    {0x25A00, 675, 0, "Alert", nullptr, 0},  // alert popup
    {0x25A00, 690, 0, "#", nullptr, 0},  // list mark
    {0x25A00, 695, 0, "Done", nullptr, 0},  // popup
    {0x25A00, 696, 0, "Wait", nullptr, 0},  // popup
    {0x25A00, 697, 0, "Busy", nullptr, 0},  // popup
    {0x25A00, 700, 0, "Not ready", nullptr, 0},  // popup
    {0x25A00, 701, 0, "Not set", nullptr, 0},  // popup
    {0x25A00, 702, 0, "Not valid", nullptr, 0},  // popup
    {0x25A00, 709, 0, "None", nullptr, 0},  // menu entry 36
    {0x25A00, 710, 0, "All", nullptr, 0},  // menu entries 37, 65
    {0x25A00, 711, 0, "Selected", nullptr, 0},  // menu entries 38, 39
    {0x25A00, 712, 0, "Current", nullptr, 0},  // menu entry 40
    {0x25A00, 713, 0, "Others", nullptr, 0},  // menu entries 41-43, 66
    {0x25A00, 732, 0, "Auto", nullptr, 0},  // menu entry 3
    {0x25A00, 733, 0, "Maximum", nullptr, 0},  // menu entry 7
    {0x25A00, 737, 0, "Request", nullptr, 0},  // dialog item 191
    {0x25A00, 739, 0, "Notice ended", nullptr, 0},  // home notice popup
    {0x25A00, 742, 0, "Party", nullptr, 0},  // home call view
    {0x25A00, 743, 0, "Not allowed", nullptr, 0},  // popup
    {0x25A00, 756, 0, "Refused", nullptr, 0},  // list popup
    {0x25A00, 757, 0, "Standard", nullptr, 0},  // menu entry 57
    {0x25A00, 758, 0, "!", nullptr, 0},  // list mark
    {0x25A00, 759, 0, "Small", nullptr, 0},  // menu entry 59
    {0x25A00, 760, 0, "Medium", nullptr, 0},  // menu entry 60
    {0x25A00, 761, 0, "Large", nullptr, 0},  // menu entry 61
    {0x25A00, 788, 0, "Inside", nullptr, 0},  // menu entry 62
    {0x25A00, 789, 0, "Outside", nullptr, 0},  // menu entry 63
    {0x25A00, 792, 0, "Mode on", nullptr, 0},  // popup
    {0x25A00, 793, 0, "Mode off", nullptr, 0},  // popup
    {0x25A00, 794, 0, "Mode on", nullptr, 0},  // popup
    {0x25A00, 795, 0, "Mode off", nullptr, 0},  // popup
    {0x25A00, 796, 0, "Active", nullptr, 0},  // notification 0x1D42 popup
    {0x25A00, 797, 0, "Inactive", nullptr, 0},  // notification 0x1D42 popup
    {0x25A00, 799, 0, "Command busy", nullptr, 0},  // command result popup
    {0x25A00, 814, 0, "Done", nullptr, 0},  // popup
    {0x25A00, 815, 0, "Check", nullptr, 0},  // popup
    {0x25A00, 817, 0, "Default", nullptr, 0},  // menu entry 64
    {0x25A00, 818, 0, "Done", nullptr, 0},  // popup
    {0x25A00, 822, 0, "Stored", nullptr, 0},  // list popup
    {0x25A00, 827, 0, "Recorded", nullptr, 0},  // popup
    {0x25A00, 828, 0, "Not recorded", nullptr, 0},  // popup
    {0x25A00, 829, 0, "Stored", nullptr, 0},  // head text popup
    {0x25A00, 830, 0, "Refused", nullptr, 0},  // head text popup
    {0x25A00, 834, 0, "Check", nullptr, 0},  // popup
    {0x25A00, 841, 0, "Enabled", nullptr, 0},  // menu entry 71
    {0x25A00, 842, 0, "Disabled", nullptr, 0},  // menu entry 72
    {0x25A00, 845, 0, "Normal", nullptr, 0},  // status pair
    {0x25A00, 846, 0, "Other", nullptr, 0},  // status pair
    {0x25A00, 847, 0, "Mode 1", nullptr, 0},  // status pair
    {0x25A00, 848, 0, "Mode 2", nullptr, 0},  // status pair
    {0x25A00, 849, 0, "Idle", nullptr, 0},  // status pair
    {0x25A00, 850, 0, "Active", nullptr, 0},  // status pair
    {0x25A00, 851, 0, "Busy", nullptr, 0},  // status pair
    {0x25A00, 852, 0, "Fault", nullptr, 0},  // status pair
    {0x25A00, 853, 0, "Wait", nullptr, 0},  // popup
    {0x25A00, 860, 0, "Status", nullptr, 0},  // dialog status lines
    {0x25A00, 861, 0, "Count %u", nullptr, 0},  // dialog status lines
    {0x25A00, 862, 0, "Unknown", nullptr, 0},  // dialog status lines
    {0x25A00, 863, 0, "Idle", nullptr, 0},  // dialog status lines
    {0x25A00, 864, 0, "Starting", nullptr, 0},  // dialog status lines
    {0x25A00, 865, 0, "Running", nullptr, 0},  // dialog status lines
    {0x25A00, 866, 0, "Stopping", nullptr, 0},  // dialog status lines
    {0x25A00, 867, 0, "Done", nullptr, 0},  // dialog status lines
    {0x25A00, 868, 0, "Failed", nullptr, 0},  // dialog status lines
    {0x25A00, 869, 0, "Display mode", nullptr, 0},  // popup and home line
    {0x25A00, 875, 0, "Check", nullptr, 0},  // popup
    {0x25A00, 876, 0, "Check", nullptr, 0},  // popup
    {0x25A00, 882, 0, "Emergency", nullptr, 0},  // home screen other emergency
    {0x25A00, 889, 0, "Head on", nullptr, 0},  // head event popup
    {0x25A00, 900, 0, "%s offered", nullptr, 0},  // line entry dialog
    {0x25A00, 901, 0, "%s offered again", nullptr, 0},  // line entry dialog
    {0x25A00, 902, 0, "%s taken", nullptr, 0},  // line entry dialog
    {0x25A00, 903, 0, "No lines", nullptr, 0},  // line event
    {0x25A00, 904, 0, "%s ended", nullptr, 0},  // line entry dialog
    {0x25A00, 905, 0, "No lines", nullptr, 0},  // line list popup
    {0x25A00, 929, 0, "Line 6", nullptr, 0},  // line list option
    {0x25A00, 930, 0, "Line 6", nullptr, 0},  // line name
    {0x25A00, 939, 0, "Unit %u busy", nullptr, 0},  // call result
    {0x25A00, 940, 0, "%s not reached", nullptr, 0},  // call result
    {0x25A00, 942, 0, "no name", nullptr, 0},  // call result: a party without name
    {0x25A00, 943, 0, "Cancelled %s", nullptr, 0},  // request status
    {0x25A00, 944, 0, "%s alert", nullptr, 0},  // call result
    {0x25A00, 945, 0, "Stored", nullptr, 0},  // list 210 row
    {0x25A00, 946, 0, "List empty", nullptr, 0},  // list 210 popup
    {0x25A00, 948, 0, "Private call", nullptr, 0},  // home call view
    {0x25A00, 956, 0, "%s no answer", nullptr, 0},  // call result
    {0x25A00, 957, 0, "Unit %u", nullptr, 0},  // call result
    {0x25A00, 958, 0, "View", nullptr, 0},  // record choice
    {0x25A00, 959, 0, "Edit", nullptr, 0},  // record choice
    {0x25A00, 960, 0, "Delete", nullptr, 0},  // record choice
    {0x25A00, 961, 0, "Store", nullptr, 0},  // record choice
    {0x25A00, 962, 0, "Send", nullptr, 0},  // record choice
    {0x25A00, 963, 0, "Details", nullptr, 0},  // record choice
    {0x25A00, 964, 0, "%s unit %u", nullptr, 0},  // call result
    {0x25A00, 965, 0, "Starting up", nullptr, 0},  // supervision popup
    {0x25A00, 966, 0, "Supervision", nullptr, 0},  // supervision popup
    {0x25A00, 968, 0, "%s %s", nullptr, 0},  // call notice: alias and party
    {0x25A00, 979, 0, "Accepted", nullptr, 0},  // call accept
    {0x25A00, 980, 0, "Refused", nullptr, 0},  // call accept
    {0x25A00, 982, 0, "Group alert", nullptr, 0},  // home call view
    {0x25A00, 989, 0, "-", nullptr, 0},  // list 415 mark
    {0x25A00, 990, 0, "+", nullptr, 0},  // list 415 mark
};
constexpr uint32_t kValues2OwnCount = sizeof kValues2Own / sizeof kValues2Own[0];
constexpr auto kValues2 = [] {
  std::array<FcValue, kValues2OwnCount + 3 * kIndicatorRecords> v{};
  uint32_t n = 0;
  for (const FcValue& own : kValues2Own) v[n++] = own;
  for (uint16_t r = 0; r < kIndicatorRecords; r++) {
    v[n++] = {0x20300, r, 0, nullptr, nullptr, 0};
    v[n++] = {0x20301, r, 0, nullptr, nullptr, 0};
    v[n++] = {0x20302, r, 7, nullptr, nullptr, 0};
  }
  return v;
}();

// Instance 3: table 3 field 0 the serial number (0 falls back to the boot
// information block), field 1 the logical input set offered to the user
// interface, fields 2 and 3 the position selectors' settings (1: the knob
// wraps; 1: the switch has its three positions).
constexpr FcFieldRun kSerial[] = {{5, 32, 0, 1}};
constexpr FcTable kTables3[] = {{3, 1, kSerial, 1, 5}, {4, 1, kHeaderNoName, 3, 3}};

// A host rebuild creates tables in ascending number; the builder must list
// them the same way, or a rebuilt instance places tables elsewhere.
constexpr bool TablesAscend(const FcTable* t, size_t n) {
  for (size_t i = 1; i < n; i++) {
    if (t[i].table <= t[i - 1].table) return false;
  }
  return true;
}
static_assert(TablesAscend(kTables1, sizeof(kTables1) / sizeof(kTables1[0])), "instance 1 tables out of order");
static_assert(TablesAscend(kTables2, sizeof(kTables2) / sizeof(kTables2[0])), "instance 2 tables out of order");
constexpr FcValue kValues3[] = {
    {0x30400, 0, 0x0003, nullptr, nullptr, 0},
    {0x30402, 0, 0, nullptr, kGuidMain, 16},
    {0x30300, 0, 0, nullptr, nullptr, 0},
    {0x30301, 0, 2, nullptr, nullptr, 0},
    {0x30302, 0, 1, nullptr, nullptr, 0},
    {0x30303, 0, 1, nullptr, nullptr, 0},
};

template <typename T, uint32_t N>
constexpr uint32_t Count(const T (&)[N]) {
  return N;
}

const FcInstance kFactory[DB_INSTANCES] = {
    {82, kTables0, Count(kTables0), kValues0, Count(kValues0)},
    {252, kTables1, Count(kTables1), kValues1, Count(kValues1)},
    {248, kTables2, Count(kTables2), kValues2.data(), static_cast<uint32_t>(kValues2.size())},
    {4, kTables3, Count(kTables3), kValues3, Count(kValues3)},
};

uint32_t RecordBits(const FcTable& t) {
  uint32_t bits = 0;
  for (uint32_t i = 0; i < t.runCount; i++) {
    const FcFieldRun& r = t.runs[i];
    bits += r.fields * (8u * r.prefix + uint32_t{r.width} * r.count);
  }
  return bits;
}

// True when field (id's low byte) of table (id's second byte) is counted in
// the schema.
bool IsCounted(const FcInstance& schema, uint32_t id) {
  for (uint32_t i = 0; i < schema.tableCount; i++) {
    const FcTable& t = schema.tables[i];
    if (t.table != ((id >> 8) & 0xFF)) continue;
    uint32_t field = 0;
    for (uint8_t e = 0; e < t.runCount; e++) {
      field += t.runs[e].fields;
      if ((id & 0xFF) < field) return t.runs[e].prefix != 0;
    }
  }
  return false;
}

#define FC_CHECK(status)          \
  do {                            \
    const uint32_t s_ = (status); \
    if (s_ != 0) {                \
      db_AbortWrite(&w);          \
      return s_;                  \
    }                             \
  } while (0)

}  // namespace

const FcInstance& fc_FactoryInstance(uint8_t index) {
  if (index >= DB_INSTANCES) SYS_FATAL(index, 0);
  return kFactory[index];
}

uint32_t fc_BuildInstance(uint8_t index, const FcInstance& schema) {
  DbWriter* w = nullptr;
  if (db_BeginWrite(index, &w, 0) != 0) return 1;
  db_BeginRebuild(w, schema.lastTable);
  FC_CHECK(db_WaitWrite(w));
  for (uint32_t i = 0; i < schema.tableCount; i++) {
    const FcTable& t = schema.tables[i];
    db_CreateTable(w, t.table, {static_cast<uint16_t>(RecordBits(t)), t.records, t.runCount, t.fieldCount});
    FC_CHECK(db_WaitWrite(w));
  }
  for (uint32_t i = 0; i < schema.tableCount; i++) {
    const FcTable& t = schema.tables[i];
    uint8_t field = 0;
    for (uint8_t e = 0; e < t.runCount; e++) {
      const FcFieldRun& r = t.runs[e];
      db_DefineFields(w, t.table, e, field, r.fields, {r.width, r.prefix, r.count});
      FC_CHECK(db_WaitWrite(w));
      field = static_cast<uint8_t>(field + r.fields);
    }
  }
  const uint32_t instance = static_cast<uint32_t>(index) << 16;
  // Every counted field starts empty: an erased count (all ones) lies above
  // the field's maximum, so it would read as a full field of erased elements
  // and a programming round trip would write it back as that maximum.
  for (uint32_t i = 0; i < schema.tableCount; i++) {
    const FcTable& t = schema.tables[i];
    uint32_t field = 0;
    for (uint8_t e = 0; e < t.runCount; e++) {
      const FcFieldRun& r = t.runs[e];
      for (uint32_t f = field; r.prefix != 0 && f < field + r.fields; f++) {
        for (uint16_t record = 0; record < t.records; record++) {
          db_WriteArrayLength(w, instance | uint32_t{t.table} << 8 | f, record, 0);
          FC_CHECK(db_WaitWrite(w));
        }
      }
      field += r.fields;
    }
  }
  for (uint32_t i = 0; i < schema.valueCount; i++) {
    const FcValue& v = schema.values[i];
    const uint32_t id = instance | (v.id & 0xFFFF);
    if (v.words != nullptr) {
      db_WriteArrayLength(w, id, v.record, v.length);
      FC_CHECK(db_WaitWrite(w));
      for (uint16_t e = 0; e < v.length; e++) {
        db_WriteField(w, id, v.record, static_cast<uint8_t>(e), 0, v.words[e]);
        FC_CHECK(db_WaitWrite(w));
      }
      continue;
    }
    if (v.text == nullptr && v.bytes == nullptr) {
      // A number into a counted field is its one element.
      if (IsCounted(schema, id)) {
        db_WriteArrayLength(w, id, v.record, 1);
        FC_CHECK(db_WaitWrite(w));
      }
      db_WriteField(w, id, v.record, 0, 0, v.number);
      FC_CHECK(db_WaitWrite(w));
      continue;
    }
    const auto* src = v.text != nullptr ? reinterpret_cast<const uint8_t*>(v.text) : v.bytes;
    const uint16_t n = v.text != nullptr ? static_cast<uint16_t>(strlen(v.text)) : v.length;
    db_WriteArrayLength(w, id, v.record, n);
    FC_CHECK(db_WaitWrite(w));
    if (n == 0) continue;
    db_WriteBytes(w, id, v.record, n, 0, src);
    FC_CHECK(db_WaitWrite(w));
  }
  return db_EndWrite(&w, nullptr, nullptr);
}

uint32_t fc_BuildFactoryCodeplug() {
  for (uint8_t i = 0; i < DB_INSTANCES; i++) {
    if (db_IsInstanceOpen(i)) continue;
    const uint32_t status = fc_BuildInstance(i, kFactory[i]);
    if (status != 0) return status;
  }
  return db_AreAllInstancesOpen() ? 0 : 1;
}
