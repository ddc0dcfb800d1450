// The requests call processing makes of RF control and the subaudible
// decoder under their service names: the owner request (a signal observer),
// the RF owner callbacks (squelch listeners), the measurement table hold and
// the decoder's mode query and digital-code restart.
//
// CP task; the callbacks run in the RF control's context and only post.
#pragma once

#include <cstdint>

#include "radio_hw/iotxrx_signal.h"

// Log codes.
enum : uint32_t {
  IOTXRX_LINE_NO_DIGITAL_SETUP = 5775,  // a digital restart without a stored digital-code set-up (mode, 0)
};

// Owner request: a signal observer for frequency key (0 any), kind mode (6
// is stored as 1), reporting every change when flag is set.
void iotxrx_SetOwnerRequest(SignalObserverFn callback, uint8_t flag, uint32_t mode, uint32_t key);
void iotxrx_ClearOwnerRequest(SignalObserverFn callback);

// RF owner callbacks: one activity byte (1 activity).
void iotxrx_AddRfOwner(SquelchListenerFn callback);
void iotxrx_RemoveRfOwner(SquelchListenerFn callback);

// The measurement table's collecting flag (nothing reads the table, so
// nothing is collected).
void iotxrx_TableHoldOn();
void iotxrx_TableHoldOff();
bool iotxrx_TableHoldGet();

// The subaudible decoder's receive mode (2 = digital code).
uint32_t sig_DecoderModeGet();
// With a stored digital-code receive set-up: back to digital-code mode and
// started; without one: logged, nothing.
void sig_DecoderDigitalRestart();
