// Fuzz kit: what every fuzz target shares. A target powers up a fresh
// machine for each input (the test kit's machine, without GoogleTest),
// boots the radio the way the board does, feeds the input through the path
// a peer or the flash uses, and reports a finding when the firmware stops in
// a way the input must never cause.
//
// A finding goes to the finding sink: by default it is printed and the
// process aborts, which is what libFuzzer records as a crash; the replay
// tests (tests/fuzz/) install a sink that fails the test case instead. After
// a stop the machine is halted; the target returns and the next input powers
// up a fresh one.
//
// Each target is a plain function `int kr_Fuzz<Name>(const uint8_t*, size_t)`
// (fuzz_targets.h); fuzz/libfuzzer_main.cpp turns one of them into a
// libFuzzer program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/testkit/testkit.h"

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
// Throws tk::FatalStop when the boot stops; false when the tasks were not
// released within 10 s.
bool Boot(uint32_t loader_entry, bool hand_over = true);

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
