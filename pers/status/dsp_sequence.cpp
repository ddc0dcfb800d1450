#include "pers/status/dsp_sequence.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "platform/hal/hal.h"
#include "radio_hw/audio_routes.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/dsp_service_slots.h"

static_assert(sizeof(DspSequence) == PERS_SEQ_RECORD_BYTES);

namespace {

constexpr uint32_t kIdle = 0, kSequence = 1, kStored = 2;
constexpr uint32_t kParamBytes[2] = {10, 14};

struct Client {
  DspSequence* record;
  SequenceParams params;
  uint32_t values_log;  // log line of a ninth step value
  uint32_t value2_log;  // log line of value2 finding no room
};

struct State {
  uint8_t pending;
  uint16_t pending_level;
  uint32_t primary_state;
  uint32_t primary_owner = 1;
  uint32_t second_state;
  uint32_t second_owner = 1;
  Client clients[2] = {{nullptr, {}, PERS_LOG_SEQ_VALUES0, PERS_LOG_SEQ_VALUE2_0},
                       {nullptr, {}, PERS_LOG_SEQ_VALUES1, PERS_LOG_SEQ_VALUE2_1}};
};
State g;

void NeedService() {
  if (!ioapas_IsServiceActive(PERS_SEQ_SERVICE_SLOT)) sys_Fatal(PERS_SEQ_SERVICE_SLOT, 0, HAL_HERE());
}

DspSequence* RecordOf(uint32_t client) {
  DspSequence* r = g.clients[client].record;
  if (r == nullptr) sys_Fatal(client, 0, HAL_HERE());
  return r;
}

void Configure(uint32_t client, const SequenceParams* p) {
  if (p == nullptr) sys_Fatal(client, 0, HAL_HERE());
  SequenceParams copy{};
  std::memcpy(&copy, p, kParamBytes[client]);
  g.clients[client].params = copy;
  (void)pers_SeqSetLevel(&copy.level);
}

void Alloc(uint32_t client, uint32_t line) {
  Client& c = g.clients[client];
  if (c.record != nullptr) {
    log_Error(line, HAL_HERE(), 0, 0);
    sys_Free(c.record);
  }
  c.record = static_cast<DspSequence*>(sys_Malloc(sizeof(DspSequence)));
  std::memset(c.record, 0, sizeof(DspSequence));
  c.record->length = PERS_SEQ_STEPS;
}

void Free(uint32_t client) {
  sys_Free(g.clients[client].record);
  g.clients[client].record = nullptr;
}

// The index of v in the record's values, appended when new; a value that
// finds no room is logged and refers to values[0].
uint16_t ValueIndex(DspSequence* r, uint32_t* used, uint16_t v, uint32_t line, uint32_t step) {
  for (uint32_t i = 0; i < *used; ++i)
    if (r->values[i] == v) return static_cast<uint16_t>(i);
  if (*used == PERS_SEQ_VALUES) {
    log_Error(line, HAL_HERE(), v, step);
    return 0;
  }
  r->values[*used] = v;
  return static_cast<uint16_t>((*used)++);
}

uint32_t Build(uint32_t client, const SequenceList* l) {
  Client& c = g.clients[client];
  DspSequence* r = RecordOf(client);
  if (l == nullptr) sys_Fatal(client, 0, HAL_HERE());
  if (l->count > PERS_SEQ_STEPS || r->busy != 0) return 0;
  const SequenceParams& p = c.params;
  uint32_t used = 0;
  uint32_t steps = 0;
  for (uint32_t i = 0; i < l->count; ++i) {
    uint16_t v = 0;
    switch (l->kinds[i]) {
      case 0: v = p.value0; break;
      case 1: v = p.value1; break;
      case 2: v = static_cast<uint16_t>(p.multiplier * p.value0); break;
      case 3: v = static_cast<uint16_t>(p.multiplier * p.value1); break;
      case 4:
        if (steps == 0) continue;  // a sequence does not start on value2
        v = p.value2;
        break;
      default:
        sys_Fatal(l->kinds[i], i, HAL_HERE());
    }
    const uint16_t vi = ValueIndex(r, &used, v, c.values_log, steps);
    const uint16_t v2 = ValueIndex(r, &used, p.value2, c.value2_log, steps);
    r->steps[steps++] = static_cast<uint16_t>((l->durations[i] & 0x1F) | (vi << 5) | (1u << 12) | (v2 << 13));
  }
  r->length = static_cast<uint16_t>(2 * steps);
  return 1;
}

uint32_t Start(uint32_t client) {
  const DspSequence* r = RecordOf(client);
  if (r->busy != 0) return 0;
  return pers_SeqStartRecord(r);
}

void ResetPrimary() {
  g.primary_state = kIdle;
  g.primary_owner = 1;
}

}  // namespace

void pers_SeqInit() {
  g.primary_state = kIdle;
  g.primary_owner = 1;
  g.second_state = kIdle;
  g.second_owner = 1;
}

void pers_SeqRequestService() { ioapas_RequestService(PERS_SEQ_SERVICE_SLOT); }

void pers_SeqServiceStart() {
  if (g.pending == 0 || !ioapas_IsServiceActive(PERS_SEQ_SERVICE_SLOT)) return;
  uint8_t level[2];
  sys_PutBe16(level, g.pending_level);
  dsp_Cmd19(level);
}

uint32_t pers_SeqSetLevel(const uint16_t* level) {
  if (g.primary_state != kIdle || g.second_state != kIdle) return 0;
  g.pending_level = *level;
  g.pending = 1;
  pers_SeqServiceStart();
  dsp_Cmd20();
  return 1;
}

void pers_SeqConfigure0(const SequenceParams* p) { Configure(0, p); }
void pers_SeqConfigure1(const SequenceParams* p) { Configure(1, p); }
void pers_SeqAlloc0() { Alloc(0, PERS_LOG_SEQ_ALLOC0_AGAIN); }
void pers_SeqAlloc1() { Alloc(1, PERS_LOG_SEQ_ALLOC1_AGAIN); }
void pers_SeqFree0() { Free(0); }
void pers_SeqFree1() { Free(1); }
uint32_t pers_SeqBuild0(const SequenceList* l) { return Build(0, l); }
uint32_t pers_SeqBuild1(const SequenceList* l) { return Build(1, l); }
uint32_t pers_SeqStart0() { return Start(0); }
uint32_t pers_SeqStart1() { return Start(1); }

uint32_t pers_SeqStartRecord(const DspSequence* record) {
  if (g.primary_state == kSequence) return 0;
  NeedService();
  uint8_t bytes[PERS_SEQ_RECORD_BYTES];
  for (uint32_t i = 0; i < PERS_SEQ_STEPS; ++i) sys_PutBe16(bytes + 2 * i, record->steps[i]);
  for (uint32_t i = 0; i < PERS_SEQ_VALUES; ++i) sys_PutBe16(bytes + 64 + 2 * i, record->values[i]);
  sys_PutBe16(bytes + 80, record->length);
  sys_PutBe16(bytes + 82, record->busy);
  dsp_Cmd22(bytes);
  return 1;
}

void pers_SeqMarkBusy0() { RecordOf(0)->busy = 1; }
void pers_SeqMarkBusy1() { RecordOf(1)->busy = 1; }

uint32_t pers_SeqStartPrimary(uint32_t owner) {
  if (g.primary_state != kIdle) return 0;
  g.primary_owner = owner;
  g.primary_state = kSequence;
  dsp_Cmd21();
  return 1;
}

uint32_t pers_SeqPlayIndex(uint32_t index, uint32_t owner) {
  if (index >= PERS_SEQ_STORED_ENTRIES || g.primary_state != kIdle) return 0;
  g.primary_owner = owner;
  g.primary_state = kStored;
  NeedService();
  dsp_Cmd23(static_cast<uint16_t>(index));
  return 1;
}

void pers_SeqCancel() {
  g.primary_state = kIdle;
  NeedService();
  dsp_Cmd24();
}

void pers_SeqStopPrimary() {
  if (ioapas_IsServiceActive(PERS_SEQ_SERVICE_SLOT)) dsp_Cmd20();
  ioapas_Route10OnUnlessLatched();
  ioapas_ApplyMode2Routes();
  g.primary_state = kIdle;
  const uint32_t owner = g.primary_owner;
  if (owner == 0 || owner == 1) {
    // The owner word is 1 after reset, so a stop with nothing running may
    // name a client that never had a record: logged, not a stop.
    DspSequence* r = g.clients[owner].record;
    if (r == nullptr) {
      log_Error(PERS_LOG_SEQ_NO_RECORD, HAL_HERE(), owner, 0);
      return;
    }
    r->busy = 0;
  } else if (owner != 2) {
    log_Error(PERS_LOG_SEQ_OWNER, HAL_HERE(), owner, 0);
  }
}

void pers_SeqStopIfOwner0() {
  if (g.primary_owner == 0) pers_SeqStopPrimary();
}
void pers_SeqStopIfOwner1() {
  if (g.primary_owner == 1) pers_SeqStopPrimary();
}

void pers_SeqRoutesOn() {
  ioapas_SetRouteSelector(0);
  ioapas_SelectRoute10();
  ioapas_ApplyMode2Routes();
}

void pers_SeqDone0() {
  if (g.clients[0].record != nullptr) g.clients[0].record->busy = 0;
  if (g.primary_state == kIdle || g.primary_owner == 0) ResetPrimary();
}

void pers_SeqDone1() {
  if (g.clients[1].record != nullptr) g.clients[1].record->busy = 0;
  if (g.primary_state == kIdle || g.primary_owner == 1) ResetPrimary();
  if (g.second_state == kIdle || g.second_owner == 1) pers_SeqSecondaryReset();
}

void pers_SeqAssertNoRecord0() {
  if (g.clients[0].record != nullptr) sys_Fatal(0, 0, HAL_HERE());
}
void pers_SeqAssertNoRecord1() {
  if (g.clients[1].record != nullptr) sys_Fatal(1, 0, HAL_HERE());
}

bool pers_SeqPrimaryActive() { return g.primary_state != kIdle; }
bool pers_SeqSecondaryActive() { return g.second_state != kIdle; }
uint32_t pers_SeqPrimaryOwner() { return g.primary_owner; }
uint32_t pers_SeqSecondaryOwner() { return g.second_owner; }
void pers_SeqSecondaryReset() {
  g.second_state = kIdle;
  g.second_owner = 1;
}

const DspSequence* pers_SeqRecord(uint32_t client) { return client < 2 ? g.clients[client].record : nullptr; }
uint32_t pers_SeqPrimaryState() { return g.primary_state; }
void pers_SeqTestReset() { g = State{}; }
void pers_SeqSecondarySet(uint32_t state, uint32_t owner) {
  g.second_state = state;
  g.second_owner = owner;
}
