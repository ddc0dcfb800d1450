#include "radio_hw/iotxrx_tx_end.h"

#include "platform/hal/hal.h"

namespace {
uint32_t g_notices;
}  // namespace

void iotxrx_TxEndNotice() {
  g_notices++;
}
uint32_t iotxrx_TxEndNoticeCount() { return g_notices; }
void iotxrx_TxEndNoticeReset() { g_notices = 0; }
