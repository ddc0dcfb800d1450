#include "p25/link/tx_sequencer.h"

#include <cstring>

#include "core/crc.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/conv_machine.h"
#include "cp/core/shared_state.h"
#include "p25/link/link_control.h"
#include "p25/link/rx_path.h"
#include "p25/link/tx_queue.h"
#include "p25/link/tx_session.h"
#include "platform/hal/hal.h"
#include "radio_hw/dsp_command.h"
#include "trunking/trk_admission.h"
#include "trunking/trk_config.h"
#include "trunking/trk_hunt_state.h"

namespace {

constexpr uint16_t kHdu = 0;
constexpr uint16_t kLdu1 = 1;
constexpr uint16_t kLdu2 = 2;
constexpr uint16_t kTerminator = 3;
constexpr uint16_t kDataHeader = 4;
constexpr uint16_t kConfirmedBlock = 5;
constexpr uint16_t kUnconfirmedBlock = 6;
constexpr uint16_t kTsbk = 7;
constexpr uint16_t kNone = P25_FRAME_NONE;
constexpr uint32_t kConfirmedBlockBytes = 18;
constexpr uint32_t kUnconfirmedBlockBytes = 12;
enum : uint32_t { kStopFailure = 0, kStopNormal = 1, kStopCancelled = 2, kStopBusy = 3 };

// The transmit tap slot of a frame type (HDU, LDU1, LDU2, TSBK), -1 for the others.
int FrameSlot(uint16_t type) {
  return type == kHdu ? 0 : type == kLdu1 ? 1 : type == kLdu2 ? 2 : type == kTsbk ? 3 : -1;
}

struct Sequencer {
  uint32_t hs_state;
  uint32_t stop_reason;
  uint16_t start_mode;
  uint16_t route;
  SwTimer* block_timer;
  SwTimer* end_timer;
  SwStartCount block_run;  // the block timer's starts and stops, against its posted expiries
  SwStartCount end_run;    // the end timer's
  P25ExternalItem external;                // class 9: the copy the next-frame calls get
  uint16_t first_code;                     // class 9: the first frame's DUID code
  uint8_t ext_bytes[P25_EXT_FRAME_BYTES];  // class 9: the last next-frame bytes
  uint8_t ext_count;
};
Sequencer g_q;

P25TxState* T() { return p25_TxState(); }
const RadioSharedState* S() { return cp_SharedStateGet(); }
uint32_t TxClass() { return S()->LinkWord; }
uint32_t OperatingMode() { return S()->NetworkType; }
bool ConvBusy() {
  const uint32_t code = cp_ConvStateCode();
  return code == 2 || code == 3;
}
bool OnControlChannel() { return OperatingMode() == 3 && S()->HuntState == 2; }
void Report(uint32_t kind, uint32_t datum) { cp_OnChannelModeEvent(1, kind, datum); }

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

// The DSP did not confirm a block. Each expiry posts the start count it
// fired under: one still queued when a confirmation stopped the timer and the
// next block restarted it is dropped, or it would stop the radio during a
// block the DSP has had no time to confirm.
void BlockTimerOnCp(void* args) {
  if (sys_StartCountCurrent(&g_q.block_run, sys_ValueOf<uint32_t>(args))) SYS_FATAL(P25_TX_BLOCK_MS, T()->current_type);
}
void BlockTimerExpired() { sys_PostValue(TASK_CP, &BlockTimerOnCp, sys_StartCountNow(&g_q.block_run)); }
void StartBlockTimer() {
  sys_StartCountBump(&g_q.block_run);
  sys_TimerStart(sys_TimerEnsureFn(&g_q.block_timer, &BlockTimerExpired), P25_TX_BLOCK_MS);
}
void StopBlockTimer() {
  sys_StartCountBump(&g_q.block_run);
  sys_TimerStopIfActive(g_q.block_timer);
}
// The transmitter's stop did not come: the handshake is cancelled and
// reception restarted (which may start the receiver-transition wait, whose
// expiry is fatal), so a stale expiry is dropped the same way.
void EndTimerOnCp(void* args) {
  if (!sys_StartCountCurrent(&g_q.end_run, sys_ValueOf<uint32_t>(args))) return;
  Report(P25_UP_TX_SEQ_END, 0);
  (void)p25_TxHandshakeEvent(P25_HSE_CANCEL);
  p25_LinkStartReceive();
}
void EndTimerExpired() { sys_PostValue(TASK_CP, &EndTimerOnCp, sys_StartCountNow(&g_q.end_run)); }
void StopEndTimer() {
  sys_StartCountBump(&g_q.end_run);
  sys_TimerStopIfActive(g_q.end_timer);
}

uint16_t DuidOf(uint16_t type, uint16_t previous) {
  switch (type) {
    case kHdu:
      return 0;
    case kLdu1:
      return 5;
    case kLdu2:
      return 10;
    case kTerminator:
      return 3;
    case kDataHeader:
      return 12;
    case kTsbk:
      return 7;
    case kConfirmedBlock:
    case kUnconfirmedBlock:
      log_Error(P25_LOG_NO_DUID, HAL_HERE(), type, 0);
      return previous;
    default:
      return previous;
  }
}

// DUID codes of an external sequencer: the next frame and the first frame.
uint16_t TypeOfCode(uint16_t code) {
  switch (code) {
    case 0:
      return kHdu;
    case 3:
    case 15:
      return kTerminator;
    case 7:
      return kTsbk;
    case 5:
      return kLdu1;
    case 10:
      return kLdu2;
    case 12:
      return kDataHeader;
    case 0xFF01:
      return kUnconfirmedBlock;
    case 0xFF02:
      return kConfirmedBlock;
    default:
      return kNone;
  }
}
uint16_t FirstTypeOfCode(uint16_t code) {
  const uint16_t t = TypeOfCode(code);
  return t == kUnconfirmedBlock || t == kConfirmedBlock ? kNone : t;
}

void SessionEvent(uint32_t event) { p25_TxSessionEvent(event); }

/// Handshake commands ///

void SendStart(uint16_t restart) {
  uint8_t b[16] = {};
  const uint16_t* rec = trk_LinkParameterRecord();
  Put16(b, 1);
  Put16(b + 2, S()->TxNac);
  Put16(b + 4, T()->duid);
  Put16(b + 6, g_q.start_mode);
  Put16(b + 8, restart);
  uint16_t second = rec[3];
  const uint32_t cls = TxClass();
  const bool data_alt = (cls == 5 || cls == 6) && T()->packet_flags != 0;
  const bool tsbk_alt = OperatingMode() != 3 && cls == 3 && T()->alternate_word != 0;
  if (data_alt || tsbk_alt) second = rec[2];
  Put16(b + 10, rec[1]);
  Put16(b + 12, second);
  b[14] = static_cast<uint8_t>(g_q.route);
  dsp_Cmd102(b);
}

void SendCancel() {
  const uint8_t b[2] = {0, 1};
  dsp_Cmd104(b);
}

uint8_t g_block[42];
void SendBlockRequest() { dsp_Cmd103(g_block); }

/// Transmission started, block confirmed, transmitter stopped ///

void SendNext();
bool SendBlock(uint16_t type, const uint8_t* bytes, uint32_t length);
void TransmissionStarted(uint32_t a);
void TransmitterStopped(uint32_t reason);
void BlockConfirmed();

void SendOneShotAsBlock() { p25_TxSendBlock(T()->current_type, T()->one_shot_lc, 1); }

bool ExternalNext() {
  const P25NextFrameFn next = T()->next_frame;
  uint32_t count = 0;
  std::memset(g_q.ext_bytes, 0, sizeof g_q.ext_bytes);
  const uint16_t type = next != nullptr ? TypeOfCode(next(&g_q.external, g_q.ext_bytes, &count)) : kNone;
  // The external sequencer's count is not trusted past its buffer.
  g_q.ext_count = static_cast<uint8_t>(count < P25_EXT_FRAME_BYTES ? count : P25_EXT_FRAME_BYTES);
  if (type == kNone) return false;
  T()->pending_type = type;
  return true;
}

void TransmissionStarted(uint32_t a) {
  P25TxState* t = T();
  t->stop_requested = 0;
  if (t->current_type == kTerminator) {
    P25FrameNote note{1, S()->TxNac, t->duid, 0, nullptr};
    p25_LinkReportWithRecord(P25_UP_FRAME_NOTE, &note);
  } else {
    SessionEvent(P25_SEV_TX_STARTED);
  }
  if (a == 1) {
    t->busy_start = 1;
    return;
  }
  if (TxClass() == 9 && t->current_type == kTerminator) {
    if (ExternalNext())
      p25_TxStartFrame();
    else
      SendOneShotAsBlock();
    return;
  }
  if (t->current_type == kTerminator && t->pending_type != kNone) {
    p25_TxStartFrame();
    return;
  }
  SendNext();
}

uint32_t Handshake(uint32_t event, uint32_t arg) {
  Sequencer& q = g_q;
  const uint32_t state = q.hs_state;
  auto go = [&](uint32_t next) { q.hs_state = next; };
  switch (state) {
    case P25_HS_IDLE:
      if (event == P25_HSE_START) {
        go(P25_HS_STARTING);
        SendStart(0);
        return 1;
      }
      return event == P25_HSE_FAILURE || event == P25_HSE_STOPPED ? 1 : 0;
    case P25_HS_STARTING:
      switch (event) {
        case P25_HSE_CANCEL:
          go(P25_HS_CANCELLING);
          SendCancel();
          return 1;
        case P25_HSE_STARTED:
          go(P25_HS_STARTED);
          TransmissionStarted(0);
          return 1;
        case P25_HSE_FAILURE:
          go(P25_HS_FAILED);
          q.stop_reason = arg;
          return 1;
        case P25_HSE_BUSY:
          go(P25_HS_BUSY);
          TransmissionStarted(1);
          return 1;
        case P25_HSE_STOPPED:
          return 1;
        default:
          return 0;
      }
    case P25_HS_BUSY:
      if (event == P25_HSE_CANCEL) {
        go(P25_HS_FAILED);
        SendCancel();
        q.stop_reason = kStopBusy;
        return 1;
      }
      if (event == P25_HSE_FAILURE) {
        go(P25_HS_FAILED);
        q.stop_reason = arg;
        return 1;
      }
      return 0;
    case P25_HS_FAILED:
      if (event == P25_HSE_STOPPED) {
        go(P25_HS_IDLE);
        TransmitterStopped(q.stop_reason);
        return 1;
      }
      return event == P25_HSE_FAILURE ? 1 : 0;
    case P25_HS_CANCELLING:
      switch (event) {
        case P25_HSE_STARTED:
          go(P25_HS_STARTED);
          TransmissionStarted(0);
          return 1;
        case P25_HSE_FAILURE:
          go(P25_HS_FAILED);
          q.stop_reason = arg;
          return 1;
        case P25_HSE_STOPPED:
          go(P25_HS_IDLE);
          TransmitterStopped(kStopCancelled);
          return 1;
        case P25_HSE_BUSY:
          go(P25_HS_BUSY);
          TransmissionStarted(1);
          return 1;
        case P25_HSE_CANCEL:
          return 1;
        default:
          return 0;
      }
    case P25_HS_STARTED:
    case P25_HS_BLOCK_WAIT:
      if (event == P25_HSE_CANCEL) {
        if (q.start_mode != 3 && T()->duid != 12) return 0;
        go(P25_HS_CANCELLING);
        SendCancel();
        return 1;
      }
      if (event == P25_HSE_FAILURE) {
        go(P25_HS_FAILED);
        q.stop_reason = arg;
        return 1;
      }
      if (state == P25_HS_STARTED) {
        if (event == P25_HSE_START) {
          go(P25_HS_STARTING);
          SendStart(1);
          return 1;
        }
        if (event == P25_HSE_BLOCK) {
          go(P25_HS_BLOCK_WAIT);
          SendBlockRequest();
          return 1;
        }
        if (event == P25_HSE_STOPPED) {
          go(P25_HS_IDLE);
          TransmitterStopped(kStopNormal);
          return 1;
        }
        return 0;
      }
      if (event == P25_HSE_BLOCK_DONE) {
        go(P25_HS_STARTED);
        BlockConfirmed();
        return 1;
      }
      return event == P25_HSE_STOPPED ? 1 : 0;
    default:
      return 0;
  }
}

uint32_t HandshakeLogged(uint32_t event, uint32_t arg) {
  const uint32_t state = g_q.hs_state;
  const uint32_t taken = Handshake(event, arg);
  if (taken == 0) log_Error(P25_LOG_HS_NOT_TAKEN, HAL_HERE(), event, state);
  return taken;
}

/// Frames ///

void QueryMi(uint8_t* mi9) {
  uint8_t mi[8] = {};
  dsp_Cmd114(1, mi);
  std::memcpy(mi9, mi, 8);
  mi9[8] = 0;
  std::memcpy(cp_SharedStateModify()->TxMi, mi, 8);
}

void SendHdu() {
  P25TxState* t = T();
  uint8_t b[15] = {};
  QueryMi(b);
  b[9] = 0;
  b[10] = static_cast<uint8_t>(S()->AlgorithmId);
  Put16(b + 11, S()->KeyId);
  uint16_t tg = 0;
  const uint32_t cls = TxClass();
  if (cls == 1)
    tg = p25_TxTalkgroupGet();
  else if (cls != 2 && cls != 8 && cls != 9)
    log_Error(P25_LOG_TALKGROUP_CLASS, HAL_HERE(), cls, 0);
  Put16(b + 13, tg);
  t->ldu1_count = 0;
  if (t->periodic_state == P25_SLOT_STORED) t->periodic_state = P25_SLOT_EMPTY;
  p25_TxSendBlock(kHdu, b, sizeof b);
}

// The source-ID extension: WACN in bits 16..35, System in bits 36..47, the
// registered unit in bytes 6..8.
void SourceIdExtension(uint8_t* lc) {
  const uint32_t wacn = S()->HomeWacn & 0xFFFFF;
  const uint16_t sys = S()->HomeSystem & 0xFFF;
  const uint32_t unit = S()->RegisteredUnitId;
  lc[0] = 0x49;
  lc[1] = 0;
  lc[2] = static_cast<uint8_t>(wacn >> 12);
  lc[3] = static_cast<uint8_t>(wacn >> 4);
  lc[4] = static_cast<uint8_t>((wacn & 0xF) << 4 | sys >> 8);
  lc[5] = static_cast<uint8_t>(sys);
  lc[6] = static_cast<uint8_t>(unit >> 16);
  lc[7] = static_cast<uint8_t>(unit >> 8);
  lc[8] = static_cast<uint8_t>(unit);
}

void Put24(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 16);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v);
}

// The link control of the next LDU1 (9 bytes) or the whole 11-byte block.
// Returns true when lc holds a whole block (one-shot, periodic fragment).
bool ChooseLinkControl(uint8_t* block) {
  P25TxState* t = T();
  if (t->insertion_state == 1) {
    t->insertion_state = 0;
    SourceIdExtension(block);
    return false;
  }
  if (t->insertion_state == 2 || t->periodic_state == P25_SLOT_FRAGMENTED) {
    std::memcpy(block, t->periodic_item + P25_LC_BYTES, P25_LC_BYTES);
    t->insertion_state = 0;
    t->periodic_state = P25_SLOT_IN_USE;
    return true;
  }
  if (t->one_shot_flag == P25_SLOT_STORED) {
    std::memcpy(block, t->one_shot_lc, P25_LC_BYTES);
    t->one_shot_flag = P25_SLOT_IN_USE;
    return true;
  }
  if (t->periodic_state == P25_SLOT_STORED) {
    std::memcpy(block, t->periodic_item, P25_LC_BYTES);
    t->periodic_state = P25_SLOT_FRAGMENTED;
    t->insertion_state = 2;
    return true;
  }
  const RadioSharedState* s = S();
  const uint8_t options = OperatingMode() == 3 ? static_cast<uint8_t>(s->StateFlags) : 0;
  const uint32_t cls = TxClass();
  if (cls == 2) {
    if (cp_SharedStateRoaming() != 0 || cp_SharedStateRegisteredDiffers() != 0) {
      block[0] = 0x4A;
      block[1] = 0x01;
      t->insertion_state = 1;
      return false;
    }
    block[0] = 3;
    block[1] = static_cast<uint8_t>(s->TxMfid);
    block[2] = options;
    Put24(block + 3, s->TxTargetUnit);
    Put24(block + 6, s->OwnUnitId);
    return false;
  }
  if (cls == 8) {
    block[0] = 6;
    block[1] = static_cast<uint8_t>(s->TxMfid);
    block[2] = options;
    Put24(block + 6, s->OwnUnitId);
    return false;
  }
  block[0] = 0;
  block[1] = s->SiteByte2 != 0 ? 0x90 : static_cast<uint8_t>(s->TxMfid);
  block[2] = s->SiteByte2 != 0 ? static_cast<uint8_t>(options & 0x40) : options;
  if (cp_SharedStateRoaming() != 0) {
    block[3] = 1;
    t->insertion_state = 1;
  }
  Put16(block + 4, p25_TxTalkgroupGet());
  Put24(block + 6, s->OwnUnitId);
  return false;
}

// CP message 0x1805 after the counted LDU1: kind 126, body u32 7, u8 0, u8 0x10.
constexpr uint16_t kLdu1CountMessage = 0x1805;
void PostLdu1Count() {
  alignas(TaskMessage) uint8_t m[16] = {};
  auto* head = reinterpret_cast<TaskMessage*>(m);
  head->size = sizeof m;
  head->id = kLdu1CountMessage;
  head->kind = 126;
  m[11] = 7;
  m[13] = 0x10;
  sys_SendCopy(TASK_CP, head);
}

void SendLdu1() {
  P25TxState* t = T();
  uint8_t b[P25_LC_BYTES] = {};
  if (!ChooseLinkControl(b)) Put16(b + 9, t->low_speed_data);
  t->ldu1_count++;
  const P25TestOverrides* o = p25_TestOverrides();
  if (o->ldu1_on != 0 && t->ldu1_count == o->ldu1_count) PostLdu1Count();
  p25_TxSendBlock(kLdu1, b, sizeof b);
}

void SendLdu2() {
  uint8_t b[14] = {};
  QueryMi(b);
  b[9] = static_cast<uint8_t>(S()->AlgorithmId);
  Put16(b + 10, S()->KeyId);
  Put16(b + 12, T()->low_speed_data);
  p25_TxSendBlock(kLdu2, b, sizeof b);
}

void SendTsbk() {
  P25TxState* t = T();
  uint8_t b[P25_TSBK_BYTES];
  std::memcpy(b, t->tsbk, sizeof b);
  const bool cch2 = trk_GetCchType() == 2;
  if (cch2) b[1] = 0xD8;
  if (cch2 || t->tsbk_crc != 0) Put16(b + 10, sys_Crc16(b, 10));
  if (SendBlock(kTsbk, b, sizeof b)) {
    t->current_type = kNone;
    SessionEvent(P25_SEV_TX_ENDING);
  }
}

void SendDataBlock() {
  P25TxState* t = T();
  if (t->packet_blocks == 0) {
    t->current_type = kNone;
    SessionEvent(P25_SEV_TX_ENDING);
    return;
  }
  const uint16_t type = t->current_type;
  const uint32_t size = type == kConfirmedBlock ? kConfirmedBlockBytes : kUnconfirmedBlockBytes;
  p25_TxSendBlock(type, t->packet_data + t->packet_next, size);
  t->packet_next = static_cast<uint16_t>(t->packet_next + size);
  t->packet_blocks--;
  if (t->packet_blocks == 0) {
    t->current_type = kNone;
    SessionEvent(P25_SEV_TX_ENDING);
  }
}

void SendDataHeader() {
  P25TxState* t = T();
  p25_TxSendBlock(kDataHeader, t->packet_header, P25_PACKET_HEADER_BYTES);
  if (t->packet_blocks == 0) {
    t->current_type = kNone;
    SessionEvent(P25_SEV_TX_ENDING);
  } else {
    t->current_type = t->packet_class == 6 ? kConfirmedBlock : kUnconfirmedBlock;
  }
}

void TerminatorDone() {
  P25TxState* t = T();
  P25TestOverrides* o = p25_TestOverrides();
  if (o->new_header.on != 0 && o->new_header.done == 0) {
    if (++o->new_header.counter >= o->new_header.count) {
      t->current_type = kHdu;
      o->new_header.done = 1;
    }
    p25_TxStartFrame();
    return;
  }
  if (o->terminators.on != 0 && o->terminators.done == 0) {
    if (++o->terminators.counter >= o->terminators.count) {
      o->terminators.done = 1;
      return;
    }
    p25_TxStartFrame();
  }
}

void SendNext() {
  P25TxState* t = T();
  switch (t->current_type) {
    case kHdu:
    case kLdu1:
    case kLdu2: {
      if (t->current_type == kHdu)
        SendHdu();
      else if (t->current_type == kLdu1)
        SendLdu1();
      else
        SendLdu2();
      bool zero = true;
      for (uint8_t v : S()->TxMi) zero = zero && v == 0;
      if (S()->SiteByte3 != 0 && zero) t->pending_type = p25_TestOverrides()->frame_type;
      break;
    }
    case kTerminator:
      TerminatorDone();
      break;
    case kDataHeader:
      SendDataHeader();
      break;
    case kConfirmedBlock:
    case kUnconfirmedBlock:
      // An external sequence's data block carries the bytes its next-frame
      // call gave; the sequencer's own packet belongs to classes 5 to 7.
      if (TxClass() == 9)
        p25_TxSendBlock(t->current_type, g_q.ext_bytes, g_q.ext_count);
      else
        SendDataBlock();
      break;
    case kTsbk:
      SendTsbk();
      break;
    default:
      break;
  }
}

void AdvanceVoiceType() {
  P25TxState* t = T();
  const uint32_t cls = TxClass();
  switch (t->current_type) {
    case kHdu:
      t->current_type = kLdu1;
      break;
    case kLdu1:
    case kLdu2:
      if (cls == 1 || cls == 2 || cls == 8 || cls == 9) {
        t->current_type = t->current_type == kLdu1 ? kLdu2 : kLdu1;
      } else {
        log_Error(P25_LOG_VOICE_CLASS, HAL_HERE(), cls, t->current_type);
        t->tx_active = 0;
        t->current_type = kNone;
      }
      break;
    case kTerminator:
      break;
    default:
      t->current_type = kNone;
      break;
  }
}

void BlockConfirmed() {
  P25TxState* t = T();
  StopBlockTimer();
  if (t->one_shot_flag == P25_SLOT_IN_USE) t->one_shot_flag = P25_SLOT_EMPTY;
  if (t->periodic_state == P25_SLOT_IN_USE) t->periodic_state = P25_SLOT_EMPTY;
  const uint32_t cls = TxClass();
  if (t->pending_type == kNone) {
    if (cls == 9) {
      if (!ExternalNext()) {
        SendOneShotAsBlock();
        return;
      }
    } else if (cls >= 5 && cls <= 7 && (t->current_type == kConfirmedBlock || t->current_type == kUnconfirmedBlock)) {
      SendDataBlock();
      return;
    } else if (t->current_type != kNone) {
      if (t->tx_active == 0 && t->current_type != kTsbk) {
        t->current_type = kTerminator;
        SessionEvent(P25_SEV_TX_ENDING);
        P25TestOverrides* o = p25_TestOverrides();
        if (o->terminators.on != 0) {
          o->terminators.counter = 0;
          o->terminators.done = 0;
          if (o->terminators.count == 0) t->current_type = kNone;
        }
      }
      AdvanceVoiceType();
    }
  }
  p25_TxStartFrame();
}

void EndSequenceCancel() {
  P25TxState* t = T();
  SwTimer* end = sys_TimerEnsureFn(&g_q.end_timer, &EndTimerExpired);
  if (!sys_TimerActive(end)) {
    sys_StartCountBump(&g_q.end_run);
    sys_TimerStart(end, P25_TX_END_MS);
  }
  t->tx_active = 0;
  if (t->busy_start != 0) {
    SessionEvent(P25_SEV_TX_ENDING);
    (void)HandshakeLogged(P25_HSE_CANCEL, 0);
  }
}

void FinishStopped() {
  P25TxState* t = T();
  t->retry_count = 0;
  p25_TxEndSequence();
  StopEndTimer();
  Report(P25_UP_TX_SEQ_END, 0);
  StopBlockTimer();
  SessionEvent(P25_SEV_TX_STOPPED);
  if (t->busy_start != 0) {
    t->busy_start = 0;
    return;
  }
  if (t->current_type == kTerminator) {
    t->current_type = kNone;
    return;
  }
  if (trk_ConfigGetChannelFlag() != 0) p25_TxAnalogRequestSet();
  if (t->tx_active != 0 && t->current_type != kNone && t->stop_requested == 0) {
    // Bytes from the DSP never stop the radio: logged, the sequence dropped.
    log_Error(P25_LOG_UNEXPECTED_STOP, HAL_HERE(), t->current_type, TxClass());
    t->tx_active = 0;
    t->current_type = kNone;
  }
}

void TransmitterStopped(uint32_t reason) {
  P25TxState* t = T();
  if (reason == kStopNormal) return FinishStopped();
  if (reason == kStopBusy || !ConvBusy() || TxClass() == 9) {
    t->stop_requested = 1;
    return FinishStopped();
  }
  t->stop_requested = 0;
  if (t->retry_count > P25_TX_RETRIES - 1) {
    // The last retry failed too: logged, and the sequence ends.
    log_Error(P25_LOG_RETRIES_OUT, HAL_HERE(), t->retry_count, t->current_type);
    return FinishStopped();
  }
  const uint16_t type = t->current_type;
  if (type == kTerminator || type == kConfirmedBlock || type == kUnconfirmedBlock || type == kNone ||
      OnControlChannel()) {
    t->retry_count = 0;
    return FinishStopped();
  }
  if (type <= kLdu2) t->pending_type = p25_TestOverrides()->frame_type;
  t->retry_count++;
  p25_TxStartFrame();
}

uint16_t StartMode() {
  const uint32_t cls = TxClass();
  const bool busy = ConvBusy();
  const bool counting = cp_SharedFlagCountingGet() != 0;
  if (cls == 9) return 3;
  if (OperatingMode() == 3) {
    if (S()->HuntState == 2) {
      p25_TxSupervisionRearm();
      const bool zero = T()->stop_requested != 0 || trk_GetCchType() == 2;
      return zero ? 0 : 2;
    }
    if (cls == 3 || cls == 5 || cls == 6) return busy ? 0 : 1;
    return 0;
  }
  if (cls == 3) return !counting && trk_ConfigGetChannelFlag() == 0 && !busy ? 1 : 0;
  if (cls == 5 || cls == 6) return !busy && !counting ? 1 : 0;
  return 0;
}

void SetNac() {
  const RadioSharedState* s = S();
  uint16_t nac;
  if (OperatingMode() == 3)
    nac = s->ChannelWord;
  else if (s->NacOverride != 0xFFFF)
    nac = s->NacOverride;
  else
    nac = s->TrunkLinkByte != 0 ? s->RxNac : s->TxNacCopy;
  cp_SharedStateModify()->TxNac = nac;
}

}  // namespace

/// Sequence ///

void p25_TxSequenceStart(const void* item, uint32_t type) {
  P25TxState* t = T();
  t->tx_active = 1;
  RadioSharedState* s = cp_SharedStateModify();
  if (item == nullptr) {
    log_Error(P25_LOG_NULL_ITEM, HAL_HERE(), type, 0);
  } else {
    switch (type) {
      case 1: {
        const auto* sig = static_cast<const P25SignallingItem*>(item);
        // The item holds 18 words but the TSBK buffer 12 bytes: the low
        // bytes of the first 12 words (a request carries at most 12).
        for (uint32_t i = 0; i < P25_TSBK_BYTES; ++i) t->tsbk[i] = static_cast<uint8_t>(sig->data[i]);
        t->tsbk_crc = sig->single_block;
        const uint16_t w4 = sig->word4;
        t->alternate_word = sig->opcode == 0x20 || (sig->opcode == 0x24 && (w4 == 0xFE || w4 == 0xFF || w4 == 0x80));
        s->LinkParameter = 3;
        break;
      }
      case 2:
      case 3:
      case 4: {
        const auto* ev = static_cast<const P25ChannelEventCopy*>(item);
        s->LinkParameter = ev->call_type;
        if (type == 3) s->TxTargetUnit = ev->target_unit;
        break;
      }
      case 5:
        // The session frees the item once the sequence started: the
        // sequencer asks for frames with its own copy.
        g_q.external = *static_cast<const P25ExternalItem*>(item);
        t->next_frame = g_q.external.next;
        g_q.first_code = static_cast<uint16_t>(g_q.external.first_duid);
        s->LinkParameter = 9;
        break;
      case 6:
      case 7: {
        const auto* f = static_cast<const PdLinkFrame*>(item);
        t->packet_class = f->frame_class;
        t->packet_flags = f->response;
        std::memset(t->packet_header, 0, sizeof t->packet_header);
        const uint32_t head = f->header_bytes < P25_PACKET_HEADER_BYTES ? f->header_bytes : P25_PACKET_HEADER_BYTES;
        if (f->header != nullptr) std::memcpy(t->packet_header, f->header, head);
        t->packet_header_bytes = static_cast<uint8_t>(head);
        // Whole blocks only, and never more than the block buffer holds (the
        // queue refuses larger frames).
        const uint32_t size = f->frame_class == 6 ? kConfirmedBlockBytes : kUnconfirmedBlockBytes;
        const uint32_t bytes = f->block_bytes < P25_PACKET_DATA_BYTES ? f->block_bytes : P25_PACKET_DATA_BYTES;
        const uint32_t blocks = f->blocks != nullptr ? bytes / size : 0;
        if (blocks != 0) std::memcpy(t->packet_data, f->blocks, blocks * size);
        t->packet_blocks = static_cast<uint16_t>(blocks);
        t->packet_next = 0;
        s->LinkParameter = f->frame_class;
        break;
      }
      default:
        break;
    }
  }
  s->LinkWord = s->LinkParameter;
  const uint32_t cls = s->LinkWord;
  P25TestOverrides* o = p25_TestOverrides();
  uint16_t first;
  if (cls == 3) {
    Report(P25_UP_TX_SEQ_END, 0);
    first = kTsbk;
    p25_TxStatsCount(P25_STATS_SIGNALLING);
  } else if (cls >= 5 && cls <= 7) {
    first = kDataHeader;
    p25_TxStatsCount(P25_STATS_DATA);
  } else if (cls == 9) {
    first = FirstTypeOfCode(g_q.first_code);
  } else {
    first = o->frame_type;
    if (first == 3) {
      o->terminators.counter = 0;
      o->new_header.counter = 0;
    }
    p25_TxStatsCount(cls == 1 ? P25_STATS_VOICE_CLASS1 : P25_STATS_VOICE_OTHER);
  }
  t->current_type = first;
  t->pending_type = kNone;
  t->duid = DuidOf(first, t->duid);
  SetNac();
  Report(P25_UP_LINK_STARTED, 1);
  p25_TxStartFrame();
}

void p25_TxStartFrame() {
  P25TxState* t = T();
  if (t->current_type == kNone && t->pending_type == kNone) return;
  const uint16_t effective = t->pending_type != kNone ? t->pending_type : t->current_type;
  t->duid = DuidOf(effective, t->duid);
  g_q.start_mode = StartMode();
  const RadioSharedState* s = S();
  dsp_Cmd126(s->TrunkLinkByte != 0 ? 1 : 0);
  if (HandshakeLogged(P25_HSE_START, 0) == 0) return;
  const P25SequencerFn route = p25_TxSequencerGet();
  g_q.route = route != nullptr ? route(1, t->duid, s->TxNac) : 0;
  if (t->pending_type != kNone) {
    t->current_type = t->pending_type;
    if (t->current_type == p25_TestOverrides()->frame_type) {
      Report(P25_UP_OVERRIDE, 0);
      t->ldu1_count = 0;
    }
    t->pending_type = kNone;
  }
  if (!ConvBusy()) StopBlockTimer();
}

void p25_TxSendBlock(uint16_t type, const uint8_t* bytes, uint32_t length) { (void)SendBlock(type, bytes, length); }

namespace {

bool SendBlock(uint16_t type, const uint8_t* bytes, uint32_t length) {
  if (length > 18) length = 18;
  std::memset(g_block, 0, sizeof g_block);
  Put16(g_block, 1);
  Put16(g_block + 2, type);
  const P25SequencerFn route = p25_TxSequencerGet();
  if (route != nullptr && (type == kUnconfirmedBlock || type == kConfirmedBlock))
    g_q.route = route(0, type == kUnconfirmedBlock ? 0xFF01 : 0xFF02, S()->TxNac);
  g_block[4] = static_cast<uint8_t>(g_q.route);
  for (uint32_t i = 0; i < length; ++i) g_block[7 + 2 * i] = bytes[i];
  if (HandshakeLogged(P25_HSE_BLOCK, 0) == 0) {
    log_Error(P25_LOG_BLOCK_FAILED, HAL_HERE(), g_q.hs_state, type);
    return false;
  }
  P25FrameNote note{1, S()->TxNac, T()->duid, static_cast<uint8_t>(length), bytes};
  p25_LinkReportWithRecord(P25_UP_FRAME_NOTE, &note);
  const int slot = FrameSlot(type);
  if (slot >= 0 && T()->tx_taps[slot] != nullptr) T()->tx_taps[slot](bytes, length);
  StartBlockTimer();
  return true;
}

}  // namespace

void p25_TxEndSequence() {
  P25TxState* t = T();
  t->pending_type = kNone;
  const bool busy = ConvBusy();
  const uint16_t type = t->current_type;
  if (TxClass() == 9 || !busy || (type >= kDataHeader && type <= kUnconfirmedBlock)) {
    if (g_q.hs_state != P25_HS_IDLE) (void)HandshakeLogged(P25_HSE_CANCEL, 0);
    EndSequenceCancel();
  } else if (type <= kTerminator) {
    EndSequenceCancel();
  }
}

uint32_t p25_TxHandshakeEvent(uint32_t event) { return HandshakeLogged(event, kStopFailure); }

// The link's cancel (timer B expired with no transmission active): event 1,
// logged when the state does not take it.
void p25_TxHandshakeCancel() { (void)HandshakeLogged(P25_HSE_CANCEL, 0); }

namespace {
P25SequencerFn g_sequencer;
}  // namespace

void p25_TxSetSequencer(P25SequencerFn fn) { g_sequencer = fn; }
P25SequencerFn p25_TxSequencerGet() { return g_sequencer; }
uint32_t p25_TxHandshakeState() { return g_q.hs_state; }

/// Taps ///

uint32_t p25_TxTapSet(uint16_t type, P25TxTapFn fn) {
  const int slot = FrameSlot(type);
  if (slot < 0) return 0;
  P25TxTapFn& cell = T()->tx_taps[slot];
  if (cell != nullptr && cell != fn) return 0;
  cell = fn;
  return 1;
}

void p25_TxTapClear(uint16_t type) {
  const int slot = FrameSlot(type);
  if (slot >= 0) T()->tx_taps[slot] = nullptr;
}

/// DSP messages ///

void p25_TxStartConfirm(const uint8_t* record) {
  const uint16_t result = static_cast<uint16_t>(record[2] << 8 | record[3]);
  switch (result) {
    case 0:
      (void)HandshakeLogged(P25_HSE_STARTED, 0);
      break;
    case 3:
      log_Error(P25_LOG_START_RESULT3, HAL_HERE(), result, g_q.hs_state);
      break;
    case 5:
      (void)HandshakeLogged(P25_HSE_FAILURE, kStopBusy);
      break;
    case 11:
      (void)HandshakeLogged(P25_HSE_BUSY, 0);
      break;
    default:
      (void)HandshakeLogged(P25_HSE_FAILURE, kStopFailure);
      break;
  }
}

void p25_TxBlockConfirm(const uint8_t* record) {
  const uint16_t result = static_cast<uint16_t>(record[2] << 8 | record[3]);
  if (result == 0)
    (void)HandshakeLogged(P25_HSE_BLOCK_DONE, 0);
  else if (result == 3)
    log_Error(P25_LOG_BLOCK_RESULT3, HAL_HERE(), result, g_q.hs_state);
  else
    (void)HandshakeLogged(P25_HSE_FAILURE, kStopFailure);
}

void p25_TxStopped(const uint8_t*) { (void)HandshakeLogged(P25_HSE_STOPPED, 0); }

void p25_TxSequencerPowerUp() {
  // The timers belong to the previous run's heap: forgotten, never touched
  // (their memory may hold another module's timer by now).
  g_q.block_timer = nullptr;
  g_q.end_timer = nullptr;
  p25_TxSequencerTestReset();
}

void p25_TxSequencerTestPowerUp() { p25_TxSequencerPowerUp(); }

uint32_t p25_TxSequencerStaleExpiries() { return g_q.block_run.stale + g_q.end_run.stale; }

void p25_TxSequencerTestReset() {
  // The counts go on (bumped here), so an expiry queued before the reset
  // stays stale.
  StopBlockTimer();
  StopEndTimer();
  g_q.hs_state = P25_HS_IDLE;
  g_q.stop_reason = 0;
  g_q.start_mode = 0;
  g_q.route = 0;
  g_q.external = P25ExternalItem{};
  g_q.first_code = 0;
  g_q.ext_count = 0;
}
