// Call processing's fill of the platform entry table.
#pragma once

// Record 0 takes this unit's platform variant, platform name and instance
// name; records 1 to 4 are marked free. Runs from the PERS start.
void cp_PlatformEntriesInit();
