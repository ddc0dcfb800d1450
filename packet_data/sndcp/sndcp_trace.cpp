#include "packet_data/sndcp/sndcp_trace.h"

#include <cstring>

#include "core/byte_stream.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "packet_data/sndcp/sndcp_state.h"
#include "packet_data/sndcp/sndcp_test_view.h"
#include "platform/hal/hal.h"

namespace {

SndcpTraceSinks* g_sinks;

// Line buffer sizes, octets (each holds every line its format can produce).
constexpr uint32_t kSmall = 50;
constexpr uint32_t kMedium = 100;
constexpr uint32_t kLarge = 150;
constexpr uint32_t kContext = 200;
constexpr uint32_t kPdu = 250;
constexpr uint32_t kTiny = 25;

SndcpTraceFn Sink(uint32_t category) { return g_sinks != nullptr ? g_sinks->fn[category] : nullptr; }

// One line in a heap buffer of a fixed size; running past it is fatal.
class Line {
 public:
  explicit Line(uint32_t size) : size_(size), buf_(static_cast<char*>(sys_Malloc(size))) { buf_[0] = '\0'; }
  Line& Text(const char* s) {
    const size_t n = std::strlen(s);
    if (len_ + n + 1 > size_) SYS_FATAL(size_, len_ + n);
    std::memcpy(buf_ + len_, s, n + 1);
    len_ += static_cast<uint32_t>(n);
    return *this;
  }
  Line& Char(char c) {
    const char s[2] = {c, '\0'};
    return Text(s);
  }
  Line& Dec(uint32_t v, int digits) {
    char s[11];
    for (int i = digits - 1; i >= 0; --i, v /= 10) s[i] = static_cast<char>('0' + v % 10);
    s[digits] = '\0';
    return Text(s);
  }
  Line& Hex(uint32_t v, int digits) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    char s[9];
    for (int i = digits - 1; i >= 0; --i, v >>= 4) s[i] = kHex[v & 0xF];
    s[digits] = '\0';
    return Text(s);
  }
  Line& Ip(uint32_t ip) {
    return Dec(ip >> 24 & 0xFF, 3).Char('.').Dec(ip >> 16 & 0xFF, 3).Char('.').Dec(ip >> 8 & 0xFF, 3).Char('.').Dec(
        ip & 0xFF, 3);
  }
  // " name:"
  Line& Field(const char* name) { return Char(' ').Text(name).Char(':'); }
  Line& Two(const char* name, uint32_t v) { return Field(name).Dec(v % 100, 2); }
  Line& Coded(const char* name, const char* text, uint32_t value) {
    Field(name);
    if (text == nullptr) {
      log_Error(SNDCP_LOG_TRACE_VALUE, HAL_HERE(), value, 0);
      return *this;
    }
    return Text(text);
  }
  Line& Ptr(const char* name, const void* p) {
    return Field(name).Hex(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)), 8);
  }
  char* Take() { return buf_; }

 private:
  uint32_t size_;
  uint32_t len_ = 0;
  char* buf_;
};

void Emit1(uint32_t category, Line& line) {
  char* lines[1] = {line.Take()};
  g_sinks->fn[category](lines);
}

// "APN:" and the name, or one octet as three digits; null for none.
char* ApnLine(uint8_t n, const uint8_t* apn) {
  if (n == 0 || apn == nullptr) return nullptr;
  // Sized from the received length (a one-octet name prints as three digits).
  Line l(4u + (n == 1 ? 3u : n) + 1u);
  l.Text("APN:");
  if (n == 1) return l.Dec(apn[0], 3).Take();
  for (uint32_t i = 0; i < n; ++i) l.Char(apn[i] != 0 ? static_cast<char>(apn[i]) : '.');
  return l.Take();
}
char* PcoLine(uint8_t m, const uint8_t* pco) {
  if (m == 0 || pco == nullptr) return nullptr;
  Line l(6u + 2u * m + 1u);
  l.Text("PCO:0x");
  for (uint32_t i = 0; i < m; ++i) l.Hex(pco[i], 2);
  return l.Take();
}
void Emit3(Line& line, char* apn, char* pco) {
  char* lines[3] = {line.Take(), apn, pco};
  g_sinks->fn[SNDCP_TRACE_CONTROL](lines);
}

// The payload from the read position to the end, or null when the flag is off.
char* PayloadLine(const char* label, ByteStream* data, bool on) {
  if (!on) return nullptr;
  const uint32_t from = data != nullptr ? data->readPos : 0;
  const uint32_t end = data != nullptr && data->head != nullptr ? data->head->chainLength : 0;
  const uint32_t n = end > from ? end - from : 0;
  Line l(static_cast<uint32_t>(std::strlen(label)) + 1 + 2 * n + 1);
  l.Text(label).Char(' ');
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t b = 0;
    if (sys_StreamPeek(data, &b, 1, from + i) != 1) {
      log_Error(SNDCP_LOG_TRACE_PAYLOAD, HAL_HERE(), from + i, 0);
      break;
    }
    l.Hex(b, 2);
  }
  return l.Take();
}
void Emit2(uint32_t category, Line& line, char* payload) {
  char* lines[2] = {line.Take(), payload};
  g_sinks->fn[category](lines);
}

void ContextLine(const char* event, const SndcpContext& c) {
  Line l(kContext);
  l.Text("Context:").Text(event).Two("NSAPI", c.NSAPI).Two("clId", c.clId);
  l.Coded("NAT", sndcp_TextOf(kSndcpNatText, c.NAT), c.NAT).Field("IpAddr").Ip(c.IpAddr);
  l.Field("MTU").Dec(c.MTU, 4);
  l.Coded("PComp", sndcp_TextOf(kSndcpPcompText, c.PComp), c.PComp);
  l.Coded("DComp", sndcp_TextOf(kSndcpDcompText, c.DComp), c.DComp).Two("PDUPM", c.PDUPM);
  Emit1(SNDCP_TRACE_CONTEXTS, l);
}

void CountLine() {
  Line l(kTiny);
  l.Text("Contexts:").Dec(sndcp_ContextCount() % 100, 2);
  Emit1(SNDCP_TRACE_CONTEXTS, l);
}

void FreeSinksWhenEmpty() {
  for (SndcpTraceFn fn : g_sinks->fn)
    if (fn != nullptr) return;
  sys_Free(g_sinks);
  g_sinks = nullptr;
}

constexpr const char* kInterfaceText[] = {"UNKNOWN", "INTERNAL", "MDP_SLIP", "MDP_PPP"};
constexpr const char* kEstResultText[] = {"OK", "FAIL", "DENIED", "INTERRUPTED", "CANCELLED"};
constexpr const char* kEstReasonText[] = {nullptr,
                                          "BUSY",
                                          "LINK_ACCESS_DENIED",
                                          "CONTEXT_REQUEST_TX_FAILED",
                                          "CONTEXT_REQUEST_REJECTED_BY_FNE",
                                          "NO_RESPONSE_RECEIVED_FROM_FNE",
                                          "ALL_CONTEXTS_IN_USE"};
constexpr const char* kConnectionText[] = {"RELEASED", "ESTABLISHED"};
constexpr const char* kTxResultText[] = {"OK", "FAIL"};

}  // namespace

void sndcp_TraceSubscribe(uint32_t category, uint32_t operation, SndcpTraceFn fn) {
  if (category >= SNDCP_TRACE_CATEGORIES) {
    log_Error(SNDCP_LOG_TRACE_OPERATION, HAL_HERE(), category, operation);
    return;
  }
  if (g_sinks == nullptr) {
    g_sinks = static_cast<SndcpTraceSinks*>(sys_Calloc(1, sizeof(SndcpTraceSinks)));
  }
  const bool data = category == SNDCP_TRACE_TX_DATA || category == SNDCP_TRACE_RX_DATA;
  uint8_t* payload = category == SNDCP_TRACE_TX_DATA ? &g_sinks->txPayload : &g_sinks->rxPayload;
  switch (operation) {
    case SNDCP_TRACE_CLEAR:
      g_sinks->fn[category] = nullptr;
      FreeSinksWhenEmpty();
      return;
    case SNDCP_TRACE_SET:
      g_sinks->fn[category] = fn;
      if (data) *payload = 0;
      return;
    case SNDCP_TRACE_SET_PAYLOAD_OR_DUMP:
      if (data) {
        g_sinks->fn[category] = fn;
        *payload = 1;
        return;
      }
      if (category == SNDCP_TRACE_CONTEXTS) {
        g_sinks->fn[category] = fn;
        if (fn != nullptr) {
          CountLine();
          SndcpContext* c = nullptr;
          for (uint32_t nsapi = 0; nsapi <= SNDCP_CONTEXTS; ++nsapi)
            if (sndcp_ContextGet(nsapi, &c) != 0) ContextLine("ACTIVE", *c);
        }
        g_sinks->fn[category] = nullptr;
        FreeSinksWhenEmpty();
        return;
      }
      if (category == SNDCP_TRACE_STATE) {
        g_sinks->fn[category] = fn;
        if (fn != nullptr) sndcp_TraceState(sndcp_StateGet());
        g_sinks->fn[category] = nullptr;
        FreeSinksWhenEmpty();
        return;
      }
      break;
    default:
      break;
  }
  log_Error(SNDCP_LOG_TRACE_OPERATION, HAL_HERE(), category, operation);
  FreeSinksWhenEmpty();
}

void sndcp_TraceInit() {
  if (g_sinks != nullptr) g_sinks->txPayload = g_sinks->rxPayload = 0;
}

void sndcp_TraceConReq(uint32_t ok, uint8_t clId, const void* clAddr) {
  if (Sink(SNDCP_TRACE_USER_CONNECTION) == nullptr) return;
  Line l(kSmall);
  l.Text("ConReq");
  if (ok != 0) {
    l.Two("clId", clId);
  } else {
    l.Field("clId").Text("NA");
  }
  l.Ptr("clAddr", clAddr).Field("Result").Text(ok != 0 ? "OK" : "FAIL");
  Emit1(SNDCP_TRACE_USER_CONNECTION, l);
}

void sndcp_TraceDisReq(uint8_t clId) {
  if (Sink(SNDCP_TRACE_USER_CONNECTION) == nullptr) return;
  Line l(kSmall);
  l.Text("DisReq").Two("clId", clId).Field("Result").Text("OK");
  Emit1(SNDCP_TRACE_USER_CONNECTION, l);
}

void sndcp_TraceEstReq(uint8_t clId, uint8_t clHdl, uint32_t addrType, uint32_t ipAddr, uint32_t interfaceType) {
  if (Sink(SNDCP_TRACE_USER_CONNECTION) == nullptr) return;
  Line l(kLarge);
  l.Text("EstReq").Two("clId", clId).Two("clHdl", clHdl);
  l.Coded("AddrType", sndcp_TextOf(kSndcpNatText, addrType), addrType).Field("IpAddr").Ip(ipAddr);
  l.Coded("InterfaceType", sndcp_TextOf(kInterfaceText, interfaceType), interfaceType);
  Emit1(SNDCP_TRACE_USER_CONNECTION, l);
}

void sndcp_TraceEstCnf(uint8_t clId, uint8_t clHdl, uint32_t result, uint32_t ipAddr, uint16_t mtu,
                       uint32_t reason) {
  if (Sink(SNDCP_TRACE_USER_CONNECTION) == nullptr) return;
  Line l(kLarge);
  l.Text("EstCnf").Two("clId", clId).Two("clHdl", clHdl).Coded("Result", sndcp_TextOf(kEstResultText, result),
                                                               result);
  if (result == 0) {
    l.Field("IpAddr").Ip(ipAddr).Field("MTU").Dec(mtu, 4);
  } else {
    l.Coded("Reason", sndcp_TextOf(kEstReasonText, reason), reason);
  }
  Emit1(SNDCP_TRACE_USER_CONNECTION, l);
}

void sndcp_TraceRelReq(uint8_t clId, uint8_t clHdl) {
  if (Sink(SNDCP_TRACE_USER_CONNECTION) == nullptr) return;
  Line l(kSmall);
  l.Text("RelReq").Two("clId", clId).Two("clHdl", clHdl);
  Emit1(SNDCP_TRACE_USER_CONNECTION, l);
}

void sndcp_TraceRelCnf(uint8_t clId, uint8_t clHdl) {
  if (Sink(SNDCP_TRACE_USER_CONNECTION) == nullptr) return;
  Line l(kSmall);
  l.Text("RelCnf").Two("clId", clId).Two("clHdl", clHdl).Field("Result").Text("OK");
  Emit1(SNDCP_TRACE_USER_CONNECTION, l);
}

void sndcp_TraceConInd(uint8_t clId, const SndcpConInd& ind) {
  if (Sink(SNDCP_TRACE_USER_CONNECTION) == nullptr) return;
  Line l(kLarge);
  l.Text("ConInd").Two("clId", clId).Two("snHdl", ind.snHdl);
  l.Coded("Connection", sndcp_TextOf(kConnectionText, ind.connection), ind.connection);
  l.Field("IpAddr").Ip(ind.IpAddr).Field("MTU").Dec(ind.MTU, 4);
  Emit1(SNDCP_TRACE_USER_CONNECTION, l);
}

void sndcp_TraceConRsp(uint8_t clId, uint8_t snHdl) {
  if (Sink(SNDCP_TRACE_USER_CONNECTION) == nullptr) return;
  Line l(kSmall);
  l.Text("ConRsp").Two("clId", clId).Two("snHdl", snHdl);
  Emit1(SNDCP_TRACE_USER_CONNECTION, l);
}

void sndcp_TraceTxDataReq(uint8_t clId, ByteStream* data) {
  if (Sink(SNDCP_TRACE_TX_DATA) == nullptr) return;
  Line l(kSmall);
  l.Text("TxDataReq").Two("clId", clId).Ptr("dataHdl", data);
  Emit2(SNDCP_TRACE_TX_DATA, l, PayloadLine("TxPayload", data, g_sinks->txPayload != 0));
}

void sndcp_TraceTxDataCnf(uint8_t clId, uint32_t result, ByteStream* data) {
  if (Sink(SNDCP_TRACE_TX_DATA) == nullptr) return;
  Line l(kSmall);
  l.Text("TxDataCnf").Two("clId", clId).Coded("Result", sndcp_TextOf(kTxResultText, result), result);
  l.Ptr("dataHdl", data);
  Emit2(SNDCP_TRACE_TX_DATA, l, nullptr);
}

void sndcp_TraceRxDataInd(uint8_t clId, ByteStream* data) {
  if (Sink(SNDCP_TRACE_RX_DATA) == nullptr) return;
  Line l(kSmall);
  l.Text("RxDataInd").Two("clId", clId).Ptr("dataHdl", data);
  Emit2(SNDCP_TRACE_RX_DATA, l, PayloadLine("RxPayload", data, g_sinks->rxPayload != 0));
}

void sndcp_TraceRxDataRsp(uint8_t clId, ByteStream* data) {
  if (Sink(SNDCP_TRACE_RX_DATA) == nullptr) return;
  Line l(kSmall);
  l.Text("RxDataRsp").Two("clId", clId).Ptr("dataHdl", data);
  Emit2(SNDCP_TRACE_RX_DATA, l, nullptr);
}

void sndcp_TraceActivationReq(const SndcpActivationFields& f) {
  if (Sink(SNDCP_TRACE_CONTROL) == nullptr) return;
  Line l(kPdu);
  l.Text("LLCTxDataReq").Field("PDU").Text("ActivationReq").Two("Version", f.version).Two("NSAPI", f.NSAPI);
  l.Coded("NAT", sndcp_TextOf(kSndcpNatText, f.NAT), f.NAT).Field("IpAddr").Ip(f.IpAddr);
  l.Coded("DSUT", sndcp_TextOf(kSndcpDsutText, f.DSUT), f.DSUT);
  l.Coded("UDPC", sndcp_TextOf(kSndcpUdpcText, f.UDPC), f.UDPC).Coded("IPHC", sndcp_IphcText(f.IPHC), f.IPHC);
  l.Two("TCPSS", f.TCPSS).Two("UDPSS", f.UDPSS).Coded("MDPCO", sndcp_TextOf(kSndcpMdpcoText, f.MDPCO), f.MDPCO);
  const bool v2 = f.version == 2;
  Emit3(l, v2 ? ApnLine(f.ApnLen, f.Apn) : nullptr, v2 ? PcoLine(f.PcoLen, f.Pco) : nullptr);
}

void sndcp_TraceDeactivationReq(bool sent, const SndcpDeactivationPdu& pdu) {
  if (Sink(SNDCP_TRACE_CONTROL) == nullptr) return;
  Line l(kMedium);
  l.Text(sent ? "LLCTxDataReq" : "LLCRxDataInd").Field("PDU").Text("DeactivationReq").Two("NSAPI", pdu.NSAPI);
  l.Coded("Type", sndcp_TextOf(kSndcpDeactivationText, pdu.Type), pdu.Type);
  Emit3(l, nullptr, nullptr);
}

void sndcp_TraceAccept(const SndcpAcceptPdu& p) {
  if (Sink(SNDCP_TRACE_CONTROL) == nullptr) return;
  Line l(kPdu);
  l.Text("LLCRxDataInd").Field("PDU").Text("ActivationAccept").Two("NSAPI", p.NSAPI).Two("PDUPM", p.PDUPM);
  l.Coded("Ready", sndcp_TextOf(kSndcpReadyText, p.ReadyCode), p.ReadyCode);
  l.Coded("Stdby", sndcp_TextOf(kSndcpStandbyText, p.StandbyCode), p.StandbyCode);
  l.Coded("NAT", sndcp_TextOf(kSndcpNatText, p.NAT), p.NAT).Field("IpAddr").Ip(p.IpAddr);
  l.Coded("IPHC", sndcp_IphcText(p.IPHC), p.IPHC).Two("TCPSS", p.TCPSS).Two("UDPSS", p.UDPSS);
  l.Coded("MTU", sndcp_TextOf(kSndcpMtuText, p.MtuCode), p.MtuCode);
  l.Coded("UDPC", sndcp_TextOf(kSndcpUdpcText, p.UDPC), p.UDPC);
  l.Coded("MDPCO", sndcp_TextOf(kSndcpMdpcoText, p.MDPCO), p.MDPCO).Field("DAC").Text("0x").Hex(p.DAC, 4);
  Emit3(l, ApnLine(p.ApnLen, p.Apn), PcoLine(p.PcoLen, p.Pco));
}

void sndcp_TraceReject(const SndcpRejectPdu& p) {
  if (Sink(SNDCP_TRACE_CONTROL) == nullptr) return;
  Line l(kMedium);
  l.Text("LLCRxDataInd").Field("PDU").Text("ActivationReject").Two("NSAPI", p.NSAPI);
  l.Coded("Reason", sndcp_TextOf(kSndcpRejectText, p.Reason), p.Reason);
  Emit3(l, nullptr, nullptr);
}

void sndcp_TraceActivationCmd(const SndcpActivationCmdPdu& p) {
  if (Sink(SNDCP_TRACE_CONTROL) == nullptr) return;
  Line l(kLarge);
  l.Text("LLCRxDataInd").Field("PDU").Text("ActivationCmd").Two("Version", p.Version).Two("NSAPI", p.NSAPI);
  l.Coded("NAT", sndcp_TextOf(kSndcpNatText, p.NAT), p.NAT).Field("IpAddr").Ip(p.IpAddr);
  Emit3(l, ApnLine(p.ApnLen, p.Apn), nullptr);
}

void sndcp_TraceUserData(bool sent, const SndcpUserDataHeader& h) {
  const uint32_t category = sent ? SNDCP_TRACE_TX_USER_DATA : SNDCP_TRACE_RX_USER_DATA;
  if (Sink(category) == nullptr) return;
  Line l(kMedium);
  l.Text(sent ? "LLCTxDataReq" : "LLCRxDataInd").Field("PDU").Text(h.unconfirmed != 0 ? "UUserData" : "CUserData");
  l.Two("NSAPI", h.NSAPI).Coded("PComp", sndcp_TextOf(kSndcpPcompText, h.PComp), h.PComp);
  l.Coded("DComp", sndcp_TextOf(kSndcpDcompText, h.DComp), h.DComp);
  Emit1(category, l);
}

void sndcp_TraceContextCreated(const SndcpContext& c) {
  if (Sink(SNDCP_TRACE_CONTEXTS) == nullptr) return;
  ContextLine("CREATED", c);
}

void sndcp_TraceContextDestroyed(uint32_t nsapi) {
  if (Sink(SNDCP_TRACE_CONTEXTS) == nullptr) return;
  Line l(kSmall);
  l.Text("Context:DESTROYED").Two("NSAPI", nsapi).Char(' ');
  Emit1(SNDCP_TRACE_CONTEXTS, l);
}

void sndcp_TraceState(uint32_t state) {
  if (Sink(SNDCP_TRACE_STATE) == nullptr) return;
  Line l(kTiny);
  l.Text("State:");
  const char* text = sndcp_TextOf(kSndcpStateText, state);
  if (text == nullptr) {
    log_Error(SNDCP_LOG_TRACE_VALUE, HAL_HERE(), state, 0);
  } else {
    l.Text(text);
  }
  Emit1(SNDCP_TRACE_STATE, l);
}

bool sndcp_TraceSinksExist() { return g_sinks != nullptr; }
void sndcp_TraceTestReset() { g_sinks = nullptr; }
