#include "p25/diag/test_owner.h"

#include "core/console_reply.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "cp/channel/conv_requests.h"
#include "cp/core/shared_state.h"
#include "drivers/upcalls.h"
#include "platform/hal/hal.h"
#include "radio_hw/audio_routes.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/dsp_sound_gen.h"

namespace {

constexpr uint32_t kChannelKindConv = 0;
constexpr uint32_t kChannelKindPhase2 = 2;
constexpr uint32_t kOwnerKindTest = 2;
constexpr uint32_t kAudioVariantTest = 3;
constexpr uint32_t kOpPrepare = 2;
constexpr uint32_t kOpRelease = 5;

P25TestState g;

ChannelConfigRecord* NewRecord(uint32_t kind) {
  auto* r = static_cast<ChannelConfigRecord*>(sys_Malloc(sizeof(ChannelConfigRecord)));
  *r = ChannelConfigRecord{};
  r->kind = kind;
  r->self = r;
  return r;
}

ChannelConfigRecord* GetPhase2Config() {
  ChannelConfigRecord* r = NewRecord(kChannelKindPhase2);
  r->rx_frequency = g.rx_hz;
  r->has_tx = 1;
  r->tx_frequency = g.tx_hz;
  r->tx_level = cp_GetTxLevel();
  r->modem_index = cp_GetModemConfigIndex();
  r->channel_number = static_cast<uint16_t>(g.logical_channel);
  return r;
}

ChannelConfigRecord* GetConvConfig() { return NewRecord(kChannelKindConv); }

const ChannelOwnerOps kPhase2Ops{nullptr, &GetPhase2Config,     &p25_TestOwnerPrepare, &p25_TestOwnerRunning,
                                 nullptr, &p25_TestOwnerRelease};
const ChannelOwnerOps kConvOps{nullptr, &GetConvConfig,       &p25_TestOwnerPrepare, &p25_TestOwnerRunning,
                               nullptr, &p25_TestOwnerRelease};

void SendFinalReply() {
  ConsoleReplyMessage* m = cctm_ReplyCreate(P25_MEAS_TEST_REPLY_ID);
  m->body.status = CCTM_STATUS_ANSWER;
  cctm_ReplySend(m);
}

void FollowUpOnCp(void*) { p25_MeasTestFollowUp(); }

}  // namespace

P25TestState& p25_TestState() { return g; }

const ChannelOwnerOps* p25_TestOwnerPhase2Ops() { return &kPhase2Ops; }
const ChannelOwnerOps* p25_TestOwnerConvOps() { return &kConvOps; }

uint32_t p25_TestOwnerRegister(uint32_t kind, const ChannelOwnerOps* ops, uint32_t owner_state,
                               P25TestCompletion completion) {
  g.owner_state = owner_state;
  g.pending = completion;
  const uint32_t answer = cp_RegisterChannelOwner(kind, ops);
  if (answer != 0) g.pending = nullptr;
  return answer;
}

void p25_TestOwnerPrepare(ChannelConfigRecord* record) {
  if (record == nullptr) log_Error(P25_TEST_LOG_NO_RECORD, HAL_HERE(), kOpPrepare, 0);
  RadioSharedState* s = cp_SharedStateModify();
  s->NetworkType = g.owner_state == P25_TEST_OWNER_SELECTED ? 0 : 1;
  s->CurrentWacn = g.wacn;
  s->CurrentSystem = static_cast<uint16_t>(g.system_id);
  s->ChannelWord = static_cast<uint16_t>(g.colour_code);
  s->NetByte = g.reset_old_data;
  s->NetWord3 = static_cast<uint16_t>(g.talker_limit);
}

void p25_TestOwnerRunning(ChannelConfigRecord*) {
  const P25TestCompletion done = g.pending;
  g.pending = nullptr;
  if (done != nullptr) done();
}

void p25_TestOwnerRelease(ChannelConfigRecord* record) {
  if (record == nullptr) {
    log_Error(P25_TEST_LOG_NO_RECORD, HAL_HERE(), kOpRelease, 0);
    return;
  }
  sys_Free(record);
}

void p25_MeasTestStart() {
  if (g.dsp_test != P25_TEST_DSP_NONE) {
    (void)dsp_SetAudioMode0();
    ioapas_SetAudioVariant(kAudioVariantTest);
    ioapas_EnterPathMode1();
    dsp_Cmd139(static_cast<uint16_t>(g.dsp_test));
    g.dsp_test = P25_TEST_DSP_NONE;
  }
  cp_ConvNotifyCallbackSet(&p25_MeasTestPost);
  SendFinalReply();
}

void p25_MeasTestStop() {
  cp_ConvNotifyCallbackSet(nullptr);
  SendFinalReply();
}

void p25_MeasTestPost() { sys_PostCallNoArgs(TASK_CP, &FollowUpOnCp); }

void p25_MeasTestFollowUp() {
  g.logical_channel = 0;
  const uint32_t answer = p25_TestOwnerRegister(kOwnerKindTest, &kConvOps, P25_TEST_OWNER_NONE, &p25_MeasTestStop);
  if (answer != 0) log_Error(P25_TEST_LOG_REFUSED, HAL_HERE(), answer, 0);
  dsp_Cmd139(0);
}

void p25_TestOwnerTestReset() { g = P25TestState{}; }
