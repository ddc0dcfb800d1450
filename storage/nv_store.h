// Persistent-variable store.
//
// Keeps the 107 persistent variables in RAM and writes them as one image into
// partition 4 of the flash block manager. Any task reads a variable at any
// time; changes happen only inside update sessions, and the image is
// rewritten once the outermost session closes, so a burst of changes costs
// one flash commit. Changes made while a commit runs go into exactly one
// follow-up commit.
//
// Ownership:
// - nv_Read/nv_Write copy; the caller keeps its buffers.
// - An NvWaiter is the caller's memory; the store links it from nv_EndUpdate
//   until its call-back has run (in the DATABASE task, once the commit that
//   follows that nv_EndUpdate is durable).
// - nv_SetDefault keeps the pointer: the default is read at read time, so the
//   memory must stay valid.
//
// Misuse stops the system: a wrong size or index, a write, invalidation or
// session end without an open session, a refused block buffer. A damaged or
// foreign image never does: it loads as defaults.
#pragma once

#include <cstdint>

constexpr uint16_t NV_RECORD_COUNT = 107;
constexpr uint8_t NV_PARTITION = 4;
constexpr uint16_t NV_IMAGE_VERSION = 43;
constexpr uint16_t NV_TEXT_SIZE = 31;     // header text field, zero-padded
constexpr uint16_t NV_TEXT_CHARS = 30;    // characters of the identity text kept
constexpr uint16_t NV_IMAGE_FIRST = 35;   // first record header in block 0
constexpr uint16_t NV_RECORD_HEADER = 6;  // u32 id, u16 size

// Record flag bits.
constexpr uint8_t NV_FLAG_SOFTWARE = 0x01;  // dropped when the software identity changed
constexpr uint8_t NV_FLAG_CODEPLUG = 0x02;  // dropped by nv_ResetCodeplugDependent
constexpr uint8_t NV_FLAG_KEEP = 0x04;      // survives nv_ResetAll

struct NvWaiter;
using NvWaiterFn = void (*)(NvWaiter* waiter, void* arg, uint32_t, uint32_t, uint32_t);
struct NvWaiter {
  NvWaiter* next;  // the store's link while queued
  void* arg;       // the caller's
  NvWaiterFn callback;
};

// Once per start, from the DATABASE task after the codeplug database started:
// forgets every RAM state and loads the image (defaults when it is damaged).
void nv_Load();
// True (one more session level) once loaded; false and no session before.
bool nv_BeginUpdate();
// Closes one level; waiter (may be null) is called once the next commit is
// durable, and forces that commit even without a change.
void nv_EndUpdate(NvWaiter* waiter);
// Copies variable index into destination (size must be its size); true when
// loaded and stored, else the default is copied and the result is false.
bool nv_Read(uint16_t index, void* destination, uint16_t size);
// Inside a session: copies size bytes (the variable's size) into variable index.
void nv_Write(uint16_t index, const void* source, uint16_t size);
// Inside a session: the variable reads its default again.
void nv_Invalidate(uint16_t index);
// Inside a session: every variable without NV_FLAG_KEEP reads its default.
void nv_ResetAll();
// Inside a session: every variable with NV_FLAG_CODEPLUG reads its default.
void nv_ResetCodeplugDependent();
// Sets (on != 0) or clears NV_FLAG_CODEPLUG of a variable whose flags are set
// at run time; other variables stop the system.
void nv_SetCodeplugDependent(uint16_t index, uint8_t on);
// For the variables whose default is filled at run time by their module:
// keeps the pointer (size bytes of the variable). False, and nothing kept, for
// any other index.
[[nodiscard]] bool nv_SetDefault(uint16_t index, const void* value);

// The record table, for its owners and the tests.
uint32_t nv_RecordId(uint16_t index);
uint16_t nv_RecordSize(uint16_t index);
uint8_t nv_RecordFlags(uint16_t index);

// Tests: while on, nv_BeginUpdate refuses every session as it does before
// the store loads.
void nv_TestRefuseSessions(bool on);
