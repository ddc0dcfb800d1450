// Fuzz target of the database patch scripts: the input is the payload of a
// database file (format byte, then script lines), written under a valid file
// header as a received file of a booted radio's volume, named by a manifest
// for this radio, and run through the patch sequence against the radio's own
// programming engine on the linked pipes. Any code is an answer; a stop, a
// read past a buffer, a hang, or ports left assigned is a finding.
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/task.h"
#include "core/upcalls.h"
#include "drivers/serial_port_manager.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "otap/otap_files.h"
#include "otap/patch_script.h"
#include "platform/testkit/testkit.h"
#include "storage/flash_fs.h"

namespace {

constexpr const char* kTarget = "otap_db_script";
constexpr const char* kManifestPath = "ru/t/0000D0C0.dat";
constexpr const char* kScriptPath = "ru/t/0000D0C1.dat";
constexpr uint32_t kManifestSufi = 0xD0C0;
constexpr uint32_t kScriptSufi = 0xD0C1;
constexpr size_t kMaxPayload = 4096;

bool WriteWrapped(const char* path, uint32_t sufi, uint32_t type, const uint8_t* payload, size_t size) {
  OtapFileHeader* h = otap_NewFileHeader();
  h->sufi = sufi;
  h->type = type;
  h->payload_length = static_cast<uint32_t>(size);
  std::vector<uint8_t> file(otap_FileHeaderLength(h));
  otap_WriteFileHeader(h, file.data());
  otap_FreeFileHeader(h);
  file.insert(file.end(), payload, payload + size);
  FsFile* written = fz::WriteVolumeFile(path, file.data(), file.size());
  if (written == nullptr) return false;
  fs_Close(&written);
  return true;
}

bool g_done;
uint32_t g_code;
void OnDone(uint32_t code) {
  g_done = true;
  g_code = code;
}

void RunScript(const uint8_t* data, size_t size) {
  if (size > kMaxPayload) size = kMaxPayload;
  // Manifest body: version 0, no records, one file for this radio's variant.
  uint8_t body[9] = {0, 0, 1, 0, 0, 0, 0, 1, static_cast<uint8_t>(io_GetPlatformVariant())};
  sys_PutBe32(body + 3, kScriptSufi);
  if (!WriteWrapped(kManifestPath, kManifestSufi, 2, body, sizeof body) ||
      !WriteWrapped(kScriptPath, kScriptSufi, 1, data, size)) {
    fz::Finding(kTarget, "write", "the received files could not be written");
    return;
  }
  static bool ran;
  static uint32_t begun;
  ran = false;
  g_done = false;
  sys_PostCallNoArgs(TASK_FS_CLIENT, [](void*) {
    begun = otap_DbPatchBegin(kManifestPath, OnDone);
    ran = true;
  });
  if (tk::RunUntil([] { return ran; }, 2'000) != KERN_RUN_CONDITION) {
    fz::Finding(kTarget, "start", "the sequence did not start");
    return;
  }
  if (begun != OTAP_PATCH_OK) {
    fz::Reach("db script: begin " + std::to_string(begun));
    return;
  }
  if (tk::RunUntil([] { return g_done; }, 120'000) != KERN_RUN_CONDITION) {
    fz::Finding(kTarget, "hang", "the script did not finish");
    return;
  }
  fz::Reach("db script: code " + std::to_string(g_code));
  tk::RunFor(100);  // the ports' release
  if (io_PortGetOwner(3) == IO_PORT_OWNER_PIPES || io_PortGetOwner(4) == IO_PORT_OWNER_PROGRAMMING) {
    fz::Finding(kTarget, "ports", "the pipes stayed assigned after the script");
  }
}

}  // namespace

int kr_FuzzOtapDbScript(const uint8_t* data, size_t size) {
  fz::RunOnCopy(kTarget, fz::kBootedBare, RunScript, data, size);
  return 0;
}
