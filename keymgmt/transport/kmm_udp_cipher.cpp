#include "keymgmt/transport/kmm_udp_cipher.h"

#include <cstring>

#include "core/byte_stream.h"
#include "core/fault_log.h"
#include "core/post_value.h"
#include "core/task.h"
#include "cp/network/crypto_machines.h"
#include "keymgmt/kmm_key_refs.h"
#include "pers/status/dsp_requests.h"
#include "platform/hal/hal.h"

namespace {

enum CipherKind : uint8_t { kEncrypt = 0, kDecrypt = 1 };

// One cipher operation, from staging to completion.
struct CipherContext {
  uint8_t kind;
  ByteStream* stream;
  uint32_t key;
  uint16_t length;  // the stream's unread bytes when staged
  uint8_t mi[8];
  KmmUdpContinuationFn then;  // encryption
  KmmUdpCompletionFn done;    // decryption
  uint16_t keyId;             // decryption: the received header's
  uint8_t algorithm;
  uint32_t session;  // encryption: the transport's, handed back
};

struct Cipher {
  CipherContext fifo[KMM_CIPHER_QUEUE] = {};
  uint32_t head = 0;
  uint32_t count = 0;
  // The head has been started and not completed yet.
  bool outstanding = false;
};
Cipher g;

CipherContext& Head() { return g.fifo[g.head]; }

void EncryptDoneNow(void* args) {
  const auto r = sys_ValueOf<CryptoStreamResult>(args);
  kmm_UdpEncryptDone(&r);
}
void DecryptDoneNow(void* args) {
  const auto r = sys_ValueOf<CryptoStreamResult>(args);
  kmm_UdpDecryptDone(&r);
}

// The completion of an operation that never reached the machine: posted, so
// it never runs inside kmm_UdpEncrypt or kmm_UdpDecrypt.
void PostDone(uint8_t kind, ByteStream* stream, uint16_t status) {
  const CryptoStreamResult r{stream, status, 0};
  sys_PostValue(TASK_PERS, kind == kEncrypt ? EncryptDoneNow : DecryptDoneNow, r);
}

uint16_t MaterialLength(uint32_t key) {
  const KeyRefRecord* r = kmm_KeyRefRecord(key);
  return r == nullptr ? 0 : r->materialLength();
}

void PostToMachine(const CipherContext& c) {
  PdCryptoRequest r{};
  r.key_ref = c.key;
  r.stream = c.stream;
  r.offset = 0;
  r.length = c.length;
  for (uint32_t i = 0; i < 4; ++i) r.mi[i] = static_cast<uint16_t>(c.mi[2 * i] << 8 | c.mi[2 * i + 1]);
  r.done = c.kind == kEncrypt ? kmm_UdpEncryptDonePost : kmm_UdpDecryptDonePost;
  cp_RecordPost(&r);
}

// Starts the head operation unless one is outstanding.
void StartNext() {
  if (g.outstanding || g.count == 0) return;
  g.outstanding = true;
  CipherContext& c = Head();
  if (MaterialLength(c.key) == 0) {
    // Machine D would report success without ciphering.
    PostDone(c.kind, c.stream, KMM_CIPHER_NO_MATERIAL);
    return;
  }
  if (c.kind == kDecrypt) {
    PostToMachine(c);
    return;
  }
  const PersDspRecordB ask{KMM_CIPHER_MI_OCTETS, KMM_CIPHER_MI_SELECTOR};
  pers_RegisterDspHandlerB(&ask, kmm_UdpOnMessageIndicator);
}

bool Push(const CipherContext& c) {
  if (g.count >= KMM_CIPHER_QUEUE) {
    log_Error(KMM_CIPHER_LOG_FULL, HAL_HERE(), c.kind, 0);
    return false;
  }
  g.fifo[(g.head + g.count) % KMM_CIPHER_QUEUE] = c;
  ++g.count;
  StartNext();
  return true;
}

// Takes the head off once its completion came; false when none was outstanding.
bool Pop(uint8_t kind, const CryptoStreamResult* r, CipherContext* out) {
  if (!g.outstanding || g.count == 0 || Head().kind != kind || Head().stream != r->stream) {
    log_Error(KMM_CIPHER_LOG_STRAY_DONE, HAL_HERE(), kind, r->status);
    return false;
  }
  *out = Head();
  Head() = CipherContext{};
  g.head = (g.head + 1) % KMM_CIPHER_QUEUE;
  --g.count;
  g.outstanding = false;
  return true;
}

struct MiArrival {
  uint8_t ok;
  uint8_t mi[8];
};

void MiNow(void* args) {
  const auto m = sys_ValueOf<MiArrival>(args);
  if (!g.outstanding || g.count == 0 || Head().kind != kEncrypt) {
    log_Error(KMM_CIPHER_LOG_STRAY_MI, HAL_HERE(), 0, 0);
    return;
  }
  CipherContext& c = Head();
  if (m.ok == 0) {
    log_Error(KMM_CIPHER_LOG_NO_MI, HAL_HERE(), 0, 0);
    PostDone(kEncrypt, c.stream, KMM_CIPHER_DSP_FAILED);
    return;
  }
  std::memcpy(c.mi, m.mi, sizeof c.mi);
  PostToMachine(c);
}

// The completion of an operation the full FIFO refused, as a deferred call.
template <typename Fn, typename Record>
void PostCompletion(Fn fn, const Record& record) {
  struct Call {
    Fn fn;
    Record record;
  };
  sys_PostValue(
      TASK_PERS,
      [](void* a) {
        const auto c = sys_ValueOf<Call>(a);
        c.fn(&c.record);
      },
      Call{fn, record});
}

}  // namespace

void kmm_UdpEncrypt(const KmmUdpEncryptArgs* args) {
  CipherContext c{};
  c.kind = kEncrypt;
  c.stream = args->stream;
  c.key = args->key;
  c.length = sys_StreamAvailable(args->stream);
  c.then = args->then;
  c.session = args->session;
  if (!Push(c)) {
    const KmmUdpOutgoing out{args->stream, args->key, {}, KMM_CIPHER_BUSY, args->session};
    PostCompletion(args->then, out);
  }
}

void kmm_UdpDecrypt(const KmmUdpDecryptArgs* args) {
  CipherContext c{};
  c.kind = kDecrypt;
  c.stream = args->stream;
  c.key = args->key;
  c.length = sys_StreamAvailable(args->stream);
  std::memcpy(c.mi, args->mi, sizeof c.mi);
  c.done = args->done;
  c.keyId = args->keyId;
  c.algorithm = args->algorithm;
  if (!Push(c)) {
    const KmmUdpDelivery d{kmm_UdpDecryptStatus(KMM_CIPHER_BUSY), args->stream, 0, args->key, args->keyId,
                           args->algorithm};
    PostCompletion(args->done, d);
  }
}

void kmm_UdpOnMessageIndicator(const uint8_t* payload) {
  MiArrival m{};
  if (payload != nullptr) {
    m.ok = 1;
    std::memcpy(m.mi, payload, sizeof m.mi);
  }
  sys_PostValue(TASK_PERS, MiNow, m);
}

void kmm_UdpEncryptDonePost(const CryptoStreamResult* result) { sys_PostValue(TASK_PERS, EncryptDoneNow, *result); }

void kmm_UdpDecryptDonePost(const CryptoStreamResult* result) { sys_PostValue(TASK_PERS, DecryptDoneNow, *result); }

void kmm_UdpEncryptDone(const CryptoStreamResult* result) {
  CipherContext c;
  if (!Pop(kEncrypt, result, &c)) return;
  KmmUdpOutgoing out{c.stream, c.key, {}, result->status, c.session};
  std::memcpy(out.mi, c.mi, sizeof out.mi);
  c.then(&out);
  StartNext();
}

void kmm_UdpDecryptDone(const CryptoStreamResult* result) {
  CipherContext c;
  if (!Pop(kDecrypt, result, &c)) return;
  const KmmUdpDelivery d{kmm_UdpDecryptStatus(result->status), c.stream, 0, c.key, c.keyId, c.algorithm};
  c.done(&d);
  StartNext();
}

uint8_t kmm_UdpDecryptStatus(uint16_t result) {
  switch (result) {
    case 0:
      return KMM_UDP_RX_OK;
    case 2:
      return KMM_UDP_RX_CIPHER_2;
    case KMM_CIPHER_NO_MATERIAL:
      return KMM_UDP_RX_NO_KEY;
    case 10:
    case 15:
      return KMM_UDP_RX_CIPHER_10;
    default:
      return KMM_UDP_RX_HEADER;
  }
}

uint32_t kmm_UdpCipherWaiting() { return g.count; }
void kmm_UdpCipherTestReset() { g = Cipher{}; }
