#include "radio_hw/iotxrx_rxtx.h"

#include "core/msg.h"
#include "core/task.h"
#include "radio_hw/iotxrx_regs.h"
#include "radio_hw/iotxrx_rx.h"
#include "radio_hw/iotxrx_tx.h"

namespace {

IotxrxRxTxTap g_tap;

void RefreshInIoHi(void*) {
  if (RfClient* rx = iotxrx_CurrentClient(IOTXRX_SIDE_RX); rx != nullptr) {
    const RxConfig held = rx->rx;
    (void)iotxrx_RxConfigureNow(rx, held);
  }
  if (RfClient* tx = iotxrx_CurrentClient(IOTXRX_SIDE_TX); tx != nullptr) {
    const TxConfig held = tx->tx;
    (void)iotxrx_TxConfigureNow(tx, held);
  }
}

}  // namespace

void iotxrx_ConfigureRxTx(const IotxrxRxTxRecord& record) {
  if (g_tap != nullptr) {
    g_tap(record);
    return;
  }
  TxConfig tx = record.tx;
  tx.power_row = record.level;
  iotxrx_SetRfMode(record.rx_client, record.rx, record.tx_client, tx, record.kind, record.done);
}

void iotxrx_PostTxEvent(RfClient* handle, uint32_t, uint32_t level) { iotxrx_SetTxPowerRow(handle, nullptr, level); }

uint32_t iotxrx_GetTxClientLevel(const RfClient* handle) { return iotxrx_GetTxPowerRow(handle); }

void iotxrx_Refresh() { sys_PostCallNoArgs(TASK_IO_HI, &RefreshInIoHi); }

void iotxrx_RxTxTap(IotxrxRxTxTap tap) { g_tap = tap; }
