#include "radio_hw/subaudible.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "platform/hal/hal.h"
#include "radio_hw/audio_routes.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/dsp_service_slots.h"
#include "radio_hw/subaudible_test_hooks.h"

namespace {

constexpr uint8_t kSlotCtcssDecoder = 0;
constexpr uint8_t kSlotCtcssEncoder = 1;
constexpr uint8_t kSlotDcsDecoder = 2;
constexpr uint8_t kSlotDcsEncoder = 3;
constexpr uint32_t kGolayGenerator = 0xC75;
constexpr int64_t kLevelFullScale = 17530;  // level input giving level 0

struct Listener {
  SigStateFn fn;
  uint8_t late;
};

struct Receive {
  SubaudibleSetup setup;
  uint32_t mode;
  uint8_t ctcss[6];
  uint8_t ctcss_configured;
  uint8_t dcs[12];
  uint8_t dcs_configured;
  uint8_t running;
  uint32_t gate_mode;   // 0 none, 1, 2
  uint32_t gate_value;  // 1 or 2
  uint32_t detect;      // SIG_DETECT_*
  uint8_t first_report_done;
  SigDetectFn detect_cb;
  SigDetectFn report_cb;  // the test console's report of each change
  SigPreReportFn pre_report;
  SigStateFn filter;
  SigStateFn query;
  Listener listeners[2];
};

struct Transmit {
  SubaudibleSetup setup;
  uint32_t mode;
  uint8_t ctcss[8];
  uint16_t ctcss_level;
  uint8_t ctcss_configured;
  uint8_t dcs[12];
  uint16_t dcs_level;
  uint8_t dcs_configured;
  SigEncoderEndFn end_cb;
};

Receive g_rx;
Transmit g_tx;
uint8_t g_suppressed;

uint32_t Mode(const SubaudibleSetup* s) { return sys_GetBe32(s->bytes); }

void ApplyCtcssDecoder() {
  if (!ioapas_IsServiceActive(kSlotCtcssDecoder)) {
    ioapas_RequestService(kSlotCtcssDecoder);
    ioapas_StartRequestedServices();  // comes back here through the slot's start
    return;
  }
  dsp_CtcssDecoderConfig(g_rx.ctcss);
  dsp_CtcssDecodeStart();
}

void ApplyDcsDecoder() {
  if (!ioapas_IsServiceActive(kSlotDcsDecoder)) {
    ioapas_RequestService(kSlotDcsDecoder);
    ioapas_StartRequestedServices();
    return;
  }
  dsp_DcsDecoderConfig(g_rx.dcs);
  dsp_DcsDecodeStart();
}

void SendCtcssEncoder() {
  dsp_CtcssEncoderConfig(g_tx.ctcss);
  dsp_SubaudibleEncoderLevel(g_tx.ctcss_level);
  dsp_CtcssEncoderApply();
}

void SendDcsEncoder() {
  dsp_DcsEncoderConfig(g_tx.dcs);
  dsp_SubaudibleEncoderLevel(g_tx.dcs_level);
}

// The report chain of one decoder state; the result is the last listener's,
// or the filter's when one is set.
uint32_t Report(uint32_t s) {
  switch (g_rx.gate_mode) {
    case 0:
      break;
    case 2:
      g_rx.gate_mode = 0;
      break;
    default:
      return 0;  // gate mode 1: the gate value stands
  }
  if (s != 0 && g_rx.first_report_done == 0) {
    g_rx.first_report_done = 1;
    if (g_rx.query != nullptr) (void)g_rx.query(0);
  }
  if (g_rx.pre_report != nullptr) g_rx.pre_report(s);
  uint32_t result = 0;
  for (uint8_t late = 0; late <= 1; ++late) {
    for (const Listener& l : g_rx.listeners) {
      if (l.fn != nullptr && l.late == late) result = l.fn(s);
    }
  }
  if (g_rx.filter != nullptr) result = g_rx.filter(s);
  return result;
}

void Detected(uint32_t state) {
  g_rx.detect = state;
  (void)Report(state);
  if (g_rx.detect_cb != nullptr) g_rx.detect_cb(state);
  if (g_rx.report_cb != nullptr) g_rx.report_cb(state);
}

}  // namespace

uint32_t sig_DcsCodeword(uint32_t code) {
  const uint32_t w = (code & 0x1FF) | 0x800;
  uint32_t c = w;
  for (int i = 0; i < 12; ++i) {
    if ((c & 1) != 0) c ^= kGolayGenerator;
    c >>= 1;
  }
  return w | (c << 12);
}

uint16_t sig_EncoderLevel(uint16_t input) {
  // Above 17530 the difference is negative: signed, and the low 16 bits go out.
  const int64_t level = (kLevelFullScale - input) * 32768 / kLevelFullScale;
  return static_cast<uint16_t>(static_cast<uint64_t>(level) & 0xFFFF);
}

void sig_Init() {
  g_suppressed = 0;
  g_rx.running = 0;
  g_rx.gate_mode = 0;
  g_rx.gate_value = 0;
  g_rx.detect = SIG_DETECT_STOPPED;
  g_rx.detect_cb = nullptr;
  g_rx.report_cb = nullptr;
  g_rx.pre_report = nullptr;
  g_rx.filter = nullptr;
  g_rx.query = nullptr;
  g_rx.listeners[0] = {nullptr, 1};
  g_rx.listeners[1] = {nullptr, 1};
  g_rx.mode = SIG_MODE_NONE;
  g_rx.first_report_done = 0;
}

// ---- Receive ------------------------------------------------------------------------

void sig_DecoderSetup(const SubaudibleSetup* setup) {
  g_rx.first_report_done = 0;
  const uint32_t mode = Mode(setup);
  switch (mode) {
    case SIG_MODE_NONE:
    case SIG_MODE_NONE3:
      g_rx.mode = SIG_MODE_NONE;
      return;
    case SIG_MODE_TONE: {
      g_rx.setup = *setup;
      g_rx.mode = mode;
      const uint8_t* b = setup->bytes;
      sys_PutBe16(&g_rx.ctcss[0], sys_GetBe16(b + 12));  // P
      sys_PutBe16(&g_rx.ctcss[2], sys_GetBe16(b + 10));  // T, low half
      sys_PutBe16(&g_rx.ctcss[4], b[14]);                // Q
      g_rx.ctcss_configured = 1;
      ApplyCtcssDecoder();
      ioapas_RequestService(kSlotCtcssDecoder);
      return;
    }
    case SIG_MODE_CODE:
      g_rx.setup = *setup;
      g_rx.mode = mode;
      sys_PutBe32(&g_rx.dcs[0], sig_DcsCodeword(sys_GetBe32(setup->bytes + 8)));
      memcpy(&g_rx.dcs[4], setup->bytes + 12, 8);
      g_rx.dcs_configured = 1;
      ApplyDcsDecoder();
      ioapas_RequestService(kSlotDcsDecoder);
      return;
    default:
      return;
  }
}

void sig_DecoderSetupFromChannel(const ChannelSignallingBlock* block) {
  g_rx.running = 0;
  if (block->override1 != 0) {
    g_rx.gate_mode = 1;
    g_rx.gate_value = block->override1_value == 1 ? 1 : 2;
  } else if (block->override2 != 0) {
    g_rx.gate_mode = 2;
    g_rx.gate_value = block->override2_value == 1 ? 1 : 2;
  } else {
    g_rx.gate_mode = 0;
  }
  sig_DecoderSetup(&block->rx);
}

void sig_EncoderSetupFromChannel(const ChannelSignallingBlock* block) { sig_EncoderSetup(&block->tx); }

void sig_DecoderStart() {
  switch (g_rx.mode) {
    case SIG_MODE_TONE:
      if (!ioapas_IsServiceActive(kSlotCtcssDecoder)) SYS_FATAL(kSlotCtcssDecoder, g_rx.mode);
      dsp_CtcssDecodeStart();
      ioapas_RouteSet12And11();
      ioapas_ApplyMode1Routes();
      break;
    case SIG_MODE_CODE:
      if (!ioapas_IsServiceActive(kSlotDcsDecoder)) SYS_FATAL(kSlotDcsDecoder, g_rx.mode);
      dsp_DcsDecodeStart();
      ioapas_RouteSet12And10();  // with opcode 79 (1)
      ioapas_ApplyMode1Routes();
      break;
    default:
      break;
  }
  g_rx.running = 1;
  if (g_rx.gate_mode == 1 || g_rx.gate_mode == 2) (void)Report(g_rx.gate_value);
}

void sig_DecoderStop() {
  if (g_rx.running != 0) Detected(SIG_DETECT_LOST);
  g_rx.detect = SIG_DETECT_STOPPED;
  (void)Report(SIG_DETECT_STOPPED);
  if (g_rx.mode == SIG_MODE_TONE) {
    ioapas_RouteSet13Only();
    ioapas_ApplyMode1Routes();
  } else if (g_rx.mode == SIG_MODE_CODE) {
    ioapas_RouteSet13Back();  // with opcode 79 (0)
    ioapas_ApplyMode1Routes();
  }
  g_rx.running = 0;
}

uint32_t sig_DecoderGetState() {
  if (g_rx.running != 0 && g_rx.gate_mode != 0) return g_rx.gate_value;
  return g_rx.detect;
}

void sig_DecoderReport(uint16_t detected) {
  if (g_rx.running == 0) return;
  Detected(detected == 1 ? SIG_DETECT_FOUND : SIG_DETECT_LOST);
}

uint32_t sig_ReceiveMode() { return g_rx.mode; }
bool sig_DecoderConfigured() { return g_rx.mode != SIG_MODE_NONE && g_suppressed == 0; }
bool sig_SquelchOpen() { return !sig_DecoderConfigured() || sig_DecoderGetState() == SIG_DETECT_FOUND; }
bool sig_SquelchOpenNow() { return sig_SquelchOpen(); }
bool sig_SquelchOpenDefault() { return true; }
void sig_GetReceiveSetup(SubaudibleSetup* out) { *out = g_rx.setup; }
void sig_GetTransmitSetup(SubaudibleSetup* out) { *out = g_tx.setup; }

// ---- Hooks ----------------------------------------------------------------------------

void sig_SetDetectCallback(SigDetectFn fn) { g_rx.detect_cb = fn; }
void sig_DecoderSetCallback(SigDetectFn fn) { g_rx.report_cb = fn; }
void sig_SetPreReportHook(SigPreReportFn fn) { g_rx.pre_report = fn; }
void sig_SetReportFilter(SigStateFn fn) { g_rx.filter = fn; }

void sig_RegisterQueryHook(SigStateFn fn) {
  if (g_rx.query != nullptr && g_rx.query != fn) SYS_FATAL(0, 0);
  g_rx.query = fn;
}

void sig_UnregisterQueryHook(SigStateFn fn) {
  if (g_rx.query == fn) g_rx.query = nullptr;
}

void sig_AddStateListener(SigStateFn fn, uint8_t late) {
  for (const Listener& l : g_rx.listeners) {
    if (l.fn == fn) return;
  }
  for (Listener& l : g_rx.listeners) {
    if (l.fn == nullptr) {
      l = {fn, late};
      return;
    }
  }
  SYS_FATAL(0, 0);
}

void sig_RemoveStateListener(SigStateFn fn) {
  for (Listener& l : g_rx.listeners) {
    if (l.fn == fn) l.fn = nullptr;
  }
}

// ---- Transmit -------------------------------------------------------------------------

void sig_EncoderSetup(const SubaudibleSetup* setup) {
  const uint32_t mode = Mode(setup);
  switch (mode) {
    case SIG_MODE_NONE:
    case SIG_MODE_NONE3:
      g_tx.mode = SIG_MODE_NONE;
      return;
    case SIG_MODE_TONE:
      g_tx.setup = *setup;
      g_tx.mode = mode;
      memcpy(g_tx.ctcss, setup->bytes + 4, 8);
      g_tx.ctcss_level = sig_EncoderLevel(sys_GetBe16(setup->bytes + 10));
      g_tx.ctcss_configured = 1;
      if (ioapas_IsServiceActive(kSlotCtcssEncoder)) SendCtcssEncoder();
      ioapas_ReleaseService(kSlotDcsEncoder);
      ioapas_RequestService(kSlotCtcssEncoder);
      return;
    case SIG_MODE_CODE:
      g_tx.setup = *setup;
      g_tx.mode = mode;
      sys_PutBe32(&g_tx.dcs[0], sig_DcsCodeword(sys_GetBe32(setup->bytes + 4)));
      memcpy(&g_tx.dcs[4], setup->bytes + 8, 8);
      g_tx.dcs_level = sig_EncoderLevel(sys_GetBe16(setup->bytes + 12));
      g_tx.dcs_configured = 1;
      if (ioapas_IsServiceActive(kSlotDcsEncoder)) SendDcsEncoder();
      ioapas_ReleaseService(kSlotCtcssEncoder);
      ioapas_RequestService(kSlotDcsEncoder);
      return;
    default:
      return;
  }
}

void sig_EncoderBegin() {
  uint8_t slot = 0;
  if (g_tx.mode == SIG_MODE_TONE) {
    slot = kSlotCtcssEncoder;
  } else if (g_tx.mode == SIG_MODE_CODE) {
    slot = kSlotDcsEncoder;
  } else {
    return;
  }
  if (!ioapas_IsServiceActive(slot)) {
    if (g_suppressed != 0) return;
    SYS_FATAL(slot, g_tx.mode);
  }
  if (slot == kSlotCtcssEncoder) {
    dsp_CtcssEncodeBegin();
  } else {
    dsp_DcsEncodeBegin();
  }
}

void sig_EncoderEnd(SigEncoderEndFn fn) {
  g_tx.end_cb = fn;
  if (g_tx.mode == SIG_MODE_TONE) {
    if (!ioapas_IsServiceActive(kSlotCtcssEncoder)) SYS_FATAL(kSlotCtcssEncoder, g_tx.mode);
    dsp_CtcssEncodeEnd();
  } else if (g_tx.mode == SIG_MODE_CODE) {
    if (!ioapas_IsServiceActive(kSlotDcsEncoder)) SYS_FATAL(kSlotDcsEncoder, g_tx.mode);
    dsp_DcsEncodeEnd();
  }
}

void sig_EncoderEndDone(uint32_t value) {
  if (g_tx.end_cb != nullptr) g_tx.end_cb(g_tx.mode, value);
}

void sig_EncoderResend() {
  if (g_tx.mode == SIG_MODE_TONE && ioapas_IsServiceActive(kSlotCtcssEncoder)) dsp_CtcssEncoderApply();
}

void sig_EncoderRoutesOn() {
  if (g_tx.mode == SIG_MODE_TONE) {
    ioapas_Mode2SetA();  // 14, 15 on, 9 off, 8 on
  } else if (g_tx.mode == SIG_MODE_CODE) {
    ioapas_Mode2SetB();  // 13, 15 on, 9 off, 8 on
  }
  ioapas_ApplyMode2Routes();
}

void sig_EncoderRoutesOff() {
  if (g_tx.mode == SIG_MODE_TONE) {
    ioapas_Mode2ClearA();
  } else if (g_tx.mode == SIG_MODE_CODE) {
    ioapas_Mode2ClearB();
  } else {
    return;
  }
  ioapas_ApplyMode2Routes();
}

void sig_ToneEncoderRouteOn() {
  ioapas_Mode2SetA();
  ioapas_ApplyMode2Routes();
}
void sig_CodeEncoderRouteOn() {
  ioapas_Mode2SetB();
  ioapas_ApplyMode2Routes();
}
void sig_ToneDecoderRouteOn() {
  ioapas_RouteSet12And11();
  ioapas_ApplyMode1Routes();
}
void sig_CodeDecoderRouteOn() {
  ioapas_RouteSet12And10();
  ioapas_ApplyMode1Routes();
}
void sig_ToneDecoderRouteOff() {
  ioapas_RouteSet13Only();
  ioapas_ApplyMode1Routes();
}
void sig_CodeDecoderRouteOff() {
  ioapas_RouteSet13Back();
  ioapas_ApplyMode1Routes();
}

bool sig_EncoderReady() {
  if (g_tx.mode == SIG_MODE_TONE) return ioapas_IsServiceActive(kSlotCtcssEncoder);
  if (g_tx.mode == SIG_MODE_CODE) return ioapas_IsServiceActive(kSlotDcsEncoder);
  return false;
}
bool sig_DecoderReady() {
  if (g_rx.mode == SIG_MODE_TONE) return ioapas_IsServiceActive(kSlotCtcssDecoder);
  if (g_rx.mode == SIG_MODE_CODE) return ioapas_IsServiceActive(kSlotDcsDecoder);
  return false;
}

uint32_t sig_TransmitMode() { return g_tx.mode; }
bool sig_EncoderActive() { return g_tx.mode != SIG_MODE_NONE && g_suppressed == 0; }

// ---- Test commands --------------------------------------------------------------------

void sig_Suppress() {
  g_suppressed = 1;
  sig_DecoderStop();
  sig_EncoderBegin();
  sig_EncoderRoutesOff();
}

uint32_t sig_Unsuppress(uint8_t kind) {
  g_suppressed = 0;
  switch (kind) {
    case 1:
      if (g_rx.mode != SIG_MODE_NONE) sig_DecoderStart();
      return 0;
    case 2:
    case 3:
      if (g_tx.mode == SIG_MODE_NONE) return 0;
      sig_EncoderRoutesOn();
      return kind == 2 ? 1 : 0;
    default:
      return 0;
  }
}

// ---- Slot start functions -------------------------------------------------------------

void sig_CtcssDecoderSlotStart() {
  if (g_rx.ctcss_configured != 0) ApplyCtcssDecoder();
}
void sig_DcsDecoderSlotStart() {
  if (g_rx.dcs_configured != 0) ApplyDcsDecoder();
}
void sig_CtcssEncoderSlotStart() {
  if (g_tx.ctcss_configured != 0) SendCtcssEncoder();
}
void sig_DcsEncoderSlotStart() {
  if (g_tx.dcs_configured != 0) SendDcsEncoder();
}

void sig_SubaudibleTestReset() {
  g_rx = {};
  g_tx = {};
  g_suppressed = 0;
}
