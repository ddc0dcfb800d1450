#include "radio_hw/seq_tone_config.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "platform/hal/hal.h"
#include "radio_hw/audio_routes.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/dsp_service_slots.h"
#include "radio_hw/seq_tone_decoder.h"
#include "radio_hw/seq_tone_config_test_hooks.h"
#include "radio_hw/upcalls.h"
#include "storage/codeplug_db.h"

namespace {

// Codeplug fields (instance 1 unless noted).
constexpr uint32_t kFieldChannelSeq = 0x1051A;
constexpr uint32_t kFieldChannelOwn = 0x1051B;
constexpr uint32_t kFieldNetPrep = 0x11507;
constexpr uint32_t kFieldNetHold = 0x11508;
constexpr uint32_t kFieldNetSystem = 0x11523;
constexpr uint32_t kFieldNetHoldCount = 0x11528;
constexpr uint32_t kFieldNetParam = 0x11536;
constexpr uint32_t kFieldSysKey = 0x11D00;
constexpr uint32_t kFieldSysLayout = 0x11D01;
constexpr uint32_t kFieldSysTemplate = 0x11D02;
constexpr uint32_t kFieldSysTenPasses = 0x11D05;
constexpr uint32_t kFieldSysLate = 0x11D07;
constexpr uint32_t kFieldSysMarked = 0x11D08;
constexpr uint32_t kFieldSysClass5 = 0x11D09;
constexpr uint32_t kFieldSysLeaveOut = 0x11D0A;
constexpr uint32_t kFieldSeqTable = 0x11E02;
constexpr uint32_t kFieldSetKey = 0x11F00;
constexpr uint32_t kFieldSetRepeat = 0x11F01;
constexpr uint32_t kFieldSetGroup = 0x11F02;
constexpr uint32_t kFieldSetGroupFlag = 0x11F03;
constexpr uint32_t kFieldSetLengthA = 0x11F04;
constexpr uint32_t kFieldSetLengthB = 0x11F05;
constexpr uint32_t kFieldSetParam6 = 0x11F06;
constexpr uint32_t kFieldSetMultiplier = 0x11F07;
constexpr uint32_t kFieldSetParam8 = 0x11F08;
constexpr uint32_t kFieldSetChannelLength = 0x11F09;
constexpr uint32_t kFieldSetToneTable = 0x11F0A;
constexpr uint32_t kFieldToneTx = 0x13001;
constexpr uint32_t kFieldToneRx = 0x13002;
constexpr uint32_t kFieldToneHigh = 0x13003;
constexpr uint32_t kFieldToneLow = 0x13004;
constexpr uint32_t kFieldToneRxValue = 0x13005;
constexpr uint32_t kFieldToneReference = 0x13006;
constexpr uint32_t kFieldToneLevel = 0x03600;

constexpr uint32_t kLayoutMax = 64;
constexpr uint32_t kTemplateMax = 49;
constexpr uint32_t kThresholdFactor = 33554;  // 8192 / 1000 in Q12

struct State {
  SeqSystemConfig config;
  uint16_t hold_word;
  uint8_t rx_block[SEQ_RX_BLOCK_BYTES];
  uint8_t rx_valid;
  uint8_t tone_table[SEQ_TONE_TABLE_BYTES];
  uint8_t tone_valid;
  uint8_t* tx_block;
  uint8_t audio_prepared;
  SeqStartFn start;
  SeqActivityFn activity;
  SeqClientQueryFn client_query;
};
State g;

uint32_t Read(uint32_t id, uint16_t record, uint32_t width) { return db_ReadField(nullptr, id, record, 0, width, 0, 0); }

void RequireInstance(uint8_t index) {
  if (!db_IsInstanceOpen(index)) SYS_FATAL(index, 0x1D);
}

uint16_t ToneSetOf(uint16_t system) {
  uint16_t first = 0;
  uint16_t last = db_GetRecordCount(nullptr, kFieldSetKey);  // bisection over all records
  const uint32_t key = Read(kFieldSysKey, system, 16);
  if (!db_FindRecordsByValue(nullptr, kFieldSetKey, key, &first, &last)) SYS_FATAL(key, 0x1F);
  return first;
}

// First symbol of a table 0x1E sequence; SEQ_SYM_NONE when it is empty.
uint32_t FirstSymbolOf(uint16_t record) {
  uint32_t symbols[SEQ_STORED_MAX];
  const uint16_t n = db_ReadArray(nullptr, kFieldSeqTable, record, SEQ_STORED_MAX, DB_ARRAY_U32, symbols, 0);
  return n == 0 ? SEQ_SYM_NONE : symbols[0];
}

// The longest run of the value 3 among the template's values.
uint8_t LongestPause(const uint32_t* values, uint16_t n) {
  uint32_t best = 0;
  uint32_t run = 0;
  for (uint16_t i = 0; i < n; i++) {
    run = values[i] == 3 ? run + 1 : 0;
    if (run > best) best = run;
  }
  return static_cast<uint8_t>(best);
}

// The last run of the value 2, counted from the end (other values after it skipped).
uint32_t LastRunOfTwo(const uint32_t* values, uint16_t n) {
  int32_t i = static_cast<int32_t>(n) - 1;
  while (i >= 0 && values[i] != 2) i--;
  uint32_t run = 0;
  while (i >= 0 && values[i] == 2) {
    run++;
    i--;
  }
  return run;
}

int16_t Threshold(uint16_t value, uint16_t reference) {
  const auto diff = static_cast<int16_t>(static_cast<uint16_t>(value - reference));
  return static_cast<int16_t>((int32_t{diff} * static_cast<int32_t>(kThresholdFactor)) >> 12);
}

void BuildRxBlock() {
  const SeqSystemConfig& c = g.config;
  const auto record = static_cast<uint16_t>(c.tone_table & 0xFFFF);
  uint32_t words[53] = {};
  words[0] = c.length_a;
  words[1] = c.length_b;
  words[2] = static_cast<uint16_t>(c.longest_pause * c.length_b);
  const auto reference = static_cast<uint16_t>(Read(kFieldToneReference, record, 16));
  words[3] = reference;
  words[4] = Read(kFieldToneRxValue, record, 16);
  if (db_IsInstanceOpen(1)) {
    uint16_t rx[16] = {};
    uint16_t lower_set[16] = {};
    uint16_t upper_set[16] = {};
    db_ReadArray(nullptr, kFieldToneLow, record, 16, DB_ARRAY_U16, lower_set, 0);
    db_ReadArray(nullptr, kFieldToneHigh, record, 16, DB_ARRAY_U16, upper_set, 0);
    db_ReadArray(nullptr, kFieldToneRx, record, 16, DB_ARRAY_U16, rx, 0);
    for (uint32_t s = 0; s < 16; s++) {
      words[5 + s] = rx[s];
      words[21 + s] = static_cast<uint16_t>(Threshold(lower_set[s], reference));
      words[37 + s] = static_cast<uint16_t>(Threshold(upper_set[s], reference));
    }
  }
  for (uint32_t i = 0; i < 53; i++) sys_PutBe16(&g.rx_block[2 * i], static_cast<uint16_t>(words[i]));
}

void BuildToneTable() {
  uint16_t freq[16] = {};
  const auto record = static_cast<uint16_t>(g.config.tone_table & 0xFFFF);
  if (db_IsInstanceOpen(1)) db_ReadArray(nullptr, kFieldToneTx, record, 16, DB_ARRAY_U16, freq, 0);
  for (uint32_t s = 0; s < 16; s++) sys_PutBe16(&g.tone_table[2 * s], freq[s]);
}

}  // namespace

uint32_t sig_SeqCharToSymbol(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 'A' + 10);
  switch (c) {
    case '-':
      return SEQ_SYM_GAP;
    case 'G':
      return SEQ_SYM_GROUP;
    case 'V':
      return SEQ_SYM_VALUE;
    case 'Q':
      return SEQ_SYM_Q;
    case 'X':
      return SEQ_SYM_TEXT;
    default:
      return SEQ_SYM_NONE;
  }
}

uint16_t sig_SeqSystemOf(uint16_t network) { return static_cast<uint16_t>(Read(kFieldNetSystem, network, 16)); }

void sig_SeqConfigRead(uint16_t channel, uint16_t network, SeqSystemConfig* out) {
  RequireInstance(1);
  const uint16_t system = sig_SeqSystemOf(network);
  const uint16_t set = ToneSetOf(system);
  SeqSystemConfig c{};
  c.tone_table = Read(kFieldSetToneTable, set, 16);
  c.length_a = static_cast<uint16_t>(Read(kFieldSetLengthA, set, 16));
  c.length_b = static_cast<uint16_t>(Read(kFieldSetLengthB, set, 16));
  c.group_symbol = static_cast<uint8_t>(Read(kFieldSetGroup, set, 32));
  const uint32_t own = FirstSymbolOf(static_cast<uint16_t>(Read(kFieldChannelOwn, channel, 16)));
  c.symbol_flags = static_cast<uint8_t>(((Read(kFieldSetGroupFlag, set, 32) & 1) << 7) |
                                        (own != SEQ_SYM_NONE ? 0x40 | ((own & 0x1F) << 1) : 0));
  c.param_f06 = static_cast<uint16_t>(Read(kFieldSetParam6, set, 16));
  c.multiplier = static_cast<uint16_t>(Read(kFieldSetMultiplier, set, 16));
  c.tx_flags = static_cast<uint8_t>((c.multiplier > 1 ? 0x80 : 0) | (Read(kFieldNetPrep, network, 32) != 0 ? 0x40 : 0));
  c.param_f08 = static_cast<uint16_t>(Read(kFieldSetParam8, set, 16));
  c.call_flags = static_cast<uint8_t>((Read(kFieldSysLeaveOut, system, 32) != 0 ? 0x80 : 0) |
                                      (Read(kFieldSysMarked, system, 32) != 0 ? 0x40 : 0));
  c.repeat_symbol = static_cast<uint8_t>(Read(kFieldSetRepeat, set, 32));
  c.class5 = static_cast<uint8_t>(Read(kFieldSysClass5, system, 32) != 0);
  c.hold_enable = static_cast<uint8_t>(Read(kFieldNetHold, network, 32) != 0);
  c.hold_count = static_cast<uint8_t>(Read(kFieldNetHoldCount, network, 32));
  uint32_t values[kTemplateMax];
  const uint16_t n = db_ReadArray(nullptr, kFieldSysTemplate, system, kTemplateMax, DB_ARRAY_U32, values, 0);
  c.longest_pause = LongestPause(values, n);
  c.network_param = static_cast<uint16_t>(Read(kFieldNetParam, network, 16));
  c.ten_passes = static_cast<uint8_t>(Read(kFieldSysTenPasses, system, 32) != 0);
  c.late_mismatch = static_cast<uint8_t>(Read(kFieldSysLate, system, 32) != 0);
  c.channel_length = static_cast<uint16_t>(Read(kFieldSetChannelLength, set, 16));
  const uint32_t channel_symbol = FirstSymbolOf(static_cast<uint16_t>(Read(kFieldChannelSeq, channel, 16)));
  c.channel_symbol = c.channel_length == 0 ? SEQ_SYM_NONE : channel_symbol;
  *out = c;
}

void sig_SeqConfigApply(const SeqSystemConfig* config) {
  g.config = *config;
  const SeqSystemConfig& c = g.config;
  if (c.length_b == 0) log_Error(SEQ_LOG_APPLY_B_ZERO, HAL_CALLER(), 0, 0);
  if (c.length_a == 0) log_Error(SEQ_LOG_APPLY_A_ZERO, HAL_CALLER(), 0, 0);
  g.hold_word = static_cast<uint16_t>(((c.tx_flags & 0x80) != 0 ? 0x8000 : 0) | (c.hold_enable != 0 ? 0x4000 : 0) |
                                      ((c.hold_count & 0xF) << 10) | ((c.longest_pause & 0xF) << 6));
  RequireInstance(0);
  const auto level = static_cast<uint16_t>(Read(kFieldToneLevel, 0, 16));
  BuildToneTable();
  sys_PutBe16(&g.tone_table[32], level);
  BuildRxBlock();
  g.rx_valid = 1;
  g.tone_valid = 1;
  sig_SeqTxToneTableSend();
  sig_SeqRxConfigSend();
}

void sig_SeqRxConfigSend() {
  if (g.rx_valid == 0 || !ioapas_IsServiceActive(SEQ_SLOT_RX)) return;
  dsp_Cmd58(g.rx_block);
  dsp_Cmd60();
}

void sig_SeqTxToneTableSend() {
  if (g.tone_valid == 0 || !ioapas_IsServiceActive(SEQ_SLOT_TX)) return;
  dsp_Cmd59(g.tone_table);
}

void sig_SeqRxServiceRequest() { ioapas_RequestService(SEQ_SLOT_RX); }
void sig_SeqTxServiceRequest() { ioapas_RequestService(SEQ_SLOT_TX); }

void sig_SeqRxRoutesOn() {
  ioapas_M1Route16On();
  ioapas_SelectRoute15Or20();
  ioapas_ApplyMode1Routes();
}

void sig_SeqRxRoutesOff() {
  ioapas_M1Route16Off();
  ioapas_ApplyMode1Routes();
  uint16_t value = 0;
  cp_ChannelEventPost(&value);
}

void sig_SeqTxRoutesOn() {
  ioapas_Route2On();
  ioapas_SelectRoute10();
  ioapas_ApplyMode2Routes();
}

void sig_SeqSendOwnSymbol() { dsp_Cmd64(static_cast<uint16_t>((g.config.symbol_flags >> 1) & 0x1F)); }
void sig_SeqSendOpcode65() { dsp_Cmd65(); }

void sig_SeqSetDurations(uint16_t a, uint16_t b) {
  if (b == 0) log_Error(SEQ_LOG_DURATION_B_ZERO, HAL_CALLER(), 0, 0);
  if (a == 0) log_Error(SEQ_LOG_DURATION_A_ZERO, HAL_CALLER(), 0, 0);
  g.config.length_a = a;
  g.config.length_b = b;
  dsp_Cmd66(a, b);
}

void sig_SeqTxCommand(uint16_t value) {
  if (g.tx_block == nullptr) SYS_FATAL(value, 42);
  sys_PutBe16(&g.tx_block[84], value);
}

uint32_t sig_SeqLayoutStatusDigits(uint16_t system) {
  if (system == 0xFFFF) log_Error(SEQ_LOG_LAYOUT_NO_SYSTEM, HAL_CALLER(), system, 0);
  uint32_t values[kLayoutMax];
  const uint16_t n = db_ReadArray(nullptr, kFieldSysLayout, system, kLayoutMax, DB_ARRAY_U32, values, 0);
  const uint32_t digits = LastRunOfTwo(values, n);
  if (digits > 2) log_Error(SEQ_LOG_LAYOUT_DIGITS, HAL_CALLER(), digits, 0);
  return digits;
}

uint32_t path_FindCodeplugEntry(uint16_t record, uint32_t) {
  if (!db_FieldExists(nullptr, kFieldSysLayout, record)) return 0;
  uint32_t values[kLayoutMax];
  const uint16_t n = db_ReadArray(nullptr, kFieldSysLayout, record, kLayoutMax, DB_ARRAY_U32, values, 0);
  const uint32_t digits = LastRunOfTwo(values, n);
  return digits > 2 ? 2 : digits;
}

uint32_t sig_SeqTemplateStatusDigits(uint16_t system) {
  if (system == 0xFFFF) log_Error(SEQ_LOG_TEMPLATE_NO_SYSTEM, HAL_CALLER(), system, 0);
  uint32_t values[kTemplateMax];
  const uint16_t n = db_ReadArray(nullptr, kFieldSysTemplate, system, kTemplateMax, DB_ARRAY_U32, values, 0);
  const uint32_t digits = LastRunOfTwo(values, n);
  if (digits > 2) log_Error(SEQ_LOG_TEMPLATE_DIGITS, HAL_CALLER(), digits, 0);
  return digits;
}

void sig_SeqInit(SeqStartFn start, SeqActivityFn activity, SeqClientQueryFn client_query) {
  g.client_query = client_query;
  sig_SeqDecoderAlloc();
  if (g.tx_block != nullptr) SYS_FATAL(0, SEQ_TX_BLOCK_BYTES);
  g.tx_block = static_cast<uint8_t*>(sys_Malloc(SEQ_TX_BLOCK_BYTES));
  memset(g.tx_block, 0, SEQ_TX_BLOCK_BYTES);
  g.start = start;
  g.activity = activity;
}

void sig_SeqDeinit() {
  sig_SeqDecoderFree();
  sys_Free(g.tx_block);
  g.tx_block = nullptr;
  g.start = nullptr;
  g.activity = nullptr;
}

uint8_t sig_SeqGroupSymbol() { return g.config.group_symbol; }
uint16_t sig_SeqNetworkParam() { return g.config.network_param; }
uint8_t sig_SeqGroupFlag() { return static_cast<uint8_t>(g.config.symbol_flags >> 7); }
uint8_t sig_SeqTxPrepFlag() { return static_cast<uint8_t>((g.config.tx_flags >> 6) & 1); }
uint8_t sig_SeqAudioPrepared() { return g.audio_prepared; }
void sig_SeqSetAudioPrepared(uint32_t flag) { g.audio_prepared = static_cast<uint8_t>(flag & 1); }
uint16_t sig_SeqLongerLength() { return g.config.length_a > g.config.length_b ? g.config.length_a : g.config.length_b; }
const SeqSystemConfig* sig_SeqSettings() { return &g.config; }
uint16_t sig_SeqHoldWord() { return g.hold_word; }
uint8_t* sig_SeqTxBlock() { return g.tx_block; }
SeqClientQueryFn sig_SeqClientQuery() { return g.client_query; }
SeqStartFn sig_SeqStartCallback() { return g.start; }
SeqActivityFn sig_SeqActivityCallback() { return g.activity; }
const uint8_t* sig_SeqRxBlock() { return g.rx_block; }
const uint8_t* sig_SeqToneTable() { return g.tone_table; }

// The heap is rebuilt with each machine power-up, so the pointers are dropped, not freed.
void sig_SeqConfigTestReset() { g = State{}; }
