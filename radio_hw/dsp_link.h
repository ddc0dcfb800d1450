// DSP mailbox link: the boot load of the DSP program and the 32-byte frames
// that carry host and DSP messages of up to 128 bytes.
//
// Owns the mailbox registers, interrupt vector 13, the 8-slot receive frame
// ring, the 128-byte reassembly buffer and the link counters. Every complete
// incoming message is handed to dsp_OnMessage (the host interface) from the
// deferred handler; the buffer passed there is the link's and is valid only
// for the call. dsp_LinkTransmit copies the caller's bytes into frames before
// it returns.
//
// Frame layout (DspLinkFrame), eight big-endian 32-bit words:
//   OFFSET SIZE FIELD
//   0      2    header: bits 0-3 kind (0 first, 3 continuation), bit 7 last,
//                       bits 8-12 payload length (sent 0..30)
//   2      30   payload; bytes past the length carry no meaning
// Example: a 31-byte message is 1E 00 <30 bytes> then 01 83 <1 byte>.
//
// Boot image in flash region 8: at byte 256 a u32 big-endian image length in
// bytes (a whole number of words), then the image, written word by word to the
// mailbox; the handshake is seven DSP_BOOT_SYNC words and DSP_BOOT_END.
#pragma once

#include <cstdint>

#include "drivers/upcalls.h"

constexpr uint32_t DSP_MAILBOX_DATA = 0x800000E0;
constexpr uint32_t DSP_MAILBOX_CTRL = 0x800000E4;
constexpr uint32_t DSP_VECTOR = 13;

// Status bits read from the control register.
constexpr uint32_t DSP_STATUS_NO_FRAME = 0x1;
constexpr uint32_t DSP_STATUS_RX_READY = 0x2;
constexpr uint32_t DSP_STATUS_TX_SPACE = 0x4;  // boot: ready for the handshake
constexpr uint32_t DSP_STATUS_FIFO_SHIFT = 24;
constexpr uint32_t DSP_FIFO_WORDS = 255;
// Command values written to the control register.
constexpr uint32_t DSP_CTRL_ENABLE = 1;
constexpr uint32_t DSP_CTRL_COMMIT = 2;
constexpr uint32_t DSP_CTRL_RESET = 4;
constexpr uint32_t DSP_CTRL_BOOTED = 8;

constexpr uint32_t DSP_BOOT_REGION = 8;
constexpr uint32_t DSP_BOOT_OFFSET = 256;
constexpr uint32_t DSP_BOOT_SYNC = 0x5AC3A53C;  // agreed with the DSP program
constexpr uint32_t DSP_BOOT_END = 0x0E1DB007;
constexpr uint32_t DSP_BOOT_SYNC_WORDS = 7;
constexpr uint32_t DSP_BOOT_LIMIT_US = 2000000;
constexpr uint32_t DSP_HANDSHAKE_LIMIT_US = 100000;

constexpr uint32_t DSP_FRAME_BYTES = 32;
constexpr uint32_t DSP_FRAME_PAYLOAD = 30;
constexpr uint32_t DSP_MSG_MAX = 128;
constexpr uint32_t DSP_RING_SLOTS = 8;
constexpr uint32_t DSP_FRAME_KIND_FIRST = 0;
constexpr uint32_t DSP_FRAME_KIND_CONT = 3;
constexpr uint16_t DSP_FRAME_LAST = 0x80;
constexpr uint32_t DSP_TX_POLLS = 1001;
constexpr uint32_t DSP_STORM_LIMIT = 250;  // interrupts without the deferred handler

struct DspLinkFrame {
  uint8_t bytes[DSP_FRAME_BYTES];
};

uint8_t dsp_BootLoad();
// The link module's one-byte auxiliary flag: 1 while the accessory keys the
// radio through its transmit control (kept for the link's readers).
void dsp_AuxFlagSet(uint8_t flag);
uint8_t dsp_AuxFlagGet();
int dsp_LinkReset();
int dsp_LinkInit();
int dsp_MailboxReset();
int dsp_LinkClose();
// Returns 0 when every frame was written, -1 when busy or a frame write failed.
int dsp_LinkTransmit(const void* msg, uint32_t len);
int dsp_FrameWrite(const DspLinkFrame* f);
int dsp_FrameTake(DspLinkFrame* f);
uint32_t dsp_LinkRxIsr(uint32_t vector, uintptr_t data);
void dsp_LinkRxDsr(uint32_t vector, uint32_t count, uintptr_t data);

// dsp_StartSequence (the DSP start of the IO_HI task) is declared where that
// task calls it: drivers/upcalls.h.

// Loop-back for host tests of the command users: while a peer is set,
// dsp_LinkTransmit hands each whole message to it instead of the mailbox, and
// every answer the peer returns (each at most DSP_MSG_MAX bytes, written to
// answers[i] with its length in lens[i]; the result is the count, at most
// DSP_LOOPBACK_ANSWERS) reaches dsp_OnMessage as from the deferred handler:
// scheduler locked, context cell 26. Null turns it off.
constexpr uint32_t DSP_LOOPBACK_ANSWERS = 4;
using DspLoopbackPeer = uint32_t (*)(const uint8_t* msg, uint32_t len, uint8_t (*answers)[DSP_MSG_MAX],
                                     uint32_t* lens);
void dsp_LinkLoopbackSet(DspLoopbackPeer peer);
// Delivers one message as the deferred handler would (used by the loop-back).
void dsp_LinkDeliverAsDsr(const uint8_t* msg, uint32_t len);
