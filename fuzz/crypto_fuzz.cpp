// Fuzz target: the DSP crypto operation machines and the validation module
// under DSP event records the input makes up (events 33-42 and the random
// data reply 102), with requests started in between. The DSP model's own
// answers are silenced: only the input answers the machines.
#include <cstring>

#include "core/byte_stream.h"
#include "core/msg.h"
#include "core/task.h"
#include "cp/core/cp_task.h"
#include "cp/network/crypto_machines.h"
#include "cp/network/crypto_validation.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "keymgmt/kmm_keys_test.h"
#include "pers/status/dsp_requests.h"
#include "platform/board/dsp_cipher_model.h"
#include "platform/board/dsp_model.h"
#include "platform/testkit/machine.h"

namespace {

constexpr uint32_t kStreamBytes = 256;

struct Run {
  ByteStream* data;  // the machines' stream
  ByteStream* key;
  ByteStream* message;
  bool ready;
  uint8_t arg[3];  // request parameters from the input
};
Run g_run;

void StreamDone(const CryptoStreamResult*) {}
void MacDone(const CryptoMacResult*) {}
void ValidateDone(CryptoResult* r) { sys_StreamFree(r->resultStream); }

void Setup(void*) {
  cp_CryptoMachinesReset();
  cp_CryptoValidateReset();
  pers_DspRequestsReset();
  // References 1 (16 key bytes), 2 (none) and 3 (a stored length of 33).
  kmm_KeysTestEmptyRecords();
  (void)kmm_KeysTestStore(0, 0x84, 1, 1, std::vector<uint8_t>(16, 0x11));
  (void)kmm_KeysTestStore(0, 0x84, 2, 2);
  uint8_t image[KEYREF_RECORD_SIZE] = {0, 3, 0, 3, 0, 1, 0x84};
  image[72] = 33;
  (void)kmm_KeysTestWriteImage(3, image);
  g_run.data = sys_StreamNewZeroed(kStreamBytes);
  g_run.key = sys_StreamNewZeroed(33);
  g_run.message = sys_StreamNewZeroed(kStreamBytes);
  g_run.ready = true;
}

void Teardown(void*) {
  sys_StreamFree(g_run.data);
  sys_StreamFree(g_run.key);
  sys_StreamFree(g_run.message);
  g_run.ready = false;
}

CryptoRequest Validation() {
  CryptoRequest q{};
  q.keyStream = g_run.key;
  q.keyLength = static_cast<uint16_t>(g_run.arg[0] % 40);
  q.dataStream = g_run.data;
  q.dataLength = static_cast<uint16_t>(g_run.arg[1]);
  q.ivStream = g_run.data;
  q.rngTest = g_run.arg[2] & 1;
  q.hashTest = static_cast<uint16_t>(g_run.arg[2] % 3);
  q.vStream = g_run.data;
  q.vLength = static_cast<uint16_t>(g_run.arg[0] % 12);
  q.dtStream = g_run.data;
  q.dtLength = static_cast<uint16_t>(g_run.arg[1] % 12);
  q.messageStream = g_run.message;
  q.messageLength = static_cast<uint16_t>(g_run.arg[1]);
  q.messagePending = q.messageLength;
  q.failCode = static_cast<uint16_t>(g_run.arg[2] % 8);
  q.doneHandler = ValidateDone;
  return q;
}

// Starts the request of kind 0..6 with the parameters in g_run.arg.
void Start(void* args) {
  uint8_t kind;
  std::memcpy(&kind, args, 1);
  const uint32_t ref = 1 + g_run.arg[2] % 3;
  const auto offset = static_cast<uint16_t>(g_run.arg[0]);
  const auto length = static_cast<uint16_t>(g_run.arg[1]);
  switch (kind) {
    case 0: {
      const CryptoMacRequest r{ref, g_run.data, offset, length, MacDone};
      cp_CryptoMacPost(&r);
      break;
    }
    case 1: {
      CryptoRecordKeyRequest r{};
      r.key.key_length = static_cast<uint16_t>(g_run.arg[2] % 40);
      r.stream = g_run.data;
      r.offset = offset;
      r.length = length;
      r.done = StreamDone;
      cp_CryptoRecordKeyPost(&r);
      break;
    }
    case 2: {
      const CryptoBlockRequest r{ref, g_run.data, offset, length, static_cast<uint16_t>(g_run.arg[2] % 3), StreamDone};
      cp_CryptoBlockPost(&r);
      break;
    }
    case 3: {
      const PdCryptoRequest r{ref, g_run.data, offset, length, {1, 2, 3, 4}, StreamDone};
      cp_RecordPost(&r);
      break;
    }
    default: {
      const CryptoRequest q = Validation();
      if (kind == 4) cp_CryptoValidateRun(&q);
      if (kind == 5) cp_CryptoValidateRun2(&q);
      if (kind == 6) cp_CryptoValidateSelect(&q);
      break;
    }
  }
}

constexpr uint16_t kEvents[] = {33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 102};
constexpr uint16_t kLengths[] = {44, 44, 46, 36, 2, 4, 20, 2, 4, 26, 68};
constexpr uint32_t kEventKinds = sizeof kEvents / sizeof kEvents[0];

}  // namespace

namespace {

// Input: records of a kind byte k and its bytes. k mod 18 below 11: DSP
// message 33..42 or 102 with the next bytes as its payload (the record's
// length); 11..17: a request (machines A, B, C, D, validation run, hash run,
// self-test) with three parameter bytes. The machine runs 1 + (k / 18) ms
// after each record.
void RunInput(const uint8_t* data, size_t size) {
  try {
    if (!board_DspRunning()) {
      fz::Finding("crypto_dsp", "boot", "the DSP did not start");
    } else {
      size_t at = 0;
      auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
      for (uint16_t id : kEvents) board_DspCipherSilent(id, true);
      cp_CpStateSet(3);  // the intake hands the crypto events on only here
      g_run = Run{};
      sys_PostCallNoArgs(TASK_CP, Setup);
      tk::RunUntil([] { return g_run.ready; }, 1'000);
      while (at < size) {
        const uint8_t k = byte();
        const uint32_t kind = k % 18;
        if (kind < kEventKinds) {
          uint8_t payload[68] = {};
          for (uint16_t i = 0; i < kLengths[kind]; ++i) payload[i] = byte();
          board_DspInjectUnsolicited(kEvents[kind], payload, kLengths[kind]);
        } else {
          for (uint8_t& a : g_run.arg) a = byte();
          void* args = sys_PostCall(TASK_CP, Start, 1);
          const auto start = static_cast<uint8_t>(kind - kEventKinds);
          std::memcpy(args, &start, 1);
          sys_PostCommit(TASK_CP);
        }
        tk::RunFor(1 + k / 18);
      }
      tk::RunFor(50);
      sys_PostCallNoArgs(TASK_CP, Teardown);
      tk::RunUntil([] { return !g_run.ready; }, 1'000);
    }
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("crypto_dsp", "events", stop);
  }
}

}  // namespace

int kr_FuzzCryptoDspEvents(const uint8_t* data, size_t size) {
  fz::RunOnCopy("crypto_dsp", fz::kBootedWithCodeplug, RunInput, data, size);
  return 0;
}
