// The attached accessory of the framed serial link at the level of its typed
// messages, written from the accessory link's message table alone (its own
// table of types and lengths, its own message-set CRC): a firmware table
// that is wrong keeps the link from coming up or drops the messages.
//
// On top of tk::LinkPeer (the frames, acknowledgements and polls). Free of
// any test framework: the command-line accessory shares it.
//
// Message layer on data channel 0: tag 1 hello, 2 hello answer {u32 identity
// CRC, u32 message-set CRC, u8 flag, 3 zero bytes}, tag 4 + t message type t.
// With the flag byte 0 the radio compares the message-set CRC: CRC-32
// (polynomial 0x04C11DB7, MSB first, preset 0, final XOR 0xFFFFFFFF) over
// two zero bytes and then the big-endian u16 length of each type 1..25.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/testkit/serial_peers.h"

namespace tk {

constexpr uint8_t kAccessoryTypes = 26;
// Payload length of each message type, both ways (types 0 and 1 are the GPS
// sentence relay's: a 64-byte fragment and an empty stop).
extern const uint16_t kAccessoryTypeLengths[kAccessoryTypes];

uint32_t AccessoryMessageSetCrc();

class AccessoryLinkPeer {
 public:
  struct Message {
    uint8_t type;
    Bytes payload;
  };

  explicit AccessoryLinkPeer(uint32_t controller);
  // On another line (the command-line accessory's TCP connection).
  explicit AccessoryLinkPeer(LinkPeer::Line line);

  // Message type t with its payload; the payload is sent as given, so a
  // wrong length can be tried.
  void Send(uint8_t type, const Bytes& payload);
  // Starts the link: a poll, so the radio hears a frame.
  void Wake() { link_.SendControl(1, 5); }

  // Reads what the radio sent, answers its hello, and keeps each typed
  // message in messages(); returns the messages read by this call.
  std::vector<Message> Pump();
  std::vector<Message>& messages() { return messages_; }
  // The first kept message of the type, removed from messages().
  std::optional<Message> Take(uint8_t type);
  // Whether the first kept message of the type has this payload (the
  // message is removed either way).
  bool Expect(uint8_t type, const Bytes& payload);
  // The radio answered the peer's hello answer: the message layer is up.
  bool hello_answered() const { return answered_; }

  LinkPeer& link() { return link_; }
  // The peer's own hello (tag 1): the radio answers it in any started state
  // of its message layer, so a peer that comes to a link the radio still
  // holds up learns that the radio hears it.
  void SendHello() { link_.SendData(0, 1, {}); }

 private:
  void AnswerHellos();

  LinkPeer link_;
  std::vector<Message> messages_;
  bool answered_ = false;
};

// The accessory asking for the packet data connection (mode 2), on any
// clock the caller keeps (milliseconds):
// - it wakes the link and sends its hello, again every second until the
//   radio answers one;
// - once answered it sends its connection status (message 9: mode 2, state
//   4 idle, a reply requested) every 500 ms until the radio's status shows
//   the radio idle too, then its readiness (message 10 with 1);
// - a radio whose status shows a connection still held (5 ready or 6
//   linked, left from an accessory before this one) is restarted first
//   (message 7): the radio tears that connection down and goes idle;
// - once the radio has offered the connection (its message 10) it sends
//   ready (message 20); the radio's status with state 6 ends it: linked.
// Lines for the user: "peer: link up", "peer: radio state <state>" on each
// change, "peer: restart" for each restart sent, "peer: linked".
class AccessoryConnector {
 public:
  explicit AccessoryConnector(AccessoryLinkPeer& peer) : peer_(peer) {}

  // Reads what the radio sent and acts at time now_ms (the first call
  // wakes the link); true once linked.
  bool Advance(uint64_t now_ms);
  bool link_up() const { return up_; }
  bool linked() const { return phase_ == Phase::kLinked; }
  // The lines said since the last call.
  std::vector<std::string> TakeSaid();

 private:
  enum class Phase { kWaitIdle, kWaitOffer, kWaitLinked, kLinked };

  void OnStatus(const Bytes& payload, uint64_t now_ms);

  AccessoryLinkPeer& peer_;
  Phase phase_ = Phase::kWaitIdle;
  bool woken_ = false;
  bool up_ = false;
  uint64_t next_hello_ = 0;
  uint64_t next_status_ = 0;
  uint64_t next_restart_ = 0;
  uint32_t shown_ = ~0u;  // the radio state said last
  std::vector<std::string> said_;
};

}  // namespace tk
