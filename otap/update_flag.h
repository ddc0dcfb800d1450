// Update flag word: tracks a database update through its trial starts, in
// the serial flash right after image slot 2 (sys_ImageSlotOffset(2) +
// sys_ImageSlotSize(), 0x180000), alone in its 64 KiB sector.
//
//   OFFSET SIZE FIELD
//   0      4    word, big-endian
// Words: 63 update in progress; 31 committed, trial starts running; 15, 7, 3
// further trial starts; 1 trials exhausted (asks for a rollback); 0
// confirmed; any other word (the erased 0xFFFFFFFF included) no update.
// Programming only clears bits, so 63 -> 31 -> 15 -> 7 -> 3 -> 1 -> 0 needs
// no erase; only marking a new update in progress erases the sector.
// Example: 31 is stored as 00 00 00 1F.
//
// otap_DatabaseStartCheck runs on the DATABASE task as the codeplug
// database starts; the other calls on FS_CLIENT, the erase at the end of a
// storage reset on DATABASE.
#pragma once

#include <cstdint>

constexpr uint32_t OTAP_FLAG_IN_PROGRESS = 63;
constexpr uint32_t OTAP_FLAG_COMMITTED = 31;
constexpr uint32_t OTAP_FLAG_ROLLBACK = 1;
constexpr uint32_t OTAP_FLAG_CONFIRMED = 0;

uint32_t otap_UpdateFlagAddress();
uint32_t otap_UpdateFlagRead();
void otap_UpdateFlagMarkInProgress();
// The word must be 63 (anything else is fatal).
void otap_UpdateFlagMarkCommitted();
void otap_UpdateFlagClear();
bool otap_UpdateFlagInTrial();       // 2..31
bool otap_UpdateFlagAsksRollback();  // 1
void otap_UpdateFlagErase();
// otap_DatabaseStartCheck, the database's start hook, is declared where the
// database calls it: storage/upcalls.h.
