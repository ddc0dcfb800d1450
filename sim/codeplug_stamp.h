// The factory codeplug's check at power-up, without its process when nothing
// changed: a stamp in the state directory ("codeplug.stamp") records a digest
// of what partitions 0..3 of the flash block manager hold, taken right after
// the factory codeplug's generator (sim/factory_codeplug_boot.h) found or made
// four valid instances, together with the identity of this program's file.
// At the next power-up the same digest over the NOR image, from the same
// program, means the generator would find the same four valid instances, so
// it is not run.
//
// The digest is read from the NOR image file in this process, read-only, as
// the block manager's start-up scan reads its flash format
// (storage/block_manager.cpp): the committed units of partitions 0..3 in the
// sectors in use. Anything the scan would act on for those partitions (a
// written unit or one in a commit, a complete reclaim destination, two
// committed copies of one block) makes the digest unknown, and the generator
// runs as before.
#pragma once

#include <string>

// True when the stamp in state_dir matches the NOR image and this program.
bool sim_CodeplugStampMatches(const std::string& state_dir);
// Records the stamp for the NOR image as it is now; removes a stale one when
// the digest is unknown.
void sim_CodeplugStampWrite(const std::string& state_dir);
