#include "p25/link/link_settings.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/task.h"
#include "cp/core/shared_state.h"
#include "platform/hal/hal.h"
#include "radio_hw/dsp_command.h"
#include "storage/nv_store.h"

namespace {

constexpr uint32_t kParam106PerSecond = 4800;  // symbol periods per second
constexpr uint32_t kParam106MaxMs = 0xFFFF;    // keeps ms x 4800 inside 32 bits
constexpr uint16_t kTerminatorType = 3;
constexpr uint32_t kStatsCounters = 4;
constexpr uint32_t kCounterMax = 0xFFFFFFFF;
constexpr uint16_t kAlgorithmClear = 128;

// Power-up state of the sequencer record: nothing to send, the low-speed word
// of a reset.
P25TxState PowerUpTx() {
  P25TxState t{};
  t.current_type = P25_FRAME_NONE;
  t.pending_type = P25_FRAME_NONE;
  t.low_speed_data = P25_LOW_SPEED_RESET;
  return t;
}

P25TxState g_tx = PowerUpTx();
P25TestOverrides g_ov;
P25Param106View g_106{P25_PARAM106_RESET, 0, 0, 0};

TxStatistics g_stats;  // the in-memory copy
bool g_stats_loaded;   // filled from the stored record since power-up

/// DSP parameter 106 ///

void Send106(uint16_t value) {
  if (value == g_106.cache) return;
  g_106.cache = value;
  dsp_Cmd106(value);
}

/// Statistics record ///

void Decode(const uint8_t* b, TxStatistics* s) {
  s->enabled = b[0];
  s->signalling = sys_GetBe32(b + 4);
  s->voice_class1 = sys_GetBe32(b + 8);
  s->voice_other = sys_GetBe32(b + 12);
  s->data = sys_GetBe32(b + 16);
  s->link_inits = sys_GetBe32(b + 20);
}

void Encode(const TxStatistics& s, uint8_t* b) {
  std::memset(b, 0, P25_STATS_BYTES);
  b[0] = s.enabled;
  sys_PutBe32(b + 4, s.signalling);
  sys_PutBe32(b + 8, s.voice_class1);
  sys_PutBe32(b + 12, s.voice_other);
  sys_PutBe32(b + 16, s.data);
  sys_PutBe32(b + 20, s.link_inits);
}

void LoadStats() {
  uint8_t b[P25_STATS_BYTES];
  (void)nv_Read(P25_STATS_NV_INDEX, b, sizeof b);  // defaults (zeros) when never stored
  Decode(b, &g_stats);
  g_stats_loaded = true;
}

// Before the first change after power-up the stored counts come in, so the
// change is made to them rather than to the zeroed copy.
void LoadBeforeFirstChange() {
  if (!g_stats_loaded) LoadStats();
}

void WriteStats() {
  if (!nv_BeginUpdate()) return;
  uint8_t b[P25_STATS_BYTES];
  Encode(g_stats, b);
  nv_Write(P25_STATS_NV_INDEX, b, sizeof b);
  nv_EndUpdate(nullptr);
}

// Saturating increment; true when the counter changed.
bool Increment(uint32_t* counter) {
  if (*counter == kCounterMax) return false;
  ++*counter;
  return true;
}

void CountLinkInit() {
  if (g_stats.enabled == 0) return;
  LoadStats();
  if (g_stats.enabled != 0 && Increment(&g_stats.link_inits)) WriteStats();
}

void PeriodicOnCp(void* args) { p25_PeriodicItemStore(static_cast<const uint8_t*>(args)); }

}  // namespace

/// Sequencer record ///

P25TxState* p25_TxState() { return &g_tx; }

void p25_TxAnalogRequestSet() { g_tx.analog_request = 1; }
bool p25_TxAnalogRequestGet() { return g_tx.analog_request != 0; }
void p25_TxAnalogRequestClear() { g_tx.analog_request = 0; }

/// Reset ///

void p25_LinkSettingsReset() {
  CountLinkInit();
  g_tx.tx_active = 0;
  g_tx.analog_request = 0;
  RadioSharedState* s = cp_SharedStateModify();
  s->LinkWord = 1;
  s->LinkParameter = 1;
  s->AlgorithmId = kAlgorithmClear;
  s->KeyId = 0;
  g_tx.low_speed_data = P25_LOW_SPEED_RESET;
  g_tx.current_type = P25_FRAME_NONE;
  g_106.cache = P25_PARAM106_RESET;
  g_106.a = 0;
  g_106.b = 0;
  g_ov.ldu1_on = 0;
  g_ov.terminators.on = 0;
  g_ov.terminators.done = 1;
  g_ov.new_header.on = 0;
  g_ov.new_header.done = 1;
  g_tx.busy_start = 0;
  g_tx.one_shot_flag = P25_SLOT_EMPTY;
  g_tx.insertion_state = 0;
  g_tx.periodic_state = P25_SLOT_EMPTY;
  g_tx.tsbk_crc = 0;
}

/// DSP parameter 106 ///

void p25_DspParam106Set0() { Send106(0); }
void p25_DspParam106SetA() { Send106(g_106.a); }
void p25_DspParam106SetB() { Send106(g_106.b); }
void p25_DspParam106SetC() { Send106(g_106.c); }
void p25_DspParam106StoreA(uint16_t value) { g_106.a = value; }
void p25_DspParam106StoreB(uint16_t value) { g_106.b = value; }
void p25_DspParam106StoreC(uint16_t value) { g_106.c = value; }
P25Param106View p25_DspParam106View() { return g_106; }

/// Talkgroup, low-speed data, one-shot link control, periodic item ///

uint16_t p25_TxTalkgroupGet() { return cp_SharedStateGet()->TxTalkgroup; }
void p25_TxSetLowSpeedData(uint16_t word) { g_tx.low_speed_data = word; }
uint16_t p25_TxGetLowSpeedData() { return g_tx.low_speed_data; }

void p25_TxSetLinkControl(const uint8_t* lc) {
  std::memcpy(g_tx.one_shot_lc, lc, P25_LC_BYTES);
  g_tx.one_shot_flag = P25_SLOT_STORED;
}

void p25_TxLinkControlFlagClear() { g_tx.one_shot_flag = P25_SLOT_EMPTY; }

void p25_PeriodicItemPost(const uint8_t* item) {
  if (item == nullptr) return;
  auto* a = static_cast<uint8_t*>(sys_PostCall(TASK_CP, &PeriodicOnCp, P25_PERIODIC_ITEM_BYTES));
  std::memcpy(a, item, P25_PERIODIC_ITEM_BYTES);
  sys_PostCommit(TASK_CP);
}

void p25_PeriodicItemStore(const uint8_t* item) {
  switch (g_tx.periodic_state) {
    case P25_SLOT_EMPTY:
      std::memcpy(g_tx.periodic_item, item, P25_PERIODIC_ITEM_BYTES);
      g_tx.periodic_state = P25_SLOT_STORED;
      g_tx.periodic_fragment = 0;
      break;
    case P25_SLOT_STORED:
      break;  // the stored one goes first
    default:
      log_Error(P25_LOG_PERIODIC_BUSY, HAL_HERE(), g_tx.periodic_state, item[3]);
      break;
  }
}

/// Test overrides ///

P25TestOverrides* p25_TestOverrides() { return &g_ov; }

void p25_TestCmd220Apply(uint32_t on, uint32_t ms) {
  g_ov.param106_on = on != 0 ? 1 : 0;
  g_ov.param106_ms = ms;
  if (on == 0) {
    Send106(P25_PARAM106_RESET);
    return;
  }
  // 13,653 ms is the most the 16-bit parameter holds; longer is clamped.
  const uint32_t value = ms > kParam106MaxMs ? 0xFFFF : ms * kParam106PerSecond / 1000;
  Send106(static_cast<uint16_t>(value > 0xFFFF ? 0xFFFF : value));
}

void p25_TestCmd221Apply(uint32_t type) {
  g_ov.frame_type = static_cast<uint16_t>(type);
  if (type == kTerminatorType) p25_TestCmd224Apply(1, g_ov.new_header.count != 0 ? g_ov.new_header.count : 1);
}

void p25_TestCmd222Apply(uint32_t on, uint32_t count) {
  g_ov.ldu1_on = on != 0 ? 1 : 0;
  g_ov.ldu1_count = count;
}

void p25_TestCmd223Apply(uint32_t on, uint32_t count) {
  P25CountOverride& o = g_ov.terminators;
  o.on = on != 0 ? 1 : 0;
  o.count = count;
  // Switched on it starts afresh: the reset leaves done set, which would
  // otherwise keep the override from ever acting.
  if (o.on != 0) {
    o.counter = 0;
    o.done = 0;
  }
}

void p25_TestCmd224Apply(uint32_t on, uint32_t count) {
  P25CountOverride& o = g_ov.new_header;
  o.count = count;
  if (on != 0 && count != 0) {
    o.on = 1;
    o.counter = 0;
    o.done = 0;
    g_ov.frame_type = kTerminatorType;
    return;
  }
  o.on = 0;
  if (g_ov.frame_type == kTerminatorType) g_ov.frame_type = 0;
}

/// Transmit statistics ///

void p25_TxStatsEnable() {
  LoadBeforeFirstChange();
  g_stats.enabled = 1;
  WriteStats();
}

void p25_TxStatsDisable() {
  LoadBeforeFirstChange();
  g_stats.enabled = 0;
  WriteStats();
}

TxStatistics p25_TxStatsRead() {
  LoadStats();
  return g_stats;
}

void p25_TxStatsReset() {
  g_stats = TxStatistics{};
  g_stats_loaded = true;
  WriteStats();
}

void p25_TxStatsCount(uint32_t counter) {
  if (g_stats.enabled == 0) return;
  uint32_t* const counters[kStatsCounters] = {&g_stats.signalling, &g_stats.voice_class1, &g_stats.voice_other,
                                              &g_stats.data};
  if (counter >= kStatsCounters) {
    log_Error(P25_LOG_STATS_COUNTER, HAL_HERE(), counter, 0);
    return;
  }
  LoadBeforeFirstChange();
  if (Increment(counters[counter])) WriteStats();
}

void p25_LinkSettingsTestReset() {
  g_tx = PowerUpTx();
  g_ov = P25TestOverrides{};
  g_106 = P25Param106View{P25_PARAM106_RESET, 0, 0, 0};
  g_stats = TxStatistics{};
  g_stats_loaded = false;
}
