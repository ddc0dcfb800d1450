#include "keymgmt/kmm_key_refs.h"

#include "platform/hal/hal.h"

void kmm_KeyRefFields(uint32_t, uint16_t* keyset, uint16_t* algorithm, uint16_t* storage_id, uint16_t* key_id) {
  PLACEHOLDER("kmm_KeyRefFields");
  *keyset = 0;
  *algorithm = 128;
  *storage_id = 0;
  *key_id = 0;
}
void kmm_KeyRefMaterial(uint32_t, uint8_t** material, uint16_t* length) {
  PLACEHOLDER("kmm_KeyRefMaterial");
  *material = nullptr;
  *length = 0;
}
bool kmm_KeyRefFindByAlgKey(uint32_t*, uint8_t, uint16_t, uint32_t, uint32_t) {
  PLACEHOLDER("kmm_KeyRefFindByAlgKey");
  return false;
}
void kmm_KeyRefStandinAdd(const KmmKeyRefStandin&) {}
void kmm_KeyRefStandinClear() {}
