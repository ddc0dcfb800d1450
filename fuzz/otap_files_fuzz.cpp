// Fuzz target of over-the-air files as they lie in the file system and of
// the PDUs that bring them: the input is written as a received file of the
// booted radio's volume, then its header is checked and its payload CRC run
// step by step to the end, and the same bytes are read as a transfer map
// file; then they are parsed as a received datagram and as a broadcast PDU,
// and every accessor of the parsed kind is read. A refused header, a short
// payload, a CRC mismatch, a damaged map or a refused PDU is an answer, never
// a stop or a read past a buffer. The same file is also read as a manifest:
// its body with every lookup, its patch list and its verification.
#include <string>

#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "otap/manifest.h"
#include "otap/manifest_verify.h"
#include "otap/otap_files.h"
#include "otap/otap_pdu.h"
#include "otap/transfer_map.h"
#include "platform/testkit/testkit.h"
#include "storage/flash_fs.h"

namespace {

constexpr const char* kTarget = "otap_files";
constexpr const char* kFilePath = "ru/t/0000F00D.dat";
constexpr size_t kMaxFile = 4096;

// Every accessor of a parsed datagram; its payload length must describe the
// buffer exactly.
void ReadDatagram(const Datagram* d) {
  const uint16_t length = otap_PduBufferLength(otap_DatagramPdu(d));
  const uint16_t trailer = otap_DatagramChecksumKind(d) == 1 ? 2 : 0;
  if (otap_DatagramPayloadLength(d) + OTAP_DATAGRAM_HEAD + trailer != length) {
    fz::Finding(kTarget, "datagram", "payload length " + std::to_string(otap_DatagramPayloadLength(d)) +
                                         " does not fit a datagram of " + std::to_string(length));
  }
  uint32_t sum = otap_DatagramType(d) + otap_DatagramValid(d) + otap_DatagramNs(d) + otap_DatagramT(d) +
                 otap_DatagramR(d) + otap_DatagramTime(d);
  const uint32_t payload = otap_DatagramPayloadLength(d);
  if (payload >= 1) sum += otap_DatagramRegistered(d);
  if (payload >= 4) sum += otap_DatagramSufi(d);
  if (payload >= 5) sum += otap_DatagramManifest(d) + otap_DatagramArgument(d);
  if (payload >= 6) sum += otap_DatagramBlockSize(d);
  if (payload >= 8) sum += otap_DatagramBlockCount(d);
  char text[128];
  otap_DatagramDescribe(d, text, sizeof text);
  (void)sum;
  fz::Reach("otap: datagram parsed");
}

void ReadBroadcast(const Broadcast* b) {
  char text[128];
  uint32_t sum = 0;
  if (otap_BroadcastIsControl(b)) {
    const uint8_t type = otap_ControlType(b);
    sum += otap_ControlSufi(b);
    if (type == OTAP_CONTROL_DONE || type == OTAP_CONTROL_ABORT) sum += otap_ControlAddress(b);
    if (type == OTAP_CONTROL_ABORT) sum += otap_ControlReason(b);
    if (type == OTAP_CONTROL_HOLES) otap_HoleListFree(otap_HoleListRead(b));
    otap_ControlDescribe(b, text, sizeof text);
    fz::Reach("otap: broadcast control parsed");
  } else {
    sum += otap_DataBlock(b) + otap_DataSufi(b);
    const uint16_t n = otap_DataLength(b);
    const uint8_t* bytes = otap_DataBytes(b);
    for (uint16_t i = 0; i < n && bytes != nullptr; i++) sum += bytes[i];
    otap_DataDescribe(b, text, sizeof text);
    fz::Reach("otap: broadcast data parsed");
  }
  (void)sum;
}

// The input as a received PDU (cut to the largest payload).
void RunPdu(const uint8_t* data, size_t size) {
  const size_t largest = otap_UdpBearerMaxPayload();
  if (size == 0) return;
  PduBuffer* p = otap_PduBufferFromBytes(data, static_cast<uint16_t>(size < largest ? size : largest));
  char text[128];
  otap_PduDescribe(p, text, sizeof text);
  Datagram* d = otap_DatagramParse(p);
  if (d != nullptr) {
    ReadDatagram(d);
  } else {
    fz::Reach("otap: datagram refused");
  }
  otap_DatagramFree(d);
  Broadcast* b = otap_BroadcastParse(p);
  if (b != nullptr) ReadBroadcast(b);
  otap_BroadcastFree(b);
  otap_PduBufferFree(p);
}

// The file as a manifest: every lookup of its body, its patch list and its
// verification (which reads the same file as manifest 0xF00D).
void RunManifest() {
  OtapManifest* m = otap_ManifestLoad(kFilePath);
  if (m == nullptr) {
    fz::Reach("otap: manifest refused");
  } else {
    fz::Reach("otap: manifest read");
    ManifestRecord* records[255];
    uint32_t sufis[255];
    uint8_t variants[255];
    const uint8_t n = otap_ManifestRecords(m, records);
    if (n != otap_ManifestRecordCount(m) || otap_ManifestSufis(m, sufis) != otap_ManifestFileCount(m)) {
      fz::Finding(kTarget, "manifest", "counts differ from the lists");
    }
    for (uint8_t i = 0; i < n; i++) {
      ManifestHardwareRecord hw{};
      ManifestVersionRecord ver{};
      if (otap_ManifestGetHardwareRecord(records[i], &hw) == otap_ManifestGetVersionRecord(records[i], &ver)) {
        fz::Finding(kTarget, "manifest", "a record of both or no type");
      }
    }
    for (uint8_t i = 0; i < otap_ManifestFileCount(m); i++) {
      const uint8_t count = otap_ManifestVariants(m, otap_ManifestSufiAt(m, i), variants);
      if (count != otap_ManifestVariantCount(m, sufis[i])) fz::Finding(kTarget, "manifest", "variant count");
      (void)otap_ManifestSufiAppliesTo(m, sufis[i], 0);
    }
    otap_ManifestFree(m);
  }
  PatchList* list = patch_list_build(kFilePath, OTAP_ANY_FILE_TYPE, OTAP_ANY_VARIANT);
  if (list != nullptr) fz::Reach("otap: patch list built");
  otap_PatchListFree(list);
  if (otap_VerifyManifest(0xF00D, 1) > OTAP_VERIFY_CHECK) fz::Finding(kTarget, "manifest", "verification answer");
}

void RunOtapFile(const uint8_t* data, size_t size) {
  if (size > kMaxFile) size = kMaxFile;
  FsFile* file = fz::WriteVolumeFile(kFilePath, data, size);
  if (file == nullptr) {
    fz::Finding(kTarget, "write", "the file could not be written");
    return;
  }
  fs_Seek(file, 0);
  OtapCrcCheck check{};
  uint32_t steps = 0;
  while (otap_PayloadCrcStep(file, &check)) {
    if (++steps > kMaxFile) {
      fz::Finding(kTarget, "payload", "the payload check does not end");
      break;
    }
  }
  if (check.phase == 2) {
    fz::Reach("otap: header accepted");
    fz::Reach(check.crc == check.expected ? "otap: payload good" : "otap: payload bad");
    if (check.end > size) fz::Finding(kTarget, "payload", "payload end " + std::to_string(check.end) + " past the file");
  } else {
    fz::Reach("otap: header refused");
  }
  // The same bytes as a transfer map file.
  fs_Seek(file, 0);
  TransferDescriptor* d = otap_DescriptorRead(file);
  if (d != nullptr) {
    fz::Reach("otap: map read");
    uint32_t next = 0;
    if (otap_DescriptorNextMissing(d, &next) && next >= otap_DescriptorBlocks(d)) {
      fz::Finding(kTarget, "map", "next missing block outside the map");
    }
    otap_HoleListFree(otap_MapHoles(otap_DescriptorMap(d), 30));
    otap_DescriptorFree(d);
  } else {
    fz::Reach("otap: map refused");
  }
  fs_Close(&file);
  RunManifest();
  RunPdu(data, size);
}

}  // namespace

int kr_FuzzOtapFiles(const uint8_t* data, size_t size) {
  fz::RunOnCopy(kTarget, fz::kBootedBare, RunOtapFile, data, size);
  return 0;
}
