// The simulated radio's state directory and the non-volatile storage devices
// kept as files in it: the parallel flash ("nor-flash.img", NOR_FILE_SIZE
// bytes), the serial flash ("serial-flash.img", SPI_FLASH_SIZE bytes) and the
// battery-backed clock chip ("clock-chip.img").
//
// - A missing serial flash file is a radio fresh from the factory: both
//   devices get the factory contents.
// - A NOR file of another size is refused (exit 1): it holds the codeplug,
//   which a re-format would lose without a word. A missing NOR file beside a
//   kept serial flash starts erased, and the start says so.
// - A serial flash file of another size is re-formatted (erased), and the
//   start says so.
// - A missing clock chip file is a chip at first power (no valid time); so
//   is one of another size, and the start says so.
//
// One simulator per state directory: the first holds an exclusive lock on
// the directory for its whole life (the descriptor has no close-on-exec, so
// restarts and the factory codeplug's generator keep it); a second one is
// refused.
#pragma once

#include <string>

// Power-up: takes the directory's lock. Called first with create false,
// before the serial ports are bound (an existing directory in use is named
// as such, not as a busy port; a missing one is left for later), then with
// create true once they are: creates the directory when missing and locks
// it. Prints the reason and returns false when it cannot.
bool sim_StateDirTake(const std::string& state_dir, bool create);
// Power-up, before the first boot: refuses a NOR file of another size and
// says what the start does with a missing or mis-sized file (above). Prints
// the reason and returns false when the start cannot go on.
bool sim_StorageCheck(const std::string& state_dir);
// Every boot: puts the devices' contents in the directory's files. Prints the
// reason and returns false when a file cannot be used.
bool sim_StorageAttach(const std::string& state_dir);
