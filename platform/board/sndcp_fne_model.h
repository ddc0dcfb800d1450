// A model of the fixed network equipment's SNDCP side, written from the
// SNDCP PDU layouts alone (it includes nothing of the firmware): the one
// SNDCP encoder and decoder of the device models, and a scripted responder
// that answers the PDUs a radio sends on SAP 6 (control) and SAP 0 (user
// data).
//
// Layouts (octet 0 of every PDU: type in bits 7..4; numbers big-endian; an
// octet with two fields carries the first in bits 7..4):
//   ActivationReq    0 type 0 | version; 1 NSAPI | NAT; 2..5 IPv4; 6 DSUT |
//                    UDPC; 7 IPHC; 8 TCPSS | UDPSS; 9 MDPCO; version 2 adds
//                    10 APN length n, APN, PCO length m, PCO.
//   ActivationAccept 0 type 0 | NSAPI; 1 PDUPM | Ready code; 2 Standby code |
//                    NAT; 3..6 IPv4; 7 IPHC; 8 TCPSS | UDPSS; 9 MTU code |
//                    UDPC; 10 MDPCO; 11..12 DAC; then optional APN length,
//                    APN, PCO length, PCO.
//   ActivationCmd    0 type 1 | version; 1 NSAPI | NAT; 2 APN length n; APN;
//                    then the IPv4 address.
//   DeactivationReq  0 type 2 | NSAPI; 1 type (0 all, 1 this context).
//   ActivationReject 0 type 3 | NSAPI; 1 reason.
//   UUserData 4, CUserData 5: 0 type | NSAPI; 1 PComp | DComp; the packet.
// Example: the accept 01 26 41 0A 01 02 03 00 00 40 02 00 00 gives NSAPI 1
// PDUPM 2, Ready code 6, Standby code 4, NAT 1, 10.1.2.3, MTU code 4, MDPCO 2.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/board/dsp_p25_rx_model.h"
#include "platform/board/pd_packet_model.h"

namespace sndcpfne {

using Bytes = std::vector<uint8_t>;

enum Type : uint8_t {
  kActivation = 0,  // ActivationReq in, ActivationAccept out
  kCommand = 1,
  kDeactivation = 2,
  kReject = 3,
  kUUserData = 4,
  kCUserData = 5,
};

// A PDU the radio sent, as read (fields not in the type stay 0).
struct Received {
  bool ok = false;  // every field present
  uint8_t type = 0;
  uint8_t version = 0, nsapi = 0, nat = 0;
  uint32_t ip = 0;
  uint8_t dsut = 0, udpc = 0, iphc = 0, tcpss = 0, udpss = 0, mdpco = 0;
  Bytes apn, pco;
  uint8_t deactivationType = 0;
  uint8_t pcomp = 0, dcomp = 0;
  Bytes packet;  // user data
};
Received Decode(const Bytes& pdu);

struct AcceptFields {
  uint8_t nsapi = 1, pdupm = 2, readyCode = 6, standbyCode = 4, nat = 1;
  uint32_t ip = 0x0A010203;
  uint8_t iphc = 0, tcpss = 0, udpss = 0, mtuCode = 4, udpc = 0, mdpco = 0;
  uint16_t dac = 0;
  bool withApn = false;  // the optional fields (APN, then PCO) present
  Bytes apn, pco;
};
Bytes Accept(const AcceptFields& f);
Bytes Reject(uint8_t nsapi, uint8_t reason);
Bytes Command(uint8_t version, uint8_t nsapi, uint8_t nat, const Bytes& apn, uint32_t ip);
Bytes Deactivation(uint8_t nsapi, uint8_t type);
Bytes UserData(bool confirmed, uint8_t nsapi, uint8_t pcomp, uint8_t dcomp, const Bytes& packet);

// What the responder does with an ActivationReq.
enum class OnActivation : uint8_t { kAccept, kReject, kSilence, kCommand, kDeactivate };

// A host behind the FNE: given each IPv4 packet of the radio's user data,
// true when the packet was for it (answers: whole IPv4 packets for the
// radio, each sent as unconfirmed user data on the packet's NSAPI); false
// leaves the packet to the echo.
using Host = std::function<bool(const Bytes& packet, std::vector<Bytes>* answers)>;

struct Script {
  OnActivation onActivation = OnActivation::kAccept;
  // The first address handed out; each new unit takes the next, and a unit
  // gets its own address again on every activation (keyed by the link
  // address it sends from), as a server that knows the radio by it expects.
  uint32_t pool = 0x0A010203;
  AcceptFields accept;         // nsapi and ip are the request's and the pool's
  uint8_t rejectReason = 0;
  bool echo = true;  // user data: IPv4 packets back with the addresses swapped
  Host host;         // none: every packet goes to the echo
};

// One PDU to send to the radio.
struct Answer {
  uint8_t sap;
  bool confirmed;  // sent as a confirmed packet (control PDUs, CUserData)
  Bytes pdu;
};

// One PDU the responder received, with its SAP and bytes.
struct LogEntry {
  uint8_t sap;
  bool confirmed;  // it came as a confirmed packet
  Bytes pdu;
  std::string what;  // "ActivationReq", "DeactivationReq", "CUserData", ...
};

class Responder {
 public:
  void Reset(const Script& script);
  // A PDU from the radio's unit (its link address): logged, and the
  // answers it calls for.
  std::vector<Answer> Receive(uint32_t unit, uint8_t sap, bool confirmed, const Bytes& pdu);
  const std::vector<LogEntry>& Log() const { return log_; }
  // The NSAPI of the last context accepted (1 before any).
  uint8_t Nsapi() const { return nsapi_; }

 private:
  Script script_;
  uint32_t next_ = 0;
  std::map<uint32_t, uint32_t> addresses_;  // unit -> the address it was given
  uint8_t nsapi_ = 1;
  std::vector<LogEntry> log_;
};

// The responder on the air: takes the packets a radio transmitted, answers
// the confirmed ones (ACK; none when a CRC fails, so the radio sends again),
// hands the SNDCP PDUs on SAP 6 and SAP 0 to the responder and returns its
// answers as PDU frames for the DSP model's receive script, addressed to the
// radio (learnt from its packets), the confirmed ones numbered in turn.
class Link {
 public:
  void Reset(const Script& script);
  // One whole packet the radio sent; the frames that answer it.
  std::vector<DspP25RxFrame> Take(const pdmodel::PdPeerFrame& packet);
  // A PDU of the FNE's own to the radio.
  DspP25RxFrame Send(uint8_t sap, bool confirmed, const Bytes& pdu);
  // An IPv4 packet of a host's to the radio: unconfirmed user data on the
  // last accepted context's NSAPI.
  DspP25RxFrame SendPacket(const Bytes& packet);
  const std::vector<LogEntry>& Log() const { return responder_.Log(); }
  uint32_t Unit() const { return unit_; }

 private:
  Responder responder_;
  uint8_t ns_ = 0;
  uint32_t unit_ = 0;
};

}  // namespace sndcpfne
