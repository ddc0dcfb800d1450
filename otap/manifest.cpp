#include "otap/manifest.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "otap/otap_files.h"
#include "otap/otap_log.h"
#include "platform/hal/hal.h"

namespace {

void ReleaseRecord(ManifestRecord* record) {
  sys_Free(record->text);
  sys_Free(record);
}

void FreeParts(ManifestRecordNode* records, ManifestFileEntry* files) {
  while (records != nullptr) {
    ManifestRecordNode* next = records->next;
    records->record->release(records->record);
    sys_Free(records);
    records = next;
  }
  while (files != nullptr) {
    ManifestFileEntry* next = files->next;
    sys_Free(files->variants);
    sys_Free(files);
    files = next;
  }
}

// One record after its type byte; null when unreadable.
ManifestRecord* ReadRecord(FsFile* file, uint8_t type) {
  uint8_t length = 0;
  if (!otap_FileReadNext(file, 1, &length)) return nullptr;
  auto* text = static_cast<char*>(sys_Malloc(length + 1u));
  if (text == nullptr) return nullptr;
  uint8_t fixed[9];
  const uint32_t fixed_size = type == 0 ? 9 : 6;
  if (!otap_FileReadNext(file, length, text) || !otap_FileReadNext(file, fixed_size, fixed)) {
    sys_Free(text);
    return nullptr;
  }
  text[length] = '\0';
  auto* r = static_cast<ManifestRecord*>(sys_Malloc(sizeof(ManifestRecord)));
  if (r == nullptr) {
    sys_Free(text);
    return nullptr;
  }
  std::memset(r, 0, sizeof *r);
  r->type = type;
  r->release = ReleaseRecord;
  r->text = text;
  if (type == 0) {
    r->minimum = sys_GetBe32(fixed);
    r->maximum = sys_GetBe32(fixed + 4);
    r->identity_id = fixed[8];
  } else {
    r->major = fixed[0];
    r->minor = fixed[1];
    r->patch = fixed[2];
    r->build = sys_GetBe16(fixed + 3);
    r->identity_id = fixed[5];
  }
  return r;
}

const ManifestFileEntry* EntryOf(const OtapManifest* m, uint32_t sufi) {
  for (const ManifestFileEntry* e = m != nullptr ? m->files : nullptr; e != nullptr; e = e->next) {
    if (e->sufi == sufi) return e;
  }
  return nullptr;
}

// Header of the file at path: its type (OTAP_ANY_FILE_TYPE when it cannot be
// opened or read), payload offset and length.
uint32_t ProbeFile(const char* path, uint32_t* offset, uint32_t* length) {
  FsFile* f = nullptr;
  if (fs_Open(&f, path) != FS_OK || f == nullptr) {
    if (f != nullptr) fs_Close(&f);
    return OTAP_ANY_FILE_TYPE;
  }
  uint32_t type = OTAP_ANY_FILE_TYPE;
  OtapFileHeader* h = otap_CheckFileHeader(f);
  if (h != nullptr) {
    type = otap_FileHeaderType(h);
    *offset = fs_Tell(f);
    *length = otap_FileHeaderPayloadLength(h);
    otap_FreeFileHeader(h);
  }
  fs_Close(&f);
  return type;
}

void FreeEntries(PatchListEntry* e) {
  while (e != nullptr) {
    PatchListEntry* next = e->next;
    sys_Free(e);
    e = next;
  }
}

}  // namespace

OtapManifest* otap_ManifestRead(FsFile* file) {
  if (file == nullptr || fs_Tell(file) == fs_GetSize(file)) return nullptr;
  uint8_t version = 0xFF;
  if (!otap_FileReadNext(file, 1, &version) || version != 0) return nullptr;
  uint8_t count = 0;
  if (!otap_FileReadNext(file, 1, &count)) return nullptr;
  ManifestRecordNode* records = nullptr;
  ManifestRecordNode** record_tail = &records;
  ManifestFileEntry* files = nullptr;
  ManifestFileEntry** file_tail = &files;
  auto fail = [&records, &files]() -> OtapManifest* {
    FreeParts(records, files);
    return nullptr;
  };
  for (uint32_t i = 0; i < count; i++) {
    uint8_t type = 0xFF;
    if (!otap_FileReadNext(file, 1, &type)) return fail();
    if (type > 1) {
      log_Error(OTAP_LOG_MANIFEST_RECORD, HAL_CALLER(), type, i);
      return fail();
    }
    ManifestRecord* r = ReadRecord(file, type);
    auto* node = r != nullptr ? static_cast<ManifestRecordNode*>(sys_Malloc(sizeof(ManifestRecordNode))) : nullptr;
    if (node == nullptr) {
      if (r != nullptr) r->release(r);
      log_Error(OTAP_LOG_MANIFEST_RECORD, HAL_CALLER(), type, i);
      return fail();
    }
    node->record = r;
    node->next = nullptr;
    *record_tail = node;
    record_tail = &node->next;
  }
  uint8_t sufis = 0;
  if (!otap_FileReadNext(file, 1, &sufis)) return fail();
  for (uint32_t i = 0; i < sufis; i++) {
    uint8_t head[5];
    if (!otap_FileReadNext(file, 5, head)) return fail();
    auto* e = static_cast<ManifestFileEntry*>(sys_Malloc(sizeof(ManifestFileEntry)));
    if (e == nullptr) return fail();
    e->sufi = sys_GetBe32(head);
    e->variant_count = head[4];
    e->variants = nullptr;
    e->next = nullptr;
    *file_tail = e;
    file_tail = &e->next;
    if (e->variant_count != 0) {
      e->variants = static_cast<uint8_t*>(sys_Malloc(e->variant_count));
      if (e->variants == nullptr || !otap_FileReadNext(file, e->variant_count, e->variants)) return fail();
    }
  }
  auto* m = static_cast<OtapManifest*>(sys_Malloc(sizeof(OtapManifest)));
  if (m == nullptr) return fail();
  m->record_count = count;
  m->records = records;
  m->file_count = sufis;
  m->files = files;
  return m;
}

void otap_ManifestFree(OtapManifest* manifest) {
  if (manifest == nullptr) {
    log_Error(OTAP_LOG_MANIFEST_NULL, HAL_CALLER(), 0, 0);
    return;
  }
  FreeParts(manifest->records, manifest->files);
  sys_Free(manifest);
}

OtapManifest* otap_ManifestLoad(const char* path) {
  FsFile* f = nullptr;
  if (fs_Open(&f, path) != FS_OK || f == nullptr) {
    if (f != nullptr) fs_Close(&f);
    return nullptr;
  }
  OtapFileHeader* h = otap_CheckFileHeader(f);
  const bool manifest_type = h != nullptr && otap_FileHeaderType(h) == 2;
  if (h != nullptr) otap_FreeFileHeader(h);
  OtapManifest* m = manifest_type ? otap_ManifestRead(f) : nullptr;
  fs_Close(&f);
  return m;
}

uint8_t otap_ManifestFileCount(const OtapManifest* m) { return m != nullptr ? static_cast<uint8_t>(m->file_count) : 0; }

uint8_t otap_ManifestRecordCount(const OtapManifest* m) {
  return m != nullptr ? static_cast<uint8_t>(m->record_count) : 0;
}

uint8_t otap_ManifestSufis(const OtapManifest* m, uint32_t out[]) {
  uint8_t n = 0;
  for (const ManifestFileEntry* e = m != nullptr ? m->files : nullptr; e != nullptr; e = e->next) out[n++] = e->sufi;
  return n;
}

uint8_t otap_ManifestRecords(const OtapManifest* m, ManifestRecord* out[]) {
  uint8_t n = 0;
  for (const ManifestRecordNode* r = m != nullptr ? m->records : nullptr; r != nullptr; r = r->next) out[n++] = r->record;
  return n;
}

uint32_t otap_ManifestSufiAt(const OtapManifest* m, uint8_t index) {
  uint32_t i = 0;
  for (const ManifestFileEntry* e = m != nullptr ? m->files : nullptr; e != nullptr; e = e->next, i++) {
    if (i == index) return e->sufi;
  }
  return OTAP_NO_SUFI;
}

uint8_t otap_ManifestVariantCount(const OtapManifest* m, uint32_t sufi) {
  const ManifestFileEntry* e = EntryOf(m, sufi);
  return e != nullptr ? e->variant_count : 0;
}

uint8_t otap_ManifestVariants(const OtapManifest* m, uint32_t sufi, uint8_t* out) {
  const ManifestFileEntry* e = EntryOf(m, sufi);
  if (e == nullptr) return 0;
  if (e->variant_count != 0) std::memcpy(out, e->variants, e->variant_count);
  return e->variant_count;
}

bool otap_ManifestSufiAppliesTo(const OtapManifest* m, uint32_t sufi, uint8_t variant) {
  const ManifestFileEntry* e = EntryOf(m, sufi);
  if (e == nullptr) return false;
  if (e->variant_count == 0) return true;
  return std::memchr(e->variants, variant, e->variant_count) != nullptr;
}

uint32_t otap_ManifestRecordType(const ManifestRecord* record) { return record->type; }

bool otap_ManifestGetHardwareRecord(const ManifestRecord* record, ManifestHardwareRecord* out) {
  std::memset(out, 0, sizeof *out);
  if (record->type != 0) {
    log_Error(OTAP_LOG_MANIFEST_KIND, HAL_CALLER(), record->type, 0);
    return false;
  }
  *out = {record->text, record->minimum, record->maximum, record->identity_id};
  return true;
}

bool otap_ManifestGetVersionRecord(const ManifestRecord* record, ManifestVersionRecord* out) {
  std::memset(out, 0, sizeof *out);
  if (record->type != 1) {
    log_Error(OTAP_LOG_MANIFEST_KIND, HAL_CALLER(), record->type, 1);
    return false;
  }
  *out = {record->text, record->major, record->minor, record->patch, record->build, record->identity_id};
  return true;
}

PatchList* patch_list_build(const char* manifest_path, uint32_t wanted_type, uint8_t variant) {
  auto* list = static_cast<PatchList*>(sys_Malloc(sizeof(PatchList)));
  if (list == nullptr) return nullptr;
  *list = {0, nullptr, nullptr};
  otap_Log(0, "PatchList: Reading %s for sufis", manifest_path);
  OtapManifest* m = otap_ManifestLoad(manifest_path);
  if (m == nullptr) {
    sys_Free(list);
    return nullptr;
  }
  PatchListEntry** tail = &list->head;
  for (const ManifestFileEntry* e = m->files; e != nullptr; e = e->next) {
    otap_Log(0, "PatchList: checking SUFI %08X for network ID %u", e->sufi, variant);
    if (variant != OTAP_ANY_VARIANT && !otap_ManifestSufiAppliesTo(m, e->sufi, variant)) continue;
    char path[OTAP_PATH_SIZE];
    uint8_t committed = 0;
    otap_ReceivedFilePath(e->sufi, path, sizeof path);
    if (!fs_Exists(path)) {
      otap_CommittedFilePath(e->sufi, path, sizeof path);
      committed = 1;
    }
    otap_Log(0, "PatchList: Adding %s to patch list", path);
    uint32_t offset = 0;
    uint32_t length = 0;
    const uint32_t type = ProbeFile(path, &offset, &length);
    auto* entry = type == 2 || type > 3 ? nullptr : static_cast<PatchListEntry*>(sys_Malloc(sizeof(PatchListEntry)));
    if (entry == nullptr) {
      otap_Log(0, "PatchList: Couldn't add %s to patch list", path);
      otap_ManifestFree(m);
      otap_PatchListFree(list);
      return nullptr;
    }
    if (wanted_type != OTAP_ANY_FILE_TYPE && wanted_type != type) {
      sys_Free(entry);
      continue;
    }
    std::memcpy(entry->path, path, sizeof entry->path);
    entry->payload_offset = offset;
    entry->payload_length = length;
    entry->committed = committed;
    entry->next = nullptr;
    *tail = entry;
    tail = &entry->next;
    list->count++;
  }
  otap_ManifestFree(m);
  list->cursor = list->head;
  return list;
}

uint32_t otap_PatchListCount(const PatchList* list) { return list != nullptr ? list->count : 0; }

PatchListEntry* otap_PatchListNext(PatchList* list, const uint32_t* index) {
  if (list == nullptr) return nullptr;
  PatchListEntry* e = list->cursor;
  if (index != nullptr) {
    e = list->head;
    for (uint32_t i = 0; e != nullptr && i < *index; i++) e = e->next;
  }
  if (e != nullptr) list->cursor = e->next;
  return e;
}

void otap_PatchListFree(PatchList* list) {
  if (list == nullptr) return;
  FreeEntries(list->head);
  sys_Free(list);
}
