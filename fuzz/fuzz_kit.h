// Fuzz kit: what every fuzz target shares. A target runs each input on a
// machine (the test kit's machine, without GoogleTest) started the way the
// board does it, feeds the input through the path a peer or the flash uses,
// and reports a finding when the firmware stops in a way the input must never
// cause.
//
// Starting a radio costs far more than most inputs, so a target names how its
// machine is started (a Start) and runs each input through RunOnCopy: the
// machine is started once per process, in a kept child process, and every
// input runs in a fresh copy of that process (fork), so each input finds the
// same started machine and nothing of the inputs before it. The copy hands
// back its findings, the places it reached and, under libFuzzer, its coverage
// counters, so libFuzzer sees the input's coverage as if it ran here.
//
// A finding goes to the finding sink: by default it is printed and the
// process aborts, which is what libFuzzer records as a crash; the replay
// tests (tests/fuzz/) install a sink that fails the test case instead. A
// copy that dies (a sanitizer report, a signal) or runs longer than 60 s of
// host time is a finding too.
//
// Each target is a plain function `int kr_Fuzz<Name>(const uint8_t*, size_t)`
// (fuzz_targets.h); fuzz/libfuzzer_main.cpp turns one of them into a
// libFuzzer program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/testkit/machine.h"
#include "storage/flash_fs.h"

namespace fz {

using Bytes = std::vector<uint8_t>;

// ---- Findings ------------------------------------------------------------------------

using FindingSink = void (*)(const std::string& what);
// Null restores the default (print to stderr, abort).
void SetFindingSink(FindingSink sink);
// Reports a finding of target: what happened and where (the phase of the run).
void Finding(const char* target, const char* phase, const std::string& what);
// The same for a stop the input caused.
void StopFinding(const char* target, const char* phase, const tk::FatalStop& stop);

// ---- Started machines, one copy per input ------------------------------------------

// How the machine of a target's inputs is started: prepare brings it up in
// the kept process and reports what goes wrong as findings (every input of
// that Start then gets them). Each Start object is started once per process.
struct Start {
  const char* name;
  void (*prepare)();
};
// The usual starts: powered up (flash erased, or holding the factory
// codeplug) without a boot, for targets whose input is part of the boot; and
// booted, with the CP task left in its start-up state (for targets that
// route DSP messages to their own receivers) or started as the simulator
// starts it (the alternate state, or the running state on channel 0).
extern const Start kPoweredUp;
extern const Start kPoweredUpWithCodeplug;
extern const Start kBootedBare;
extern const Start kBootedWithCodeplug;
extern const Start kRadioAlternate;
// Started as the field's radio with location reporting (PERS mode 2, the CP
// task's alternate state) without the PERS task's own decision.
extern const Start kRadioLocation;
extern const Start kRadioRunning;

// The MMI engine's start-up reports as the PERS task's own start sends them
// (0x1C6A for the local head, kind code 2; then 0x1C6B kind 0), for the
// starts that skip the PERS task's decision: the engine then serves its
// head in mode 4, the start of operation.
void EngineReportsSend();

// Runs run(data, size) on a copy of the machine start prepared; stops that
// leave run are findings of target.
using Run = void (*)(const uint8_t* data, size_t size);
void RunOnCopy(const char* target, const Start& start, Run run, const uint8_t* data, size_t size);
// Ends the kept processes of every Start (the replay tests do after each
// target, so a test process does not keep one per target).
void EndStarts();

// Marks "radio started" when the CP task has come to the state a start
// message asks for, or, for the PERS task's own decision, when that decision
// has put the PERS task in a mode (service mode included) (the boot targets'
// mark that the boot they fuzz went on to the simulator's start).
void ReachStarted(uint16_t cp_start);

// Marks a place of the firmware the current input reached. The replay tests
// check that a target's corpus reaches every place the target is named for.
void Reach(const std::string& place);
// The places reached since the last call, which clears them.
std::vector<std::string> TakeReached();

// Posts message records to a task of the running machine, 20 ms of virtual
// time after each: u16 selector (the id: ids[selector % count]), u16 length
// (mod body_max + 1, cut to the bytes left), the body (the message's bytes
// from 8 on).
void PostMessageRecords(const uint8_t* data, size_t size, const uint16_t* ids, size_t count, size_t body_max,
                        uint32_t task);

// A reply of the PERS task and the place that hearing it reaches.
struct ReplyPlace {
  uint16_t id;
  const char* place;
};

// Posts message records to the PERS task as PostMessageRecords does, runs
// 100 ms more, and reaches the place of every reply (at most 32) the PERS
// task heard meanwhile. A stop is a finding of `target` in its "requests"
// phase.
void PostRequestsToPers(const char* target, const uint8_t* data, size_t size, const uint16_t* ids, size_t count,
                        size_t body_max, const ReplyPlace* replies, size_t reply_count);

// Creates path in the booted machine's volume holding the bytes (through the
// FILESYSTEM task, waiting up to 60 s each); the open handle (the caller
// closes it), or null when the file could not be created or written.
FsFile* WriteVolumeFile(const char* path, const uint8_t* data, size_t size);

// ---- Machine -------------------------------------------------------------------------

// A fresh machine (flash erased, surviving memory at power-up), statics of
// the drivers, the protocol and the DSP link reset as a new start finds them.
void PowerUp();
// Ends the run (frees every thread); safe after a stop.
void PowerDown();
// A fresh machine whose flash holds the radio a booted factory codeplug
// leaves (built once per process and kept as a snapshot).
void PowerUpWithCodeplug();
// A board reset that keeps both flash devices and the surviving memory.
void Reset();

// Boots the firmware with the drivers' bring-up, from the boot loader's
// entry (BOOTLDR_POWER_UP or a HalResetReason); with hand_over false the
// loader is skipped and the firmware reads the hand-over area as it is.
// cp_start: the start message the PERS task sends the CP task (0: none, the
// CP task stays in its start-up state and its entry leaves the radio
// hardware alone; otherwise the CP task starts as in the simulator).
// Throws tk::FatalStop when the boot stops; false when the tasks were not
// released within 10 s.
bool Boot(uint32_t loader_entry, bool hand_over = true, uint16_t cp_start = 0);
// Starts the radio as cp_start asks (as Boot) on the factory codeplug whose
// instance 1 number values have the (id, record) -> number changes given;
// what goes wrong is a finding of target.
struct NumberChange {
  uint32_t id;
  uint16_t record;
  uint32_t number;
};
void StartWithNumbers(const char* target, const std::vector<NumberChange>& changes, uint16_t cp_start);

// The 16-byte login key the protocol targets put in the key slots.
extern const uint8_t kLoginKey[16];
constexpr uint32_t kLoginKeyId = 0x0000C0DE;
void StoreLoginKey();

// ---- Partitions (on a booted radio) --------------------------------------------------

// The newest committed contents of a block-manager partition.
Bytes ReadPartition(uint8_t partition);
// Writes the blocks of image that differ from the partition's contents and
// commits; throws tk::FatalStop when the machine stops meanwhile; false when
// the commit did not become durable in time.
bool WritePartition(uint8_t partition, const Bytes& image);

// Runs fn in a firmware thread at priority 20 until it returns (limit_ms of
// virtual time); false on time-out. Stops are thrown.
bool InThread(void (*fn)(void*), void* arg, uint64_t limit_ms);

}  // namespace fz
