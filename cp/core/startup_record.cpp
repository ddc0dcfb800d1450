#include "cp/core/startup_record.h"

#include "platform/hal/hal.h"

void cp_StartupRecordRead() { PLACEHOLDER("cp_StartupRecordRead"); }
