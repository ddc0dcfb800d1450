// Band and frequency plan: which of the fifteen RF band variants the board
// is, the per-band constants, the radio's frequency range and IF from the
// codeplug, and the frequency questions of the synthesizer, receiver,
// transmitter and call processing.
//
// Band code: the 8th and 9th characters of the platform name (indexes 7 and
// 8 of the factory name, e.g. "TKR5100UA1SB1" -> "UA" -> band 4), as
// first << 8 | second. The index is resolved on first use and then kept.
// Fatal stops (info1, info2): no or empty platform name (0, 0); a name too
// short to hold the code, or a code of no band (code, 15; code 0 for a short
// name); a band without test levels (band, 3); a band index above 14 (band, 15).
//
// Codeplug (instance 0, 32-bit; each 0 / the band's IF when instance 0 is not
// open): 0x2B14 lower and 0x2B13 upper edge of the range (read once), 0x2B0F
// the IF, 0x2B0C the injection flag (read at FPGA start-up).
#pragma once

#include <cstdint>

constexpr uint32_t IOTXRX_BANDS = 15;
constexpr uint32_t IOTXRX_BAND_UNRESOLVED = 15;
constexpr uint32_t IOTXRX_BAND_SPLIT = 13;              // the band whose injection side follows the frequency
constexpr uint32_t IOTXRX_BAND_SPLIT_HZ = 815'000'000;  // band 13: high side up to here
constexpr uint32_t IOTXRX_SPUR_DISTANCE_HZ = 8000;

constexpr uint32_t IOTXRX_LIMIT_74M = 74'000'000;
constexpr uint32_t IOTXRX_LIMIT_776M = 776'000'000;
constexpr uint32_t IOTXRX_LIMIT_850M = 850'000'000;

enum : uint32_t { IOTXRX_IF_CLASS_21M4 = 0, IOTXRX_IF_CLASS_45M1 = 1, IOTXRX_IF_CLASS_OTHER = 3 };

struct IotxrxBand {
  char code[2];          // the two characters of the platform name
  uint32_t if_hz;        // default IF
  uint32_t cal_span_hz;  // VCO deviation calibration distance
  uint32_t spur_step[2];
  uint16_t test_level[3];  // all 0: the band has no test levels
};

extern const IotxrxBand g_IotxrxBands[IOTXRX_BANDS];

uint32_t iotxrx_GetBandIndex();
const IotxrxBand& iotxrx_GetBand(uint32_t index);
// The band's three test levels (fatal for a band without them).
const uint16_t* iotxrx_GetTestLevels(uint32_t band);

uint32_t iotxrx_GetRangeLow();
uint32_t iotxrx_GetRangeHigh();
// Reads the IF and the injection flag (FPGA start-up).
void iotxrx_IfRead();
uint32_t iotxrx_GetIfHz();
uint32_t iotxrx_GetInjectionFlag();
uint32_t iotxrx_GetIfClass();
uint32_t iotxrx_IfClassOf(uint32_t if_hz);
// High-side injection for a receive frequency.
bool iotxrx_IsHighSide(uint32_t rx_hz);
bool iotxrx_IsFrequencyOnRaster(uint32_t hz);

uint32_t iotxrx_GetLimit74M();
uint32_t iotxrx_GetLimit776M();
uint32_t iotxrx_GetLimit850M();
uint32_t iotxrx_GetRangeSpan();  // upper - lower - 74,000,000 (32-bit, wraps as the edges give)
