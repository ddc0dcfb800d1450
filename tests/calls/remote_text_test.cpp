// Remote unit command text: responses and reports to text for every row of
// the class tables with their decimal forms, the location record, the text
// line's header, and host lines to frames (accepted with their binary data,
// refused for every rule they break).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/arbiter/remote_commands.h"
#include "calls/arbiter/remote_text.h"
#include "drivers/upcalls.h"

namespace remote_text_test {

using Bytes = std::vector<uint8_t>;

struct TextCase {
  const char* name;
  uint8_t cls;
  uint8_t type;
  Bytes data;
  RemoteText result;
  const char* text;
};

std::string Response(const TextCase& c, RemoteText* r) {
  char out[REMOTE_TEXT_MAX + 1];
  uint32_t n = 0;
  *r = remote_ResponseText(c.cls, c.type, c.data.data(), static_cast<uint32_t>(c.data.size()), out, &n);
  return std::string(out, n);
}

Bytes Status30() {
  return {1,    0x00, 0x01, 0x23, 0x45, 0x01, 0x2C, 7,    0xFF, 0xFF, 0xFF, 0xFB, 0x04, 0xD2, 0x00,
          0x05, 16,   0x00, 18,   0x00, 20,   21,   22,   0x00, 123,  0x00, 5,    0x00, 0x00, 29};
}

GpsFix Fix() {
  GpsFix f{};
  f.status = 1;
  f.hour = 23, f.minute = 59, f.second = 58;
  f.latDegrees = 45, f.latMinutes = 30, f.latMinuteFraction = 1234, f.latHemisphere = 1;
  f.lonDegrees = 122, f.lonMinutes = 15, f.lonMinuteFraction = 5678, f.lonHemisphere = 4;
  f.speedKnots = 12, f.speedTenths = 5, f.courseDegrees = 270, f.courseTenths = 3;
  return f;
}

Bytes LocationBytes(const GpsFix& f) {
  Bytes b(REMOTE_LOCATION_BYTES);
  remote_LocationRecord(f, b.data());
  return b;
}

TEST(RemoteText, DecimalForms) {
  const struct {
    uint32_t value, decimals;
    const char* text;
  } cases[] = {{1234, 2, "12.34"}, {45, 2, "0.45"}, {5, 2, "0.05"}, {0, 2, "0.00"},
               {123, 1, "12.3"},   {5, 1, "0.5"},   {0, 1, "0.0"},  {65535, 2, "655.35"}};
  for (const auto& c : cases) {
    char out[16];
    EXPECT_EQ(std::string(out, remote_Decimals(c.value, c.decimals, out)), c.text) << c.value;
  }
}

TEST(RemoteText, ResponsesOfEveryClassRow) {
  const Bytes b18(18, 9), b19(19, 9);
  const TextCase cases[] = {
      {"0/0 four digits", 0, 0, {0, 0, 0, 1}, RemoteText::Text, "0001"},
      {"0/0 thousands first", 0, 0, {0x00, 0x01, 0xE2, 0x40}, RemoteText::Text, "3456"},
      {"0/0 short", 0, 0, {0, 1}, RemoteText::Nothing, ""},
      {"0/1 decimal", 0, 1, {0x00, 0x01, 0xE2, 0x40}, RemoteText::Text, "123456"},
      {"0/1 long", 0, 1, {0, 0, 0, 0, 1}, RemoteText::Nothing, ""},
      {"0/2 no data", 0, 2, {5, 6}, RemoteText::Text, ""},
      {"0/3 nothing", 0, 3, {}, RemoteText::Nothing, ""},
      {"1/0 one", 1, 0, {1}, RemoteText::Text, "1"},
      {"1/15 other", 1, 15, {2}, RemoteText::Text, "0"},
      {"1/0 two bytes", 1, 0, {1, 1}, RemoteText::Nothing, ""},
      {"1/2 bytes as they are", 1, 2, {'A', 'B'}, RemoteText::Text, "AB"},
      {"1/12 empty", 1, 12, {}, RemoteText::Nothing, ""},
      {"1/3 no data", 1, 3, {1, 2, 3}, RemoteText::Text, ""},
      {"1/16 no data", 1, 16, {}, RemoteText::Text, ""},
      {"1/4 seventeen fields", 1, 4, Status30(), RemoteText::Text,
       "1,74565,300,7,65535,-5,12.34,0.05,16,18,20,21,22,12.3,0.5,0.0,29"},
      {"1/4 29 bytes", 1, 4, Bytes(29, 1), RemoteText::Nothing, ""},
      {"1/5 ten bytes", 1, 5, {1, 0, 0, 1, 0, 2, 3, 4, 5, 6}, RemoteText::Text, "1,256,2,3,4,5,6"},
      {"1/5 seven bytes", 1, 5, Bytes(7, 1), RemoteText::Nothing, ""},
      {"1/5 eighteen bytes", 1, 5, b18, RemoteText::Text,
       "9,151587081,9,9,9,9,9,9,9,9,9,9,9,9,9"},
      {"1/5 nineteen bytes", 1, 5, b19, RemoteText::TooLong, ""},
      {"1/6 date", 1, 6, {31, 12, 0x08, 0x33, 23, 59, 59}, RemoteText::Text, "31,12,2099,23,59,59"},
      {"1/8 four words", 1, 8, {0, 1, 0, 2, 0, 3, 0xFF, 0xFF}, RemoteText::Text, "1,2,3,65535"},
      {"1/9 short", 1, 9, {0, 1, 0, 2}, RemoteText::Nothing, ""},
      {"1/13 word and byte", 1, 13, {1, 0, 9}, RemoteText::Text, "256,9"},
      {"1/1 nothing", 1, 1, {1}, RemoteText::Nothing, ""},
      {"1/17 nothing", 1, 17, {1}, RemoteText::Nothing, ""},
      {"2/0 one", 2, 0, {1}, RemoteText::Text, "1"},
      {"2/0 zero", 2, 0, {0}, RemoteText::Text, "0"},
      {"2/1 location", 2, 1, LocationBytes(Fix()), RemoteText::Text, "1,23,59,58,45,30,1234,N,122,15,5678,W,12,5,270,3"},
      {"2/1 short", 2, 1, Bytes(28, 0), RemoteText::Nothing, ""},
      {"2/2 nothing", 2, 2, {1}, RemoteText::Nothing, ""},
      {"3/0 nothing", 3, 0, {1}, RemoteText::Nothing, ""},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteText r{};
    const std::string text = Response(c, &r);
    EXPECT_EQ(r, c.result);
    if (c.result == RemoteText::Text) {
      EXPECT_EQ(text, c.text);
    }
  }
}

TEST(RemoteText, LocationRecordLayout) {
  GpsFix f = Fix();
  EXPECT_EQ(LocationBytes(f), (Bytes{1,    0, 23, 0, 59, 0, 58, 0,  45,   0, 30, 0x04, 0xD2, 'N', 0, 122,
                              0,    15, 0x16, 0x2E, 'W', 0, 12, 0, 5, 0x01, 0x0E, 0, 3}));
  f.status = 2, f.latHemisphere = 2, f.lonHemisphere = 3;
  const Bytes b = LocationBytes(f);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[13], 'S');
  EXPECT_EQ(b[20], 'E');
}

TEST(RemoteText, LineHeaderAndLimit) {
  uint8_t block[REMOTE_BLOCK];
  ASSERT_TRUE(remote_FormatLine(17, 0, 2, "", 0, block));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), block[250]), "17,0,2,0a,");
  ASSERT_TRUE(remote_FormatLine(4000000000u, 1, 12, "AB", 2, block));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), block[250]), "4000000000,1,12,2a,AB");
  // "17,1,2,240a," is 12 characters: 238 data characters fill the block,
  // 239 do not fit and leave it untouched.
  const std::string data(239, 'x');
  ASSERT_TRUE(remote_FormatLine(17, 1, 2, data.data(), 238, block));
  EXPECT_EQ(block[250], 250);
  block[250] = 0x5A;
  EXPECT_FALSE(remote_FormatLine(17, 1, 2, data.data(), 239, block));
  EXPECT_EQ(block[250], 0x5A);
}

struct LineCase {
  const char* name;
  const char* line;
  bool accepted;
  uint32_t address;
  uint8_t cls, type;
  Bytes data;
  uint32_t odd;
};

TEST(RemoteText, HostLinesToFrames) {
  const LineCase cases[] = {
      {"date to unit 17", "17,1,7,19a,31,12,2099,23,59,59>", true, 17, 1, 7, {31, 12, 0x08, 0x33, 23, 59, 59}, 0},
      {"class 0 type 0", "5,0,0,0a,", true, 5, 0, 0, {}, 0},
      {"class 0 type 1 without data", "5,0,1,0a,", true, 5, 0, 1, {}, 0},
      {"class 0 type 1 with a host", "5,0,1,4a,1234", true, 5, 0, 1, {0, 0, 0x04, 0xD2}, 0},
      {"class 1 type 3", "5,1,3,5a,65535", true, 5, 1, 3, {0xFF, 0xFF}, 0},
      {"class 1 type 16 two fields", "5,1,16,5a,1,300", true, 5, 1, 16, {0, 1, 0x01, 0x2C}, 0},
      {"class 1 type 16 without data", "5,1,16,0a,", true, 5, 1, 16, {}, 0},
      {"class 1 type 12", "5,1,12,0a,", true, 5, 1, 12, {}, 0},
      {"class 2 type 2", "5,2,2,2a,60", true, 5, 2, 2, {0, 60}, 0},
      {"class 2 type 1", "5,2,1,0a,", true, 5, 2, 1, {}, 0},
      {"no length digits", "5,1,0,,", true, 5, 1, 0, {}, 0},
      {"ten-digit address", "4294967295,0,0,0a,", true, 4294967295u, 0, 0, {}, 0},
      {"odd separator", "5;0,0,0a,", true, 5, 0, 0, {}, 1},
      {"year 2100", "17,1,7,19a,31,12,2100,23,59,59>", false, 0, 0, 0, {}, 0},
      {"month 13", "17,1,7,19a,31,13,2099,23,59,59>", false, 0, 0, 0, {}, 0},
      {"day 0", "17,1,7,18a,0,12,2099,23,59,59>", false, 0, 0, 0, {}, 0},
      {"hour 24", "17,1,7,19a,31,12,2099,24,59,59>", false, 0, 0, 0, {}, 0},
      {"date without its closing character", "17,1,7,19a,31,12,2099,23,59,59", false, 0, 0, 0, {}, 0},
      {"date with five fields", "17,1,7,16a,31,12,2099,23,59>", false, 0, 0, 0, {}, 0},
      {"three-digit length", "5,0,1,100a,1", false, 0, 0, 0, {}, 0},
      {"empty address", ",0,0,0a,", false, 0, 0, 0, {}, 0},
      {"eleven-character field", "12345678901,0,0,0a,", false, 0, 0, 0, {}, 0},
      {"address above 32 bits", "4294967296,0,0,0a,", false, 0, 0, 0, {}, 0},
      {"class 3", "5,3,0,0a,", false, 0, 0, 0, {}, 0},
      {"class 0 type 4", "5,0,4,0a,", false, 0, 0, 0, {}, 0},
      {"class 1 type 4", "5,1,4,0a,", false, 0, 0, 0, {}, 0},
      {"class 1 type 3 above 65535", "5,1,3,5a,65536", false, 0, 0, 0, {}, 0},
      {"class 1 type 3 without data", "5,1,3,0a,", false, 0, 0, 0, {}, 0},
      {"class 1 type 16 with 0", "5,1,16,3a,0,1", false, 0, 0, 0, {}, 0},
      {"class 2 type 2 without data", "5,2,2,0a,", false, 0, 0, 0, {}, 0},
      {"class 2 type 3", "5,2,3,0a,", false, 0, 0, 0, {}, 0},
      {"data beyond the line", "5,0,1,5a,12", false, 0, 0, 0, {}, 0},
      {"data not decimal", "5,0,1,2a,1x", false, 0, 0, 0, {}, 0},
      {"line ends in the header", "5,0,0", false, 0, 0, 0, {}, 0},
      {"no comma after the letter", "5,0,0,0ab", false, 0, 0, 0, {}, 0},
      {"empty line", "", false, 0, 0, 0, {}, 0},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteFrame f{};
    uint32_t odd = 0;
    const std::string line = c.line;
    const bool ok = remote_ParseLine(line.data(), static_cast<uint32_t>(line.size()), &f, &odd);
    ASSERT_EQ(ok, c.accepted);
    if (!ok) continue;
    EXPECT_EQ(f.address, c.address);
    EXPECT_EQ(f.cls, c.cls);
    EXPECT_EQ(f.type, c.type);
    EXPECT_EQ(Bytes(f.data, f.data + f.n), c.data);
    EXPECT_EQ(odd, c.odd);
  }
}

}  // namespace remote_text_test
