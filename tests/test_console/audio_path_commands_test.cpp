// The audio path and routing commands on a booted radio: the DSP commands
// and route lists the model sees, and the path owner watch's report lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace audio_path_commands_test
