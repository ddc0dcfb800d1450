#include "cp/channel/conv_adapter.h"

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/task.h"
#include "cp/audio/audio_clients.h"
#include "cp/audio/audio_profiles.h"
#include "cp/channel/conv_requests.h"
#include "platform/hal/hal.h"
#include "radio_hw/audio_services.h"
#include "radio_hw/iotxrx_audio.h"
#include "radio_hw/iotxrx_control.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "radio_hw/subaudible.h"
#include "radio_hw/upcalls.h"

namespace {

constexpr uint32_t kPathListening = 11;
constexpr uint32_t kPathTransmitting = 12;

ConvAdapterView g;  // the adapter's whole state
ConvAdapterTraceFn g_trace;

void Trace(const char* step, uint32_t value) {
  if (g_trace != nullptr) g_trace(step, value);
}

// The operation names of the null and other-record logs.
enum : uint32_t { kOpPrepare = 2, kOpRunning = 3, kOpHandover = 4, kOpRelease = 5 };

ConvChannelRecord* AsConv(ChannelConfigRecord* r) { return reinterpret_cast<ConvChannelRecord*>(r); }

// ---- Signalling set-ups --------------------------------------------------------
//
// ChannelSignalling goes into the two SubaudibleSetup records field by field,
// in its own order after the mode word (mode = type); big-endian:
//
//   receive   0 u32 type   4 u8 profile flag   5 u8 gating   8 u32 code (a tone: the tone)
//             12 s16 tone or not-inverted   14 u8 parameter
//   transmit  0 u32 type   4 u32 code or tone   8 s16 tone parameter
//             10 u16 level or not-inverted   12 s16 deviation or code level
//             14 s16 code deviation   16 s16 time (ms)
//
// so the decoder and encoder find the tone at 8 (receive) and 4 (transmit),
// the DCS code at 8 and 4, and the level input L at 10 (tone) and 12 (code).
void RxSetup(const ChannelSignalling& c, SubaudibleSetup* out) {
  *out = SubaudibleSetup{};
  uint8_t* b = out->bytes;
  sys_PutBe32(b, c.rx_type);
  b[4] = c.profile_flag;
  b[5] = c.rx_gating;
  sys_PutBe32(b + 8, c.rx_type == SIG_MODE_TONE ? static_cast<uint16_t>(c.rx_tone) : c.rx_code);
  sys_PutBe16(b + 12, static_cast<uint16_t>(c.rx_tone));
  b[14] = c.rx_param;
}

}  // namespace

void cp_ConvTxSetupBuild(const ChannelSignalling& c, SubaudibleSetup* out) {
  *out = SubaudibleSetup{};
  uint8_t* b = out->bytes;
  sys_PutBe32(b, c.tx_type);
  sys_PutBe32(b + 4, c.tx_value);
  sys_PutBe16(b + 8, static_cast<uint16_t>(c.tx_tone_param));
  sys_PutBe16(b + 10, c.tx_level);
  sys_PutBe16(b + 12, static_cast<uint16_t>(c.tx_deviation));
  sys_PutBe16(b + 14, static_cast<uint16_t>(c.code_deviation));
  sys_PutBe16(b + 16, static_cast<uint16_t>(c.time_ms));
}

namespace {

// The settings of the extended record, in the record's order: flag A after
// the audio pair, the channel variant's option last.
void ApplySettings(const ConvChannelRecord& r) {
  Trace("audio_setting", r.audio_setting);
  ioapas_ChannelSettingSet(r.audio_setting);
  Trace("route_select", r.audio_route_select);
  iotxrx_SetRoute15Or20(r.audio_route_select == 1);
  Trace("route22", r.route22);
  iotxrx_SetRoute22(r.route22 != 0);
  const uint8_t route_flag = r.variant == 2 ? 0 : r.route_flag;
  Trace("route_flag", route_flag);
  iotxrx_SetRouteEntry10(route_flag != 0);
  Trace("route_entry0", r.route_entry0);
  iotxrx_SetRouteEntry0(r.route_entry0 != 0);
  Trace("audio_pair", r.audio_pair);
  cp_AudioPairSet(r.audio_pair);
  if (r.flag_a != 0) {
    Trace("option", 0);
    iotxrx_ChannelOptionSet(0);
  }
  Trace("path_flag", r.path_flag);
  path_RequestWithFlag(&r.path_flag);
  Trace("monitor", cp_GetModemConfigIndex());
  cp_SignalMonitorConfigure(&r.monitor, cp_GetModemConfigIndex());
  SubaudibleSetup setup;
  RxSetup(r.signalling, &setup);
  Trace("rx_setup", r.signalling.rx_type);
  sig_DecoderSetup(&setup);
  cp_ConvTxSetupBuild(r.signalling, &setup);
  Trace("tx_setup", r.signalling.tx_type);
  sig_EncoderSetup(&setup);
  if (r.variant == 1 || r.variant == 2) {
    Trace("option", r.variant);
    iotxrx_ChannelOptionSet(r.variant);
  }
}

// A null record is logged, one other than the current one too; a missing
// current record or client stops the radio.
void CheckRecord(ChannelConfigRecord* record, uint32_t op) {
  if (record == nullptr) log_Error(CP_LOG_ADAPTER_NULL_RECORD, HAL_HERE(), op, 0);
  if (g.record == nullptr || g.client == nullptr) SYS_FATAL(op, g.client == nullptr ? 1 : 0);
  if (record != nullptr && AsConv(record) != g.record) log_Error(CP_LOG_ADAPTER_OTHER_RECORD, HAL_HERE(), op, 0);
}

// ---- Owner operations ---------------------------------------------------------

uint32_t DeferQuery(uint32_t is_take) {
  if (g.client == nullptr) {
    log_Error(CP_LOG_ADAPTER_NO_CLIENT, HAL_HERE(), is_take, 0);
    return 1;
  }
  if (g.client->defer_query == nullptr) return 1;
  return g.client->defer_query(1) & 0xFF;
}

ChannelConfigRecord* GetConfig() {
  if (g.client == nullptr || g.client->get_config == nullptr) SYS_FATAL(0, 0);
  ChannelConfigRecord* r = g.client->get_config();
  g.record = AsConv(r);
  if (r != nullptr) {
    r->self = r;
    r->conv_hooks = cp_ConvHookTable();
  }
  return r;
}

void Prepare(ChannelConfigRecord* record) {
  CheckRecord(record, kOpPrepare);
  ApplySettings(*g.record);
  if (g.client->prepare != nullptr) g.client->prepare(record);
  cp_ConvHookClientSet(g.record->hook_client);
}

void Running(ChannelConfigRecord* record) {
  CheckRecord(record, kOpRunning);
  const ChannelOwnerOps* client = g.client;
  g.previous_client = g.client;
  g.previous_record = g.record;
  g.client = nullptr;
  g.record = nullptr;
  if (client->running != nullptr) client->running(record);
}

uint32_t Handover(ChannelConfigRecord* record, ChannelOwnerDoneFn done) {
  if (record == nullptr) log_Error(CP_LOG_ADAPTER_NULL_RECORD, HAL_HERE(), kOpHandover, 0);
  cp_SignalMonitorStop(1);
  uint32_t result = 1;
  if (g.previous_client != nullptr && g.previous_client->handover != nullptr && g.previous_record != nullptr)
    result = g.previous_client->handover(&g.previous_record->base, done) & 0xFF;
  g.hook_client = nullptr;
  return result;
}

void ReleaseConfig(ChannelConfigRecord* record) {
  if (record == nullptr) log_Error(CP_LOG_ADAPTER_NULL_RECORD, HAL_HERE(), kOpRelease, 0);
  if (g.previous_client != nullptr && g.previous_record != nullptr && g.previous_client->release_config != nullptr)
    g.previous_client->release_config(&g.previous_record->base);
  g.previous_client = nullptr;
  g.previous_record = nullptr;
  if (cp_IsChannelLinkIdle()) {
    g.client = nullptr;
    g.record = nullptr;
  }
}

constexpr ChannelOwnerOps kOwnerOps{DeferQuery, GetConfig, Prepare, Running, Handover, ReleaseConfig};

// ---- State hooks -----------------------------------------------------------------

void Forward(void (*ConvStateHooks::*slot)()) {
  if (g.hook_client != nullptr && g.hook_client->*slot != nullptr) (g.hook_client->*slot)();
}

void LeavePathMode2(void*) { cp_AudioPathMode2Leave(); }
// Path mode 2 belongs to an activity of type 4; entering it when that
// path is already active is the audio clients' own concern.
void EnterPathMode2(void*) {
  if (cp_ConvActivityActive(4)) cp_AudioPathMode2Enter();
}

void OnRxStart() {
  sys_PostCallNoArgs(TASK_CP, LeavePathMode2);
  Forward(&ConvStateHooks::on_rx_start);
}

void OnListening() {
  path_Request(kPathListening);
  if (cp_GetRxFrequency() != 0 && !cp_SignalMonitorIsActive()) cp_SignalMonitorStart();
  Forward(&ConvStateHooks::on_listening);
}

void OnReceiving() { Forward(&ConvStateHooks::on_receiving); }

// The RF control's audio follows the transmitter: at the key-up its transmit
// audio comes on, which starts the DSP's transmit services (the subaudible
// encoder's slot among them, which its begin below needs active); at the
// de-key its receive audio comes back on, which starts the receive services
// again (starting one side stops the other's). Both run before the machine's
// audio hold is released, so the release re-enters the path mode set here.
void OnTxStart() {
  iotxrx_TxAudioOn();
  cp_SignalMonitorStop(1);
  sys_PostCallNoArgs(TASK_CP, EnterPathMode2);
  cp_ConvTxLevelReport(0);
  if (sig_EncoderActive() && cp_SharedStateGet()->ChannelKind != 2) {
    sig_EncoderRoutesOn();
    sig_EncoderBegin();
  }
  Forward(&ConvStateHooks::on_tx_start);
}

void OnTransmitting() {
  path_Request(kPathTransmitting);
  cp_ConvTxStarted();
  cp_ConvTxLevelReport(1);
  Forward(&ConvStateHooks::on_transmitting);
  void (*fn)() = g.one_shot;
  g.one_shot = nullptr;
  if (fn != nullptr) fn();
}

void OnTxEnded() {
  sig_EncoderRoutesOff();
  sys_SendEvent(TASK_PERS, CP_EVT_CONV_TX_ENDED, 0);
  sys_SendEvent(TASK_CP, CP_MSG_CONV_TX_ENDED, 0);
  Forward(&ConvStateHooks::on_tx_ended);
}

void OnTxStop() {
  iotxrx_RxAudioOn();
  Forward(&ConvStateHooks::on_tx_stop);
}

constexpr ConvStateHooks kHooks{OnRxStart, OnListening, OnReceiving, OnTxStart, OnTransmitting, OnTxEnded, OnTxStop};

uint32_t Register(uint32_t type, const ChannelOwnerOps* client) {
  if (g.client != nullptr) return 1;
  g.client = client;
  const uint32_t result = cp_RegisterChannelOwner(type, &kOwnerOps);
  if (result != 0) g.client = nullptr;
  return result;
}

}  // namespace

uint32_t cp_ConvChannelOpsRegister(const ChannelOwnerOps* client) { return Register(0, client); }
uint32_t cp_ConvChannelOpsRegisterTakeover(const ChannelOwnerOps* client) { return Register(1, client); }
const ChannelOwnerOps* cp_ConvAdapterOps() { return &kOwnerOps; }

void cp_ConvHookClientSet(const ConvStateHooks* client) {
  if (g.hook_client != nullptr) log_Error(CP_LOG_ADAPTER_HOOK_HELD, HAL_HERE(), 0, 0);
  g.hook_client = client;
}

void cp_ConvHookClientClear() { g.hook_client = nullptr; }

const ConvStateHooks* cp_ConvHookTable() { return &kHooks; }

uint32_t cp_ConvCallWhenTransmitting(void (*fn)()) {
  if (g.one_shot != nullptr) {
    log_Error(CP_LOG_ADAPTER_ONE_SHOT, HAL_HERE(), 0, 0);
    return 0;
  }
  g.one_shot = fn;
  if (cp_ConvIsTransmitting()) {
    g.one_shot = nullptr;
    if (fn != nullptr) fn();
  }
  return 1;
}

ConvAdapterView cp_ConvAdapterView() { return g; }

void cp_ConvAdapterTestReset() { g = ConvAdapterView{}; }

void cp_ConvAdapterTrace(ConvAdapterTraceFn fn) { g_trace = fn; }
