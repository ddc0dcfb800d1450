// Call processing's state queries the receive audio mute arbiter reads
// (declared in radio_hw/upcalls.h).
#include "cp/channel/conv_machine.h"
#include "cp/network/activity_monitor.h"
#include "cp/scan/conv_scan.h"
#include "radio_hw/upcalls.h"

// The audio path arbiter's exclusive request is the squelch override.
uint32_t cp_ExclusiveRequestGet() { return cp_SquelchOverrideGet(); }

// The conventional operation's mode word is its transmitting flag.
uint32_t cp_ConvModeGet() { return cp_ConvIsTransmitting() ? 1 : 0; }

bool cp_ScanUnmuteCondition() { return cp_ConvScanCandidateNoCheck(); }
