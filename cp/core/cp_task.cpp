#include "cp/core/cp_task.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg_forms.h"
#include "core/start_hook.h"
#include "core/task.h"
#include "cp/upcalls.h"
#include "messages/cp.h"
#include "cp/audio/audio_arbiter.h"
#include "cp/audio/audio_clients.h"
#include "cp/audio/audio_units.h"
#include "cp/core/dsp_intake.h"
#include "cp/network/zone_memory.h"
#include "cp/core/shared_state.h"
#include "cp/audio/audio_profiles.h"
#include "cp/audio/output_stage.h"
#include "cp/audio/signal_monitor.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/conv_machine.h"
#include "cp/channel/conv_requests.h"
#include "cp/channel/tx_timeout.h"
#include "cp/scan/channel_sweep.h"
#include "cp/audio/tone_sequence_decoder.h"
#include "cp/audio/tone_sequence_params.h"
#include "cp/network/activity_monitor.h"
#include "cp/network/channel_overrides.h"
#include "cp/network/burst_sender.h"
#include "cp/network/channel_signalling.h"
#include "cp/network/data_service.h"
#include "cp/network/inband_modem.h"
#include "cp/network/inband_service.h"
#include "cp/network/network_context.h"
#include "cp/network/network_record.h"
#include "cp/network/radio_state.h"
#include "cp/network/service_block.h"
#include "cp/network/tx_permission.h"
#include "cp/network/signalling_services.h"
#include "cp/network/signalling_session.h"
#include "cp/scan/conv_scan.h"
#include "cp/scan/scan_list.h"
#include "cp/scan/scan_lines.h"
#include "cp/scan/scan_router.h"
#include "cp/scan/vote_channel.h"
#include "cp/scan/vote_hold.h"
#include "cp/scan/vote_list.h"
#include "cp/scan/vote_sample.h"
#include "cp/scan/vote_scan.h"
#include "platform/hal/hal.h"
#include "radio_hw/audio_outputs.h"
#include "radio_hw/audio_services.h"
#include "radio_hw/va_slots.h"
#include "radio_hw/dsp_monitor.h"
#include "radio_hw/iotxrx_audio.h"
#include "radio_hw/iotxrx_band.h"
#include "radio_hw/iotxrx_cal.h"
#include "radio_hw/iotxrx_control.h"
#include "radio_hw/iotxrx_status.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "radio_hw/seq_tone_decoder.h"
#include "radio_hw/seq_tone_encoder.h"
#include "radio_hw/sibt.h"
#include "radio_hw/subaudible.h"
#include "radio_hw/tone_test.h"
#include "radio_hw/upcalls.h"
#include "cp/core/cp_task_test_hooks.h"
#include "cp/upcalls.h"

namespace {

// Test hook: the start messages are answered with a refusal.
bool g_refuse_start = false;

uint32_t g_state;
uint8_t g_start_flag;
bool g_radio_steps = true;  // test hook: tests of other layers boot without them
void RouteNoticeOwn(uint16_t, const char*) {}
void RouteMessage(TaskMessage* m);
CpTaskEntryFn g_entry = RouteMessage;
CpRouteNoticeFn g_notice = RouteNoticeOwn;

constexpr char kDrop[] = "drop";
constexpr uint32_t kClassLimit = 39;

uint32_t ClassOf(uint16_t id) { return (static_cast<uint32_t>(id) >> 10) + 1; }

void Report(uint16_t id, const char* route) { g_notice(id, route); }

[[noreturn]] void Unrouted(uint16_t id) { SYS_FATAL(id, g_state); }

// The body when it holds at least n bytes; otherwise logged and null.
const uint8_t* Body(const TaskMessage* m, uint32_t n) {
  if (m->size < sizeof(TaskMessage) + n) {
    log_Error(CP_LOG_SHORT_BODY, HAL_HERE(), m->id, m->size);
    Report(m->id, kDrop);
    return nullptr;
  }
  return reinterpret_cast<const uint8_t*>(m + 1);
}

// The channel-event guard: the first route on networks of type 0 and 3, and
// on 2 and 6 while the digital mode runs. On 2 and 6 without the digital
// capability the digital mode is switched off first when clear is set.
bool GuardFirst(bool clear) {
  const RadioSharedState* s = cp_SharedStateGet();
  const uint32_t type = s->NetworkType;
  if (type == 0 || type == 3) return true;
  if (type != 2 && type != 6) return false;
  if (clear && s->DigitalCapable == 0) cp_SharedStateModify()->DigitalActive = 0;
  return cp_SharedStateGet()->DigitalActive == 1;
}

// ---- Route tables ------------------------------------------------------------
//
// Each route reports its receiver's name, then calls it. A route that reads
// a body checks its length first.

using RouteFn = void (*)(TaskMessage* m);
struct Route {
  uint16_t id;
  RouteFn fn;
};

#define CP_ROUTE(msg_id, name, ...) \
  Route { msg_id, [](TaskMessage* m) { Report(m->id, #name); __VA_ARGS__; } }
#define CP_MSG(msg_id, name) CP_ROUTE(msg_id, name, name(m))
#define CP_BODY(msg_id, name, n, ...)                       \
  Route {                                                   \
    msg_id, [](TaskMessage* m) {                            \
      const uint8_t* b = Body(m, n);                        \
      if (b == nullptr) return;                             \
      (void)b;                                              \
      Report(m->id, #name);                                 \
      __VA_ARGS__;                                          \
    }                                                       \
  }

template <size_t N>
constexpr bool Sorted(const Route (&t)[N]) {
  for (size_t i = 1; i < N; ++i)
    if (t[i - 1].id >= t[i].id) return false;
  return true;
}

template <size_t N>
RouteFn Find(const Route (&t)[N], uint16_t id) {
  size_t lo = 0, hi = N;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (t[mid].id < id) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo < N && t[lo].id == id ? t[lo].fn : nullptr;
}

// The RF status start: the RF control's status supervision (started on
// IO_LO_HP) already posts each temperature band to cp_PostTemperatureBand; a
// listener added here would report every band twice.
void RfStatusStart(TaskMessage* m) { Report(m->id, "RfStatusStart"); }

void SignallingTest(TaskMessage* m) {
  if (cp_SharedStateGet()->ChannelKind == 2) {
    Report(m->id, kDrop);  // a P25 channel has no analog signalling to test
    return;
  }
  Report(m->id, "cp_SignallingTestMessage");
  cp_SignallingTestMessage(m);
}

void ChannelEvent1804(TaskMessage* m) {
  if (GuardFirst(true)) {
    const uint8_t* b = Body(m, 6);
    if (b == nullptr) return;
    Report(m->id, "cp_ForwardChannelEvent");
    cp_ForwardChannelEvent(b);
  } else {
    Report(m->id, "cp_ConvRequestMessage");
    cp_ConvRequestMessage(m);
  }
}

void ChannelEvent1806(TaskMessage* m) {
  if (GuardFirst(false)) {
    const uint8_t* b = Body(m, 8);
    if (b == nullptr) return;
    Report(m->id, "cp_StopActiveChannelMode");
    cp_StopActiveChannelModeRecord(b);
  } else {
    // The request layer reads the stop record's first 8 bytes.
    const uint8_t* b = Body(m, 8);
    if (b == nullptr) return;
    Report(m->id, "cp_ConvStopRequest");
    cp_ConvStopRequest(b);
  }
}

void ChannelEvent180a(TaskMessage* m) {
  if (GuardFirst(true)) {
    Report(m->id, "pd_BridgeSend");
    pd_BridgeSend(m);
  } else {
    Report(m->id, "cp_OnModemSendRequest");
    cp_OnModemSendRequest(m);
  }
}

// Class 5 of the running state.
constexpr Route kRunning5[] = {
    CP_MSG(0x1000, cp_OnConvStepMessage),
    CP_BODY(0x1001, cp_ConvOnClientResult, 4, cp_ConvOnClientResult(sys_GetBe32(b))),
    CP_BODY(0x1003, cp_ConvOnActivityStartEvent, 1, cp_ConvOnActivityStartEvent(sys_EventValue(m))),
    CP_BODY(0x1004, cp_ConvOnActivityEndEvent, 1, cp_ConvOnActivityEndEvent(sys_EventValue(m))),
    CP_ROUTE(0x1005, cp_ConvOnTxEnded, cp_ConvOnTxEnded()),
    CP_ROUTE(0x1006, cp_ConvOnTailRequest, cp_ConvOnTailRequest()),
    CP_ROUTE(0x1007, cp_ConvOnTailStart, cp_ConvOnTailStart()),
    CP_MSG(0x1008, cp_ConvRequestMessage),
    CP_MSG(0x1009, cp_OnModemHoldTimer),
    CP_MSG(0x100a, cp_ModemTxAbort),
    CP_ROUTE(0x1010, sig_SeqInterDigitExpired, sig_SeqInterDigitExpired()),
    CP_ROUTE(0x1011, sig_SeqEndExpired, sig_SeqEndExpired()),
    CP_MSG(0x1013, cp_ScanEventMessage),
    CP_MSG(0x1014, cp_ScanEventMessage),
    CP_MSG(0x1015, cp_OnAudioCloseTimer),
    CP_MSG(0x1016, cp_OnTxPermissionTimeout),
    CP_MSG(0x1017, cp_ScanEventMessage),
    CP_MSG(0x1018, cp_ScanEventMessage),
    CP_MSG(0x1019, cp_OnActivityReportRequest),
    CP_MSG(0x101a, cp_VoteSampleTimerMessage),
    CP_ROUTE(0x101b, cp_VoteDwellExpired, cp_VoteDwellExpired()),
    CP_MSG(0x101c, cp_VoteChannelTimerMessage),
    CP_MSG(0x101d, cp_VoteSampleTimerMessage),
    CP_MSG(0x101e, cp_VoteScanTimerMessage),
    CP_MSG(0x101f, cp_VoteListTimerMessage),
    CP_MSG(0x1020, cp_VoteListTimerMessage),
    CP_MSG(0x1021, cp_ScanLinePeriodRestart),
    CP_MSG(MSG_ID_LEVEL_SAMPLES_DONE, cctm_RunPendingMeasurement),
    CP_MSG(MSG_ID_SWEEP_COARSE_SAMPLE, cctm_AgcCoarseSample),
    CP_MSG(MSG_ID_SWEEP_FINE_SAMPLE, cctm_AgcFineSample),
    CP_MSG(MSG_ID_SWEEP_COARSE_DONE, cctm_AgcCoarseStepDone),
    CP_MSG(MSG_ID_SWEEP_FINE_START, cctm_AgcFineStart),
    CP_MSG(MSG_ID_SWEEP_FINE_DONE, cctm_AgcFineStepDone),
    CP_MSG(0x1028, cp_ScanEventMessage),
    CP_MSG(0x1029, cp_ScanEventMessage),
    CP_MSG(MSG_ID_TONE_SEQ_STEP, cctm_ToneSeqStepEvent),
    CP_ROUTE(0x102d, sig_SeqHoldExpired, sig_SeqHoldExpired()),
    CP_ROUTE(0x1052, sig_ToneTestTimerExpired, (void)sig_ToneTestTimerExpired()),
    // The stop of 0x1053 is a quiet one: the service notice says nothing more.
    CP_ROUTE(0x1053, sig_ToneTestEncoderStop, sig_ToneTestEncoderStop(1)),
    CP_MSG(0x1054, call_HandleCpMsg1054),
    CP_MSG(0x1055, call_HandleCpMsg1055),
    CP_MSG(0x1056, call_HandleCpMsg1056),
    CP_MSG(0x1057, call_HandleCpMsg1057),
    Route{0x105c, RfStatusStart},
    CP_MSG(0x105f, call_ObjectMessage105f),
    CP_MSG(0x1076, cp_ScanEventMessage),
};
static_assert(Sorted(kRunning5));

// Class 7 of the running state.
constexpr Route kRunning7[] = {
    CP_MSG(0x1800, cp_OnChannelSelectMessage),
    CP_MSG(0x1801, cp_OnChannelDeselectMessage),
    CP_BODY(MSG_ID_EMERGENCY_FLAGS, path_SetMessageFlags, 2, path_SetMessageFlags(b[0], b[1])),
    CP_BODY(MSG_ID_TX_INTERVAL_SWITCH, cp_UpdateTxIntervalTimer, 1, cp_UpdateTxIntervalTimer(b[0] ^ 1u)),
    Route{0x1804, ChannelEvent1804},
    CP_ROUTE(0x1805, cp_AbortChannelModes, cp_AbortChannelModes()),
    Route{0x1806, ChannelEvent1806},
    CP_MSG(0x1809, cp_SignallingRequest),
    Route{0x180a, ChannelEvent180a},
    CP_MSG(0x180b, cp_ProfileSignallingSend),
    CP_MSG(0x180c, cp_AnalogStatusRequest),
    CP_BODY(MSG_ID_TX_LEVEL, call_HandleCpMsg180d, TX_LEVEL_NEEDS - sizeof(TaskMessage), call_HandleCpMsg180d(m)),
    Route{MSG_ID_REMOTE_RX_TONE, SignallingTest},
    Route{MSG_ID_REMOTE_TX_TONE, SignallingTest},
    CP_MSG(MSG_ID_DIGIT_LENGTHS, cp_OnDigitLengthMessage),
    Route{MSG_ID_REMOTE_RX_CODE, SignallingTest},
    Route{MSG_ID_REMOTE_TX_CODE, SignallingTest},
    CP_MSG(SEQ_MSG_TEXT_OVERRIDE, sig_SeqSetTextOverride),
    CP_MSG(0x1815, cp_OnModemStop),
    CP_MSG(0x1816, cp_OnModemNop),
    CP_ROUTE(0x1817, cp_OnModemAttach, cp_OnModemAttach(m); pd_BridgeSetDevice(m)),
    CP_MSG(0x1819, cp_OnModemFlags),
    CP_MSG(0x181a, cp_OnModemInhibitSet),
    CP_MSG(0x181b, cp_OnModemInhibitClear),
    CP_MSG(0x181c, cp_OnModemHoldOn),
    CP_MSG(0x181d, cp_OnModemHoldOff),
    CP_ROUTE(0x181e, sig_SibtDecoderPoll, sig_SibtDecoderPoll()),
    CP_MSG(0x1820, cp_ScanEventMessage),
    CP_MSG(0x1821, cp_ScanEventMessage),
    CP_MSG(0x1822, cp_ScanEventMessage),
    CP_MSG(0x1823, cp_ScanEventMessage),
    CP_MSG(0x1824, cp_ScanEventMessage),
    CP_MSG(0x1825, cp_ScanEventMessage),
    CP_MSG(0x1826, cp_ScanEventMessage),
    CP_MSG(0x1827, cp_ScanEventMessage),
    CP_MSG(0x1828, cp_ScanEventMessage),
    CP_MSG(0x1829, cp_ScanEventMessage),
    CP_MSG(0x182a, cp_ScanEventMessage),
    CP_MSG(0x182b, cp_ScanEventMessage),
    CP_MSG(0x182c, cp_ScanEventMessage),
    CP_MSG(0x182d, cp_ScanEventMessage),
    CP_BODY(0x182e, cp_HwFlagsInhibit, 8, cp_HwFlagsInhibit(sys_GetBe32(b), sys_GetBe32(b + 4))),
    CP_BODY(0x182f, cp_HwFlagsRequest, 8, cp_HwFlagsRequest(sys_GetBe32(b), sys_GetBe32(b + 4))),
    CP_BODY(MSG_ID_STATUS_SLOT_FLAG_A, pers_SetStatusSlotFlagA, STATUS_SLOT_FLAG_NEEDS - sizeof(TaskMessage),
            pers_SetStatusSlotFlagA(sys_AddressedByte(m, STATUS_SLOT_FLAG_AT_ASSERTED),
                                    sys_AddressedByte(m, STATUS_SLOT_FLAG_AT_NODE))),
    CP_BODY(MSG_ID_STATUS_SLOT_FLAG_B, pers_SetStatusSlotFlagB, STATUS_SLOT_FLAG_NEEDS - sizeof(TaskMessage),
            pers_SetStatusSlotFlagB(sys_AddressedByte(m, STATUS_SLOT_FLAG_AT_ASSERTED),
                                    sys_AddressedByte(m, STATUS_SLOT_FLAG_AT_NODE))),
    CP_ROUTE(0x1834, cctm_TestModeEnter, cctm_TestModeEnter()),
    CP_BODY(MSG_ID_SELECT_PROFILE, cp_AudioProfileSelect, SELECT_PROFILE_NEEDS - sizeof(TaskMessage),
            cp_AudioProfileSelect(msg_SelectProfileGet(m))),
    CP_MSG(0x183c, sig_ToneTestOnDetect),
    CP_MSG(0x183d, iotxrx_HandleCpMsg183d),
    CP_MSG(0x183e, iotxrx_HandleCpMsg183e),
    CP_MSG(0x183f, iotxrx_HandleCpMsg183f),
    CP_MSG(0x1840, iotxrx_HandleCpMsg1840),
    CP_MSG(0x1843, cp_OnSignallingStep),
    CP_MSG(0x1844, cp_SignallingQueueMessage),
    CP_MSG(0x1845, cp_SignallingQueueMessage),
    CP_MSG(MSG_ID_PARAMETER_SET, cp_ChannelParamMessage),
    CP_MSG(0x184b, cp_ChannelParamMessage),
    CP_MSG(MSG_ID_OVERRIDE_VALUES_QUERY, cp_ChannelParamMessage),
    CP_MSG(0x184e, call_ObjectMessage184e),
    CP_MSG(0x1850, call_ObjectMessage1850),
    CP_BODY(0x1851, call_ObjectMessage1851, 4, call_ObjectMessage1851(sys_GetBe32(b))),
    CP_MSG(0x1852, call_ObjectMessage1852),
    CP_MSG(0x1853, call_ObjectMessage1853),
    CP_BODY(0x1854, cp_OutputStageUpdate, MSG_EVENT_AT_VALUE + 1 - sizeof(TaskMessage),
             cp_OutputStageUpdate(sys_EventValue(m) != 0 ? 1 : 0)),
    CP_MSG(0x1855, cp_ScanLinesConfigure),
};
static_assert(Sorted(kRunning7));

void Running(TaskMessage* m) {
  const uint16_t id = m->id;
  const uint32_t cls = ClassOf(id);
  if (id == 0 || cls > kClassLimit) Unrouted(id);
  RouteFn fn = nullptr;
  switch (cls) {
    case 3:
      if (id == 0x801 || id == 0x802) {
        Report(id, "cp_ConvMachineMessage");
        cp_ConvMachineMessage(m);
        return;
      }
      if (id == 0x803 || id == 0x804) {
        Report(id, "sys_SendEvent");
        sys_SendEvent(TASK_PERS, id == 0x803 ? CP_EVT_RF_NOTICE_3 : CP_EVT_RF_NOTICE_4, 0);
        return;
      }
      break;
    case 5: fn = Find(kRunning5, id); break;
    case 7: fn = Find(kRunning7, id); break;
    default: break;
  }
  // The packet link serves its clients only in the alternate state; a data
  // user registering in this state (a console command from a serial peer
  // can) is no fault of the firmware's.
  if (fn == nullptr && id >= PD_EVT_LINK_CLIENT_ADDED && id <= PD_EVT_LINK_COMMAND_0 + 3) {
    log_Error(CP_LOG_LINK_CLIENT_DROP, HAL_HERE(), id, 0);
    Report(id, kDrop);
    return;
  }
  if (fn == nullptr) Unrouted(id);
  fn(m);
}

// ---- The alternate state's own routes ---------------------------------------

// The registry's delivery and confirmation to an endpoint on this task: the
// same bodies and handling as the PERS task's 0x0C54 and 0x0C55.
void Delivery(TaskMessage* m) {
  if (Body(m, PD_DELIVERY_BYTES - sizeof(TaskMessage)) == nullptr) return;
  Report(m->id, "delivery");
  pd_ServiceDeliveryMessage(m);
}

void Confirmation(TaskMessage* m) {
  if (Body(m, PD_CONFIRM_BYTES - sizeof(TaskMessage)) == nullptr) return;
  Report(m->id, "confirmation");
  pd_ServiceConfirmMessage(m);
}

void Trunking1802(TaskMessage* m) {
  const uint8_t* b = Body(m, 2);
  if (b == nullptr) return;
  if (b[0] != 0) trk_MessageCountingSet(1);
  Find(kRunning7, MSG_ID_EMERGENCY_FLAGS)(m);
}

void Bridge1816(TaskMessage* m) {
  const uint8_t* b = Body(m, 1);
  if (b == nullptr) return;
  if (GuardFirst(true)) {
    Report(m->id, "pd_BridgeOpen");
    pd_BridgeOpen(b[0]);
  } else {
    Find(kRunning7, 0x1816)(m);
  }
}

// Test overrides: each value switches its override on with the value, and
// 0xFFFF switches it off (enable and value 0).
void TestOverrides(TaskMessage* m) {
  if (Body(m, TEST_OVERRIDES_NEEDS - sizeof(TaskMessage)) == nullptr) return;
  Report(m->id, "p25_TestCmdApply");
  const auto on = [](uint16_t v) { return v == 0xFFFF ? 0u : 1u; };
  const auto value = [](uint16_t v) { return v == 0xFFFF ? 0u : static_cast<uint32_t>(v); };
  const TestOverrideValues v = msg_TestOverridesGet(m);
  p25_TestCmd221Apply(value(v.b));
  p25_TestCmd220Apply(on(v.a), value(v.a));
  p25_TestCmd222Apply(on(v.c), value(v.c));
  p25_TestCmd224Apply(on(v.d), value(v.d));
  p25_TestCmd223Apply(on(v.e), value(v.e));
}

static_assert(ONE_SHOT_LC_WORD_BYTES == P25_LC_BYTES &&
              TEST_CALL_PARAMS_BYTES == sizeof(TaskMessage) + CP_TEST_CALL_BODY);

void TestCallParams(TaskMessage* m) {
  if (Body(m, TEST_CALL_PARAMS_AT_LINK + 2 - sizeof(TaskMessage)) == nullptr) return;
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  const bool write = p[TEST_CALL_PARAMS_AT_FLAG] != 0;
  Report(m->id, write ? "test call write" : "test call read");
  if (write) {
    cp_SharedStateModify()->TxNacCopy = sys_GetBe16(p + TEST_CALL_PARAMS_AT_TX_NAC);
    cp_SharedStateModify()->RxNac = sys_GetBe16(p + TEST_CALL_PARAMS_AT_RX_NAC);
    cp_SharedStateModify()->TxTalkgroup = sys_GetBe16(p + TEST_CALL_PARAMS_AT_TALKGROUP);
    cp_SharedStateModify()->TxTargetUnit = sys_GetBe32(p + TEST_CALL_PARAMS_AT_TARGET);
    cp_SharedStateModify()->OwnUnitId = sys_GetBe32(p + TEST_CALL_PARAMS_AT_OWN_ID);
    cp_SharedStateModify()->TxMfid = sys_GetBe16(p + TEST_CALL_PARAMS_AT_MFID);
    p25_TxSetLowSpeedData(sys_GetBe16(p + TEST_CALL_PARAMS_AT_LOW_SPEED));
    cp_SharedStateModify()->AlgorithmId = sys_GetBe16(p + TEST_CALL_PARAMS_AT_ALGORITHM);
    cp_SharedStateModify()->KeyId = sys_GetBe16(p + TEST_CALL_PARAMS_AT_KEY);
    cp_SharedStateModify()->LinkParameter = sys_GetBe16(p + TEST_CALL_PARAMS_AT_LINK);
    return;
  }
  const RadioSharedState* s = cp_SharedStateGet();
  auto* reply = static_cast<TaskMessage*>(sys_Malloc(sizeof(TaskMessage) + CP_TEST_CALL_BODY));
  std::memset(reply, 0, sizeof(TaskMessage) + CP_TEST_CALL_BODY);
  reply->size = sizeof(TaskMessage) + CP_TEST_CALL_BODY;
  reply->id = CP_MSG_TEST_CALL_REPLY;
  reply->kind = MSG_KIND_HEAP_BUILT;
  uint8_t* r = reinterpret_cast<uint8_t*>(reply + 1);
  const bool nac_override = s->NacOverride != 0xFFFF;
  sys_PutBe16(r + 2, nac_override ? s->NacOverride : s->TxNacCopy);
  sys_PutBe16(r + 4, nac_override ? s->NacOverride : s->RxNac);
  sys_PutBe16(r + 6, p25_TxTalkgroupGet());
  sys_PutBe32(r + 8, s->TxTargetUnit);
  sys_PutBe32(r + 12, s->OwnUnitId);
  sys_PutBe16(r + 16, s->TxMfid);
  sys_PutBe16(r + 18, p25_TxGetLowSpeedData());
  sys_PutBe16(r + 20, s->AlgorithmId);
  sys_PutBe16(r + 22, s->KeyId);
  sys_PutBe16(r + 24, static_cast<uint16_t>(s->LinkParameter));
  sys_SendMessage(TASK_PERS, CP_MSG_TEST_CALL_REPLY, reply);  // frees reply
}

void ForcedModeRequest(TaskMessage* m) {
  if (Body(m, MSG_WORD_BYTES - sizeof(TaskMessage)) == nullptr) return;
  const uint32_t mode = sys_WordValue(m);
  if (mode > 2) {
    log_Error(CP_LOG_FORCED_MODE, HAL_HERE(), mode, 0);
    Report(m->id, kDrop);
    return;
  }
  Report(m->id, "trk_SetForcedModeRequest");
  trk_SetForcedModeRequest(mode);
}

void Hunt1870(TaskMessage* m) {
  if (Body(m, MSG_EVENT_AT_VALUE + 1 - sizeof(TaskMessage)) == nullptr) return;
  if (sys_EventValue(m) == 0) {
    Report(m->id, "trk_HandleCpMsg1870");
    trk_HandleCpMsg1870(m);
    return;
  }
  Report(m->id, "trk_HuntOperationSuspend");
  trk_HuntOperationSuspend(0);
}

constexpr Route kAlternate5[] = {
    CP_MSG(0x105a, cp_OnActivityMonitorMessage),
    CP_MSG(MSG_ID_KEY_NOTIFY, trk_HandleCpMsg105b),
    CP_BODY(0x1062, pd_RxPacketComplete, 1, pd_RxPacketComplete(b[0])),
    CP_BODY(0x1063, pd_TxRecordReady, 1, pd_TxRecordReady(b[0])),
    CP_ROUTE(0x1064, pd_ArqTxTimeout, pd_ArqTxTimeout()),
    CP_MSG(0x1065, pd_TxSendRequest),
    CP_MSG(0x1066, pd_DatagramReleaseMessage),
    Route{0x1067, Delivery},
    Route{0x1068, Confirmation},
    CP_MSG(0x1069, pd_LinkClientMessage),
    CP_MSG(0x106a, pd_LinkClientMessage),
    CP_MSG(0x106b, pd_LinkClientMessage),
    CP_MSG(0x106c, pd_LinkClientMessage),
    CP_MSG(0x106d, pd_LinkClientMessage),
    CP_MSG(0x106e, pd_LinkClientMessage),
    CP_MSG(0x106f, pd_LinkClientMessage),
    CP_MSG(0x1070, pd_LinkClientMessage),
    CP_MSG(MSG_ID_RETRY_CALL_START, trk_RetryCallStart),
};
static_assert(Sorted(kAlternate5));

constexpr Route kAlternate7[] = {
    CP_MSG(0x1800, trk_HandleCpMsg1800),
    Route{MSG_ID_EMERGENCY_FLAGS, Trunking1802},
    Route{0x1816, Bridge1816},
    CP_MSG(0x1857, trk_HandleCpMsg1857),
    CP_MSG(0x1858, trk_HandleCpMsg1858),
    CP_MSG(0x185a, p25_QueueSignalling),
    CP_BODY(MSG_ID_ONE_SHOT_LC, p25_TxSetLinkControl, ONE_SHOT_LC_WORD_BYTES, p25_TxSetLinkControl(b)),
    Route{MSG_ID_TEST_OVERRIDES, TestOverrides},
    CP_BODY(MSG_ID_LINK_OVERRIDE, p25_LinkOverrideCommand, MSG_EVENT_AT_VALUE + 1 - sizeof(TaskMessage),
            p25_LinkOverrideCommand(sys_EventValue(m))),
    Route{MSG_ID_TEST_CALL_PARAMS, TestCallParams},
    CP_BODY(0x1860, trk_MessageCountingSet, MSG_EVENT_AT_VALUE + 1 - sizeof(TaskMessage),
             trk_MessageCountingSet(sys_EventValue(m))),
    CP_MSG(0x1861, trk_HandleCpMsg1861),
    CP_ROUTE(MSG_ID_RESOURCE4_ACQUIRE, cp_HwResourceAcquire, cp_HwResourceAcquire(0, 4)),
    CP_ROUTE(MSG_ID_RESOURCE4_RELEASE, cp_HwResourceAcquire, cp_HwResourceAcquire(1, 4)),
    CP_ROUTE(MSG_ID_RESOURCE16_ACQUIRE, cp_HwResourceAcquire, cp_HwResourceAcquire(0, 16)),
    CP_ROUTE(MSG_ID_RESOURCE16_RELEASE, cp_TrunkGuardRelease, cp_TrunkGuardRelease()),
    CP_BODY(0x1867, TxNacCopy, MSG_WORD_BYTES - sizeof(TaskMessage),
              cp_SharedStateModify()->TxNacCopy = static_cast<uint16_t>(sys_WordValue(m))),
    CP_BODY(0x1868, RxNac, MSG_WORD_BYTES - sizeof(TaskMessage), cp_SharedStateModify()->RxNac = static_cast<uint16_t>(sys_WordValue(m))),
    CP_BODY(0x1869, trk_SetUnitId, MSG_WORD_BYTES - sizeof(TaskMessage), trk_SetUnitId(sys_WordValue(m));
              cp_SharedStateModify()->OwnUnitId = sys_WordValue(m)),
    CP_BODY(0x186a, ForcedMode, MSG_WORD_BYTES - sizeof(TaskMessage), cp_SharedStateModify()->ForcedMode = sys_WordValue(m);
              trk_SetForcedModeRequest(1)),
    Route{MSG_ID_FORCED_MODE_REQUEST, ForcedModeRequest},
    CP_MSG(0x186c, trk_HandleCpMsg186c),
    CP_ROUTE(0x186d, trk_RegistrationOffSet, trk_RegistrationOffSet(0)),
    CP_ROUTE(0x186e, trk_RegistrationOffSet, trk_RegistrationOffSet(1)),
    CP_ROUTE(0x186f, trk_HuntOperationSuspend, trk_HuntOperationSuspend(1)),
    Route{0x1870, Hunt1870},
    CP_MSG(MSG_ID_SELECTION_UNSET, pd_TxAbortUnlessTrunked),
    CP_MSG(MSG_ID_NETWORK_CHANGE, pd_TxAbort),
    CP_MSG(0x1876, trk_HandleCpMsg1876),
    CP_MSG(0x1877, trk_HandleCpMsg1877),
};
static_assert(Sorted(kAlternate7));

void Alternate(TaskMessage* m) {
  const uint16_t id = m->id;
  const uint32_t cls = ClassOf(id);
  RouteFn fn = nullptr;
  if (id != 0 && cls == 1) {
    Report(id, kDrop);
    return;
  }
  if (id != 0 && cls == 5) fn = Find(kAlternate5, id);
  if (cls == 7) fn = Find(kAlternate7, id);
  if (fn == nullptr) {
    Running(m);
    return;
  }
  fn(m);
}

// ---- Start, shutdown and the ids served in every state ----------------------

void Start(TaskMessage* m, uint32_t state) {
  const uint8_t* b = Body(m, 1);
  if (b == nullptr) return;
  Report(m->id, "cp_Startup");
  cp_CpStateSet(state);
  cp_StartFlagSet(b[0]);
  cp_Startup();
  if (state == CP_STATE_ALTERNATE) cp_AlternateEnter();
  // The PERS start-up waits for exactly one answer per start message.
  sys_SendEvent(TASK_PERS, CP_EVT_MODE_ANSWER, g_refuse_start ? 0 : 1);
}

void StartupState(TaskMessage* m) {
  switch (m->id) {
    case CP_MSG_START: Start(m, CP_STATE_RUNNING); return;
    case CP_MSG_START_ALTERNATE:
    case CP_MSG_START_ALTERNATE2: Start(m, CP_STATE_ALTERNATE); return;
    case CP_MSG_TX_ENDED:
      Report(m->id, "sys_SendEvent");
      sys_SendEvent(TASK_PERS, CP_EVT_TX_ENDED, 0);
      return;
    default: Report(m->id, kDrop); return;
  }
}

void Shutdown(TaskMessage* m) {
  const uint8_t* b = Body(m, 1);
  const uint8_t erase = b != nullptr ? b[0] : 0;
  Report(m->id, "shutdown");
  // Only a started task has modules to stop. The audio control service has
  // nothing to stop.
  if (g_state == CP_STATE_RUNNING || g_state == CP_STATE_ALTERNATE) {
    ioapas_AudioStop();
    ioapas_RecordingShutdown();
    iotxrx_Shutdown();
    if (erase != 0) cp_ChannelOverrideErase();
  }
  sys_SendEvent(TASK_PERS, CP_EVT_SHUTDOWN_DONE, 0);
  g_state = CP_STATE_SHUTDOWN;
}

// The ids served first in every state; false for any other.
bool FirstHandled(TaskMessage* m) {
  switch (m->id) {
    case 0x1849: Report(m->id, kDrop); return true;
    case 0x1061: {
      const uint8_t* b = Body(m, 10);
      if (b == nullptr) return true;
      Report(m->id, "pers_SetStatusBits");
      pers_SetStatusBits(m);
      if (sys_GetBe32(b + 4) == 3) cp_RecordingSet(b[8]);
      return true;
    }
    case 0x1832: {
      // The second byte travels along and is not used.
      const uint8_t* b = Body(m, 8);
      if (b == nullptr) return true;
      Report(m->id, "cp_AudioVolumeRequest");
      cp_AudioVolumeRequest(b[0], sys_GetBe32(b + 4));
      return true;
    }
    case 0x105d: Report(m->id, "call_ObjectMessage"); call_ObjectMessage(m); return true;
    case 0x1CC8: Report(m->id, "cp_AudioUnitAck"); cp_AudioUnitAck(m); return true;
    case 0x1CC9: {
      if (Body(m, CP_AUDIO_NODE_REGISTER_BYTES - sizeof(TaskMessage)) == nullptr) return true;
      Report(m->id, "cp_AudioNodeRegister");
      cp_AudioNodeRegister(cp_AudioNodeRegisterGet(reinterpret_cast<const uint8_t*>(m)));
      return true;
    }
    case CP_MSG_SHUTDOWN: Shutdown(m); return true;
    default: return false;
  }
}

}  // namespace

/// Entry and start-up ///

void cp_TaskInit() {
  cp_CpStateSet(CP_STATE_STARTUP);
  // A new boot starts with the zone memory inactive (the PERS task
  // activates it again).
  cp_ZoneMemoryReset();
  p25_LinkPowerUp();
  trk_PowerUp();
  cp_DspRowsInstall();
  cctm_DspEntriesInstall();
  // The announcement store answers in every start mode (service mode's
  // programming too), not only once the radio start-up has run.
  ioapas_VaEntriesInstall();
  if (g_radio_steps) {
    iotxrx_Init();
    iotxrx_VcoTuneCalLoad();
    iotxrx_LoadRxAudioParams();
    (void)ioapas_AudioCodecFlagClear();
  }
  if (g_radio_steps) {
    cp_OutputStageInit();
    cp_AudioLevelsInit(0);
  }
  pers_StatusSlotsInit();
  cp_AudioUnitsInit();
  cp_AudioArbiterInit();
  if (g_radio_steps) path_Init();
}

void cp_Startup() {
  pers_StatusModuleInit();
  dsp_PeakMetersEnable();
  dsp_StackCheckEnable();
  cp_SetDspStartupFlag();
  ioapas_AudioStart();
  (void)cp_RecordingInit();
  cp_SignalMonitorInit();
  cp_ConvStart();
  sig_Init();
  // sig_Init clears the pre-report hook that path_Init set at the task entry;
  // without it the mute arbiter would no longer hear the subaudible decoder.
  sig_SetPreReportHook(path_RequestByMode);
  cp_NetworkContextInit();
  trk_ChannelRequestInit();
  trk_ClientInit();
  trk_QualityInit();
  call_BearerTableStart();
  cp_ScanRouterInit();
  cp_RadioStateStartup();
  cp_AudioProfilesLoad();
  cp_ChannelSweepInit();
  cp_AudioNodeAnnounce();
  pd_AccConnStart();
}

void cp_AlternateEnter() {
  trk_HooksReset();
  trk_RegistrationOffLoad();
  trk_TrunkingStart();
}

/// Routing ///

void cp_TaskMessage(TaskMessage* m) { g_entry(m); }

namespace {

void RouteMessage(TaskMessage* m) {
  if (FirstHandled(m)) return;
  switch (g_state) {
    case CP_STATE_STARTUP: StartupState(m); return;
    case CP_STATE_RUNNING: Running(m); return;
    case CP_STATE_ALTERNATE: Alternate(m); return;
    case CP_STATE_SHUTDOWN: Report(m->id, kDrop); return;
    default:
      log_Error(CP_LOG_BAD_STATE, HAL_HERE(), m->id, g_state);
      Report(m->id, kDrop);
      return;
  }
}

}  // namespace

/// State ///

uint32_t cp_CpStateGet() { return g_state; }

uint32_t cp_CpStateSet(uint32_t value) {
  g_state = value;
  return value;
}

void cp_StartFlagSet(uint8_t flag) { g_start_flag = flag; }

uint8_t cp_IsBusy() {
  if (cp_ChannelSweepActive() != 0 && cp_ChannelSweepStopped() == 0) return 1;
  if (pers_IsEventFanoutEnabled() != 0) return 1;
  if (cp_ScanModeGet() == 0 || cp_ScanActivityGet() != 0) return 0;
  return cp_ScanSuspendedGet() != 0 ? 0 : 1;
}

// RF control keeps the held signal strength while call processing is busy.
bool cp_SignalHoldActive() { return cp_IsBusy() != 0; }

/// Test hooks ///

CpTaskEntryFn cp_TaskEntryOwn() { return RouteMessage; }

CpTaskEntryFn cp_TaskEntryTestSet(CpTaskEntryFn entry) { return sys_HookSet(g_entry, entry, RouteMessage); }

CpRouteNoticeFn cp_RouteNoticeOwn() { return RouteNoticeOwn; }

CpRouteNoticeFn cp_RouteNoticeTestSet(CpRouteNoticeFn notice) { return sys_HookSet(g_notice, notice, RouteNoticeOwn); }

void cp_TaskTestRadioSteps(bool on) { g_radio_steps = on; }

void cp_TaskTestReset() {
  g_state = 0;
  g_refuse_start = false;
  g_start_flag = 0;
  g_entry = RouteMessage;
  g_notice = RouteNoticeOwn;
  cp_ScanListClear();
}

void cp_TaskTestRefuseStart(bool refuse) { g_refuse_start = refuse; }
