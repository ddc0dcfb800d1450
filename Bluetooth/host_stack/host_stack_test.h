// Test access to the host stack stand-in: the air model of remote devices,
// the stack's faults, and views of its state. Called from the test driver
// (never from a firmware thread); each control wakes BtkWorker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Bluetooth/host_stack/host_stack.h"

// A remote device in the air model.
struct BthsRemote {
  uint64_t address = 0;  // 48 bits
  std::string name;      // at most 32 characters kept
  uint32_t kind = 1;     // device kind 1..4
  bool audio = false;    // offers the headset / hands-free service
  bool serial = false;   // offers the serial port service
  std::string pin;       // empty: pairs without a PIN
  uint32_t bondMs = 200;
  uint32_t connectMs = 300;
};

// The steps a remote can refuse or delay.
enum BthsStep : uint32_t {
  BTHS_STEP_BOND = 0,
  BTHS_STEP_AG_CONNECT = 1,
  BTHS_STEP_AUDIO_OPEN = 2,
  BTHS_STEP_SPP_CONNECT = 3,
  BTHS_STEP_SEARCH = 4,
  BTHS_STEP_COUNT = 5,
};

// Operations whose next call can be made to fail (its refusal result).
enum BthsOp : uint32_t {
  BTHS_OP_INQUIRY = 0,
  BTHS_OP_BOND = 1,
  BTHS_OP_UNBOND = 2,
  BTHS_OP_AG_CONNECT = 3,
  BTHS_OP_AUDIO_OPEN = 4,
  BTHS_OP_SPP_CONNECT = 5,
  BTHS_OP_SPP_SEND = 6,
  BTHS_OP_SEARCH = 7,
  BTHS_OP_COUNT = 8,
};

// What the air model tells a watcher about a remote (bths_AirWatch).
enum BthsAirNote : uint32_t {
  BTHS_NOTE_SERIAL = 0,        // bytes the radio sent to the remote's serial port (data, length)
  BTHS_NOTE_AUDIO_OPEN = 1,    // the audio link to the remote opened
  BTHS_NOTE_AUDIO_CLOSED = 2,  // ... closed
  BTHS_NOTE_LINKED = 3,        // a first profile connected to the remote
  BTHS_NOTE_UNLINKED = 4,      // its last profile ended
  BTHS_NOTE_PAIRED = 5,        // a bonding with the remote completed: data the PIN the radio gave (length 0: none asked)
  BTHS_NOTE_COUNT = 6,
};
// Called on the stack's threads (BtkWorker; a serial send on the thread of
// bths_SppSend) with the mutex released; data lives until it returns. With
// a watch set, the radio's serial bytes go to it and are not kept for
// bths_AirSerialReceived. Null stops the watching.
using BthsAirWatch = void (*)(uint64_t address, BthsAirNote note, const uint8_t* data, uint32_t length);
void bths_AirWatch(BthsAirWatch watch);

// Forgets everything (the stack's state, the hooks and the air model), as
// a power-up of the machine does to a real stack. The air model survives a
// bths_TestRestart, which forgets only the stack.
void bths_TestReset();
void bths_TestRestart();

// Air model.
void bths_AirAdd(const BthsRemote& remote);
void bths_AirRemove(uint64_t address);
void bths_AirSetInRange(uint64_t address, bool inRange);
void bths_AirDropLink(uint64_t address);  // the link drops (profiles end with status 23)
void bths_AirRefuse(uint64_t address, BthsStep step, bool refuse);
void bths_AirDelay(uint64_t address, BthsStep step, uint32_t extraMs);
void bths_AirNeverAnswerPairing(uint64_t address, bool never);
void bths_AirSerialSend(uint64_t address, const std::vector<uint8_t>& bytes);  // remote to radio
std::vector<uint8_t> bths_AirSerialReceived(uint64_t address);                // radio to remote, taken
void bths_AirCloseAudio(uint64_t address);   // the remote closes the audio link
void bths_AirCloseSerial(uint64_t address);  // the remote closes its serial port
bool bths_AirAudioOpen(uint64_t address);
bool bths_AirLinked(uint64_t address);       // any profile connected

// Faults and events on request.
void bths_TestFailNext(BthsOp op);
void bths_TestRaise(uint32_t event, uint32_t status);  // an application event without data

// Views.
bool bths_TestConfigAccepted();           // the 13 configuration lines were as expected
std::vector<std::string> bths_TestConfigLines();  // as read, up to "ConfigEnd"
std::vector<uint64_t> bths_TestBonds();   // bonded addresses, in bond order
uint32_t bths_TestStoreWrites();
uint32_t bths_TestHciProtocolErrors();    // bytes or events UartReceiveThread could not use
BthsSyncParameters bths_TestLastSyncParameters();
uint32_t bths_TestAccessModes();          // bit m: mode m set to (1, 1)
uint32_t bths_TestPendingJobs();
