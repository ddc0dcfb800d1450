// The factory codeplug of a fresh simulated radio.
//
// The codeplug writer's session blocks its calling thread and the flash block
// manager starts once per boot, so the codeplug is made in a boot of its own:
// before boot 1 the simulator runs one more image of itself (the generator,
// marked by the environment variable KR5100_FACTORY_CODEPLUG) on the virtual
// clock; it boots the firmware, builds every instance that did not validate
// on a thread of its own, waits until the commits are durable and exits.
// A radio whose four instances all validate is left as it is.
#pragma once

// Before anything is attached: in the simulator proper at power-up, runs the
// generator image and waits for it (false when it failed); in the generator,
// forces the virtual clock and no time limit.
bool sim_FactoryCodeplugPrepare(char** argv, bool* virtual_clock, double* run_for_s);
bool sim_FactoryCodeplugIsGenerator();
// In the generator, once the start-up has ended: builds what is missing and
// returns the process exit code.
int sim_FactoryCodeplugRun();
