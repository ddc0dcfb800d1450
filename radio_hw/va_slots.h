// Voice-announcement slots: the DSP's announcement store (slot count, erase,
// check, program, read, global state), streamed in blocks, and the one
// announcement owner that every announcement operation (playback too) holds
// while it runs.
//
// Operations are called on any task (the programming protocol on FS_CLIENT,
// test commands on PERS) and post their steps to the CP task, where both
// streaming machines run and DSP message 81 reaches the owner. FIFO access
// and the owner slot change under the scheduler lock.
//
// DSP side: opcode 159 {sub-command, slot}, 160 data {u16 n, n bytes} in
// pieces of at most 86 bytes, 161 slot count, 162 open a programming
// transaction (0 = open). Answers come as message 81 {code, value}; read data
// as message 82 {u16 n <= 128, n bytes}, in bursts of 1024 bytes: the next
// burst is asked (sub-command 5) once at most 1024 bytes wait in the FIFO.
//
// Ownership: a notify call-back receives a pointer to the VaNotify code,
// valid for the call; it runs on the CP task (or in the caller's task for the
// "at once" answers of ReadRequest and WriteReserve).
//
// Unlike the first design, data calls touch a FIFO only while their machine
// holds the owner and the FIFO exists (a finished read has destroyed it), and
// a wanted count or space is checked the moment it is set, so one that lands
// after the last block or the end still notifies.
#pragma once

#include <cstdint>

enum VaError : uint32_t {
  VA_OK = 0,
  VA_ERR_DATA_OVER_RUN = 1,
  VA_ERR_INVALID_SLOT_NUM = 2,
  VA_ERR_BUSY = 3,
  VA_ERR_TRANSACTION_NOT_ACTIVE = 4,
  VA_ERR_CREATE_TIMER = 5,
  VA_ERR_NOT_PROGRAMMING = 6,
  VA_ERR_NOT_READING = 7,
  VA_ERR_READ_COMPLETE = 8,
  VA_ERR_NO_STORAGE = 9,
};

enum VaNotify : uint32_t {
  VA_NOTIFY_STATE_SET = 1,
  VA_NOTIFY_STATE_DIFFERS = 2,
  VA_NOTIFY_ERASED = 3,
  VA_NOTIFY_PROGRAMMED = 4,
  VA_NOTIFY_SPACE = 5,
  VA_NOTIFY_CHECK_PASSED = 6,
  VA_NOTIFY_CHECK_FAILED = 7,
  VA_NOTIFY_DATA = 8,
  VA_NOTIFY_READ_ENDED = 9,
  VA_NOTIFY_TIMEOUT = 10,
  VA_NOTIFY_EMPTY = 11,
  VA_NOTIFY_REJECTED = 12,
  VA_NOTIFY_OVERRUN = 13,
  VA_NOTIFY_DSP_ERROR = 14,
};

constexpr uint32_t VA_READ_FIFO = 2048;
constexpr uint32_t VA_PROGRAM_FIFO = 1024;
constexpr uint32_t VA_BURST = 1024;
constexpr uint32_t VA_BLOCK = 256;
constexpr uint32_t VA_DATA_PIECE = 86;
constexpr uint32_t VA_CHUNK_MAX = 128;
constexpr uint32_t VA_STEP_MS = 1000;
constexpr uint32_t VA_SLOT_OP_MS = 3000;    // erase, check
constexpr uint32_t VA_STATE_OP_MS = 1000;   // global state
constexpr uint16_t VA_NO_SLOT = 0xFFFF;

// Sub-commands of opcode 159.
enum : uint16_t { VA_SUB_ERASE = 0, VA_SUB_PROGRAM = 1, VA_SUB_END_DATA = 2, VA_SUB_CHECK = 3, VA_SUB_READ = 4,
  VA_SUB_CONTINUE = 5, VA_SUB_READ_SECOND = 6, VA_SUB_STATE = 7 };

enum : uint32_t {
  VA_LOG_CHUNK_LONG = 4321,   // read chunk over 128 bytes dropped (length, 128)
  VA_LOG_SHORT_BLOCK = 4322,  // a final block under 256 bytes left data behind (sent, left)
};

using VaNotifyFn = void (*)(const uint32_t* code);
// Receives message 81 {code, value} on the CP task while holding the owner.
using VaOwnerFn = void (*)(uint16_t code, uint16_t value);

const char* ioapas_VaErrorName(uint32_t error);

uint16_t ioapas_VaGetSlotCount();
bool ioapas_VaBeginTransaction();
uint32_t ioapas_VaSetGlobalState(uint16_t state, VaNotifyFn notify);
uint32_t ioapas_VaGlobalStateOff(VaNotifyFn notify);
uint32_t ioapas_VaGlobalStateOn(VaNotifyFn notify);
uint32_t ioapas_VaEraseSlot(uint16_t slot, VaNotifyFn notify);
uint32_t ioapas_VaCheckSlot(uint16_t slot, VaNotifyFn notify);
uint32_t ioapas_VaStartRead(uint16_t slot, VaNotifyFn notify, bool second_form);
uint32_t ioapas_VaReadSlotSecondForm(uint16_t slot, VaNotifyFn notify);
uint32_t ioapas_VaReadSlotPlain(uint16_t slot, VaNotifyFn notify);
uint32_t ioapas_VaReadAvailable(uint16_t slot, uint16_t* count);
uint32_t ioapas_VaReadRequest(uint16_t slot, uint16_t wanted);
uint16_t ioapas_VaReadData(uint16_t slot, uint8_t* buffer, uint16_t n);
uint32_t ioapas_VaProgramSlot(uint16_t slot, const uint8_t* data, uint16_t length, VaNotifyFn notify);
uint32_t ioapas_VaWriteSpace(uint16_t slot, uint16_t* space);
uint32_t ioapas_VaWriteReserve(uint16_t slot, uint16_t n);
uint16_t ioapas_VaWriteData(uint16_t slot, const uint8_t* data, uint16_t n);
uint32_t ioapas_VaProgramFinish(uint16_t slot);
// Ends a running read or programming with notification 10 (posted to the
// CP task); the programming protocol calls it when its port closes.
void ioapas_VaAbort();

// The announcement owner (claimed and released under the scheduler lock).
bool ioapas_VaOwnerClaim(VaOwnerFn fn);  // false when another holds it
void ioapas_VaOwnerRelease(VaOwnerFn fn);  // only when fn holds it
bool ioapas_VaOwnerTaken();
bool ioapas_VaOwnerIs(VaOwnerFn fn);

// DSP message entries (CP task): 81 status, 82 read data.
void ioapas_VaStatusMessage(void* record);
void ioapas_VaDataMessage(void* record);
// Installs the two entries in the DSP receive path. The CP task's entry calls
// it in every start mode: the programming protocol drives the store in
// service mode too (an over-the-air database update, a programming host),
// where the CP task's radio start-up, and with it the audio services' start,
// never runs; without the entries every answer of the store is dropped and
// each operation ends by its time-out.
void ioapas_VaEntriesInstall();

// Test support.
uint32_t ioapas_VaReadState();
uint32_t ioapas_VaProgramState();
void ioapas_VaTestReset();
