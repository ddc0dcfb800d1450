#include "radio_hw/rf_owner_requests.h"

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "platform/hal/hal.h"
#include "radio_hw/subaudible.h"

namespace {
bool g_table_hold = false;
}  // namespace

void iotxrx_SetOwnerRequest(SignalObserverFn callback, uint8_t flag, uint32_t mode, uint32_t key) {
  iotxrx_AddSignalObserver(callback, key, mode, flag);
}

void iotxrx_ClearOwnerRequest(SignalObserverFn callback) { iotxrx_RemoveSignalObserver(callback); }

void iotxrx_AddRfOwner(SquelchListenerFn callback) { iotxrx_AddSquelchListener(callback); }

void iotxrx_RemoveRfOwner(SquelchListenerFn callback) { iotxrx_RemoveSquelchListener(callback); }

void iotxrx_TableHoldOn() { g_table_hold = true; }
void iotxrx_TableHoldOff() { g_table_hold = false; }
bool iotxrx_TableHoldGet() { return g_table_hold; }

uint32_t sig_DecoderModeGet() { return sig_ReceiveMode(); }

void sig_DecoderDigitalRestart() {
  SubaudibleSetup setup;
  sig_GetReceiveSetup(&setup);
  const uint32_t mode = sys_GetBe32(setup.bytes);
  if (mode != SIG_MODE_CODE) {
    log_Error(IOTXRX_LINE_NO_DIGITAL_SETUP, HAL_HERE(), mode, 0);
    return;
  }
  if (sig_ReceiveMode() != SIG_MODE_CODE) sig_DecoderSetup(&setup);
  sig_DecoderStart();
}
