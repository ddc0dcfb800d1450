#include "platform/board/sndcp_fne_model.h"

#include <utility>

namespace sndcpfne {

namespace {

// Bounded reads: a missing octet reads 0 and clears ok.
struct In {
  const Bytes& b;
  size_t at = 0;
  bool ok = true;
  uint8_t Octet() {
    if (at >= b.size()) {
      ok = false;
      return 0;
    }
    return b[at++];
  }
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Octet();
    return v;
  }
  Bytes Block() {
    const uint8_t n = Octet();
    Bytes out;
    for (uint8_t i = 0; i < n && ok; ++i) out.push_back(Octet());
    return out;
  }
};

void PutWord(Bytes* b, uint32_t v) {
  for (int i = 3; i >= 0; --i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint8_t Pair(uint32_t high, uint32_t low) { return static_cast<uint8_t>((high & 0xF) << 4 | (low & 0xF)); }

const char* const kNames[] = {"ActivationReq", "ActivationCmd", "DeactivationReq", "ActivationReject",
                              "UUserData",     "CUserData"};

}  // namespace

Received Decode(const Bytes& pdu) {
  Received r;
  In in{pdu};
  const uint8_t o0 = in.Octet();
  r.type = o0 >> 4;
  switch (r.type) {
    case kActivation: {
      r.version = o0 & 0xF;
      const uint8_t o1 = in.Octet();
      r.nsapi = o1 >> 4;
      r.nat = o1 & 0xF;
      r.ip = in.Word();
      const uint8_t o6 = in.Octet();
      r.dsut = o6 >> 4;
      r.udpc = o6 & 0xF;
      r.iphc = in.Octet();
      const uint8_t o8 = in.Octet();
      r.tcpss = o8 >> 4;
      r.udpss = o8 & 0xF;
      r.mdpco = in.Octet();
      if (r.version == 2) {
        r.apn = in.Block();
        r.pco = in.Block();
      }
      break;
    }
    case kDeactivation:
      r.nsapi = o0 & 0xF;
      r.deactivationType = in.Octet();
      break;
    case kUUserData:
    case kCUserData: {
      r.nsapi = o0 & 0xF;
      const uint8_t o1 = in.Octet();
      r.pcomp = o1 >> 4;
      r.dcomp = o1 & 0xF;
      r.packet.assign(pdu.begin() + static_cast<long>(in.at), pdu.end());
      break;
    }
    default: in.ok = false; break;  // nothing else goes from a radio to the FNE
  }
  r.ok = in.ok;
  return r;
}

Bytes Accept(const AcceptFields& f) {
  Bytes b = {Pair(kActivation, f.nsapi), Pair(f.pdupm, f.readyCode), Pair(f.standbyCode, f.nat)};
  PutWord(&b, f.ip);
  b.push_back(f.iphc);
  b.push_back(Pair(f.tcpss, f.udpss));
  b.push_back(Pair(f.mtuCode, f.udpc));
  b.push_back(f.mdpco);
  b.push_back(static_cast<uint8_t>(f.dac >> 8));
  b.push_back(static_cast<uint8_t>(f.dac));
  if (f.withApn) {
    b.push_back(static_cast<uint8_t>(f.apn.size()));
    b.insert(b.end(), f.apn.begin(), f.apn.end());
    b.push_back(static_cast<uint8_t>(f.pco.size()));
    b.insert(b.end(), f.pco.begin(), f.pco.end());
  }
  return b;
}

Bytes Reject(uint8_t nsapi, uint8_t reason) { return {Pair(kReject, nsapi), reason}; }

Bytes Command(uint8_t version, uint8_t nsapi, uint8_t nat, const Bytes& apn, uint32_t ip) {
  // Reserved first and appended: GCC's bounds check misreads an insert into
  // a vector built from an initializer list.
  Bytes b;
  b.reserve(3 + apn.size() + 4);
  b.push_back(Pair(kCommand, version));
  b.push_back(Pair(nsapi, nat));
  b.push_back(static_cast<uint8_t>(apn.size()));
  b.insert(b.end(), apn.begin(), apn.end());
  PutWord(&b, ip);
  return b;
}

Bytes Deactivation(uint8_t nsapi, uint8_t type) { return {Pair(kDeactivation, nsapi), type}; }

Bytes UserData(bool confirmed, uint8_t nsapi, uint8_t pcomp, uint8_t dcomp, const Bytes& packet) {
  Bytes b;
  b.reserve(2 + packet.size());
  b.push_back(Pair(confirmed ? kCUserData : kUUserData, nsapi));
  b.push_back(Pair(pcomp, dcomp));
  b.insert(b.end(), packet.begin(), packet.end());
  return b;
}

void Responder::Reset(const Script& script) {
  script_ = script;
  next_ = script.pool;
  addresses_.clear();
  nsapi_ = 1;
  log_.clear();
}

std::vector<Answer> Responder::Receive(uint32_t unit, uint8_t sap, bool confirmed, const Bytes& pdu) {
  const Received r = Decode(pdu);
  const uint8_t t = pdu.empty() ? 0xFF : static_cast<uint8_t>(pdu[0] >> 4);
  log_.push_back({sap, confirmed, pdu, t < 6 ? kNames[t] : "unknown"});
  std::vector<Answer> out;
  if (!r.ok) return out;
  if (r.type == kActivation) {
    switch (script_.onActivation) {
      case OnActivation::kAccept: {
        AcceptFields f = script_.accept;
        f.nsapi = r.nsapi;
        auto given = addresses_.find(unit);
        if (given == addresses_.end()) given = addresses_.emplace(unit, next_++).first;
        f.ip = given->second;
        nsapi_ = r.nsapi;
        out.push_back({6, true, Accept(f)});
        break;
      }
      case OnActivation::kReject: out.push_back({6, true, Reject(r.nsapi, script_.rejectReason)}); break;
      case OnActivation::kCommand: out.push_back({0, true, Command(2, r.nsapi, 1, {}, 0)}); break;
      case OnActivation::kDeactivate: out.push_back({6, true, Deactivation(r.nsapi, 1)}); break;
      case OnActivation::kSilence: break;
    }
  } else if (r.type != kUUserData && r.type != kCUserData) {
    return out;
  } else if (std::vector<Bytes> answers; script_.host && script_.host(r.packet, &answers)) {
    for (const Bytes& a : answers) out.push_back({0, false, UserData(false, r.nsapi, 0, 0, a)});
  } else if (script_.echo && r.packet.size() >= 20 && (r.packet[0] >> 4) == 4) {
    // The addresses swapped: octets 12..15 (source) with 16..19 (destination).
    Bytes echo = r.packet;
    for (int i = 0; i < 4; ++i) std::swap(echo[12 + i], echo[16 + i]);
    out.push_back({0, r.type == kCUserData, UserData(r.type == kCUserData, r.nsapi, 0, 0, echo)});
  }
  return out;
}

void Link::Reset(const Script& script) {
  responder_.Reset(script);
  ns_ = 0;
}

DspP25RxFrame Link::Send(uint8_t sap, bool confirmed, const Bytes& pdu) {
  pdmodel::PdPeerPacket p;
  p.kind = confirmed ? pdmodel::PdPeerPacket::kConfirmed : pdmodel::PdPeerPacket::kUnconfirmed;
  p.sap = sap;
  p.llid = unit_;
  if (confirmed) p.ns = ns_++ & 7;
  p.payload = pdu;
  return pdmodel::PdPeerRxFrame(pdmodel::PdPeerBuild(p));
}

DspP25RxFrame Link::SendPacket(const Bytes& packet) {
  return Send(0, false, UserData(false, responder_.Nsapi(), 0, 0, packet));
}

std::vector<DspP25RxFrame> Link::Take(const pdmodel::PdPeerFrame& packet) {
  std::vector<DspP25RxFrame> out;
  const pdmodel::PdPeerDecoded d = pdmodel::PdPeerDecode(packet);
  if (!d.header_crc_ok || d.packet.kind == pdmodel::PdPeerPacket::kResponse) return out;
  unit_ = d.packet.llid;
  if (d.packet.kind == pdmodel::PdPeerPacket::kConfirmed) {
    if (!d.blocks_crc_ok || !d.packet_crc_ok) return out;
    out.push_back(pdmodel::PdPeerRxFrame(pdmodel::PdPeerAnswer(d, 0x08)));
  }
  if (d.packet.sap != 6 && d.packet.sap != 0) return out;
  for (const Answer& a : responder_.Receive(unit_, d.packet.sap, packet.confirmed, d.packet.payload))
    out.push_back(Send(a.sap, a.confirmed, a.pdu));
  return out;
}

}  // namespace sndcpfne
