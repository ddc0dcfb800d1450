// Boot-loader stand-in: the part of the real boot loader the firmware can
// see, which is the hand-over area in surviving memory (0x40000000..0x400001FF,
// layout in core/boot_params.h). What the real loader does with the letters
// (image choice, update modes) is outside the firmware and not modelled.
//
// bootldr_Run(entry) runs between a reset (or power-up) and the firmware's
// reset entry, and leaves in the area what the firmware will read:
//
// - BOOTLDR_POWER_UP: the tagged layout with mode 'H' and image 'A', and the
//   power-up restart letter ('-' unless bootldr_PowerUpLetterSet chose one):
//     "LDR0B", "H", "-", "-", "-A"
// - HAL_RESET_SOFTWARE, when the area holds the firmware's restart list
//   ("QxxxF", the letter triple, then two more texts): the tagged layout
//     0 "LDR0B"
//     1 the mode text: the triple as the firmware wrote it (mode letter;
//       option 'E', or 'N' for the N option; sub-letter '~' or '-')
//     2 the restart letter: the last character of the firmware's last text
//       ('!', '#', '%', '$' after "C-", '-' for a bare "C-", 'L', or 'F')
//     3 "-" (the P option is never given)
//     4 "-" and the image letter: the first character of the firmware's third
//       text, except for "U" (mode m), where the loader keeps the image letter
//       it booted last
// - HAL_RESET_FATAL, HAL_RESET_WATCHDOG, and a software reset without a
//   restart list: nothing (count 0, the area otherwise cleared), so the
//   warm-start marker decides.
//
// The loader never hands the firmware's own texts back as they are: it
// always writes a layout of its own. It records what it found, for tests.
#pragma once

#include <cstdint>

constexpr uint32_t BOOTLDR_POWER_UP = 0;  // entries otherwise are HalResetReason values

constexpr uint32_t BOOTLDR_MAX_TEXTS = 10;
constexpr uint32_t BOOTLDR_TEXT_MAX = 63;  // characters kept per text

struct BootLoaderRecord {
  uint32_t entry;         // BOOTLDR_POWER_UP or the HalResetReason of the reset
  uint32_t count;         // texts found in the area (only the well-formed leading ones)
  bool restart_list;      // they formed the firmware's restart list
  char texts[BOOTLDR_MAX_TEXTS][BOOTLDR_TEXT_MAX + 1];
  char handed_image;      // image letter handed over (0 when nothing was)
};

void bootldr_Run(uint32_t entry);
// The restart letter handed over at a power-up (tests, the simulator's
// --restart-letter); it stays until set again.
constexpr char BOOTLDR_POWER_UP_LETTER = '-';
void bootldr_PowerUpLetterSet(char letter);
// What the last bootldr_Run found and did.
const BootLoaderRecord& bootldr_LastReceived();
