// The audio path and routing commands on a booted radio: the DSP commands
// and route lists the model sees, and the path owner watch's report lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cp/audio/output_stage.h"
#include "radio_hw/audio_outputs.h"
#include "test_console/audio_path_commands.h"
#include "tests/test_console/test_mode_console.h"

namespace audio_path_commands_test {

class AudioPathCommands : public test_mode_console::TestModeConsole {
 protected:
  static size_t RouteLists() { return DspSent({25}).size(); }
  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
  }
};

// Path mode 3's DSP command, the keywords that change nothing and those that
// re-route, the audio test routing entered once.
TEST_F(AudioPathCommands, RoutesAndDspRequests) {
  struct Case {
    const char* line;
    std::string out;
  } const cases[] = {
      {"321 131", kTmPrompt}, {"321 132", kTmBad}, {"321 99", kTmBad},
      {"308 SE 1", kTmPrompt}, {"309 TH 1", kTmPrompt}, {"309 me 0", kTmPrompt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(TypeLine(c.line), c.out);
  }
  EXPECT_EQ(DspSent({148}), (std::vector<Sent>{{148, {31}}}));
  EXPECT_EQ(RouteLists(), 0u) << "SE, TH and ME change no route";
  EXPECT_EQ(TypeLine("308 RH 1"), kTmPrompt);
  EXPECT_GT(RouteLists(), 0u);
  board_DspClearLogs();
  EXPECT_EQ(TypeLine("18"), kTmPrompt);
  EXPECT_EQ(TypeLine("18"), kTmPrompt);
  EXPECT_EQ(DspSent({74}).size(), 1u) << "the audio test routing is entered once";
  EXPECT_EQ(TypeLine("19"), kTmPrompt);
  for (const char* line : {"20", "21", "22", "23", "346", "347", "348", "349"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(TypeLine(line), kTmPrompt);
  }
}

// Each 381 1 registers the watch once more, so every path state prints once
// per registration, until as many 381 0 remove them.
TEST_F(AudioPathCommands, PathOwnerWatchCountsItsRegistrations) {
  EXPECT_EQ(TypeLine("381 1"), kTmPrompt);
  EXPECT_EQ(TypeLine("381 1"), kTmPrompt);
  const std::string forced = TypeLine("20", 200) + TypeLine("21", 200);
  const size_t lines = Count(forced, " 0\r") + Count(forced, " 1\r");
  EXPECT_GE(lines, 2u) << forced;
  EXPECT_EQ(lines % 2, 0u) << "every state printed twice: " << forced;
  EXPECT_EQ(TypeLine("381 0"), kTmPrompt);
  EXPECT_EQ(TypeLine("381 0"), kTmPrompt);
  const std::string after = TypeLine("20", 200) + TypeLine("21", 200);
  EXPECT_EQ(after, std::string(kTmPrompt) + kTmPrompt);
  EXPECT_EQ(TypeLine("381 2"), kTmBad);
}

// The volume setting, the audio profile types of 138 (DSP audio mode 0 and
// 1) and the output override of 74, whose action defaults to none.
TEST_F(AudioPathCommands, VolumeProfileTypeAndOutputOverride) {
  struct Case {
    const char* line;
    std::string out;
  } const cases[] = {
      {"138 0", kTmPrompt}, {"138 1", kTmPrompt}, {"138 2", kTmBad},
      {"138 3", kTmBad},      {"74 1 5", kTmBad},   {"74 4", kTmBad},
  };
  board_DspClearLogs();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(TypeLine(c.line), c.out);
  }
  EXPECT_EQ(DspSent({146}), (std::vector<Sent>{{146, {0}}, {146, {1}}}));
  EXPECT_EQ(TypeLine("110 200"), kTmPrompt);
  uint8_t volume = 0;
  RunOnTask(TASK_CP, [&] { volume = cp_OutputStageView().volume; });
  EXPECT_EQ(volume, 200);
  uint32_t output = AUD_OUT_NONE;
  for (const char* line : {"74 2", "74 3 4", "74 0"}) {
    EXPECT_EQ(TypeLine(line), kTmPrompt) << line;
  }
  RunOnTask(TASK_CP, [&] { output = ioapas_CurrentOutput(); });
  EXPECT_EQ(output, AUD_OUT_INTERNAL) << "mode 0 forces the internal speaker";
}

}  // namespace audio_path_commands_test
