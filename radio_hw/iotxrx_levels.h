// RF level configuration of RF control: the level points, compensation lines
// and level curves, and the front-end AGC curve sent to the DSP at start-up.
//
// Not built yet: the call here is a stand-in with its final name.
#pragma once

// First step of RF control start-up: loads the RF level tables and the
// front-end AGC curve and sends the curve to the DSP (defaults when a table
// is missing or invalid).
void iotxrx_LoadRfLevelTables();
