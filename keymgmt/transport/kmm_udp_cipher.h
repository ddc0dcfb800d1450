// The message cipher of the UDP transport: enciphers a KMM to be sent under a
// key and deciphers a received KMM whose header names one, in place in its
// stream. The crypto engine's machine D (cp/network/crypto_machines.h) XORs
// the bytes with the DSP's key stream of the key and an 8-byte message
// indicator (MI), so both directions are one operation; an encryption first
// asks the DSP for eight fresh MI octets (random data, selector 0).
//
// Operations wait in a FIFO of KMM_CIPHER_QUEUE contexts, each with its own
// key, stream, length, MI, continuation or completion, key id and algorithm
// id; one is outstanding at a time (the DSP's random-data slot and machine D
// take one request each), the next starts when the previous one completes.
// A full FIFO completes an encryption with 18 (nothing is sent) and a
// decryption with status 1. A key whose material length is 0 never reaches
// the machine: an encryption completes with 9, which framing confirms as a
// failure (a KMM must never leave in the clear under a header naming a key),
// a decryption with status 2.
//
// Tasks: staging and every completion on the PERS task. The DSP's MI answer
// and machine D's done functions run on the CP task and only post to PERS.
// Every completion is a deferred call, never a call inside kmm_UdpEncrypt or
// kmm_UdpDecrypt. Nothing times out: an MI that never comes holds the FIFO
// (the engine's own wait for the confirmation bounds it).
//
// Ownership: the stream stays with whoever handed it in; the cipher changes
// its bytes in place between staging and completion and gives it back in the
// completion. The key is a handle read in place; no key byte is copied,
// logged or posted.
#pragma once

#include <cstdint>

#include "keymgmt/transport/kmm_udp.h"

struct ByteStream;
struct CryptoStreamResult;

constexpr uint32_t KMM_CIPHER_QUEUE = 4;
constexpr uint16_t KMM_CIPHER_MI_OCTETS = 8;
constexpr uint8_t KMM_CIPHER_MI_SELECTOR = 0;  // the DSP's random-data slot of the MI
constexpr uint16_t KMM_CIPHER_NO_MATERIAL = 9;  // the crypto engine's code for a key without material
constexpr uint16_t KMM_CIPHER_BUSY = 18;        // the crypto engine's code for busy
constexpr uint16_t KMM_CIPHER_DSP_FAILED = 1;   // the DSP gave no MI

enum KmmCipherLogCode : uint32_t {
  KMM_CIPHER_LOG_FULL = 14330,        // a cipher operation refused by the full FIFO (kind, 0)
  KMM_CIPHER_LOG_STRAY_DONE = 14331,  // a completion with no operation outstanding (kind, status)
  KMM_CIPHER_LOG_NO_MI = 14332,       // the DSP answered the MI request with a failure (0, 0)
  KMM_CIPHER_LOG_STRAY_MI = 14333,    // an MI with no encryption waiting for it (0, 0)
};

using KmmUdpContinuationFn = void (*)(const KmmUdpOutgoing* out);
using KmmUdpCompletionFn = void (*)(const KmmUdpDelivery* in);

struct KmmUdpEncryptArgs {
  ByteStream* stream;
  uint32_t key;  // not 0
  KmmUdpContinuationFn then;
  uint32_t session;  // handed back in the outgoing record
};
struct KmmUdpDecryptArgs {
  ByteStream* stream;
  uint32_t key;  // not 0
  uint8_t mi[8];
  uint16_t keyId;
  uint8_t algorithm;
  KmmUdpCompletionFn done;
};

// PERS task. Stage an operation; return at once.
void kmm_UdpEncrypt(const KmmUdpEncryptArgs* args);
void kmm_UdpDecrypt(const KmmUdpDecryptArgs* args);

// CP task: the DSP's MI octets (null: the DSP failed) and machine D's done
// functions; each posts to PERS.
void kmm_UdpOnMessageIndicator(const uint8_t* payload);
void kmm_UdpEncryptDonePost(const CryptoStreamResult* result);
void kmm_UdpDecryptDonePost(const CryptoStreamResult* result);

// PERS task: the completions.
void kmm_UdpEncryptDone(const CryptoStreamResult* result);
void kmm_UdpDecryptDone(const CryptoStreamResult* result);

// The receive status of a decryption's crypto engine result: 0 -> 0, 2 -> 5,
// 9 -> 2, 10 and 15 -> 9, every other -> 1.
uint8_t kmm_UdpDecryptStatus(uint16_t result);

// Test views: operations waiting (the outstanding one included); a fresh
// power-up.
uint32_t kmm_UdpCipherWaiting();
void kmm_UdpCipherTestReset();
