// --print-faults: every fault-log entry of a boot (each log_Error call, as
// the HAL's log sink reports it), printed at the boot's end in the order
// they came:
//   kr5100: fault <line> pc 0x<code word> aux <aux1> <aux2> at <t> s
// with the line code, the reporting code address (a 32-bit image offset),
// the two auxiliary words in decimal and the radio time of the run (all
// boots together) in seconds with 3 decimals. A boot keeps at most
// SIM_FAULTS_KEPT entries; more are counted and printed as
//   kr5100: faults not kept <n>
// Runs on the firmware's thread (the sink is called where log_Error runs).
#pragma once

#include <cstdint>

constexpr uint32_t SIM_FAULTS_KEPT = 4096;

// Installs the sink for this boot; elapsed_counts is the radio time of the
// boots before it.
void sim_FaultPrintOn(uint64_t elapsed_counts);
// Prints what this boot kept (nothing when the sink is not on) and forgets it.
void sim_FaultPrintBootEnd();
