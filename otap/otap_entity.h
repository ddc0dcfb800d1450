// The OTAP entity: the radio's end of the over-the-air programming protocol,
// on the FS_CLIENT task.
//
// At start-up it resets the programming storage when that storage was never
// initialised (persistent variable 50 never stored) or an area erase is
// pending: every file under "ru/" is deleted one at a time, variable 50
// becomes 1, then the DATABASE task erases the update flag word and moves
// both flashes' slots to transition 4. The entity starts when the PERS task
// asks (message 0x1D40), once the storage is ready, the boot information is
// valid and the bearer list exists (retrying every second until then); it
// reads its identifier from the codeplug (0x1F501; 0 when it cannot be read,
// which makes registration unnecessary), restores its fields from the entity
// file, opens the event log and selects the preferred bearer, whose UDP
// configuration starts registration. A stop is final.
//
// Entity file "ru/u/entity", exactly 12 bytes (any other size is ignored
// and gives the defaults), big-endian:
//   OFFSET SIZE FIELD
//   0      1    lastNs
//   1      3    reserved
//   4      4    manifestSufi (0xFFFFFFFF none)
//   8      4    windowSeconds
// Example: lastNs 5, manifest 0x12345678, window 30 s:
//   05 00 00 00 12 34 56 78 00 00 00 1E
// The file stays open for the entity's lifetime; one asynchronous save is in
// flight at most, and its completion saves again when the fields changed.
//
// Concurrency: FS_CLIENT, except otap_BearerUpPost/DownPost (any task),
// otap_UserOperationRequest (PERS) and otap_StorageResetFinish (DATABASE).
// The cached storage-reset answer is shared with DATABASE under the
// scheduler lock. otap_InitPost is declared where the FS_CLIENT task calls
// it (storage/upcalls.h).
#pragma once

#include <cstdint>

#include "otap/udp_bearer.h"

struct FsFile;

// The further addresses an entity answers to (heap array, count entries).
// Created empty; nothing adds to it yet.
struct OtapGroupList {
  uint32_t* addresses;
  uint32_t count;
};
bool otap_GroupListContains(const OtapGroupList* list, uint32_t address);
// Frees the addresses and leaves the list empty.
void otap_GroupListFree(OtapGroupList* list);

struct OtapEntity {
  uint32_t entityId;
  uint8_t lastNs;         // 0xFF when none; stored, never compared
  uint32_t manifestSufi;  // 0xFFFFFFFF when none
  uint32_t windowSeconds;
  OtapGroupList groups;
  FsFile* file;
};

constexpr uint32_t OTAP_ENTITY_FILE_SIZE = 12;
constexpr uint32_t OTAP_ENABLE_FIELD = 0x1F500;
constexpr uint32_t OTAP_ENTITY_ID_FIELD = 0x1F501;
constexpr uint16_t OTAP_NV_STORAGE_READY = 50;
constexpr uint32_t OTAP_START_RETRY_MS = 1000;
constexpr uint8_t OTAP_BATTERY_MIN = 10;

// Fault-log line codes (log_Error).
enum : uint32_t {
  OTAP_LOG_ENTITY_ID = 410,     // the entity identifier could not be read (instance open, elements)
  OTAP_LOG_ENTITY_SAVE = 447,   // an entity write could not be started (status, 0)
  OTAP_LOG_RESET_SESSION = 612, // no persistent-variable session for the storage reset (0, 0)
};

void otap_Init();
bool otap_StorageResetNeeded();
void otap_StorageReset();
void otap_StorageResetFinish();  // DATABASE

void otap_EntityStartPost();
void otap_EntityStart();
void otap_EntityStopPost();
void otap_EntityStop();

// Any task: posts the bearer's notice to FS_CLIENT (the description is copied).
void otap_BearerUpPost(uint32_t id, const OtapBearerInfo* info);
void otap_BearerDownPost(uint32_t id);
void otap_OnBearerUp(const OtapBearerRecord* record);
void otap_OnBearerDown(uint32_t id);
void otap_BearerSelect(const OtapBearerRecord* record);
uint32_t otap_BearerInUse();

OtapEntity* otap_EntityCreate(uint32_t entity_id);
void otap_EntityDestroy(OtapEntity* entity);
void otap_EntitySave(OtapEntity* entity, bool synchronous);
uint32_t otap_EntityId(const OtapEntity* entity);  // 0xFFFFFFFF for null
OtapEntity* otap_CurrentEntity();

// Battery charge byte at least 10 and the radio not killed.
bool otap_OperationConditionsOk();
// PERS task, message 0x1D14: kind 0 activation, 1 rollback; answers 0x1D15.
void otap_UserOperationRequest(uint32_t kind);
