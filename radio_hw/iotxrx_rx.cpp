#include "radio_hw/iotxrx_rx.h"

#include <algorithm>
#include <iterator>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/linear_table.h"
#include "core/msg.h"
#include "core/task.h"
#include "platform/hal/hal.h"
#include "radio_hw/audio_routes.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/iotxrx_band.h"
#include "radio_hw/iotxrx_regs.h"
#include "radio_hw/iotxrx_signal.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint8_t kInstance = 0;
constexpr uint32_t kFieldDevTx = 0x02E00;
constexpr uint32_t kFieldDevRx = 0x02E01;
constexpr uint32_t kFieldTuneHz = 0x02A00;
constexpr uint32_t kFieldTuneValue = 0x02A01;
constexpr uint32_t kFieldGainHz = 0x02A02;
constexpr uint32_t kFieldGainValue = 0x02A03;
constexpr uint32_t kFieldAgcMv = 0x02A04;
constexpr uint32_t kFieldAgcTenths = 0x02A05;
constexpr uint32_t kFieldLevelOffset = 0x02A08;
constexpr uint32_t kFieldPinFactor = 0x02A09;
constexpr uint32_t kFieldKeptA = 0x04700;
constexpr uint32_t kFieldKeptB = 0x04701;

constexpr uint16_t kDefaultDev[IOTXRX_DEV_MODES] = {2500, 4000, 5000, 4000};
constexpr uint16_t kMode3Dev = 4000;
constexpr uint32_t kRxDevNumerator = 32'575'000;
constexpr uint16_t kModeCode[IOTXRX_DEV_MODES] = {1, 2, 4, 3};
constexpr uint32_t kDefaultTune[IOTXRX_FE_POINTS] = {0, 63, 126, 189, 252};
constexpr int32_t kDefaultGain[IOTXRX_FE_POINTS] = {0, 10, 20, 30, 40};
constexpr int16_t kDefaultA = 1570;
constexpr int16_t kDefaultG = 220;
constexpr int16_t kDefaultAgcMv[IOTXRX_FE_POINTS] = {1000, 1400, 1495, 1565, 1812};
constexpr int16_t kDefaultAgcTenths[IOTXRX_FE_POINTS] = {430, 120, 60, 30, 0};
constexpr uint8_t kDefaultKeptA = 20;
constexpr uint8_t kDefaultKeptB = 150;
constexpr uint32_t kAgcType = 6;
constexpr uint32_t kTimingPoints = 8;

// Receive control bits.
constexpr uint32_t kRxBit1 = 1;
constexpr uint32_t kRxEnable = 3;
constexpr uint32_t kRxApply = 8;
constexpr uint32_t kRxUpdate = 9;
constexpr uint32_t kRxAutoPinOff = 11;
constexpr uint32_t kRxPinIn = 12;
constexpr uint32_t kRxAgcHold = 13;
constexpr uint32_t kRxStateReceiving = 2;

// Page word 14 of a receiver image.
constexpr uint32_t kWordFrontEnd = 14;
constexpr uint32_t kBitFrontEnd = 16;
constexpr uint32_t kBitHighSide = 17;
constexpr uint32_t kBitSpur = 18;
constexpr uint32_t kBitCal = 19;

enum Kind : uint32_t { kStartNormal = 0, kStopNormal = 1, kStartPriority = 2, kStopPriority = 3 };

// 0 accept, else the status of the rejection (event 6).
constexpr uint8_t kTable[3][4] = {
    {0, 4, 0, 4},
    {0, 0, 0, 4},
    {5, 5, 0, 0},
};

struct Transition {
  bool valid;
  bool start;
  bool in_progress;
  uint32_t target;
  RfClient* client;
  RfCallback callback;
};

struct State {
  uint32_t mode = 0;
  bool wants_normal = false;
  bool wants_priority = false;
  RfClient* normal = nullptr;
  RfClient* priority = nullptr;
  Transition current{};
  Transition pending{};
  bool busy = false;
  RfCallback ready = nullptr;
  bool stopped = false;
  uint32_t last_bandwidth = 0;
  uint32_t last_filter = 0;
  RfClient* private_client = nullptr;
  uint32_t agc_mv = 0;
};

struct Tables {
  LinearSegment tune[IOTXRX_FE_POINTS];
  uint32_t tune_count = 0;
  LinearSegment gain[IOTXRX_FE_POINTS];
  uint32_t gain_count = 0;
  int16_t a = kDefaultA;
  int16_t g = kDefaultG;
  int16_t correction = 0;  // the current client's gain correction
  int16_t agc_mv[IOTXRX_FE_POINTS] = {};
  int16_t agc_tenths[IOTXRX_FE_POINTS] = {};
  uint8_t kept_a = kDefaultKeptA;
  uint8_t kept_b = kDefaultKeptB;
  uint16_t dev_rx[IOTXRX_DEV_MODES] = {};
  uint16_t dev_tx[IOTXRX_DEV_MODES] = {};
};

State g_s;
Tables g_t;

void Bit(uint32_t bit, uint32_t value) { iotxrx_FieldWrite(IOTXRX_REG_RX_CONTROL, 1, bit, value); }
void Pulse(uint32_t bit) {
  Bit(bit, 1);
  Bit(bit, 0);
}

void Answer(RfCallback cb, const RfClient* c, uint32_t type, uint32_t status) {
  if (cb == nullptr) return;
  const RfEvent e{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(c)), type, status};
  cb(&e);
}

void AxisPoints(uint32_t (&x)[IOTXRX_FE_POINTS]) {
  const uint32_t low = iotxrx_GetRangeLow();
  const uint32_t step = (iotxrx_GetRangeHigh() - low) >> 2;
  for (uint32_t k = 0; k < IOTXRX_FE_POINTS; k++) x[k] = low + k * step;
}

void DefaultTables() {
  uint32_t x[IOTXRX_FE_POINTS];
  AxisPoints(x);
  if (sys_LinearTableInit(IOTXRX_FE_POINTS, x, kDefaultTune, g_t.tune) == 0) SYS_FATAL(kFieldTuneHz, 0);
  g_t.tune_count = IOTXRX_FE_POINTS;
  int32_t sx[IOTXRX_FE_POINTS];
  for (uint32_t k = 0; k < IOTXRX_FE_POINTS; k++) sx[k] = static_cast<int32_t>(x[k]);
  if (sys_LinearTableInitSigned(IOTXRX_FE_POINTS, sx, kDefaultGain, g_t.gain) == 0) SYS_FATAL(kFieldGainHz, 0);
  g_t.gain_count = IOTXRX_FE_POINTS;
  g_t.a = kDefaultA;
  g_t.g = kDefaultG;
}

uint16_t ReadCount(uint32_t id, uint8_t format, void* out) {
  if (!db_FieldExists(nullptr, id, 0)) return 0;
  return db_ReadArray(nullptr, id, 0, IOTXRX_FE_POINTS, format, out, 0);
}

void LoadCurve() {
  std::copy(std::begin(kDefaultAgcMv), std::end(kDefaultAgcMv), g_t.agc_mv);
  std::copy(std::begin(kDefaultAgcTenths), std::end(kDefaultAgcTenths), g_t.agc_tenths);
  if (!db_IsInstanceOpen(kInstance)) return;
  int16_t mv[IOTXRX_FE_POINTS];
  int16_t tenths[IOTXRX_FE_POINTS];
  if (ReadCount(kFieldAgcMv, DB_ARRAY_U16 | DB_ARRAY_SIGNED, mv) != IOTXRX_FE_POINTS ||
      ReadCount(kFieldAgcTenths, DB_ARRAY_U16 | DB_ARRAY_SIGNED, tenths) != IOTXRX_FE_POINTS) {
    return;
  }
  std::copy(std::begin(mv), std::end(mv), g_t.agc_mv);
  std::copy(std::begin(tenths), std::end(tenths), g_t.agc_tenths);
}

uint32_t TuneAt(uint32_t hz) {
  if (g_t.tune_count == 0) return 0;
  return std::min<uint32_t>(255, sys_LinearTableEval(hz, g_t.tune_count, g_t.tune));
}

int16_t GainAt(uint32_t hz) {
  if (g_t.gain_count == 0) return 0;
  const int32_t v = sys_LinearTableEvalSigned(static_cast<int32_t>(hz), g_t.gain_count, g_t.gain);
  return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

void SendCorrections() {
  const int32_t first = -g_t.a - g_t.correction;
  const int32_t second = g_t.g - g_t.a - g_t.correction;
  dsp_Cmd44(static_cast<uint16_t>(first), static_cast<uint16_t>(second));
}

void SendBandwidth(uint32_t type, uint32_t filter) {
  uint32_t selector = filter;
  if (filter > 8) {
    selector = g_s.last_filter;
  } else {
    g_s.last_filter = filter;
  }
  g_s.last_bandwidth = type;
  const uint32_t mode = iotxrx_BandwidthMode(type);
  (void)dsp_Cmd153(kModeCode[mode], static_cast<uint16_t>(selector));
  dsp_Cmd7(selector == 0 ? static_cast<uint16_t>(g_t.dev_rx[mode]) : IOTXRX_FILTER_VALUE);
}

void BuildImage(RfClient* c) {
  const uint32_t f = c->rx.frequency;
  c->tune = static_cast<uint8_t>(TuneAt(f));
  c->gain_correction = GainAt(f);
  c->front_end_flag = c->rx.front_end_flag;
  c->spur_flag = c->rx.spur_flag;
  c->cal_flag = 0;
  iotxrx_SynthForRx(f, &c->synth);
  for (uint32_t& w : c->image) w = 0;
  iotxrx_SynthToImage(c->synth, c->image);
  c->image[kWordFrontEnd] = (c->spur_flag != 0 ? 1u << kBitSpur : 0) | (c->cal_flag != 0 ? 1u << kBitCal : 0) |
                            (c->front_end_flag != 0 ? 1u << kBitFrontEnd : 0) |
                            (c->synth.high_side != 0 ? 1u << kBitHighSide : 0) | c->tune;
  c->image[13] = iotxrx_PageShadow(0, kWordFrontEnd) & 0xFF;
  c->image[15] = IOTXRX_PAGE_LOADING << 24 | 1u << 22;
  c->dirty = 1;
}

void Apply(RfClient* c) {
  if (!iotxrx_RxClientValid(c)) return;
  if (c == iotxrx_CurrentClient(IOTXRX_SIDE_RX) && c->dirty == 0) return;
  if (!iotxrx_SlotLoad(IOTXRX_SIDE_RX, c->image)) log_Error(IOTXRX_LINE_RX_SLOT, HAL_HERE(), c->rx.frequency, 0);
  g_t.correction = c->gain_correction;
  SendCorrections();
  iotxrx_SignalSetFrequency(c->rx.frequency);
  SendBandwidth(c->rx.bandwidth, c->rx.filter);
  c->dirty = 0;
  iotxrx_SetCurrentClient(IOTXRX_SIDE_RX, c);
}

void RunPending() {
  if (g_s.current.in_progress || !g_s.pending.valid) return;
  g_s.current = g_s.pending;
  g_s.current.in_progress = true;
  g_s.pending = Transition{};
  const uint32_t target = g_s.current.target;
  g_s.mode = target;
  if (target != 0) {
    Apply(target == 2 ? g_s.priority : g_s.normal);
    if (iotxrx_RxEnabled()) {
      Bit(kRxApply, 1);
      Bit(kRxEnable, 1);
    }
  } else if (iotxrx_RxEnabled()) {
    Bit(kRxEnable, 0);
  }
  if (!iotxrx_RxEnabled() && !g_s.stopped) log_Error(IOTXRX_LINE_RX_DISABLED, HAL_HERE(), target, 0);
}

void Request(uint32_t kind, RfClient* c, RfCallback cb) {
  if (!iotxrx_RxClientValid(c)) {
    Answer(cb, c, IOTXRX_EVT_INVALID, 1);
    return;
  }
  if (kind == kStartNormal && c->rx.frequency == 0) {
    Answer(cb, c, IOTXRX_EVT_INVALID, 7);
    return;
  }
  if (kind <= kStopNormal) {
    g_s.normal = c;
    g_s.wants_normal = kind == kStartNormal;
  } else {
    g_s.priority = c;
    g_s.wants_priority = kind == kStartPriority;
  }
  const bool start = kind == kStartNormal || kind == kStartPriority;
  if (start) iotxrx_TimingMark(0);
  const uint32_t target = g_s.wants_priority ? 2 : g_s.wants_normal ? 1 : 0;
  const Transition req{true, start, false, target, c, cb};
  if (g_s.current.in_progress) {
    const uint32_t mode = g_s.pending.valid ? g_s.pending.target : g_s.current.target;
    const uint8_t cell = kTable[mode][kind];
    if (cell != 0) {
      Answer(cb, c, IOTXRX_EVT_REJECTED, cell);
      return;
    }
    if (g_s.pending.valid) Answer(g_s.pending.callback, g_s.pending.client, IOTXRX_EVT_SUPERSEDED, 5);
    g_s.pending = req;
    return;
  }
  const uint8_t cell = kTable[g_s.mode][kind];
  if (cell != 0) {
    Answer(cb, c, IOTXRX_EVT_REJECTED, cell);
    return;
  }
  g_s.pending = req;
  if (g_s.busy) {
    // The FPGA is between states: wait for its next report.
    g_s.mode = 0;
    iotxrx_SetCurrentClient(IOTXRX_SIDE_RX, nullptr);
    g_s.current = Transition{};
    g_s.current.in_progress = true;
  }
  RunPending();
}

struct RequestArgs {
  uint32_t kind;
  RfClient* client;
  RfCallback callback;
  RxConfig config;  // configure and private requests
  bool configure;
};

void RequestInIoHi(void* args) {
  const RequestArgs& r = *static_cast<const RequestArgs*>(args);
  if (r.configure) {
    Answer(r.callback, r.client, IOTXRX_EVT_BUSY, iotxrx_RxConfigureNow(r.client, r.config) ? 0 : 1);
    return;
  }
  Request(r.kind, r.client, r.callback);
}

void Post(DeferredFn fn, const RequestArgs& r) {
  auto* args = static_cast<RequestArgs*>(sys_PostCall(TASK_IO_HI, fn, sizeof(RequestArgs)));
  *args = r;
  sys_PostCommit(TASK_IO_HI);
}

void PostRequest(uint32_t kind, RfClient* c, RfCallback cb) { Post(&RequestInIoHi, {kind, c, cb, {}, false}); }

void PrivateInIoHi(void* args) {
  const RequestArgs& r = *static_cast<const RequestArgs*>(args);
  if (g_s.private_client == nullptr) {
    g_s.private_client = iotxrx_RxClientCreate(RxConfig{0, 0, IOTXRX_PRIVATE_FILTER, 0, 0});
  }
  if (r.configure) {
    (void)iotxrx_RxConfigureNow(g_s.private_client, RxConfig{r.config.frequency, 0, IOTXRX_PRIVATE_FILTER, 0, 0});
  }
  Request(kStartNormal, g_s.private_client, r.callback);
}

void ReadyWhenInIoHi(void* args) {
  const RfCallback cb = *static_cast<const RfCallback*>(args);
  if (g_s.ready != nullptr) {
    log_Error(IOTXRX_LINE_READY_TWICE, HAL_HERE(), 0, 0);
    return;
  }
  if (iotxrx_FieldRead(IOTXRX_REG_RX_STATUS, 3, 0) == kRxStateReceiving) {
    Answer(cb, iotxrx_CurrentClient(IOTXRX_SIDE_RX), IOTXRX_EVT_READY, 0);
    return;
  }
  g_s.ready = cb;
}

void EndTransition() {
  g_s.current = Transition{};
  RunPending();
}

// Writes a bit field into the current client's image and the active receiver
// page, then pulses the front-end update strobe.
bool FrontEndWrite(uint32_t width, uint32_t shift, uint32_t value) {
  RfClient* c = iotxrx_CurrentClient(IOTXRX_SIDE_RX);
  if (!iotxrx_RxClientValid(c)) return false;
  uint32_t page = 0;
  if (!iotxrx_PageFieldRead(0, IOTXRX_SIDE_RX, 4, 4 * iotxrx_ActiveSlot(IOTXRX_SIDE_RX), &page) || page == 0) {
    return false;
  }
  if (!iotxrx_PageFieldWrite(page, kWordFrontEnd, width, shift, value)) return false;
  (void)iotxrx_ImageFieldWrite(IOTXRX_IMAGE_PAGE, kWordFrontEnd, width, shift, value, c->image);
  Pulse(kRxUpdate);
  return true;
}

}  // namespace

/// Start-up tables ///

void iotxrx_LoadDeviationTable() {
  uint16_t dev_rx[IOTXRX_DEV_MODES];
  uint16_t dev_tx[IOTXRX_DEV_MODES];
  std::copy(std::begin(kDefaultDev), std::end(kDefaultDev), dev_rx);
  std::copy(std::begin(kDefaultDev), std::end(kDefaultDev), dev_tx);
  if (db_IsInstanceOpen(kInstance)) {
    dev_rx[3] = kMode3Dev;
    dev_tx[3] = kMode3Dev;
    for (uint16_t r = 0; r < 3; r++) {
      if (!db_FieldExists(nullptr, kFieldDevRx, r)) SYS_FATAL(kFieldDevRx, r);
      dev_rx[r] = static_cast<uint16_t>(db_ReadField(nullptr, kFieldDevRx, r, 0, 16, 0, 0));
      if (!db_FieldExists(nullptr, kFieldDevTx, r)) SYS_FATAL(kFieldDevTx, r);
      dev_tx[r] = static_cast<uint16_t>(db_ReadField(nullptr, kFieldDevTx, r, 0, 16, 0, 0));
    }
  }
  for (uint32_t m = 0; m < IOTXRX_DEV_MODES; m++) {
    g_t.dev_rx[m] = static_cast<uint16_t>(dev_rx[m] == 0 ? 0 : kRxDevNumerator / dev_rx[m]);
    g_t.dev_tx[m] = static_cast<uint16_t>(uint64_t{dev_tx[m]} * 42000 / 10000);
  }
}

void iotxrx_LoadAgcCurve() { LoadCurve(); }

void iotxrx_DefaultAgcCurve() {
  std::copy(std::begin(kDefaultAgcMv), std::end(kDefaultAgcMv), g_t.agc_mv);
  std::copy(std::begin(kDefaultAgcTenths), std::end(kDefaultAgcTenths), g_t.agc_tenths);
}

void iotxrx_LoadFrontEndTables() {
  LoadCurve();
  if (!db_IsInstanceOpen(kInstance)) {
    DefaultTables();
    return;
  }
  g_t.kept_b = db_FieldExists(nullptr, kFieldKeptB, 0)
                   ? static_cast<uint8_t>(db_ReadField(nullptr, kFieldKeptB, 0, 0, 8, 0, 0))
                   : kDefaultKeptB;
  g_t.kept_a = db_FieldExists(nullptr, kFieldKeptA, 0)
                   ? static_cast<uint8_t>(db_ReadField(nullptr, kFieldKeptA, 0, 0, 8, 0, 0))
                   : kDefaultKeptA;
  if (!db_FieldExists(nullptr, kFieldLevelOffset, 0) || !db_FieldExists(nullptr, kFieldPinFactor, 0)) {
    DefaultTables();
    return;
  }
  uint32_t x[IOTXRX_FE_POINTS];
  uint8_t tune[IOTXRX_FE_POINTS];
  g_t.tune_count = 0;
  if (ReadCount(kFieldTuneHz, DB_ARRAY_U32, x) == IOTXRX_FE_POINTS &&
      ReadCount(kFieldTuneValue, DB_ARRAY_BYTES, tune) == IOTXRX_FE_POINTS) {
    uint32_t y[IOTXRX_FE_POINTS];
    for (uint32_t k = 0; k < IOTXRX_FE_POINTS; k++) y[k] = tune[k];
    if (sys_LinearTableInit(IOTXRX_FE_POINTS, x, y, g_t.tune) == 0) SYS_FATAL(kFieldTuneHz, IOTXRX_FE_POINTS);
    g_t.tune_count = IOTXRX_FE_POINTS;
  }
  // Only the points both fields give; fewer than two make no table (it yields 0).
  uint32_t gx[IOTXRX_FE_POINTS];
  int16_t gy[IOTXRX_FE_POINTS];
  const uint32_t n = std::min(ReadCount(kFieldGainHz, DB_ARRAY_U32, gx),
                              ReadCount(kFieldGainValue, DB_ARRAY_U16 | DB_ARRAY_SIGNED, gy));
  g_t.gain_count = 0;
  if (n >= 2) {
    int32_t sx[IOTXRX_FE_POINTS];
    int32_t sy[IOTXRX_FE_POINTS];
    for (uint32_t k = 0; k < n; k++) {
      sx[k] = static_cast<int32_t>(gx[k]);
      sy[k] = gy[k];
    }
    if (sys_LinearTableInitSigned(n, sx, sy, g_t.gain) == 0) SYS_FATAL(kFieldGainHz, n);
    g_t.gain_count = n;
  }
  g_t.a = static_cast<int16_t>(db_ReadField(nullptr, kFieldLevelOffset, 0, 0, 16, 1, 0));
  g_t.g = static_cast<int16_t>(db_ReadField(nullptr, kFieldPinFactor, 0, 0, 16, 1, 0));
}

void iotxrx_RxSideInit() {
  iotxrx_SignalSideInit();
  g_s.mode = 0;
  g_s.wants_normal = false;
  g_s.wants_priority = false;
  g_s.normal = nullptr;
  g_s.priority = nullptr;
  g_s.current = Transition{};
  g_s.pending = Transition{};
  g_s.busy = false;
  g_s.ready = nullptr;
  g_s.stopped = false;
  iotxrx_SetCurrentClient(IOTXRX_SIDE_RX, nullptr);
  Bit(kRxBit1, 0);
  iotxrx_TimingCreate(kTimingPoints);
}

void iotxrx_RxSideStop() {
  g_s.stopped = true;
  iotxrx_SignalSideStop();
}

bool iotxrx_RxConfigureNow(RfClient* client, const RxConfig& config) {
  if (!iotxrx_RxClientValid(client)) return false;
  client->rx = config;
  BuildImage(client);
  return true;
}

/// Requests ///

void iotxrx_RxConfigure(RfClient* handle, RfCallback callback, uint32_t frequency, uint32_t bandwidth, uint32_t filter,
                        uint8_t spur_flag, uint8_t front_end_flag) {
  Post(&RequestInIoHi, {0, handle, callback, RxConfig{frequency, bandwidth, filter, spur_flag, front_end_flag}, true});
}

void iotxrx_RxStart(RfClient* handle, RfCallback callback) { PostRequest(kStartNormal, handle, callback); }
void iotxrx_RxStop(RfClient* handle, RfCallback callback) { PostRequest(kStopNormal, handle, callback); }
void iotxrx_RxStartPriority(RfClient* handle, RfCallback callback) { PostRequest(kStartPriority, handle, callback); }
void iotxrx_RxStopPriority(RfClient* handle, RfCallback callback) { PostRequest(kStopPriority, handle, callback); }

void iotxrx_RxWhenReady(RfCallback callback) {
  auto* args = static_cast<RfCallback*>(sys_PostCall(TASK_IO_HI, &ReadyWhenInIoHi, sizeof(RfCallback)));
  *args = callback;
  sys_PostCommit(TASK_IO_HI);
}

void iotxrx_ReceiveOnPrivateClient(uint32_t frequency, RfCallback callback) {
  Post(&PrivateInIoHi, {0, nullptr, callback, RxConfig{frequency, 0, IOTXRX_PRIVATE_FILTER, 0, 0}, true});
}

void iotxrx_RestartPrivateReceive(RfCallback callback) { Post(&PrivateInIoHi, {0, nullptr, callback, {}, false}); }

uint32_t iotxrx_GetRxFrequency(const RfClient* handle) {
  if (iotxrx_RxClientValid(handle)) return handle->rx.frequency;
  const RfClient* c = iotxrx_CurrentClient(IOTXRX_SIDE_RX);
  return iotxrx_RxClientValid(c) ? c->rx.frequency : 0;
}

uint32_t iotxrx_GetRxSpurOffset(const RfClient* handle) {
  return iotxrx_RxClientValid(handle) ? handle->synth.spur_offset : 0;
}

uint32_t iotxrx_RxMode() { return g_s.mode; }

bool iotxrx_RxTransitionRunning() { return g_s.current.in_progress || g_s.pending.valid || g_s.busy; }

bool iotxrx_RxClientConfigured(const RfClient* handle) {
  return iotxrx_RxClientValid(handle) && handle->rx.frequency != 0;
}

/// Receiver reports ///

void iotxrx_RxOnReady(void*) {
  iotxrx_LockArm(IOTXRX_SIDE_RX);
  g_s.busy = false;
  const RfClient* c = iotxrx_CurrentClient(IOTXRX_SIDE_RX);
  const RfCallback cb = g_s.current.callback;
  g_s.current.callback = nullptr;
  Answer(cb, g_s.current.client, IOTXRX_EVT_READY, 0);
  const RfCallback ready = g_s.ready;
  g_s.ready = nullptr;
  Answer(ready, c, IOTXRX_EVT_READY, 0);
  EndTransition();
}

void iotxrx_RxOnIdle(void*) {
  g_s.busy = false;
  const RfCallback cb = g_s.current.callback;
  g_s.current.callback = nullptr;
  Answer(cb, g_s.current.client, IOTXRX_EVT_IDLE, 0);
  EndTransition();
}

void iotxrx_RxOnBusy(void*) { g_s.busy = true; }

/// Bandwidth and deviation ///

uint32_t iotxrx_BandwidthMode(uint32_t type) {
  if (type == 1) return iotxrx_GetBandIndex() == IOTXRX_BAND_SPLIT ? 3 : 1;
  return type == 2 ? 2 : 0;
}

void iotxrx_SetBandwidth(uint32_t type) { iotxrx_SetBandwidthFilter(type, g_s.last_filter); }

void iotxrx_SetBandwidthFilter(uint32_t type, uint32_t filter) {
  RfClient* c = iotxrx_CurrentClient(IOTXRX_SIDE_RX);
  if (iotxrx_RxClientValid(c)) {
    c->rx.bandwidth = type;
    c->rx.filter = filter;
  }
  SendBandwidth(type, filter);
}

void iotxrx_SetRfSetting(uint32_t filter) { iotxrx_SetBandwidthFilter(g_s.last_bandwidth, filter); }

void iotxrx_ApplyModemConfig(uint32_t index, uint32_t setting) {
  if (index > IOTXRX_MODEM_CONFIG_MAX) SYS_FATAL(index, IOTXRX_MODEM_CONFIG_MAX);
  iotxrx_SetBandwidthFilter(index, setting);
  iotxrx_SendTxDeviation(iotxrx_BandwidthMode(index));
}

uint32_t iotxrx_ModemConfigIndex() { return g_s.last_bandwidth; }

void iotxrx_SendTxDeviation(uint32_t mode) { dsp_Cmd8(iotxrx_TxDeviationValue(mode)); }

uint32_t iotxrx_RxDeviationValue(uint32_t mode) {
  if (mode >= IOTXRX_DEV_MODES) SYS_FATAL(mode, IOTXRX_DEV_MODES);
  return g_t.dev_rx[mode];
}

uint16_t iotxrx_TxDeviationValue(uint32_t mode) {
  if (mode >= IOTXRX_DEV_MODES) SYS_FATAL(mode, IOTXRX_DEV_MODES);
  return g_t.dev_tx[mode];
}

/// Front end ///

bool iotxrx_SetSpurFlag(bool on) {
  RfClient* c = iotxrx_CurrentClient(IOTXRX_SIDE_RX);
  if (!iotxrx_RxClientValid(c)) return false;
  c->rx.spur_flag = on ? 1 : 0;
  c->spur_flag = c->rx.spur_flag;
  return FrontEndWrite(1, kBitSpur, c->spur_flag);
}

bool iotxrx_SetFrontEndFlag(bool on) {
  RfClient* c = iotxrx_CurrentClient(IOTXRX_SIDE_RX);
  if (!iotxrx_RxClientValid(c)) return false;
  c->rx.front_end_flag = on ? 1 : 0;
  c->front_end_flag = c->rx.front_end_flag;
  return FrontEndWrite(1, kBitFrontEnd, c->front_end_flag);
}

bool iotxrx_UpdateSpurFlag() {
  const RfClient* c = iotxrx_CurrentClient(IOTXRX_SIDE_RX);
  if (!iotxrx_RxClientValid(c)) return false;
  const uint32_t f = c->rx.frequency;
  return iotxrx_SetSpurFlag(iotxrx_IsFrequencyOnRaster(f));
}

bool iotxrx_SetFrontEndTune(uint32_t value) {
  RfClient* c = iotxrx_CurrentClient(IOTXRX_SIDE_RX);
  if (!iotxrx_RxClientValid(c)) return false;
  c->tune = static_cast<uint8_t>(value);
  return FrontEndWrite(8, 0, c->tune);
}

uint32_t iotxrx_GetFrontEndTune() {
  const RfClient* c = iotxrx_CurrentClient(IOTXRX_SIDE_RX);
  return iotxrx_RxClientValid(c) ? c->tune : 0;
}

void iotxrx_AutoPinOn() { Bit(kRxAutoPinOff, 0); }
void iotxrx_AutoPinOff() { Bit(kRxAutoPinOff, 1); }
bool iotxrx_IsAutoPinOff() { return iotxrx_FieldRead(IOTXRX_REG_RX_CONTROL, 1, kRxAutoPinOff) != 0; }
void iotxrx_PinIn() { Bit(kRxPinIn, 1); }
void iotxrx_PinOut() { Bit(kRxPinIn, 0); }
bool iotxrx_IsPinIn() { return iotxrx_FieldRead(IOTXRX_REG_RX_CONTROL, 1, kRxPinIn) != 0; }

uint32_t iotxrx_RawLevelGet(uint32_t index) {
  constexpr uint32_t kRawFrontEndLevel = 6;
  return index == kRawFrontEndLevel ? iotxrx_FieldRead(IOTXRX_REG_RX_CONTROL, 8, 14) : 0;
}

void iotxrx_SetAgcMv(uint32_t mv) {
  Bit(kRxAgcHold, 1);
  const uint32_t result = iotxrx_SetAnalogMv(kAgcType, mv);
  if (result != IOTXRX_ANALOG_OK) {
    log_Error(IOTXRX_LINE_AGC_REFUSED, HAL_HERE(), mv, result);
    return;
  }
  g_s.agc_mv = mv;
}

void iotxrx_ReleaseAgc() { Bit(kRxAgcHold, 0); }
uint32_t iotxrx_GetAgcMv() { return iotxrx_GetAnalogMv(kAgcType); }

void iotxrx_SetPinFactor(int16_t g) {
  g_t.g = g;
  SendCorrections();
}

int16_t iotxrx_GetGainCorrection() { return g_t.correction; }

void iotxrx_ClearGainCorrection() {
  // A table with every point at 0 is the same as no table: both yield 0.
  g_t.gain_count = 0;
  g_t.correction = 0;
  SendCorrections();
}

void iotxrx_ClearLevelOffset() {
  g_t.a = 0;
  SendCorrections();
}

int16_t iotxrx_GetLevelOffset() { return g_t.a; }
int16_t iotxrx_GetPinFactor() { return g_t.g; }

void iotxrx_SendAgcCurve() {
  uint8_t codes[2 * IOTXRX_FE_POINTS];
  uint8_t gains[2 * IOTXRX_FE_POINTS];
  for (uint32_t k = 0; k < IOTXRX_FE_POINTS; k++) {
    const int16_t mv = g_t.agc_mv[k];
    const uint32_t code = iotxrx_AnalogValueOf(kAgcType, mv < 0 ? 0 : static_cast<uint32_t>(mv));
    sys_PutBe16(&codes[2 * k], static_cast<uint16_t>(code));
    sys_PutBe16(&gains[2 * k], static_cast<uint16_t>(-g_t.agc_tenths[k]));
  }
  ioapas_M1Route4Off();
  ioapas_ApplyAllRoutes();
  dsp_Cmd43(codes, gains);
  ioapas_M1Route4On();
  ioapas_ApplyAllRoutes();
}

void iotxrx_SetAgcCurve(const int16_t (&mv)[IOTXRX_FE_POINTS], const int16_t (&tenths)[IOTXRX_FE_POINTS]) {
  std::copy(std::begin(mv), std::end(mv), g_t.agc_mv);
  std::copy(std::begin(tenths), std::end(tenths), g_t.agc_tenths);
  iotxrx_SendAgcCurve();
}

void iotxrx_GetAgcCurve(int16_t (&mv)[IOTXRX_FE_POINTS], int16_t (&tenths)[IOTXRX_FE_POINTS]) {
  std::copy(std::begin(g_t.agc_mv), std::end(g_t.agc_mv), mv);
  std::copy(std::begin(g_t.agc_tenths), std::end(g_t.agc_tenths), tenths);
}

uint8_t iotxrx_GetKeptByte4700() { return g_t.kept_a; }
uint8_t iotxrx_GetKeptByte4701() { return g_t.kept_b; }

void iotxrx_RxTestReset() {
  g_s = State{};
  g_t = Tables{};
}

void iotxrx_RxClientSetCalScale(RfClient* client, uint16_t scale) {
  if (!iotxrx_RxClientValid(client)) return;
  client->synth.mod_scale = scale;
  client->cal_flag = 1;
  client->image[9] = scale;
  client->image[kWordFrontEnd] |= 1u << kBitCal;
  client->dirty = 1;
}
