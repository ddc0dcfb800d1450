// The switch that lets the stand-ins of subsystems not built yet record their
// calls for the tests (core/standin_calls.h). Off at start; the test kit turns
// it on at each machine power-up, the simulator never does, so that a long
// run neither grows the records nor pays for them.
#pragma once

void hal_StandinRecordingSet(bool on);
bool hal_StandinRecording();
