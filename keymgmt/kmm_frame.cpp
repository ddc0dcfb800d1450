#include "keymgmt/kmm_frame.h"

#include "core/fault_log.h"
#include "keymgmt/kmm_fields.h"
#include "keymgmt/kmm_frame_protect.h"
#include "keymgmt/kmm_rsi.h"
#include "keymgmt/kmm_transports.h"
#include "platform/hal/hal.h"

namespace {

KmmHeader g;

constexpr uint8_t kKindMask = 0xC0;
constexpr uint8_t kMnMask = 0x30;
constexpr uint8_t kMacMask = 0x0C;
constexpr uint8_t kImmediate = 0x80;
constexpr uint8_t kMnWord = 0x20;
// The bytes behind the length field that the header itself needs: format
// and both RSIs.
constexpr uint16_t kFixedBehindLength = 7;

uint32_t Read(ByteStream* s, uint32_t n) {
  uint8_t b[3] = {};
  if (sys_StreamReadBytes(s, b, n) != n) log_Error(KMM_LOG_FRAME_SHORT, HAL_HERE(), 0, 0);
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; ++i) v = v << 8 | b[i];
  return v;
}

void Write(ByteStream* s, uint32_t value, uint32_t n) {
  uint8_t b[3];
  for (uint32_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(value >> (8 * (n - 1 - i)));
  if (sys_StreamWrite(s, b, n) != n) log_Error(KMM_LOG_FRAME_SHORT, HAL_HERE(), 0, 0);
}

// The response kind a message id must carry on the data service and UDP
// transports; -1 any.
int RequiredKind(uint8_t id) {
  switch (id) {
    case 1: case 3: case 12: case 13: case 15: case 24: case 26: case 27: case 28:
    case 33: case 40: case 42: case 49: case 160: case 253:
      return kImmediate;
    case 23: case 31: case 36: case 38:
      return 0x00;
    default:
      return -1;
  }
}

bool DestinationAccepted(uint32_t rsi) {
  if (rsi == 0) return false;
  if (kmm_IsAllOnesRsi(rsi)) return true;
  return rsi == kmm_RsiGet(rsi_classify(rsi));
}

}  // namespace

bool kmm_ParseHeader(ByteStream* stream) {
  if (stream == nullptr) {
    log_Error(KMM_LOG_FRAME_SHORT, HAL_HERE(), 0, 0);
    return false;
  }
  if (sys_StreamAvailable(stream) < KMM_MIN_FRAME) return false;
  g.rxMessageId = static_cast<uint8_t>(Read(stream, 1));
  g.rxMessageLength = static_cast<uint16_t>(Read(stream, 2));
  if (sys_StreamAvailable(stream) < g.rxMessageLength) return false;
  g.rxMessageFormat = static_cast<uint8_t>(Read(stream, 1));
  // A length that does not cover the rest of the header would make the reads
  // below run into whatever follows the message.
  if (g.rxMessageLength < kFixedBehindLength + kmm_MessageNumberBytes(g.rxMessageFormat)) return false;
  const uint8_t mn_type = g.rxMessageFormat & kMnMask;
  if (mn_type == 0 && kmm_MessageProtected(g.rxMessageId)) return false;
  if (mn_type != 0 && (g.rxMessageFormat & kMacMask) == 0) return false;  // a number only with a MAC
  const uint8_t kind = g.rxMessageFormat & kKindMask;
  const int required = kmm_TransportKind() == KMM_TRANSPORT_KEYFILL ? kImmediate : RequiredKind(g.rxMessageId);
  if (required >= 0 && kind != required) return false;
  g.rxDestinationRsi = Read(stream, 3);
  if (!DestinationAccepted(g.rxDestinationRsi)) return false;
  g.rxSourceRsi = Read(stream, 3);
  if (!kmm_TransportIsLocal() && g.rxSourceRsi != kmm_RsiGet(3)) return false;
  g.rxMessageNumber = kmm_ReadMnField(stream, g.rxMessageFormat);
  return true;
}

void kmm_WriteResponseHeader(ByteStream* stream, uint8_t message_id, bool request_response) {
  if (stream == nullptr) {
    log_Error(KMM_LOG_FRAME_SHORT, HAL_HERE(), 0, 0);
    return;
  }
  g.txMessageId = message_id;
  Write(stream, message_id, 1);
  Write(stream, KMM_LENGTH_PLACEHOLDER, 2);
  // The number is asked for first: setting up the MAC makes this stream the
  // MAC service's subject.
  const bool numbered = kmm_MessageProtected(message_id);
  const uint8_t mac = kmm_FrameProtectSetup(message_id) & kMacMask;
  const uint8_t mn = numbered && mac != 0 ? kMnWord : 0;
  const uint8_t kind = message_id == 37 || (message_id == 12 && request_response) ? kImmediate : 0;
  g.txMessageFormat = static_cast<uint8_t>(kind | mn | mac);
  Write(stream, g.txMessageFormat, 1);
  Write(stream, g.rxSourceRsi, 3);
  Write(stream, kmm_RsiGet(1), 3);
  uint32_t number = 0;
  if (!kmm_NextMessageNumber(message_id, &number)) number = g.rxMessageNumber;
  kmm_WriteMnField(stream, mn, number);
}

uint8_t kmm_RxMessageId() { return g.rxMessageId; }
uint8_t kmm_TxMessageId() { return g.txMessageId; }
uint8_t kmm_RxResponseKind() { return g.rxMessageFormat & kKindMask; }
uint8_t kmm_TxResponseKind() { return g.txMessageFormat & kKindMask; }
uint32_t kmm_RxMessageNumber() { return g.rxMessageNumber; }
uint8_t kmm_RxMessageFormat() { return g.rxMessageFormat; }
uint8_t kmm_RxMnType() { return g.rxMessageFormat & kMnMask; }
uint8_t kmm_TxMnType() { return g.txMessageFormat & kMnMask; }
uint8_t kmm_RxMacType() { return g.rxMessageFormat & kMacMask; }
uint8_t kmm_TxMacType() { return g.txMessageFormat & kMacMask; }
uint16_t kmm_RxFrameLength() { return static_cast<uint16_t>(g.rxMessageLength + 3); }
uint32_t kmm_RxDestinationRsi() { return g.rxDestinationRsi; }
void kmm_SetRxSourceRsi(uint32_t rsi) { g.rxSourceRsi = rsi; }
uint32_t kmm_RxSourceRsi() { return g.rxSourceRsi; }

const KmmHeader& kmm_HeaderTestGet() { return g; }
void kmm_HeaderTestReset() { g = {}; }
