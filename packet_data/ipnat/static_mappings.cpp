#include "packet_data/ipnat/static_mappings.h"

#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "lwip/err.h"
#include "packet_data/ipnat/ipnat.h"
#include "packet_data/net/net_interfaces.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"

namespace {

NatStaticGroup* g_groups = nullptr;
uint16_t g_count = 0;

// One 16-bit element of a mapping field; false unless exactly one is there.
bool ReadWord(uint32_t id, uint16_t record, uint16_t* out) {
  return db_ReadArray(nullptr, id, record, 2, DB_ARRAY_U16, out, 0) == 1;
}

// Mapping record `record` of the group; false (logged or not) to skip it.
bool ReadMapping(uint16_t record, NatStaticMapping* m) {
  uint16_t protocol[2] = {0, 0};
  uint16_t outside[2] = {0, 0};
  uint16_t inside[2] = {0, 0};
  uint8_t address[5] = {0, 0, 0, 0, 0};
  const bool whole = ReadWord(NAT_FIELD_MAP_PROTOCOL, record, protocol) &&
                     db_ReadArray(nullptr, NAT_FIELD_MAP_ADDRESS, record, 5, DB_ARRAY_BYTES, address, 0) == 4 &&
                     ReadWord(NAT_FIELD_MAP_OUTSIDE, record, outside) && ReadWord(NAT_FIELD_MAP_INSIDE, record, inside);
  if (!whole || protocol[0] > 2) {
    log_Error(NAT_LOG_BAD_MAPPING, HAL_HERE(), record, protocol[0]);
    return false;
  }
  if (inside[0] == 0 || outside[0] == 0) return false;
  static constexpr uint32_t kSet[3] = {NAT_PROTO_BOTH, NAT_PROTO_UDP, NAT_PROTO_TCP};
  m->protocol = kSet[protocol[0]];
  m->outside_port = outside[0];
  m->inside_port = inside[0];
  m->inside_address = (uint32_t{address[0]} << 24) | (uint32_t{address[1]} << 16) | (uint32_t{address[2]} << 8) |
                      address[3];
  return true;
}

}  // namespace

void net_NatStaticLoad() {
  if (g_groups != nullptr || g_count != 0) {
    log_Error(NAT_LOG_LOADED_TWICE, HAL_HERE(), 0, 0);
    return;
  }
  const uint16_t groups = db_GetRecordCount(nullptr, NAT_FIELD_GROUP_RECORDS);
  const uint16_t maps = db_GetRecordCount(nullptr, NAT_FIELD_MAP_RECORDS);
  if (groups == 0) {
    g_groups = static_cast<NatStaticGroup*>(sys_Calloc(1, sizeof(NatStaticGroup)));
    if (g_groups == nullptr) return;
    g_groups->key = NAT_GROUP_NONE;
    g_count = 1;
    return;
  }
  g_groups = static_cast<NatStaticGroup*>(sys_Calloc(groups, sizeof(NatStaticGroup)));
  auto* scratch = static_cast<NatStaticMapping*>(sys_Calloc(maps == 0 ? 1 : maps, sizeof(NatStaticMapping)));
  if (g_groups == nullptr || scratch == nullptr) {
    sys_Free(g_groups);
    sys_Free(scratch);
    g_groups = nullptr;
    return;
  }
  for (uint16_t g = 0; g < groups; ++g) {
    if (!db_IsInstanceOpen(1)) SYS_FATAL(NAT_FATAL_CODEPLUG_CLOSED, g);
    uint16_t key = NAT_GROUP_NONE;
    (void)db_ReadArray(nullptr, NAT_FIELD_GROUP_KEY, g, 1, DB_ARRAY_U16, &key, 0);
    uint16_t n = 0;
    for (uint16_t r = 0; r < maps; ++r) {
      uint16_t owner = 0;
      if (db_ReadArray(nullptr, NAT_FIELD_MAP_KEY, r, 1, DB_ARRAY_U16, &owner, 0) != 1 || owner != key) continue;
      if (ReadMapping(r, &scratch[n])) ++n;
    }
    NatStaticGroup& group = g_groups[g];
    if (n == 0) {
      group.key = NAT_GROUP_NONE;
      continue;
    }
    group.key = key;
    group.count = n;
    group.mappings = static_cast<NatStaticMapping*>(sys_Calloc(n, sizeof(NatStaticMapping)));
    if (group.mappings == nullptr) {
      group.key = NAT_GROUP_NONE;
      group.count = 0;
      continue;
    }
    std::memcpy(group.mappings, scratch, n * sizeof(NatStaticMapping));
  }
  g_count = groups;
  sys_Free(scratch);
}

void net_NatStaticEntryAdd(uint16_t interface_index, const NatStaticMapping* m) {
  netif* n = &net_InterfaceRecord(interface_index)->nif;
  if (m->protocol == NAT_PROTO_UDP || m->protocol == NAT_PROTO_BOTH) {
    const int result = ipnat_add_static_udp_entry(n, m->outside_port, m->inside_port, m->inside_address);
    if (result != ERR_OK) log_Error(NAT_LOG_REFUSED, HAL_HERE(), m->outside_port, static_cast<uint32_t>(result));
  }
  if (m->protocol == NAT_PROTO_TCP || m->protocol == NAT_PROTO_BOTH) {
    const int result = ipnat_add_static_tcp_entry(n, m->outside_port, m->inside_port, m->inside_address);
    if (result != ERR_OK) log_Error(NAT_LOG_REFUSED, HAL_HERE(), m->outside_port, static_cast<uint32_t>(result));
  }
}

void net_NatStaticEntriesApply(uint16_t interface_index, uint16_t key) {
  if (g_groups == nullptr || g_count == 0) {
    log_Error(NAT_LOG_NOT_LOADED, HAL_HERE(), interface_index, key);
    return;
  }
  if (key == 0 || key == NAT_GROUP_NONE) return;
  for (uint16_t g = 0; g < g_count; ++g) {
    const NatStaticGroup& group = g_groups[g];
    if (group.key != key) continue;
    if (group.mappings == nullptr) SYS_FATAL(NAT_FATAL_GROUP_ARRAY, g);
    if (group.count == 0) log_Error(NAT_LOG_EMPTY_GROUP, HAL_HERE(), g, key);
    for (uint16_t i = 0; i < group.count; ++i) net_NatStaticEntryAdd(interface_index, &group.mappings[i]);
  }
}

const NatStaticGroup* net_NatStaticGroups(uint16_t* count) {
  *count = g_count;
  return g_groups;
}

void net_NatStaticTestReset() {
  g_groups = nullptr;
  g_count = 0;
}
