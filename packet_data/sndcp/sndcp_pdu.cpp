#include "packet_data/sndcp/sndcp_pdu.h"

#include <cstring>

#include "core/byte_stream.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "cp/network/data_service.h"
#include "packet_data/sndcp/sndcp_contexts.h"
#include "packet_data/sndcp/sndcp_access.h"
#include "packet_data/sndcp/sndcp_procedures.h"
#include "packet_data/sndcp/sndcp_userdata.h"
#include "packet_data/sndcp/sndcp_state.h"
#include "packet_data/sndcp/sndcp_test_view.h"
#include "packet_data/sndcp/sndcp_trace.h"
#include "platform/hal/hal.h"

namespace {

SndcpRxCounts g_counts;

// Bounded field reads from the read position: a field that cannot be read in
// full logs (type, offset of the field) and marks the PDU not intact; the
// value read stays 0.
struct Reader {
  ByteStream* s;
  uint32_t type;
  uint32_t at = 0;  // octets of the PDU read so far
  bool intact = true;

  bool Bytes(uint8_t* dst, uint32_t n, bool optional = false) {
    const uint16_t got = n != 0 ? sys_StreamRead(s, dst, n) : 0;
    at += got;
    if (got == n) return true;
    if (!optional || got != 0) {
      log_Error(SNDCP_LOG_PDU_FIELD, HAL_HERE(), type, at);
      intact = false;
    }
    return false;
  }
  uint32_t Octet() {
    uint8_t b = 0;
    (void)Bytes(&b, 1);
    return b;
  }
  uint32_t Word(uint32_t n) {
    uint8_t b[4] = {};
    (void)Bytes(b, n);
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i) v = v << 8 | b[i];
    return v;
  }
  // A length-prefixed block; absent length octet is no fault when optional.
  // A stated length that runs past the PDU leaves no block.
  bool Block(uint8_t* len, uint8_t** block, bool optional) {
    uint8_t n = 0;
    if (!Bytes(&n, 1, optional)) return false;
    *len = n;
    if (n == 0) return true;
    auto* b = static_cast<uint8_t*>(sys_Malloc(n));
    if (!Bytes(b, n)) {
      sys_Free(b);
      *len = 0;
      return false;
    }
    *block = b;
    return true;
  }
};

void CompletionDone(uint32_t tag) {
  if (tag != 0) log_Error(SNDCP_LOG_COMPLETION_TAG, HAL_HERE(), tag, 0);
}
void DeactivationDone(void* cookie) {
  if (cookie != nullptr) log_Error(SNDCP_LOG_DEACTIVATION_COOKIE, HAL_HERE(), 1, 0);
}

ByteStream* OwnedStream(uint8_t* bytes, uint32_t n) { return sys_StreamNewReader(bytes, n, 0); }

void AcceptReceived(ByteStream* d) {
  ++g_counts.accept;
  SndcpAcceptPdu p{};
  const bool intact = sndcp_AcceptRead(d, &p);
  sndcp_TraceAccept(p);
  const uint16_t mtu = sndcp_MtuFromCode(p.MtuCode);
  const bool iphc_ok = p.IPHC == 0 || (p.IPHC & 1) != 0;
  if (!iphc_ok || p.UDPC != 0 || !intact) {
    if (!intact) ++g_counts.notIntact;
    log_Error(SNDCP_LOG_ACCEPT_UNUSABLE, HAL_HERE(), p.IPHC, p.UDPC);
    sys_Free(p.Apn);
    sys_Free(p.Pco);
    pd_DatagramRelease(d, 1);
    return;
  }
  uint32_t version = 0;
  const bool waiting = sndcp_ProcMatchAccept(p.NSAPI, &version) != 0;
  sndcp_StandbyTimerSet(p.StandbyCode);
  sndcp_ReadyTimerSet(p.ReadyCode);
  sndcp_AccessControlSet(0, CompletionDone, static_cast<uint16_t>(p.DAC));
  if (waiting) {
    const SndcpAcceptParams params{p.NAT, p.IpAddr, mtu,     (p.IPHC & 1) != 0 ? 1u : 0u, 0, p.PDUPM,
                                   p.ApnLen, p.Apn, p.PcoLen, p.Pco};
    sndcp_ProcAcceptApply(params);
  } else {
    sys_Free(p.Apn);
    sys_Free(p.Pco);
  }
  pd_DatagramRelease(d, 0);
}

void CommandReceived(ByteStream* d) {
  ++g_counts.command;
  // Fields not read stay 0: a command cut short still deactivates the NSAPI
  // read (0 when even that is missing), never an indeterminate one.
  SndcpActivationCmdPdu p{};
  if (!sndcp_ActivationCmdRead(d, &p)) ++g_counts.notIntact;
  sndcp_TraceActivationCmd(p);
  sndcp_DeactivationQueue(SndcpDeactivationBody{1, nullptr, p.NSAPI, DeactivationDone});
  sys_Free(p.Apn);
  pd_DatagramRelease(d, 1);
}

void DeactivationReceived(ByteStream* d) {
  ++g_counts.deactivation;
  SndcpDeactivationPdu p{};
  const bool intact = sndcp_DeactivationRead(d, &p);
  sndcp_TraceDeactivationReq(false, p);
  if (!intact) {
    ++g_counts.notIntact;
    log_Error(SNDCP_LOG_NOT_INTACT, HAL_HERE(), SNDCP_PDU_DEACTIVATION_REQ, 0);
    pd_DatagramRelease(d, 1);
    return;
  }
  if (p.Type == 0) {
    sndcp_ContextDestroyAll(1);
  } else {
    sndcp_ContextDestroyAndRelease(1, p.NSAPI);
  }
  pd_DatagramRelease(d, 0);
}

void RejectReceived(ByteStream* d) {
  ++g_counts.reject;
  SndcpRejectPdu p{};
  const bool intact = sndcp_RejectRead(d, &p);
  sndcp_TraceReject(p);
  if (!intact) {
    ++g_counts.notIntact;
    log_Error(SNDCP_LOG_NOT_INTACT, HAL_HERE(), SNDCP_PDU_ACTIVATION_REJECT, 0);
    pd_DatagramRelease(d, 1);
    return;
  }
  uint32_t version = 0;
  if (sndcp_ProcMatchAccept(p.NSAPI, &version) != 0) sndcp_ProcRejectApply(p.Reason);
  pd_DatagramRelease(d, 0);
}

}  // namespace

const char* sndcp_IphcText(uint32_t iphc) {
  if (iphc == 0) return "None";
  return (iphc & 1) != 0 ? "RFC1144" : nullptr;
}

ByteStream* sndcp_ActivationReqEncode(const SndcpActivationFields& f) {
  if (f.version != 1 && f.version != 2) SYS_FATAL(f.version, f.NSAPI);
  const bool v2 = f.version == 2;
  const uint32_t apn = v2 && f.Apn != nullptr ? f.ApnLen : 0;
  const uint32_t pco = v2 && f.Pco != nullptr ? f.PcoLen : 0;
  const uint32_t n = v2 ? 12 + apn + pco : 10;
  auto* b = static_cast<uint8_t*>(sys_Calloc(1, n));
  b[0] = static_cast<uint8_t>(SNDCP_PDU_ACTIVATION << 4 | (f.version & 0xF));
  b[1] = static_cast<uint8_t>((f.NSAPI & 0xF) << 4 | (f.NAT & 0xF));
  if (f.NAT == 0) {
    for (uint32_t i = 0; i < 4; ++i) b[2 + i] = static_cast<uint8_t>(f.IpAddr >> (24 - 8 * i));
  }
  b[6] = static_cast<uint8_t>((f.DSUT & 0xF) << 4 | (f.UDPC & 0xF));
  b[7] = static_cast<uint8_t>(f.IPHC);
  b[8] = static_cast<uint8_t>((f.TCPSS & 0xF) << 4 | (f.UDPSS & 0xF));
  b[9] = static_cast<uint8_t>(f.MDPCO);
  if (v2) {
    b[10] = static_cast<uint8_t>(apn);
    if (apn != 0) std::memcpy(b + 11, f.Apn, apn);
    b[11 + apn] = static_cast<uint8_t>(f.Pco != nullptr ? f.PcoLen : 0);
    if (pco != 0) std::memcpy(b + 12 + apn, f.Pco, pco);
  }
  return OwnedStream(b, n);
}

ByteStream* sndcp_DeactivationReqEncode(uint32_t nsapi, uint32_t type) {
  auto* b = static_cast<uint8_t*>(sys_Malloc(2));
  b[0] = static_cast<uint8_t>(SNDCP_PDU_DEACTIVATION_REQ << 4 | (nsapi & 0xF));
  b[1] = static_cast<uint8_t>(type);
  return OwnedStream(b, 2);
}

void sndcp_UserDataHeaderAdd(const SndcpUserDataHeader& h, ByteStream* stream) {
  auto* b = static_cast<uint8_t*>(sys_Malloc(SNDCP_USER_DATA_HEADER_OCTETS));
  const uint32_t type = h.unconfirmed != 0 ? SNDCP_PDU_UUSER_DATA : SNDCP_PDU_CUSER_DATA;
  const uint32_t pcomp = h.unconfirmed != 0 ? 0 : h.PComp;
  b[0] = static_cast<uint8_t>(type << 4 | (h.NSAPI & 0xF));
  b[1] = static_cast<uint8_t>((pcomp & 0xF) << 4 | (h.DComp & 0xF));
  sys_StreamPrepend(stream, b, SNDCP_USER_DATA_HEADER_OCTETS, 0);
}

void sndcp_UserDataHeaderStrip(ByteStream* stream) { sys_StreamDropFront(stream, SNDCP_USER_DATA_HEADER_OCTETS); }

uint16_t sndcp_MtuFromCode(uint32_t code) {
  if (code == 0 || code >= std::size(kSndcpMtuOctets)) {
    log_Error(SNDCP_LOG_MTU_CODE, HAL_HERE(), code, 0);
    return 0;
  }
  return kSndcpMtuOctets[code];
}

bool sndcp_AcceptRead(ByteStream* pdu, SndcpAcceptPdu* out) {
  Reader r{pdu, SNDCP_PDU_ACTIVATION};
  SndcpAcceptPdu p{};
  uint32_t o = r.Octet();
  p.NSAPI = o & 0xF;
  o = r.Octet();
  p.PDUPM = o >> 4;
  p.ReadyCode = o & 0xF;
  o = r.Octet();
  p.StandbyCode = o >> 4;
  p.NAT = o & 0xF;
  p.IpAddr = r.Word(4);
  p.IPHC = r.Octet();
  o = r.Octet();
  p.TCPSS = o >> 4;
  p.UDPSS = o & 0xF;
  o = r.Octet();
  p.MtuCode = o >> 4;
  p.UDPC = o & 0xF;
  p.MDPCO = r.Octet();
  p.DAC = r.Word(2);
  // The optional fields follow only a complete fixed part.
  if (r.intact && r.Block(&p.ApnLen, &p.Apn, true)) (void)r.Block(&p.PcoLen, &p.Pco, true);
  *out = p;
  return r.intact;
}

bool sndcp_ActivationCmdRead(ByteStream* pdu, SndcpActivationCmdPdu* out) {
  Reader r{pdu, SNDCP_PDU_ACTIVATION_CMD};
  SndcpActivationCmdPdu p{};
  p.Version = r.Octet() & 0xF;
  const uint32_t o = r.Octet();
  p.NSAPI = o >> 4;
  p.NAT = o & 0xF;
  (void)r.Block(&p.ApnLen, &p.Apn, false);
  p.IpAddr = r.Word(4);
  *out = p;
  return r.intact;
}

bool sndcp_RejectRead(ByteStream* pdu, SndcpRejectPdu* out) {
  Reader r{pdu, SNDCP_PDU_ACTIVATION_REJECT};
  out->NSAPI = r.Octet() & 0xF;
  out->Reason = r.Octet();
  return r.intact;
}

bool sndcp_DeactivationRead(ByteStream* pdu, SndcpDeactivationPdu* out) {
  Reader r{pdu, SNDCP_PDU_DEACTIVATION_REQ};
  out->NSAPI = r.Octet() & 0xF;
  out->Type = r.Octet();
  return r.intact;
}

void sndcp_PduReceive(ByteStream* datagram) {
  sndcp_ReadyTimerRefresh();
  uint8_t first = 0;
  if (datagram == nullptr || sys_StreamPeek(datagram, &first, 1, datagram->readPos) != 1) {
    ++g_counts.refused;
    log_Error(SNDCP_LOG_PDU_EMPTY, HAL_HERE(), 0, 0);
    if (datagram != nullptr) pd_DatagramRelease(datagram, 1);
    return;
  }
  switch (first >> 4) {
    case SNDCP_PDU_ACTIVATION:
      return AcceptReceived(datagram);
    case SNDCP_PDU_ACTIVATION_CMD:
      return CommandReceived(datagram);
    case SNDCP_PDU_DEACTIVATION_REQ:
      return DeactivationReceived(datagram);
    case SNDCP_PDU_ACTIVATION_REJECT:
      return RejectReceived(datagram);
    case SNDCP_PDU_UUSER_DATA:
    case SNDCP_PDU_CUSER_DATA:
      ++g_counts.userData;
      return sndcp_RxUserData(datagram, (first >> 4) == SNDCP_PDU_UUSER_DATA ? 1 : 0);
    default:
      ++g_counts.refused;
      log_Error(SNDCP_LOG_PDU_TYPE, HAL_HERE(), first, 0);
      pd_DatagramRelease(datagram, 1);
      return;
  }
}

void sndcp_PduReceiveHandler(ByteStream* datagram, uint32_t, uint32_t, uint32_t) { sndcp_PduReceive(datagram); }

SndcpRxCounts* sndcp_RxCounts() { return &g_counts; }
