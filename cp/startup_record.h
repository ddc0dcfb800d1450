// Call processing's start-up record in parallel flash region 1.
#pragma once

// Read once by the DATABASE task at start; fills the key slot store.
void cp_StartupRecordRead();
