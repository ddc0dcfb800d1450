#include "system/port_config.h"

#include "core/bitfield.h"
#include "drivers/socket_device.h"
#include "storage/codeplug_db.h"

namespace {
constexpr uint8_t kMainInstance = 1;
}  // namespace

bool sys_NetPortConfigRead(uint8_t port, IoNetPortConfig* out) {
  if (!db_IsInstanceOpen(kMainInstance)) return false;
  const uint16_t records = db_GetRecordCount(nullptr, IO_PORT_NET_PORT_FIELD);
  if (records == 0) return false;
  constexpr uint32_t kRecordFields[] = {IO_PORT_NET_PORT_FIELD, IO_PORT_NET_PROTOCOL_FIELD, IO_PORT_NET_NUMBER_FIELD};
  for (uint32_t id : kRecordFields) {
    if (!db_FieldExists(nullptr, id, 0)) return false;
  }
  for (uint16_t r = 0; r < records; r++) {
    if (db_ReadField(nullptr, IO_PORT_NET_PORT_FIELD, r, 0, 8, 0, 0) != port) continue;
    const uint32_t protocol = db_ReadField(nullptr, IO_PORT_NET_PROTOCOL_FIELD, r, 0, 32, 0, 0);
    if (protocol != IO_PORT_PROTOCOL_UDP && protocol != IO_PORT_PROTOCOL_TCP) return false;
    if (!db_FieldExists(nullptr, IO_PORT_NET_ADDRESS_FIELD, 0)) return false;
    uint8_t a[4] = {};
    (void)db_ReadArray(nullptr, IO_PORT_NET_ADDRESS_FIELD, 0, 4, DB_ARRAY_BYTES, a, 0);
    out->protocol = protocol;
    out->kind = protocol == IO_PORT_PROTOCOL_UDP ? IO_SOCKET_KIND_UDP : IO_SOCKET_KIND_TCP;
    out->port_number = static_cast<uint16_t>(db_ReadField(nullptr, IO_PORT_NET_NUMBER_FIELD, r, 0, 16, 0, 0));
    out->address = sys_GetBe32(a);
    return true;
  }
  return false;
}
