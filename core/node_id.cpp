#include "core/node_id.h"

#include "core/upcalls.h"

namespace {
constexpr uint8_t kNodeOfVariant[6] = {12, 8, 7, 9, 10, 11};  // variants 0..5
constexpr uint8_t kOtherNode = 12;
constexpr uint32_t kOtherVariant = 6;
}  // namespace

uint8_t sys_NodeIdFromVariant(uint32_t variant) {
  return variant >= 1 && variant <= 5 ? kNodeOfVariant[variant] : kOtherNode;
}

uint8_t sys_LocalNodeId() { return sys_NodeIdFromVariant(io_GetPlatformVariant()); }

uint8_t sys_LocalPortId() { return 0; }

uint32_t sys_VariantFromNodeId(uint8_t node) {
  for (uint32_t v = 1; v <= 5; ++v) {
    if (kNodeOfVariant[v] == node) return v;
  }
  return kOtherVariant;
}

uint32_t sys_IsLocalNode(uint8_t node) { return node == sys_LocalNodeId() ? 1 : 0; }
