// Audio test commands typed on the test console of a booted radio: the
// texts of the builds' unsupported forms, the announcement playback with its
// later result line, and the recording operations.
#include <gtest/gtest.h>

#include <string>

#include "radio_hw/audio_services.h"
#include "test_console/audio_test_commands.h"
#include "tests/test_console/test_mode_console.h"

namespace audio_test_commands_test {

class AudioTestCommands : public test_mode_console::TestModeConsole {};

TEST_F(AudioTestCommands, UnsupportedFormsAndRecording) {
  const std::string na = "Not Supported on this build\r-";
  struct Case {
    const char* line;
    std::string out;
  } const cases[] = {
      {"515 1 2 3 4", na},
      {"517 G", na},
      {"517 G 1 2 3", na},
      {"517 n 5", na},
      {"517 H 1 2 3", na},
      {"517", kTmBad},
      {"518 c", "Yes, recording is supported.\r-"},
      {"518 l", "Current Recording length (x0.1Sec): 0\r-"},
      {"518 t", "Recording time stamp unavailable.\r-"},
      {"518 d", kTmPrompt},
      {"518 r", kTmPrompt},
      {"518 q", kTmBad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(TypeLine(c.line), c.out);
  }
  const std::string available = TypeLine("518 a");
  EXPECT_EQ(available.rfind("Recording time available (x0.1Sec): ", 0), 0u) << available;
  std::string help;
  for (const char* l : {"LAST_OVER_REPEAT_CONTROL", "   p - Play", "   s - Stop", "   c - Check Capability",
                        "   a - Check Availability", "   m - Mark Start", "   n - Mark End",
                        "   d - Disable recording", "   r - Release lock", "   x - Delete", "   l - Length",
                        "   t - Stop Time"}) {
    help += std::string(l) + "\r";
  }
  EXPECT_EQ(TypeLine("518", 500), help + "-");
}

// The prompt comes at once; the result follows as a line of its own.
TEST_F(AudioTestCommands, PlaybackResultFollowsThePrompt) {
  EXPECT_EQ(TypeLine("516 3", 0), kTmPrompt);
  tk::RunFor(3000);
  const std::string later = console_port::Take();
  EXPECT_TRUE(later == "Playback Done\r" || later.rfind("Playback Error!", 0) == 0) << later;
  EXPECT_EQ(TypeLine("516"), kTmPrompt);
  const char* texts[] = {"Playback Done",  "Playback Error! Queue Full", "Playback Error! Closed",
                         "Playback Error! Rejected", "Playback Error! Aborted", "Playback response not recognised",
                         "Playback response not recognised", "Playback Seqeunce Killed",
                         "Playback response not recognised"};
  for (uint32_t s = 0; s < 9; s++) EXPECT_STREQ(cctm_PlaybackText(s), texts[s]) << s;
}

}  // namespace audio_test_commands_test
