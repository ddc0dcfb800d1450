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
//
// Image slot rule (ours; the real loader's reading of the slot states is not
// known): at every entry, before the hand-over, the loader reads the two
// status words of the serial flash's image slots (big-endian u16 four bytes
// before the end of slot 1, 0x080000..0x0FFFFF, and of slot 2,
// 0x100000..0x17FFFF) and the two of the program flash (at the end of the
// last 64 KiB block of regions 8 and 9, 0x3AFFFC and 0x3FFFFC, for P below).
// The state of a word is the position of its highest clear bit among bits
// 9..0, plus 1 (0 for none). It picks the first slot by this list, the first
// match deciding (c, d the states of slots 1 and 2; P: a program-flash word
// in state 1): c=3: 1; d=3: 2; c=2 and not P: 1; c=2 and d=4: 2; d=2 and not
// P: 2; c=4: 1; d=4: 2; c=5: 1; d=5: 2; c=6: 1; d=6: 2; c=7: 1; d=7: 2; c=8:
// 1; d=8: 2; otherwise 1. When the picked slot's word is in state 2 (a new
// image committed and not yet started), the loader clears its bits 2 and 3
// (state 4: started on trial), so that the firmware running from it can
// accept it. The program flash gets no such rule: nothing needs one. The
// board is configured from the picked slot: the configuration controller
// answers it as the active bank (the firmware reads its image texts there).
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
// The serial flash slot the last bootldr_Run picked (1 or 2), and whether it
// moved that slot's word from state 2 to 4.
uint32_t bootldr_LastSlot();
bool bootldr_LastSlotStarted();
// What the last bootldr_Run found and did.
const BootLoaderRecord& bootldr_LastReceived();
