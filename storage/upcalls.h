// What the storage tasks need of the layers above storage. Each function here
// is bound at link time; "(folder: file)" on its line, in the comment above
// it or in its section's heading names the file that defines it (the layer
// check holds both to the symbol tables). One declaration per call, each the
// only one.
#pragma once

// ---- DATABASE task entry ----------------------------------------------------------

// Zeroes all four key slots (drivers: key_slot.cpp).
void io_KeySlotClear();
// Reads call processing's start-up record in parallel flash region 1, once at
// start; fills the key slot store (cp: core/boot_identity.cpp).
void cp_StartupRecordRead();

// ---- Codeplug database start --------------------------------------------------------

// The start hook of the codeplug database (db_Start): false keeps the
// database closed, as a start with skip_open; it also counts a database
// update's trial start in the update flag word (otap: update_flag.cpp).
bool otap_DatabaseStartCheck();

// ---- FS_CLIENT task entry ---------------------------------------------------------

// Posts the over-the-air programming start to the FS_CLIENT task (otap: otap_entity.cpp).
void otap_InitPost();
