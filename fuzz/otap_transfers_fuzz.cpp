// Fuzz target of over-the-air programming's file transfers and manifests:
// PUT_FILE_COMMAND offers (block sizes and counts of any value, short ones
// most often), data PDUs with any block number and length, control PDUs and
// whole well-formed files, all from the programming server's address into
// the registered entity of a running radio, with the virtual clock stepped
// between them; and manifest bodies stored as a received manifest, read by
// otap_ManifestRead and checked by otap_VerifyManifest. No stop is allowed.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/crc.h"
#include "core/heap.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "fuzz/otap_fuzz_kit.h"
#include "otap/manifest.h"
#include "otap/manifest_verify.h"
#include "otap/otap_file_ops.h"
#include "otap/otap_files.h"
#include "otap/incoming_transfers_test_hooks.h"
#include "platform/testkit/machine.h"

namespace {

constexpr const char* kTarget = "otap_transfers";
constexpr uint32_t kSufis[] = {0x100, 0x101, 0x102, 0x103};
constexpr uint32_t kManifestSufi = 0x900;
constexpr uint16_t kLargestData = 1465;  // 1472 - 7

using TrBytes = std::vector<uint8_t>;

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  uint32_t Be(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; i++) v = v << 8 | Byte();
    return v;
  }
  TrBytes Take(size_t n) {
    if (n > size - at) n = size - at;
    TrBytes b(data + at, data + at + n);
    at += n;
    return b;
  }
};

void Send(const TrBytes& bytes, uint32_t step_ms = 5) {
  fz::OtapReceive({fz::kOtapServer, fz::kOtapPortA}, bytes, step_ms);
}

TrBytes Offer(uint32_t sufi, bool manifest, bool r, uint8_t exponent, uint8_t ns, uint16_t size, uint32_t blocks) {
  TrBytes b = {0x85, static_cast<uint8_t>(0x20 | (exponent & 0xF) << 1 | (r ? 1 : 0)), static_cast<uint8_t>(ns & 0x3F),
               0x12, 0x34, 0x56, static_cast<uint8_t>(sufi >> 24), static_cast<uint8_t>(sufi >> 16),
               static_cast<uint8_t>(sufi >> 8), static_cast<uint8_t>(sufi),
               static_cast<uint8_t>((manifest ? 0x80 : 0) | (size >> 4 & 0x7F)),
               static_cast<uint8_t>((size & 0xF) << 4 | (blocks >> 16 & 0xF)), static_cast<uint8_t>(blocks >> 8),
               static_cast<uint8_t>(blocks)};
  const uint16_t crc = sys_Crc16(b.data(), static_cast<uint32_t>(b.size()));
  b.push_back(static_cast<uint8_t>(crc >> 8));
  b.push_back(static_cast<uint8_t>(crc));
  return b;
}

TrBytes Data(uint32_t sufi, uint32_t k, const uint8_t* bytes, size_t n) {
  TrBytes b(7 + n);
  b[0] = static_cast<uint8_t>(k >> 16 & 0xF);
  b[1] = static_cast<uint8_t>(k >> 8);
  b[2] = static_cast<uint8_t>(k);
  for (uint32_t i = 0; i < 4; i++) b[3 + i] = static_cast<uint8_t>(sufi >> (24 - 8 * i));
  if (n != 0) std::copy(bytes, bytes + n, b.begin() + 7);
  return b;
}

// An over-the-air file of the payload with a good header (type 2 for a
// manifest, 1 otherwise).
TrBytes Wrapped(uint32_t sufi, bool manifest, const TrBytes& payload) {
  OtapFileHeader* h = otap_NewFileHeader();
  if (h == nullptr) return {};
  h->sufi = sufi;
  h->type = manifest ? 2 : 1;
  h->payload_length = static_cast<uint32_t>(payload.size());
  h->payload_crc = sys_Crc32(payload.data(), static_cast<uint32_t>(payload.size()), 0);
  TrBytes file(otap_FileHeaderLength(h));
  otap_WriteFileHeader(h, file.data());
  otap_FreeFileHeader(h);
  file.insert(file.end(), payload.begin(), payload.end());
  return file;
}

// A whole file offered, every block sent, then a status asked for.
void SendFile(uint32_t sufi, uint16_t block_size, const TrBytes& file, uint8_t ns) {
  const uint32_t blocks = static_cast<uint32_t>((file.size() + block_size - 1) / block_size);
  Send(Offer(sufi, true, false, 0, ns, block_size, blocks));
  for (uint32_t k = 0; k < blocks; k++) {
    const size_t from = static_cast<size_t>(k) * block_size;
    const size_t n = file.size() - from < block_size ? file.size() - from : block_size;
    Send(Data(sufi, k, file.data() + from, n), 2);
  }
  Send(Offer(sufi, true, true, 0, static_cast<uint8_t>(ns + 1), block_size, blocks), 200);
}

TrBytes g_manifest;
uint8_t g_check_files;
bool g_manifest_read;

// The body stored as the received manifest, read back and verified.
void RunManifest(void*) {
  char path[OTAP_PATH_SIZE];
  otap_ReceivedFilePath(kManifestSufi, path, sizeof path);
  (void)otap_FileDeleteSync(path);
  FsFile* f = nullptr;
  if (otap_FileOpenOrCreateSync(&f, path) != FS_OK) return;
  const uint32_t written = otap_FileWriteSync(f, g_manifest.data(), static_cast<uint32_t>(g_manifest.size()));
  fs_Close(&f);
  if (written != FS_OK || fs_Open(&f, path) != FS_OK) return;
  OtapFileHeader* h = otap_CheckFileHeader(f);
  if (h != nullptr) {
    OtapManifest* m = otap_ManifestRead(f);
    g_manifest_read = g_manifest_read || m != nullptr;
    otap_ManifestFree(m);
    otap_FreeFileHeader(h);
  }
  fs_Close(&f);
  (void)otap_VerifyManifest(kManifestSufi, g_check_files);
}

// Records, by the first byte mod 6:
//   0 offer: u8 SUFI index, u8 flags (bit 0 manifest, bit 1 R, bits 2-3
//     exponent), u8 Ns, u16 block size, u8 width, then the block count in
//     1 (width even) or 3 bytes
//   1 data: u8 SUFI index, u24 block number, u16 length, the bytes
//   2 control: u8 type (low 2 bits), u8 SUFI index, u8 length, the bytes
//   3 time: u16 ms
//   4 whole file: u8 SUFI index, u8 block size (16 + value), u16 payload
//     length (mod 2048), the payload bytes
//   5 manifest: u8 check-files flag, u16 body length, the body
void RunTransfers(const uint8_t* data, size_t size) {
  try {
    const OtapIncomingCounts before = otap_IncomingCounts();
    Reader in{data, size};
    uint8_t ns = 1;
    g_manifest_read = false;
    while (in.at < size) {
      switch (in.Byte() % 6) {
        case 0: {
          const uint32_t sufi = kSufis[in.Byte() % 4];
          const uint8_t flags = in.Byte();
          const uint8_t offer_ns = in.Byte();
          const uint16_t block_size = static_cast<uint16_t>(in.Be(2) & 0x7FF);
          const uint32_t blocks = (in.Byte() & 1) == 0 ? in.Be(1) : in.Be(3) & 0xFFFFF;
          Send(Offer(sufi, (flags & 1) != 0, (flags & 2) != 0, static_cast<uint8_t>(flags >> 2 & 3), offer_ns,
                     block_size, blocks));
          break;
        }
        case 1: {
          const uint32_t sufi = kSufis[in.Byte() % 4];
          const uint32_t k = in.Be(3) & 0xFFFFF;
          const TrBytes bytes = in.Take(in.Be(2) % (kLargestData + 1));
          Send(Data(sufi, k, bytes.data(), bytes.size()));
          break;
        }
        case 2: {
          const uint8_t type = static_cast<uint8_t>(0x10 | (in.Byte() & 3));
          const uint32_t sufi = kSufis[in.Byte() % 4];
          TrBytes b = {type, static_cast<uint8_t>(sufi >> 24), static_cast<uint8_t>(sufi >> 16),
                       static_cast<uint8_t>(sufi >> 8), static_cast<uint8_t>(sufi)};
          const TrBytes rest = in.Take(in.Byte());
          b.insert(b.end(), rest.begin(), rest.end());
          Send(b);
          break;
        }
        case 3:
          tk::RunFor(in.Be(2));
          break;
        case 4: {
          const uint32_t sufi = kSufis[in.Byte() % 4];
          const uint16_t block_size = static_cast<uint16_t>(16 + in.Byte());
          const TrBytes payload = in.Take(in.Be(2) % 2048);
          SendFile(sufi, block_size, Wrapped(sufi, true, payload), ns);
          ns = static_cast<uint8_t>(ns + 2);
          break;
        }
        default: {
          g_check_files = in.Byte() & 1;
          g_manifest = Wrapped(kManifestSufi, true, in.Take(in.Be(2)));
          sys_PostCallNoArgs(TASK_FS_CLIENT, RunManifest);
          tk::RunFor(100);
          break;
        }
      }
    }
    tk::RunFor(3'000);
    const OtapIncomingCounts& after = otap_IncomingCounts();
    if (after.blocks_written > before.blocks_written) fz::Reach("transfers: block written");
    if (after.hole_lists > before.hole_lists) fz::Reach("transfers: hole list sent");
    if (after.finalised > before.finalised) fz::Reach("transfers: file finalised");
    if (after.aborts_sent > before.aborts_sent) fz::Reach("transfers: abort sent");
    if (g_manifest_read) fz::Reach("transfers: manifest read");
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding(kTarget, "transfers", stop);
  }
}

}  // namespace

int kr_FuzzOtapTransfers(const uint8_t* data, size_t size) {
  fz::RunOnCopy(kTarget, fz::kOtapRegistered, RunTransfers, data, size);
  return 0;
}
