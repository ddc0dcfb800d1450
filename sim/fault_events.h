// The simulator's fault events, for the test kit's stop guard: each image of
// the program appends one line per event to the file the environment
// variable KR5100_EVENTS names (nothing when it is unset or empty). The
// variable is inherited across the restarts (exec) and by the factory
// codeplug's process, so every image of a run writes into the one file.
//
// Line (one write(2) each on an O_APPEND descriptor, so the lines of images
// running side by side never mix):
//   <status> <kind> boot <n> at <seconds> s: <text>
//   status  start      the image began (text "pid <pid>", then "factory
//                      codeplug" for that process's images)
//           end        the image ended in order: an exit, or a reset that
//                      hands over to the next image (text as at its start)
//           expected   a fault event the run declared
//           unexpected a fault event it did not
//   kind    image (start and end), fatal, watchdog, boot-loader, unknown
//   n       the boot number of the image (the factory codeplug's process
//           counts its own boots; its texts carry its label)
//   seconds radio time of all the boots so far, three decimals
// Example, `--fatal-after 2` without a declaration:
//   start image boot 1 at 0.000 s: pid 4242
//   unexpected fatal boot 1 at 2.000 s: kr5100: fatal: info1 0x051FA7A1 ...
//   unexpected fatal boot 1 at 2.000 s: kr5100: reset: fatal
//   end image boot 1 at 2.000 s: pid 4242
//   start image boot 2 at 2.000 s: pid 4242
//   unexpected fatal boot 2 at 2.000 s: kr5100: boot 2: crash path
//   ...
// A start line without its end line means the image died by a signal or
// crashed.
//
// Fault events: a fatal stop's line, a reset (fatal, watchdog, boot loader,
// unknown), a boot that takes the crash path, the stop after too many resets
// in a row. A run declares the kinds it expects with --expect-reset (fatal,
// watchdog, boot-loader; repeatable) or, for runs whose command line is
// given, the environment variable KR5100_EXPECT_RESET (the same names,
// comma-separated). Nothing else declares: a restart letter or a
// power-down asks for no reset by itself. The kind of the crash path is the
// kind of the reset that led to it, and so is the restart into the boot
// loader that ends a crash-path boot: declaring boot-loader does not excuse
// a crash.
//
// A test-kit tool only: the radio's output, behaviour and exit codes are the
// same with or without it. Single-threaded: the firmware's host thread.
#pragma once

#include <cstdint>

enum class SimFaultKind : uint8_t { kFatal, kWatchdog, kBootLoader, kUnknown };

// --expect-reset <name>: false for a name that is not a declarable kind.
bool sim_FaultExpect(const char* name);
// The kinds KR5100_EXPECT_RESET declares; false (with a line on stderr) when
// it names something else.
bool sim_FaultExpectFromEnvironment();
// The image's start line (once per image); label as the radio's lines carry
// it ("" or "factory codeplug: "). The end line follows at exit, or from
// sim_FaultImageEnd.
void sim_FaultImageStart(const char* label, unsigned boot, uint64_t elapsed_counts);
// The end line of an image that goes on into the next (exec) or ends with
// _exit.
void sim_FaultImageEnd(uint64_t elapsed_counts);
// One fault event; text is the line the radio printed, without its newline.
void sim_FaultEvent(SimFaultKind kind, uint64_t elapsed_counts, const char* text);
// The kind of a reset reason (HalResetReason) as an event.
SimFaultKind sim_FaultKindOfReset(uint32_t reason);
