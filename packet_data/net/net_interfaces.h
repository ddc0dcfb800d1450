// The radio's network interfaces: two records, each an lwIP netif followed
// by the layer's own fields, one per active bearer. The layer creates and
// configures them, sends the stack's outgoing packets through the bearer one
// at a time with a bounded, ageing transmit queue, hands received packets to
// the stack, and answers failures with ICMP errors so that the sender inside
// the radio or behind it learns of them. Everything runs on the CP task; the
// interface mutex guards adding and removing records and the ageing pass.
//
// Sending: the stack's output function copies each packet once (the stack
// keeps its own pbuf) into a NetQueuedPacket. With no queue, or while the
// bearer has nothing of this interface (readyToSend), the copy goes to the
// bearer at once; otherwise it waits. The bearer's send function must not
// keep the pbuf after it returns (it converts it to a byte stream); the copy
// is freed right after. The bearer posts net_InterfaceSendNextPost once per
// packet it was handed, when it is done with it; a failure it reports first
// with net_InterfaceReject, reason 1.
//
// Rejection reasons and the ICMP error each answers (none for a broadcast
// destination of the interface or a multicast one, 224..239.x.x.x):
//   0 interface down or removed  type 3 code 0 (network unreachable)
//   1 bearer failed              type 3 code 1 (host unreachable)
//   2 queue full                 type 4 code 0 (source quench)
//   3 waited its lifetime out    type 11 code 0 (time exceeded)
// The datagram (packet_data/net/net_icmp_error.h) goes to the interface's
// input as if received on it, so the stack delivers it to the local socket
// or forwards it to the attached host that sent the packet.
//
// Programming errors stop the radio: an index other than 0 or 1, no free
// record, the stack refusing an interface, going up with a configuration bit
// missing, output on a record not in use or without a send function, input on
// a record not in use, an input function returning an error.
#pragma once

#include <cstdint>

#include "core/ptr_array.h"
#include "drivers/net_client.h"
#include "lwip/netif.h"

constexpr uint16_t NET_INTERFACES = 2;
constexpr uint8_t NET_HWADDR_MAX = 6;

// Configured bits.
enum : uint8_t {
  NET_CONFIG_ADDRESS = 1,
  NET_CONFIG_NETMASK = 2,
  NET_CONFIG_GATEWAY = 4,
  NET_CONFIG_MTU = 8,
  NET_CONFIG_ALL = 15,
};

enum NetRejectReason : uint32_t {
  NET_REJECT_DOWN = 0,
  NET_REJECT_BEARER = 1,
  NET_REJECT_QUEUE_FULL = 2,
  NET_REJECT_LIFETIME = 3,
};

enum NetInterfaceLogCode : uint32_t {
  NET_IF_LOG_HWADDR_LENGTH = 121,  // link settings refused: address length above 6 (index, length)
  NET_IF_LOG_NAT_REFUSED = 122,    // no translation record (index, lwIP result)
  NET_IF_LOG_LIFETIME_ZERO = 123,  // a queued packet found with lifetime 0 (index, 0)
};

enum NetInterfaceFatal : uint32_t {
  NET_IF_FATAL_INDEX = 0x6E690001,       // (index)
  NET_IF_FATAL_NO_RECORD = 0x6E690002,
  NET_IF_FATAL_ADD_REFUSED = 0x6E690003,  // (index)
  NET_IF_FATAL_UNCONFIGURED = 0x6E690004,  // (configured bits)
  NET_IF_FATAL_NOT_SENDING = 0x6E690005,  // output on a record not in use or without sendFn (index)
  NET_IF_FATAL_INPUT = 0x6E690006,       // an input function's error, or input on a free record (result)
  NET_IF_FATAL_MUTEX = 0x6E690007,
};

// One IP packet and the link address it goes to (hardware address length
// bytes used), passed to the send functions for the call only.
struct NetLinkPacket {
  NetPbuf* pbuf;
  const uint8_t* link;
};

using NetSendFn = void (*)(NetPbuf* p);
using NetLinkSendFn = void (*)(const NetLinkPacket* packet);
using NetInputFn = err_t (*)(pbuf* p, netif* inp);
using NetOutputFn = err_t (*)(netif* n, pbuf* p, const ip4_addr_t* next_hop);
using NetLinkOutputFn = err_t (*)(netif* n, pbuf* p, const uint8_t* link);

struct NetQueuedPacket {
  uint32_t lifetime;                // seconds left
  uint8_t link[NET_HWADDR_MAX];     // next-hop link address
  NetPbuf* pbuf;                    // the layer's own copy
};

struct NetInterface {
  netif nif;  // first: the stack's record (address, mask, gateway, MTU, hwaddr, name)
  NetLinkOutputFn linkOutput;  // optional
  uint16_t arpHwType;
  uint16_t arpProtoType;
  uint8_t requestTarget[NET_HWADDR_MAX];  // target and destination of ARP requests
  uint16_t index;
  NetSendFn sendFn;
  NetLinkSendFn sendResolvedFn;
  NetLinkSendFn sendArpFn;  // set: next hops are resolved by ARP
  uint8_t configured;
  uint8_t inUse;
  uint8_t readyToSend;
  PtrArray* queue;  // of NetQueuedPacket; none until net_InterfaceQueueEnable
  uint16_t queueLimit;
  uint32_t lifetime;
};

void net_InterfacesInit();
uint16_t net_InterfaceAdd(NetSendFn send, NetInputFn input, NetOutputFn output, NetLinkOutputFn link_output);
uint16_t net_InterfaceAddIp(NetSendFn send);
void net_InterfaceSetAddress(uint16_t index, uint32_t address);
void net_InterfaceSetNetmask(uint16_t index, uint32_t netmask);
void net_InterfaceSetGateway(uint16_t index, uint32_t gateway);
void net_InterfaceSetMtu(uint16_t index, uint16_t mtu);
void net_InterfaceSetLink(uint16_t index, uint16_t hw_type, uint8_t hw_length, const uint8_t* own,
                          const uint8_t* request_target, uint16_t proto_type, NetLinkSendFn send_resolved,
                          NetLinkSendFn send_arp);
void net_InterfaceQueueEnable(uint16_t index, uint16_t limit, uint32_t lifetime_s);
void net_InterfaceUp(uint16_t index);
void net_InterfaceSetDefault(uint16_t index);
void net_InterfaceNatEnable(uint16_t index);
uint32_t net_InterfaceIsUp(uint16_t index);
void net_InterfaceDown(uint16_t index);
void net_InterfaceRemove(uint16_t index);

err_t net_InterfaceOutput(netif* n, pbuf* p, const ip4_addr_t* next_hop);
err_t net_InterfaceLinkOutput(netif* n, pbuf* p, const uint8_t* link);
err_t net_InterfaceArpSend(netif* n, pbuf* p, const uint8_t* link);
// The stack owns the pbuf from here.
void net_InterfaceInput(uint16_t index, NetPbuf* p);
void net_InterfaceArpLearn(uint16_t index, const NetPbuf* p, const uint8_t* link);
// The ARP module owns (and frees) the pbuf.
void net_InterfaceArpInput(uint16_t index, NetPbuf* p);
// Always frees the pbuf.
void net_InterfaceReject(uint16_t index, NetPbuf* p, uint32_t reason);
void net_InterfaceSendNextPost(const uint16_t* index);

// The record (tests and the ARP module); null for another index.
NetInterface* net_InterfaceRecord(uint16_t index);
// The record a netif of this layer belongs to; null for another netif.
NetInterface* net_InterfaceOf(netif* n);
bool net_AgeingTimerExists();
// Test support: a fresh boot (the mutex and timer of an earlier heap forgotten).
void net_InterfacesTestReset();
