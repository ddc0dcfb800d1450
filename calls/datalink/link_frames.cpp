#include "calls/datalink/link_frames.h"

#include <cstring>

#include "calls/datalink/data_link.h"
#include "calls/datalink/link_machine.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/task.h"
#include "cp/core/pdu_checks.h"
#include "cp/core/whitening.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kCycles[4] = {150, 300, 450, 900};
constexpr float kSlotMs = 66.7f;
constexpr uint8_t kFramedSync = 0, kFramedSyncLow = 1, kFramedCollect = 2;
constexpr uint8_t kSlottedSync = 0, kSlottedSyncLow = 1, kSlottedHeader = 2, kSlottedPayload = 6,
                  kSlottedCrc0 = 7, kSlottedCrc1 = 8;
constexpr uint32_t kHeaderBytes = 4;

// ---- Slot timer -------------------------------------------------------------------------

struct SlotExpiry {
  uint32_t handle;
  uint32_t count;
};

void SlotExpired(void* args) {
  SlotExpiry e;
  std::memcpy(&e, args, sizeof e);
  DataLink* l = link_Find(e.handle);
  if (l == nullptr || !sys_StartCountCurrent(&l->frames.slotCount, e.count)) return;
  (void)sys_StartCountBump(&l->frames.slotCount);
  sys_TimerStart(l->frames.slotTimer, LINK_SLOT_REPEAT_MS);
  if (link_Current() != nullptr) log_Error(LINK_LOG_NOT_CURRENT, HAL_HERE(), l->handle, link_Current()->handle);
  link_PostPersEvent(l, LINK_EV_WANTS_CHANNEL, 0);
}

// Timer context: the expiry goes to the CP task with the start count it
// was posted under; the link is named by its handle, so an expiry that
// outlives the link finds nothing.
void SlotFire(uint32_t* arg) {
  DataLink* l = link_Find(*arg);
  const SlotExpiry e{*arg, l != nullptr ? sys_StartCountNow(&l->frames.slotCount) : 0};
  void* args = sys_PostCall(TASK_CP, SlotExpired, sizeof e);
  std::memcpy(args, &e, sizeof e);
  sys_PostCommit(TASK_CP);
}

void SlotRestart(DataLink* l, uint32_t ms) {
  (void)sys_StartCountBump(&l->frames.slotCount);
  sys_TimerStart(l->frames.slotTimer, ms);
}

void Deliver(DataLink* l, uint32_t n, const uint8_t* bytes) {
  if (l->onReceive != nullptr) l->onReceive(n, bytes);
}

// ---- Type 1 poll check -------------------------------------------------------------------------

void CheckPoll(DataLink* l) {
  LinkFrameState& f = l->frames;
  SlottedRx& r = f.slotted;
  if (l->p.scramble != 0) {
    f.scramblePosition = 0;
    link_Scramble(r.buffer, LINK_POLL_BYTES, &f.scramblePosition);
    link_Scramble(r.crc, 2, &f.scramblePosition);
  }
  if (link_FrameCrc(r.buffer, LINK_POLL_BYTES) != (r.crc[0] << 8 | r.crc[1])) return;
  const uint32_t code = r.buffer[0] >> 6;
  const uint32_t slots = link_CycleSlots(code);
  f.lastCode = static_cast<uint8_t>(code);
  f.cycle = slots;
  const uint32_t polled = (r.buffer[0] & 0x3Fu) << 4 | r.buffer[1] >> 4;
  if (polled == f.ownSlot) {
    SlotRestart(l, link_OwnSlotMs(slots));
    Deliver(l, LINK_POLL_BYTES, r.buffer);
    if (link_RingCount(l) != 0) {
      link_PostAt(l, 1, r.syncTime + LINK_SLOT_SEND_US);
    } else {
      link_PostEvent(l, LINK_E_STOP, 0);
    }
    return;
  }
  const uint32_t v = link_SlotDistanceMs(f.ownSlot, polled, slots);
  if (v > LINK_SLOT_NEAR_MS) {
    SlotRestart(l, v - LINK_SLOT_AHEAD_MS);
    link_PostEvent(l, LINK_E_STOP, 0);
  }
}

}  // namespace

// ---- Checks and scrambling --------------------------------------------------------------------

uint16_t link_FrameCrc(const uint8_t* bytes, uint32_t n) { return cp_Crc16(bytes, n); }

void link_Scramble(uint8_t* bytes, uint32_t n, uint32_t* position) {
  const uint16_t* seq = cp_WhitenSequence();
  for (uint32_t i = 0; i < n; i += 2) {
    const uint16_t w = seq[*position % CP_WHITEN_LENGTH];
    *position = (*position + 1) % CP_WHITEN_LENGTH;
    bytes[i] ^= static_cast<uint8_t>(w >> 8);
    if (i + 1 < n) bytes[i + 1] ^= static_cast<uint8_t>(w);
  }
}

uint32_t link_CycleSlots(uint32_t code) { return kCycles[code & 3]; }

// Single precision as the slot scheme defines it: 150 x 66.7 - 150 is 9855.
uint32_t link_OwnSlotMs(uint32_t slots) {
  const float ms = static_cast<float>(slots) * kSlotMs - static_cast<float>(LINK_SLOT_AHEAD_MS);
  return static_cast<uint32_t>(ms);
}

uint32_t link_SlotDistanceMs(uint32_t own, uint32_t polled, uint32_t slots) {
  const uint32_t d = (own + slots - polled % slots) % slots;
  return static_cast<uint32_t>(static_cast<float>(d) * kSlotMs);
}

// ---- Type 0 -------------------------------------------------------------------------------------

void framed_ReceiverReset(DataLink* l) {
  l->frames.framed.phase = kFramedSync;
  l->frames.framed.position = 0;
}

void framed_Receive(DataLink* l, uint32_t, uint32_t count, const uint8_t* bytes) {
  LinkFrameState& f = l->frames;
  FramedRx& r = f.framed;
  if (!f.frameLengthValid) return;  // logged at creation
  const uint8_t high = static_cast<uint8_t>(l->p.syncWord >> 8);
  const uint8_t low = static_cast<uint8_t>(l->p.syncWord);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t b = bytes[i];
    switch (r.phase) {
      case kFramedSync:
        if (b == high) r.phase = kFramedSyncLow;
        break;
      case kFramedSyncLow:
        if (b == low) {
          r.position = 0;
          r.phase = kFramedCollect;
        } else {
          r.phase = kFramedSync;
        }
        break;
      default:
        r.buffer[r.position++] = b;
        if (r.position < f.frameLength) break;
        if (l->p.scramble != 0) {
          f.scramblePosition = 0;
          link_Scramble(r.buffer, f.frameLength, &f.scramblePosition);
        }
        Deliver(l, f.frameLength, r.buffer);
        r.position = 0;
        r.phase = kFramedSync;
        link_PostEvent(l, LINK_E_FRAME_DONE, 0);
        break;
    }
  }
}

bool framed_Send(DataLink* l, const uint8_t* bytes, uint32_t len) {
  LinkFrameState& f = l->frames;
  if (!f.frameLengthValid || len != f.frameLength) return false;
  uint8_t copy[LINK_FRAME_MAX];
  if (l->p.scramble != 0) {
    std::memcpy(copy, bytes, len);
    f.scramblePosition = 0;
    link_Scramble(copy, len, &f.scramblePosition);
    bytes = copy;
  }
  return link_RingWrite(l, bytes, len) == len;
}

// ---- Type 1 -------------------------------------------------------------------------------------

void slotted_ParserReset(DataLink* l) {
  l->frames.slotted.phase = kSlottedSync;
  l->frames.slotted.count = 0;
}

void slotted_Receive(DataLink* l, uint32_t now_us, uint32_t count, const uint8_t* bytes) {
  SlottedRx& r = l->frames.slotted;
  const uint8_t high = static_cast<uint8_t>(l->p.syncWord >> 8);
  const uint8_t low = static_cast<uint8_t>(l->p.syncWord);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t b = bytes[i];
    if (r.phase == kSlottedSync) {
      if (b == high) {
        r.syncTime = now_us;
        r.phase = kSlottedSyncLow;
      }
    } else if (r.phase == kSlottedSyncLow) {
      r.count = 0;
      r.phase = b == low ? kSlottedHeader : kSlottedSync;
    } else if (r.phase < kSlottedPayload) {
      r.buffer[r.count++] = b;
      ++r.phase;
    } else if (r.phase == kSlottedPayload) {
      r.buffer[r.count++] = b;
      if (r.count == LINK_POLL_BYTES) r.phase = kSlottedCrc0;
    } else if (r.phase == kSlottedCrc0) {
      r.crc[0] = b;
      r.phase = kSlottedCrc1;
    } else {
      r.crc[1] = b;
      CheckPoll(l);
      r.count = 0;
      r.phase = kSlottedSync;
      link_PostEvent(l, LINK_E_FRAME_DONE, 0);
    }
  }
}

bool slotted_Send(DataLink* l, const uint8_t* bytes, uint32_t len) {
  if (l == nullptr) return true;
  LinkFrameState& f = l->frames;
  uint8_t frame[LINK_REPORT_FRAME] = {};
  frame[0] = static_cast<uint8_t>((f.lastCode & 3u) << 6 | (f.ownSlot >> 4 & 0x3Fu));
  frame[1] = static_cast<uint8_t>((f.ownSlot & 0xFu) << 4 | (f.address >> 16 & 0xFu));
  frame[2] = static_cast<uint8_t>(f.address >> 8);
  frame[3] = static_cast<uint8_t>(f.address);
  const uint32_t n = len < LINK_REPORT_PAYLOAD ? len : LINK_REPORT_PAYLOAD;
  std::memcpy(frame + kHeaderBytes, bytes, n);
  const uint16_t crc = link_FrameCrc(frame, LINK_REPORT_FRAME - 2);
  frame[14] = static_cast<uint8_t>(crc >> 8);
  frame[15] = static_cast<uint8_t>(crc);
  if (l->p.scramble != 0) {
    f.scramblePosition = 0;
    link_Scramble(frame + kHeaderBytes, LINK_REPORT_SENT, &f.scramblePosition);
  }
  return link_RingWrite(l, frame + kHeaderBytes, LINK_REPORT_SENT) == LINK_REPORT_SENT;
}

void slotted_TimerStart(DataLink* l) {
  l->frames.slotTimer = sys_TimerCreateArg(SlotFire, l->handle);
  SlotRestart(l, LINK_SLOT_FIRST_MS);
}

void slotted_TimerDelete(DataLink* l) {
  (void)sys_StartCountBump(&l->frames.slotCount);
  if (l->frames.slotTimer != nullptr) sys_TimerDelete(&l->frames.slotTimer);
}
