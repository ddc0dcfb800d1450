// IP address translation on an interface: one record per interface that has
// translation switched on, hooked into the stack's IP input and forwarding
// paths (packet_data/net/net_lwip_hooks.*). Runs on the CP task only.
//
// Not built yet: the translation record and tables are the serial data
// port's work; until then a record is refused and nothing is translated.
#pragma once

#include <cstdint>

struct netif;
struct pbuf;

// Creates the interface's translation record; lwIP's result (ERR_VAL no
// interface, ERR_USE a record exists).
int ipnat_add(netif* n, uint32_t flag);
// Clears and frees the interface's record; nothing when there is none.
void ipnat_remove(netif* n);
// 1 when the packet arriving on inp (addressed to it) was rewritten.
int ipnat_input_trans(pbuf* p, netif* inp);
// 1 when the packet forwarded out of out was rewritten.
int ipnat_output_trans(pbuf* p, netif* out);
