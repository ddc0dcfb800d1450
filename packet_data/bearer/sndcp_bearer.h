// IP bearer over SNDCP: bearer kind 0 of the two-slot bearer registry
// (core/port_channel.h). One SNDCP user of the engine's user interface
// (packet_data/sndcp/sndcp_users.h) that owns one IP network interface
// (packet_data/net/net_interfaces.h): its packets leave as SNDCP user data,
// the context is established and released on the bearer manager's request,
// the interface is configured from the context (address, MTU, transmit
// queue, NAT), over-the-air programming hears when the bearer is up or down,
// and the outcome goes to the manager through its call-back record.
//
// Tasks: the registry's operations run on the bearer manager's task (PERS).
// Create registers the SNDCP user there (its answer is the create result);
// every interface operation (add, remove, down, set default) is posted to
// the CP task, where lwIP and the interfaces live, in the order the
// operations ask for it. The SNDCP call-backs run on PERS and only copy
// their record into a deferred call to CP, where the handlers run. The
// record is one static block with an exists flag, so a handler posted before
// a destroy finds no record and does nothing to the interface.
//
// Codeplug (instance 1, record = the codeplug record given at create), read
// at each connect in this order, every read of its full length (a closed
// instance or a short read stops the radio):
//   0x1C82B u16   AddrType of the EstReq: 1 dynamic when non-zero, else 0
//   0x1C82C 4 B   IpAddr of the EstReq (first octet first)
//   0x1C835 1 B   NAT group (0 none)
//   0x11561 u16   non-zero: OTAP profile from 0x11562, else none (0xFFFF)
//   0x11562 u16   OTAP profile
//   0x1C838 1 B   transmit queue limit
//   0x1C837 1 B   transmit queue lifetime (s)
//   0x1C82D u16   SNDCP version selector (0 version 1, 1 version 2)
//   0x1C82E u16   guard time (s)
//
// Ownership: pd_SnBearerOutput leaves the pbuf with the stack (it sends a
// stream copy). A TxDataCnf stream comes back to this module, which frees
// it or turns it into the rejected packet; an RxDataInd stream is copied
// into a pbuf for the stack and given back to the engine with RxDataRsp.
//
// Stops the radio: connect, disconnect or set default without a record, a
// disconnect while one is under way. Logged (log_Error): the lines below.
#pragma once

#include <cstdint>

#include "core/upcalls.h"  // BearerCallbacks, PortChannelOps
#include "drivers/net_client.h"
#include "packet_data/sndcp/sndcp_users.h"

enum PdSnBearerLogLine : uint32_t {
  PD_SN_LOG_EST_HANDLE = 471,       // EstCnf with a non-zero clHdl (clHdl, 0)
  PD_SN_LOG_REL_HANDLE = 515,       // RelCnf with a non-zero clHdl (clHdl, 0)
  PD_SN_LOG_REL_HANDLE_AGAIN = 519,  // logged right after 515 (clHdl, disconnect state)
  PD_SN_LOG_TX_NO_VERSION = 656,    // a confirmed packet without its first octet
  PD_SN_LOG_TX_NOT_IPV4 = 659,      // its version nibble is not 4 (octet 0, 0)
  PD_SN_LOG_TX_NO_PROTOCOL = 665,   // no octet 9 (length, 0)
  PD_SN_LOG_TX_NO_FRAGMENT = 677,   // no fragment word at 6 (length, 0)
  PD_SN_LOG_TX_NO_PORT = 686,       // no UDP source port at the header length (length, header length)
  PD_SN_LOG_CONNECT_BUSY = 990,     // connect while a connect is under way (connect state, 0)
};

enum PdSnBearerFatal : uint32_t {
  PD_SN_FATAL_NO_RECORD = 0x70730001,      // an operation without a record (operation, 0)
  PD_SN_FATAL_DISCONNECTING = 0x70730002,  // disconnect while one is under way (state, 0)
  PD_SN_FATAL_DATABASE = 0x70730003,       // instance 1 closed or a short read (field id, count read)
};

constexpr uint32_t PD_SN_FIELD_ADDR_TYPE = 0x1C82B;
constexpr uint32_t PD_SN_FIELD_ADDRESS = 0x1C82C;
constexpr uint32_t PD_SN_FIELD_NAT_GROUP = 0x1C835;
constexpr uint32_t PD_SN_FIELD_OTAP_ENABLE = 0x11561;
constexpr uint32_t PD_SN_FIELD_OTAP_PROFILE = 0x11562;
constexpr uint32_t PD_SN_FIELD_QUEUE_LIMIT = 0x1C838;
constexpr uint32_t PD_SN_FIELD_QUEUE_LIFETIME = 0x1C837;
constexpr uint32_t PD_SN_FIELD_VERSION = 0x1C82D;
constexpr uint32_t PD_SN_FIELD_GUARD = 0x1C82E;

constexpr uint16_t PD_SN_OTAP_NONE = 0xFFFF;
constexpr uint32_t PD_SN_OTAP_RATE = 4800;  // bit/s, the over-the-air line rate told to OTAP
constexpr uint32_t PD_SN_OTAP_METRIC = 4;
constexpr uint32_t PD_SN_CONFIRM_FAILED = 12;  // the datagram confirmation of a failed send

// Connect states and disconnect states of the record.
enum : uint32_t { PD_SN_CONNECT_IDLE = 0, PD_SN_CONNECT_EST_SENT = 1, PD_SN_CONNECT_LINK = 2 };
enum : uint32_t { PD_SN_DISCONNECT_NONE = 0, PD_SN_DISCONNECTING = 1, PD_SN_DISCONNECT_REL_SENT = 2 };

struct SndcpIpBearer {
  uint8_t index;                       // registry slot, passed back in every call-back
  uint16_t record;                     // codeplug record of the settings
  const BearerCallbacks* callbacks;    // the bearer manager's record
  uint16_t interface;                  // IP interface index (set on CP once added)
  uint8_t clId;                        // SNDCP user id
  uint32_t connectState;
  uint32_t disconnectState;
  uint16_t natGroup;                   // 0 none
  uint16_t otapProfile;                // PD_SN_OTAP_NONE: OTAP not told
  uint8_t queueLimit;
  uint8_t queueLifetime;               // seconds
  uint32_t linkAddress;                // the context's IPv4 address
};

// The registry's operations of kind 0 (PERS).
uint32_t pd_SnBearerCreate(uint32_t index, const BearerCallbacks* callbacks, uint16_t record);
void pd_SnBearerDestroy(uint32_t index);
void pd_SnBearerConnect(uint32_t index);
void pd_SnBearerDisconnect(uint32_t index);
void pd_SnBearerSetDefault(uint32_t index);
// The interface's send function (CP).
void pd_SnBearerOutput(NetPbuf* p);

// Test support. The lower layers the bearer calls, replaceable as one table
// (null restores the engine, the interface layer and the codeplug reader).
struct PdSnBearerLower {
  bool (*conReq)(const SnUserOps* ops, uint8_t* clId);
  void (*disReq)(uint8_t clId);
  void (*estReq)(const SndcpEstReq& req);
  void (*relReq)(const SndcpRelReq& req);
  void (*conRsp)(const SndcpConRsp& rsp);
  void (*txDataReq)(const SndcpTxDataReq& req);
  void (*rxDataRsp)(const SndcpRxDataRsp& rsp);
  uint16_t (*addIp)(void (*send)(NetPbuf* p));
  void (*remove)(uint16_t index);
  void (*setAddress)(uint16_t index, uint32_t address);
  void (*setGateway)(uint16_t index, uint32_t gateway);
  void (*setNetmask)(uint16_t index, uint32_t netmask);
  void (*setMtu)(uint16_t index, uint16_t mtu);
  void (*up)(uint16_t index);
  void (*down)(uint16_t index);
  void (*queueEnable)(uint16_t index, uint16_t limit, uint32_t lifetime_s);
  void (*natEnable)(uint16_t index);
  void (*natStaticApply)(uint16_t index, uint16_t group);
  void (*setDefault)(uint16_t index);
  void (*input)(uint16_t index, NetPbuf* p);
  void (*reject)(uint16_t index, NetPbuf* p, uint32_t reason);
  void (*sendNext)(const uint16_t* index);
  void (*confirm)(const NetConfirmRequest* req);
  // db_IsInstanceOpen(1) then db_ReadArray(instance 1, id, record, count, format, out).
  bool (*instanceOpen)();
  uint16_t (*read)(uint32_t id, uint16_t record, uint16_t count, uint8_t format, void* out);
};
void pd_SnBearerLowerSet(const PdSnBearerLower* lower);
// The record (null when none).
const SndcpIpBearer* pd_SnBearerRecord();
void pd_SnBearerTestReset();
