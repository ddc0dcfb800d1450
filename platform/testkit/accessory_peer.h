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

 private:
  void AnswerHellos();

  LinkPeer link_;
  std::vector<Message> messages_;
  bool answered_ = false;
};

}  // namespace tk
