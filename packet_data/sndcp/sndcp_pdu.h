// SNDCP PDUs: the octet layouts the radio builds and reads, the value tables
// of their coded fields (shared with the trace), and the receive dispatcher
// that the data service registry calls with every PDU from SAP 6 and SAP 0.
//
// Layouts (octet 0 of every PDU: type in bits 7..4; numbers big-endian; an
// octet with two fields carries the first in bits 7..4, the second in 3..0):
//
//   ActivationReq (radio to FNE; 10 octets for version 1, 12 + n + m for 2)
//   OFFSET  BITS  FIELD
//   0       7..4  type 0             3..0 version (1 or 2)
//   1       7..4  NSAPI              3..0 NAT
//   2..5    32    IPv4 address (zero unless NAT 0, IPV4_STATIC)
//   6       7..4  DSUT               3..0 UDPC
//   7       8     IPHC
//   8       7..4  TCPSS              3..0 UDPSS
//   9       8     MDPCO
//   10      8     APN length n               (version 2 only)
//   11..    n     APN octets                 (version 2 only)
//   11+n    8     PCO length m               (version 2 only, always written)
//   12+n..  m     PCO octets                 (version 2 only)
//   Example: version 1, NSAPI 1, NAT 0, 10.0.0.1, DSUT 1, MDPCO 2:
//     01 10 0A 00 00 01 10 00 00 02; the same as version 2 without APN and
//     PCO: 02 10 0A 00 00 01 10 00 00 02 00 00.
//
//   ActivationAccept (FNE to radio; 13 octets, then two optional fields)
//   0       7..4  type 0             3..0 NSAPI
//   1       7..4  PDUPM              3..0 Ready timer code
//   2       7..4  Standby timer code 3..0 NAT
//   3..6    32    IPv4 address
//   7       8     IPHC
//   8       7..4  TCPSS              3..0 UDPSS
//   9       7..4  MTU code           3..0 UDPC
//   10      8     MDPCO
//   11..12  16    DAC
//   13      8     APN length n (absent: n = 0 and no PCO either)
//   14..    n     APN octets
//   14+n    8     PCO length m (absent: m = 0)
//   15+n..  m     PCO octets
//   Example: 01 26 41 0A 01 02 03 00 00 40 02 00 00 is NSAPI 1, PDUPM 2,
//     Ready 6 (10 s), Standby 4 (5 min), NAT 1, 10.1.2.3, MTU code 4 (1500),
//     MDPCO 2, DAC 0, no APN, no PCO.
//
//   ActivationCmd (FNE to radio)
//   0       7..4  type 1             3..0 version
//   1       7..4  NSAPI              3..0 NAT
//   2       8     APN length n
//   3..     n     APN octets
//   3+n..6+n 32   IPv4 address
//
//   DeactivationReq (both; 2 octets): 0 type 2 | NSAPI; 1 deactivation type.
//     Example: NSAPI 3, ThisContext: 23 01.
//   ActivationReject (FNE to radio): 0 type 3 | NSAPI; 1 reject reason.
//   UUserData / CUserData (both): 0 type 4 or 5 | NSAPI; 1 PComp (7..4),
//     DComp (3..0); then the network-layer PDU. Examples for NSAPI 3: CUserData
//     53 00, UUserData 43 00 (a UUserData header always carries PComp 0).
//
//   Types 6..15 are not accepted. No version rule applies on receive: the
//   version of an ActivationCmd is only traced.
//
// Ownership: the encoders return a stream that owns its exact-length heap
// buffer. sndcp_UserDataHeaderAdd links a heap header owned by the stream.
// sndcp_PduReceive owns the datagram: every path gives it back with
// pd_DatagramRelease, except user data, which goes to sndcp_RxUserData. The
// APN and PCO blocks of an ActivationAccept go to the waiting activation
// procedure, or are freed here.
//
// PERS task only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

struct ByteStream;

enum SndcpPduType : uint32_t {
  SNDCP_PDU_ACTIVATION = 0,  // ActivationReq out, ActivationAccept in
  SNDCP_PDU_ACTIVATION_CMD = 1,
  SNDCP_PDU_DEACTIVATION_REQ = 2,
  SNDCP_PDU_ACTIVATION_REJECT = 3,
  SNDCP_PDU_UUSER_DATA = 4,
  SNDCP_PDU_CUSER_DATA = 5,
};

constexpr uint32_t SNDCP_SAP_USER_DATA = 0;
constexpr uint32_t SNDCP_SAP_CONTROL = 6;
constexpr uint32_t SNDCP_ACCEPT_FIXED_OCTETS = 13;
constexpr uint32_t SNDCP_USER_DATA_HEADER_OCTETS = 2;
constexpr int32_t SNDCP_INDEFINITE = -1;

// ---- Value tables (index = coded value; null: no text) --------------------------

inline constexpr const char* kSndcpNatText[16] = {"IPV4_STATIC", "IPV4_DYNAMIC", nullptr, nullptr, nullptr,
                                                   nullptr,       nullptr,        nullptr, nullptr, nullptr,
                                                   nullptr,       nullptr,        nullptr, nullptr, nullptr,
                                                   "NO_ADDRESS"};
inline constexpr const char* kSndcpMtuText[] = {"RESERVED", "296", "510", "1020", "1500"};
inline constexpr uint16_t kSndcpMtuOctets[] = {0, 296, 510, 1020, 1500};
inline constexpr const char* kSndcpUdpcText[] = {"None"};
inline constexpr const char* kSndcpPcompText[] = {"NO_IP_COMP", "RFC1144_COMP_IP", "RFC1144_NON_COMP_IP"};
inline constexpr const char* kSndcpDcompText[] = {"NO_DATA_COMP"};
inline constexpr const char* kSndcpDsutText[] = {"TRK_DATA_ONLY",         "ALT_TRK_VOICE_AND_DATA",
                                                 "CNV_DATA_ONLY",         "ALT_CNV_VOICE_AND_DATA",
                                                 "TRK_AND_CNV_DATA_ONLY", "ALT_TRK_AND_CNV_VOICE_AND_DATA"};
inline constexpr const char* kSndcpMdpcoText[12] = {
    "Unknown/NotScanning", "Internal/NotScanning", "SLIP/NotScanning", "PPP/NotScanning",
    nullptr,               nullptr,                nullptr,            nullptr,
    "Unknown/Scanning",    "Internal/Scanning",    "SLIP/Scanning",    "PPP/Scanning"};
inline constexpr const char* kSndcpDeactivationText[] = {"AllContexts", "ThisContext"};
inline constexpr const char* kSndcpReadyText[16] = {"RESERVED", "1sec",    "2secs",   "4secs",     "6secs",  "8secs",
                                                    "10secs",   "15secs",  "20secs",  "25secs",    "30secs", "60secs",
                                                    "120secs",  "180secs", "300secs", "INDEFINITE"};
inline constexpr int32_t kSndcpReadyMs[16] = {SNDCP_INDEFINITE, 1000,   2000,   4000,   6000,   8000,
                                              10000,            15000,  20000,  25000,  30000,  60000,
                                              120000,           180000, 300000, SNDCP_INDEFINITE};
inline constexpr const char* kSndcpStandbyText[16] = {"RESERVED", "10secs", "30secs", "1min",  "5mins", "10mins",
                                                      "30mins",   "1hr",    "2hrs",   "4hrs",  "8hrs",  "12hrs",
                                                      "24hrs",    "48hrs",  "72hrs",  "INDEFINITE"};
inline constexpr int32_t kSndcpStandbyMs[16] = {SNDCP_INDEFINITE, 10000,    30000,     60000,     300000,
                                                600000,           1800000,  3600000,   7200000,   14400000,
                                                28800000,         43200000, 86400000,  172800000, 259200000,
                                                SNDCP_INDEFINITE};
inline constexpr const char* kSndcpRejectText[] = {"ANY_REJECTION_REASON",
                                                   "MRC_NOT_PROVISIONED_FOR_TDS",
                                                   "MRC_DSUT_NOT_SUPPORTED",
                                                   "MAX_NUMBER_OF_CONTEXTS_EXCEEDED",
                                                   "SNDCP_VERSION_NOT_SUPPORTED",
                                                   "TDS_NOT_SUPPORTED_BY_FNE",
                                                   "TDS_NOT_SUPPORTED_BY_SYSTEM",
                                                   "IPV4_STATIC_ADDRESS_NOT_CORRECT",
                                                   "IPV4_STATIC_ADDRESS_NOT_ALLOWED",
                                                   "IPV4_STATIC_ADDRESS_IN_USE",
                                                   "IPV4_NOT_SUPPORTED",
                                                   "IPV4_DYNAMIC_ADDRESS_POOL_EMPTY",
                                                   "IPV4_DYNAMIC_ADDRESS_NOT_SUPPORTED"};
static_assert(std::size(kSndcpMtuText) == 5 && std::size(kSndcpMtuOctets) == 5);
static_assert(std::size(kSndcpPcompText) == 3 && std::size(kSndcpDsutText) == 6);
static_assert(std::size(kSndcpDeactivationText) == 2 && std::size(kSndcpRejectText) == 13);
static_assert(std::size(kSndcpReadyMs) == 16 && std::size(kSndcpStandbyMs) == 16);

// The text of a value in a table, or null when the value has none.
template <size_t N>
constexpr const char* sndcp_TextOf(const char* const (&table)[N], uint32_t value) {
  return value < N ? table[value] : nullptr;
}
// IPHC: 0 "None", bit 0 set "RFC1144", anything else none.
const char* sndcp_IphcText(uint32_t iphc);

// ---- Records ---------------------------------------------------------------------

// What an ActivationReq is built from (filled by the context procedures).
struct SndcpActivationFields {
  uint32_t version;  // 1 or 2
  uint32_t NSAPI;
  uint32_t NAT;
  uint32_t IpAddr;
  uint32_t DSUT;
  uint32_t UDPC;
  uint32_t IPHC;
  uint8_t TCPSS;
  uint8_t UDPSS;
  uint32_t MDPCO;
  uint8_t ApnLen;
  const uint8_t* Apn;
  uint8_t PcoLen;
  const uint8_t* Pco;
};

// What an accepted activation hands to the waiting activation procedure;
// the APN and PCO blocks go with it.
struct SndcpAcceptParams {
  uint32_t NAT;
  uint32_t IpAddr;
  uint16_t MTU;    // octets
  uint32_t PComp;  // 1 when the FNE set IPHC bit 0
  uint32_t DComp;  // always 0
  uint32_t PDUPM;
  uint8_t ApnLen;
  uint8_t* Apn;  // heap block or null
  uint8_t PcoLen;
  uint8_t* Pco;  // heap block or null
};

// A received ActivationAccept as read (fields not read stay 0).
struct SndcpAcceptPdu {
  uint32_t NSAPI, PDUPM, ReadyCode, StandbyCode, NAT, IpAddr, IPHC, TCPSS, UDPSS, MtuCode, UDPC, MDPCO, DAC;
  uint8_t ApnLen;
  uint8_t* Apn;  // heap block of ApnLen octets, or null
  uint8_t PcoLen;
  uint8_t* Pco;
};
struct SndcpActivationCmdPdu {
  uint32_t Version, NSAPI, NAT, IpAddr;
  uint8_t ApnLen;
  uint8_t* Apn;
};
struct SndcpRejectPdu {
  uint32_t NSAPI, Reason;
};
struct SndcpDeactivationPdu {
  uint32_t NSAPI, Type;
};

// Header fields of a user-data PDU (32-bit words).
struct SndcpUserDataHeader {
  uint32_t unconfirmed;  // 1 UUserData, 0 CUserData
  uint32_t NSAPI;
  uint32_t PComp;
  uint32_t DComp;
};

// ---- Encoders --------------------------------------------------------------------

// A stream owning an exact-length heap buffer; a version other than 1 or 2 is
// fatal (version, NSAPI).
ByteStream* sndcp_ActivationReqEncode(const SndcpActivationFields& f);
ByteStream* sndcp_DeactivationReqEncode(uint32_t nsapi, uint32_t type);
void sndcp_UserDataHeaderAdd(const SndcpUserDataHeader& h, ByteStream* stream);
void sndcp_UserDataHeaderStrip(ByteStream* stream);
// 1 296, 2 510, 3 1020, 4 1500; anything else logs and yields 0.
uint16_t sndcp_MtuFromCode(uint32_t code);

// ---- Decoders (from the stream's read position; true when intact) ---------------
// A field that cannot be read in full logs a fault; reading goes on.

bool sndcp_AcceptRead(ByteStream* pdu, SndcpAcceptPdu* out);
bool sndcp_ActivationCmdRead(ByteStream* pdu, SndcpActivationCmdPdu* out);
bool sndcp_RejectRead(ByteStream* pdu, SndcpRejectPdu* out);
bool sndcp_DeactivationRead(ByteStream* pdu, SndcpDeactivationPdu* out);

// ---- Receive ---------------------------------------------------------------------

void sndcp_PduReceive(ByteStream* datagram);
// The receive handler registered for SAP 6 and SAP 0 (the registry's form).
void sndcp_PduReceiveHandler(ByteStream* datagram, uint32_t source_llid, uint32_t llid, uint32_t key_ref);

enum SndcpPduLogCode : uint32_t {
  SNDCP_LOG_PDU_EMPTY = 4101,         // no octet 0
  SNDCP_LOG_PDU_TYPE = 4102,          // (octet 0, 0)
  SNDCP_LOG_PDU_FIELD = 4103,         // a field cut short (type, field offset)
  SNDCP_LOG_ACCEPT_UNUSABLE = 4104,   // (IPHC, UDPC)
  SNDCP_LOG_NOT_INTACT = 4105,        // (type, 0)
  SNDCP_LOG_MTU_CODE = 4106,          // (code, 0)
  SNDCP_LOG_COMPLETION_TAG = 4107,    // a completion with a tag not 0 (tag, 0)
  SNDCP_LOG_DEACTIVATION_COOKIE = 4108,
};
