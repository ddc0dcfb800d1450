#include "radio_hw/iotxrx_rxtx.h"

#include "core/msg.h"
#include "core/start_hook.h"
#include "core/task.h"
#include "radio_hw/iotxrx_regs.h"
#include "radio_hw/iotxrx_rx.h"
#include "radio_hw/iotxrx_tx.h"

namespace {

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

void ConfigureOwn(const IotxrxRxTxRecord& record) {
  TxConfig tx = record.tx;
  tx.power_row = record.level;
  iotxrx_SetRfMode(record.rx_client, record.rx, record.tx_client, tx, record.kind, record.done);
}

IotxrxRxTxEntryFn g_entry = ConfigureOwn;

}  // namespace

void iotxrx_ConfigureRxTx(const IotxrxRxTxRecord& record) { g_entry(record); }

void iotxrx_PostTxEvent(RfClient* handle, uint32_t, uint32_t level) { iotxrx_SetTxPowerRow(handle, nullptr, level); }

uint32_t iotxrx_GetTxClientLevel(const RfClient* handle) { return iotxrx_GetTxPowerRow(handle); }

void iotxrx_Refresh() { sys_PostCallNoArgs(TASK_IO_HI, &RefreshInIoHi); }

IotxrxRxTxEntryFn iotxrx_RxTxEntryOwn() { return ConfigureOwn; }

IotxrxRxTxEntryFn iotxrx_RxTxEntryTestSet(IotxrxRxTxEntryFn entry) {
  return sys_HookSet(g_entry, entry, ConfigureOwn);
}
