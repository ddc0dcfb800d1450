#include "otap/db_backup.h"

#include "platform/hal/hal.h"

bool otap_BackupsComplete() {
  PLACEHOLDER("otap_BackupsComplete");
  return false;
}
