#include "platform/hal/standin_recording.h"

namespace {
bool g_recording;
}  // namespace

void hal_StandinRecordingSet(bool on) { g_recording = on; }
bool hal_StandinRecording() { return g_recording; }
