// The interconnect helpers: dial digit characters, the empty call-back and
// stored-function runner. (The adapters' deliveries to the interconnect on
// the PERS task are tested with the interconnect.)
#include <gtest/gtest.h>

#include "cp/netscan/interconnect_helpers.h"

namespace {

TEST(InterconnectHelpersTest, DialDigitCharacters) {
  const char want[] = "0123456789*#  P";  // 0..14
  for (uint32_t d = 0; d <= 14; ++d) EXPECT_EQ(pers_DialDigitChar(d), want[d]) << d;
  EXPECT_EQ(pers_DialDigitChar(15), '\0');
  EXPECT_EQ(pers_DialDigitChar(16), ' ');
  EXPECT_EQ(pers_DialDigitChar(255), ' ');
}

int g_runs;

TEST(InterconnectHelpersTest, NoOpAndStoredFunction) {
  EXPECT_EQ(pers_NoOp(0xDEADBEEF), 0xDEADBEEFu);
  PersStoredFn cell = [] { g_runs++; };
  EXPECT_EQ(pers_RunStored(&cell), &cell);
  EXPECT_EQ(g_runs, 1);
  cell = nullptr;
  EXPECT_EQ(pers_RunStored(&cell), &cell) << "an empty cell runs nothing";
  EXPECT_EQ(g_runs, 1);
}

}  // namespace
