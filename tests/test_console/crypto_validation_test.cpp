// Commands 740 and 741 through the test console on a booted radio (CP in its
// default test state), with the validation module running on the DSP model's
// cipher engine: what a technician sees for each request line, what the
// pending request holds afterwards, and the operations' results.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/byte_stream.h"
#include "core/fault_log.h"
#include "core/task.h"
#include "cp/network/crypto_validation.h"
#include "keymgmt/validation/crypto_validation.h"
#include "platform/board/dsp_cipher_model.h"
#include "platform/board/dsp_model.h"
#include "platform/testkit/testkit.h"
#include "test_console/command_parser.h"
#include "tests/core/boot_fixture.h"
#include "tests/test_console/console_port.h"

namespace crypto_console_test {

constexpr char kBad[] = "{C02}\r-";
constexpr char kBusy[] = "{C03}\r-";
constexpr char kDone[] = "\r-";

class CryptoConsoleTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    tk::RunFor(300);
    console_port::Attach();
    RunOnTask(TASK_CP, [] {
      crypto_ValidationReset();
      cp_CryptoValidateReset();
    });
    board_DspClearLogs();
    tk::ClearLogs();
  }
  void TearDown() override {
    RunOnTask(TASK_CP, [] { crypto_ValidationReset(); });
    BootedTest::TearDown();
  }
  // One request line as command 740; what the console wrote.
  static std::string Line(const std::string& request, uint64_t ms = 100) {
    console_port::Type("740 " + request + "\r", ms);
    return console_port::Take();
  }
  static const CryptoRequest& Req() { return *crypto_PendingRequest(); }
  static std::vector<uint8_t> KeyBuffer(size_t from, size_t n) {
    const uint8_t* k = crypto_KeyBuffer();
    return std::vector<uint8_t>(k + from, k + from + n);
  }
  static std::string Hex(size_t bytes, uint8_t first = 0) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < bytes; ++i) {
      std::snprintf(b, sizeof b, "%02x", static_cast<uint8_t>(first + i));
      s += b;
    }
    return s;
  }
};

// Lines that set parameters or are refused, each with the pending request
// field that shows its effect.
TEST_F(CryptoConsoleTest, ParameterLines) {
  struct Case {
    const char* line;
    const char* wire;
    uint16_t CryptoRequest::*field;  // null: no field to check
    uint16_t want;
  };
  const Case cases[] = {
      {"KEY=0011", kBad, nullptr, 0},
      {"KE = 00", kBad, nullptr, 0},
      {"KEYY = 0011223344556677", kBad, nullptr, 0},
      {"KEYS = 0001020304050607", kBad, nullptr, 0},
      {"plaintext = 00", kBad, nullptr, 0},
      {"KEY = 001", kBad, nullptr, 0},
      {"KEY = 00112233445566g7", kBad, nullptr, 0},
      {"KEY = 00112233445566778899", kBad, &CryptoRequest::keyLength, 24},
      {"Len = 1024", kDone, &CryptoRequest::messagePending, 128},
      {"Len = 7", kDone, &CryptoRequest::messagePending, 0},
      // 99999999999999999999 = 65535 (mod 65536).
      {"Len = 99999999999999999999", kDone, &CryptoRequest::messagePending, 8191},
      {"Len = 1048584", kDone, &CryptoRequest::messagePending, 1},  // 65544 bits mod 65536 = 8
      {"COUNT = x", kDone, nullptr, 0},
      {"count = 3", kDone, nullptr, 0},
      {"CAUSEFAIL = 8", kBad, &CryptoRequest::failCode, 0},
      {"CAUSEFAIL = x", kBad, &CryptoRequest::failCode, 0},
      {"MODE = 0", kDone, &CryptoRequest::cipherMode, 1},
      {"MODE = 1", kDone, &CryptoRequest::cipherMode, 2},
      {"MODE = 2", kDone, &CryptoRequest::cipherMode, 0},
      {"MODE = 3", kBad, &CryptoRequest::cipherMode, 0},
      {"MODE = 1 ", kBad, &CryptoRequest::cipherMode, 0},
      {"MODE = -1", kBad, &CryptoRequest::cipherMode, 0},
      {"KEYLEN = 1", kDone, &CryptoRequest::keyLength, 32},
      {"KEYLEN = 2", kBad, &CryptoRequest::keyLength, 32},
      {"Tlen = x", kDone, &CryptoRequest::tlen, 65535},
      {"Klen = 65537", kDone, &CryptoRequest::klen, 1},
      {"HASHTEST = 3", kBad, &CryptoRequest::hashTest, 0},
      {"HASHTEST = 2", kDone, &CryptoRequest::hashTest, 2},
      {"RNGTEST = 2", kBad, &CryptoRequest::rngTest, 0},
      {"MonteCarlo = 1", kDone, &CryptoRequest::monteCarlo, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Line(c.line), c.wire);
    if (c.field != nullptr) EXPECT_EQ(Req().*c.field, c.want);
  }
  EXPECT_FALSE(tk::Logged(CRYPTO_LOG_EMPTY_KEYWORD));
  // The console drops leading blanks; a text that keeps one has an empty keyword.
  ConsoleReply reply{};
  RunOnTask(TASK_CP, [&reply] { crypto_validation_command(" KEY = 00", &reply); });
  EXPECT_EQ(reply.status, 3u);
  EXPECT_TRUE(tk::Logged(CRYPTO_LOG_EMPTY_KEYWORD));
}

TEST_F(CryptoConsoleTest, KeyLinesFillTheBufferAndSlots) {
  // 8 bytes: all three slots, 24 bytes of triple DES.
  EXPECT_EQ(Line("KEY = " + Hex(8, 0x10)), kDone);
  for (size_t slot = 0; slot < 3; ++slot) EXPECT_EQ(KeyBuffer(slot * 8, 8), KeyBuffer(0, 8));
  EXPECT_EQ(KeyBuffer(0, 1)[0], 0x10);
  EXPECT_EQ(Req().keyLength, 24);
  EXPECT_EQ(Req().cipherKind, 0);
  // Rows 21-23 ignore case; one slot each.
  EXPECT_EQ(Line("key2 = " + Hex(8, 0x40)), kDone);
  EXPECT_EQ(KeyBuffer(8, 1)[0], 0x40);
  EXPECT_EQ(KeyBuffer(16, 1)[0], 0x10);
  EXPECT_EQ(Line("KEY3 = " + Hex(9)), kBad);
  // 16 and 32 bytes: AES; KEYLEN keeps the buffer.
  EXPECT_EQ(Line("KEY = " + Hex(16, 0x80)), kDone);
  EXPECT_EQ(Req().keyLength, 16);
  EXPECT_EQ(Req().cipherKind, 1);
  EXPECT_EQ(Line("KEY = " + Hex(24, 0x20)), kDone);
  EXPECT_EQ(Req().cipherKind, 0);
  EXPECT_EQ(Line("KEYLEN = 1"), kDone);
  EXPECT_EQ(KeyBuffer(0, 1)[0], 0x20);
  EXPECT_EQ(Line("KEYs = " + Hex(8, 0x60)), kDone);
  EXPECT_EQ(KeyBuffer(16, 8), KeyBuffer(0, 8));
  EXPECT_EQ(Req().keyLength, 24);
  // Key: the key of a keyed hash, not the buffer; above 32 bytes refused.
  EXPECT_EQ(Line("Key = " + Hex(20, 0xA0)), kDone);
  EXPECT_EQ(Req().keyLength, 20);
  ASSERT_NE(Req().keyStream, nullptr);
  EXPECT_EQ(KeyBuffer(0, 1)[0], 0x60);
  EXPECT_EQ(Line("Key = " + Hex(33)), kBad);
  EXPECT_EQ(Req().keyLength, 20);
  EXPECT_EQ(Line("KEY = " + Hex(33)), kBad);
}

TEST_F(CryptoConsoleTest, DtAndVBounds) {
  EXPECT_EQ(Line("DT = " + Hex(8)), kDone);
  EXPECT_EQ(Req().dtLength, 8);
  EXPECT_EQ(Line("DT = " + Hex(9)), kBad);
  EXPECT_EQ(Req().dtStream, nullptr);
  EXPECT_EQ(Req().dtLength, 0);
  // V without the RNG test stores V and answers 4; 9 bytes keep that V.
  EXPECT_EQ(Line("V = " + Hex(8)), kBusy);
  EXPECT_EQ(Req().vLength, 8);
  EXPECT_EQ(Line("V = " + Hex(9)), kBad);
  EXPECT_EQ(Req().vLength, 8);
  EXPECT_NE(Req().vStream, nullptr);
}

TEST_F(CryptoConsoleTest, Command741) {
  console_port::Type("741\r");
  EXPECT_EQ(console_port::Take(), "0\r\r-");
  console_port::Type("741 5\r");
  EXPECT_EQ(console_port::Take(), kBad);
}

}  // namespace crypto_console_test
