// Boot hand-over: the two layouts, their defaults, hand-overs that cannot be
// trusted, and the cold or warm decision.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/boot_params.h"
#include "core/startup.h"
#include "platform/hal/hal.h"
#include "platform/testkit/testkit.h"

namespace {

using BootParamsTest = tk::MachineTest;

uint8_t* At(uint32_t target) { return static_cast<uint8_t*>(hal_BootAddr(target)); }

void Put(uint32_t target, uint32_t v) {
  for (int i = 0; i < 4; i++) At(target)[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The area as a boot loader writes it; the count may claim other than the
// texts given.
void Handover(const std::vector<std::string>& texts, int64_t count = -1) {
  std::memset(At(BOOT_AREA_COUNT), 0, 0x200);
  Put(BOOT_AREA_VECTOR_PTR, BOOT_AREA_VECTOR);
  Put(BOOT_AREA_ENV_PTR, BOOT_AREA_ENV);
  uint32_t at = BOOT_AREA_TEXTS;
  for (size_t i = 0; i < texts.size(); i++) {
    std::memcpy(At(at), texts[i].c_str(), texts[i].size() + 1);
    Put(BOOT_AREA_VECTOR + 4 * static_cast<uint32_t>(i), at);
    at += static_cast<uint32_t>(texts[i].size()) + 1;
  }
  Put(BOOT_AREA_COUNT, count < 0 ? static_cast<uint32_t>(texts.size()) : static_cast<uint32_t>(count));
}

struct Values {
  uint32_t tagged;
  char mode;
  char restart;
  char sub;
  uint32_t n_absent;
  uint32_t mode_m;
  char image;
  uint8_t flag_f;
  uint8_t flag_s;

  bool operator==(const Values&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Values& v) {
  return os << "tagged " << v.tagged << " mode '" << v.mode << "' restart " << int(v.restart) << " sub "
            << int(v.sub) << " n_absent " << v.n_absent << " mode_m " << v.mode_m << " image '" << v.image
            << "' flags " << int(v.flag_f) << int(v.flag_s);
}

Values Parse() {
  const uint32_t tagged = sys_BootParamsParse();
  EXPECT_EQ(sys_BootNotPowerUp(), sys_BootModeLetter() != 'H' ? 1u : 0u);
  return {tagged,          sys_BootModeLetter(), sys_BootReasonChar(), sys_BootSubLetter(), sys_BootNOptionAbsent(),
          sys_BootModeIsM(), sys_BootImageLetter(), sys_BootFlags()[0],  sys_BootFlags()[1]};
}

constexpr Values kDefaults = {0, 'H', 0, 0, 1, 0, 'A', 0, 0};

Values With(Values v, uint32_t tagged) {
  v.tagged = tagged;
  return v;
}

TEST_F(BootParamsTest, LayoutsGiveTheirLettersAndFlags) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    Values want;
  };
  const std::string long_flags = std::string(300, 'x') + "S";
  const Case cases[] = {
      {"nothing", {}, kDefaults},
      {"tagged power-up", {"LDR0B", "H", "-", "-", "-A"}, {1, 'H', '-', 0, 1, 0, 'A', 0, 0}},
      {"tagged n with N and sub", {"xxxxB", "nNz", "R", "-", "-C"}, {1, 'n', 'R', 'z', 0, 0, 'C', 0, 0}},
      {"tagged q without N", {"xxxxB", "qE-", "!", "-", "-B"}, {1, 'q', '!', '-', 1, 0, 'B', 0, 0}},
      {"tagged m", {"xxxxB", "mE-", "F", "-", "-A"}, {1, 'm', 'F', '-', 1, 1, 'A', 0, 0}},
      {"tagged S ignores N and sub", {"xxxxB", "SNz", "R", "-", "-B"}, {1, 'S', 'R', 0, 1, 0, 'B', 0, 0}},
      {"tagged P option", {"xxxxB", "S", "R", "P", "-A"}, {1, 'S', 'R', 0, 1, 1, 'A', 0, 0}},
      {"tagged unknown mode is H", {"xxxxB", "XNz", "R", "-", "-B"}, {1, 'H', 'R', 0, 1, 0, 'B', 0, 0}},
      {"tagged with 4 arguments", {"xxxxB", "nNz", "R", "-"}, With(kDefaults, 1)},
      {"tagged, short texts take defaults", {"xxxxB", "n", "", "", "-"}, {1, 'n', 0, 0, 1, 0, 'A', 0, 0}},
      {"tagged, 8 with flags", {"xxxxB", "H", "-", "-", "-A", "", "", "aFbS"}, {1, 'H', '-', 0, 1, 0, 'A', 1, 1}},
      {"tagged, 7 reads no flags", {"xxxxB", "H", "-", "-", "-A", "", "FS"}, {1, 'H', '-', 0, 1, 0, 'A', 0, 0}},
      {"tagged, long flag list", {"xxxxB", "H", "-", "-", "-A", "", "", long_flags}, {1, 'H', '-', 0, 1, 0, 'A', 0, 1}},
      {"short", {"prog", "nNzBR"}, {0, 'n', 'R', 'z', 0, 0, 'B', 0, 0}},
      {"short, text ends early", {"prog", "q"}, {0, 'q', 0, 0, 1, 0, 'A', 0, 0}},
      {"fifth character past the end", {"xxxB", "SNzCR"}, {0, 'S', 'R', 'z', 0, 0, 'C', 0, 0}},
      {"one argument only", {"prog"}, kDefaults},
  };
  for (const Case& c : cases) {
    tk::ClearLogs();
    Handover(c.texts);
    EXPECT_EQ(Parse(), c.want) << c.name;
    EXPECT_EQ(tk::LogCount(BOOT_LOG_FLAGS_LONG), c.name == std::string("tagged, long flag list") ? 1u : 0u) << c.name;
  }
}

TEST_F(BootParamsTest, UntrustworthyHandoversUseOnlyWhatIsSound) {
  const std::vector<std::string> tagged = {"xxxxB", "nNz", "R", "-", "-C"};
  const Values full = {1, 'n', 'R', 'z', 0, 0, 'C', 0, 0};
  struct Case {
    const char* name;
    void (*spoil)();
    Values want;
  };
  const Case cases[] = {
      {"count above 10 read as 10", [] { Put(BOOT_AREA_COUNT, 0xFFFFFFFF); }, full},
      {"vector pointer elsewhere", [] { Put(BOOT_AREA_VECTOR_PTR, BOOT_AREA_VECTOR + 4); }, kDefaults},
      {"argument 0 before the texts", [] { Put(BOOT_AREA_VECTOR, BOOT_AREA_ENV); }, kDefaults},
      {"argument 0 outside the area", [] { Put(BOOT_AREA_VECTOR, 0x00001000); }, kDefaults},
      {"argument 3 past the last start", [] { Put(BOOT_AREA_VECTOR + 12, BOOT_AREA_TEXT_LAST_START + 1); },
       With(kDefaults, 1)},
      {"argument 1 never ends",
       [] {
         std::memset(At(0x400001F0), 'n', 0x10);
         Put(BOOT_AREA_VECTOR + 4, 0x400001F0);
       },
       With(kDefaults, 1)},
      {"argument 1 ends on the area's last byte",
       [] {
         std::memset(At(0x400001F0), 'q', 0x0F);
         At(BOOT_AREA_LAST)[0] = 0;
         Put(BOOT_AREA_VECTOR + 4, 0x400001F0);
       },
       {1, 'q', 'R', 'q', 1, 0, 'C', 0, 0}},
  };
  for (const Case& c : cases) {
    Handover(tagged);
    c.spoil();
    EXPECT_EQ(Parse(), c.want) << c.name;
  }
}

TEST_F(BootParamsTest, StartIsColdForPowerUpHandoverOrAMarkerOtherThanOne) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    uint8_t marker;
    bool cold;
  };
  const Case cases[] = {
      {"nothing, first start", {}, 0, true},
      {"nothing, after a restart", {}, 1, false},
      {"nothing, garbage marker", {}, 7, true},
      {"tagged H", {"xxxxB", "H", "-", "-", "-A"}, 1, true},
      {"tagged n", {"xxxxB", "nN-", "L", "-", "-A"}, 1, false},
      {"tagged n, first start", {"xxxxB", "nN-", "L", "-", "-A"}, 0, true},
      {"short H", {"prog", "H"}, 1, false},
  };
  uint8_t* marker = At(HAL_WARM_MARKER);
  uint8_t* crash = At(HAL_CRASH_AREA);
  uint8_t* client = At(HAL_CLIENT_DATA_AREA);
  for (const Case& c : cases) {
    Handover(c.texts);
    *marker = c.marker;
    std::memset(crash, 0x5A, HAL_CRASH_AREA_SIZE);
    std::memset(client, 0xC3, 64);
    EXPECT_EQ(sys_BootDecideStart(), c.cold ? 1u : 0u) << c.name;
    EXPECT_EQ(*marker, c.cold ? 1 : c.marker) << c.name;
    EXPECT_EQ(crash[0], c.cold ? 0 : 0x5A) << c.name;
    EXPECT_EQ(crash[HAL_CRASH_AREA_SIZE - 1], c.cold ? 0 : 0x5A) << c.name;
    EXPECT_EQ(client[0], 0xC3) << c.name << ": client data is not the start's to clear";
  }
}

}  // namespace
