// Call processing's start-up record in parallel flash region 1.
//
// cp_StartupRecordRead (read once by the DATABASE task at start; fills the
// key slot store) is declared where that task calls it: storage/upcalls.h.
#pragma once

#include "storage/upcalls.h"
