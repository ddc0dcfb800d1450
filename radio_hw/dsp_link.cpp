#include "radio_hw/dsp_link.h"

#include <cstring>

#include "core/fatal.h"
#include "core/flash_regions.h"
#include "core/task.h"
#include "core/time_base.h"
#include "drivers/board_bringup.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/dsp_incoming.h"
#include "radio_hw/dsp_link_test_hooks.h"

namespace {

constexpr uint32_t kIrqClear = 0x8000009C;
constexpr uint32_t kBootChunk = 256;
// The interrupt handler waits for the frame-ready bit that the interrupt
// promises; bounded so that a broken mailbox cannot hang interrupt context.
constexpr uint32_t kRxReadyPolls = 1000;

enum RxState : uint32_t { kIdle = 0, kJoining = 1, kDelivering = 2 };

struct Link {
  DspLinkFrame ring[DSP_RING_SLOTS];
  uint32_t ring_write;
  uint32_t ring_read;
  uint8_t buffer[DSP_MSG_MAX];
  uint8_t* write_pos;  // null until the first message since the reset
  uint32_t joined;
  uint32_t rx_state;
  uint32_t tx_busy;
  KernInterrupt intr;
  bool attached;  // our own record: the kernel object's fields are the kernel's
  DspLoopbackPeer loopback;
};

Link g_link;
DspLinkStats g_stats;

uint32_t Status() { return hal_Read32(DSP_MAILBOX_CTRL); }

uint32_t FifoFree() {
  const uint32_t used = Status() >> DSP_STATUS_FIFO_SHIFT;
  return used >= DSP_FIFO_WORDS ? 0 : DSP_FIFO_WORDS - used;
}

uint32_t ElapsedUs(uint64_t since) { return static_cast<uint32_t>(sys_NowUs() - since); }

void CheckBootLimit(uint64_t t0, uint32_t caller) {
  const uint32_t elapsed = ElapsedUs(t0);
  if (elapsed > DSP_BOOT_LIMIT_US) sys_Fatal(elapsed, DSP_BOOT_LIMIT_US, caller);
}

void Deliver() {
  g_stats.last_length = g_link.joined;
  g_link.rx_state = kDelivering;
  g_stats.messages_delivered++;
  dsp_OnMessage(g_link.buffer, g_link.joined);
  g_link.rx_state = kIdle;
}

// Appends up to len payload bytes, never past the end of the buffer (a
// malformed sequence from the DSP would otherwise run over it).
void Append(const uint8_t* payload, uint32_t len) {
  const uint32_t room = DSP_MSG_MAX - g_link.joined;
  const uint32_t n = len < room ? len : room;
  std::memcpy(g_link.buffer + g_link.joined, payload, n);
  g_link.joined += n;
  g_link.write_pos = g_link.buffer + g_link.joined;
}

void HandleFrame(const DspLinkFrame& f) {
  const uint16_t header = static_cast<uint16_t>(f.bytes[0] << 8 | f.bytes[1]);
  const uint32_t kind = header & 0xF;
  const bool last = (header & DSP_FRAME_LAST) != 0;
  uint32_t len = (header >> 8) & 0x1F;
  // A length of 31 is accepted but only 30 payload bytes exist.
  if (len > DSP_FRAME_PAYLOAD) len = DSP_FRAME_PAYLOAD;
  const uint8_t* payload = f.bytes + 2;
  if (kind == DSP_FRAME_KIND_FIRST) {
    if (g_link.rx_state != kIdle) {
      g_stats.unexpected_first++;
      return;
    }
    g_link.joined = 0;
    g_link.write_pos = g_link.buffer;
    Append(payload, len);
    if (last || g_link.joined > DSP_MSG_MAX - 1) {
      Deliver();
    } else {
      g_link.rx_state = kJoining;
    }
  } else if (kind == DSP_FRAME_KIND_CONT) {
    if (g_link.write_pos == nullptr) SYS_FATAL(0, 0);
    if (g_link.rx_state == kJoining) {
      Append(payload, len);
      if (last || g_link.joined > DSP_MSG_MAX - 1) Deliver();
    } else {
      g_link.rx_state = kIdle;
    }
  }
}

}  // namespace

/// Boot load ///

uint8_t dsp_BootLoad() {
  const uint32_t caller = HAL_HERE();
  io_BoardConfigClear(IO_BOARD_CONFIG_DSP);
  const uint64_t t0 = sys_NowUs();
  const uint32_t shift = sys_FlashRegionBlockShift(DSP_BOOT_REGION);
  const uint32_t block_size = 1u << shift;
  uint8_t buf[kBootChunk];
  if (sys_FlashRead(DSP_BOOT_REGION, DSP_BOOT_OFFSET >> shift, DSP_BOOT_OFFSET & (block_size - 1), 4, buf) == 0)
    return 0;
  const uint32_t length = static_cast<uint32_t>(buf[0]) << 24 | static_cast<uint32_t>(buf[1]) << 16 |
                          static_cast<uint32_t>(buf[2]) << 8 | buf[3];
  // A length that is not whole words could never be finished; erased flash
  // (all ones) is one of those.
  if ((length & 3) != 0) return 0;

  hal_Write32(DSP_MAILBOX_CTRL, DSP_CTRL_ENABLE);
  bool released = false;
  uint32_t pos = DSP_BOOT_OFFSET + 4;  // byte position in the region
  uint32_t remaining = length;
  while (remaining > 0) {
    const uint32_t to_block_end = block_size - (pos & (block_size - 1));
    uint32_t n = remaining < kBootChunk ? remaining : kBootChunk;
    if (n > to_block_end) n = to_block_end;
    if (sys_FlashRead(DSP_BOOT_REGION, pos >> shift, pos & (block_size - 1), n, buf) == 0) return 0;
    const uint32_t words = n / 4;
    while (FifoFree() < words) {
      if (!released) {
        io_BoardConfigSet(IO_BOARD_CONFIG_DSP);  // the DSP starts and drains the FIFO
        released = true;
      }
      CheckBootLimit(t0, caller);
      hal_CpuRelax();
    }
    for (uint32_t w = 0; w < words; ++w) {
      const uint8_t* b = buf + 4 * w;
      hal_Write32(DSP_MAILBOX_DATA, static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
                                        static_cast<uint32_t>(b[2]) << 8 | b[3]);
    }
    pos += n;
    remaining -= n;
  }
  if (!released) io_BoardConfigSet(IO_BOARD_CONFIG_DSP);
  while ((Status() & DSP_STATUS_TX_SPACE) == 0) {
    CheckBootLimit(t0, caller);
    hal_CpuRelax();
  }

  hal_Write32(DSP_MAILBOX_CTRL, DSP_CTRL_RESET);
  for (uint32_t i = 0; i < DSP_BOOT_SYNC_WORDS; ++i) hal_Write32(DSP_MAILBOX_DATA, DSP_BOOT_SYNC);
  hal_Write32(DSP_MAILBOX_DATA, DSP_BOOT_END);
  hal_Write32(DSP_MAILBOX_CTRL, DSP_CTRL_COMMIT);
  const uint64_t t1 = sys_NowUs();
  while ((Status() & DSP_STATUS_RX_READY) == 0) {
    const uint32_t elapsed = ElapsedUs(t1);
    if (elapsed > DSP_HANDSHAKE_LIMIT_US) sys_Fatal(elapsed, DSP_HANDSHAKE_LIMIT_US, caller);
    hal_CpuRelax();
  }
  bool good = true;
  for (uint32_t i = 0; i <= DSP_BOOT_SYNC_WORDS; ++i) {
    const uint32_t want = i < DSP_BOOT_SYNC_WORDS ? DSP_BOOT_SYNC : DSP_BOOT_END;
    if (hal_Read32(DSP_MAILBOX_DATA) != want) good = false;  // read all eight either way
  }
  if (!good) return 0;
  hal_Write32(DSP_MAILBOX_CTRL, DSP_CTRL_BOOTED);
  sys_BusyWaitUs(10);
  return 1;
}

/// Link set-up ///

int dsp_MailboxReset() {
  hal_Write32(DSP_MAILBOX_CTRL, DSP_CTRL_RESET);
  hal_Write32(DSP_MAILBOX_CTRL, DSP_CTRL_ENABLE);
  return 0;
}

int dsp_LinkInit() {
  kern_InterruptMask(DSP_VECTOR);
  g_link.ring_write = 0;
  g_link.ring_read = 0;
  dsp_MailboxReset();
  if (g_link.attached) kern_InterruptDetach(&g_link.intr);
  kern_InterruptCreate(&g_link.intr, DSP_VECTOR, 0, 0, &dsp_LinkRxIsr, &dsp_LinkRxDsr);
  kern_InterruptAttach(&g_link.intr);
  g_link.attached = true;
  hal_Write32(kIrqClear, 1u << DSP_VECTOR);
  kern_InterruptUnmask(DSP_VECTOR);
  return 0;
}

int dsp_LinkReset() {
  g_link.tx_busy = 0;
  g_link.rx_state = kIdle;
  g_link.write_pos = nullptr;
  g_link.joined = 0;
  g_stats.messages_sent = 0;
  g_stats.messages_delivered = 0;
  return dsp_LinkInit();
}

int dsp_LinkClose() {
  kern_InterruptMask(DSP_VECTOR);
  if (g_link.attached) kern_InterruptDetach(&g_link.intr);
  g_link.attached = false;
  return 0;
}

/// Transmit ///

int dsp_FrameWrite(const DspLinkFrame* f) {
  const uint32_t level = kern_InterruptDisable();
  g_stats.frame_writes++;
  bool space = false;
  for (uint32_t i = 0; i < DSP_TX_POLLS && !space; ++i) space = (Status() & DSP_STATUS_TX_SPACE) != 0;
  if (space) {
    for (uint32_t w = 0; w < DSP_FRAME_BYTES / 4; ++w) {
      const uint8_t* b = f->bytes + 4 * w;
      hal_Write32(DSP_MAILBOX_DATA, static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
                                        static_cast<uint32_t>(b[2]) << 8 | b[3]);
    }
    hal_Write32(DSP_MAILBOX_CTRL, DSP_CTRL_COMMIT);
  }
  kern_InterruptRestore(level);
  return space ? 0 : -1;
}

int dsp_LinkTransmit(const void* msg, uint32_t len) {
  if (g_link.tx_busy != 0) return -1;
  if (len > DSP_MSG_MAX) len = DSP_MSG_MAX;
  const auto* src = static_cast<const uint8_t*>(msg);
  if (g_link.loopback != nullptr) {
    uint8_t answers[DSP_LOOPBACK_ANSWERS][DSP_MSG_MAX];
    uint32_t lens[DSP_LOOPBACK_ANSWERS] = {};
    g_stats.messages_sent++;
    uint32_t n = g_link.loopback(src, len, answers, lens);
    if (n > DSP_LOOPBACK_ANSWERS) n = DSP_LOOPBACK_ANSWERS;
    for (uint32_t i = 0; i < n; ++i) dsp_LinkDeliverAsDsr(answers[i], lens[i] > DSP_MSG_MAX ? DSP_MSG_MAX : lens[i]);
    return 0;
  }
  g_link.tx_busy = 2;
  uint32_t done = 0;
  bool first = true;
  while (first || done < len) {
    const uint32_t remaining = len - done;
    const uint32_t m = remaining < DSP_FRAME_PAYLOAD ? remaining : DSP_FRAME_PAYLOAD;
    const bool last = done + m == len;
    uint16_t header = static_cast<uint16_t>(m << 8);
    if (!first) header |= DSP_FRAME_KIND_CONT;
    if (last) header |= DSP_FRAME_LAST;
    DspLinkFrame f;
    std::memset(f.bytes, 0, sizeof f.bytes);
    f.bytes[0] = static_cast<uint8_t>(header >> 8);
    f.bytes[1] = static_cast<uint8_t>(header);
    if (m > 0) std::memcpy(f.bytes + 2, src + done, m);
    if (dsp_FrameWrite(&f) != 0) return -1;  // busy stays set until the next reset
    done += m;
    first = false;
  }
  g_link.tx_busy = 0;
  g_stats.messages_sent++;
  return 0;
}

/// Receive ///

int dsp_FrameTake(DspLinkFrame* f) {
  const uint32_t level = kern_InterruptDisable();
  int result = -1;
  if (g_link.ring_read != g_link.ring_write) {
    *f = g_link.ring[g_link.ring_read];
    g_link.ring_read = (g_link.ring_read + 1) % DSP_RING_SLOTS;
    result = 0;
  }
  kern_InterruptRestore(level);
  return result;
}

uint32_t dsp_LinkRxIsr(uint32_t vector, uintptr_t) {
  if ((Status() & DSP_STATUS_NO_FRAME) != 0) {
    g_stats.irq_no_frame++;
  } else {
    bool ready = false;
    for (uint32_t i = 0; i < kRxReadyPolls && !ready; ++i) ready = (Status() & DSP_STATUS_RX_READY) != 0;
    if (ready) {
      DspLinkFrame& slot = g_link.ring[g_link.ring_write];
      for (uint32_t w = 0; w < DSP_FRAME_BYTES / 4; ++w) {
        const uint32_t v = hal_Read32(DSP_MAILBOX_DATA);
        slot.bytes[4 * w] = static_cast<uint8_t>(v >> 24);
        slot.bytes[4 * w + 1] = static_cast<uint8_t>(v >> 16);
        slot.bytes[4 * w + 2] = static_cast<uint8_t>(v >> 8);
        slot.bytes[4 * w + 3] = static_cast<uint8_t>(v);
      }
      const uint32_t next = (g_link.ring_write + 1) % DSP_RING_SLOTS;
      if (next == g_link.ring_read) {
        g_stats.frames_dropped++;
      } else {
        g_link.ring_write = next;
        g_stats.frames_queued++;
      }
    } else {
      g_stats.irq_no_frame++;
    }
  }
  kern_InterruptAcknowledge(vector);
  const uint32_t before = g_stats.irq_since_dsr++;
  // An interrupt storm: the deferred handler never gets to run. Silence the
  // mailbox until the link is initialised again (no debugger to trap to).
  if (before > DSP_STORM_LIMIT) kern_InterruptMask(DSP_VECTOR);
  return KERN_ISR_HANDLED | KERN_ISR_CALL_DSR;
}

void dsp_LinkRxDsr(uint32_t, uint32_t, uintptr_t) {
  g_stats.irq_since_dsr = 0;
  DspLinkFrame f;
  while (dsp_FrameTake(&f) == 0) HandleFrame(f);
}

void dsp_LinkDeliverAsDsr(const uint8_t* msg, uint32_t len) {
  kern_SchedLock();
  const uint32_t saved = sys_ContextCellGet();
  sys_ContextCellSet(SYS_CONTEXT_DSP_RX);
  dsp_OnMessage(msg, len);
  sys_ContextCellSet(saved);
  kern_SchedUnlock();
}

void dsp_LinkLoopbackSet(DspLoopbackPeer peer) { g_link.loopback = peer; }

/// Start of the IO_HI task ///

void dsp_StartSequence() {
  if (dsp_BootLoad() == 0) SYS_FATAL(0, 0);
  sys_TaskDelayMs(21);
  dsp_LinkStart();
  const uint16_t alive = dsp_CheckAlive();
  if ((alive & 0xFF) != 1) SYS_FATAL(alive, 0);
}

namespace {
uint8_t g_aux_flag;
}  // namespace

void dsp_AuxFlagSet(uint8_t flag) { g_aux_flag = flag; }
uint8_t dsp_AuxFlagGet() { return g_aux_flag; }

/// Test hooks ///

const DspLinkStats* dsp_LinkStats() { return &g_stats; }

// After kern_Init: the kernel has forgotten the interrupt object.
void dsp_LinkTestReset() {
  g_link = Link{};
  g_stats = DspLinkStats{};
  g_aux_flag = 0;
}
