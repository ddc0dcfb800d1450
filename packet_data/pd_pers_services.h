// The packet data service's status report to the serial command port.
#pragma once

// Sends the serial command event report 39 with the packet data service's
// status flag as its first value: 1 while the SNDCP engine holds a context
// (standby, ready or ready roaming), else 0 (PERS task).
void pd_StatusReport();
