#include "pers/crash_restart.h"

#include "core/reboot.h"
#include "platform/hal/hal.h"
#include "storage/nv_store.h"

namespace {
constexpr uint16_t kItemCrashFlag = 70;
constexpr uint16_t kItemCrashImage = 71;
}  // namespace

uint32_t pers_CrashNvFlag() {
  PLACEHOLDER("pers_CrashNvFlag");
  uint8_t flag = 0;
  return nv_Read(kItemCrashFlag, &flag, sizeof flag) ? flag : 0;
}

void pers_CrashNextImage() {
  PLACEHOLDER("pers_CrashNextImage");
  uint32_t v = 0;
  if (!nv_Read(kItemCrashImage, &v, sizeof v)) return;
  sys_SetNextBootLetter(v == 1 ? 'B' : v == 2 ? 'C' : 'A');
}
