// A programming server behind a fake of the UDP bearer's socket calls: it
// records what the radio creates, binds, closes and sends (with the virtual
// time), answers creations, binds and sends as the socket layer would (on
// the CP task, unless told not to), answers REGISTER_COMMAND when asked, and
// delivers its own datagrams into the radio as received UDP datagrams in
// real packet buffers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "core/crc.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/task.h"
#include "drivers/upcalls.h"
#include "otap/udp_bearer_test_hooks.h"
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
                              uint8_t exponent = 0, uint8_t ns = 1, bool r = false) {
  OtapBytes b = {static_cast<uint8_t>(0x80 | type), static_cast<uint8_t>(checksum << 5 | exponent << 1 | (r ? 1 : 0)),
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

// The sender's side of a transfer: PUT_FILE_COMMAND with the block size,
// the 20-bit block count, the manifest flag, the time exponent (window
// 2^e - 1 s), R and Ns; always with its CRC-16 trailer.
struct OtapOfferPlan {
  uint32_t t;
  uint32_t sufi;
  bool manifest;
  uint16_t block_size;
  uint32_t blocks;
  uint8_t exponent = 0;
};
inline OtapBytes OtapOffer(const OtapOfferPlan& o, bool r, uint8_t ns) {
  const uint32_t n = o.blocks;
  return OtapDatagram(5, o.t, 1,
                      {static_cast<uint8_t>(o.sufi >> 24), static_cast<uint8_t>(o.sufi >> 16),
                       static_cast<uint8_t>(o.sufi >> 8), static_cast<uint8_t>(o.sufi),
                       static_cast<uint8_t>((o.manifest ? 0x80 : 0) | (o.block_size >> 4)),
                       static_cast<uint8_t>((o.block_size & 0xF) << 4 | (n >> 16 & 0xF)), static_cast<uint8_t>(n >> 8),
                       static_cast<uint8_t>(n)},
                      o.exponent, ns, r);
}
// GET_FILE_COMMAND for sufi (the payload's two bytes after the SUFI zero).
inline OtapBytes OtapGetFile(uint32_t t, uint32_t sufi) {
  return OtapDatagram(4, t, 0,
                      {static_cast<uint8_t>(sufi >> 24), static_cast<uint8_t>(sufi >> 16),
                       static_cast<uint8_t>(sufi >> 8), static_cast<uint8_t>(sufi), 0, 0});
}
// A data PDU: block k of sufi carrying bytes.
inline OtapBytes OtapDataPdu(uint32_t k, uint32_t sufi, const uint8_t* bytes, size_t n) {
  OtapBytes b = {static_cast<uint8_t>(k >> 16 & 0xF), static_cast<uint8_t>(k >> 8), static_cast<uint8_t>(k),
                 static_cast<uint8_t>(sufi >> 24), static_cast<uint8_t>(sufi >> 16), static_cast<uint8_t>(sufi >> 8),
                 static_cast<uint8_t>(sufi)};
  b.insert(b.end(), bytes, bytes + n);
  return b;
}
// Block k of a file cut into blocks of block_size (the last may be short).
inline OtapBytes OtapFileBlock(const OtapBytes& file, uint32_t sufi, uint16_t block_size, uint32_t k) {
  const size_t from = static_cast<size_t>(k) * block_size;
  const size_t n = file.size() - from < block_size ? file.size() - from : block_size;
  return OtapDataPdu(k, sufi, file.data() + from, n);
}
// Control PDUs: done and abort carry the reporter's address (and a reason);
// a hole list its {first, last} entries of 20 bits each.
inline OtapBytes OtapControlPdu(uint8_t type, uint32_t sufi) {
  return {static_cast<uint8_t>(0x10 | type), static_cast<uint8_t>(sufi >> 24), static_cast<uint8_t>(sufi >> 16),
          static_cast<uint8_t>(sufi >> 8), static_cast<uint8_t>(sufi)};
}
inline OtapBytes OtapDonePdu(uint32_t sufi, uint32_t address) {
  OtapBytes b = OtapControlPdu(2, sufi);
  b.insert(b.end(), {static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)});
  return b;
}
inline OtapBytes OtapAbortPdu(uint32_t sufi, uint32_t address, uint8_t reason) {
  OtapBytes b = OtapDonePdu(sufi, address);
  b[0] = 0x13;
  b.push_back(reason);
  return b;
}
inline OtapBytes OtapHoleListPdu(uint32_t sufi, const std::vector<std::pair<uint32_t, uint32_t>>& holes) {
  OtapBytes b = OtapControlPdu(1, sufi);
  for (const auto& [first, last] : holes) {
    b.insert(b.end(), {static_cast<uint8_t>(first >> 12), static_cast<uint8_t>(first >> 4),
                       static_cast<uint8_t>((first & 0xF) << 4 | (last >> 16 & 0xF)), static_cast<uint8_t>(last >> 8),
                       static_cast<uint8_t>(last)});
  }
  return b;
}
// The entries of a hole list the radio sent.
inline std::vector<std::pair<uint32_t, uint32_t>> OtapHolesOf(const OtapBytes& b) {
  std::vector<std::pair<uint32_t, uint32_t>> holes;
  for (size_t i = 5; i + 5 <= b.size(); i += 5) {
    const uint64_t v = static_cast<uint64_t>(b[i]) << 32 | static_cast<uint64_t>(b[i + 1]) << 24 |
                       static_cast<uint64_t>(b[i + 2]) << 16 | static_cast<uint64_t>(b[i + 3]) << 8 | b[i + 4];
    holes.emplace_back(static_cast<uint32_t>(v >> 20), static_cast<uint32_t>(v & 0xFFFFF));
  }
  return holes;
}

// Which blocks a sender leaves out: every k-th, a set, or a percentage
// drawn from a seeded generator (the same blocks for the same seed).
struct OtapDrop {
  uint32_t every = 0;
  std::vector<uint32_t> blocks;
  uint32_t percent = 0;
  uint32_t seed = 1;
  bool Dropped(uint32_t k) const {
    if (every != 0 && k % every == 0) return true;
    for (uint32_t b : blocks)
      if (b == k) return true;
    if (percent == 0) return false;
    uint32_t x = seed ^ (k * 0x9E3779B9u);
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    return x % 100 < percent;
  }
};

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

  // Broadcasts the blocks of file the drop pattern keeps, one every gap_ms
  // of virtual time (slow enough that the radio's write queue never fills).
  void SendBlocks(const OtapBytes& file, uint32_t sufi, uint16_t block_size, const OtapDrop& drop = {},
                  uint32_t from = 0, uint32_t to = 0xFFFFFFFFu, uint32_t gap_ms = 10) const {
    const uint32_t blocks = static_cast<uint32_t>((file.size() + block_size - 1) / block_size);
    for (uint32_t k = from; k < blocks && k < to; k++) {
      if (drop.Dropped(k)) continue;
      Deliver(OtapFileBlock(file, sufi, block_size, k));
      RunFor(gap_ms);
    }
  }
  // What the radio sent that starts with the byte (0x11 hole lists, 0x12
  // done, 0x13 abort, 0x85 PUT_FILE_COMMAND, 0x00..0x0F data).
  std::vector<OtapHeard> HeardOf(uint8_t first, uint8_t mask = 0xFF) const {
    std::vector<OtapHeard> out;
    for (const OtapHeard& h : heard)
      if (!h.bytes.empty() && (h.bytes[0] & mask) == first) out.push_back(h);
    return out;
  }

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
