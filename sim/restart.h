// Restarts of the simulated radio: one process image per boot.
//
// A fatal stop, a watchdog expiry or a jump into the boot loader ends the
// boot: the reset hook saves the surviving memory block into a memory file,
// prints "kr5100: reset: <why>" and re-executes this program in place. The
// new image starts with every firmware static as at load, no thread of the
// previous boot and the on-chip registers at their reset values; it takes the
// surviving block back from the memory file, which stays open across exec,
// together with the boot number, the reset reason and the radio time used so
// far (in the environment variable KR5100_RESTART). Non-volatile devices keep
// their contents in the state directory's files, and descriptors opened
// without close-on-exec stay open: the serial ports' listeners and clients
// are handed on (sim/serial_ports.h).
#pragma once

#include <cstdint>

struct SimBoot {
  unsigned number;          // 1 at power-up
  uint32_t entry;           // BOOTLDR_POWER_UP, or the HalResetReason that ended the last boot
  uint64_t elapsed_counts;  // radio time of the boots before this one
};

// Takes over what the previous image handed on, or starts boot 1. argv is the
// command line the next boot is started with again.
SimBoot sim_BootBegin(char** argv);
// The surviving block for this boot: zeros at power-up, else the saved block.
void sim_SurvivingLoad(const SimBoot& boot);
// Installs the reset hook (restart) and a fatal sink that prints the stop.
void sim_RestartInstall();
