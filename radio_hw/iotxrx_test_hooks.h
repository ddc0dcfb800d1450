// Test-only view of RF control: the reset of each module's statics between
// machine power-ups (after kern_Init), and the interrupt's counters.
#pragma once

#include <cstdint>

void iotxrx_RegsTestReset();
void iotxrx_BandTestReset();
void iotxrx_SynthTestReset();
void iotxrx_ControlTestReset();
void iotxrx_RxTestReset();
void iotxrx_TxTestReset();
void iotxrx_SignalTestReset();
void iotxrx_SupervisionTestReset();
void iotxrx_LevelsTestReset();
void iotxrx_AudioTestReset();
void iotxrx_CalTestReset();
void iotxrx_OpsTestReset();
uint32_t iotxrx_DsrRuns();  // deferred handler runs since the reset

inline void iotxrx_TestResetAll() {
  iotxrx_RegsTestReset();
  iotxrx_BandTestReset();
  iotxrx_SynthTestReset();
  iotxrx_ControlTestReset();
  iotxrx_RxTestReset();
  iotxrx_TxTestReset();
  iotxrx_SignalTestReset();
  iotxrx_SupervisionTestReset();
  iotxrx_LevelsTestReset();
  iotxrx_AudioTestReset();
  iotxrx_CalTestReset();
  iotxrx_OpsTestReset();
}
