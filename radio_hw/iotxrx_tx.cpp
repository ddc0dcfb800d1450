#include "radio_hw/iotxrx_tx.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/linear_table.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "platform/hal/hal.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/iotxrx_regs.h"
#include "radio_hw/iotxrx_rx.h"
#include "radio_hw/iotxrx_signal.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint8_t kInstance = 0;
constexpr uint32_t kFieldLevels = 0x02800;
constexpr uint32_t kFieldByteA = 0x02900;
constexpr uint32_t kFieldByteB = 0x02901;
constexpr uint32_t kFieldDrive = 0x02902;
constexpr uint32_t kFieldAxis = 0x02903;
constexpr uint32_t kFieldRowMap = 0x04F00;
constexpr uint32_t kFieldRamp = 0x05000;
constexpr uint32_t kRampSetCountId = 0x050FF;  // table 0x50's record count, not a field

constexpr uint32_t kLevelTables = 4;
constexpr uint8_t kDefaultByte = 128;
constexpr uint32_t kDefaultLevel = 200;
constexpr uint32_t kDefaultAxis[2] = {0, 1'000'000'000};
constexpr uint32_t kMaxLevel = 1023;
constexpr uint32_t kField0 = 255;
constexpr uint32_t kMaxCap = 5;

// Transmit control bits.
constexpr uint32_t kTxMode = 2;
constexpr uint32_t kTxRequest = 3;
constexpr uint32_t kTxApply = 8;
constexpr uint32_t kTxPowerStrobe = 9;
constexpr uint32_t kTxRampStrobe = 10;
constexpr uint32_t kTxIdle = 1;

enum Stage : uint32_t { kStageIdle = 0, kStageMid = 1, kStageKeyed = 2, kStageRamped = 3, kStageOnAir = 4 };

struct Req {
  bool valid;
  bool started;
  bool in_progress;
  uint32_t kind;
  RfClient* client;
  RfCallback callback;
};

struct State {
  uint32_t cur_kind = 0;
  RfClient* cur_client = nullptr;
  Req transition{};
  Req queued{};
  uint32_t stage = kStageIdle;
  bool on_air = false;
  uint32_t on_air_ms = 0;
  uint32_t cap = kMaxCap;
  SwTimer* cap_timer = nullptr;
  bool cap_held = false;
  uint32_t cap_hz = 0;
  bool restore_pending = false;
  bool rekey = false;
  bool rekey_running = false;
  RfClient* private_client = nullptr;
};

struct RampSet {
  bool in_use;
  uint32_t page;  // IOTXRX_PAGE_NONE when none
  uint32_t last;
  uint32_t words[16];
};

struct Tables {
  IotxrxPowerTables view{};
  RampSet sets[IOTXRX_RAMP_SETS] = {};
  LinearSegment drive[IOTXRX_POWER_POINTS] = {};
  uint32_t drive_count = 0;
  LinearSegment level[kLevelTables][IOTXRX_POWER_POINTS] = {};
  uint32_t level_count = 0;
};

State g_s;
Tables g_t;

void Bit(uint32_t bit, uint32_t value) { iotxrx_FieldWrite(IOTXRX_REG_TX_CONTROL, 1, bit, value); }
void Pulse(uint32_t bit) {
  Bit(bit, 1);
  Bit(bit, 0);
}

void Answer(RfCallback cb, const RfClient* c, uint32_t type, uint32_t status) {
  if (cb == nullptr) return;
  const RfEvent e{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(c)), type, status};
  cb(&e);
}

/// Power tables ///

void PackRamp(const uint8_t (&samples)[IOTXRX_RAMP_SAMPLES], uint32_t (&words)[16]) {
  for (uint32_t k = 0; k < 16; k++) {
    words[k] = 0;
    for (uint32_t j = 0; j < 4; j++) words[k] |= uint32_t{samples[4 * k + j]} << (8 * j);
  }
}

bool WriteSet(RampSet& s) {
  for (uint32_t w = 0; w < 16; w++) {
    if (!iotxrx_PageWrite(s.page, w, s.words[w])) return false;
  }
  return true;
}

// Takes a free set record and a page for the samples; false (nothing kept)
// when either is missing or the page write fails.
bool LoadSet(const uint8_t (&samples)[IOTXRX_RAMP_SAMPLES], uint32_t* index) {
  for (uint32_t i = 0; i < IOTXRX_RAMP_SETS; i++) {
    RampSet& s = g_t.sets[i];
    if (s.in_use) continue;
    s.page = iotxrx_PageAlloc();
    if (s.page == IOTXRX_PAGE_NONE) return false;
    s.in_use = true;
    PackRamp(samples, s.words);
    if (!WriteSet(s)) {
      iotxrx_PageFree(s.page);
      s = RampSet{false, IOTXRX_PAGE_NONE, 0, {}};
      return false;
    }
    *index = i;
    return true;
  }
  return false;
}

void ReleaseSets() {
  for (RampSet& s : g_t.sets) {
    if (s.in_use) iotxrx_PageFree(s.page);
    s = RampSet{false, IOTXRX_PAGE_NONE, 0, {}};
  }
}

uint16_t ReadArrayIf(uint32_t id, uint16_t record, uint16_t max, uint8_t format, void* out) {
  if (!db_FieldExists(nullptr, id, record)) return 0;
  return db_ReadArray(nullptr, id, record, max, format, out, 0);
}

bool LoadFromCodeplug() {
  if (!db_IsInstanceOpen(kInstance)) return false;
  IotxrxPowerTables& v = g_t.view;
  uint8_t a[4];
  uint8_t b[4];
  uint8_t map[IOTXRX_POWER_ROWS];
  bool ok = ReadArrayIf(kFieldByteA, 0, 4, DB_ARRAY_BYTES, a) == 4 &&
            ReadArrayIf(kFieldByteB, 0, 4, DB_ARRAY_BYTES, b) == 4 &&
            ReadArrayIf(kFieldRowMap, 0, IOTXRX_POWER_ROWS, DB_ARRAY_BYTES, map) == IOTXRX_POWER_ROWS;
  const uint32_t sets = db_GetRecordCount(nullptr, kRampSetCountId);
  if (sets > IOTXRX_RAMP_SETS) SYS_FATAL(sets, IOTXRX_RAMP_SETS);
  for (uint16_t k = 0; ok && k < sets; k++) {
    uint8_t samples[IOTXRX_RAMP_SAMPLES];
    uint32_t index = 0;
    ok = ReadArrayIf(kFieldRamp, k, IOTXRX_RAMP_SAMPLES, DB_ARRAY_BYTES, samples) == IOTXRX_RAMP_SAMPLES &&
         LoadSet(samples, &index);
  }
  // A row naming a set that is not loaded would index past the sets (or put
  // no page into the 4-bit page field): the tables are not usable then.
  for (uint32_t r = 0; ok && r < IOTXRX_POWER_ROWS; r++) ok = map[r] < sets;
  uint32_t axis[IOTXRX_POWER_POINTS];
  const uint32_t points = ok ? ReadArrayIf(kFieldAxis, 0, IOTXRX_POWER_POINTS, DB_ARRAY_U32, axis) : 0;
  ok = ok && points >= 2;
  uint32_t values[IOTXRX_POWER_POINTS];
  ok = ok && ReadArrayIf(kFieldDrive, 0, IOTXRX_POWER_POINTS, DB_ARRAY_U32, values) == points &&
       sys_LinearTableInit(points, axis, values, g_t.drive) != 0;
  for (uint16_t t = 0; ok && t < kLevelTables; t++) {
    ok = ReadArrayIf(kFieldLevels, t, IOTXRX_POWER_POINTS, DB_ARRAY_U32, values) == points &&
         sys_LinearTableInit(points, axis, values, g_t.level[t]) != 0;
  }
  if (!ok) return false;
  g_t.drive_count = points;
  g_t.level_count = points;
  v.byte_a[0] = 0;
  v.byte_b[0] = 0;
  for (uint32_t r = 1; r <= 4; r++) {
    v.byte_a[r] = a[r - 1];
    v.byte_b[r] = b[r - 1];
  }
  v.byte_a[5] = v.byte_a[4];
  v.byte_b[5] = v.byte_b[4];
  std::copy(std::begin(map), std::end(map), v.row_set);
  v.sets = sets;
  v.valid = true;
  return true;
}

void LoadDefaults() {
  ReleaseSets();
  IotxrxPowerTables& v = g_t.view;
  v = IotxrxPowerTables{};
  std::fill(std::begin(v.byte_a), std::end(v.byte_a), kDefaultByte);
  std::fill(std::begin(v.byte_b), std::end(v.byte_b), kDefaultByte);
  const uint32_t y[2] = {kDefaultLevel, kDefaultLevel};
  for (uint32_t t = 0; t < kLevelTables; t++) {
    if (sys_LinearTableInit(2, kDefaultAxis, y, g_t.level[t]) == 0) SYS_FATAL(t, 0);
  }
  g_t.level_count = 2;
  g_t.drive_count = 0;
  uint8_t fast[IOTXRX_RAMP_SAMPLES];
  uint8_t slow[IOTXRX_RAMP_SAMPLES];
  iotxrx_DefaultRamp(true, fast);
  iotxrx_DefaultRamp(false, slow);
  uint32_t first = 0;
  uint32_t second = 0;
  const bool made_fast = LoadSet(fast, &first);
  const bool made_slow = LoadSet(slow, &second);
  v.sets = (made_fast ? 1 : 0) + (made_slow ? 1 : 0);
  if (made_fast && made_slow) {
    for (uint32_t r = 0; r < IOTXRX_POWER_ROWS; r++) v.row_set[r] = static_cast<uint8_t>(r < 2 ? first : second);
  }
}

void Fields(RfClient* c) {
  const uint32_t row = c->applied_row;
  if (row >= IOTXRX_POWER_ROWS) SYS_FATAL(row, IOTXRX_POWER_ROWS);
  const uint32_t f = c->tx.frequency;
  c->power_field[0] = kField0;
  c->power_field[1] = iotxrx_DriveAt(f);
  c->power_field[2] = g_t.view.byte_a[row];
  c->power_field[3] = g_t.view.byte_b[row];
  c->power_field[4] = iotxrx_PowerLevelAt(row, f);
  c->power_field[5] = 0;
  const RampSet& s = g_t.sets[g_t.view.row_set[row] % IOTXRX_RAMP_SETS];
  c->power_field[6] = s.in_use ? s.page : 0;
}

void PowerWords(const RfClient* c, uint32_t (&w)[3]) {
  w[0] = (c->power_field[6] & 0xF) << 28 | (c->power_field[4] & 0x3FF) << 16 | (c->power_field[3] & 0xFF) << 8 |
         (c->power_field[2] & 0xFF);
  w[1] = c->power_field[1] & 0xFF;
  w[2] = c->power_field[0] & 0xFF;
}

void BuildImage(RfClient* c) {
  for (uint32_t& w : c->image) w = 0;
  iotxrx_SynthToImage(c->synth, c->image);
  uint32_t p[3];
  PowerWords(c, p);
  c->image[12] = p[0];
  c->image[13] = p[1];
  c->image[14] = p[2];
  c->image[15] = IOTXRX_PAGE_READY << 24 | 2u << 22 | 1u << 21;
}

uint32_t ActivePage() {
  uint32_t page = 0;
  if (!iotxrx_PageFieldRead(0, IOTXRX_SIDE_TX, 4, 4 * iotxrx_ActiveSlot(IOTXRX_SIDE_TX), &page)) return 0;
  return page;
}

// Rewrites the power words of the client's image and, for the current client,
// of the active page, then pulses the strobe.
void PowerRewrite(RfClient* c, uint32_t strobe) {
  Fields(c);
  uint32_t p[3];
  PowerWords(c, p);
  c->image[12] = p[0];
  c->image[13] = p[1];
  c->image[14] = p[2];
  if (c == iotxrx_CurrentClient(IOTXRX_SIDE_TX)) {
    const uint32_t page = ActivePage();
    if (page != 0) {
      for (uint32_t i = 0; i < 3; i++) (void)iotxrx_PageWrite(page, 12 + i, p[i]);
    }
  }
  Pulse(strobe);
}

/// Requests ///

bool HasCurrent() { return g_s.cur_kind != 0 && g_s.cur_client != nullptr; }

bool Key(uint32_t mode, bool take) {
  if (!iotxrx_TxEnabled()) return false;
  if (take) {
    iotxrx_TxHoldTake(IOTXRX_HOLD_KEY);
  } else {
    iotxrx_TxHoldRelease(IOTXRX_HOLD_KEY);
  }
  Bit(kTxMode, mode);
  Bit(kTxApply, 1);
  Bit(kTxRequest, 1);
  iotxrx_TxHoldRelease(IOTXRX_HOLD_INHIBIT);
  return true;
}

void LiftCap() {
  g_s.cap = kMaxCap;
  g_s.restore_pending = false;
  g_s.cap_held = false;
  if (g_s.cap_timer != nullptr) (void)sys_TimerStop(g_s.cap_timer);
}

void Apply(RfClient* c) {
  if (!iotxrx_TxClientValid(c)) return;
  if (c == iotxrx_CurrentClient(IOTXRX_SIDE_TX) && c->dirty == 0) return;
  if ((g_s.cap_held && g_s.cap_hz != c->tx.frequency) || g_s.restore_pending) LiftCap();
  const uint32_t row = std::min(g_s.cap, c->tx.power_row);
  if (row != c->applied_row) {
    c->applied_row = row;
    Fields(c);
    BuildImage(c);
  }
  if (!iotxrx_SlotLoad(IOTXRX_SIDE_TX, c->image)) log_Error(IOTXRX_LINE_TX_SLOT, HAL_HERE(), c->tx.frequency, 0);
  iotxrx_SendTxDeviation(iotxrx_BandwidthMode(c->tx.bandwidth));
  c->dirty = 0;
  iotxrx_SetCurrentClient(IOTXRX_SIDE_TX, c);
}

void PostIdle() {
  auto* args = static_cast<IotxrxTxSnapshot*>(sys_PostCall(TASK_IO_HI, &iotxrx_TxOnIdle, sizeof(IotxrxTxSnapshot)));
  *args = IotxrxTxSnapshot{0, kTxIdle, 1};
  sys_PostCommit(TASK_IO_HI);
}

void Run() {
  if (!g_s.transition.in_progress && g_s.queued.valid) {
    g_s.transition = g_s.queued;
    g_s.transition.started = true;
    g_s.transition.in_progress = true;
    g_s.queued = Req{};
  }
  Req& t = g_s.transition;
  if (!t.in_progress || !t.started) return;
  t.started = false;
  bool ok = true;
  switch (t.kind) {
    case 0:
      if (iotxrx_FieldRead(IOTXRX_REG_TX_STATUS, 3, 0) == kTxIdle) {
        PostIdle();
      } else {
        ok = iotxrx_TxEnabled();
        Bit(kTxRequest, 0);
        iotxrx_TxHoldRelease(IOTXRX_HOLD_KEY | IOTXRX_HOLD_INHIBIT);
        Bit(kTxMode, 0);
      }
      break;
    case 2:
      Apply(t.client);
      ok = Key(0, true);
      break;
    case 3:
      Apply(t.client);
      ok = Key(1, true);
      break;
    case 4:
      if (g_s.stage == kStageRamped) {
        iotxrx_TxHoldRelease(IOTXRX_HOLD_KEY | IOTXRX_HOLD_INHIBIT);
      } else {
        Apply(t.client);
        ok = Key(1, false);
      }
      break;
    default:
      log_Error(IOTXRX_LINE_TX_KIND, HAL_HERE(), t.kind, 0);
      break;
  }
  if (!ok && iotxrx_GetRfMode() != 1) log_Error(IOTXRX_LINE_TX_FAILED, HAL_HERE(), t.kind, 0);
}

void Accept(uint32_t kind, RfClient* c, RfCallback cb) {
  g_s.cur_kind = kind;
  g_s.cur_client = c;
  g_s.on_air = false;
  const Req r{true, true, false, kind, c, cb};
  if (!g_s.transition.in_progress) {
    g_s.transition = r;
    g_s.transition.in_progress = true;
    Run();
    return;
  }
  if (g_s.queued.valid) {
    if (g_s.queued.kind == 3 && kind == 4) {
      Answer(g_s.queued.callback, g_s.queued.client, IOTXRX_EVT_TX_SWITCHED, 0);
    } else {
      Answer(g_s.queued.callback, g_s.queued.client, IOTXRX_EVT_SUPERSEDED, 8);
    }
    g_s.queued = r;
    return;
  }
  if (g_s.transition.kind == 3 && kind == 4) {
    // The prepared transmission becomes full without a new key.
    iotxrx_TxHoldRelease(IOTXRX_HOLD_KEY | IOTXRX_HOLD_INHIBIT);
    Answer(g_s.transition.callback, g_s.transition.client, IOTXRX_EVT_TX_SWITCHED, 0);
    g_s.transition.kind = 4;
    g_s.transition.client = c;
    g_s.transition.callback = cb;
    return;
  }
  g_s.queued = r;
}

void Request(uint32_t kind, RfClient* c, RfCallback cb, bool switch_only) {
  if (!iotxrx_TxClientValid(c)) {
    Answer(cb, c, IOTXRX_EVT_INVALID, 1);
    return;
  }
  if (kind == 0) {
    if (!HasCurrent()) {
      Answer(cb, c, IOTXRX_EVT_REJECTED, 7);
    } else if (g_s.cur_client != c) {
      Answer(cb, c, IOTXRX_EVT_BUSY, 8);
    } else {
      Accept(0, c, cb);
    }
    return;
  }
  if (HasCurrent() && g_s.cur_client != c) {
    Answer(cb, c, IOTXRX_EVT_BUSY, 8);
    return;
  }
  if (switch_only && !(HasCurrent() && g_s.cur_kind == 3)) {
    Answer(cb, c, IOTXRX_EVT_BUSY, 2);
    return;
  }
  if (iotxrx_TxDisabled() || !iotxrx_TxAvailable()) {
    Answer(cb, c, IOTXRX_EVT_IDLE, 6);
    return;
  }
  if (c->tx.frequency == 0) {
    Answer(cb, c, IOTXRX_EVT_INVALID, 10);
    return;
  }
  Accept(kind, c, cb);
}

struct Args {
  uint32_t op;  // 0..4 request kinds, 5 switch, 6 configure, 7 power row, 8 private key, 9 private stop
  RfClient* client;
  RfCallback callback;
  TxConfig config;
  uint32_t row;
};

enum : uint32_t { kOpSwitch = 5, kOpConfigure = 6, kOpRow = 7, kOpPrivateKey = 8, kOpPrivateStop = 9 };

void SetRow(RfClient* c, RfCallback cb, uint32_t row) {
  if (!iotxrx_TxClientValid(c)) {
    Answer(cb, c, IOTXRX_EVT_BUSY, 1);
    return;
  }
  c->tx.power_row = std::min<uint32_t>(row, IOTXRX_POWER_ROWS - 1);
  if (c == iotxrx_CurrentClient(IOTXRX_SIDE_TX)) {
    c->applied_row = std::min(g_s.cap, c->tx.power_row);
    PowerRewrite(c, kTxPowerStrobe);
  } else {
    c->dirty = 1;
  }
  Answer(cb, c, IOTXRX_EVT_BUSY, 0);
}

void InIoHi(void* args) {
  const Args& a = *static_cast<const Args*>(args);
  switch (a.op) {
    case kOpSwitch:
      Request(4, a.client, a.callback, true);
      break;
    case kOpConfigure:
      Answer(a.callback, a.client, IOTXRX_EVT_BUSY, iotxrx_TxConfigureNow(a.client, a.config) ? 0 : 1);
      break;
    case kOpRow:
      SetRow(a.client, a.callback, a.row);
      break;
    case kOpPrivateKey:
      if (g_s.private_client == nullptr) g_s.private_client = iotxrx_TxClientCreate(a.config);
      (void)iotxrx_TxConfigureNow(g_s.private_client, a.config);
      Request(2, g_s.private_client, a.callback, false);
      break;
    case kOpPrivateStop:
      Request(0, g_s.private_client, a.callback, false);
      break;
    default:
      Request(a.op, a.client, a.callback, false);
      break;
  }
}

void Post(const Args& a) {
  auto* args = static_cast<Args*>(sys_PostCall(TASK_IO_HI, &InIoHi, sizeof(Args)));
  *args = a;
  sys_PostCommit(TASK_IO_HI);
}

void RekeyFullInIoHi(void*) {
  if (g_s.cur_kind == 3 && g_s.rekey_running) Request(4, g_s.cur_client, nullptr, false);
  g_s.rekey_running = false;
}

// Posted, not requested here: the report handler that answers is still
// inside the transition it is about to end.
void RekeyAnswer(const RfEvent* e) {
  if (e->status == 0 && g_s.cur_kind == 3 && g_s.rekey_running) sys_PostCallNoArgs(TASK_IO_HI, &RekeyFullInIoHi);
}

void RekeyInIoHi(void* args) {
  const bool restore = *static_cast<const bool*>(args);
  if (!HasCurrent() || g_s.cur_kind != 4) return;
  g_s.rekey = true;
  g_s.rekey_running = true;
  if (restore) g_s.cur_client->dirty = 1;
  Request(3, g_s.cur_client, &RekeyAnswer, false);
}

void CapExpiredInIoHi(void*) {
  if (iotxrx_TxClientValid(g_s.cur_client)) g_s.cur_client->dirty = 1;
  g_s.cap_held = false;
  if (g_s.restore_pending && !sys_TimerIsRunning(g_s.cap_timer) && g_s.stage == kStageIdle) {
    (void)iotxrx_SetTxPowerCap(kMaxCap, false);
  } else {
    g_s.restore_pending = true;
  }
}

void CapExpired() { sys_PostCallNoArgs(TASK_IO_HI, &CapExpiredInIoHi); }

void EndTransition() {
  g_s.transition = Req{};
  Run();
}

RfClient* CurrentOrNull(const RfClient* handle) {
  if (iotxrx_TxClientValid(handle)) return const_cast<RfClient*>(handle);
  RfClient* c = iotxrx_CurrentClient(IOTXRX_SIDE_TX);
  return iotxrx_TxClientValid(c) ? c : nullptr;
}

}  // namespace

/// Start-up ///

void iotxrx_LoadTxPowerTables() {
  // FPGA start-up has just reset the page allocator: earlier sets own no page.
  for (RampSet& s : g_t.sets) s = RampSet{false, IOTXRX_PAGE_NONE, 0, {}};
  g_t.view = IotxrxPowerTables{};
  if (!LoadFromCodeplug()) LoadDefaults();
  for (uint32_t i = 0; i < IOTXRX_RAMP_SETS; i++) g_t.view.set_page[i] = g_t.sets[i].page;
}

void iotxrx_TxRequestsClear() {
  g_s.cur_kind = 0;
  g_s.cur_client = nullptr;
  g_s.transition = Req{};
  g_s.queued = Req{};
  g_s.stage = kStageIdle;
  g_s.rekey = false;
  g_s.rekey_running = false;
}

bool iotxrx_TxConfigureNow(RfClient* client, const TxConfig& config) {
  if (!iotxrx_TxClientValid(client)) return false;
  client->tx = config;
  client->tx.power_row = std::min<uint32_t>(config.power_row, IOTXRX_POWER_ROWS - 1);
  client->applied_row = std::min(g_s.cap, client->tx.power_row);
  iotxrx_SynthForTx(config.frequency, &client->synth);
  Fields(client);
  BuildImage(client);
  client->dirty = 1;
  if (iotxrx_CurrentClient(IOTXRX_SIDE_TX) == nullptr) iotxrx_SetCurrentClient(IOTXRX_SIDE_TX, client);
  return true;
}

/// Requests ///

void iotxrx_TxConfigure(RfClient* handle, RfCallback callback, const TxConfig& config) {
  Post({kOpConfigure, handle, callback, config, 0});
}
void iotxrx_TxKey(RfClient* handle, RfCallback callback) { Post({2, handle, callback, {}, 0}); }
void iotxrx_TxPrepare(RfClient* handle, RfCallback callback) { Post({3, handle, callback, {}, 0}); }
void iotxrx_TxFull(RfClient* handle, RfCallback callback) { Post({4, handle, callback, {}, 0}); }
void iotxrx_TxSwitchToFull(RfClient* handle, RfCallback callback) { Post({kOpSwitch, handle, callback, {}, 0}); }
void iotxrx_TxStop(RfClient* handle, RfCallback callback) { Post({0, handle, callback, {}, 0}); }
void iotxrx_SetTxPowerRow(RfClient* handle, RfCallback callback, uint32_t row) {
  Post({kOpRow, handle, callback, {}, row});
}
void iotxrx_TransmitOnPrivateClient(const TxConfig& config, RfCallback callback) {
  Post({kOpPrivateKey, nullptr, callback, config, 0});
}
void iotxrx_StopPrivateTransmit(RfCallback callback) { Post({kOpPrivateStop, nullptr, callback, {}, 0}); }

void iotxrx_TxRekey(bool restore) {
  auto* args = static_cast<bool*>(sys_PostCall(TASK_IO_HI, &RekeyInIoHi, sizeof(bool)));
  *args = restore;
  sys_PostCommit(TASK_IO_HI);
}

void iotxrx_TxInhibit() {
  if (iotxrx_TxEnabled()) iotxrx_TxHoldTake(IOTXRX_HOLD_INHIBIT);
}

bool iotxrx_SetTxPowerCap(uint32_t cap, bool hold) {
  if (cap > kMaxCap) return false;
  g_s.cap = cap;
  RfClient* c = iotxrx_CurrentClient(IOTXRX_SIDE_TX);
  if (iotxrx_TxClientValid(c)) {
    const uint32_t row = std::min(cap, c->tx.power_row);
    if (row != c->applied_row) {
      c->applied_row = row;
      PowerRewrite(c, kTxPowerStrobe);
    }
  }
  if (hold) {
    if (g_s.cap_timer == nullptr) g_s.cap_timer = sys_TimerCreateFn(&CapExpired);
    sys_TimerStart(g_s.cap_timer, IOTXRX_CAP_HOLD_MS);
    g_s.restore_pending = false;
    g_s.cap_held = true;
    g_s.cap_hz = iotxrx_TxClientValid(g_s.cur_client) ? g_s.cur_client->tx.frequency : 0;
  } else {
    if (g_s.cap_timer != nullptr) (void)sys_TimerStop(g_s.cap_timer);
    g_s.restore_pending = false;
    g_s.cap_held = false;
  }
  return true;
}

uint32_t iotxrx_GetTxPowerCap() { return g_s.cap; }

uint32_t iotxrx_GetTxFrequency(const RfClient* handle) {
  const RfClient* c = CurrentOrNull(handle);
  return c != nullptr ? c->tx.frequency : 0;
}

uint32_t iotxrx_GetTxPowerRow(const RfClient* handle) {
  const RfClient* c = CurrentOrNull(handle);
  return c != nullptr ? c->tx.power_row : 0;
}

uint32_t iotxrx_GetTxAppliedRow(const RfClient* handle) {
  const RfClient* c = CurrentOrNull(handle);
  return c != nullptr ? c->applied_row : 0;
}

uint32_t iotxrx_GetOnAirTime() { return g_s.on_air ? g_s.on_air_ms : 0; }
uint32_t iotxrx_TxStage() { return g_s.stage; }
bool iotxrx_TxTransitionRunning() { return g_s.transition.in_progress || g_s.queued.valid; }

/// Transmitter reports ///

void iotxrx_TxOnRampUp(void*) {
  iotxrx_LockArm(IOTXRX_SIDE_TX);
  Req& t = g_s.transition;
  const uint32_t kind = t.in_progress ? t.kind : g_s.cur_kind;
  g_s.stage = kind == 2 ? kStageKeyed : kStageRamped;
  if (!t.in_progress) return;
  const RfCallback cb = t.callback;
  RfClient* c = t.client;
  t.callback = nullptr;
  if (kind == 4) {
    Answer(cb, c, IOTXRX_EVT_READY, 5);
  } else if (kind == 2 || kind == 3) {
    Answer(cb, c, IOTXRX_EVT_READY, 0);
  }
  if (kind != 0) EndTransition();
}

void iotxrx_TxOnStage(void*) {
  g_s.stage = kStageMid;
  Req& t = g_s.transition;
  if (!t.in_progress || t.kind < 2 || t.kind > 4) return;
  const RfCallback cb = t.callback;
  t.callback = nullptr;
  Answer(cb, t.client, IOTXRX_EVT_TX_STAGE, 0);
  EndTransition();
}

void iotxrx_TxOnAir(void*) {
  g_s.on_air_ms = static_cast<uint32_t>(sys_NowMs());
  g_s.on_air = true;
  iotxrx_LockArm(IOTXRX_SIDE_TX);
  g_s.stage = kStageOnAir;
  iotxrx_TxOnAirHook();
  Req& t = g_s.transition;
  if (t.in_progress && t.kind == 4) {
    const RfCallback cb = t.callback;
    t.callback = nullptr;
    Answer(cb, t.client, IOTXRX_EVT_TX_ON, 0);
    EndTransition();
    return;
  }
  if (!g_s.rekey_running) g_s.rekey = false;
}

void iotxrx_TxOnIdle(void*) {
  g_s.stage = kStageIdle;
  if (g_s.restore_pending && (g_s.cap_timer == nullptr || !sys_TimerIsRunning(g_s.cap_timer))) {
    (void)iotxrx_SetTxPowerCap(kMaxCap, false);
  }
  Req& t = g_s.transition;
  if (!t.in_progress || t.kind != 0) return;
  const RfCallback cb = t.callback;
  t.callback = nullptr;
  Answer(cb, t.client, IOTXRX_EVT_IDLE, 0);
  EndTransition();
}

/// Tables ///

const IotxrxPowerTables& iotxrx_PowerTables() { return g_t.view; }

uint32_t iotxrx_PowerLevelAt(uint32_t row, uint32_t hz) {
  if (row >= IOTXRX_POWER_ROWS) SYS_FATAL(row, IOTXRX_POWER_ROWS);
  if (row == 0) return 0;
  if (row == 5) return kMaxLevel;
  if (g_t.level_count == 0) return 0;
  return std::min(kMaxLevel, sys_LinearTableEval(hz, g_t.level_count, g_t.level[row - 1]));
}

uint32_t iotxrx_DriveAt(uint32_t hz) {
  if (g_t.drive_count == 0) return 0;
  return std::min<uint32_t>(255, sys_LinearTableEval(hz, g_t.drive_count, g_t.drive));
}

void iotxrx_DefaultRamp(bool fast, uint8_t (&samples)[IOTXRX_RAMP_SAMPLES]) {
  const double pi = 3.14159265358979323846;
  for (uint32_t i = 0; i < IOTXRX_RAMP_SAMPLES; i++) {
    if (fast && i >= 32) {
      samples[i] = 255;
      continue;
    }
    const double steps = fast ? 32.0 : 64.0;
    samples[i] = static_cast<uint8_t>(std::lround(255.0 * std::sin(pi / 2 * i / steps)));
  }
}

/// Per-row test controls ///

void iotxrx_SetRowByteA(RfClient* c, uint8_t value) {
  if (!iotxrx_TxClientValid(c)) return;
  g_t.view.byte_a[c->applied_row % IOTXRX_POWER_ROWS] = value;
  PowerRewrite(c, kTxRampStrobe);
}

void iotxrx_SetRowByteB(RfClient* c, uint8_t value) {
  if (!iotxrx_TxClientValid(c)) return;
  g_t.view.byte_b[c->applied_row % IOTXRX_POWER_ROWS] = value;
  PowerRewrite(c, kTxRampStrobe);
}

void iotxrx_SetDriveValue(RfClient* c, uint8_t value) {
  if (!iotxrx_TxClientValid(c)) return;
  c->power_field[1] = value;
  uint32_t p[3];
  PowerWords(c, p);
  c->image[13] = p[1];
  const uint32_t page = ActivePage();
  if (c == iotxrx_CurrentClient(IOTXRX_SIDE_TX) && page != 0) (void)iotxrx_PageWrite(page, 13, p[1]);
  Pulse(kTxRampStrobe);
}

void iotxrx_SetPowerField0(RfClient* c, uint8_t value) {
  if (!iotxrx_TxClientValid(c)) return;
  c->power_field[0] = value;
  c->image[14] = value;
  const uint32_t page = ActivePage();
  if (c == iotxrx_CurrentClient(IOTXRX_SIDE_TX) && page != 0) (void)iotxrx_PageWrite(page, 14, value);
  Pulse(kTxRampStrobe);
}

void iotxrx_SetRowLevel(RfClient* c, uint32_t level) {
  if (!iotxrx_TxClientValid(c)) return;
  c->power_field[4] = std::min(level, kMaxLevel);
  uint32_t p[3];
  PowerWords(c, p);
  c->image[12] = p[0];
  const uint32_t page = ActivePage();
  if (c == iotxrx_CurrentClient(IOTXRX_SIDE_TX) && page != 0) (void)iotxrx_PageWrite(page, 12, p[0]);
  Pulse(kTxPowerStrobe);
}

void iotxrx_SetTxFlagBit(RfClient* c, uint32_t on) {
  if (!iotxrx_TxClientValid(c)) return;
  (void)iotxrx_ImageFieldWrite(IOTXRX_IMAGE_PAGE, 15, 1, 21, on, c->image);
  const uint32_t page = ActivePage();
  if (page != 0) (void)iotxrx_PageFieldWrite(page, 15, 1, 21, on);
}

void iotxrx_WriteRampCoefficients(const uint8_t (&bytes)[IOTXRX_RAMP_SAMPLES], uint32_t value, RfClient* c) {
  if (!iotxrx_TxClientValid(c)) return;
  RampSet& s = g_t.sets[g_t.view.row_set[c->applied_row % IOTXRX_POWER_ROWS] % IOTXRX_RAMP_SETS];
  if (!s.in_use) return;
  PackRamp(bytes, s.words);
  s.last = value;
  if (WriteSet(s)) Pulse(kTxRampStrobe);
}

uint32_t iotxrx_GetPowerField(const RfClient* c, uint32_t field) {
  if (!iotxrx_TxClientValid(c) || field > 6) return 0;
  return c->power_field[field];
}

void iotxrx_TxTestReset() {
  g_s = State{};
  g_t = Tables{};
}
