#include "packet_data/net/net_interfaces.h"

#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "lwip/ip4.h"
#include "lwip/pbuf.h"
#include "packet_data/ipnat/ipnat.h"
#include "packet_data/net/net_arp.h"
#include "packet_data/net/net_icmp_error.h"
#include "packet_data/net/net_pbuf.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr uint32_t kAgeingMs = 1000;
constexpr uint32_t kQueueGrowth = 10;

struct Layer {
  NetInterface records[NET_INTERFACES];
  KernMutex mutex;
  bool mutex_made;
  SwTimer* ageing;
  SwStartCount ageing_count;
};

Layer g;

NetInterface& Record(uint16_t index, uint32_t pc) {
  if (index >= NET_INTERFACES) sys_Fatal(NET_IF_FATAL_INDEX, index, pc);
  return g.records[index];
}

void Lock() {
  if (!g.mutex_made) {
    kern_MutexInit(&g.mutex);
    g.mutex_made = true;
  }
  if (!kern_MutexLock(&g.mutex)) SYS_FATAL(NET_IF_FATAL_MUTEX, 0);
}
void Unlock() { kern_MutexUnlock(&g.mutex); }

void ClearRecord(NetInterface& r, uint16_t index) {
  std::memset(static_cast<void*>(&r), 0, sizeof r);
  r.index = index;
  r.readyToSend = 1;
}

void ReleaseQueued(void* element) {
  auto* q = static_cast<NetQueuedPacket*>(element);
  net_PbufFree(q->pbuf);
  sys_Free(q);
}

err_t AcceptInit(netif*) { return ERR_OK; }

// Step 3: one packet to the bearer; the copy and its record are freed after.
void SendOne(NetInterface& r, NetQueuedPacket* q) {
  r.readyToSend = 0;
  if (r.sendResolvedFn != nullptr) {
    const NetLinkPacket lp{q->pbuf, q->link};
    r.sendResolvedFn(&lp);
  } else {
    r.sendFn(q->pbuf);
  }
  ReleaseQueued(q);
}

// Step 2: queue full gets a source quench; else a copy is made and sent at
// once or queued.
void Enqueue(NetInterface& r, pbuf* p, const uint8_t* link) {
  if (r.queue != nullptr && sys_PtrArrayCount(r.queue) >= r.queueLimit) {
    net_InterfaceReject(r.index, net_PbufCopy(p), NET_REJECT_QUEUE_FULL);
    return;
  }
  NetPbuf* copy = net_PbufCopy(p);
  if (copy == nullptr) return;  // out of memory: dropped like a lost packet
  auto* q = static_cast<NetQueuedPacket*>(sys_Malloc(sizeof(NetQueuedPacket)));
  q->lifetime = r.lifetime;
  std::memset(q->link, 0, sizeof q->link);
  if (link != nullptr) std::memcpy(q->link, link, r.nif.hwaddr_len);
  q->pbuf = copy;
  if (r.queue == nullptr || r.readyToSend != 0) {
    SendOne(r, q);
  } else {
    sys_PtrArrayAppend(r.queue, q);
  }
}

// Every waiting packet rejected with reason 0, the queue emptied.
void RejectQueued(NetInterface& r) {
  if (r.queue == nullptr) return;
  while (sys_PtrArrayCount(r.queue) > 0) {
    auto* q = static_cast<NetQueuedPacket*>(sys_PtrArrayPopFront(r.queue));
    net_InterfaceReject(r.index, q->pbuf, NET_REJECT_DOWN);
    sys_Free(q);
  }
}

bool AnyQueue() {
  for (const NetInterface& r : g.records) {
    if (r.inUse != 0 && r.queue != nullptr) return true;
  }
  return false;
}

// Step 5, on the CP task.
void AgeOnce(NetInterface& r) {
  uint16_t i = 0;
  while (i < sys_PtrArrayCount(r.queue)) {
    auto* q = static_cast<NetQueuedPacket*>(sys_PtrArrayAt(r.queue, i));
    if (q->lifetime == 0) {
      // Cannot happen with a lifetime above 0; a queue enabled with 0 would
      // otherwise wrap and block the queue for good.
      log_Error(NET_IF_LOG_LIFETIME_ZERO, HAL_HERE(), r.index, 0);
    } else {
      --q->lifetime;
    }
    if (q->lifetime != 0) {
      ++i;
      continue;
    }
    sys_PtrArrayRemove(r.queue, q);
    net_InterfaceReject(r.index, q->pbuf, NET_REJECT_LIFETIME);
    sys_Free(q);
  }
}

void AgeingRun(void* args) {
  uint32_t posted;
  std::memcpy(&posted, args, sizeof posted);
  if (!sys_StartCountCurrent(&g.ageing_count, posted)) return;
  Lock();
  for (NetInterface& r : g.records) {
    if (r.inUse != 0 && r.queue != nullptr && netif_is_up(&r.nif)) AgeOnce(r);
  }
  Unlock();
}

void AgeingExpired(uint32_t* count) {
  void* block = sys_PostCall(TASK_CP, AgeingRun, sizeof(uint32_t));
  std::memcpy(block, count, sizeof(uint32_t));
  sys_PostCommit(TASK_CP);
}

void DeleteAgeingTimer() {
  if (g.ageing == nullptr) return;
  sys_TimerDelete(&g.ageing);
  sys_StartCountBump(&g.ageing_count);
}

void SendNext(void* args) {
  uint16_t index;
  std::memcpy(&index, args, sizeof index);
  NetInterface& r = Record(index, HAL_HERE());
  if (r.inUse == 0 || r.queue == nullptr || !netif_is_up(&r.nif)) return;
  r.readyToSend = 1;
  if (sys_PtrArrayCount(r.queue) > 0) SendOne(r, static_cast<NetQueuedPacket*>(sys_PtrArrayPopFront(r.queue)));
}

// The record of a netif the stack sends through: in use, with a send function.
NetInterface& Sending(netif* n, uint32_t pc) {
  NetInterface* r = net_InterfaceOf(n);
  if (r == nullptr || r->inUse == 0 || r->sendFn == nullptr) {
    sys_Fatal(NET_IF_FATAL_NOT_SENDING, r != nullptr ? r->index : 0xFF, pc);
  }
  return *r;
}

bool IsBroadcastFor(const NetInterface& r, uint32_t dest) {
  if (dest == 0xFFFFFFFFu) return true;
  const uint32_t address = lwip_ntohl(ip4_addr_get_u32(netif_ip4_addr(&r.nif)));
  const uint32_t mask = lwip_ntohl(ip4_addr_get_u32(netif_ip4_netmask(&r.nif)));
  return mask != 0xFFFFFFFFu && (dest & ~mask) == ~mask && (dest & mask) == (address & mask);
}

}  // namespace

void net_InterfacesInit() {
  // A second start (the loopback test) first takes down what the first left.
  for (uint16_t i = 0; i < NET_INTERFACES; ++i) {
    if (g.records[i].inUse != 0) net_InterfaceRemove(i);
  }
  Lock();
  for (uint16_t i = 0; i < NET_INTERFACES; ++i) ClearRecord(g.records[i], i);
  Unlock();
}

uint16_t net_InterfaceAdd(NetSendFn send, NetInputFn input, NetOutputFn output, NetLinkOutputFn link_output) {
  Lock();
  uint16_t index = NET_INTERFACES;
  for (uint16_t i = 0; i < NET_INTERFACES && index == NET_INTERFACES; ++i) {
    if (g.records[i].inUse == 0) index = i;
  }
  if (index == NET_INTERFACES) SYS_FATAL(NET_IF_FATAL_NO_RECORD, 0);
  NetInterface& r = g.records[index];
  ClearRecord(r, index);
  ip4_addr_t any;
  ip4_addr_t all;
  ip4_addr_set_u32(&any, 0);
  ip4_addr_set_u32(&all, 0xFFFFFFFFu);
  if (netif_add(&r.nif, &any, &all, &any, &r, AcceptInit, input) == nullptr) SYS_FATAL(NET_IF_FATAL_ADD_REFUSED, index);
  r.nif.output = output;
  r.linkOutput = link_output;
  r.nif.name[0] = 'x';
  r.nif.name[1] = static_cast<char>('0' + index);
  netif_set_link_up(&r.nif);  // the bearer is the link: up for as long as the interface exists
  r.sendFn = send;
  r.readyToSend = 1;
  r.inUse = 1;
  Unlock();
  return index;
}

uint16_t net_InterfaceAddIp(NetSendFn send) {
  return net_InterfaceAdd(send, ip4_input, net_InterfaceOutput, nullptr);
}

void net_InterfaceSetAddress(uint16_t index, uint32_t address) {
  NetInterface& r = Record(index, HAL_HERE());
  ip4_addr_t a;
  ip4_addr_set_u32(&a, lwip_htonl(address));
  netif_set_ipaddr(&r.nif, &a);
  r.configured |= NET_CONFIG_ADDRESS;
}

void net_InterfaceSetNetmask(uint16_t index, uint32_t netmask) {
  NetInterface& r = Record(index, HAL_HERE());
  ip4_addr_t a;
  ip4_addr_set_u32(&a, lwip_htonl(netmask));
  netif_set_netmask(&r.nif, &a);
  r.configured |= NET_CONFIG_NETMASK;
}

void net_InterfaceSetGateway(uint16_t index, uint32_t gateway) {
  NetInterface& r = Record(index, HAL_HERE());
  ip4_addr_t a;
  ip4_addr_set_u32(&a, lwip_htonl(gateway));
  netif_set_gw(&r.nif, &a);
  r.configured |= NET_CONFIG_GATEWAY;
}

void net_InterfaceSetMtu(uint16_t index, uint16_t mtu) {
  NetInterface& r = Record(index, HAL_HERE());
  r.nif.mtu = mtu;
  r.configured |= NET_CONFIG_MTU;
}

void net_InterfaceSetLink(uint16_t index, uint16_t hw_type, uint8_t hw_length, const uint8_t* own,
                          const uint8_t* request_target, uint16_t proto_type, NetLinkSendFn send_resolved,
                          NetLinkSendFn send_arp) {
  NetInterface& r = Record(index, HAL_HERE());
  if (hw_length > NET_HWADDR_MAX) {
    // The record holds 6 bytes: the settings are refused whole.
    log_Error(NET_IF_LOG_HWADDR_LENGTH, HAL_HERE(), index, hw_length);
    return;
  }
  r.arpHwType = hw_type;
  r.arpProtoType = proto_type;
  r.nif.hwaddr_len = hw_length;
  std::memset(r.nif.hwaddr, 0, sizeof r.nif.hwaddr);
  std::memset(r.requestTarget, 0, sizeof r.requestTarget);
  if (hw_length > 0) {
    std::memcpy(r.nif.hwaddr, own, hw_length);
    std::memcpy(r.requestTarget, request_target, hw_length);
  }
  r.sendResolvedFn = send_resolved;
  r.sendArpFn = send_arp;
}

void net_InterfaceQueueEnable(uint16_t index, uint16_t limit, uint32_t lifetime_s) {
  NetInterface& r = Record(index, HAL_HERE());
  r.queueLimit = limit;
  r.lifetime = lifetime_s;
  r.readyToSend = 1;
  if (r.queue == nullptr) {
    r.queue = sys_PtrArrayCreate(kQueueGrowth);
    sys_PtrArraySetDestructor(r.queue, ReleaseQueued);
  }
  if (g.ageing == nullptr) {
    g.ageing = sys_TimerCreateArgChecked(AgeingExpired, sys_StartCountBump(&g.ageing_count));
  }
  if (sys_TimerIsRunning(g.ageing) == 0) sys_TimerStartPeriodic(g.ageing, kAgeingMs);
}

void net_InterfaceUp(uint16_t index) {
  NetInterface& r = Record(index, HAL_HERE());
  if (r.configured != NET_CONFIG_ALL) SYS_FATAL(NET_IF_FATAL_UNCONFIGURED, r.configured);
  r.readyToSend = 1;
  netif_set_up(&r.nif);
}

void net_InterfaceSetDefault(uint16_t index) { netif_set_default(&Record(index, HAL_HERE()).nif); }

void net_InterfaceNatEnable(uint16_t index) {
  NetInterface& r = Record(index, HAL_HERE());
  const int result = ipnat_add(&r.nif, 0);
  if (result != ERR_OK) log_Error(NET_IF_LOG_NAT_REFUSED, HAL_HERE(), index, static_cast<uint32_t>(result));
}

uint32_t net_InterfaceIsUp(uint16_t index) { return netif_is_up(&Record(index, HAL_HERE()).nif) ? 1 : 0; }

void net_InterfaceDown(uint16_t index) {
  NetInterface& r = Record(index, HAL_HERE());
  RejectQueued(r);
  r.readyToSend = 1;
  netif_set_down(&r.nif);
  ipnat_remove(&r.nif);
}

void net_InterfaceRemove(uint16_t index) {
  NetInterface& r = Record(index, HAL_HERE());
  Lock();
  RejectQueued(r);
  if (r.queue != nullptr) {
    sys_PtrArrayFree(r.queue);
    r.queue = nullptr;
  }
  ipnat_remove(&r.nif);
  net_ArpForget(&r);
  if (r.inUse != 0) netif_remove(&r.nif);
  r.sendFn = nullptr;
  r.configured = 0;
  r.inUse = 0;
  Unlock();
  Lock();
  if (!AnyQueue()) DeleteAgeingTimer();
  Unlock();
}

err_t net_InterfaceOutput(netif* n, pbuf* p, const ip4_addr_t* next_hop) {
  NetInterface& r = Sending(n, HAL_HERE());
  if (p->tot_len > n->mtu) return ERR_OK;  // no fragmentation: dropped without notice
  if (r.sendArpFn != nullptr && next_hop != nullptr) {
    net_ArpOutput(&r, p, lwip_ntohl(ip4_addr_get_u32(next_hop)));
  } else {
    Enqueue(r, p, nullptr);
  }
  return ERR_OK;
}

err_t net_InterfaceLinkOutput(netif* n, pbuf* p, const uint8_t* link) {
  Enqueue(Sending(n, HAL_HERE()), p, link);
  return ERR_OK;
}

err_t net_InterfaceArpSend(netif* n, pbuf* p, const uint8_t* link) {
  NetInterface* r = net_InterfaceOf(n);
  if (r == nullptr || r->sendArpFn == nullptr) SYS_FATAL(NET_IF_FATAL_NOT_SENDING, r != nullptr ? r->index : 0xFF);
  const NetLinkPacket lp{p, link};
  r->sendArpFn(&lp);
  return ERR_OK;
}

void net_InterfaceInput(uint16_t index, NetPbuf* p) {
  NetInterface& r = Record(index, HAL_HERE());
  net_PbufCheck(p);
  if (r.inUse == 0 || r.nif.input == nullptr) SYS_FATAL(NET_IF_FATAL_INPUT, 0xFFFFFFFFu);
  net_PbufHandOver(p);
  const err_t result = r.nif.input(p, &r.nif);
  if (result != ERR_OK) SYS_FATAL(NET_IF_FATAL_INPUT, static_cast<uint32_t>(result));
}

void net_InterfaceArpLearn(uint16_t index, const NetPbuf* p, const uint8_t* link) {
  NetInterface& r = Record(index, HAL_HERE());
  net_PbufCheck(p);
  net_ArpLearn(&r, p, link);
}

void net_InterfaceArpInput(uint16_t index, NetPbuf* p) {
  NetInterface& r = Record(index, HAL_HERE());
  net_PbufCheck(p);
  net_ArpInput(&r, p);
}

void net_InterfaceReject(uint16_t index, NetPbuf* p, uint32_t reason) {
  static constexpr uint8_t kType[] = {3, 3, 4, 11};
  static constexpr uint8_t kCode[] = {0, 1, 0, 0};
  NetInterface& r = Record(index, HAL_HERE());
  if (p == nullptr) return;
  net_PbufCheck(p);
  uint8_t dest_bytes[4] = {};
  pbuf_copy_partial(p, dest_bytes, 4, 16);
  const uint32_t dest = static_cast<uint32_t>(dest_bytes[0]) << 24 | static_cast<uint32_t>(dest_bytes[1]) << 16 |
                        static_cast<uint32_t>(dest_bytes[2]) << 8 | dest_bytes[3];
  const bool multicast = dest_bytes[0] >= 224 && dest_bytes[0] <= 239;
  if (reason <= NET_REJECT_LIFETIME && !multicast && !IsBroadcastFor(r, dest) && r.inUse != 0 &&
      r.nif.input != nullptr) {
    const uint32_t source = lwip_ntohl(ip4_addr_get_u32(netif_ip4_addr(&r.nif)));
    if (NetPbuf* icmp = net_IcmpErrorBuild(p, &source, kType[reason], kCode[reason])) {
      net_PbufHandOver(icmp);
      const err_t result = r.nif.input(icmp, &r.nif);
      if (result != ERR_OK) SYS_FATAL(NET_IF_FATAL_INPUT, static_cast<uint32_t>(result));
    }
  }
  net_PbufFree(p);
}

void net_InterfaceSendNextPost(const uint16_t* index) {
  void* block = sys_PostCall(TASK_CP, SendNext, sizeof(uint16_t));
  std::memcpy(block, index, sizeof(uint16_t));
  sys_PostCommit(TASK_CP);
}

NetInterface* net_InterfaceRecord(uint16_t index) { return index < NET_INTERFACES ? &g.records[index] : nullptr; }

NetInterface* net_InterfaceOf(netif* n) {
  for (NetInterface& r : g.records) {
    if (&r.nif == n) return &r;
  }
  return nullptr;
}

bool net_AgeingTimerExists() { return g.ageing != nullptr; }

void net_InterfacesTestReset() {
  g = Layer{};
  for (uint16_t i = 0; i < NET_INTERFACES; ++i) ClearRecord(g.records[i], i);
}
