#include "radio_hw/iotxrx_synth.h"

#include "core/fault_log.h"
#include "platform/hal/hal.h"
#include "radio_hw/iotxrx_band.h"
#include "radio_hw/iotxrx_cal.h"
#include "radio_hw/iotxrx_control.h"
#include "radio_hw/iotxrx_regs.h"
#include "radio_hw/iotxrx_synth_test_hooks.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint32_t kFieldOsc = 0x02B0D;
constexpr uint32_t kFieldRef = 0x05200;
constexpr uint32_t kFieldTxOffset = 0x02B00;
constexpr uint32_t kFieldRxOffset = 0x02B01;
constexpr uint32_t kFieldModConstant = 0x02B08;
constexpr uint32_t kFieldPrescaler = 0x02B10;
constexpr uint32_t kFieldR = 0x05201;
constexpr uint32_t kFieldMod = 0x05202;
constexpr uint32_t kFieldTxP = 0x05203;
constexpr uint32_t kFieldRxP = 0x05204;
constexpr uint32_t kFieldTxC = 0x05205;
constexpr uint32_t kFieldRxC = 0x05206;
constexpr uint32_t kFieldSpurStep = 0x05207;
constexpr uint8_t kInstance = 0;

constexpr uint32_t kWord0 = 0x700C87;
constexpr uint32_t kWord1 = 0x00000D;
constexpr uint32_t kWord3 = 0x20C549;
constexpr uint32_t kWord4 = 0x83C285;
constexpr uint32_t kW5Base = 0x00000B;
constexpr uint32_t kW1Base = 0x000003;

constexpr uint32_t kSpurClear = 200'000;  // distance from an integer boundary that needs no offset
constexpr uint32_t kSpurBandLow = 600'000;
constexpr uint32_t kSpurBandHigh = 1'500'000;
constexpr uint32_t kSpurNear = 30'000;
constexpr uint32_t kSpurExtra = 4000;
constexpr uint64_t kModGain = 7000;
constexpr int64_t kTrimGain = -32767;
constexpr int64_t kTrimDivisor = 96'000;
constexpr int32_t kCalGain = 34062;
constexpr int32_t kCalBase21M4 = 98'375;
constexpr int32_t kCalBaseOther = 96'955;

struct State {
  uint32_t f_osc = 26'000'000;
  uint32_t f_ref = 107'000'000;
  int32_t off_tx = 0;
  int32_t off_rx = 0;
  uint32_t k_mod = 145'640'000;
  int64_t d_tx = 26'000'000;
  int64_t d_rx = 26'000'000;
  uint32_t r_rx = 5;
  uint32_t r_tx = 5;
  uint32_t mod = 4'194'301;
  uint32_t p_rx = 8500;
  uint32_t p_tx = 0;
  uint32_t q_rx = 15;
  uint32_t q_tx = 15;
  uint32_t c_rx = 3;
  uint32_t c_tx = 11;
  uint32_t m = 8;
  uint32_t spur_step = 50'000;
  uint32_t w5 = kW5Base;
  uint32_t w1 = kW1Base;
  bool override_on = false;
  uint32_t override_hz = 0;
  uint32_t last_int = 0;
  uint32_t last_frac = 0;
  bool held = false;
  uint16_t held_values[2] = {0, 0};  // words 7 and 9 while held
};

State g_s;

void FoldMod() {
  g_s.w1 = (g_s.w1 & ~0xFFF0u) | (g_s.mod & 0xFFF) << 4;
  g_s.w5 = (g_s.w5 & ~(0x3FFu << 14)) | ((g_s.mod >> 12) & 0x3FF) << 14;
}

void RecomputeD() {
  g_s.d_tx = int64_t{g_s.f_osc} - g_s.off_tx;
  g_s.d_rx = int64_t{g_s.f_osc} - g_s.off_rx;
}

uint32_t Read(uint32_t id) { return db_ReadField(nullptr, id, 0, 0, 32, 0, 0); }

// A codeplug value through its setter; a refused one is logged and the
// power-on value stays.
void Load(uint32_t id, bool (*setter)(uint32_t)) {
  const uint32_t v = Read(id);
  if (!setter(v)) log_Error(IOTXRX_LINE_BAD_SYNTH_VALUE, HAL_HERE(), id, v);
}

bool InRange(uint32_t v, uint32_t lo, uint32_t hi, uint32_t* into, uint32_t dirty_side) {
  if (v < lo || v > hi) return false;
  *into = v;
  iotxrx_MarkCurrentDirty(dirty_side);
  return true;
}

void Compute(uint32_t f, uint32_t r, bool tx, SynthRecord* rec) {
  const uint32_t s = iotxrx_SpurOffset(f, r);
  const uint64_t den = uint64_t{g_s.f_ref} + s;
  const uint64_t num = uint64_t{r} * f;
  uint64_t n_int = num / den;
  const uint64_t rem = num % den;
  uint64_t frac = (rem * g_s.mod + den / 2) / den;
  // Rounding can reach MOD itself, which the synthesizer cannot take: carry
  // into INT (the same frequency).
  if (frac >= g_s.mod) {
    n_int += 1;
    frac = 0;
  }
  *rec = SynthRecord{};
  rec->n_int = static_cast<uint32_t>(n_int);
  rec->frac = static_cast<uint32_t>(frac);
  rec->spur_offset = s;
  rec->synth_hz = f;
  rec->tx = tx ? 1 : 0;
  const uint32_t c = tx ? g_s.c_tx : g_s.c_rx;
  const uint32_t p = tx ? g_s.p_tx : g_s.p_rx;
  const uint32_t q = tx ? g_s.q_tx : g_s.q_rx;
  const uint32_t low_bits = g_s.m == 16 ? 4 : 3;
  rec->word[0] = kWord0 | (c & 0xF) << 16;
  rec->word[1] = kWord1 | (p & 0x3FFF) << 4 | (q & 0xF) << 18;
  rec->word[2] = g_s.w5 | ((rec->frac >> 12) & 0x3FF) << 4;
  rec->word[3] = kWord3;
  rec->word[4] = kWord4;
  rec->word[5] = g_s.w1 | (r & 0x3F) << 16;
  rec->word[6] =
      (rec->frac & 0xFFF) << 1 | (rec->n_int & ((1u << low_bits) - 1)) << 13 | ((rec->n_int >> low_bits) & 0x7F) << 17;
  rec->ref_word = iotxrx_RefWord(s, tx);
  g_s.last_int = rec->n_int;
  g_s.last_frac = rec->frac;
}

}  // namespace

/// Start-up ///

void iotxrx_RefLoad() {
  if (db_IsInstanceOpen(kInstance)) {
    g_s.f_osc = Read(kFieldOsc);
    const uint32_t f_ref = Read(kFieldRef);
    if (f_ref != 0) {
      g_s.f_ref = f_ref;
    } else {
      log_Error(IOTXRX_LINE_BAD_SYNTH_VALUE, HAL_HERE(), kFieldRef, f_ref);
    }
    g_s.off_tx = static_cast<int32_t>(db_ReadField(nullptr, kFieldTxOffset, 0, 0, 32, 1, 0));
    g_s.off_rx = static_cast<int32_t>(db_ReadField(nullptr, kFieldRxOffset, 0, 0, 32, 1, 0));
    g_s.k_mod = Read(kFieldModConstant);
  }
  RecomputeD();
  iotxrx_SynthInit(g_s.f_ref);
}

void iotxrx_SynthInit(uint32_t f_ref) {
  if (f_ref != 0) g_s.f_ref = f_ref;
  if (db_IsInstanceOpen(kInstance)) {
    g_s.m = Read(kFieldPrescaler) == 16 ? 16 : 8;
    Load(kFieldR, &iotxrx_SetRxR);
    Load(kFieldMod, &iotxrx_SetMod);
    Load(kFieldTxP, &iotxrx_SetTxP);
    Load(kFieldRxP, &iotxrx_SetRxP);
    Load(kFieldTxC, &iotxrx_SetTxC);
    Load(kFieldRxC, &iotxrx_SetRxC);
    g_s.spur_step = Read(kFieldSpurStep);
  }
  g_s.r_tx = g_s.r_rx;
  g_s.w1 &= 0xFFFF;  // bits 16-31 (R and bit 22) are filled per word
  FoldMod();
}

/// Words ///

uint32_t iotxrx_SpurOffset(uint32_t hz, uint32_t r) {
  if (g_s.override_on) return g_s.override_hz;
  const uint32_t p = g_s.f_ref / r;
  uint32_t s = g_s.spur_step;
  if (p != 0) {
    const uint32_t g = hz % p;
    if (g > kSpurClear && uint64_t{g} + kSpurClear < p) s = 0;
  }
  const uint32_t l = static_cast<uint32_t>((uint64_t{g_s.f_ref} + s) / r);
  if (l == 0) return s;
  const uint32_t x = hz % l;
  if (x >= kSpurBandLow && x <= kSpurBandHigh) {
    const uint32_t m = l / 6;  // at least 100,000 here, as l > x >= 600,000
    const uint32_t o = hz % m;
    if (o <= kSpurNear || uint64_t{o} + kSpurNear >= m) s += kSpurExtra;
  }
  return s;
}

void iotxrx_SynthForRx(uint32_t hz, SynthRecord* record) {
  const bool high = iotxrx_IsHighSide(hz);
  const uint32_t lo = high ? hz + iotxrx_GetIfHz() : hz - iotxrx_GetIfHz();
  Compute(lo, g_s.r_rx, false, record);
  record->high_side = high ? 1 : 0;
}

void iotxrx_SynthForTx(uint32_t hz, SynthRecord* record) {
  Compute(hz, g_s.r_tx, true, record);
  const uint64_t x = iotxrx_ModWord(record->spur_offset);
  record->mod_word = hz == 0 ? 0 : static_cast<uint16_t>((x + hz / 2) / hz);
  const uint16_t v = iotxrx_VcoSensitivityAt(hz);
  record->mod_scale = v == 0 ? 0xFFFF : static_cast<uint16_t>(g_s.k_mod / v);
}

void iotxrx_SynthToImage(const SynthRecord& record, uint32_t* image) {
  for (uint32_t i = 0; i < 7; i++) image[i] = record.word[i];
  image[7] = g_s.held ? g_s.held_values[0] : record.mod_word;
  image[8] = 0;
  image[9] = g_s.held ? g_s.held_values[1] : record.mod_scale;
  image[10] = record.ref_word;
}

uint32_t iotxrx_RefWord(uint32_t s, bool tx) {
  const int64_t d = tx ? g_s.d_tx : g_s.d_rx;
  if (d <= 0) {
    log_Error(IOTXRX_LINE_ZERO_DIVISOR, HAL_HERE(), tx ? 1 : 0, static_cast<uint32_t>(d));
    return 0;
  }
  const uint64_t ud = static_cast<uint64_t>(d);
  return static_cast<uint32_t>((((uint64_t{s} + g_s.f_ref) << 28) + ud / 2) / ud);
}

uint64_t iotxrx_ModWord(uint32_t s) {
  if (g_s.f_osc == 0) {
    log_Error(IOTXRX_LINE_ZERO_DIVISOR, HAL_HERE(), 2, 0);
    return 0;
  }
  // 7000 x 107 MHz x 2^25 is about 2.5e19, past 2^64: 128-bit.
  const unsigned __int128 n = (static_cast<unsigned __int128>(kModGain) * (uint64_t{s} + g_s.f_ref)) << 25;
  return 8 * static_cast<uint64_t>((n + g_s.f_osc / 2) / g_s.f_osc);
}

int32_t iotxrx_CalFigure(const SynthRecord& rx) {
  int32_t base = iotxrx_GetIfClass() == IOTXRX_IF_CLASS_21M4 ? kCalBase21M4 : kCalBaseOther;
  if (rx.high_side == 0) base = -base;
  // About 3e12 before the division: 64-bit.
  const uint64_t ratio = uint64_t{rx.n_int} * g_s.mod + rx.frac;
  const uint64_t q = uint64_t{kCalGain} * ratio / (uint64_t{g_s.r_rx} * g_s.mod);
  return base - static_cast<int32_t>(q >> 8);
}

/// Parameters ///

bool iotxrx_SetRxR(uint32_t v) { return InRange(v, 1, IOTXRX_R_MAX, &g_s.r_rx, IOTXRX_SIDE_RX); }
bool iotxrx_SetTxR(uint32_t v) { return InRange(v, 1, IOTXRX_R_MAX, &g_s.r_tx, IOTXRX_SIDE_TX); }
bool iotxrx_SetRxP(uint32_t v) { return InRange(v, 0, IOTXRX_P_MAX, &g_s.p_rx, IOTXRX_SIDE_RX); }
bool iotxrx_SetTxP(uint32_t v) { return InRange(v, 0, IOTXRX_P_MAX, &g_s.p_tx, IOTXRX_SIDE_TX); }
bool iotxrx_SetRxQ(uint32_t v) { return InRange(v, 0, IOTXRX_QC_MAX, &g_s.q_rx, IOTXRX_SIDE_RX); }
bool iotxrx_SetTxQ(uint32_t v) { return InRange(v, 0, IOTXRX_QC_MAX, &g_s.q_tx, IOTXRX_SIDE_TX); }
bool iotxrx_SetRxC(uint32_t v) { return InRange(v, 0, IOTXRX_QC_MAX, &g_s.c_rx, IOTXRX_SIDE_RX); }
bool iotxrx_SetTxC(uint32_t v) { return InRange(v, 0, IOTXRX_QC_MAX, &g_s.c_tx, IOTXRX_SIDE_TX); }

bool iotxrx_SetMod(uint32_t v) {
  if (v < 1 || v > IOTXRX_MOD_MAX) return false;
  g_s.mod = v;
  FoldMod();
  iotxrx_MarkCurrentDirty(IOTXRX_SIDE_RX);
  iotxrx_MarkCurrentDirty(IOTXRX_SIDE_TX);
  return true;
}

uint32_t iotxrx_GetRxR() { return g_s.r_rx; }

const SynthParamRow* iotxrx_SynthParamFind(uint32_t key) {
  static constexpr SynthParamRow kRows[IOTXRX_SYNTH_PARAMS] = {
      {0, iotxrx_SetRxR, iotxrx_SetTxR, iotxrx_GetRxR, iotxrx_GetTxR},
      {1, iotxrx_SetRxP, iotxrx_SetTxP, iotxrx_GetRxP, iotxrx_GetTxP},
      {2, iotxrx_SetRxQ, iotxrx_SetTxQ, iotxrx_GetRxQ, iotxrx_GetTxQ},
      {3, iotxrx_SetRxC, iotxrx_SetTxC, iotxrx_GetRxC, iotxrx_GetTxC},
      {4, iotxrx_SetMod, iotxrx_SetMod, iotxrx_GetMod, iotxrx_GetMod},
  };
  for (const SynthParamRow& row : kRows) {
    if (row.key == key) return &row;
  }
  return nullptr;
}
uint32_t iotxrx_GetTxR() { return g_s.r_tx; }
uint32_t iotxrx_GetMod() { return g_s.mod; }
uint32_t iotxrx_GetRxP() { return g_s.p_rx; }
uint32_t iotxrx_GetTxP() { return g_s.p_tx; }
uint32_t iotxrx_GetRxQ() { return g_s.q_rx; }
uint32_t iotxrx_GetTxQ() { return g_s.q_tx; }
uint32_t iotxrx_GetRxC() { return g_s.c_rx; }
uint32_t iotxrx_GetTxC() { return g_s.c_tx; }
uint32_t iotxrx_GetInt() { return g_s.last_int; }
uint32_t iotxrx_GetFrac() { return g_s.last_frac; }
uint32_t iotxrx_GetPrescaler() { return g_s.m; }
uint32_t iotxrx_GetOscillatorHz() { return IOTXRX_OSC_REPORTED_HZ; }

void iotxrx_SetSpurOverride(uint32_t hz) {
  g_s.override_on = true;
  g_s.override_hz = hz;
}

void iotxrx_ClearSpurOverride() { g_s.override_on = false; }

/// Reference offsets ///

void iotxrx_SetTxRefOffset(int32_t off) {
  g_s.off_tx = off;
  RecomputeD();
}

void iotxrx_SetRxRefOffset(int32_t off) {
  g_s.off_rx = off;
  RecomputeD();
  iotxrx_WriteRxTrim();
}

int32_t iotxrx_GetTxRefOffset() { return g_s.off_tx; }
int32_t iotxrx_GetRxRefOffset() { return g_s.off_rx; }

uint8_t iotxrx_RxTrimOf(int32_t off_rx) {
  const int64_t a = kTrimGain * off_rx;  // 64-bit: -32767 x a large offset leaves 32 bits
  const int64_t t = a >= 0 ? (a + kTrimDivisor / 2) / kTrimDivisor : (a - kTrimDivisor / 2) / kTrimDivisor;
  return static_cast<uint8_t>(t);
}

void iotxrx_WriteRxTrim() { iotxrx_FieldWrite(IOTXRX_REG_LOCK_TRIM, 8, 16, iotxrx_RxTrimOf(g_s.off_rx)); }

/// Modulation hold and offset registers ///

void iotxrx_HoldModulation() {
  g_s.held = true;
  g_s.held_values[0] = 0;
  g_s.held_values[1] = 0;
  iotxrx_FieldWrite(IOTXRX_REG_OFFSET, 16, 0, 0);
  iotxrx_FieldWrite(IOTXRX_REG_OFFSET, 16, 16, 0);
}

void iotxrx_ReleaseModulation() { g_s.held = false; }
bool iotxrx_IsModulationFree() { return !g_s.held; }

bool iotxrx_SetFreqOffsetHz(int32_t hz) {
  if (g_s.held) return false;
  if (g_s.f_osc == 0) {
    log_Error(IOTXRX_LINE_ZERO_DIVISOR, HAL_HERE(), 3, 0);
    return false;
  }
  const int64_t osc = g_s.f_osc;
  const int64_t w = (int64_t{hz} * (int64_t{1} << 28) + osc / 2) / osc;
  iotxrx_FieldWrite(IOTXRX_REG_OFFSET, 16, 0, static_cast<uint32_t>(w) & 0xFFFF);
  return true;
}

int16_t iotxrx_GetFreqOffsetHz() {
  // The word is the signed offset the setter wrote: sign-extend it, or a
  // negative offset reads back as a large positive one (-100 Hz as 6247).
  const int64_t w = static_cast<int16_t>(iotxrx_FieldRead(IOTXRX_REG_OFFSET, 16, 0));
  return static_cast<int16_t>((w * g_s.f_osc) >> 28);
}

bool iotxrx_SetOffsetWord2(uint16_t v) {
  if (g_s.held) return false;
  iotxrx_FieldWrite(IOTXRX_REG_OFFSET, 16, 16, v);
  return true;
}

uint16_t iotxrx_GetOffsetWord2() { return static_cast<uint16_t>(iotxrx_FieldRead(IOTXRX_REG_OFFSET, 16, 16)); }
void iotxrx_SetOffsetWord1Raw(uint16_t v) {
  if (!g_s.held) iotxrx_FieldWrite(IOTXRX_REG_OFFSET, 16, 0, v);
}
uint16_t iotxrx_GetOffsetWord1Raw() { return static_cast<uint16_t>(iotxrx_FieldRead(IOTXRX_REG_OFFSET, 16, 0)); }

void iotxrx_SetTestWord(uint32_t v) {
  if (!g_s.held) iotxrx_FieldWrite(IOTXRX_REG_TEST_WORD, 32, 0, v);
}

uint32_t iotxrx_GetTestWord() { return iotxrx_FieldRead(IOTXRX_REG_TEST_WORD, 32, 0); }

void iotxrx_SynthTestReset() { g_s = State{}; }

void iotxrx_SetModConstant(uint32_t k) { g_s.k_mod = k; }
uint32_t iotxrx_GetModConstant() { return g_s.k_mod; }
