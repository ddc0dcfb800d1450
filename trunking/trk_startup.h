// Trunking's start-up as far as call processing needs it until trunking is
// built: registers the Phase 2 link's channel mode table and resets the link
// debug log (and with it the link control override), then starts the DSP
// request slots (DSP command 107, once). Run at the end of the CP
// task's entry into its alternate state. CP task only.
#pragma once

void trk_Startup();
