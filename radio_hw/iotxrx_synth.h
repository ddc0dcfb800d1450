// Synthesizer, reference and modulation words: turns a receive or transmit
// frequency into the seven 24-bit words of the fractional-N synthesizer, the
// 32-bit reference ratio word of the FPGA's reference generator and, for the
// transmitter, the two 16-bit modulation words; holds the synthesizer
// parameters, the spur-avoidance rule, the reference-oscillator corrections
// and the direct offset registers (11, 12, 13) of calibration and test.
//
// Synthesizer words (page image words 0..6, sent in this order, so the
// FRAC/INT word goes last):
//   0  0x700C87 | C << 16            (register 7; C = charge pump, 4 bits)
//   1  0x00000D | P << 4 | Q << 18   (register 13; P 14 bits, Q 4 bits)
//   2  W5 | FRAC[21:12] << 4         (register 11; W5 = 0x00000B | MOD[21:12] << 14)
//   3  0x20C549                      (register 9, fixed)
//   4  0x83C285                      (register 5, fixed)
//   5  W1 | R << 16                  (register 3; W1 = 0x000003 | MOD[11:0] << 4)
//   6  FRAC[11:0] << 1 | INT split: M = 8: INT[2:0] << 13, INT >> 3 << 17;
//      M = 16: INT[3:0] << 13, INT >> 4 << 17 (7 bits each)
// Example: F_ref 107 MHz, R 5, MOD 4,194,301, 450 MHz -> INT 21, FRAC 117,597.
//
// Arithmetic: 64-bit for the division ratio and the reference word, 128-bit
// where a 64-bit product overflows (the modulation numerator's
// 7000 x (F_ref + s) x 2^25 is about 2.5e19).
//
// Codeplug (instance 0; power-on values when it is not open): 0x2B0D F_osc,
// 0x5200 F_ref, 0x2B00 / 0x2B01 the transmit / receive reference offsets
// (signed), 0x2B08 the modulation constant, 0x2B10 M, 0x5201 R, 0x5202 MOD,
// 0x5203 / 0x5204 P tx / rx, 0x5205 / 0x5206 C tx / rx, 0x5207 the spur
// offset step. A value outside its setter's range (or F_ref 0) is logged
// (IOTXRX_LINE_BAD_SYNTH_VALUE: field, value) and the power-on value kept:
// an unchecked MOD 0 or F_ref 0 divides by zero, and R > 63, C > 15,
// P > 16383 or MOD > 0x3FFFFF spill into the neighbouring word bits.
#pragma once

#include <cstdint>

constexpr uint32_t IOTXRX_MOD_MAX = 0x3FFFFF;
constexpr uint32_t IOTXRX_R_MAX = 63;
constexpr uint32_t IOTXRX_P_MAX = 16383;
constexpr uint32_t IOTXRX_QC_MAX = 15;
constexpr uint32_t IOTXRX_OSC_REPORTED_HZ = 26'000'000;  // what calibration is told

// Log codes.
enum : uint32_t {
  IOTXRX_LINE_ZERO_DIVISOR = 4153,     // a reference or modulation word with a zero divisor (0, 0)
  IOTXRX_LINE_BAD_SYNTH_VALUE = 4154,  // a codeplug synthesizer value out of range (field, value)
};

struct SynthRecord {
  uint32_t n_int;
  uint32_t frac;
  uint32_t word[7];
  uint16_t mod_scale;    // page word 9
  uint32_t ref_word;     // page word 10
  uint16_t mod_word;     // page word 7
  uint32_t spur_offset;  // Hz
  uint32_t synth_hz;     // local oscillator (receive) or carrier (transmit)
  uint8_t high_side;     // receive only
  uint8_t tx;            // page word 15 bit 21
};

// Start-up: the reference values, then the synthesizer parameters.
void iotxrx_RefLoad();
void iotxrx_SynthInit(uint32_t f_ref);

void iotxrx_SynthForRx(uint32_t hz, SynthRecord* record);
void iotxrx_SynthForTx(uint32_t hz, SynthRecord* record);
// Words 0-10 of a page image from a record; words 7 and 9 take the held
// values (0) while the modulation is held.
void iotxrx_SynthToImage(const SynthRecord& record, uint32_t* image);
uint32_t iotxrx_RefWord(uint32_t s, bool tx);
uint64_t iotxrx_ModWord(uint32_t s);
// The expected baseband offset of a receive set-up (calibration).
int32_t iotxrx_CalFigure(const SynthRecord& rx);
uint32_t iotxrx_SpurOffset(uint32_t hz, uint32_t r);

// Parameters (false for a value outside the range; nothing stored).
bool iotxrx_SetRxR(uint32_t v);
bool iotxrx_SetTxR(uint32_t v);
bool iotxrx_SetMod(uint32_t v);
bool iotxrx_SetRxP(uint32_t v);
bool iotxrx_SetTxP(uint32_t v);
bool iotxrx_SetRxQ(uint32_t v);
bool iotxrx_SetTxQ(uint32_t v);
bool iotxrx_SetRxC(uint32_t v);
bool iotxrx_SetTxC(uint32_t v);
uint32_t iotxrx_GetRxR();
uint32_t iotxrx_GetTxR();
uint32_t iotxrx_GetMod();
uint32_t iotxrx_GetRxP();
uint32_t iotxrx_GetTxP();
uint32_t iotxrx_GetRxQ();
uint32_t iotxrx_GetTxQ();
uint32_t iotxrx_GetRxC();
uint32_t iotxrx_GetTxC();
uint32_t iotxrx_GetInt();  // of the last computation
uint32_t iotxrx_GetFrac();
uint32_t iotxrx_GetPrescaler();     // 8 or 16
uint32_t iotxrx_GetOscillatorHz();  // 26,000,000

// The synthesizer parameters by key for the test console: keys 0..3 are R,
// P, Q and C of the receive and transmit synthesizers; key 4 is the shared
// fractional modulus (1..4194303), the same functions in both columns.
struct SynthParamRow {
  uint32_t key;
  bool (*set_rx)(uint32_t v);
  bool (*set_tx)(uint32_t v);
  uint32_t (*get_rx)();
  uint32_t (*get_tx)();
};
constexpr uint32_t IOTXRX_SYNTH_PARAMS = 5;
const SynthParamRow* iotxrx_SynthParamFind(uint32_t key);  // null for an unknown key

void iotxrx_SetSpurOverride(uint32_t hz);
void iotxrx_ClearSpurOverride();

void iotxrx_SetTxRefOffset(int32_t off);
void iotxrx_SetRxRefOffset(int32_t off);  // also rewrites the receive trim
int32_t iotxrx_GetTxRefOffset();
int32_t iotxrx_GetRxRefOffset();
void iotxrx_WriteRxTrim();
uint8_t iotxrx_RxTrimOf(int32_t off_rx);

// Modulation hold and the offset registers.
void iotxrx_HoldModulation();
void iotxrx_ReleaseModulation();
bool iotxrx_IsModulationFree();
// The modulation constant K_mod (scaling = K_mod / sensitivity).
void iotxrx_SetModConstant(uint32_t k);
uint32_t iotxrx_GetModConstant();
bool iotxrx_SetFreqOffsetHz(int32_t hz);
int16_t iotxrx_GetFreqOffsetHz();
bool iotxrx_SetOffsetWord2(uint16_t v);
uint16_t iotxrx_GetOffsetWord2();
void iotxrx_SetOffsetWord1Raw(uint16_t v);  // skipped while the modulation is held
uint16_t iotxrx_GetOffsetWord1Raw();
void iotxrx_SetTestWord(uint32_t v);
uint32_t iotxrx_GetTestWord();
