// A programming server behind a fake of the UDP bearer's socket calls: it
// records what the radio creates, binds, closes and sends (with the virtual
// time), answers creations, binds and sends as the socket layer would (on
// the CP task, unless told not to), answers REGISTER_COMMAND when asked, and
// delivers its own datagrams into the radio as received UDP datagrams in
// real packet buffers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/crc.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/task.h"
#include "drivers/upcalls.h"
#include "otap/otap_test_hooks.h"
#include "packet_data/net/net_pbuf.h"
#include "platform/kernel/kernel.h"
#include "platform/testkit/machine.h"

namespace tk {

using OtapBytes = std::vector<uint8_t>;

struct OtapHeard {
  uint64_t ms;
  uint32_t address;
  uint16_t port;
  OtapBytes bytes;
};

// Datagram bytes: type, T, checksum kind (1 appends the CRC-16 trailer),
// time exponent, payload.
inline OtapBytes OtapDatagram(uint8_t type, uint32_t t, uint8_t checksum, const OtapBytes& payload,
                              uint8_t exponent = 0, uint8_t ns = 1) {
  OtapBytes b = {static_cast<uint8_t>(0x80 | type), static_cast<uint8_t>(checksum << 5 | exponent << 1),
                 static_cast<uint8_t>(ns & 0x3F), static_cast<uint8_t>(t >> 16), static_cast<uint8_t>(t >> 8),
                 static_cast<uint8_t>(t)};
  b.insert(b.end(), payload.begin(), payload.end());
  if (checksum == 1) {
    const uint16_t crc = sys_Crc16(b.data(), static_cast<uint32_t>(b.size()));
    b.push_back(static_cast<uint8_t>(crc >> 8));
    b.push_back(static_cast<uint8_t>(crc));
  }
  return b;
}
inline OtapBytes OtapRegisterResponse(uint32_t t, bool registered) {
  return OtapDatagram(2, t, 0, {static_cast<uint8_t>(registered ? 1 : 0)});
}
inline OtapBytes OtapSufiCommand(uint8_t type, uint32_t t, uint8_t checksum, uint32_t sufi, uint8_t argument,
                                 uint8_t exponent = 0) {
  return OtapDatagram(type, t, checksum,
                      {static_cast<uint8_t>(sufi >> 24), static_cast<uint8_t>(sufi >> 16),
                       static_cast<uint8_t>(sufi >> 8), static_cast<uint8_t>(sufi), argument},
                      exponent);
}
// PUT_FILE_COMMAND of sufi: manifest flag, block size 256, 4 blocks.
inline OtapBytes OtapPutFile(uint32_t t, uint32_t sufi, bool manifest, uint8_t checksum = 1) {
  return OtapDatagram(5, t, checksum,
                      {static_cast<uint8_t>(sufi >> 24), static_cast<uint8_t>(sufi >> 16),
                       static_cast<uint8_t>(sufi >> 8), static_cast<uint8_t>(sufi),
                       static_cast<uint8_t>((manifest ? 0x80 : 0) | (256 >> 4)), static_cast<uint8_t>((256 & 0xF) << 4),
                       0x00, 0x04});
}

class OtapServer {
 public:
  uint32_t address = 0x0AFE0002;  // profile address A (and B)
  uint16_t port = 49200;           // port A
  bool answer_sockets = true;      // report creations and binds
  bool answer_sends = true;        // report sends done
  bool answer_register = false;    // answer REGISTER_COMMAND with a registered response
  uint8_t socket = 4;
  uint16_t bound_port = 0;         // 0: the port asked for
  std::vector<NetCreateRequest> creates;
  std::vector<NetAddrRequest> binds;
  std::vector<uint8_t> closes;
  std::vector<OtapHeard> heard;

  OtapServer() { current_ = this; }
  // After the boot (whose power-up restores the real socket layer).
  void Install() { otap_UdpBearerTestNet(&kOps); }
  ~OtapServer() {
    otap_UdpBearerTestNet(nullptr);
    current_ = nullptr;
  }
  OtapServer(const OtapServer&) = delete;
  OtapServer& operator=(const OtapServer&) = delete;

  // Reports as the socket layer does, on the CP task.
  static void Created(uint8_t socket, uint8_t tag, uint32_t status) {
    sys_PostValue(TASK_CP, [](void* a) {
                    const auto e = sys_ValueOf<NetCreatedEvent>(a);
                    otap_UdpBearerCallbacks()->onCreated(&e);
                  },
                  NetCreatedEvent{socket, tag, status});
  }
  static void Bound(uint8_t socket, uint16_t port, uint32_t status) {
    sys_PostValue(TASK_CP, [](void* a) {
                    const auto e = sys_ValueOf<NetBoundEvent>(a);
                    otap_UdpBearerCallbacks()->onBound(&e);
                  },
                  NetBoundEvent{socket, port, status});
  }
  static void SentTo(uint8_t socket) {
    sys_PostValue(TASK_CP, [](void* a) {
                    const auto e = sys_ValueOf<NetStatusEvent>(a);
                    otap_UdpBearerCallbacks()->onSentTo(&e);
                  },
                  NetStatusEvent{socket, 0});
  }
  // A datagram from address:from_port arrives at the radio's socket.
  void Deliver(const OtapBytes& bytes, uint32_t from_address, uint16_t from_port) const {
    NetPbuf* p = net_PbufAlloc(static_cast<uint16_t>(bytes.size()));
    ASSERT_NE(p, nullptr);
    net_PbufCopyIn(p, bytes.data(), static_cast<uint16_t>(bytes.size()));
    sys_PostValue(TASK_CP, [](void* a) {
                    const auto e = sys_ValueOf<NetDatagramEvent>(a);
                    otap_UdpBearerCallbacks()->onReceived(&e);
                  },
                  NetDatagramEvent{socket, p, from_address, from_port});
  }
  void Deliver(const OtapBytes& bytes) const { Deliver(bytes, address, port); }

 private:
  static inline OtapServer* current_ = nullptr;

  static uint8_t Register(const NetClientCallbacks*) { return 5; }
  static void Create(const NetCreateRequest* r) {
    current_->creates.push_back(*r);
    if (current_->answer_sockets) Created(current_->socket, r->tag, 0);
  }
  static void Bind(const NetAddrRequest* r) {
    current_->binds.push_back(*r);
    if (current_->answer_sockets)
      Bound(r->socket, current_->bound_port != 0 ? current_->bound_port : r->port, 0);
  }
  static void SendTo(const NetSendToRequest* r) {
    uint16_t length = 0;
    uint8_t* copy = net_PbufToBuffer(r->pbuf, &length);
    OtapBytes bytes(copy, copy + length);
    sys_Free(copy);
    net_PbufFree(r->pbuf);
    current_->heard.push_back({kern_Now() / KERN_COUNTS_PER_MS, r->address, r->port, bytes});
    if (current_->answer_sends) SentTo(r->socket);
    if (current_->answer_register && bytes.size() >= 9 && bytes[0] == 0x81) {
      const uint32_t entity = static_cast<uint32_t>(bytes[6]) << 16 | bytes[7] << 8 | bytes[8];
      current_->Deliver(OtapRegisterResponse(entity, true));
    }
  }
  static void Close(uint8_t s) { current_->closes.push_back(s); }
  static constexpr OtapNetOps kOps = {Register, Create, Bind, SendTo, Close};
};

}  // namespace tk
