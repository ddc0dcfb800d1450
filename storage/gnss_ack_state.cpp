#include "storage/gnss_ack_state.h"

#include "storage/nv_store.h"

uint8_t io_GnssAckStateGet() {
  uint8_t v = 0;
  (void)nv_Read(IO_GNSS_ACK_NV_INDEX, &v, sizeof v);
  return v;
}

void io_GnssAckStateSet(uint8_t state) {
  if (!nv_BeginUpdate()) return;
  nv_Write(IO_GNSS_ACK_NV_INDEX, &state, sizeof state);
  nv_EndUpdate(nullptr);
}
