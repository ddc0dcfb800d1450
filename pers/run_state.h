// The PERS task's run state.
#pragma once

// True while the PERS run state is 1 or 2.
bool pers_IsRunning();
