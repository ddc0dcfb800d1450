// Structured event logs: six logs of fixed-size binary records (trunking
// quality of service, test, packet data, key presses, locations,
// diagnostics). A writer takes a free record of a log, appends its fields
// after the 7-byte header and submits it; each log writes its records one at
// a time, in order, into a circular file named by its path, or (when the
// codeplug selects streaming) sends them as frames through a data channel on
// a serial port. Submission never blocks: with every buffer of a log busy a
// record is refused and counted, and the next completed record of that log
// carries the count as a summary record.
//
// Record (record size bytes, big-endian): flags (bit 7 0 written, bit 6 0,
// bit 5 the pass bit, bit 4 1 ordinary / 0 summary, bits 3..0 1), a 6-byte
// time stamp, the payload. A file slot whose flag byte reads 0xFF is the end.
//
// Persistent variables: 35 the per-log enable mask (bit n: log id n), 36 the
// global switch, 37 the marker that the codeplug defaults were applied.
#pragma once

#include <cstdint>

#include "drivers/dev_object.h"
#include "storage/flash_fs.h"

constexpr uint32_t LOG_SMLOG_HEADER = 7;  // flags and time stamp
constexpr uint32_t LOG_SMLOG_COUNT = 6;
constexpr uint32_t LOG_SMLOG_BUFFERS = 5;

constexpr uint16_t NV_SMLOG_ENABLE_MASK = 35;
constexpr uint16_t NV_SMLOG_GLOBAL = 36;
constexpr uint16_t NV_SMLOG_DEFAULTS_APPLIED = 37;

// Codeplug instance 1 fields (8 bits each; 1 means on).
constexpr uint32_t LOG_SMLOG_FIELD_OUTPUT_MODE = 0x10933;  // 1 streams to a port
constexpr uint32_t LOG_SMLOG_FIELD_STREAM_PORT = 0x10934;
constexpr uint32_t LOG_SMLOG_FIELD_STREAM_RATE = 0x10935;  // rate code; 5 when unreadable
constexpr uint32_t LOG_SMLOG_FIELD_DEFAULT_0_1 = 0x10936;  // log ids 0 and 1
constexpr uint32_t LOG_SMLOG_FIELD_DEFAULT_7 = 0x10937;
constexpr uint32_t LOG_SMLOG_FIELD_DEFAULT_6 = 0x10938;
constexpr uint32_t LOG_SMLOG_FIELD_DEFAULT_5 = 0x10939;
constexpr uint32_t LOG_SMLOG_FIELD_DEFAULT_GLOBAL = 0x1093A;

// Fault-log line codes (log_Error).
enum : uint32_t {
  LOG_SMLOG_LOG_BAD_ID_READ = 149,        // (id, 0)
  LOG_SMLOG_LOG_STREAM_STATUS = 161,      // a status byte 0 from the stream channel
  LOG_SMLOG_LOG_BAD_ID_WRITE = 167,       // (id, on)
  LOG_SMLOG_LOG_NOT_STARTED = 249,        // a submission before start (log id, 0)
  LOG_SMLOG_LOG_HANDLE_LEFT = 346,        // a file handle left over at open (log id, 0)
  LOG_SMLOG_LOG_OPEN_FAILED = 375,        // (log id, result)
  LOG_SMLOG_LOG_CREATE_REFUSED = 391,     // (log id, result)
  LOG_SMLOG_LOG_BAD_GEOMETRY = 429,       // record size above 512 or limit not above 512 (id, size)
  LOG_SMLOG_LOG_NOT_BUSY = 565,           // (log id, 0)
  LOG_SMLOG_LOG_NOT_ACTIVE = 566,         // (log id, 0)
  LOG_SMLOG_LOG_HEADER_SIZE = 623,        // (log id, header bytes)
  LOG_SMLOG_LOG_WRITE_REFUSED = 701,      // (log id, result)
};

struct SmlogRecord;
struct SmlogState;
struct SmlogDescriptor {
  uint16_t id;
  uint16_t version;
  uint16_t buffers;
  uint16_t record_size;  // header included
  uint32_t limit;        // file size limit in bytes
  const char* name;
  const char* path;
  SmlogState* state;
  SmlogRecord* records;
  uint8_t* buffer;  // buffers * (record_size + 1) bytes
};

struct SmlogRecord {
  uint64_t uptime_ms;  // when the record was taken
  SmlogRecord* next;
  const SmlogDescriptor* desc;
  uint8_t* buffer;  // record_size + 1 bytes (the last one carries the end marker)
  uint8_t summary;
};

using SmlogWriter = void (*)(const SmlogDescriptor* desc, SmlogRecord* record);
struct SmlogState {
  SmlogWriter writer;
  FsRequest request;  // the one write in flight
  FsFile* file;
  SmlogRecord* free_list;
  SmlogRecord* head;   // pending records
  SmlogRecord** tail;  // the link the next pending record goes into
  int32_t dropped;     // -1 while a summary is pending
  uint32_t offset;     // write offset
  uint8_t active;
  uint8_t busy;
  uint8_t pass;
};

extern const SmlogDescriptor LOG_SMLOG_P25_TRUNK_QOS;
extern const SmlogDescriptor LOG_SMLOG_TEST;
extern const SmlogDescriptor LOG_SMLOG_PACKET_DATA;
extern const SmlogDescriptor LOG_SMLOG_KEY_PRESS;
extern const SmlogDescriptor LOG_SMLOG_LOCATION;
extern const SmlogDescriptor LOG_SMLOG_DIAGNOSTICS;
// The six in start and stop order: DIAGNOSTICS, KEY_PRESS, LOCATION,
// P25_TRUNK_QOS, PACKET_DATA, TEST.
const SmlogDescriptor* log_SmlogDescriptor(uint32_t index);

// ---- Record writers (any task) ---------------------------------------------------

// A free record stamped with sys_NowMs and *cursor at its payload; null (and
// *cursor null) when not started, logging is off, the log is inactive or no
// buffer is free (the last counts a drop unless a summary is pending).
SmlogRecord* log_SmlogRecordAlloc(const SmlogDescriptor* desc, uint8_t** cursor);
void log_SmlogPutU8(uint8_t** cursor, uint8_t value);
void log_SmlogPutU16(uint8_t** cursor, uint16_t value);
void log_SmlogPutS16(uint8_t** cursor, int16_t value);
void log_SmlogPutU32(uint8_t** cursor, uint32_t value);
// The 6-byte time stamp: the clock's calendar time when it is valid, else
// 0xFF and the 40-bit uptime high:low in milliseconds.
void log_SmlogPutTime(uint8_t** cursor, uint32_t high, uint32_t low);
// 8 bytes of the latest GPS fix: s24 latitude, s24 longitude, u16 age in
// seconds; 80 00 00 FF FF FF 00 00 without a fix.
void log_SmlogPutPosition(uint8_t** cursor);
void log_SmlogRecordSubmit(SmlogRecord* record);

// ---- Control -----------------------------------------------------------------------

void log_SmlogStart();  // once, by the PERS task's start
void log_SmlogStop();   // the power-down path
void log_SmlogPause();
uint32_t log_SmlogResume();  // 1 when not started
bool log_SmlogIsActive();
bool log_SmlogAnyLogOpen();
uint8_t log_SmlogGlobalEnabled();
void log_SmlogSetGlobalEnabled(uint8_t on);
uint8_t log_SmlogIsLogEnabled(uint32_t id);
void log_SmlogSetLogEnabled(uint32_t id, uint8_t on);
bool log_SmlogIsStreamMode();     // codeplug instance 1 must be open
uint8_t log_SmlogStreamPort();    // likewise
void log_SmlogStreamAttach(IoDevice* device);
void log_SmlogStreamDetach();
// A new sys_Malloc block with the stream frame of a record whose header is
// written: u16 length of the rest, the log's path, "/", the record bytes.
uint8_t* log_SmlogStreamFrame(const SmlogDescriptor* desc, const SmlogRecord* record);
// Posts a stream frame (u16 length, then as many bytes) to the PERS task,
// which sends it on the endpoint's data channel; the frame is released once sent.
void log_SmlogStreamSend(IoDevice* endpoint, uint8_t* frame);

// ---- Write position ----------------------------------------------------------------

// Reads one byte of a log file; false when the read failed.
using SmlogReadByte = bool (*)(void* ctx, uint32_t offset, uint8_t* out);
// Where the next record of a log file of size bytes goes: true with the
// offset and pass bit, false when the file must be recreated (damaged,
// oversized, or a read failed).
bool log_SmlogFindPosition(uint32_t size, uint32_t record_size, uint32_t limit, SmlogReadByte read, void* ctx,
                           uint32_t* offset, uint8_t* pass);

// The live state of a log, for the tests.
const SmlogState* log_SmlogStateOf(const SmlogDescriptor* desc);
