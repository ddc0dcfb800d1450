#include "otap/manifest_verify.h"

#include <cstdio>
#include <cstring>

#include "core/upcalls.h"
#include "otap/manifest.h"
#include "otap/otap_files.h"
#include "otap/otap_log.h"
#include "otap/update_targets.h"

namespace {

constexpr uint32_t kIdentityText = 32;  // bytes of each text of a boot information entry
constexpr uint32_t kVersionText = 32;   // the version text built for a check, with its terminator
constexpr uint8_t kKindHardware = 3;    // boot information query kind of the hardware-id text
constexpr uint8_t kVersionKinds[] = {0, 1, 2, 4};  // asked in turn for a version text

// The text of the boot information entry with id that the query kind names
// (3 hardware id, 1 version), terminated; false when there is none.
bool IdentityText(uint8_t id, uint8_t kind, char out[kIdentityText + 1]) {
  const uintptr_t data = otap_BootInfoQuery(id, kind);
  if (data == 0) return false;
  const auto* text = reinterpret_cast<const char*>(data);
  const size_t n = strnlen(text, kIdentityText);
  std::memcpy(out, text, n);
  out[n] = '\0';
  return true;
}

bool HardwareCheckPasses(const ManifestRecord* record) {
  ManifestHardwareRecord check{};
  if (!otap_ManifestGetHardwareRecord(record, &check)) {
    otap_Log(0, "Verify: Get Hardware Id Check Failed");
    return false;
  }
  char radio[kIdentityText + 1];
  if (!IdentityText(check.identity_id, kKindHardware, radio) || radio[0] == '\0') return false;
  const size_t l = std::strlen(check.text);
  const size_t m = std::strlen(radio);
  if (l >= m) {
    otap_Log(0, "Verify: strlen was too big %u (%u)", static_cast<unsigned>(l), static_cast<unsigned>(m));
    return false;
  }
  if (std::strncmp(check.text, radio, l) != 0) {
    otap_Log(0, "Verify: HWID Comparison Failed %s (%s)", check.text, radio);
    return false;
  }
  if (radio[l] != '_') {
    otap_Log(0, "Verify: Couldn't find '_' in %s", radio + l);
    return false;
  }
  // The digits after '_' (at most 31 of them, so 64 bits cannot overflow
  // before the value is past any 32-bit maximum).
  uint64_t number = 0;
  for (const char* p = radio + l + 1; *p >= '0' && *p <= '9'; p++) {
    number = number > 0xFFFFFFFFu ? number : number * 10 + static_cast<uint64_t>(*p - '0');
  }
  if (number < check.minimum || number > check.maximum) {
    otap_Log(0, "Verify: Version check failed");
    return false;
  }
  return true;
}

bool VersionCheckPasses(const ManifestRecord* record) {
  ManifestVersionRecord check{};
  if (!otap_ManifestGetVersionRecord(record, &check)) return false;
  // The version kinds in turn; the first that answers is the radio's text.
  char radio[kIdentityText + 1];
  bool found = false;
  for (const uint8_t kind : kVersionKinds) {
    found = IdentityText(check.identity_id, kind, radio);
    if (found) break;
  }
  if (!found) return true;
  if (std::strncmp(radio, check.text, std::strlen(check.text)) != 0) return true;
  char built[kVersionText];
  const int n = std::snprintf(built, sizeof built, "%s_%u.%02u.%02u.%04u", check.text, check.major, check.minor,
                              check.patch, check.build);
  // A text that does not fit cannot be the radio's (at most 31 characters).
  return n > 0 && static_cast<size_t>(n) < sizeof built && std::strcmp(built, radio) == 0;
}

uint8_t ChecksPass(const OtapManifest* m) {
  const uint8_t declared = otap_ManifestRecordCount(m);
  ManifestRecord* records[255];
  if (otap_ManifestRecords(m, records) != declared) {
    otap_Log(0, "Manifest Check Count failure (%u)", declared);
    otap_Log(0, "Verify: Manifest Checks Failed!");
    return OTAP_VERIFY_CHECK;
  }
  for (uint32_t i = 0; i < declared; i++) {
    const uint32_t type = otap_ManifestRecordType(records[i]);
    if (type == 0 && !HardwareCheckPasses(records[i])) {
      otap_Log(0, "Verify: HWID Check Failed");
      otap_Log(0, "Verify: Manifest Checks Failed!");
      return OTAP_VERIFY_CHECK;
    }
    if (type == 1 && !VersionCheckPasses(records[i])) {
      otap_Log(0, "Verify: File Version Check Failed");
      otap_Log(0, "Verify: Manifest Checks Failed!");
      return OTAP_VERIFY_CHECK;
    }
  }
  return OTAP_VERIFY_OK;
}

uint8_t FilesPass(const OtapManifest* m) {
  const uint8_t declared = otap_ManifestFileCount(m);
  uint32_t sufis[255];
  if (declared == 0 || otap_ManifestSufis(m, sufis) != declared) return OTAP_VERIFY_CONTENT;
  for (uint32_t i = 0; i < declared; i++) {
    char path[OTAP_PATH_SIZE];
    otap_CommittedFilePath(sufis[i], path, sizeof path);
    if (!fs_Exists(path)) {
      otap_ReceivedFilePath(sufis[i], path, sizeof path);
      if (!fs_Exists(path)) return OTAP_VERIFY_CONTENT;
    }
    uint8_t variants[255];
    const uint8_t count = otap_ManifestVariantCount(m, sufis[i]);
    if (otap_ManifestVariants(m, sufis[i], variants) != count) return OTAP_VERIFY_CONTENT;
    if (!otap_ManifestPlatformMatch(variants, count)) return OTAP_VERIFY_CHECK;
  }
  return OTAP_VERIFY_OK;
}

}  // namespace

uint8_t otap_VerifyManifest(uint32_t manifest_sufi, uint8_t check_files) {
  char path[OTAP_PATH_SIZE];
  otap_ReceivedFilePath(manifest_sufi, path, sizeof path);
  OtapManifest* m = otap_ManifestLoad(path);
  if (m == nullptr) return OTAP_VERIFY_CONTENT;
  uint8_t result = ChecksPass(m);
  if (result == OTAP_VERIFY_OK && check_files != 0) result = FilesPass(m);
  otap_ManifestFree(m);
  return result;
}

uint8_t otap_ManifestUsable(uint32_t manifest_sufi) {
  return otap_VerifyManifest(manifest_sufi, 0) == OTAP_VERIFY_OK ? 1 : 0;
}

bool otap_ManifestPlatformMatch(const uint8_t* variants, uint8_t count) {
  for (uint32_t i = 0; i < count; i++) {
    if (!otap_PlatformVariantIs(variants[i])) return false;
  }
  return true;
}
