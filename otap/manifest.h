// Manifests of over-the-air updates: the body of a type-2 file read into
// memory, lookups on it, and the patch list of a manifest's received files.
//
// Manifest body (the payload, right after the file header), big-endian:
//   OFFSET SIZE FIELD
//   0      1    body version (0)
//   1      1    record count R
//   2      ...  R records:
//                 0  1  record type: 0 hardware, 1 version (others: unreadable)
//                 1  1  text length L
//                 2  L  text, no terminator
//                 type 0: 2+L 4 minimum, 6+L 4 maximum, 10+L 1 identity id
//                 type 1: 2+L 1 major, 3+L 1 minor, 4+L 1 patch, 5+L 2 build,
//                         7+L 1 identity id
//   ...    1    SUFI count S
//   ...    ...  S entries: SUFI (4), variant count V (1), V variant bytes
// Example: version 0, one version record "APP" 1.2.3.45 for id 7, one file
// 0x00000010 for every variant:
//   00 01 01 03 41 50 50 01 02 03 00 2D 07 01 00 00 00 10 00
// Bytes after the last entry are not read.
//
// Everything runs on FS_CLIENT; manifests and lists belong to their builder.
#pragma once

#include <cstdint>

#include "storage/flash_fs.h"

// Fault-log line codes (log_Error).
enum : uint32_t {
  OTAP_LOG_MANIFEST_RECORD = 2420,  // a record of another type than 0/1, or unreadable (type, index)
  OTAP_LOG_MANIFEST_NULL = 2421,    // a null manifest released (0, 0)
  OTAP_LOG_MANIFEST_KIND = 2422,    // a record asked for the other type's fields (type, asked)
};

struct ManifestRecord {
  uint32_t type;  // 0 hardware, 1 version
  void (*release)(ManifestRecord* record);
  char* text;  // heap copy, NUL-terminated
  uint32_t minimum, maximum;  // type 0
  uint8_t major, minor, patch;  // type 1
  uint16_t build;  // type 1
  uint8_t identity_id;
};

struct ManifestFileEntry {
  uint32_t sufi;
  uint8_t variant_count;
  uint8_t* variants;  // heap copy, null when the count is 0
  ManifestFileEntry* next;
};

struct ManifestRecordNode {
  ManifestRecord* record;
  ManifestRecordNode* next;
};

struct OtapManifest {
  uint16_t record_count;
  ManifestRecordNode* records;
  uint16_t file_count;
  ManifestFileEntry* files;
};

struct ManifestHardwareRecord {
  const char* text;
  uint32_t minimum, maximum;
  uint8_t identity_id;
};
struct ManifestVersionRecord {
  const char* text;
  uint8_t major, minor, patch;
  uint16_t build;
  uint8_t identity_id;
};

struct PatchListEntry {
  char path[33];
  uint32_t payload_offset;  // first payload byte, right after the header
  uint32_t payload_length;
  uint8_t committed;  // 1: only "ru/c/%08X.dat" was there
  PatchListEntry* next;
};

struct PatchList {
  uint32_t count;
  PatchListEntry* cursor;
  PatchListEntry* head;
};

constexpr uint32_t OTAP_ANY_FILE_TYPE = 0x100;
constexpr uint8_t OTAP_ANY_VARIANT = 0xFF;

// Reads a body from the file's position (after its header); null when there
// is none or it is unreadable.
OtapManifest* otap_ManifestRead(FsFile* file);
void otap_ManifestFree(OtapManifest* manifest);
// Opens the file at path, checks its header (type 2) and reads its body;
// null when any of it fails. The file is closed again.
OtapManifest* otap_ManifestLoad(const char* path);

uint8_t otap_ManifestFileCount(const OtapManifest* m);
uint8_t otap_ManifestRecordCount(const OtapManifest* m);
uint8_t otap_ManifestSufis(const OtapManifest* m, uint32_t out[]);
uint8_t otap_ManifestRecords(const OtapManifest* m, ManifestRecord* out[]);
uint32_t otap_ManifestSufiAt(const OtapManifest* m, uint8_t index);  // OTAP_NO_SUFI past the end
uint8_t otap_ManifestVariantCount(const OtapManifest* m, uint32_t sufi);
uint8_t otap_ManifestVariants(const OtapManifest* m, uint32_t sufi, uint8_t* out);
bool otap_ManifestSufiAppliesTo(const OtapManifest* m, uint32_t sufi, uint8_t variant);

uint32_t otap_ManifestRecordType(const ManifestRecord* record);
bool otap_ManifestGetHardwareRecord(const ManifestRecord* record, ManifestHardwareRecord* out);
bool otap_ManifestGetVersionRecord(const ManifestRecord* record, ManifestVersionRecord* out);

// The received files of the manifest at path that apply to variant
// (OTAP_ANY_VARIANT: all) and have wanted_type (OTAP_ANY_FILE_TYPE: any), in
// manifest order; null when the manifest or one of its files is unusable.
PatchList* patch_list_build(const char* manifest_path, uint32_t wanted_type, uint8_t variant);
uint32_t otap_PatchListCount(const PatchList* list);
// index null: the entry at the cursor, moving it on; else that entry, the
// cursor after it.
PatchListEntry* otap_PatchListNext(PatchList* list, const uint32_t* index);
void otap_PatchListFree(PatchList* list);
