// Key loading on a programmed radio: handlers that wait for the CP task's
// block machine run until the machine has answered, and the wrapped and
// enciphered key fixtures they load (RFC 3394 section 4.1 and 4.6 vectors,
// a DES key enciphered in DES-OFB by the test kit's P25 cryptography).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cp/core/cp_task.h"
#include "cp/network/crypto_machines.h"
#include "keymgmt/kmm_key_items.h"
#include "keymgmt/kmm_key_load.h"
#include "keymgmt/kmm_modify_key.h"
#include "keymgmt/kmm_key_refs.h"
#include "platform/board/dsp_cipher_model.h"
#include "platform/testkit/kfd_peer.h"
#include "platform/testkit/p25_crypto.h"
#include "tests/keymgmt/kmm_handler_fixture.h"
#include "tests/keymgmt/kmm_timed_fixture.h"
#include "tests/core/boot_resets.h"
#include "tests/doubles/keymgmt/kmm_transport_recorder.h"

namespace kmm_load {

inline KmmBytes LoadCat(std::initializer_list<KmmBytes> parts) {
  KmmBytes out;
  for (const KmmBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
inline KmmBytes Series(uint8_t first, size_t n) {
  KmmBytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(first + i);
  return out;
}

// RFC 3394 4.6: a 256-bit key under a 256-bit key-encryption key.
inline const KmmBytes kAesKek256 = Series(0x00, 32);
inline const KmmBytes kAesKey256 = LoadCat({{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC,
                                         0xDD, 0xEE, 0xFF},
                                        Series(0x00, 16)});
inline const KmmBytes kAesWrap256 = {0x28, 0xc9, 0xf4, 0x04, 0xc4, 0xb8, 0x10, 0xf4, 0xcb, 0xcc, 0xb3, 0x5c, 0xfb, 0x87,
                                     0xf8, 0x26, 0x3f, 0x57, 0x86, 0xe2, 0xd8, 0x0e, 0xd3, 0x26, 0xcb, 0xc7, 0xf0, 0xe7,
                                     0x1a, 0x99, 0xf4, 0x3b, 0xfb, 0x98, 0x8b, 0x9b, 0x7a, 0x02, 0xdd, 0x21};
// RFC 3394 4.1: a 128-bit key under a 128-bit key-encryption key.
inline const KmmBytes kAesKek128 = Series(0x00, 16);
inline const KmmBytes kAesKey128 = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                    0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
inline const KmmBytes kAesWrap128 = {0x1f, 0xa6, 0x8b, 0x0a, 0x81, 0x12, 0xb4, 0x47, 0xae, 0xf3, 0x4b, 0xd8,
                                     0xfb, 0x5a, 0x7b, 0x82, 0x9d, 0x3e, 0x86, 0x23, 0x71, 0xd2, 0xcf, 0xe5};
// DES keys of odd parity.
inline const KmmBytes kDesKek = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
inline const KmmBytes kDesKey = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};

// The DES key enciphered as the block machine deciphers it: OFB, zero IV,
// nothing discarded.
inline KmmBytes DesEnciphered(const KmmBytes& key, const KmmBytes& kek) {
  KmmBytes out;
  EXPECT_TRUE(tk::p25::OfbStream(tk::p25::kAlgorithmDes, kek, KmmBytes(8, 0), 0, key.size(), &out));
  for (size_t i = 0; i < out.size() && i < key.size(); ++i) out[i] ^= key[i];
  return out;
}

// Key-encryption key handles stored in keyset 0xFF (storage 0xF0xx).
inline uint32_t StoreKek(uint8_t algorithm, uint16_t key_id, const KmmBytes& material) {
  return kmm_KeysTestStore(0xFF, algorithm, static_cast<uint16_t>(0xF000 | key_id), key_id, material, KEY_TYPE_KEK);
}

// The stored record of a storage id in a keyset; null when none.
inline const KeyRefRecord* Stored(uint16_t storage, uint8_t keyset) {
  uint32_t ref = 0;
  if (!kmm_KeyRefFindByStorage(&ref, storage, keyset, KEYREF_QUERY_ANY_TABLE, KEYSET_STATE_ANY)) return nullptr;
  return kmm_KeyRefRecord(ref);
}
inline KmmBytes Material(const KeyRefRecord* r) {
  return r == nullptr ? KmmBytes{} : KmmBytes(r->material(), r->material() + r->materialLength());
}

// The facility (9999999) to the radio (7654321), no message number: id,
// length, format, RSIs, body.
inline KmmBytes ToRadio(uint8_t id, const KmmBytes& body) {
  const auto length = static_cast<uint16_t>(7 + body.size());
  return LoadCat({{id, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 0x80, 0x74, 0xCB, 0xB1, 0x98,
               0x96, 0x7F},
              body});
}
// Bytes as upper-case hex text.
inline std::string HexOf(const KmmBytes& b) { return tk::KfdPeer::Hex(b); }
// The radio's answer as handed to the transport, in hex: id, length, format,
// RSIs, body.
inline std::string FromRadio(uint8_t id, const KmmBytes& body) {
  return HexOf(LoadCat({{id, 0x00, static_cast<uint8_t>(7 + body.size()), 0x00, 0x98, 0x96, 0x7F, 0x74, 0xCB, 0xB1},
                        body}));
}
}  // namespace kmm_load

class KmmKeyLoadTest : public KmmHandlerTest {
 protected:
  static constexpr uint64_t kSettleMs = 100;  // the block machine's answer, on virtual time
  void SetUp() override {
    KmmHandlerTest::SetUp();
    // The crypto machines serve in the CP task's alternate state (keyloading).
    RunOnTask(TASK_CP, [] {
      (void)cp_CpStateSet(CP_STATE_ALTERNATE);
      cp_CryptoMachinesReset();
    });
    kmm_KeyItemTestReset();
  }
};

// Messages through the real engine on the key-fill link.
class KmmKeyLoadMessagesTest : public KmmTimedTest {
 protected:
  void SetUp() override {
    KmmTimedTest::SetUp();
    RunOnTask(TASK_CP, [] {
      (void)cp_CpStateSet(CP_STATE_ALTERNATE);
      cp_CryptoMachinesReset();
    });
    OnPers([] {
      kmm_KeyItemTestReset();
      kmm_KeyLoadTestReset();
      kmm_RekeyTestReset();
    });
    kmm_TransportTestSet(KMM_TRANSPORT_KEYFILL, 0);
    kmm_TransportRecorder()->calls.clear();
  }
  void TearDown() override {
    kmm_TransportTestSet(0, 0);
    OnPers([] { ResetKmmEngine(); });
    KmmTimedTest::TearDown();
  }
  // The transport hands over a received KMM; the engine and the block
  // machine run until the answer is with the transport.
  static void Receive(const KmmBytes& frame) {
    static KmmReceivedItem item;
    ByteStream* s = sys_StreamNewZeroed(static_cast<uint32_t>(frame.size()));
    sys_StreamWrite(s, frame.data(), static_cast<uint32_t>(frame.size()));
    item = {s, 0, 0};
    OnPers([] { EXPECT_TRUE(kmm_QueueAdd(kmm_StartReceivedJob, &item, sizeof item)); }, 100);
  }
  // The frames handed to the transport since the last call; each confirmed.
  static std::vector<std::string> Answers() {
    std::vector<std::string> out;
    for (const std::string& c : kmm_TransportRecorder()->calls)
      if (c.rfind("kmm_SendMessage ", 0) == 0) out.push_back(c.substr(16, c.find(' ', 16) - 16));
    kmm_TransportRecorder()->calls.clear();
    for (size_t i = 0; i < out.size(); ++i) OnPers([] { kmm_OnSent(); });
    return out;
  }
};

