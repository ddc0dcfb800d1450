// Over-the-air programming file store: the "ru/" paths, the common file
// header of every over-the-air file, and the stepwise payload CRC check.
//
// Every path this module builds has no leading "/"; the three state files
// keep theirs (OTAP_PATCH_STATE_PATH ...) and so fall in the general quota
// class, not "ru/". Path buffers hold OTAP_PATH_SIZE bytes; the builders cut
// and always terminate.
//
// File header (big-endian), then the extension and the payload:
//   OFFSET SIZE FIELD
//   0      1    format id (0)
//   1      4    SUFI (0xFFFFFFFF refused)
//   5      1    file type (0..3)
//   6      4    payload length
//   10     4    payload CRC (CRC-32 as zlib, from 0, over the payload)
//   14     2    extension length
//   16     2    header CRC (CRC-16/GSM, below)
//   18     ext  fields {u8 tag, u8 length, data}..., then 0xFF when any
//   18+ext len  payload; further bytes may follow
// The header CRC is one running sys_Crc16Update over the 18 bytes with the
// CRC field zero, then each field's tag, length and data, then 0xFF when
// there is at least one field.
// Example: SUFI 0x12345678, type 1, payload 7 bytes with CRC 0xCAFEBABE, no
// fields: 00 12 34 56 78 01 00 00 00 07 CA FE BA BE 00 00 <crc hi> <crc lo>.
//
// Everything runs on the FS_CLIENT task; headers and check states belong to
// the caller. Messages go to the event log at level 0.
#pragma once

#include <cstdint>

#include "storage/flash_fs.h"

constexpr uint32_t OTAP_PATH_SIZE = 33;
constexpr uint32_t OTAP_NO_SUFI = 0xFFFFFFFFu;
constexpr uint32_t OTAP_HEADER_FIXED = 18;
constexpr uint32_t OTAP_CRC_PIECE = 128;  // most bytes one payload check step reads

constexpr const char* OTAP_PATCH_STATE_PATH = "/ru/t/patch_state";
constexpr const char* OTAP_COPY_STATE_PATH = "/ru/t/copy_state";
constexpr const char* OTAP_ERASE_STATE_PATH = "/ru/t/erase_state";

// Fault-log line codes (log_Error).
enum : uint32_t {
  OTAP_LOG_HEADER_LENGTH = 2318,  // declared extension length differs from the fields' (declared, computed)
  OTAP_LOG_CRC_RANGE = 2319,      // a CRC range outside the file (offset, length)
  OTAP_LOG_CRC_PHASE = 2320,      // a payload check state in an unknown phase (phase, 0)
};

struct OtapHeaderField {
  uint32_t tag;  // low 8 bits used; 0xFF is never a tag
  uint8_t length;
  uint8_t* data;  // heap block of length bytes (null when 0), owned by the field
  OtapHeaderField* next;
};

struct OtapFileHeader {
  uint32_t sufi;
  uint32_t type;
  uint32_t payload_length;
  uint32_t payload_crc;
  OtapHeaderField* fields;  // in file order, owned by the header
};

struct OtapCrcCheck {
  uint32_t phase;     // 0 not started, 1 running, 2 done
  uint32_t position;  // file offset of the next payload byte
  uint32_t end;       // file offset after the payload
  uint32_t crc;       // running
  uint32_t expected;  // the header's payload CRC
};

// ---- Paths --------------------------------------------------------------------

void otap_LogFilePath(const char* name, char* out, uint32_t size);     // "ru/l/%s"
void otap_RecordFilePath(const char* name, char* out, uint32_t size);  // "ru/u/%s"
void otap_ReceivedFilePath(uint32_t sufi, char* out, uint32_t size);   // "ru/t/%08X.dat"
void otap_CommittedFilePath(uint32_t sufi, char* out, uint32_t size);  // "ru/c/%08X.dat"
void otap_TransferMapPath(uint32_t sufi, char* out, uint32_t size);    // "ru/t/%08X.map"
void otap_PartialFilePath(uint32_t sufi, char* out, uint32_t size);    // "ru/t/%08X.prt"
void otap_BackupFilePath(uint32_t partition, char* out, uint32_t size);  // "ru/b/%02X"
void otap_TransferDirPath(char* out, uint32_t size);   // "ru/t/"
void otap_CommittedDirPath(char* out, uint32_t size);  // "ru/c/"
void otap_BackupDirPath(char* out, uint32_t size);     // "ru/b/"
// The SUFI of a "ru/t/" name: the hexadecimal digits after "ru/t/" (only
// they are examined), or OTAP_NO_SUFI when none follow.
uint32_t otap_SufiFromTransferPath(const char* name);

// Reads n bytes at the file's position and advances it; false when fewer
// remain (never a read past the end) or the read fails.
bool otap_FileReadNext(FsFile* file, uint32_t n, void* out);

// ---- Header -------------------------------------------------------------------

// Reads and checks the header at the file's position. On success the file
// is at the first payload byte; on refusal null, one event-log message.
OtapFileHeader* otap_CheckFileHeader(FsFile* file);
// Encodes into out (otap_FileHeaderLength bytes), extension length and
// header CRC computed here.
void otap_WriteFileHeader(const OtapFileHeader* header, uint8_t* out);
uint16_t otap_FileHeaderLength(const OtapFileHeader* header);
uint16_t otap_FileHeaderExtLength(const OtapHeaderField* first);
uint16_t otap_FileHeaderCrc(const OtapHeaderField* first, const uint8_t fixed[OTAP_HEADER_FIXED]);
// Header and fields come from sys_Malloc; fields are appended by the caller.
OtapFileHeader* otap_NewFileHeader();
void otap_FreeFileHeader(OtapFileHeader* header);

uint32_t otap_FileHeaderSufi(const OtapFileHeader* header);
uint32_t otap_FileHeaderType(const OtapFileHeader* header);
uint32_t otap_FileHeaderPayloadLength(const OtapFileHeader* header);
void otap_FileHeaderSetPayloadLength(OtapFileHeader* header, uint32_t length);
uint32_t otap_FileHeaderPayloadCrc(const OtapFileHeader* header);
void otap_FileHeaderSetPayloadCrc(OtapFileHeader* header, uint32_t crc);

// ---- Payload CRC --------------------------------------------------------------

// Continues crc over length bytes from offset (OTAP_NO_SUFI: the current
// position), in pieces of at most OTAP_CRC_PIECE bytes; 0 when a read fails
// or the range leaves the file (logged).
uint32_t otap_FileRangeCrc32(FsFile* file, uint32_t offset, uint32_t length, uint32_t crc);
// One step of the payload check (state zeroed before the first): true while
// more steps are needed. Done and good: phase 2 and crc == expected.
bool otap_PayloadCrcStep(FsFile* file, OtapCrcCheck* check);
