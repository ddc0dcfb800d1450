/* The IP stack's build options: lwIP 2.1.3 as the radio runs it.
 *
 * One thread of use: the stack runs on the CP task only, without an operating
 * system layer (NO_SYS); its timeouts are the radio's software timers
 * (packet_data/data_port/lwip_sys_hooks.*), its TCP and ARP ticks the socket
 * layer's periodic timers. IPv4 only, static pools, no fragmentation. ARP is
 * the radio's own (packet_data/net/net_arp.*), for links other than Ethernet;
 * PPP over serial serves the data port. Three hooks of IP input and
 * forwarding carry address translation, the forwarding switch and the ping
 * switch (packet_data/net/net_lwip_hooks.*).
 *
 * Included by C (lwIP's sources) and C++ (the radio's modules). */
#ifndef KR_LWIPOPTS_H
#define KR_LWIPOPTS_H

/* ---- System ---------------------------------------------------------------- */

/* No operating system layer: no threads, semaphores or mailboxes in the stack. */
#define NO_SYS                          1
/* The stack's timeouts are ours (sys_timeout and friends on software timers). */
#define LWIP_TIMERS                     1
#define LWIP_TIMERS_CUSTOM              1
/* One CPU, and task switches happen only inside kernel calls, which the stack
   never makes: no locking around its pools. */
#define SYS_LIGHTWEIGHT_PROT            0
/* No sequential (netconn) or BSD socket API: the radio's socket layer sits
   on the raw API. */
#define LWIP_NETCONN                    0
#define LWIP_SOCKET                     0

/* ---- Memory ---------------------------------------------------------------- */

/* Buffers aligned for the host's pointers (8 bytes); the heap for PBUF_RAM
   buffers and TCP segments. */
#define MEM_ALIGNMENT                   8
#define MEM_SIZE                        (64 * 1024)
/* Pools are static arrays, sized below (never the C library's heap). */
#define MEMP_MEM_MALLOC                 0
#define MEM_LIBC_MALLOC                 0
/* Buffers referring to outside memory (PBUF_REF/ROM). */
#define MEMP_NUM_PBUF                   32
/* The socket layer's 12 UDP sockets plus room for the stack's own users. */
#define MEMP_NUM_UDP_PCB                16
/* 12 TCP sockets, each of which may listen. */
#define MEMP_NUM_TCP_PCB                12
#define MEMP_NUM_TCP_PCB_LISTEN         12
/* Queued TCP segments, over all connections. */
#define MEMP_NUM_TCP_SEG                64
/* Buffers of the receive pool (PBUF_POOL), each one full packet. */
#define PBUF_POOL_SIZE                  16
#define PBUF_POOL_BUFSIZE               1536
/* No raw IP pcbs. */
#define LWIP_RAW                        0

/* ---- IP -------------------------------------------------------------------- */

#define LWIP_IPV4                       1
#define LWIP_IPV6                       0
/* Packets are forwarded between interfaces (PPP host to the air bearer);
   the run-time switch is the forwarding hook below. */
#define IP_FORWARD                      1
/* Neither fragmentation nor reassembly: a packet above an interface's MTU
   is dropped by the interface layer. */
#define IP_REASSEMBLY                   0
#define IP_FRAG                         0
/* IP options are accepted and passed on. */
#define IP_OPTIONS_ALLOWED              1
#define IP_DEFAULT_TTL                  64
/* No loopback interface. */
#define LWIP_NETIF_LOOPBACK             0
#define LWIP_HAVE_LOOPIF                0

/* ---- Link layer ------------------------------------------------------------- */

/* No Ethernet and no Ethernet ARP: the radio's links are P25 bearers and
   PPP; ARP over the conventional data link is the radio's own module. */
#define LWIP_ARP                        0
#define LWIP_ETHERNET                   0
/* Interface hardware addresses of up to 6 bytes. */
#define NETIF_MAX_HWADDR_LEN            6

/* ---- ICMP, UDP, TCP ------------------------------------------------------------ */

#define LWIP_ICMP                       1
#define ICMP_TTL                        255
#define LWIP_UDP                        1
#define LWIP_UDPLITE                    0
#define LWIP_TCP                        1
#define TCP_MSS                         536
#define TCP_WND                         (4 * TCP_MSS)
#define TCP_SND_BUF                     (4 * TCP_MSS)
#define TCP_SND_QUEUELEN                (4 * TCP_SND_BUF / TCP_MSS)
/* A listening pcb keeps a backlog count (the socket layer asks for 255). */
#define TCP_LISTEN_BACKLOG              1
#define TCP_DEFAULT_LISTEN_BACKLOG      0xff
/* Ports the stack hands out itself: 0x1000..0x7FFF (the stack's default
   0xC000.. would meet the translation's ports 0xC000..0xC01F). The socket
   layer chooses UDP ports itself; TCP connects use these. */
#define UDP_LOCAL_PORT_RANGE_START      0x1000
#define UDP_LOCAL_PORT_RANGE_END        0x7fff
#define TCP_LOCAL_PORT_RANGE_START      0x1000
#define TCP_LOCAL_PORT_RANGE_END        0x7fff
#define TCP_ENSURE_LOCAL_PORT_RANGE(port) ((u16_t)(((port) & 0x7fffu) | 0x1000u))

/* ---- Off -------------------------------------------------------------------- */

#define LWIP_DHCP                       0
#define LWIP_AUTOIP                     0
#define LWIP_IGMP                       0
#define LWIP_DNS                        0
#define LWIP_ACD                        0
#define LWIP_NETIF_STATUS_CALLBACK      0
#define LWIP_NETIF_LINK_CALLBACK        0
#define LWIP_NETIF_HOSTNAME             0
#define LWIP_SNMP                       0
#define MIB2_STATS                      0
#define LWIP_ALTCP                      0

/* ---- Statistics ----------------------------------------------------------------- */

/* Counters the tests and the radio read (pool use, ICMP errors sent). */
#define LWIP_STATS                      1
#define LWIP_STATS_DISPLAY              0
#define MEMP_STATS                      1
#define ICMP_STATS                      1

/* ---- PPP over serial --------------------------------------------------------------- */

/* The data port's PPP links (server side, fixed addresses, no
   authentication); its serial output is the data port's transmit queue. */
#define PPP_SUPPORT                     1
#define PPPOS_SUPPORT                   1
#define PPPOE_SUPPORT                   0
#define PPPOL2TP_SUPPORT                0
#define PPP_IPV4_SUPPORT                1
#define PPP_IPV6_SUPPORT                0
#define PPP_SERVER                      1
#define PPP_AUTH_SUPPORT                0
#define PAP_SUPPORT                     0
#define CHAP_SUPPORT                    0
#define MSCHAP_SUPPORT                  0
#define EAP_SUPPORT                     0
#define CCP_SUPPORT                     0
#define MPPE_SUPPORT                    0
#define VJ_SUPPORT                      0
#define PPP_MD5_RANDM                   0
#define LWIP_USE_EXTERNAL_POLARSSL      0
#define LWIP_USE_EXTERNAL_MBEDTLS       0
/* Received bytes are handed in on the CP task, never from an interrupt. */
#define PPP_INPROC_IRQ_SAFE             0
/* No LCP echo by default: the data port sets the interval at each open. */
#define LCP_ECHOINTERVAL                0
#define PPP_NUM_TIMEOUTS_PER_PCB        6
/* The data port learns of an up link's end from the phase change, seconds
   before LCP's terminate timer lets the unit die. */
#define PPP_NOTIFY_PHASE                1
/* PPP units of the data port: one for each slot that can be attached at
   once (logical port 1 of the data port owner, port 0 that key management
   attaches) and two that may still be dying (a link's unit lives on for
   LCP's terminate time, 6 s, after its slot opened the next one: a
   computer that dials, hangs up, dials and hangs up again within that
   time leaves two). An open that finds the pool empty is retried when a
   dying unit is freed. */
#define MEMP_NUM_PPP_PCB                4
#define MEMP_NUM_PPPOS_INTERFACES       4

/* ---- Hooks ------------------------------------------------------------------------- */

#if !defined(__ASSEMBLER__)
struct pbuf;
struct netif;
#ifdef __cplusplus
extern "C" {
#endif
/* IP input: address translation of arriving packets and the ping switch;
   non-zero: the packet was taken (and freed). */
int net_HookIp4Input(struct pbuf* p, struct netif* inp);
/* Forwarding: 1 forward, 0 never (the run-time switch is off), -1 as the
   stack decides. */
int net_HookIp4CanForward(struct pbuf* p, unsigned int dest);
/* A forwarded packet on its output interface: address translation;
   non-zero: the packet was taken. */
int net_HookIp4ForwardOut(struct pbuf* p, struct netif* out);
/* Routing with a source: a point-to-point link whose peer is the
   destination; null: the stack's own routing. */
struct ip4_addr;
struct netif* net_HookIp4RouteSrc(const struct ip4_addr* src, const struct ip4_addr* dest);
#ifdef __cplusplus
}
#endif
#endif
#define LWIP_HOOK_IP4_INPUT(p, inp)         net_HookIp4Input((p), (inp))
#define LWIP_HOOK_IP4_CANFORWARD(p, dest)   net_HookIp4CanForward((p), (dest))
#define LWIP_HOOK_IP4_FORWARD_OUT(p, netif) net_HookIp4ForwardOut((p), (netif))
#define LWIP_HOOK_IP4_ROUTE_SRC(src, dest)  net_HookIp4RouteSrc((src), (dest))

#endif /* KR_LWIPOPTS_H */
