#include "p25/packet_data/data_bridge.h"

#include <algorithm>
#include <cstring>

#include "calls/slots/request_messages.h"
#include "core/byte_stream.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/task.h"
#include "cp/network/data_service.h"
#include "cp/network/inband_modem.h"
#include "drivers/dev_object.h"
#include "location/loc_data_link.h"
#include "p25/packet_data/pd_transmit.h"
#include "p25/upcalls.h"
#include "pers/status/request_answers.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint32_t kMfid = 0;

struct Bridge {
  uint8_t active = 0;
  uint16_t sap = 0;
  uint32_t mode = PD_BRIDGE_MODE_UNCONFIRMED;
  uint32_t dest_llid = 0;
  // The endpoint the bridge registered itself: only that one is ever
  // removed, so a pair another service holds (SNDCP's SAP 0 when the
  // codeplug names it) stays registered.
  uint8_t registered = 0;
  uint16_t registered_sap = 0;
  uint8_t port = 0;            // requester code of the send message whose data are out
  uint8_t with_device = 0;     // the send takes the device's octets (not a whole frame)
  uint16_t* buffer = nullptr;  // the attached receive buffer
  uint16_t capacity = 0;       // words
  IoDevice* device = nullptr;
  ByteStream* sending = nullptr;  // the outstanding datagram
};

Bridge g;
constexpr uint16_t kBlockFrameFlag = 0x2000;  // the request's block word: a whole frame in its octets

void Event(uint16_t id) { sys_SendEvent(TASK_PERS, id, 0); }

// 0x0C09 / 0x0C0B to the request slot of the port byte.
void SendPort(uint16_t id) { pers_RequestAnswerSend(id, g.port, 0); }

// A send that cannot go out now (closed, or a datagram outstanding): 0x0C0A
// with value 0.
void Refuse(uint8_t port) {
  pers_RequestAnswerSend(PD_BRIDGE_MSG_REFUSED, port, 0);
  Event(PD_BRIDGE_EVT_SEND_ENDED);
}

void Unregister() {
  if (g.registered == 0) return;
  pd_ServiceUnregister(g.registered_sap, kMfid);
  g.registered = 0;
}

// One datagram of the message's count octets followed by the octets waiting
// in the device, sent as the outstanding one.
void SendDatagram(const uint8_t* octets, uint16_t count) {
  uint32_t waiting = g.device != nullptr && g.with_device != 0 ? io_DevGetRxCount(g.device) : 0;
  waiting = std::min<uint32_t>(waiting, STREAM_MAX_LENGTH - count);
  // One spare byte: an empty datagram still owns a block.
  auto* bytes = static_cast<uint8_t*>(sys_Malloc(count + waiting + 1));
  if (count != 0) std::memcpy(bytes, octets, count);
  const uint16_t got = waiting != 0 ? io_DevRead(g.device, bytes + count, static_cast<uint16_t>(waiting)) : 0;
  g.sending = sys_StreamNewReader(bytes, count + got, STREAM_SEGMENT_OWNED);
  // Sent for the pair the bridge holds, so the confirmation comes back here
  // even when the SAP was set anew since the open.
  loc_PostLinkRequest(g.registered_sap, kMfid, g.sending, g.mode, g.dest_llid, 0, 0);
}

}  // namespace

void pd_BridgeConfigure() {
  g.active = 0;
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(kInstance, PD_BRIDGE_FIELD_DELIVERY);
  const uint32_t selection = db_ReadField(nullptr, PD_BRIDGE_FIELD_DELIVERY, 0, 0, 16, 0, 0);
  if (selection > 1) SYS_FATAL(PD_BRIDGE_FIELD_DELIVERY, selection);
  g.mode = selection == 0 ? PD_BRIDGE_MODE_UNCONFIRMED : PD_BRIDGE_MODE_CONFIRMED;
  g.sap = static_cast<uint16_t>(db_ReadField(nullptr, PD_BRIDGE_FIELD_SAP, 0, 0, 16, 0, 0));
  g.dest_llid = db_ReadField(nullptr, PD_BRIDGE_FIELD_DESTINATION, 0, 0, 32, 0, 0);
}

void pd_BridgeSetDestination(uint32_t llid) { g.dest_llid = llid; }
void pd_BridgeSetMode(uint16_t mode) { g.mode = mode; }
void pd_BridgeSetSap(uint16_t sap) { g.sap = sap; }

void pd_BridgeSetDevice(TaskMessage* m) {
  const ModemAttachment b = cp_ModemAttachFromMessage(m);
  g.buffer = b.buffer;
  g.capacity = b.buffer != nullptr ? b.capacity : 0;
  g.device = b.device;
}

void pd_BridgeOpen(uint8_t on) {
  if (on != 0) {
    // The bridge's own earlier registration (open again without a close, or
    // on another SAP since) is replaced; another service's is left alone.
    Unregister();
    if (pd_ServiceRegister(g.sap, kMfid, TASK_CP, pd_BridgeConfirm, pd_BridgeReceive) != 0) {
      g.registered = 1;
      g.registered_sap = g.sap;
    } else {
      log_Error(PD_LOG_BRIDGE_REGISTER, HAL_HERE(), g.sap, 0);
    }
    Event(PD_BRIDGE_EVT_OPENED);
    g.active = 1;
  } else if (g.active != 0) {
    g.active = 0;
    Unregister();
    // The outstanding datagram's confirmation can no longer reach the bridge;
    // the link still holds it, so it is forgotten, not freed, or every later
    // send would be refused.
    g.sending = nullptr;
    Event(PD_BRIDGE_EVT_CLOSED);
  }
}

void pd_BridgeSend(TaskMessage* m) {
  ModemSendRequest r{};
  if (!cp_ModemSendRequestParse(m, &r)) {
    log_Error(PD_LOG_BRIDGE_DATAGRAM, HAL_HERE(), m != nullptr ? m->size : 0, 2);
    return;
  }
  const auto port = static_cast<uint8_t>(r.request_word >> 24);
  // Forming a second datagram would drop the outstanding one while the link
  // still holds it, and without its own endpoint the bridge would send for
  // another service's pair and never hear the confirmation: both refused as
  // when closed.
  if (g.active == 0 || g.registered == 0 || g.sending != nullptr) {
    Refuse(port);
    return;
  }
  g.port = port;
  // A request in block form carries a whole frame (a session slot's text or
  // status): the device's octets are another requester's (the serial
  // command port's next command), as the in-band modem reads them only for
  // a send without a frame.
  g.with_device = (r.block_word & kBlockFrameFlag) == 0 ? 1 : 0;
  SendDatagram(r.octets, r.octet_count);
  SendPort(PD_BRIDGE_MSG_SENT);
}

void pd_BridgeReceive(ByteStream* datagram, uint32_t, uint32_t, uint32_t) {
  if (g.active != 0) {
    const uint32_t room = 2u * g.capacity;  // octets
    uint32_t left = sys_StreamAvailable(datagram);
    if (room == 0 || g.device == nullptr) {
      log_Error(PD_LOG_BRIDGE_DATAGRAM, HAL_HERE(), left, 1);
    } else {
      // The buffer holds one chunk at a time: each is written before the
      // next is read, so a datagram of any length reaches the device whole.
      auto* chunk = reinterpret_cast<uint8_t*>(g.buffer);
      Event(PD_BRIDGE_EVT_RECEIVED);
      while (left != 0) {
        const uint16_t got = sys_StreamReadBytes(datagram, chunk, std::min(left, room));
        if (got == 0) break;
        (void)io_DevWrite(g.device, chunk, got);
        left -= std::min<uint32_t>(got, left);
      }
    }
  }
  pd_DatagramRelease(datagram, 0);
}

void pd_BridgeConfirm(ByteStream* datagram, uint32_t status) {
  if (datagram == nullptr || datagram != g.sending) {
    // Not ours to free, and the outstanding one is still in the link.
    log_Error(PD_LOG_BRIDGE_DATAGRAM, HAL_HERE(), status, 0);
    return;
  }
  sys_StreamFree(g.sending);
  g.sending = nullptr;
  const bool device = g.device != nullptr && g.with_device != 0;
  if (status == 0 && g.active != 0 && device && io_DevGetRxCount(g.device) != 0) {
    SendDatagram(nullptr, 0);
    return;
  }
  // A datagram the link did not deliver ends the send as not served: taken
  // as done, a lost message would be reported delivered.
  if (status == 0) {
    SendPort(PD_BRIDGE_MSG_DONE);
  } else {
    pers_RequestAnswerSend(PD_BRIDGE_MSG_FAILED, g.port, PD_BRIDGE_NOT_SERVED);
  }
  if (device) (void)io_DevDiscardRx(g.device);
  Event(PD_BRIDGE_EVT_SEND_ENDED);
}

namespace {

struct Withdrawal {
  uint8_t port;
  uint8_t again;  // a first miss: looked at once more after what was posted before
};

void Withdraw(const Withdrawal& w) {
  if (g.sending == nullptr || g.port != w.port) return;
  if (!loc_LinkWithdraw(g.sending) && !pd_TxWithdraw(g.sending)) {
    if (w.again == 0) sys_PostValue(TASK_CP, [](void* a) { Withdraw(sys_ValueOf<Withdrawal>(a)); }, Withdrawal{w.port, 1});
    return;
  }
  sys_StreamFree(g.sending);
  g.sending = nullptr;
  pers_RequestAnswerSend(PD_BRIDGE_MSG_WITHDRAWN, w.port, 0);
  Event(PD_BRIDGE_EVT_SEND_ENDED);
}

}  // namespace

void pd_BridgeWithdraw(uint8_t port) { Withdraw({port, 0}); }

void pd_BridgeWithdrawPost(uint8_t port) {
  sys_PostValue(TASK_CP, [](void* a) { pd_BridgeWithdraw(sys_ValueOf<uint8_t>(a)); }, port);
}

PdBridgeView pd_BridgeView() { return {g.active, g.registered, g.sap, g.mode, g.dest_llid, g.port, g.sending}; }

void pd_BridgeTestReset() {
  sys_StreamFree(g.sending);
  g = Bridge{};
}

void pd_BridgeTestPowerUp() { g = Bridge{}; }
