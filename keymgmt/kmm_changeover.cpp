#include "keymgmt/kmm_changeover.h"

#include "keymgmt/kmm_engine.h"
#include "keymgmt/kmm_fields.h"
#include "keymgmt/kmm_key_refs.h"
#include "keymgmt/kmm_status.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint8_t kCodeplugInstance = 1;

bool ClearSupersededKeys() {
  if (!db_IsInstanceOpen(kCodeplugInstance)) return false;
  uint16_t value = 0;
  return db_ReadArray(nullptr, KMM_FIELD_CLEAR_SUPERSEDED, 0, 1, DB_ARRAY_U16, &value, 0) == 1 && value != 0;
}

void ChangeoverWrite(ByteStream* tx, uint8_t value) {
  if (tx != nullptr) (void)kmm_FieldWrite(tx, value, 1, KMM_LOG_CHANGEOVER_FIELD);
}

}  // namespace

uint8_t kmm_ChangeoverApply(ByteStream* rx, ByteStream* tx) {
  const uint8_t s = static_cast<uint8_t>(kmm_FieldRead(rx, 1, KMM_LOG_CHANGEOVER_FIELD));
  const uint8_t a = static_cast<uint8_t>(kmm_FieldRead(rx, 1, KMM_LOG_CHANGEOVER_FIELD));
  const uint32_t state_s = kmm_KeysetState(s);
  const uint32_t state_a = kmm_KeysetState(a);
  const bool same = kmm_KeysetSameGroup(s, a);
  uint8_t result = KMM_STATUS_NOT_PERFORMED;
  uint8_t echo_s = state_s == KEYSET_ACTIVE ? s : 0;
  uint8_t echo_a = 0;
  if (state_s == KEYSET_ACTIVE && state_a == KEYSET_INACTIVE && same) {
    kmm_KeysetActivate(a);
    if (ClearSupersededKeys()) {
      KeyRefList list{};
      kmm_KeyRefCollect(&list, KEYSET_STATE_ANY, s, 255);
      for (uint16_t i = 0; i < list.count; ++i) kmm_KeyRefClear(list.refs[i]);
    }
    result = KMM_STATUS_DONE;
    echo_a = a;
  } else if (state_a == KEYSET_ACTIVE && same) {
    result = KMM_STATUS_DONE;
    echo_s = 0;
    echo_a = a;
  } else if (state_s == 0 || state_a == 0) {
    result = KMM_STATUS_NO_SUCH_ITEM;
  }
  ChangeoverWrite(tx, echo_s);
  ChangeoverWrite(tx, echo_a);
  return result;
}

void kmm_RespondChangeover() {
  ByteStream* rx = kmm_InputStream();
  ByteStream* tx = kmm_OutputStream();
  const uint8_t n = static_cast<uint8_t>(kmm_FieldRead(rx, 1, KMM_LOG_CHANGEOVER_FIELD));
  ChangeoverWrite(tx, n);
  uint8_t detail = KMM_STATUS_DONE;
  for (uint16_t i = 0; i < n; ++i) {
    const uint8_t r = kmm_ChangeoverApply(rx, tx);
    if (detail == KMM_STATUS_DONE) detail = r;
  }
  kmm_HandlerDone(KMM_STATUS_DONE, detail);
}
