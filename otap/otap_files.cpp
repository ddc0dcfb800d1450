#include "otap/otap_files.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/crc.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "otap/otap_log.h"
#include "platform/hal/hal.h"

namespace {

void PathFormat(char* out, uint32_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void PathFormat(char* out, uint32_t size, const char* format, ...) {
  if (out == nullptr || size == 0) return;
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(out, size, format, ap);
  va_end(ap);
}


// Refusal: frees what was built, one message.
OtapFileHeader* Refuse(OtapFileHeader* header, const char* format, uint32_t a = 0, uint32_t b = 0) {
  otap_FreeFileHeader(header);
  otap_Log(0, format, a, b);
  return nullptr;
}

}  // namespace

// ---- Paths --------------------------------------------------------------------

void otap_LogFilePath(const char* name, char* out, uint32_t size) { PathFormat(out, size, "ru/l/%s", name); }
void otap_RecordFilePath(const char* name, char* out, uint32_t size) { PathFormat(out, size, "ru/u/%s", name); }
void otap_ReceivedFilePath(uint32_t sufi, char* out, uint32_t size) { PathFormat(out, size, "ru/t/%08X.dat", sufi); }
void otap_CommittedFilePath(uint32_t sufi, char* out, uint32_t size) {
  PathFormat(out, size, "ru/c/%08X.dat", sufi);
}
void otap_TransferMapPath(uint32_t sufi, char* out, uint32_t size) { PathFormat(out, size, "ru/t/%08X.map", sufi); }
void otap_PartialFilePath(uint32_t sufi, char* out, uint32_t size) { PathFormat(out, size, "ru/t/%08X.prt", sufi); }
void otap_BackupFilePath(uint32_t partition, char* out, uint32_t size) {
  PathFormat(out, size, "ru/b/%02X", partition);
}
void otap_TransferDirPath(char* out, uint32_t size) { PathFormat(out, size, "%s", "ru/t/"); }
void otap_CommittedDirPath(char* out, uint32_t size) { PathFormat(out, size, "%s", "ru/c/"); }
void otap_BackupDirPath(char* out, uint32_t size) { PathFormat(out, size, "%s", "ru/b/"); }

uint32_t otap_SufiFromTransferPath(const char* name) {
  // The pattern "ru/t/%lX.%*s": a long is 64 bits on the host, so the value
  // is read wide and cut to the SUFI's 32 bits as the radio's 32-bit long.
  unsigned long value = 0;
  if (name == nullptr || std::sscanf(name, "ru/t/%lX.%*s", &value) < 1) return OTAP_NO_SUFI;
  return static_cast<uint32_t>(value);
}

bool otap_FileReadNext(FsFile* file, uint32_t n, void* out) {
  const uint64_t size = fs_GetSize(file);
  const uint64_t pos = fs_Tell(file);
  if (pos > size || size - pos < n) return false;
  return fs_Read(file, FS_AT_POSITION, n, out) == FS_OK;
}

// ---- Header -------------------------------------------------------------------

OtapFileHeader* otap_NewFileHeader() {
  auto* h = static_cast<OtapFileHeader*>(sys_Malloc(sizeof(OtapFileHeader)));
  if (h != nullptr) std::memset(h, 0, sizeof *h);
  return h;
}

void otap_FreeFileHeader(OtapFileHeader* header) {
  if (header == nullptr) return;
  OtapHeaderField* f = header->fields;
  while (f != nullptr) {
    OtapHeaderField* next = f->next;
    if (f->data != nullptr) sys_Free(f->data);
    sys_Free(f);
    f = next;
  }
  sys_Free(header);
}

uint16_t otap_FileHeaderExtLength(const OtapHeaderField* first) {
  if (first == nullptr) return 0;
  uint32_t n = 1;  // the terminator
  for (const OtapHeaderField* f = first; f != nullptr; f = f->next) n += 2u + f->length;
  return static_cast<uint16_t>(n);
}

uint16_t otap_FileHeaderLength(const OtapFileHeader* header) {
  return static_cast<uint16_t>(OTAP_HEADER_FIXED + otap_FileHeaderExtLength(header->fields));
}

uint16_t otap_FileHeaderCrc(const OtapHeaderField* first, const uint8_t fixed[OTAP_HEADER_FIXED]) {
  uint16_t crc = sys_Crc16Update(fixed, OTAP_HEADER_FIXED, 0xFFFF);
  for (const OtapHeaderField* f = first; f != nullptr; f = f->next) {
    const uint8_t head[2] = {static_cast<uint8_t>(f->tag), f->length};
    crc = sys_Crc16Update(head, 2, crc);
    if (f->length != 0) crc = sys_Crc16Update(f->data, f->length, crc);
  }
  if (first != nullptr) {
    const uint8_t end = 0xFF;
    crc = sys_Crc16Update(&end, 1, crc);
  }
  return crc;
}

void otap_WriteFileHeader(const OtapFileHeader* header, uint8_t* out) {
  out[0] = 0;
  sys_PutBe32(out + 1, header->sufi);
  out[5] = static_cast<uint8_t>(header->type);
  sys_PutBe32(out + 6, header->payload_length);
  sys_PutBe32(out + 10, header->payload_crc);
  const uint16_t ext = otap_FileHeaderExtLength(header->fields);
  out[14] = static_cast<uint8_t>(ext >> 8);
  out[15] = static_cast<uint8_t>(ext);
  out[16] = 0;
  out[17] = 0;
  const uint16_t crc = otap_FileHeaderCrc(header->fields, out);
  out[16] = static_cast<uint8_t>(crc >> 8);
  out[17] = static_cast<uint8_t>(crc);
  uint8_t* p = out + OTAP_HEADER_FIXED;
  for (const OtapHeaderField* f = header->fields; f != nullptr; f = f->next) {
    *p++ = static_cast<uint8_t>(f->tag);
    *p++ = f->length;
    if (f->length != 0) std::memcpy(p, f->data, f->length);
    p += f->length;
  }
  if (header->fields != nullptr) *p = 0xFF;
}

OtapFileHeader* otap_CheckFileHeader(FsFile* file) {
  const uint32_t size = fs_GetSize(file);
  if (fs_Tell(file) >= size) return Refuse(nullptr, "File Header: Empty file");
  uint8_t fixed[OTAP_HEADER_FIXED];
  if (!otap_FileReadNext(file, 1, fixed)) return Refuse(nullptr, "File Header: Read version failed");
  if (fixed[0] != 0) return Refuse(nullptr, "File Header: Format Id was wrong");
  if (size - fs_Tell(file) <= 16) return Refuse(nullptr, "File Header: File wasn't deemed big enough");
  if (!otap_FileReadNext(file, 17, fixed + 1)) return Refuse(nullptr, "File Header: Read failed 2");
  const uint16_t stored_crc = static_cast<uint16_t>((fixed[16] << 8) | fixed[17]);
  fixed[16] = 0;
  fixed[17] = 0;
  const uint32_t sufi = sys_GetBe32(fixed + 1);
  if (sufi == OTAP_NO_SUFI) return Refuse(nullptr, "File Header: SUFI didn't check out, read %u", sufi);
  if (fixed[5] > 3) return Refuse(nullptr, "File Header: Format was wrong %u", fixed[5]);
  const uint32_t payload = sys_GetBe32(fixed + 6);
  const uint32_t declared = static_cast<uint32_t>((fixed[14] << 8) | fixed[15]);
  // In 64 bits: a payload length near 2^32 must not wrap past the check.
  const uint32_t remaining = size - fs_Tell(file);
  const uint64_t needed = static_cast<uint64_t>(payload) + declared;
  if (remaining < needed) {
    const uint32_t shown = needed > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(needed);
    return Refuse(nullptr, "File Header: Bad length %u < %u", remaining, shown);
  }

  OtapFileHeader* h = otap_NewFileHeader();
  if (h == nullptr) return nullptr;
  h->sufi = sufi;
  h->type = fixed[5];
  h->payload_length = payload;
  h->payload_crc = sys_GetBe32(fixed + 10);
  OtapHeaderField** tail = &h->fields;
  uint32_t consumed = 0;
  while (consumed < declared) {
    uint8_t tag;
    if (!otap_FileReadNext(file, 1, &tag)) return Refuse(h, "File Header: Couldn't read 3");
    if (tag == 0xFF) break;
    uint8_t length;
    if (!otap_FileReadNext(file, 1, &length)) return Refuse(h, "File Header: Couldn't read 4");
    auto* f = static_cast<OtapHeaderField*>(sys_Malloc(sizeof(OtapHeaderField)));
    if (f == nullptr) return Refuse(h, "File Header: Couldn't read 5");
    *f = OtapHeaderField{tag, length, nullptr, nullptr};
    *tail = f;
    tail = &f->next;
    if (length != 0) {
      f->data = static_cast<uint8_t*>(sys_Malloc(length));
      if (f->data == nullptr || !otap_FileReadNext(file, length, f->data)) return Refuse(h, "File Header: Couldn't read 5");
    }
    consumed += 2u + length;
    if (consumed >= declared) return Refuse(h, "File Header: Couldn't find the terminator");
  }
  const uint32_t computed = otap_FileHeaderExtLength(h->fields);
  if (computed != declared) {
    otap_Log(0, "File Header: Header length was bad %u (%u)", declared, computed);
    log_Error(OTAP_LOG_HEADER_LENGTH, HAL_CALLER(), declared, computed);
  }
  const uint16_t crc = otap_FileHeaderCrc(h->fields, fixed);
  if (crc != stored_crc) return Refuse(h, "File Header: CRC was bad %u (%u)", stored_crc, crc);
  return h;
}

uint32_t otap_FileHeaderSufi(const OtapFileHeader* header) { return header->sufi; }
uint32_t otap_FileHeaderType(const OtapFileHeader* header) { return header->type; }
uint32_t otap_FileHeaderPayloadLength(const OtapFileHeader* header) { return header->payload_length; }
void otap_FileHeaderSetPayloadLength(OtapFileHeader* header, uint32_t length) { header->payload_length = length; }
uint32_t otap_FileHeaderPayloadCrc(const OtapFileHeader* header) { return header->payload_crc; }
void otap_FileHeaderSetPayloadCrc(OtapFileHeader* header, uint32_t crc) { header->payload_crc = crc; }

// ---- Payload CRC --------------------------------------------------------------

uint32_t otap_FileRangeCrc32(FsFile* file, uint32_t offset, uint32_t length, uint32_t crc) {
  const uint32_t size = fs_GetSize(file);
  const uint32_t start = offset == OTAP_NO_SUFI ? fs_Tell(file) : offset;
  if (start > size || static_cast<uint64_t>(start) + length > size) {
    log_Error(OTAP_LOG_CRC_RANGE, HAL_CALLER(), start, length);
    return 0;
  }
  fs_Seek(file, start);
  uint8_t piece[OTAP_CRC_PIECE];
  while (length != 0) {
    const uint32_t n = length < OTAP_CRC_PIECE ? length : OTAP_CRC_PIECE;
    if (fs_Read(file, FS_AT_POSITION, n, piece) != FS_OK) return 0;
    crc = sys_Crc32(piece, n, crc);
    length -= n;
  }
  return crc;
}

bool otap_PayloadCrcStep(FsFile* file, OtapCrcCheck* check) {
  switch (check->phase) {
    case 0: {
      OtapFileHeader* h = otap_CheckFileHeader(file);
      if (h == nullptr) return false;
      check->expected = otap_FileHeaderPayloadCrc(h);
      const uint64_t end = static_cast<uint64_t>(fs_Tell(file)) + otap_FileHeaderPayloadLength(h);
      otap_FreeFileHeader(h);
      check->crc = 0;
      check->position = fs_Tell(file);
      if (end > fs_GetSize(file)) return false;
      check->end = static_cast<uint32_t>(end);
      check->phase = 1;
      return true;
    }
    case 1: {
      const uint32_t left = check->end - check->position;
      const uint32_t n = left < OTAP_CRC_PIECE ? left : OTAP_CRC_PIECE;
      check->crc = otap_FileRangeCrc32(file, check->position, n, check->crc);
      check->position += n;
      if (check->position != check->end) return true;
      check->phase = 2;
      return false;
    }
    case 2:
      return false;
    default:
      log_Error(OTAP_LOG_CRC_PHASE, HAL_CALLER(), check->phase, 0);
      return false;
  }
}
