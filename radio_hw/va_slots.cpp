#include "radio_hw/va_slots.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/byte_fifo.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/state_machine.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/dsp_incoming.h"

namespace {

// ---- Shared state -------------------------------------------------------------------

VaOwnerFn g_owner;          // under the scheduler lock
uint16_t g_slot_count;
bool g_slot_count_read;

enum ShortKind : uint8_t { kShortNone, kShortErase, kShortCheck, kShortState };
struct ShortOp {
  ShortKind kind;
  uint16_t asked;  // global state asked for
  VaNotifyFn notify;
  SwTimer* timer;
};
ShortOp g_short;

// Read machine: 0 ReadIdle, 1 ReadOpening, 2 ReadReceiving, 3 ReadRequesting,
// 4 ReadEnded, 5 ReadFailed; events 0 Start, 1 Chunk, 2 End, 3 Error,
// 4 Timeout, 5 Continue, 6 Step.
enum : uint32_t { kRdIdle, kRdOpening, kRdReceiving, kRdRequesting, kRdEnded, kRdFailed, kRdStates };
enum : uint32_t { kRdStart, kRdChunk, kRdEnd, kRdError, kRdTimeout, kRdContinue, kRdStep, kRdEvents };
// What the read and programming machines share.
struct StreamOp {
  uint32_t state;
  uint16_t slot;
  ByteFifo* fifo;       // under the scheduler lock
  uint16_t wanted;      // read: wanted count; programming: wanted free space; 0: none
  uint32_t completion;  // reported once, when the machine fails
  VaNotifyFn notify;
  SwTimer* timer;
};
struct Read : StreamOp {
  uint32_t burst;  // bytes received in the current burst
  bool second_form;
};
Read g_read;

// Programming machine: 0 ProgIdle, 1 ProgOpening, 2 ProgSending,
// 3 ProgWaitData, 4 ProgFinishing, 5 ProgFinishWait, 6 ProgDone, 7 ProgFailed;
// events 0 Start, 1 Ready, 2 Rejected, 3 Accepted, 4 Complete, 5 Error,
// 6 Timeout, 7 Data, 8 Finish, 9 Step.
enum : uint32_t { kPgIdle, kPgOpening, kPgSending, kPgWaitData, kPgFinishing, kPgFinishWait, kPgDone, kPgFailed,
  kPgStates };
enum : uint32_t { kPgStart, kPgReady, kPgRejected, kPgAccepted, kPgComplete, kPgError, kPgTimeout, kPgData,
  kPgFinish, kPgStep, kPgEvents };
struct Program : StreamOp {
  uint8_t finish_early;  // a finish asked for while the slot was still opening
};
Program g_prog;

void ReadOwner(uint16_t code, uint16_t value);
void ProgOwner(uint16_t code, uint16_t value);
void ShortOwner(uint16_t code, uint16_t value);

void Notify(VaNotifyFn fn, uint32_t code) {
  if (fn != nullptr) fn(&code);
}

// Reports a failed machine's completion once.
void NotifyCompletion(StreamOp& op) {
  if (op.completion == 0) return;
  const uint32_t c = op.completion;
  op.completion = 0;
  Notify(op.notify, c);
}

// Ends a stream: the FIFO and the timer go, the want is dropped and the
// owner given back.
void CloseStream(StreamOp& op, VaOwnerFn owner) {
  {
    KernSchedLockGuard lock;
    if (op.fifo != nullptr) sys_FifoDestroy(op.fifo);
    op.fifo = nullptr;
  }
  if (op.timer != nullptr) sys_TimerDelete(&op.timer);
  op.wanted = 0;
  ioapas_VaOwnerRelease(owner);
}

bool Holds(VaOwnerFn fn) {
  KernSchedLockGuard lock;
  return g_owner == fn;
}

uint16_t FifoCount(ByteFifo* const* fifo) {
  KernSchedLockGuard lock;
  return *fifo != nullptr ? sys_FifoCount(*fifo) : 0;
}

void PostU32(DeferredFn fn, uint32_t value) {
  void* args = sys_PostCall(TASK_CP, fn, sizeof value);
  memcpy(args, &value, sizeof value);
  sys_PostCommit(TASK_CP);
}

uint32_t ArgU32(void* args) {
  uint32_t v;
  memcpy(&v, args, sizeof v);
  return v;
}

void Control(uint16_t sub, uint16_t slot) { dsp_VaReadSlot(sub, slot); }

// ---- Read machine -----------------------------------------------------------------

void ReadDispatch(uint32_t event);

void RdOpen() {
  g_read.state = kRdOpening;
  Control(g_read.second_form ? VA_SUB_READ_SECOND : VA_SUB_READ, g_read.slot);
  g_read.burst = 0;
  ReadDispatch(kRdStep);
}

void RdWait() {
  g_read.state = kRdReceiving;
  if (g_read.wanted != 0 && FifoCount(&g_read.fifo) >= g_read.wanted) {
    g_read.wanted = 0;
    Notify(g_read.notify, VA_NOTIFY_DATA);
  }
  if (g_read.burst < VA_BURST) {
    sys_TimerStart(g_read.timer, VA_STEP_MS);
  } else {
    g_read.burst = 0;
    ReadDispatch(kRdStep);
  }
}

void RdMore() {
  g_read.state = kRdRequesting;
  if (FifoCount(&g_read.fifo) > VA_BURST) return;  // the host drains first
  Control(VA_SUB_CONTINUE, g_read.slot);
  ReadDispatch(kRdStep);
}

void RdEnd() {
  g_read.state = kRdEnded;
  if (g_read.timer != nullptr) sys_TimerStop(g_read.timer);
  if (g_read.wanted != 0) {
    g_read.wanted = 0;
    Notify(g_read.notify, VA_NOTIFY_READ_ENDED);
  }
  if (FifoCount(&g_read.fifo) == 0) ReadDispatch(kRdStep);
}

void RdFail() {
  g_read.state = kRdFailed;
  NotifyCompletion(g_read);
  ReadDispatch(kRdStep);
}

void RdClose() {
  g_read.state = kRdIdle;
  CloseStream(g_read, ReadOwner);
}

void Ignore() {}

#define I Ignore
constexpr SmActionFn kReadMatrix[uint32_t{kRdStates} * kRdEvents] = {
    /* ReadIdle       */ RdOpen, I, I, I, I, I, I,
    /* ReadOpening    */ I, I, I, I, I, I, RdWait,
    /* ReadReceiving  */ I, RdWait, RdEnd, RdFail, RdFail, I, RdMore,
    /* ReadRequesting */ I, I, RdEnd, I, I, RdMore, RdWait,
    /* ReadEnded      */ I, I, I, I, I, RdEnd, RdClose,
    /* ReadFailed     */ I, I, I, I, I, I, RdClose,
};
constexpr SmMatrixDef kRead = {kRdStates, kRdEvents, kReadMatrix};

void ReadDispatch(uint32_t event) { sm_MatrixDispatch(g_read.state, kRead, event); }

void OnReadEvent(void* args) { ReadDispatch(ArgU32(args)); }

void OnReadTimeout(uint32_t*) {
  sys_PostCallNoArgs(TASK_CP, [](void*) {
    if (g_read.state == kRdIdle) return;
    g_read.completion = VA_NOTIFY_TIMEOUT;
    ReadDispatch(kRdTimeout);
  });
}

void ReadOwner(uint16_t code, uint16_t value) {
  switch (code) {
    case 6: ReadDispatch(kRdEnd); break;
    case 1:
      g_read.completion = VA_NOTIFY_DSP_ERROR;
      ReadDispatch(kRdError);
      break;
    case 2:
      g_read.completion = value == 2 ? VA_NOTIFY_EMPTY : VA_NOTIFY_DSP_ERROR;
      ReadDispatch(kRdError);
      break;
    default: break;
  }
}

// A wanted count posted by ReadRequest: checked at once, so one that lands
// after the last chunk or the end still notifies.
void OnReadWanted(void* args) {
  const uint16_t wanted = static_cast<uint16_t>(ArgU32(args));
  if (FifoCount(&g_read.fifo) >= wanted) {
    g_read.wanted = 0;
    Notify(g_read.notify, VA_NOTIFY_DATA);
  } else if (g_read.state == kRdEnded || g_read.state == kRdIdle) {
    g_read.wanted = 0;
    Notify(g_read.notify, VA_NOTIFY_READ_ENDED);
  } else {
    g_read.wanted = wanted;
  }
}

// ---- Programming machine ----------------------------------------------------------

void ProgDispatch(uint32_t event);

// Sends n bytes as opcode-160 pieces of at most 86 bytes.
void SendData(const uint8_t* data, uint32_t n) {
  for (uint32_t at = 0; at < n; at += VA_DATA_PIECE) {
    const uint32_t piece = n - at < VA_DATA_PIECE ? n - at : VA_DATA_PIECE;
    dsp_VaWriteData(data + at, static_cast<uint16_t>(piece));
  }
}

uint32_t TakeBlock(uint8_t (&block)[VA_BLOCK + 1], uint32_t max) {
  KernSchedLockGuard lock;
  return g_prog.fifo != nullptr ? sys_FifoRead(g_prog.fifo, block, max) : 0;
}

void CheckWantedSpace() {
  if (g_prog.wanted != 0 && VA_PROGRAM_FIFO - FifoCount(&g_prog.fifo) >= g_prog.wanted) {
    g_prog.wanted = 0;
    Notify(g_prog.notify, VA_NOTIFY_SPACE);
  }
}

void SendBlock() {
  uint8_t block[VA_BLOCK + 1];
  const uint32_t n = TakeBlock(block, VA_BLOCK);
  SendData(block, n);
  sys_TimerStart(g_prog.timer, VA_STEP_MS);
  CheckWantedSpace();
}

void PgFinal();

void PgOpen() {
  g_prog.state = kPgOpening;
  Control(VA_SUB_PROGRAM, g_prog.slot);
  sys_TimerStart(g_prog.timer, VA_STEP_MS);
}

void PgSend() {
  g_prog.state = kPgSending;
  if (FifoCount(&g_prog.fifo) >= VA_BLOCK) {
    SendBlock();
    return;
  }
  sys_TimerStop(g_prog.timer);
  ProgDispatch(kPgStep);
}

// A finish asked for before the DSP took the slot is kept: the data sent
// once it did are the last ones (the caller may queue all of it and finish
// at once, faster than the DSP opens the slot).
void PgFinishEarly() { g_prog.finish_early = 1; }

void PgIdleWait() {
  g_prog.state = kPgWaitData;
  if (g_prog.finish_early != 0) {
    g_prog.finish_early = 0;
    PgFinal();
  }
}
void PgEndWait() { g_prog.state = kPgFinishWait; }

void PgFinal() {
  g_prog.state = kPgFinishing;
  uint8_t block[VA_BLOCK + 1];
  uint32_t n = TakeBlock(block, VA_BLOCK);
  const uint16_t left = FifoCount(&g_prog.fifo);
  if (n < VA_BLOCK && left != 0) log_Error(VA_LOG_SHORT_BLOCK, HAL_HERE(), n, left);
  if ((n & 1) != 0) block[n++] = 0xFF;  // the DSP takes whole words
  SendData(block, n);
  if (left == 0) Control(VA_SUB_END_DATA, g_prog.slot);
  sys_TimerStart(g_prog.timer, VA_STEP_MS);
  CheckWantedSpace();
}

void PgDone() {
  g_prog.state = kPgDone;
  Notify(g_prog.notify, VA_NOTIFY_PROGRAMMED);
  ProgDispatch(kPgStep);
}

void PgFail() {
  g_prog.state = kPgFailed;
  NotifyCompletion(g_prog);
  ProgDispatch(kPgStep);
}

void PgClose() {
  g_prog.state = kPgIdle;
  CloseStream(g_prog, ProgOwner);
}

constexpr SmActionFn kProgMatrix[uint32_t{kPgStates} * kPgEvents] = {
    /* ProgIdle       */ PgOpen, I, I, I, I, I, I, I, I, I,
    /* ProgOpening    */ I, PgSend, PgFail, I, I, PgFail, PgFail, I, PgFinishEarly, I,
    /* ProgSending    */ I, I, I, PgSend, I, PgFail, PgFail, I, PgEndWait, PgIdleWait,
    /* ProgWaitData   */ I, I, I, I, I, I, I, PgSend, PgFinal, I,
    /* ProgFinishing  */ I, I, I, PgFinal, PgDone, PgFail, PgFail, I, I, I,
    /* ProgFinishWait */ I, I, I, PgFinal, I, PgFail, PgFail, I, I, I,
    /* ProgDone       */ I, I, I, I, I, I, I, I, I, PgClose,
    /* ProgFailed     */ I, I, I, I, I, I, I, I, I, PgClose,
};
#undef I
constexpr SmMatrixDef kProg = {kPgStates, kPgEvents, kProgMatrix};

void ProgDispatch(uint32_t event) { sm_MatrixDispatch(g_prog.state, kProg, event); }

void OnProgEvent(void* args) { ProgDispatch(ArgU32(args)); }

void OnProgTimeout(uint32_t*) {
  sys_PostCallNoArgs(TASK_CP, [](void*) {
    if (g_prog.state == kPgIdle) return;
    g_prog.completion = VA_NOTIFY_TIMEOUT;
    ProgDispatch(kPgTimeout);
  });
}

void ProgOwner(uint16_t code, uint16_t) {
  switch (code) {
    case 8: ProgDispatch(kPgReady); break;
    case 9:
      g_prog.completion = VA_NOTIFY_REJECTED;
      ProgDispatch(kPgRejected);
      break;
    case 3: ProgDispatch(kPgAccepted); break;
    case 4: ProgDispatch(kPgComplete); break;
    case 1:
    case 2:
      g_prog.completion = VA_NOTIFY_DSP_ERROR;
      ProgDispatch(kPgError);
      break;
    default: break;
  }
}

void OnProgWanted(void* args) {
  g_prog.wanted = static_cast<uint16_t>(ArgU32(args));
  CheckWantedSpace();
}

// ---- Short operations ---------------------------------------------------------------

void ShortEnd(uint32_t code) {
  const VaNotifyFn notify = g_short.notify;
  if (g_short.timer != nullptr) sys_TimerDelete(&g_short.timer);
  g_short.kind = kShortNone;
  ioapas_VaOwnerRelease(ShortOwner);
  Notify(notify, code);
}

void ShortOwner(uint16_t code, uint16_t value) {
  uint32_t result = VA_NOTIFY_DSP_ERROR;
  switch (g_short.kind) {
    case kShortErase:
      if (code == 0) result = VA_NOTIFY_ERASED;
      break;
    case kShortCheck:
      if (code == 5) result = value == 1 ? VA_NOTIFY_CHECK_PASSED : VA_NOTIFY_CHECK_FAILED;
      break;
    case kShortState:
      if (code == 7) result = value == g_short.asked ? VA_NOTIFY_STATE_SET : VA_NOTIFY_STATE_DIFFERS;
      break;
    case kShortNone: return;
  }
  ShortEnd(result);
}

void OnShortTimeout(uint32_t*) {
  sys_PostCallNoArgs(TASK_CP, [](void*) {
    if (g_short.kind != kShortNone && Holds(ShortOwner)) ShortEnd(VA_NOTIFY_TIMEOUT);
  });
}

uint32_t StartShort(ShortKind kind, uint16_t sub, uint16_t slot, uint32_t ms, VaNotifyFn notify) {
  if (!ioapas_VaOwnerClaim(ShortOwner)) return VA_ERR_BUSY;
  g_short.kind = kind;
  g_short.asked = slot;
  g_short.notify = notify;
  g_short.timer = sys_TimerCreateArg(OnShortTimeout, 0);
  sys_TimerStart(g_short.timer, ms);
  Control(sub, slot);
  return VA_OK;
}

bool OutOfRange(uint16_t slot) { return slot >= ioapas_VaGetSlotCount(); }

}  // namespace

// ---- Names and the owner --------------------------------------------------------------

const char* ioapas_VaErrorName(uint32_t error) {
  static const char* const kNames[] = {
      nullptr,
      "IOAPAS_VA_ERROR_DATA_OVER_RUN",
      "IOAPAS_VA_ERROR_INVALID_SLOT_NUM",
      "IOAPAS_VA_ERROR_BUSY",
      "IOAPAS_VA_ERROR_PROGRAMMING_TRANSATION_NOT_ACTIVE",
      "IOAPAS_VA_ERROR_CREATE_TIMER",
      "IOAPAS_VA_ERROR_NOT_PROGRAMMING",
      "IOAPAS_VA_ERROR_NOT_READING",
      "IOAPAS_VA_ERROR_READ_COMPLETE",
      "IOAPAS_VA_ERROR_NO_STORAGE_AVAILABLE",
  };
  if (error >= sizeof kNames / sizeof kNames[0] || kNames[error] == nullptr) return "IOAPAS_VA_ERROR --UNKNOWN--";
  return kNames[error];
}

bool ioapas_VaOwnerClaim(VaOwnerFn fn) {
  KernSchedLockGuard lock;
  if (g_owner != nullptr) return false;
  g_owner = fn;
  return true;
}

void ioapas_VaOwnerRelease(VaOwnerFn fn) {
  KernSchedLockGuard lock;
  if (g_owner == fn) g_owner = nullptr;
}

bool ioapas_VaOwnerTaken() {
  KernSchedLockGuard lock;
  return g_owner != nullptr;
}

bool ioapas_VaOwnerIs(VaOwnerFn fn) { return Holds(fn); }

void ioapas_VaStatusMessage(void* record) {
  const auto* r = static_cast<const uint8_t*>(record);
  VaOwnerFn fn;
  {
    KernSchedLockGuard lock;
    fn = g_owner;
  }
  if (fn != nullptr) fn(sys_GetBe16(r), sys_GetBe16(r + 2));
}

void ioapas_VaDataMessage(void* record) {
  const auto* r = static_cast<const uint8_t*>(record);
  const uint16_t n = sys_GetBe16(r);
  if (!Holds(ReadOwner) || g_read.state == kRdIdle) return;
  if (n > VA_CHUNK_MAX) {
    log_Error(VA_LOG_CHUNK_LONG, HAL_HERE(), n, VA_CHUNK_MAX);
    return;
  }
  bool fits;
  {
    KernSchedLockGuard lock;
    fits = g_read.fifo != nullptr && VA_READ_FIFO - sys_FifoCount(g_read.fifo) >= n;
    if (fits) sys_FifoWrite(g_read.fifo, r + 2, n);
  }
  if (!fits) {
    g_read.completion = VA_NOTIFY_OVERRUN;
    ReadDispatch(kRdError);
    return;
  }
  g_read.burst += n;
  ReadDispatch(kRdChunk);
}

void ioapas_VaEntriesInstall() {
  dsp_MessageEntrySet(81, ioapas_VaStatusMessage);
  dsp_MessageEntrySet(82, ioapas_VaDataMessage);
}

// ---- Operations -----------------------------------------------------------------------

uint16_t ioapas_VaGetSlotCount() {
  if (!g_slot_count_read) {
    g_slot_count = dsp_VaGetSlotCount();
    g_slot_count_read = true;
  }
  return g_slot_count;
}

bool ioapas_VaBeginTransaction() {
  if (ioapas_VaGetSlotCount() == 0) return false;
  // Taken: the caller's own claim then fails with busy.
  if (!ioapas_VaOwnerClaim(ShortOwner)) return true;
  const uint16_t answer = dsp_VaOpenTransaction();
  ioapas_VaOwnerRelease(ShortOwner);
  return answer == 0;
}

uint32_t ioapas_VaSetGlobalState(uint16_t state, VaNotifyFn notify) {
  if (ioapas_VaGetSlotCount() == 0) return VA_ERR_NO_STORAGE;
  return StartShort(kShortState, VA_SUB_STATE, state, VA_STATE_OP_MS, notify);
}
uint32_t ioapas_VaGlobalStateOff(VaNotifyFn notify) { return ioapas_VaSetGlobalState(0, notify); }
uint32_t ioapas_VaGlobalStateOn(VaNotifyFn notify) { return ioapas_VaSetGlobalState(1, notify); }

uint32_t ioapas_VaEraseSlot(uint16_t slot, VaNotifyFn notify) {
  if (OutOfRange(slot)) return VA_ERR_INVALID_SLOT_NUM;
  if (!ioapas_VaBeginTransaction()) return VA_ERR_TRANSACTION_NOT_ACTIVE;
  return StartShort(kShortErase, VA_SUB_ERASE, slot, VA_SLOT_OP_MS, notify);
}

uint32_t ioapas_VaCheckSlot(uint16_t slot, VaNotifyFn notify) {
  if (OutOfRange(slot)) return VA_ERR_INVALID_SLOT_NUM;
  return StartShort(kShortCheck, VA_SUB_CHECK, slot, VA_SLOT_OP_MS, notify);
}

uint32_t ioapas_VaStartRead(uint16_t slot, VaNotifyFn notify, bool second_form) {
  if (OutOfRange(slot)) return VA_ERR_INVALID_SLOT_NUM;
  if (!ioapas_VaOwnerClaim(ReadOwner)) return VA_ERR_BUSY;
  // The machine is idle while nobody holds the owner: these are its own.
  if (g_read.timer == nullptr) g_read.timer = sys_TimerCreateArg(OnReadTimeout, 0);
  {
    KernSchedLockGuard lock;
    if (g_read.fifo == nullptr) g_read.fifo = sys_FifoCreate(VA_READ_FIFO);
  }
  g_read.slot = slot;
  g_read.second_form = second_form;
  g_read.notify = notify;
  g_read.wanted = 0;
  g_read.completion = 0;
  PostU32(OnReadEvent, kRdStart);
  return VA_OK;
}

uint32_t ioapas_VaReadSlotSecondForm(uint16_t slot, VaNotifyFn notify) { return ioapas_VaStartRead(slot, notify, true); }
uint32_t ioapas_VaReadSlotPlain(uint16_t slot, VaNotifyFn notify) { return ioapas_VaStartRead(slot, notify, false); }

uint32_t ioapas_VaReadAvailable(uint16_t slot, uint16_t* count) {
  *count = 0;
  if (!Holds(ReadOwner)) return VA_ERR_READ_COMPLETE;
  if (slot != g_read.slot) return VA_ERR_INVALID_SLOT_NUM;
  *count = FifoCount(&g_read.fifo);
  return g_read.state == kRdEnded ? VA_ERR_READ_COMPLETE : VA_OK;
}

uint32_t ioapas_VaReadRequest(uint16_t slot, uint16_t wanted) {
  if (!Holds(ReadOwner)) return VA_ERR_NOT_READING;
  if (slot != g_read.slot) return VA_ERR_INVALID_SLOT_NUM;
  if (g_read.state == kRdEnded) return VA_ERR_READ_COMPLETE;
  if (FifoCount(&g_read.fifo) < wanted) {
    PostU32(OnReadWanted, wanted);
  } else {
    Notify(g_read.notify, VA_NOTIFY_DATA);
  }
  return VA_OK;
}

uint16_t ioapas_VaReadData(uint16_t slot, uint8_t* buffer, uint16_t n) {
  uint16_t got = 0;
  {
    KernSchedLockGuard lock;
    if (g_owner == ReadOwner && slot == g_read.slot && g_read.fifo != nullptr)
      got = sys_FifoRead(g_read.fifo, buffer, n);
  }
  PostU32(OnReadEvent, kRdContinue);
  return got;
}

uint32_t ioapas_VaProgramSlot(uint16_t slot, const uint8_t* data, uint16_t length, VaNotifyFn notify) {
  if (OutOfRange(slot)) return VA_ERR_INVALID_SLOT_NUM;
  if (!ioapas_VaBeginTransaction()) return VA_ERR_TRANSACTION_NOT_ACTIVE;
  if (!ioapas_VaOwnerClaim(ProgOwner)) return VA_ERR_BUSY;
  if (g_prog.timer == nullptr) g_prog.timer = sys_TimerCreateArg(OnProgTimeout, 0);
  uint16_t put;
  {
    KernSchedLockGuard lock;
    if (g_prog.fifo == nullptr) g_prog.fifo = sys_FifoCreate(VA_PROGRAM_FIFO);
    put = length != 0 ? sys_FifoWrite(g_prog.fifo, data, length) : 0;
  }
  if (put < length) {
    {
      KernSchedLockGuard lock;
      sys_FifoDestroy(g_prog.fifo);
      g_prog.fifo = nullptr;
    }
    sys_TimerDelete(&g_prog.timer);
    ioapas_VaOwnerRelease(ProgOwner);
    return VA_ERR_DATA_OVER_RUN;
  }
  g_prog.notify = notify;
  g_prog.slot = slot;
  g_prog.wanted = 0;
  g_prog.completion = 0;
  g_prog.finish_early = 0;
  PostU32(OnProgEvent, kPgStart);
  return VA_OK;
}

uint32_t ioapas_VaWriteSpace(uint16_t slot, uint16_t* space) {
  *space = 0;
  if (!Holds(ProgOwner)) return VA_ERR_NOT_PROGRAMMING;
  if (slot != g_prog.slot) return VA_ERR_INVALID_SLOT_NUM;
  *space = static_cast<uint16_t>(VA_PROGRAM_FIFO - FifoCount(&g_prog.fifo));
  return VA_OK;
}

uint32_t ioapas_VaWriteReserve(uint16_t slot, uint16_t n) {
  if (!Holds(ProgOwner)) return VA_ERR_NOT_PROGRAMMING;
  if (slot != g_prog.slot) return VA_ERR_INVALID_SLOT_NUM;
  if (VA_PROGRAM_FIFO - FifoCount(&g_prog.fifo) < n) {
    PostU32(OnProgWanted, n);
  } else {
    Notify(g_prog.notify, VA_NOTIFY_SPACE);
  }
  return VA_OK;
}

uint16_t ioapas_VaWriteData(uint16_t slot, const uint8_t* data, uint16_t n) {
  uint16_t put = 0;
  {
    KernSchedLockGuard lock;
    if (g_owner == ProgOwner && slot == g_prog.slot && g_prog.fifo != nullptr)
      put = sys_FifoWrite(g_prog.fifo, data, n);
  }
  PostU32(OnProgEvent, kPgData);
  return put;
}

uint32_t ioapas_VaProgramFinish(uint16_t slot) {
  if (!Holds(ProgOwner)) return VA_ERR_NOT_PROGRAMMING;
  if (slot != g_prog.slot) return VA_ERR_INVALID_SLOT_NUM;
  PostU32(OnProgEvent, kPgFinish);
  return VA_OK;
}

void ioapas_VaAbort() {
  sys_PostCallNoArgs(TASK_CP, [](void*) {
    if (g_read.state != kRdIdle && g_read.state != kRdFailed && Holds(ReadOwner)) {
      g_read.completion = VA_NOTIFY_TIMEOUT;
      RdFail();
    }
    if (g_prog.state != kPgIdle && g_prog.state != kPgFailed && g_prog.state != kPgDone && Holds(ProgOwner)) {
      g_prog.completion = VA_NOTIFY_TIMEOUT;
      PgFail();
    }
  });
}

uint32_t ioapas_VaReadState() { return g_read.state; }
uint32_t ioapas_VaProgramState() { return g_prog.state; }

void ioapas_VaTestReset() {
  g_owner = nullptr;
  g_slot_count = 0;
  g_slot_count_read = false;
  g_short = {};
  g_read = {};
  g_prog = {};
}
