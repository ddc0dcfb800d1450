// RF switching activity: whether the RF path is switching (a synthesizer
// lock or a receiver/transmitter change under way), which test commands that
// take the DSP into a measurement test must not disturb.
//
// Not built yet: a stand-in with its final name, false unless a test says
// otherwise. Any task.
#pragma once

bool iotxrx_RfBusy();
void iotxrx_RfBusyTestSet(bool busy);
