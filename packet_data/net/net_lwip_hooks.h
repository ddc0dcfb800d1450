// The radio's hooks in lwIP's IP input and forwarding paths, and the two
// run-time switches they read (CP task only):
// - IP input (every IPv4 packet an interface hands in): an ICMP echo request
//   addressed to one of the radio's interfaces is dropped and freed while
//   ping answering is off; every other packet addressed to one goes through
//   ipnat_input_trans (rewritten, the stack then forwards it to the attached
//   host).
// - Can forward: the forwarding switch; off, nothing is forwarded.
// - Forward out (after the output interface is chosen): ipnat_output_trans.
// - Route with a source: a point-to-point link (the data port's PPP) whose
//   peer is the destination, before the bearers' netmask 0 takes it.
// The hooks themselves (net_HookIp4Input, net_HookIp4CanForward,
// net_HookIp4ForwardOut, net_HookIp4RouteSrc) are declared for lwIP's C in
// lwipopts.h.
// Also here: the PPP echo interval the data port applies at each PPP open,
// and lwIP's assertion, which stops the radio.
#pragma once

#include <cstdint>

// Fatal first word of a failed lwIP assertion (second: its line).
constexpr uint32_t NET_FATAL_LWIP_ASSERT = 0x6E6C0001;

void net_ForwardingSet(bool on);
bool net_ForwardingOn();
// Whether ICMP echo requests addressed to the radio are answered (default 1).
void net_PingReplySet(uint32_t on);
uint32_t net_PingReply();
// Seconds between the PPP link's LCP echo requests; 0 none (the default).
void net_PppEchoIntervalSet(uint32_t seconds);
uint32_t net_PppEchoInterval();

void net_HooksTestReset();
