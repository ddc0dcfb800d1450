// Restarts of the simulated radio: one process image per boot, and the stop
// signals of every image.
//
// A fatal stop, a watchdog expiry or a jump into the boot loader ends the
// boot: the reset hook saves the surviving memory block into a memory file,
// prints "kr5100: reset: <why>" and re-executes this program in place. The
// new image starts with every firmware static as at load, no thread of the
// previous boot and the on-chip registers at their reset values; it takes the
// surviving block back from the memory file, which stays open across exec,
// together with the boot number, the reset reason, the radio time used so far
// and the number of resets in a row without "tasks released" (in the
// environment variable KR5100_RESTART). Non-volatile devices keep their
// contents in the state directory's files, and descriptors opened without
// close-on-exec stay open: the serial ports' listeners and clients are handed
// on (sim/serial_ports.h), and so is the state directory's lock
// (sim/storage_files.h).
//
// Restart loop: a boot that ends in a reset before its tasks were released
// counts one more reset in a row (a boot that released them starts the count
// again). At the limit (--max-restarts, default 20) the reset prints
// "kr5100: stopped: N resets in a row without reaching tasks released" and
// the program exits 1 instead of starting the next boot, so a radio that
// cannot start never loops silently.
//
// Stop signals: SIGINT, SIGTERM and SIGHUP (a closed terminal) set the stop
// flag, ask the kernel to stop the current run and are passed on to the child
// image named by sim_StopForwardTo (the factory codeplug's generator). A
// SIGHUP ignored at start (nohup) stays ignored. A reset finding the
// flag set ends the program instead of starting the next boot. The reset
// blocks them before it looks at the flag and execs with them blocked: one
// arriving in between stays pending and reaches the next image once
// sim_StopSignalsInstall has unblocked it, so no signal is lost between
// images. Other host threads must run with the stop signals blocked (created
// inside a SimStopSignalsBlockedScope), so that the handler always runs on
// the firmware's thread, the one that execs.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstdint>

struct SimBoot {
  unsigned number;          // 1 at power-up
  uint32_t entry;           // BOOTLDR_POWER_UP, or the HalResetReason that ended the last boot
  uint64_t elapsed_counts;  // radio time of the boots before this one
  unsigned failed_in_row;   // resets in a row before this boot without tasks released
};

constexpr unsigned SIM_MAX_RESTARTS_DEFAULT = 20;

// First thing in every image: the handlers of the stop signals, then the
// signals unblocked (a previous image's reset left them blocked).
void sim_StopSignalsInstall();
// true for SIGINT, SIGTERM and SIGHUP.
bool sim_IsStopSignal(int sig);
// The signal that asked for the stop, 0 while none did.
int sim_StopSignal();
const volatile sig_atomic_t* sim_StopFlag();
// A stop signal is passed on to pid too (0: to no one).
void sim_StopForwardTo(pid_t pid);
// Blocks the stop signals in the calling thread for the scope's life; a
// host thread created inside it inherits the blocked signals.
class SimStopSignalsBlockedScope {
 public:
  SimStopSignalsBlockedScope();
  ~SimStopSignalsBlockedScope();
  SimStopSignalsBlockedScope(const SimStopSignalsBlockedScope&) = delete;
  SimStopSignalsBlockedScope& operator=(const SimStopSignalsBlockedScope&) = delete;

 private:
  sigset_t old_;
};

// true when this image is a restart (a previous image handed over).
bool sim_IsRestart();
// Takes over what the previous image handed on, or starts boot 1. argv is the
// command line the next boot is started with again; max_restarts the limit
// of resets in a row without tasks released (at least 1).
SimBoot sim_BootBegin(char** argv, unsigned max_restarts);
// The surviving block for this boot: zeros at power-up, else the saved block.
void sim_SurvivingLoad(const SimBoot& boot);
// Installs the reset hook (restart) and a fatal sink that prints the stop.
// label goes between "kr5100: " and the text of the reset and fatal lines
// (the factory codeplug's generator marks its own lines); stop_exit is the
// exit code of an image that a stop signal ends at a reset. Starts the
// image's line in the fault event file (sim/fault_events.h); every fatal
// stop, reset and stop after resets in a row is an event there too.
void sim_RestartInstall(const char* label, int stop_exit);
// The boot took the crash path: its event, of the kind of the reset that
// led to it.
void sim_CrashPathEvent();
