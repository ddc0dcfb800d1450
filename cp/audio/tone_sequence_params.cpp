#include "cp/audio/tone_sequence_params.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/task.h"
#include "core/time_base.h"
#include "cp/audio/tone_sequence_decoder.h"
#include "cp/channel/conv_requests.h"
#include "platform/hal/hal.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/dsp_service_slots.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint32_t kTableEntries = 32;  // 16 parameter entries, 16 partners
constexpr uint16_t kCodeMax = 99;
constexpr uint16_t kCodeLimit = 254;  // above: no code
constexpr uint16_t kStepMs = 20;      // one code indication
constexpr uint16_t kLevel1413 = 1413;

// Codeplug fields (instance 1).
constexpr uint32_t kFieldRecord = 0x11523;  // network: the table 0x125 record
constexpr uint32_t kFieldVariant = 0x12501;
constexpr uint32_t kFieldFlag = 0x12502;
constexpr uint32_t kFieldCodes = 0x12503;
constexpr uint32_t kFieldValues4 = 0x12504;
constexpr uint32_t kFieldValues5 = 0x12505;
constexpr uint32_t kFieldMasks = 0x12506;
constexpr uint32_t kFieldLevel = 0x12507;
constexpr uint32_t kFieldTableValues = 0x12510;
constexpr uint32_t kFieldTableOptions = 0x12511;
constexpr uint32_t kFieldPair = 0x12F02;
constexpr uint32_t kFieldFirstCode = 0x12F03;
constexpr uint32_t kFieldSecondCode = 0x12F04;
// The eight window fields in SeqToneParams order, then the six encoder
// durations: first-code min, gap min, second-code min, long-code min, then the
// four maxima; pair tone A, pair first, pair second, single, lead, hold.
constexpr uint32_t kWindowFields[8] = {0x12508, 0x1250A, 0x1250C, 0x1250E, 0x12509, 0x1250B, 0x1250D, 0x1250F};
constexpr uint32_t kEncoderFields[6] = {0x12516, 0x12513, 0x12514, 0x12515, 0x12517, 0x12518};
constexpr uint32_t kOptionFields[3] = {0x10509, 0x1050A, 0x1050B};
constexpr uint16_t kHoldMinMs = 100;

// Each code of a pair stands in for the other.
constexpr uint16_t kPartners[][2] = {{50, 51}, {57, 58}, {61, 62}, {63, 64}, {67, 68}, {70, 71}, {72, 73},
                                     {75, 76}, {78, 79}, {80, 81}, {82, 83}, {84, 85}, {86, 87}, {88, 89},
                                     {90, 91}, {92, 93}, {94, 95}, {96, 97}, {98, 99}};

// Decode table values 1..16: {single, first, second}.
constexpr uint8_t kDecodeValues[16][3] = {{1, 1, 0}, {0, 1, 2}, {0, 1, 3}, {0, 1, 4}, {1, 2, 0}, {0, 2, 1},
                                          {0, 2, 3}, {0, 2, 4}, {1, 3, 0}, {0, 3, 1}, {0, 3, 2}, {0, 3, 4},
                                          {1, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}};

struct CodeEntry {
  uint16_t code;
  uint16_t mask;
};

struct State {
  SeqToneWorking working;
  uint8_t block[SEQ_TONE_DECODER_BLOCK];
  bool block_valid;
  uint8_t encoder[SEQ_TONE_ENCODER_BLOCK];
  uint16_t encoder_mode;
  bool active;
  // Code table of host detection.
  CodeEntry table[kTableEntries];
  bool ready;
  bool tolerance = true;
  uint16_t last_mask = SEQ_TONE_SILENCE;
  uint16_t accumulated;
  uint64_t silence_stamp;
  bool stamp_set;
  SeqToneReply reply;
};

State g;

uint32_t Read(uint32_t id, uint16_t record) { return db_ReadField(nullptr, id, record, 0, 32, 0, 0); }

void RequireOpen() {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(kInstance, 0);
}

uint16_t Ms(uint32_t v) {
  const uint32_t ms = v * 50u;
  return static_cast<uint16_t>(ms > 0xFFFF ? 0xFFFF : ms);
}

uint16_t Saturated(uint32_t v) { return static_cast<uint16_t>(v > 0xFFFF ? 0xFFFF : v); }

uint16_t PartnerOf(uint16_t code) {
  for (const auto& p : kPartners) {
    if (p[0] == code) return p[1];
    if (p[1] == code) return p[0];
  }
  return 0;
}

// v of field 0x12506 (1..16): position p = (v - 1) mod 4 + 1 in group
// g = (v - 1) / 4, mask p << 3g; other values stay as they are.
uint16_t MaskOf(uint16_t v) {
  if (v < 1 || v > 16) return v;
  const uint32_t group = (v - 1u) / 4u, pos = (v - 1u) % 4u + 1u;
  return static_cast<uint16_t>(pos << (3 * group));
}

int16_t Converted(uint16_t v, uint32_t r, uint32_t index) {
  const int64_t q = (static_cast<int64_t>(v) - static_cast<int64_t>(r) - 19) * 26843 / 32768;
  if (q < -32768 || q > 32767) log_Error(CP_LOG_SEQ_CONVERTED_RANGE, HAL_HERE(), static_cast<uint32_t>(q), index);
  return static_cast<int16_t>(q);
}

// An entry whose 0x12504 value equals the next one's absorbs it: masks ORed,
// the rest moves up, the last entry empties; the same position is compared
// again. Fifteen steps in all.
void Merge(SeqToneWorking* w) {
  uint32_t i = 0;
  for (uint32_t step = 0; step < SEQ_TONE_ENTRIES - 1 && i + 1 < SEQ_TONE_ENTRIES; ++step) {
    if (w->v04[i] == SEQ_TONE_NO_VALUE || w->v04[i] != w->v04[i + 1]) {
      ++i;
      continue;
    }
    w->masks[i] = static_cast<uint16_t>(w->masks[i] | w->masks[i + 1]);
    for (uint32_t k = i + 1; k + 1 < SEQ_TONE_ENTRIES; ++k) {
      w->masks[k] = w->masks[k + 1];
      w->v04[k] = w->v04[k + 1];
      w->v05[k] = w->v05[k + 1];
      w->codes[k] = w->codes[k + 1];
    }
    const uint32_t last = SEQ_TONE_ENTRIES - 1;
    w->v04[last] = SEQ_TONE_NO_VALUE;
    w->v05[last] = SEQ_TONE_NO_VALUE;
    w->masks[last] = 0;
    w->codes[last] = 0;
  }
}

void Report(uint16_t mask) {
  cp_SeqToneSegment(mask, g.accumulated);
  g.last_mask = mask;
  g.accumulated = 0;
}

void PutBlock(uint32_t at, uint16_t v) { sys_PutBe16(g.block + at, v); }

void OnCode(void* arg) { cp_SeqToneCode(sys_GetBe16(static_cast<const uint8_t*>(arg))); }
void OnCodeEnd(void*) { cp_SeqToneCodeEnd(); }
void OnTolerance(void* arg) { g.tolerance = *static_cast<const uint8_t*>(arg) == 0; }

void OnSendEnd(void*) {
  g.encoder_mode = 0;
  g.active = false;
  cp_ConvActivityEnd(CP_CONV_CODE_NONE, false);
}

void OperationDone(uint32_t) {}

// The text of code source 0xFFFD: exactly four decimal digits, two codes.
bool ParseText(const char* text, uint16_t* first, uint16_t* second) {
  if (text == nullptr) return false;
  for (uint32_t i = 0; i < 4; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  if (text[4] != '\0') return false;
  *first = static_cast<uint16_t>((text[0] - '0') * 10 + (text[1] - '0'));
  *second = static_cast<uint16_t>((text[2] - '0') * 10 + (text[3] - '0'));
  return true;
}

}  // namespace

/// Parameters ///

void cp_SeqToneParamsLoad(uint16_t network, SeqToneParams* out) {
  RequireOpen();
  const auto r = static_cast<uint16_t>(Read(kFieldRecord, network));
  out->record = r;
  out->variant = static_cast<uint16_t>(Read(kFieldVariant, r));
  out->flag = Read(kFieldFlag, r) != 0 ? 1 : 0;
  uint16_t* windows[8] = {&out->first_min, &out->gap_min, &out->second_min, &out->long_min,
                          &out->first_max, &out->gap_max, &out->second_max, &out->long_max};
  for (uint32_t i = 0; i < 8; ++i) *windows[i] = Ms(Read(kWindowFields[i], r));
  uint16_t* durations[6] = {&out->pair_a, &out->pair_first, &out->pair_second, &out->single, &out->lead, &out->hold};
  for (uint32_t i = 0; i < 6; ++i) *durations[i] = Ms(Read(kEncoderFields[i], r));
  if (out->hold < kHoldMinMs) out->hold = kHoldMinMs;
  out->table_loaded = 0;
}

void cp_SeqToneOptionsLoad(uint16_t channel, SeqToneParams* out) {
  RequireOpen();
  for (uint32_t i = 0; i < 3; ++i) out->options[i] = Read(kOptionFields[i], channel) != 0 ? 1 : 0;
}

void cp_SeqToneDecodeTableLoad(uint16_t network, SeqToneParams* out) {
  RequireOpen();
  const auto r = static_cast<uint16_t>(Read(kFieldRecord, network));
  std::memset(out->table, 0, sizeof out->table);
  uint8_t values[SEQ_TONE_ENTRIES] = {};
  uint8_t options[SEQ_TONE_ENTRIES] = {};
  (void)db_ReadArray(nullptr, kFieldTableValues, r, SEQ_TONE_ENTRIES, 0, values, 0);
  (void)db_ReadArray(nullptr, kFieldTableOptions, r, SEQ_TONE_ENTRIES, 0, options, 0);
  for (uint32_t i = 0; i < SEQ_TONE_ENTRIES; ++i) {
    const uint8_t v = values[i];
    if (v < 1 || v > 16) continue;  // 0: no entry
    out->table[i] = {kDecodeValues[v - 1][0], kDecodeValues[v - 1][1], kDecodeValues[v - 1][2],
                     options[i] <= 2 ? options[i] : 3u};
  }
  out->table_loaded = 1;
}

void cp_SeqToneParamsApply(const SeqToneParams* params, uint32_t mode) {
  SeqToneWorking& w = g.working;
  w = SeqToneWorking{};
  w.params = *params;
  w.comp_a = 50;
  w.comp_b = 50;
  const uint16_t r = params->record;
  w.level_raw = static_cast<uint16_t>(Read(kFieldLevel, r));
  w.level = static_cast<uint16_t>(w.level_raw * 10u);
  for (uint32_t i = 0; i < SEQ_TONE_ENTRIES; ++i) {
    w.v04[i] = SEQ_TONE_NO_VALUE;
    w.v05[i] = SEQ_TONE_NO_VALUE;
  }
  (void)db_ReadArray(nullptr, kFieldValues4, r, SEQ_TONE_ENTRIES, 1, w.v04, 0);
  (void)db_ReadArray(nullptr, kFieldValues5, r, SEQ_TONE_ENTRIES, 1, w.v05, 0);
  (void)db_ReadArray(nullptr, kFieldMasks, r, SEQ_TONE_ENTRIES, 1, w.masks, 0);
  const uint16_t codes = db_ReadArray(nullptr, kFieldCodes, r, SEQ_TONE_ENTRIES, 1, w.codes, 0);
  for (uint16_t& m : w.masks) m = MaskOf(m);
  Merge(&w);
  w.groups = static_cast<uint16_t>(codes / 4u);
  if (w.groups > SEQ_TONE_GROUPS) SYS_FATAL(w.groups, r);
  w.result = cp_SeqToneResultPost;
  cp_SeqToneConfigure(&w, mode == 5 ? 1 : 0);
  g.encoder_mode = 0;
}

void cp_SeqToneConfigure(const SeqToneWorking* w, uint32_t host) {
  cp_SeqToneDecoderSettingsSet(&w->params, w->comp_a, w->comp_b, host != 0 ? 0 : 1);
  cp_SeqToneResultFnSet(w->result);
  std::memset(g.block, 0, sizeof g.block);
  PutBlock(0, w->comp_a);
  PutBlock(2, w->comp_b);
  PutBlock(4, w->level_raw);
  const bool variant1 = w->params.variant == 1;
  const bool forced = w->params.flag != 0 && w->level_raw == kLevel1413;
  PutBlock(6, !variant1 || forced ? 1 : 0);
  g.block_valid = true;
  if (host != 0) {
    cp_SeqToneTableBuild(w);
    dsp_Cmd132(1);
  } else {
    for (uint32_t i = 0; i < SEQ_TONE_ENTRIES; ++i) {
      PutBlock(8 + 2 * i, w->masks[i]);
      PutBlock(40 + 2 * i, static_cast<uint16_t>(Converted(w->v04[i], w->level, i)));
      PutBlock(72 + 2 * i, static_cast<uint16_t>(Converted(w->v05[i], w->level, 16 + i)));
    }
    cp_SeqToneServiceStart();
  }
  cp_SeqToneGroupsSet(w->groups);
}

void cp_SeqToneServiceStart() {
  if (!g.block_valid || !ioapas_IsServiceActive(SEQ_TONE_SERVICE_SLOT)) return;
  dsp_Cmd70(g.block);
}

/// Code table and code intake ///

void cp_SeqToneTableBuild(const SeqToneWorking* w) {
  std::memset(g.table, 0, sizeof g.table);
  uint32_t partner = SEQ_TONE_ENTRIES;
  for (uint32_t i = 0; i < SEQ_TONE_ENTRIES; ++i) {
    const uint16_t code = w->codes[i];
    if (code > kCodeMax) continue;
    g.table[i] = {code, w->masks[i]};
    const uint16_t other = PartnerOf(code);
    if (other != 0 && partner < kTableEntries) g.table[partner++] = {other, w->masks[i]};
  }
  g.ready = true;
  g.last_mask = SEQ_TONE_SILENCE;
  g.accumulated = 0;
  g.tolerance = true;
}

void cp_SeqToneTableReset() {
  std::memset(g.table, 0, sizeof g.table);
  g.ready = false;
  g.last_mask = SEQ_TONE_SILENCE;
  g.accumulated = 0;
  g.tolerance = true;
}

// Each indication stands for 20 ms of signal.
void cp_SeqToneCode(uint16_t code) {
  if (!g.ready) return;
  uint16_t mask = 0;
  if (code <= kCodeLimit) {
    const uint32_t n = g.tolerance ? kTableEntries : SEQ_TONE_ENTRIES;
    for (uint32_t i = 0; i < n; ++i) {
      if (g.table[i].code == code) mask = static_cast<uint16_t>(mask | g.table[i].mask);
    }
  }
  if (mask != 0 && mask != SEQ_TONE_SILENCE) {
    uint32_t d;
    if (g.stamp_set) {
      const uint64_t since = sys_NowMs() - g.silence_stamp;
      d = since > 0xFFFF ? 0xFFFF : static_cast<uint32_t>(since);
      g.stamp_set = false;
    } else {
      d = g.last_mask == SEQ_TONE_SILENCE ? 0 : kStepMs;
    }
    g.accumulated = Saturated(g.accumulated + d);
    if (mask != g.last_mask) Report(mask);
    return;
  }
  if (g.stamp_set) return;
  g.silence_stamp = sys_NowMs();
  g.stamp_set = true;
  g.accumulated = Saturated(g.accumulated + kStepMs);
  if (g.last_mask != SEQ_TONE_SILENCE) Report(SEQ_TONE_SILENCE);
}

void cp_SeqToneCodeEnd() {
  if (g.last_mask != SEQ_TONE_SILENCE) {
    g.accumulated = Saturated(g.accumulated + kStepMs);
    Report(SEQ_TONE_SILENCE);
  }
  cp_SeqToneSegmentsClose();
}

void cp_SeqToneCodePost(const uint16_t* code) {
  void* args = sys_PostCall(TASK_CP, OnCode, 2);
  sys_PutBe16(static_cast<uint8_t*>(args), *code);
  sys_PostCommit(TASK_CP);
}

void cp_SeqToneCodeEndPost() { sys_PostCallNoArgs(TASK_CP, OnCodeEnd); }

void cp_SeqToneTolerancePost(uint8_t strict) {
  void* args = sys_PostCall(TASK_CP, OnTolerance, 1);
  *static_cast<uint8_t*>(args) = strict;
  sys_PostCommit(TASK_CP);
}

/// Encoder request ///

void cp_SeqToneSend(const SeqToneRequest* request) {
  const SeqToneParams& p = g.working.params;
  uint16_t first = 0, second = 0, d1 = 0, tone_a = 0, d2 = 0;
  bool pair = false;
  bool ok = true;
  if (request->source == SEQ_TONE_SOURCE_FIXED) {
    first = 68;
    d1 = 1000;
  } else {
    if (request->source == SEQ_TONE_SOURCE_TEXT) {
      ok = ParseText(request->text, &first, &second);
      pair = ok && second != 0;
    } else {
      RequireOpen();
      pair = Read(kFieldPair, request->source) == 1;
      first = static_cast<uint16_t>(Read(kFieldFirstCode, request->source));
      if (pair) second = static_cast<uint16_t>(Read(kFieldSecondCode, request->source));
    }
    if (pair) {
      d1 = p.pair_first;
      tone_a = p.pair_a;
      d2 = p.pair_second;
    } else {
      d1 = p.single;
    }
  }
  const uint8_t bit27 = (request->flags >> 27) & 1;
  const uint8_t bit28 = (request->flags >> 28) & 1;
  if (!ok || d1 == 0) {
    g.reply = {g.reply.count + 1, request->index, request->handle, bit27, bit28};
    cp_ConvRequestReply(request->index, request->handle, 2, CP_CONV_CODE_NONE, bit27, bit28, 0x800);
    return;
  }
  uint16_t words[7] = {};
  if (second == 0 || d2 == 0) {
    words[0] = 1;
    words[1] = first;
    words[4] = d1;
  } else if (tone_a != 0) {
    words[0] = 3;
    words[1] = first;
    words[2] = 255;
    words[3] = second;
    words[4] = d1;
    words[5] = tone_a;
    words[6] = d2;
  } else {
    words[0] = 2;
    words[1] = first;
    words[2] = second;
    words[4] = d1;
    words[5] = d2;
  }
  for (uint32_t i = 0; i < 7; ++i) sys_PutBe16(g.encoder + 2 * i, words[i]);
  g.encoder_mode = words[0];
  // The request layer's record: the requester's handle and index, activity
  // type 2 and kind 6, the lead time before the start and the hold time
  // before the end, the two flags.
  const ConvRequest op = {
      request->handle, request->index, 2, 6,    static_cast<uint16_t>(((request->flags >> 29) & 1) != 0 ? 0 : p.lead),
      p.hold,          bit27,          0, bit28};
  cp_ConvOperationStart(&op, OperationDone, 0);
}

void cp_SeqToneSendStart() {
  if (g.encoder_mode == 0) {
    cp_SeqToneSendEndPost(nullptr);
    return;
  }
  if (g.active) return;
  g.active = true;
  dsp_Cmd130(g.encoder);
}

void cp_SeqToneSendStop() {
  dsp_Cmd131();
  g.active = false;
}

void cp_SeqToneSendEndPost(const uint16_t*) { sys_PostCallNoArgs(TASK_CP, OnSendEnd); }

uint32_t cp_SeqToneSendActive() { return g.active ? 1 : 0; }

/// Test views ///

const SeqToneWorking* cp_SeqToneWorkingGet() { return &g.working; }
const uint8_t* cp_SeqToneDecoderBlock() { return g.block; }
const uint8_t* cp_SeqToneEncoderBlock() { return g.encoder; }
SeqToneReply cp_SeqToneReplyView() { return g.reply; }
void cp_SeqToneParamsTestReset() { g = State{}; }
