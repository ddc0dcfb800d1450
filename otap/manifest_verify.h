// Verification of a received manifest against this radio: its hardware-id
// and version checks against the boot information entries, and (on request)
// its files' presence and platform variants. Runs on FS_CLIENT, reads only;
// every failure is written to the event log at level 0.
#pragma once

#include <cstdint>

enum : uint8_t {
  OTAP_VERIFY_OK = 0,
  OTAP_VERIFY_CONTENT = 1,  // the manifest or one of its files missing or unreadable
  OTAP_VERIFY_CHECK = 2,    // a check failed
};

// The manifest "ru/t/%08X.dat" of manifest_sufi: OTAP_VERIFY_OK/CONTENT/CHECK.
uint8_t otap_VerifyManifest(uint32_t manifest_sufi, uint8_t check_files);
// 1 when the manifest verifies without its files.
uint8_t otap_ManifestUsable(uint32_t manifest_sufi);
// Every one of the count variant bytes is this radio's platform variant.
bool otap_ManifestPlatformMatch(const uint8_t* variants, uint8_t count);
