#include "trunking/traffic_keys.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/core/shared_state.h"
#include "keymgmt/kmm_key_refs.h"
#include "pers/status/dsp_requests.h"
#include "platform/hal/hal.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "storage/codeplug_db.h"
#include "trunking/registration_machine.h"
#include "trunking/trk_config.h"

namespace {

constexpr uint16_t kClear = KMM_ALGORITHM_CLEAR;
constexpr uint32_t kFieldStickyKeyset = 0x1C81C;  // of the current network: 1 uses the network's keyset
constexpr uint32_t kPathHold = 14;
constexpr uint16_t kRxId = 0;  // DSP request A ids
constexpr uint16_t kTxId = 1;
constexpr uint16_t kRandomOctets = 8;
constexpr uint8_t kRandomSelector = 1;
constexpr uint32_t kClassNetwork = KEYSET_ACTIVE;  // key management's keyset states
constexpr uint32_t kClassAny = KEYSET_STATE_ANY;
// Key management's look-up types: traffic keys both ways (a type of 0 finds
// nothing).
constexpr uint32_t kTypeStorage = KEY_TYPE_TRAFFIC;
constexpr uint32_t kTypeAlgKey = KEY_TYPE_TRAFFIC;

using Record = uint8_t[PERS_DSP_RECORD_A_BYTES];

// One direction's DSP loads: the outstanding one and at most one waiting.
struct Loads {
  bool busy;
  bool waiting;
  Record next;           // the waiting record (transmit: without its random octets)
  TrkKeyDoneFn done;     // transmit: the outstanding load's callback
  TrkKeyDoneFn next_done;
};

struct State {
  uint32_t mode;
  uint32_t primary;
  uint32_t secondary;
  uint16_t talkgroup;
  uint8_t any_key;
  bool network_keyset;
  bool key_applied;
  bool report_pending;
  uint32_t current_rx;
  Loads rx;
  Loads tx;
  Record tx_record;  // the transmit record while its random octets are asked
  SwTimer* notify;
};
State g;
void ReportNoticeOwn(uint32_t, uint16_t) {}
TrkKeyReportNoticeFn g_report_notice = ReportNoticeOwn;

void Wipe(Record& r) { std::memset(r, 0, sizeof r); }

bool PathOn() { return !path_IsOff(); }

// The material of a reference for one DSP record: missing or above 32
// bytes, logged and loaded as none.
void Material(uint32_t ref, const uint8_t** key, uint16_t* length) {
  uint8_t* bytes = nullptr;
  uint16_t n = 0;
  kmm_KeyRefMaterial(ref, &bytes, &n);
  *key = nullptr;
  *length = 0;
  if (bytes == nullptr || n == 0) {
    log_Error(TRK_LOG_KEY_MATERIAL, HAL_HERE(), ref, 0);
    return;
  }
  if (n > PERS_DSP_KEY_MAX) {  // the DSP record holds 32 key bytes
    log_Error(TRK_LOG_KEY_TOO_LONG, HAL_HERE(), ref, n);
    return;
  }
  *key = bytes;
  *length = n;
}

// The DSP record of a load: the key (0: none, algorithm clear) and, for
// receive, the call's message indicator.
void Build(Record& out, uint16_t id, uint16_t algorithm, uint16_t key_id, uint32_t ref) {
  PersDspKeyRecord r{id, algorithm, key_id, {}, nullptr, 0, 0};
  if (ref != 0) Material(ref, &r.key, &r.key_length);
  if (id == kRxId) {
    const RadioSharedState* s = cp_SharedStateGet();
    for (uint32_t i = 0; i < 4; ++i) sys_PutBe16(r.indicator + 2 * i, s->RxMessageIndicator[i]);
  }
  pers_DspKeyRecordEncode(r, out);
}

/// Receive loads ///

void RxLoaded(uint16_t id, uint16_t status);

void RxRegister(Record& r) {
  g.rx.busy = true;
  pers_RegisterDspHandlerA(r, RxLoaded);
  Wipe(r);
}

void RxLoaded(uint16_t id, uint16_t status) {
  if (status != 0 || !g.rx.busy) log_Error(TRK_LOG_KEY_DSP_RESULT, HAL_HERE(), id, status);
  g.rx.busy = false;
  if (!g.rx.waiting) return;
  g.rx.waiting = false;
  RxRegister(g.rx.next);
}

void RxLoad(Record& r) {
  if (!g.rx.busy) {
    RxRegister(r);
    return;
  }
  std::memcpy(g.rx.next, r, sizeof r);  // replaces a waiting one
  Wipe(r);
  g.rx.waiting = true;
}

/// Transmit loads ///

void TxStart(Record& r, TrkKeyDoneFn done);

// The outstanding transmit load ended (go ahead 1, refused 0); a waiting one
// starts.
void TxEnd(uint32_t go_ahead) {
  const TrkKeyDoneFn done = g.tx.done;
  g.tx.busy = false;
  g.tx.done = nullptr;
  Wipe(g.tx_record);
  if (done != nullptr) done(go_ahead);
  if (!g.tx.waiting || g.tx.busy) return;
  g.tx.waiting = false;
  TxStart(g.tx.next, g.tx.next_done);
}

void TxLoaded(uint16_t id, uint16_t status) {
  if (status != 0 || !g.tx.busy) {
    log_Error(TRK_LOG_KEY_DSP_RESULT, HAL_HERE(), id, status);
    TxEnd(0);
    return;
  }
  TxEnd(1);
}

// The DSP's random octets complete the record, which then goes to the DSP.
void TxRandom(const uint8_t* octets) {
  if (octets == nullptr || !g.tx.busy) {
    log_Error(TRK_LOG_KEY_DSP_RESULT, HAL_HERE(), kTxId, 0xFFFF);
    TxEnd(0);
    return;
  }
  std::memcpy(g.tx_record + 8, octets, kRandomOctets);
  pers_RegisterDspHandlerA(g.tx_record, TxLoaded);
  Wipe(g.tx_record);
}

void TxStart(Record& r, TrkKeyDoneFn done) {
  std::memcpy(g.tx_record, r, sizeof r);
  Wipe(r);
  g.tx.busy = true;
  g.tx.done = done;
  const PersDspRecordB random{kRandomOctets, kRandomSelector};
  pers_RegisterDspHandlerB(&random, TxRandom);
}

void TxLoad(Record& r, TrkKeyDoneFn done) {
  if (!g.tx.busy) {
    TxStart(r, done);
    return;
  }
  const TrkKeyDoneFn replaced = g.tx.waiting ? g.tx.next_done : nullptr;
  std::memcpy(g.tx.next, r, sizeof r);
  Wipe(r);
  g.tx.waiting = true;
  g.tx.next_done = done;
  if (replaced != nullptr) replaced(0);
}

/// Receive checks ///

uint32_t KeysetClass() {
  if (!g.network_keyset) return kClassAny;
  const uint32_t sticky =
      db_ReadField(nullptr, kFieldStickyKeyset, trk_GetConfigNetworkIndex(), 0, 1, false, false);
  return sticky == 1 ? kClassNetwork : kClassAny;
}

// Whether a key found for the received call may be used for it.
bool Acceptable(uint32_t ref, uint32_t klass, uint16_t talkgroup) {
  const uint32_t unmute = cp_SharedStateGet()->NetWord2;
  if (talkgroup != 0 && talkgroup == trk_GetAffiliatedGroup()) talkgroup = trk_GetRegistrationIdentity().talkgroup;
  if (klass != kClassAny && unmute != 2 && g.any_key == 0 && ref != g.primary && ref != g.secondary) return false;
  if (talkgroup != 0 && g.talkgroup != talkgroup && g.talkgroup != 0 && unmute == 0) return false;
  return true;
}

uint16_t StorageOf(uint32_t ref) {
  uint16_t keyset = 0, algorithm = 0, storage = 0, key_id = 0;
  kmm_KeyRefFields(ref, &keyset, &algorithm, &storage, &key_id);
  return storage;
}

}  // namespace

void trk_KeyConfigure(const TrkKeyConfig* c) {
  g.mode = c->mode;
  uint32_t ref = 0;
  if (kmm_KeyRefFindByStorage(&ref, c->storage, 0, kTypeStorage, kClassNetwork)) {
    if (c->selector == 0) {
      g.primary = ref;
    } else {
      g.secondary = ref;
    }
  }
  g.any_key = c->any_key;
  g.talkgroup = c->talkgroup;
  g.network_keyset = c->keyset == 1;
  g.key_applied = true;
  g.report_pending = true;
  RadioSharedState* s = cp_SharedStateModify();
  s->PerCallKey = c->mode == 2 ? 1 : 0;
  s->FixedKey = c->mode == 1 ? 1 : 0;
  s->KeyFlags = c->mode == 1 ? s->KeyFlags | TRK_KEY_FLAG_FIXED : s->KeyFlags & ~TRK_KEY_FLAG_FIXED;
}

void trk_KeyLoadTransmit(TrkKeyDoneFn done) {
  RadioSharedState* s = cp_SharedStateModify();
  s->AlgorithmId = kClear;
  s->KeyId = 0;
  s->TxKeyStorage = 0;
  Record r{};
  if (g.mode == 1) {
    uint16_t keyset = 0, algorithm = kClear, storage = 0, key_id = 0;
    if (g.primary != 0) kmm_KeyRefFields(g.primary, &keyset, &algorithm, &storage, &key_id);
    if (algorithm == kClear) {
      // No primary key, or key management no longer holds it (a key can go
      // missing while the radio runs): the transmission is refused, neither
      // sent in the clear on a fixed-key channel nor a reason to restart.
      log_Error(TRK_LOG_KEY_NO_PRIMARY, HAL_HERE(), g.primary, 0);
      s->TxKeyLoaded = 0;
      trk_KeySendReport(TRK_KEY_REPORT_TRANSMIT, TRK_KEY_NONE);
      if (done != nullptr) done(0);
      return;
    }
    s->AlgorithmId = algorithm;
    s->KeyId = key_id;
    s->TxKeyStorage = storage;
    Build(r, kTxId, algorithm, key_id, g.primary);
    s->TxKeyLoaded = 1;
  }
  trk_KeySendReport(TRK_KEY_REPORT_TRANSMIT, s->TxKeyStorage);
  if (g.mode == 1) {
    TxLoad(r, done);
  } else if (done != nullptr) {
    done(g.mode == 0 ? 1 : 0);
  }
}

void trk_KeyReleaseTransmit() {
  if (cp_SharedStateGet()->AlgorithmId == TRK_KEY_RELEASED) return;
  trk_KeySendReport(TRK_KEY_REPORT_RELEASED, 0);
  RadioSharedState* s = cp_SharedStateModify();
  s->TxKeyLoaded = 0;
  s->AlgorithmId = TRK_KEY_RELEASED;
}

void trk_KeySelectReceive() {
  const RadioSharedState* s = cp_SharedStateGet();
  const uint16_t algorithm = s->RxAlgorithmId;
  const uint16_t key_id = s->RxKeyId;
  const uint16_t talkgroup = s->RxTalkgroup;
  const bool was_loaded = s->RxDecodable != 0;
  cp_SharedStateModify()->RxDecodable = 0;
  uint32_t ref = 0;
  if (algorithm == kClear) {
    if (g.report_pending && PathOn()) {
      trk_KeySendReport(TRK_KEY_REPORT_RECEIVE, 0);
      g.report_pending = false;
    }
    g.key_applied = false;
  } else {
    const uint32_t klass = KeysetClass();
    // The algorithm id is one octet on the air; a wider word names no key.
    const bool found = algorithm <= 0xFF &&
                       kmm_KeyRefFindByAlgKey(&ref, static_cast<uint8_t>(algorithm), key_id, kTypeAlgKey, klass) &&
                       Acceptable(ref, klass, talkgroup);
    if (!found) {
      ref = 0;
      trk_KeySendReport(TRK_KEY_REPORT_RECEIVE, TRK_KEY_NONE);
      g.key_applied = false;
    } else {
      g.current_rx = ref;
      cp_SharedStateModify()->RxDecodable = 1;
      if (!was_loaded) g.key_applied = true;
    }
  }
  if (g.key_applied && PathOn()) {
    trk_KeySendReport(TRK_KEY_REPORT_RECEIVE, StorageOf(g.current_rx));
    g.key_applied = false;
  }
  Record r{};
  Build(r, kRxId, ref != 0 ? algorithm : kClear, ref != 0 ? key_id : 0, ref);
  RxLoad(r);
}

void trk_KeyReleaseReceive() {
  if (cp_SharedStateGet()->RxAlgorithmId != TRK_KEY_RELEASED) {
    trk_KeySendReport(TRK_KEY_REPORT_RELEASED, 0);
    RadioSharedState* s = cp_SharedStateModify();
    s->RxDecodable = 0;
    s->RxAlgorithmId = TRK_KEY_RELEASED;
  }
  g.key_applied = false;
  g.report_pending = true;
}

void trk_KeySendReport(uint32_t code, uint16_t value) {
  g_report_notice(code, value);
  alignas(8) uint8_t buf[TRK_KEY_REPORT_BYTES] = {};
  auto* m = reinterpret_cast<TaskMessage*>(buf);
  *m = {sizeof buf, TRK_MSG_KEY_REPORT, MSG_KIND_PLAIN};
  sys_PutBe32(buf + 8, code);
  sys_PutBe16(buf + 12, value);
  sys_SendCopy(TASK_PERS, m);
}

void trk_KeyHoldPath() { path_Request(kPathHold); }

void trk_KeyStartNotifyTimer() {
  if (g.notify == nullptr) g.notify = sys_TimerCreateEventSelf(TRK_MSG_KEY_NOTIFY);
  sys_TimerStart(g.notify, TRK_KEY_NOTIFY_MS);
}

TrkKeyView trk_KeyTestView() {
  return {g.mode,        g.primary,        g.secondary,  g.current_rx, g.talkgroup, g.any_key,  g.network_keyset,
          g.key_applied, g.report_pending, g.tx.busy,    g.tx.waiting, g.rx.busy,   g.rx.waiting};
}

TrkKeyReportNoticeFn trk_KeyReportNoticeOwn() { return ReportNoticeOwn; }

TrkKeyReportNoticeFn trk_KeyReportNoticeTestSet(TrkKeyReportNoticeFn fn) {
  return sys_HookSet(g_report_notice, fn, ReportNoticeOwn);
}

void trk_KeysPowerUp() {
  g = State{};
  g_report_notice = ReportNoticeOwn;
}
void trk_KeyTestReset() { trk_KeysPowerUp(); }
