// P25 receive path. The handshake with the DSP is a hand-written machine:
// each state is a handler that takes a receive event and returns whether it
// took it; the next handler is stored before the cell's action runs, so an
// action that starts the next step (a block request after a frame start, a
// restart after a block) is judged by the new state. Events a state does not
// take are logged and otherwise ignored.
//
// The frame and block handlers below keep the order in which the DSP's
// frames are taken apart: frame start by DUID (with the substitution of
// idle-looking frames on a control channel), block routing by block type,
// then the voice, TSBK and data handlers, each ending in a restart (command
// 99) or the next block request (command 100).
#include "p25/link/rx_path.h"

#include <cstring>

#include "core/crc.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/task.h"
#include "cp/audio/audio_units.h"
#include "cp/channel/channel_modes.h"
#include "cp/core/shared_state.h"
#include "p25/diag/link_log.h"
#include "p25/link/channel_access.h"
#include "location/services/p25_channel_helpers.h"
#include "p25/link/link_control.h"
#include "p25/link/signal_decoders.h"
#include "p25/link/tx_queue.h"
#include "p25/link/tx_sequencer.h"
#include "p25/link/tx_session.h"
#include "p25/p25_cp_handlers.h"
#include "p25/packet_data/pd_receive.h"
#include "platform/hal/hal.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "radio_hw/upcalls.h"
#include "serial_cmd/scp_alt_session.h"
#include "trunking/trk_event.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/hunt_controller.h"
#include "trunking/operation_state.h"
#include "trunking/registration_machine.h"
#include "trunking/traffic_keys.h"
#include "trunking/trk_admission.h"
#include "trunking/trk_config.h"
#include "trunking/trk_quality.h"

namespace {

constexpr uint16_t kHandle = 1;
constexpr uint16_t kNoValue = 0xFFFF;  // NAC word and algorithm id not known
constexpr uint32_t kBlockBytes = 18;
constexpr uint32_t kHuntLossFrames = 3;  // voice frames on a channel with no control channel
constexpr uint16_t kRouteUnconfirmed = 0xFF01;
constexpr uint16_t kRouteConfirmed = 0xFF02;
constexpr uint32_t kReportSlots = 4;

// DUIDs of the frames the link takes.
enum : uint16_t {
  kDuidHdu = 0,
  kDuidTduSimple = 3,
  kDuidLdu1 = 5,
  kDuidTsdu = 7,
  kDuidLdu2 = 10,
  kDuidPdu = 12,
  kDuidTduLc = 15,
};
constexpr uint16_t kIdleFrameWord = 0x7FF;

// Receive events.
enum RxEvent : uint32_t {
  kEvStart = 0,
  kEvStop = 1,
  kEvBlockRequest = 2,
  kEvStartConfirmed = 3,
  kEvBlockConfirmed = 4,
  kEvError = 5,
  kEvStopped = 6,
};

// Result kinds of a confirmed block.
enum : uint32_t { kDecoded = 0, kDecodeFail = 1, kNoData = 2 };

// Cancel reasons: what follows the DSP's receiver-stopped message.
enum : uint32_t { kCancelRestart = 0, kCancelEnded = 2 };

using Handler = bool (*)(uint32_t event);
bool Idle(uint32_t event);
bool Starting(uint32_t event);
bool Started(uint32_t event);
bool BlockWait(uint32_t event);
bool Cancelling(uint32_t event);
bool CancelRestart(uint32_t event);

struct ReceivedBlock {
  uint32_t kind;        // kDecoded, kDecodeFail, kNoData
  uint16_t block_type;  // of the request it answers
  uint8_t bytes[kBlockBytes];
};

struct DataHeader {
  uint8_t bytes[12];
  uint8_t format;  // low 5 bits of byte 0
  uint8_t blocks;  // blocks to follow: low 6 bits of byte 6
  uint8_t sap;     // low 6 bits of byte 1
  bool collected;  // a multi-block trunking message the link collects
};

struct ReportSlot {
  uint32_t number;  // 0: free
  const void* record;
};

struct State {
  Handler state = Idle;
  uint8_t start_req[8];   // command 99
  uint8_t block_req[10];  // command 100
  uint16_t duid;          // of the current frame, as the DSP gave it
  uint16_t prev_duid;
  uint16_t frame_word;  // of the confirm being handled
  ReceivedBlock block;
  uint8_t route;
  uint32_t cancel_reason;
  uint16_t low_speed_data;
  uint32_t hunt_frames;            // voice frames counted at hunt state 0
  uint16_t hdu_talkgroup;          // kept for the next LDU1
  uint16_t prev_tsbk_opcode = 64;  // none
  DataHeader header;
  ReportSlot reports[kReportSlots];
  uint32_t report_number;
  P25RxView view;
};
State g;

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
void PutBe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

const RadioSharedState& Shared() { return *cp_SharedStateGet(); }
bool TrunkedMode() { return Shared().NetworkType == 3; }

void PathRequest(uint32_t type) {
  if (g.view.path_request_count < P25_RX_VIEW_PATHS) g.view.path_requests[g.view.path_request_count] = type;
  g.view.path_request_count++;
  path_Request(type);
}

void Report(uint32_t kind, uint32_t datum) { cp_OnChannelModeEvent(1, kind, datum); }

/// Handshake ///

void SendStart() {
  p25_LogRxHandshake(P25_LOG_RX_START_REQ, Be16(g.start_req), 0);
  dsp_Cmd99(g.start_req);
}

void SendCancel(uint32_t reason) {
  g.cancel_reason = reason;
  p25_LogRxHandshake(P25_LOG_RX_CANCEL_REQ, kHandle, 0);
  uint8_t cancel[2];
  PutBe16(cancel, kHandle);
  dsp_Cmd101(cancel);
}

void SendBlockRequest() {
  p25_LogRxHandshake(P25_LOG_RX_BLOCK_REQ, Be16(g.block_req + 2), kHandle);
  dsp_Cmd100(g.block_req);
}

void FrameStart();
void BlockReceived();

bool Idle(uint32_t event) {
  switch (event) {
    case kEvStart:
      g.state = Starting;
      SendStart();
      return true;
    case kEvError:
    case kEvStopped:
      return true;
    default:
      return false;
  }
}

// The cells that Starting, Started and BlockWait share: a stop cancels with
// the DSP (reception ends afterwards), an error waits for the DSP's own stop
// (reception restarts afterwards), a stopped receiver is idle.
bool Receiving(uint32_t event) {
  switch (event) {
    case kEvStop:
      g.state = Cancelling;
      SendCancel(kCancelEnded);
      return true;
    case kEvError:
      g.state = Cancelling;
      g.cancel_reason = kCancelRestart;
      return true;
    case kEvStopped:
      g.state = Idle;
      return true;
    default:
      return false;
  }
}

bool Starting(uint32_t event) {
  if (event != kEvStartConfirmed) return Receiving(event);
  g.state = Started;
  FrameStart();
  return true;
}

bool Started(uint32_t event) {
  switch (event) {
    case kEvStart:
      g.state = Starting;
      SendStart();
      return true;
    case kEvBlockRequest:
      g.state = BlockWait;
      SendBlockRequest();
      return true;
    default:
      return Receiving(event);
  }
}

bool BlockWait(uint32_t event) {
  if (event != kEvBlockConfirmed) return Receiving(event);
  g.state = Started;
  BlockReceived();
  return true;
}

bool Cancelling(uint32_t event) {
  switch (event) {
    case kEvStart:
      g.state = CancelRestart;
      return true;
    case kEvStartConfirmed:
    case kEvBlockConfirmed:
    case kEvError:
      return true;
    case kEvStopped:
      g.state = Idle;
      p25_PendingKindFinish(g.cancel_reason);
      return true;
    default:
      return false;
  }
}

bool CancelRestart(uint32_t event) {
  switch (event) {
    case kEvStop:
      g.state = Cancelling;
      g.cancel_reason = kCancelEnded;
      return true;
    case kEvStartConfirmed:
    case kEvBlockConfirmed:
    case kEvError:
      return true;
    case kEvStopped:
      g.state = Starting;
      SendStart();
      return true;
    default:
      return false;
  }
}

void Send(uint32_t event) {
  if (!g.state(event)) log_Error(P25_RX_LOG_EVENT_NOT_TAKEN, HAL_HERE(), event, p25_RxStateGet());
}

/// Reports ///

void FrameNote(uint16_t duid, const uint8_t* block) {
  const P25FrameNote note = {0, Shared().CallNac, duid, static_cast<uint8_t>(block != nullptr ? kBlockBytes : 0),
                             block};
  p25_LinkReportWithRecord(P25_UP_FRAME_NOTE, &note);
}

/// Frame start ///

// The route byte from the serial data port's sequencing callback, when one
// is set.
void Sequence(uint16_t what) {
  const P25SequencerFn fn = p25_TxSequencerGet();
  if (fn != nullptr) g.route = fn(1, what, Shared().CallNac);
}

// Requests the next block; block type 8 (the frame is only noted) needs the
// sequencing callback, else reception restarts.
void RequestNext(uint16_t block_type, uint32_t deliver) {
  if (block_type == P25_BLOCK_NOTE && p25_TxSequencerGet() == nullptr) {
    p25_RxStart();
    return;
  }
  if (block_type == P25_BLOCK_UDATA) Sequence(kRouteUnconfirmed);
  if (block_type == P25_BLOCK_CDATA) Sequence(kRouteConfirmed);
  p25_RxRequestBlock(block_type, deliver);
}

bool BurstRule() {
  const RadioSharedState& s = Shared();
  if (s.NetworkType != 6) return true;
  return s.TrunkWord4 == 2 && trk_GetDataChannelMode() != 1;
}

bool DeliverOutput() {
  const uint32_t override_value = cp_ExclusiveRequestGet();
  if (override_value != 0 && override_value != 1) return true;
  const RadioSharedState& s = Shared();
  return p25_LinkLogWantsAudio() || scp_IsAltSessionActive() || trk_IsOnTrunkedOrSpecialChannel() || s.NetWord2 == 2 ||
         !path_IsOff();
}

void VoiceFrameStart() {
  cp_SharedStateModify()->LinkFlag = 1;
  if (BurstRule()) cp_AudioUnitBurst(4);
}

void FrameStart() {
  if (Shared().LinkMode != P25_SIG_P25) p25_OnSignalType(P25_SIG_P25);
  uint16_t duid = g.duid;
  uint16_t word = g.frame_word;

  // A terminator with the idle frame word on a control channel: while
  // hunting it stands for a TSDU, and during a voice call the voice frames
  // are taken in their order (header, LDU1, LDU2, header ...).
  if (TrunkedMode() && word == kIdleFrameWord && duid == kDuidTduLc) {
    const uint32_t hunt = trk_GetHuntState();
    if (hunt <= 2) {
      duid = kDuidTsdu;
      word = Shared().ChannelWord;
    }
    if (Shared().LinkFlag != 0) {
      duid = g.prev_duid == kDuidHdu ? kDuidLdu1 : g.prev_duid == kDuidLdu1 ? kDuidLdu2 : kDuidHdu;
      word = Shared().ChannelWord;
    }
  }

  {
    RadioSharedState* s = cp_SharedStateModify();
    const uint16_t previous = s->CallNac;
    s->CallNac = word;
    if (TrunkedMode() && word == previous) {
      s->TxNac = word;
      s->ChannelWord = word;
    }
  }
  Sequence(duid);

  uint16_t block_type = 0;
  switch (duid) {
    case kDuidHdu:
      cp_SharedStateModify()->RxAlgorithmId = kNoValue;
      VoiceFrameStart();
      block_type = P25_BLOCK_HDU;
      if (Shared().NetWord2 == 2) PathRequest(PATH_LINK_HOLD_ON);
      break;
    case kDuidLdu1:
      VoiceFrameStart();
      block_type = P25_BLOCK_LDU1;
      if (Shared().NetWord2 != 0 && Shared().SiteFlag == 0) PathRequest(PATH_LINK_HOLD_ON);
      break;
    case kDuidLdu2:
      VoiceFrameStart();
      block_type = P25_BLOCK_LDU2;
      if (Shared().NetWord2 != 0) PathRequest(PATH_LINK_HOLD_ON);
      break;
    case kDuidTduLc:
      cp_SharedStateModify()->LinkFlag = 0;
      block_type = P25_BLOCK_TDULC;
      break;
    case kDuidTsdu:
      cp_SharedStateModify()->LinkFlag = 0;
      block_type = P25_BLOCK_TSBK;
      break;
    case kDuidPdu:
      cp_SharedStateModify()->LinkFlag = 0;
      block_type = P25_BLOCK_DATA_HDR;
      break;
    case kDuidTduSimple: {
      p25_LogSimTerm();
      RadioSharedState* s = cp_SharedStateModify();
      s->LinkFlag = 0;
      s->CallType = 0;
      PathRequest(PATH_LINK_HOLD_OFF);
      FrameNote(duid, nullptr);
      p25_RxStart();
      return;
    }
    default:
      p25_LogUnknownDuid(duid);
      p25_RxStart();
      return;
  }
  g.prev_duid = duid;

  uint32_t deliver = 1;
  if (!DeliverOutput()) {
    deliver = 0;
    PathRequest(PATH_LINK_HOLD_OFF);
  }
  RequestNext(block_type, deliver);
  trk_RunPairB();
}

/// Voice ///

// Voice on a control channel moves the hunt. Returns false when reception
// restarts instead of handling the block.
bool HuntOnVoice(uint16_t block_type, bool* counted) {
  const uint32_t cch = trk_GetCchType();
  switch (trk_GetHuntState()) {
    case 1:
      if (cch == 0) {
        p25_RxStart();
        return false;
      }
      Report(P25_UP_CC_VOICE, 1);
      trk_SetHuntState(4);
      return true;
    case 2:
      if (cch != 0) {
        Report(P25_UP_CC_VOICE, 1);
        trk_SetHuntState(4);
        return true;
      }
      trk_SetHuntState(0);
      trk_HuntControlChannelLost();
      p25_RxStart();
      return false;
    case 3:
      Report(P25_UP_CC_VOICE, 1);
      trk_SetHuntState(4);
      return true;
    case 4:
      Report(P25_UP_CC_VOICE, 1);
      return true;
    case 0:
      if (cch != 0) {
        Report(P25_UP_CC_VOICE, 1);
        trk_SetHuntState(1);
        return true;
      }
      *counted = true;
      if (++g.hunt_frames >= kHuntLossFrames) {
        trk_SetHuntState(0);
        trk_HuntControlChannelLost();
        g.hunt_frames = 0;
      }
      if (block_type == P25_BLOCK_LDU1) return true;
      p25_RxStart();
      return false;
    default:
      return true;
  }
}

void MessageIndicatorStore(RadioSharedState* s, const uint8_t* b) {
  for (uint32_t i = 0; i < 4; ++i) s->RxMessageIndicator[i] = Be16(b + 2 * i);
}

void VoiceEvent(uint32_t id, uint32_t bytes) {
  TrkEvent event{};
  trk_EventWrite(&event, TRK_EV_ID, 4, id);
  std::memcpy(event.bytes + TRK_EV_RAW, g.block.bytes, bytes);
  p25_LinkReportWithRecord(P25_UP_EVENT, &event);
}

void Voice(uint16_t block_type) {
  const uint8_t* b = g.block.bytes;
  bool counted = false;
  if (block_type <= P25_BLOCK_LDU2 && TrunkedMode() && !HuntOnVoice(block_type, &counted)) return;
  switch (block_type) {
    case P25_BLOCK_LDU1: {
      g.low_speed_data = Be16(b + 9);
      const P25LcCallFields f = p25_DecodeLinkControl(b, 0);
      RadioSharedState* s = cp_SharedStateModify();
      s->CallFlag = f.CallFlag;
      s->RxSourceUnit = f.source;
      s->RxTargetUnit = f.target;
      s->RxTalkgroup = f.talkgroup;
      Report(P25_UP_LC, counted ? 1 : 0);
      PathRequest(PATH_LINK_HOLD_ON);
      trk_CounterSecondaryEvent();
      break;
    }
    case P25_BLOCK_LDU2: {
      RadioSharedState* s = cp_SharedStateModify();
      MessageIndicatorStore(s, b);
      s->RxAlgorithmId = b[9];
      s->RxKeyId = Be16(b + 10);
      g.low_speed_data = Be16(b + 12);
      Report(P25_UP_VOICE_HEADER, 0);
      if (Shared().SiteFlag != 0) {
        trk_KeyStartNotifyTimer();
      } else {
        PathRequest(PATH_LINK_HOLD_ON);
      }
      trk_CounterSecondaryEvent();
      VoiceEvent(P25_TRK_EVENT_LDU2, 14);
      break;
    }
    case P25_BLOCK_HDU: {
      RadioSharedState* s = cp_SharedStateModify();
      MessageIndicatorStore(s, b);
      s->RxMfid = b[9];
      s->RxAlgorithmId = b[10];
      s->RxKeyId = Be16(b + 11);
      g.hdu_talkgroup = Be16(b + 13);
      s->RxTalkgroup = g.hdu_talkgroup;
      s->CallType = g.hdu_talkgroup == 0 ? 2 : 1;
      Report(P25_UP_VOICE_HEADER, 0);
      PathRequest(PATH_LINK_HOLD_ON);
      trk_CounterTrafficEvent();
      VoiceEvent(P25_TRK_EVENT_HDU, 15);
      break;
    }
    case P25_BLOCK_TDULC:
      cp_SharedStateModify()->CallType = 4;
      PathRequest(PATH_LINK_HOLD_OFF);
      if (Shared().RxAlgorithmId != kNoValue) Report(P25_UP_LINK_STOPPED, 0);
      g.low_speed_data = Be16(b + 9);
      (void)p25_DecodeLinkControl(b, 1);
      break;
    default:
      log_Error(P25_RX_LOG_VOICE_TYPE, HAL_HERE(), block_type, 0);
      break;
  }
  p25_RxStart();
}

/// TSBK ///

// One control channel message slot: a received one also keeps the control
// channel's supervision going.
void ControlMessage(uint8_t received) {
  if (received != 0) trk_OnControlChannelMessage();
  trk_ControlMessageResult(received);
}

bool CrcGood(const uint8_t* b) { return sys_Crc16(b, 10) == Be16(b + 10); }

void Tsbk() {
  const uint8_t* b = g.block.bytes;
  PathRequest(PATH_LINK_HOLD_OFF);
  cp_SharedStateModify()->CallType = 3;
  if (trk_GetHuntState() == 1) trk_SetHuntState(2);
  if (!CrcGood(b)) {
    ControlMessage(0);
    p25_LogCrcFail(P25_LOG_CRC_TSBK);
    p25_RxStart();
    return;
  }
  ControlMessage(1);
  if (Shared().CallNac != kNoValue && (b[0] & 0x40) == 0) p25_DecodeTsbk(Shared().CallNac, b);
  if ((b[0] & 0x80) != 0) {
    p25_RxStart();
  } else {
    RequestNext(P25_BLOCK_TSBK, 1);
  }
}

/// Data ///

// The packet data link takes every header and block the link does not
// collect; its answer decides the next step.
void ToPacketData(bool is_header) {
  uint16_t units[kBlockBytes];
  for (uint32_t i = 0; i < kBlockBytes; ++i) units[i] = g.block.bytes[i];
  const PdRxAnswer a = pd_RxBlock(units, is_header ? 1 : 0);
  if (a.status == 2) {
    p25_RxStart();
  } else if (a.status < 2) {
    RequestNext(a.confirmed != 0 ? P25_BLOCK_CDATA : P25_BLOCK_UDATA, 1);
  } else {
    RequestNext(P25_BLOCK_NOTE, 1);
  }
}

void DataHeaderBlock() {
  const uint8_t* b = g.block.bytes;
  DataHeader& h = g.header;
  cp_SharedStateModify()->CallType = 5;
  h.collected = false;
  if (!CrcGood(b)) {
    ControlMessage(0);
    p25_LogCrcFail(P25_LOG_CRC_DHDR);
    ToPacketData(true);
    return;
  }
  ControlMessage(1);
  std::memcpy(h.bytes, b, sizeof h.bytes);
  h.format = b[0] & 0x1F;
  h.blocks = b[6] & 0x3F;
  h.sap = b[1] & 0x3F;
  const bool trunking_format = h.format == 0x15 || h.format == 0x17;
  if (trunking_format && h.sap == 0x3D) {
    h.collected = p25_MbtAddBlock(h.bytes, 1) != 0;
    if (h.collected) {
      RequestNext(P25_BLOCK_UDATA, 1);
    } else {
      p25_RxStart();
    }
    return;
  }
  if (!(trunking_format && h.sap == 0x3F) && h.format != 0x17) Report(P25_UP_LC, 0);
  ToPacketData(true);
}

void DataBlock() {
  cp_SharedStateModify()->CallType = 6;
  if (!g.header.collected) {
    ToPacketData(false);
    return;
  }
  if (p25_MbtAddBlock(g.block.bytes, 0) != 0) {
    RequestNext(P25_BLOCK_UDATA, 1);
  } else {
    g.header.collected = false;
    p25_RxStart();
  }
}

void Data(uint16_t block_type) {
  PathRequest(PATH_LINK_HOLD_OFF);
  if (block_type == P25_BLOCK_DATA_HDR) {
    DataHeaderBlock();
  } else {
    DataBlock();
  }
}

/// Block received ///

void BlockReceived() {
  const uint16_t type = g.block.block_type;
  switch (g.block.kind) {
    case kDecodeFail:
      p25_LogDecodeFail(g.duid);
      ControlMessage(0);
      FrameNote(g.duid, nullptr);
      p25_RxStart();
      return;
    case kNoData:
      ControlMessage(0);
      p25_RxStart();
      return;
    default:
      break;
  }
  p25_LinkLogBlock(type, g.block.bytes);
  FrameNote(g.duid, g.block.bytes);
  if (type != P25_BLOCK_LDU1 && type != P25_BLOCK_LDU2) g.prev_tsbk_opcode = 64;
  if (type <= P25_BLOCK_TDULC) {
    Voice(type);
  } else if (type <= P25_BLOCK_UDATA) {
    Data(type);
  } else if (type == P25_BLOCK_TSBK) {
    Tsbk();
  } else {
    if (type == P25_BLOCK_NOTE) PathRequest(PATH_LINK_HOLD_OFF);
    p25_RxStart();
  }
  // A frame runs the call-start retries waiting for a channel.
  trk_RunPairB();
}

// The receive start takes the link parameter record's alternative word
// while trunking registers on an idle or locked control channel.
bool AltParameter() {
  const uint32_t op = trk_GetTrunkingOperation();
  return trk_RegistrationState() == 1 && (op == TRK_OP_IDLE || op == TRK_OP_LOCKED);
}

}  // namespace

/// Public ///

void p25_RxStart() {
  const uint16_t* words = trk_LinkParameterRecord();
  const uint16_t parameter = TrunkedMode() && AltParameter() ? words[5] : words[0];
  PutBe16(g.start_req, kHandle);
  PutBe16(g.start_req + 2, parameter);
  PutBe16(g.start_req + 4, g.route);
  g.start_req[6] = TrunkedMode() ? 1 : 0;
  g.start_req[7] = 0;
  Send(kEvStart);
}

void p25_RxCancel() { Send(kEvStop); }

void p25_RxRequestBlock(uint16_t block_type, uint32_t deliver) {
  PutBe16(g.block_req, kHandle);
  PutBe16(g.block_req + 2, block_type);
  PutBe16(g.block_req + 4, deliver != 0 ? 0 : 1);
  PutBe16(g.block_req + 6, 1);
  PutBe16(g.block_req + 8, g.route);
  g.block.block_type = block_type;
  Send(kEvBlockRequest);
}

void p25_RxSetRoute(uint8_t route) { g.route = route; }
uint16_t p25_RxGetLowSpeedData() { return g.low_speed_data; }

void p25_RxStartConfirm(const uint8_t* record) {
  const uint16_t handle = Be16(record);
  const uint16_t result = Be16(record + 2);
  p25_LogRxHandshake(P25_LOG_RX_START_CNF, result, 0);
  if (result == 0) {
    const uint16_t expected = Be16(g.start_req);
    if (handle != expected) p25_LogRxHandshake(P25_LOG_RX_START_MISMATCH, expected, handle);
    g.frame_word = Be16(record + 4);
    g.duid = Be16(record + 6);
    Send(kEvStartConfirmed);
  } else if (result != 3 && result != 5) {
    Send(kEvError);
  }
}

void p25_RxBlockConfirm(const uint8_t* record) {
  const uint16_t result = Be16(record);
  p25_LogRxHandshake(P25_LOG_RX_BLOCK_CNF, result, 0);
  std::memcpy(g.block.bytes, record + 2, kBlockBytes);
  switch (result) {
    case 0:
      g.block.kind = kDecoded;
      Send(kEvBlockConfirmed);
      break;
    case 12:
      g.block.kind = kNoData;
      Send(kEvBlockConfirmed);
      break;
    case 13:
      g.block.kind = kDecodeFail;
      Send(kEvBlockConfirmed);
      break;
    case 3:
      log_Error(P25_RX_LOG_BLOCK_RESULT3, HAL_HERE(), result, p25_RxStateGet());
      break;
    case 5:
      break;
    default:
      Send(kEvError);
      break;
  }
}

void p25_RxStopped(const uint8_t*) { Send(kEvStopped); }

const void* p25_LinkReportRecord(uint32_t datum) {
  if (datum == 0) return nullptr;
  const ReportSlot& slot = g.reports[datum % kReportSlots];
  return slot.number == datum ? slot.record : nullptr;
}

void p25_LinkReportWithRecord(uint32_t kind, const void* record) { p25_LinkReportWithRecordFrom(1, kind, record); }

void p25_LinkReportWithRecordFrom(uint32_t context, uint32_t kind, const void* record) {
  if (++g.report_number == 0) g.report_number = 1;
  const uint32_t number = g.report_number;
  ReportSlot& slot = g.reports[number % kReportSlots];
  slot = {number, record};
  cp_OnChannelModeEvent(context, kind, number);
  if (slot.number == number) slot = {};
}

P25RxState p25_RxStateGet() {
  if (g.state == Starting) return P25_RX_STARTING;
  if (g.state == Started) return P25_RX_STARTED;
  if (g.state == BlockWait) return P25_RX_BLOCK_WAIT;
  if (g.state == Cancelling) return P25_RX_CANCELLING;
  if (g.state == CancelRestart) return P25_RX_CANCEL_RESTART;
  return P25_RX_IDLE;
}

P25RxView p25_RxView() {
  P25RxView v = g.view;
  v.state = p25_RxStateGet();
  v.duid = g.duid;
  v.prev_duid = g.prev_duid;
  v.route = g.route;
  v.hunt_frames = g.hunt_frames;
  v.collecting = g.header.collected;
  v.prev_tsbk_opcode = g.prev_tsbk_opcode;
  return v;
}

void p25_RxViewClearPaths() { g.view.path_request_count = 0; }

void p25_RxPowerUp() { g = State{}; }
void p25_RxTestReset() { p25_RxPowerUp(); }

void p25_RxTestSetState(P25RxState state, uint32_t cancel_reason) {
  constexpr Handler kHandlers[] = {Idle, Starting, Started, BlockWait, Cancelling, CancelRestart};
  static_assert(sizeof kHandlers / sizeof kHandlers[0] == P25_RX_CANCEL_RESTART + 1, "one handler per state");
  g.state = kHandlers[state];
  g.cancel_reason = cancel_reason;
}
