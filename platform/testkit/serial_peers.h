// Test peers on the serial block model: the far ends of the radio's serial
// lines, written from the wire formats alone (their own CRCs and checksums),
// so a firmware table or encoder that is wrong shows up as a mismatch.
//
// Each peer sits on one controller of the serial block (board_SerialFeed to
// send to the radio, board_SerialTake to read what it sent). Peers act only
// when the test calls them: Pump() reads what the radio sent and answers as
// the peer is set up to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tk {

using Bytes = std::vector<uint8_t>;

// CRC-16/GSM: polynomial 0x1021, MSB first, preset 0, result inverted.
uint16_t PeerCrc16(const uint8_t* data, size_t n);

// The attached device of the framed serial link.
class LinkPeer {
 public:
  struct Frame {
    uint8_t control;  // sequence << 4 | kind
    Bytes payload;
    uint8_t seq() const { return control >> 4; }
    uint8_t kind() const { return control & 0xF; }
  };
  // A data frame's payload split by the channel's widths.
  struct Data {
    bool check_ok;
    uint32_t tag;
    Bytes user;
  };

  // Another line than the serial block model's controller (a command-line
  // peer on a TCP connection): `send` takes the bytes the peer writes,
  // `receive` gives the bytes the radio sent since its last call.
  struct Line {
    std::function<void(const Bytes&)> send;
    std::function<Bytes()> receive;
  };

  explicit LinkPeer(uint32_t controller) : controller_(controller) {}
  explicit LinkPeer(Line line) : line_(std::move(line)) {}

  // Whole frames: DE ED control length header-check payload.
  static Bytes Encode(uint8_t control, const Bytes& payload);
  // A data payload with a correct check (corrupt: the check is flipped).
  static Bytes DataPayload(uint32_t tag, const Bytes& user, uint8_t tag_width, uint8_t check_width,
                           bool corrupt = false);
  static Data Split(const Bytes& payload, uint8_t tag_width, uint8_t check_width);
  static uint8_t HeaderCheck(uint8_t control, uint8_t length);

  void SendRaw(const Bytes& bytes);
  void SendControl(uint8_t seq, uint8_t kind) { SendRaw(Encode(static_cast<uint8_t>(seq << 4 | kind), {})); }
  // A data frame on channel 0 (widths 2, 2) or 1 (1, 1) with the next own
  // sequence number (1, 2, ... 15, 0, ...), or with the one given.
  void SendData(uint8_t channel, uint32_t tag, const Bytes& user, std::optional<uint8_t> seq = std::nullopt);
  uint8_t last_sent_seq() const { return tx_seq_; }

  // Reads what the radio sent; every whole frame joins frames(). Answers:
  // data frames are acknowledged when ack_data, polls answered when
  // answer_polls, and a hello (channel 0, tag 1) answered with hello_answer
  // when it is set. Returns the frames read by this call.
  std::vector<Frame> Pump();
  std::vector<Frame>& frames() { return frames_; }
  // Bytes the radio sent that were not part of a whole frame (so far).
  size_t garbage() const { return garbage_; }

  bool ack_data = true;
  bool answer_polls = true;
  std::optional<Bytes> hello_answer;

 private:
  uint32_t controller_ = 0;
  Line line_;
  Bytes rx_;
  std::vector<Frame> frames_;
  size_t garbage_ = 0;
  uint8_t tx_seq_ = 0;
};

// A one-byte-protocol accessory: sends scripted bytes and can hold the
// radio's transmitter with XOFF (when the port uses XON/XOFF) or by
// dropping its RTS, which the board wires to the radio's CTS pin (when the
// port uses hardware flow control).
class AccessoryPeer {
 public:
  explicit AccessoryPeer(uint32_t controller) : controller_(controller) {}
  void Send(const Bytes& bytes);
  void HoldXoff(uint8_t xoff = 0x13) { Send({xoff}); }
  void ReleaseXon(uint8_t xon = 0x11) { Send({xon}); }
  void HoldCts(uint32_t pin);
  void ReleaseCts(uint32_t pin);
  // What the radio sent since the last call.
  Bytes Take();

 private:
  uint32_t controller_;
};

// The GPS receiver's side of UBX: splits what the radio sent into frames
// and checks each frame's checksum by its own computation.
class UbxChecker {
 public:
  struct Frame {
    uint8_t cls;
    uint8_t id;
    Bytes payload;
    bool checksum_ok;
    Bytes raw;  // the whole frame as sent
  };
  explicit UbxChecker(uint32_t controller) : controller_(controller) {}
  // Frames completed since the last call; bytes outside frames count as garbage.
  std::vector<Frame> Take();
  // The same for bytes already read from the controller (in).
  std::vector<Frame> Split(const Bytes& in);
  size_t garbage() const { return garbage_; }
  // The bytes outside frames, in order.
  const Bytes& garbage_bytes() const { return garbage_bytes_; }

 private:
  uint32_t controller_;
  Bytes rx_;
  size_t garbage_ = 0;
  Bytes garbage_bytes_;
};

}  // namespace tk
