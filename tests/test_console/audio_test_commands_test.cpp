// Audio test commands typed on the test console of a booted radio: the
// texts of the builds' unsupported forms, the announcement playback with its
// later result line, and the recording operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "radio_hw/audio_services.h"
#include "radio_hw/va_slots.h"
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

// 516 alone is the control request with word 0: it ends the playback
// sequence, so a playback just queued ends aborted or killed, not done.
TEST_F(AudioTestCommands, ControlRequestEndsThePlayback) {
  EXPECT_EQ(TypeLine("516 3", 0), kTmPrompt);
  const std::string stop = TypeLine("516", 20);
  tk::RunFor(3000);
  const std::string all = stop + console_port::Take();
  EXPECT_EQ(all.rfind(kTmPrompt, 0), 0u) << all;
  EXPECT_TRUE(all.find("Playback Seqeunce Killed\r") != std::string::npos ||
              all.find("Playback Error! Aborted\r") != std::string::npos)
      << all;
  EXPECT_EQ(all.find("Playback Done"), std::string::npos) << all;
}

}  // namespace audio_test_commands_test

namespace audio_test_commands_test {

// The slot test against the DSP model's announcement store (64 slots, so
// slot 63 exists): a full pass ends "Slot verification passed"; bytes
// spoiled in the store before the read-back print the compare error once.
TEST_F(AudioTestCommands, SlotTest) {
  board_DspVaSetSlotCount(64);
  EXPECT_EQ(TypeLine("517 T", 20'000), "Slot verification passed\r-");
  const std::vector<uint8_t> image = board_DspVaSlot(63);
  ASSERT_EQ(image.size(), CCTM_SLOT_IMAGE_LENGTH);
  const uint8_t head[] = {0x00, 0x01, 0x00, 0x8F, 0x00, 0x7F, 0x00, 0x7F, 0x00, 0x10, 0x00, 0x00, 0x53, 0xC3};
  EXPECT_TRUE(std::equal(std::begin(head), std::end(head), image.begin()));
  EXPECT_EQ(image[253], 0);
  EXPECT_EQ(image[254], 0xFF);
  EXPECT_EQ(image[256], 0xAA);
  EXPECT_EQ(image[284], 0xFF);

  board_DspVaSlot(63).clear();
  console_port::Type("517 T\r", 0);
  ASSERT_EQ(tk::RunUntil([] { return board_DspVaSlot(63).size() == CCTM_SLOT_IMAGE_LENGTH; }, 20'000),
            KERN_RUN_CONDITION);
  board_DspVaSlot(63)[100] ^= 0xFF;
  board_DspVaSlot(63)[200] ^= 0xFF;
  tk::RunFor(20'000);
  EXPECT_EQ(console_port::Take(), "Read slot failed - Compare Error\rSlot verification passed\r-");
}

}  // namespace audio_test_commands_test
