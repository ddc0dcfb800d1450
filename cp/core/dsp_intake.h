// The CP side of the DSP events that call processing handles. The DSP link
// posts each event's payload copy (the row's size) as a deferred call to the
// CP task; the row's function installed here judges it by CpState when it
// runs, not when it was posted, and hands it to its receiver or drops it.
//
// Gates: A only in the alternate state (3); N unless in start-up or shut down
// (1 or 4); none always. Events 17 and 54 are always dropped.
#pragma once

#include <cstdint>

// Installs every row's function with dsp_MessageEntrySet (task entry).
void cp_DspRowsInstall();
// Rows 6/7 (subaudible detect) and 8/9 (subaudible encode end).
void cp_SubaudibleDetectHandler(void* record);
void cp_SubaudibleEndHandler(void* record);
// A tone-sequence code posted to the CP task as DSP event 10 (received
// symbol): to the tone-sequence decoder and the digit collector, unless the
// CP task is starting up or shut down.
void cp_RxToneCodePost(const uint16_t* code);

// Data logging flags of the test console (command 712 and 704/706): while
// the receive modem flag is set, received modem data blocks are copied raw
// to the console port; while the DSP flag is set, the DSP's data-log
// messages are. CP task only; both start cleared.
void cp_RxModemLogOn();
void cp_RxModemLogOff();
void cp_DspDataLogOn();
void cp_DspDataLogOff();
bool cp_RxModemLogActive();
bool cp_DspDataLogActive();
