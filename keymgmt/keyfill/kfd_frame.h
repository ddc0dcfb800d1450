// The key-fill frame layer: frames of the key-fill device interface carried
// by the key-fill serial link (kfd_link.h) as hexadecimal pairs, answered
// here or handed to the key management engine as KMMs.
//
// Frames (byte 0 the opcode):
//   C0 ready request      -> the one-byte reply D0
//   C1 transfer done      -> C1
//   92 disconnect         -> 90, and the session ends with 'x'
//   C2 KMM frame, big-endian unless said:
//     OFFSET SIZE FIELD
//       0     1   C2
//       1     2   L: the bytes after this field (control, RSI, KMM, check)
//       3     1   control; bit 0x02: the KMM is enciphered
//       4     3   destination RSI (not checked)
//       7   L-6   the KMM (plain)
//     L+1     2   check value over bytes 3..L, low byte first
//   Enciphered, from offset 7: 8 bytes IV (four 16-bit words), 1 byte not
//   used, u8 algorithm id, u16 key id of the traffic key (type 5, any
//   state) that enciphers, 1 byte not used, then L-19 bytes of KMM.
// e.g. the radio's answer with KMM 1D 00 09 ..: C2 <L = n+6> 00 <RSI> <KMM>
// <check lo> <check hi>, n+9 bytes for an n-byte KMM.
// Check value: CRC-16/MCRF4XX (poly 0x1021 reflected, init 0xFFFF, no final
// XOR; "123456789" gives 0x6F91).
// A complete KMM frame whose L is below 6 (plain) or 19 (enciphered) cannot
// hold its fields: it is refused as a bad check value (event 2).
//
// Frame events raised on the link (kfd_FrameEvent): 0 incomplete, 1 unknown
// opcode, 2 check value wrong, 3 enciphered with a key not held, 6 a reply
// is ready, 7 a reply is ready and the session ends.
//
// Received KMM streams: made here (512 bytes), handed to the engine through
// its receive hook, freed when the engine releases them (zeroed first); a
// stream being deciphered when the next frame comes is freed by the
// decipher's completion instead. Every stream is freed exactly once.
//
// PERS task; the engine's sends and releases and the CP task's decipher
// completion only post here.
#pragma once

#include <cstdint>

struct ByteStream;

constexpr uint16_t KFD_FRAME_BYTES = 540;
constexpr uint16_t KFD_FRAME_ACCEPTED = 539;  // the buffer takes at most this many bytes
constexpr uint16_t KFD_KMM_STREAM_BYTES = 512;

enum : uint8_t {
  KFD_OP_READY_REQUEST = 0xC0,
  KFD_OP_READY_GENERAL_MODE = 0xD0,
  KFD_OP_TRANSFER_DONE = 0xC1,
  KFD_OP_KMM = 0xC2,
  KFD_OP_DISCONNECT = 0x92,
  KFD_OP_DISCONNECT_ACK = 0x90,
};

enum : uint32_t {
  KFD_EVENT_INCOMPLETE = 0,
  KFD_EVENT_OPCODE = 1,
  KFD_EVENT_CHECK = 2,
  KFD_EVENT_KEY = 3,
  KFD_EVENT_REPLY = 6,
  KFD_EVENT_REPLY_END = 7,
};

enum : uint32_t {
  KFD_LOG_FRAME_EMPTY = 14360,      // a buffer evaluated with no byte
  KFD_LOG_OUTSTANDING = 14361,      // a new frame while a received KMM was still outstanding
  KFD_LOG_KMM_CUT = 14362,          // a KMM longer than its stream, or a short read of a response
  KFD_LOG_DECIPHER = 14363,         // a decipher failed (status, 0), or completed for no stream we hold
  KFD_LOG_STREAM_UNKNOWN = 14364,   // a release of a stream the layer does not hold
  KFD_LOG_HOOK_MISSING = 14365,     // a registered hook missing
  KFD_LOG_STREAMS_FULL = 14366,     // every stream slot in use: the frame is dropped
};

struct KfdFrameBuffer {
  ByteStream* outstanding;  // the last KMM handed on or being deciphered, null none
  uint8_t data[KFD_FRAME_BYTES];
  uint16_t count;
  uint16_t sendPosition;
};

// ---- For the link (PERS) ----
void kfd_FrameReset(KfdFrameBuffer** slot);
// False once the buffer holds 539 bytes.
bool kfd_FrameAppend(KfdFrameBuffer* buffer, const uint8_t* bytes, uint16_t n);
// Raises one frame event on the link, or hands a complete KMM on (no event).
void kfd_FrameEvaluate(KfdFrameBuffer* buffer);
const uint8_t* kfd_FrameSendPtr(KfdFrameBuffer* buffer);
uint16_t kfd_FrameRemaining(KfdFrameBuffer* buffer);
void kfd_FrameAdvance(KfdFrameBuffer* buffer, uint16_t n);
uint16_t kfd_Crc16(const uint8_t* bytes, uint32_t n);

// ---- For the engine's transport ----
using KfdSentFn = void (*)(void* datagram, uint32_t status);
using KfdReceiveFn = void (*)(ByteStream* kmm, uint32_t word, uint32_t key);
// False when hooks are already registered (the first registration stays).
bool kfd_RegisterEngine(KfdSentFn sent, KfdReceiveFn receive);
struct KfdSendRequest {
  ByteStream* kmm;  // the engine's response; read before the sent hook is called
  uint32_t rsi;
};
// Posts the framing of the response to PERS.
void kfd_SendKmm(const KfdSendRequest* request);
// Posts the release of a received KMM to PERS.
void kfd_ReleaseStream(ByteStream* kmm);
// On PERS: the framing and the release.
void kfd_BuildKmmFrame(ByteStream* response, uint32_t rsi);
void kfd_FreeStream(ByteStream* kmm);

// Test support (a fresh boot, whose heap is new): no hooks registered, the
// buffer empty, no stream held.
void kfd_FrameTestReset();
// Streams made and not yet freed.
uint32_t kfd_FrameTestLiveStreams();
