// Signal strength, thresholds and lock monitoring of RF control.
//
// Not built yet: the call here is a stand-in with its final name.
#pragma once

// RF control start-up: the signal-strength thresholds from the codeplug.
void iotxrx_SignalThresholdsInit();
