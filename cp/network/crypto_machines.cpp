#include "cp/network/crypto_machines.h"

#include <cstring>
#include <type_traits>

#include "core/bitfield.h"
#include "core/byte_stream.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/task.h"
#include "cp/network/crypto_validation.h"
#include "cp/upcalls.h"
#include "platform/hal/hal.h"
#include "radio_hw/dsp_command.h"

namespace {

constexpr uint8_t I = CRYPTO_CELL_IGNORE;
constexpr uint8_t R = CRYPTO_CELL_REFUSE;
constexpr uint32_t kMachines = 4;
constexpr uint16_t kPresetAlgorithm = 0x84;

// Action codes per (state, event); rows are states 0..5, columns events 0..5.
// The four machines share the table but for B and C: C has one block only
// (event 3 ignored in states 3 and 4), and B and C stay in state 5 on event 5.
constexpr uint8_t kCells[kMachines][CRYPTO_STATES][CRYPTO_EVENTS] = {
    {{R, I, I, I, 0, 1},
     {2, I, I, I, 0, I},
     {R, 3, I, I, 0, I},
     {R, I, 5, 4, 0, I},
     {R, I, 5, 4, 0, I},
     {R, I, I, I, 0, 1}},
    {{R, I, I, I, 0, 1},
     {2, I, I, I, 0, I},
     {R, 3, I, I, 0, I},
     {R, I, 5, 4, 0, I},
     {R, I, 5, 4, 0, I},
     {R, I, I, I, 0, I}},
    {{R, I, I, I, 0, 1},
     {2, I, I, I, 0, I},
     {R, 3, I, I, 0, I},
     {R, I, 5, I, 0, I},
     {R, I, 5, I, 0, I},
     {R, I, I, I, 0, I}},
    {{R, I, I, I, 0, 1},
     {2, I, I, I, 0, I},
     {R, 3, I, I, 0, I},
     {R, I, 5, 4, 0, I},
     {R, I, 5, 4, 0, I},
     {R, I, I, I, 0, 1}},
};

// A request of any machine in one form.
struct Request {
  uint32_t key_ref;
  ByteStream* stream;
  uint16_t offset;
  uint16_t length;
  uint16_t mi[4];
  uint16_t operation;   // C only
  CryptoKeyRecord key;  // B only
  CryptoMacDoneFn mac_done;
  CryptoStreamDoneFn done;
};

struct Machine {
  uint32_t state;
  uint16_t slot;   // DSP key slot
  uint16_t block;  // bytes per block command
  bool has_request;
  Request req;
  uint32_t pos;  // bytes asked for so far
  uint32_t block_at;
  uint16_t block_n;
  uint16_t finish_status;
  uint16_t finish_length;
  uint8_t result[32];
  uint16_t result_length;
  const uint8_t* answer;  // the DSP event record being handled
};

Machine g_m[kMachines];

void Init() {
  const uint16_t slots[kMachines] = {5, 3, 4, 2};
  const uint16_t blocks[kMachines] = {32, 40, 40, 40};
  for (uint32_t i = 0; i < kMachines; ++i) {
    std::memset(&g_m[i], 0, sizeof g_m[i]);
    g_m[i].state = CRYPTO_STATE_READY;
    g_m[i].slot = slots[i];
    g_m[i].block = blocks[i];
  }
}

struct Initialiser {
  Initialiser() { Init(); }
} g_init;

uint32_t Dispatch(uint32_t id, uint32_t event, const Request* request);

void Finish(uint32_t id, uint16_t status, uint16_t length) {
  g_m[id].finish_status = status;
  g_m[id].finish_length = length;
  Dispatch(id, CRYPTO_EV_FINISH, nullptr);
}

void Complete(const Request& r, uint16_t status, uint16_t length, const uint8_t* result) {
  if (r.mac_done != nullptr) {
    CryptoMacResult out{};
    out.stream = r.stream;
    out.status = status;
    out.length = length;
    if (result != nullptr) std::memcpy(out.result, result, sizeof out.result);
    r.mac_done(&out);
  } else if (r.done != nullptr) {
    const CryptoStreamResult out{r.stream, status, length};
    r.done(&out);
  }
}

// ---- Actions -------------------------------------------------------------------

// 0: finish (any state).
void ActFinish(uint32_t id) {
  Machine& m = g_m[id];
  m.state = CRYPTO_STATE_IDLE;
  Dispatch(id, CRYPTO_EV_READY, nullptr);
  if (!m.has_request) return;
  m.has_request = false;
  // The completion needs no key: clear it in the machine before the copy, so
  // no stack copy of the key outlives the job.
  std::memset(&m.req.key, 0, sizeof m.req.key);
  const Request r = m.req;
  Complete(r, m.finish_status, m.finish_length, m.result);
  dsp_Cmd109(m.slot);
}

// 1: ready.
void ActReady(uint32_t id) { g_m[id].state = CRYPTO_STATE_READY; }

// The DSP's answer to the key load: a failure status finishes the job with
// it (DSP bytes never stop the radio); the reply slot is the machine's own.
template <uint32_t Id>
void KeyLoaded(uint16_t id, uint16_t status) {
  if (id != g_m[Id].slot) sys_Fatal(Id, id, HAL_HERE());
  if (status != 0) {
    Finish(Id, status, 0);
    return;
  }
  Dispatch(Id, CRYPTO_EV_KEY_LOADED, nullptr);
}
constexpr PersDspHandlerA kKeyLoaded[kMachines] = {KeyLoaded<0>, KeyLoaded<1>, KeyLoaded<2>, KeyLoaded<3>};

// The 82-byte key-load block:
//   OFFSET SIZE FIELD
//   0      2    key slot
//   2      2    algorithm id
//   4      2    operation (machine C: the request's), else 0
//   6      2    key id
//   8      8    message indicator (machine D), else 0
//   16     64   key bytes, one per word (low byte), zero beyond the key
//   80     2    key length in bytes
// 2: start (event 0 in ready).
void ActStart(uint32_t id, const Request* request) {
  Machine& m = g_m[id];
  if (request == nullptr) sys_Fatal(id, 0, HAL_HERE());
  m.state = CRYPTO_STATE_LOADING_KEY;
  m.req = *request;
  m.has_request = true;
  m.pos = 0;
  std::memset(m.result, 0, sizeof m.result);
  uint16_t algorithm = kPresetAlgorithm, key_id = 0;
  const uint8_t* key = nullptr;
  uint16_t key_length = 0;
  if (id == CRYPTO_MACHINE_B) {
    algorithm = m.req.key.algorithm;
    key_id = m.req.key.key_id;
    key = m.req.key.key;
    key_length = m.req.key.key_length;
  } else {
    if (m.req.key_ref == 0) {
      log_Error(CRYPTO_LOG_NO_KEY_REF, HAL_HERE(), id, 0);
      sys_Fatal(id, 0, HAL_HERE());
    }
    uint16_t keyset = 0, storage = 0;
    kmm_KeyRefFields(m.req.key_ref, &keyset, &algorithm, &storage, &key_id);
    uint8_t* material = nullptr;
    kmm_KeyRefMaterial(m.req.key_ref, &material, &key_length);
    key = material;
    if (key == nullptr) key_length = 0;
  }
  if (key_length == 0) {
    Finish(id, CRYPTO_STATUS_OK, 0);
    return;
  }
  if (key_length > CRYPTO_KEY_MAX) {  // the block holds 32 key bytes
    log_Error(CRYPTO_LOG_KEY_TOO_LONG, HAL_HERE(), id, key_length);
    Finish(id, CRYPTO_STATUS_SHORT, 0);
    return;
  }
  PersDspKeyRecord r{m.slot, algorithm, key_id, {}, key, key_length, m.req.operation};
  if (id == CRYPTO_MACHINE_D)
    for (uint32_t i = 0; i < 4; ++i) sys_PutBe16(r.indicator + 2 * i, m.req.mi[i]);
  uint8_t b[PERS_DSP_RECORD_A_BYTES];
  pers_DspKeyRecordEncode(r, b);
  pers_RegisterDspHandlerA(b, kKeyLoaded[id]);
  std::memset(b, 0, sizeof b);
}

// Sends the block at the position: reads it (A, B, C) and issues the block
// command; false when the stream held none of it.
bool SendBlock(uint32_t id) {
  Machine& m = g_m[id];
  const uint32_t left = m.req.length > m.pos ? m.req.length - m.pos : 0;
  const uint16_t n = static_cast<uint16_t>(left < m.block ? left : m.block);
  m.block_at = m.req.offset + m.pos;
  m.block_n = n;
  if (id == CRYPTO_MACHINE_D) {
    uint8_t c[4];
    sys_PutBe16(c, 2);
    sys_PutBe16(c + 2, n);
    m.pos += n;
    dsp_Cmd112(c);
    return true;
  }
  uint8_t data[40] = {};
  const uint16_t got = sys_StreamPeekBytesAt(m.req.stream, m.block_at, data, n);
  if (got < n || (n != 0 && got == 0)) return false;
  m.pos += n;
  if (id == CRYPTO_MACHINE_A) {
    uint8_t c[34] = {};
    sys_PutBe16(c, n);
    std::memcpy(c + 2, data, n);
    dsp_Cmd113(c);
  } else {
    uint8_t c[42] = {};
    sys_PutBe16(c, n);
    std::memcpy(c + 2, data, n);
    if (id == CRYPTO_MACHINE_B) {
      dsp_Cmd110(c);
    } else {
      dsp_Cmd111(c);
    }
  }
  return true;
}

// 3: first block (key loaded).
void ActFirstBlock(uint32_t id) {
  Machine& m = g_m[id];
  m.state = CRYPTO_STATE_FIRST_BLOCK;
  if (id == CRYPTO_MACHINE_C && m.req.length > 40) {  // one block only
    Finish(id, CRYPTO_STATUS_SHORT, 0);
    return;
  }
  if (!SendBlock(id)) Finish(id, CRYPTO_STATUS_SHORT, 0);
}

// 4: next block.
void ActNextBlock(uint32_t id) {
  Machine& m = g_m[id];
  m.state = CRYPTO_STATE_NEXT_BLOCK;
  if (!SendBlock(id)) {
    std::memset(m.result, 0, sizeof m.result);
    Finish(id, CRYPTO_STATUS_SHORT, 0);
  }
}

// 5: last answer.
void ActLastAnswer(uint32_t id) {
  Machine& m = g_m[id];
  m.state = CRYPTO_STATE_DONE;
  if (id != CRYPTO_MACHINE_A) {
    Finish(id, CRYPTO_STATUS_OK, static_cast<uint16_t>(m.pos));
    return;
  }
  uint16_t n = sys_GetBe16(m.answer + 2);
  if (n > sizeof m.result) {  // the record holds 32 bytes
    log_Error(CRYPTO_LOG_ANSWER_CLAMPED, HAL_HERE(), 36, n);
    n = sizeof m.result;
  }
  std::memcpy(m.result, m.answer + 4, n);
  Finish(id, CRYPTO_STATUS_OK, n);
}

// Returns 0 when an action ran, 1 refused, 2 ignored.
uint32_t Dispatch(uint32_t id, uint32_t event, const Request* request) {
  Machine& m = g_m[id];
  if (m.state >= CRYPTO_STATES || event >= CRYPTO_EVENTS) sys_Fatal(m.state, event, HAL_HERE());
  const uint8_t cell = kCells[id][m.state][event];
  if (cell == CRYPTO_CELL_IGNORE) return 2;
  if (cell == CRYPTO_CELL_REFUSE) {
    if (event == CRYPTO_EV_REQUEST && request != nullptr) Complete(*request, CRYPTO_STATUS_BUSY, 0, nullptr);
    return 1;
  }
  switch (cell) {
    case 0:
      ActFinish(id);
      break;
    case 1:
      ActReady(id);
      break;
    case 2:
      ActStart(id, request);
      break;
    case 3:
      ActFirstBlock(id);
      break;
    case 4:
      ActNextBlock(id);
      break;
    default:
      ActLastAnswer(id);
      break;
  }
  return 0;
}

// ---- DSP answers (events 33-36) --------------------------------------------------

// Record layouts (big-endian):
//   33, 34: u16 status, u16 n, 40 bytes (the block transformed)
//   35:     u16 status, u16 n, u16 0, 40 bytes of key stream
//   36:     u16 status, u16 n, 32 bytes (the result)
void Answer(uint32_t id, uint32_t event, const uint8_t* r) {
  Machine& m = g_m[id];
  if (m.state != CRYPTO_STATE_FIRST_BLOCK && m.state != CRYPTO_STATE_NEXT_BLOCK) return;  // nothing asked
  const uint16_t status = sys_GetBe16(r);
  if (status != 0) {
    std::memset(m.result, 0, sizeof m.result);
    Finish(id, status, 0);
    return;
  }
  if (id == CRYPTO_MACHINE_B || id == CRYPTO_MACHINE_C) {
    uint16_t n = sys_GetBe16(r + 2);
    if (id == CRYPTO_MACHINE_C && n > 40) {
      Finish(id, CRYPTO_STATUS_SHORT, 0);
      return;
    }
    if (n > m.block_n) {  // never past the record or the block read
      log_Error(CRYPTO_LOG_ANSWER_CLAMPED, HAL_HERE(), event, n);
      n = m.block_n;
    }
    sys_StreamPutAt(m.req.stream, m.block_at, r + 4, n);
  } else if (id == CRYPTO_MACHINE_D) {
    uint8_t data[40];
    if (sys_StreamPeekBytesAt(m.req.stream, m.block_at, data, m.block_n) < m.block_n) {
      Finish(id, CRYPTO_STATUS_SHORT, static_cast<uint16_t>(m.pos - m.block_n));
      return;
    }
    for (uint32_t i = 0; i < m.block_n; ++i) data[i] ^= r[6 + i];
    sys_StreamPutAt(m.req.stream, m.block_at, data, m.block_n);
    std::memset(data, 0, sizeof data);
  }
  m.answer = r;
  const bool last = id == CRYPTO_MACHINE_C || m.pos >= m.req.length || (id == CRYPTO_MACHINE_A && m.req.length <= 31);
  Dispatch(id, last ? CRYPTO_EV_LAST_ANSWER : CRYPTO_EV_MORE, nullptr);
  m.answer = nullptr;
}

// The request of a post function in the machines' one form.
template <typename Req>
Request ToRequest(const Req& q) {
  Request r{};
  r.stream = q.stream;
  r.offset = q.offset;
  r.length = q.length;
  if constexpr (std::is_same_v<Req, CryptoRecordKeyRequest>) {
    r.key = q.key;
  } else {
    r.key_ref = q.key_ref;
  }
  if constexpr (std::is_same_v<Req, PdCryptoRequest>) std::memcpy(r.mi, q.mi, sizeof r.mi);
  if constexpr (std::is_same_v<Req, CryptoBlockRequest>) r.operation = q.operation;
  if constexpr (std::is_same_v<Req, CryptoMacRequest>) {
    r.mac_done = q.done;
  } else {
    r.done = q.done;
  }
  return r;
}

// Runs on the CP task: the posted copy becomes event 0 of the machine. The
// copies of a key record are cleared once the request is taken.
template <typename Req, uint32_t Id>
void RunPosted(void* args) {
  Req q;
  std::memcpy(&q, args, sizeof q);
  std::memset(args, 0, sizeof q);
  Request r = ToRequest(q);
  std::memset(&q, 0, sizeof q);
  Dispatch(Id, CRYPTO_EV_REQUEST, &r);
  std::memset(&r.key, 0, sizeof r.key);
}

template <typename Req, uint32_t Id>
void Post(const Req* request) {
  void* args = sys_PostCall(TASK_CP, RunPosted<Req, Id>, sizeof(Req));
  std::memcpy(args, request, sizeof(Req));
  sys_PostCommit(TASK_CP);
}

}  // namespace

void cp_CryptoMacPost(const CryptoMacRequest* request) { Post<CryptoMacRequest, CRYPTO_MACHINE_A>(request); }
void cp_CryptoRecordKeyPost(const CryptoRecordKeyRequest* request) {
  Post<CryptoRecordKeyRequest, CRYPTO_MACHINE_B>(request);
}
void cp_CryptoBlockPost(const CryptoBlockRequest* request) { Post<CryptoBlockRequest, CRYPTO_MACHINE_C>(request); }
void cp_RecordPost(const PdCryptoRequest* request) { Post<PdCryptoRequest, CRYPTO_MACHINE_D>(request); }

void cp_CryptoDspEvent(uint32_t id, const uint8_t* record) {
  switch (id) {
    case 33:
      Answer(CRYPTO_MACHINE_B, id, record);
      break;
    case 34:
      Answer(CRYPTO_MACHINE_C, id, record);
      break;
    case 35:
      Answer(CRYPTO_MACHINE_D, id, record);
      break;
    case 36:
      Answer(CRYPTO_MACHINE_A, id, record);
      break;
    default:
      cp_CryptoValidateDspEvent(id, record);
      break;
  }
}

uint32_t cp_CryptoMachineState(CryptoMachineId machine) { return g_m[machine].state; }

uint8_t cp_CryptoMachineCell(CryptoMachineId machine, uint32_t state, uint32_t event) {
  return kCells[machine][state][event];
}

void cp_CryptoMachinesReset() { Init(); }
