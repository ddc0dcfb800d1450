// The factory codeplug of a fresh simulated radio.
//
// The codeplug writer's session blocks its calling thread and the flash block
// manager starts once per boot, so the codeplug is made in a boot of its own:
// before boot 1 the simulator runs one more image of itself (the generator,
// marked by the environment variable KR5100_FACTORY_CODEPLUG) on the virtual
// clock; it boots the firmware, builds every instance that did not validate
// on a thread of its own, waits until the commits are durable and exits.
// A radio whose four instances all validate is left as it is.
//
// The generator's output reaches the terminal: its fatal and reset lines
// carry "factory codeplug: " after "kr5100: ", and it restarts (and stops
// after too many resets in a row) as the simulator does (sim/restart.h).
// A stop signal to the simulator is passed on to the generator, and the
// generator ends when the simulator dies (parent-death signal), so it is
// never left running on its own.
#pragma once

#include <cstdint>
#include <vector>

enum class SimFactoryCodeplug {
  kReady,    // made, or nothing to make
  kFailed,   // the generator failed (it printed why)
  kStopped,  // a stop signal ended the generator
};

// Exit code of a generator that a stop signal ended.
constexpr int SIM_FACTORY_EXIT_STOPPED = 4;

bool sim_FactoryCodeplugIsGenerator();
// In the generator: forces the virtual clock and no time limit.
void sim_FactoryCodeplugGeneratorOptions(bool* virtual_clock, double* run_for_s);
// In the generator: instance 1 is made with the serial data port on logical
// port 1 (0x1EC00 = 1, 0x1EC02 = 1).
void sim_FactoryCodeplugDataPort(bool on);
// The same for the serial command protocol on port 0 (0x10922 = 1, 0x10910 = 0).
void sim_FactoryCodeplugSerialCommand(bool on);
// The same for the accessory connection (0x12211 = 1: logical port 0 to the
// framed link at CP start). The field is also the GPS receiver's enable; the
// factory codeplug's location reporting keeps the receiver in use already,
// so the receiver's behaviour does not change.
void sim_FactoryCodeplugAccessory(bool on);
// The same for over-the-air programming with the server's port P (0: off):
// 0x1F500 = 1, 0x1F501 = 0x123456, 0x1F603 = P, 0x1F605 = P + 1.
void sim_FactoryCodeplugOtapServer(int port);
// The same for location reporting every `seconds` (0: off, as the factory
// has it): reporting on, the trunked network's transport the location
// protocol with profile 1, profile 1's periodic interval, the server port
// 4001 at the factory's 10.0.0.1.
void sim_FactoryCodeplugLocationReporting(uint32_t seconds);
// The same for one field of an instance (0..3) named on the command line
// (--codeplug-field): set after the options above, so it has the last word.
// A field the factory instance lacks fails the generator.
void sim_FactoryCodeplugField(uint8_t instance, uint32_t id, uint16_t record, uint32_t number);
// The same for a word array field (counted or fixed): its words replaced.
void sim_FactoryCodeplugArray(uint8_t instance, uint32_t id, uint16_t record, const std::vector<uint32_t>& words);
// In the simulator at power-up, before anything is attached: runs the
// generator image and waits for it; *written tells whether it made a
// codeplug (false: the radio's was kept).
SimFactoryCodeplug sim_FactoryCodeplugPrepare(char** argv, bool* written);
// In the generator, once the start-up has ended: builds what is missing and
// returns the process exit code.
int sim_FactoryCodeplugRun();
