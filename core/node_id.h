// Node and port ids of this unit, for messages that carry a MessageAddress.
//
// The node id follows the hardware platform variant: 1 -> 8, 2 -> 7, 3 -> 9,
// 4 -> 10, 5 -> 11, any other -> 12. This unit's port id is 0.
#pragma once

#include <cstdint>

uint8_t sys_NodeIdFromVariant(uint32_t variant);
uint8_t sys_LocalNodeId();
uint8_t sys_LocalPortId();
// The variant for node ids 7..11; 6 for any other.
uint32_t sys_VariantFromNodeId(uint8_t node);
uint32_t sys_IsLocalNode(uint8_t node);  // 1 when node is this unit's
