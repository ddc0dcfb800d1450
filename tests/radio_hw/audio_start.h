// The CP task's audio start (the audio services with their DSP message
// entries, and the recording machine), run on the CP task of a booted
// machine as the CP start will run it.
#pragma once

#include <gtest/gtest.h>

#include "core/msg.h"
#include "core/task.h"
#include "platform/testkit/testkit.h"
#include "radio_hw/audio_services.h"

inline void StartAudioOnCp() {
  static bool done;
  done = false;
  sys_PostCallNoArgs(TASK_CP, [](void*) {
    ioapas_AudioStart();
    ioapas_RecordingInit();
    done = true;
  });
  ASSERT_EQ(tk::RunUntil([] { return done; }, 1'000), KERN_RUN_CONDITION);
}
