#include "keymgmt/kmm_zeroize.h"

#include "core/byte_stream.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/task.h"
#include "keymgmt/kmm_auth_keys.h"
#include "keymgmt/kmm_engine.h"
#include "keymgmt/kmm_fields.h"
#include "keymgmt/kmm_key_refs.h"
#include "keymgmt/kmm_rsi.h"
#include "keymgmt/kmm_status.h"
#include "platform/hal/hal.h"
#include "storage/nv_store.h"

namespace {

uint8_t g_kekFlags;
bool g_zeroized;
NvWaiter g_saved;

void ZeroizeSavedOnPers(void*) { kmm_HandlerDone(KMM_STATUS_DONE, 0); }

// DATABASE task: the commit holding the erasure is durable and its
// superseded copies scrubbed.
void ZeroizeSaved(NvWaiter*, void*, uint32_t, uint32_t, uint32_t) {
  sys_PostCallNoArgs(TASK_PERS, ZeroizeSavedOnPers);
}

}  // namespace

// Every key goes: the 132 records, the unit key table (identities and key
// bytes), the codeplug key record in RAM and the group RSI; the temporaries
// when the item ends (34 is sent under the key that verified 33). 34 is
// answered only once the save is durable in flash and no superseded copy of
// the tables is left, so a power loss after it brings no key back.
void kmm_HandleZeroize() {
  kmm_KeyRefErase(KMM_ERASE_ALL);
  uint16_t unit_keys = 0;
  (void)kmm_AuthKeyDelete(nullptr, &unit_keys);
  kmm_KeyRefClearCodeplug();
  (void)kmm_RsiSet(2, 0);
  g_zeroized = true;
  g_saved = {nullptr, nullptr, ZeroizeSaved};
  if (!kmm_KeyRefSaveDurable(&g_saved)) {
    // The store takes no session: the keys left RAM but not flash.
    log_Error(KMM_LOG_ZEROIZE_UNSAVED, HAL_HERE(), 0, 0);
    kmm_HandlerDone(KMM_STATUS_NOT_PERFORMED, 0);
  }
}

void kmm_FindSendKek() {
  g_kekFlags = 0;
  uint32_t ref = 0;
  if (!kmm_KeyRefFindByStorage(&ref, KMM_STORAGE_ANY, 0, 2, 3)) g_kekFlags = KMM_KEK_NONE;
}

void kmm_WriteKekFlags(ByteStream** out, uint8_t* bit7) {
  (void)kmm_FieldWrite(out != nullptr ? *out : nullptr, g_kekFlags, 1, KMM_LOG_STATUS_WRITE);
  if (bit7 != nullptr) *bit7 = g_kekFlags & 0x80;
}

void kmm_BuildStatusReport(uint16_t a, uint8_t b, uint8_t c) {
  ByteStream* out = kmm_OutputStream();
  uint8_t bit7 = 0;
  kmm_WriteKekFlags(&out, &bit7);
  (void)kmm_FieldWrite(out, 0, 1, KMM_LOG_STATUS_WRITE);
  (void)kmm_FieldWrite(out, b, 1, KMM_LOG_STATUS_WRITE);
  (void)kmm_FieldWrite(out, a, 2, KMM_LOG_STATUS_WRITE);
  (void)kmm_FieldWrite(out, c, 1, KMM_LOG_STATUS_WRITE);
  kmm_RequestBuilt();
}

void kmm_ZeroizeItemEnded() {
  if (!g_zeroized) return;
  g_zeroized = false;
  for (uint32_t ref = KMM_REF_TEMP_FIRST; ref < KMM_REF_TEMP_FIRST + 4; ++ref) kmm_KeyRefClear(ref);
}
