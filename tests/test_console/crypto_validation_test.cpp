// Commands 740 and 741 through the test console on a booted radio (CP in its
// default test state), with the validation module running on the DSP model's
// cipher engine: what a technician sees for each request line, what the
// pending request holds afterwards, the operations' results and published
// vectors run line by line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_stream.h"
#include "core/fault_log.h"
#include "core/task.h"
#include "cp/core/cp_task.h"
#include "cp/network/crypto_validation.h"
#include "drivers/structured_log.h"
#include "keymgmt/validation/crypto_validation.h"
#include "platform/board/dsp_cipher_model.h"
#include "platform/board/dsp_model.h"
#include "platform/testkit/testkit.h"
#include "storage/flash_fs.h"
#include "test_console/command_parser.h"
#include "test_console/console_transport_test_hooks.h"
#include "tests/core/boot_fixture.h"
#include "tests/test_console/console_port.h"

namespace crypto_console_test {

constexpr char kBad[] = "{C02}\r-";
constexpr char kBusy[] = "{C03}\r-";
constexpr char kDone[] = "\r-";

class CryptoConsoleTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    BootFirmware(BOOTLDR_POWER_UP, CP_MSG_START, true);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(300);
    console_port::Attach();
    RunOnTask(TASK_CP, [] {
      (void)cp_CpStateSet(CP_STATE_ALTERNATE);
      crypto_ValidationReset();
      cp_CryptoValidateReset();
    });
    board_DspClearLogs();
    tk::ClearLogs();
  }
  // One request line as command 740; what the console wrote.
  static std::string Request(const std::string& request, uint64_t ms = 100) {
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
    EXPECT_EQ(Request(c.line), c.wire);
    if (c.field != nullptr) {
      EXPECT_EQ(Req().*c.field, c.want);
    }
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
  EXPECT_EQ(Request("KEY = " + Hex(8, 0x10)), kDone);
  for (size_t slot = 0; slot < 3; ++slot) EXPECT_EQ(KeyBuffer(slot * 8, 8), KeyBuffer(0, 8));
  EXPECT_EQ(KeyBuffer(0, 1)[0], 0x10);
  EXPECT_EQ(Req().keyLength, 24);
  EXPECT_EQ(Req().cipherKind, 0);
  // Rows 21-23 ignore case; one slot each.
  EXPECT_EQ(Request("key2 = " + Hex(8, 0x40)), kDone);
  EXPECT_EQ(KeyBuffer(8, 1)[0], 0x40);
  EXPECT_EQ(KeyBuffer(16, 1)[0], 0x10);
  EXPECT_EQ(Request("KEY3 = " + Hex(9)), kBad);
  // 16 and 32 bytes: AES; KEYLEN keeps the buffer.
  EXPECT_EQ(Request("KEY = " + Hex(16, 0x80)), kDone);
  EXPECT_EQ(Req().keyLength, 16);
  EXPECT_EQ(Req().cipherKind, 1);
  EXPECT_EQ(Request("KEY = " + Hex(24, 0x20)), kDone);
  EXPECT_EQ(Req().cipherKind, 0);
  EXPECT_EQ(Request("KEYLEN = 1"), kDone);
  EXPECT_EQ(KeyBuffer(0, 1)[0], 0x20);
  EXPECT_EQ(Request("KEYs = " + Hex(8, 0x60)), kDone);
  EXPECT_EQ(KeyBuffer(16, 8), KeyBuffer(0, 8));
  EXPECT_EQ(Req().keyLength, 24);
  // Key: the key of a keyed hash, not the buffer; above 32 bytes refused.
  EXPECT_EQ(Request("Key = " + Hex(20, 0xA0)), kDone);
  EXPECT_EQ(Req().keyLength, 20);
  ASSERT_NE(Req().keyStream, nullptr);
  EXPECT_EQ(KeyBuffer(0, 1)[0], 0x60);
  EXPECT_EQ(Request("Key = " + Hex(33)), kBad);
  EXPECT_EQ(Req().keyLength, 20);
  EXPECT_EQ(Request("KEY = " + Hex(33)), kBad);
}

TEST_F(CryptoConsoleTest, DtAndVBounds) {
  EXPECT_EQ(Request("DT = " + Hex(8)), kDone);
  EXPECT_EQ(Req().dtLength, 8);
  EXPECT_EQ(Request("DT = " + Hex(9)), kBad);
  EXPECT_EQ(Req().dtStream, nullptr);
  EXPECT_EQ(Req().dtLength, 0);
  // V without the RNG test stores V and answers 4; 9 bytes keep that V.
  EXPECT_EQ(Request("V = " + Hex(8)), kBusy);
  EXPECT_EQ(Req().vLength, 8);
  EXPECT_EQ(Request("V = " + Hex(9)), kBad);
  EXPECT_EQ(Req().vLength, 8);
  EXPECT_NE(Req().vStream, nullptr);
}

// Counts the 16-byte words of key bytes that appear in a byte vector.
bool Holds(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

std::vector<uint8_t> Bytes(size_t n, uint8_t first) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
  return b;
}

bool LowerHex(const std::string& s) {
  return s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string HexOf(const std::vector<uint8_t>& bytes) {
  std::string s;
  char b[3];
  for (uint8_t x : bytes) {
    std::snprintf(b, sizeof b, "%02x", x);
    s += b;
  }
  return s;
}

std::vector<uint8_t> FromHex(const std::string& text) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  return out;
}

// Where the key's bytes appear: the DSP model's command log, the fault log's
// words, a structured log's file; empty when nowhere.
std::string Leak(const std::vector<uint8_t>& key) {
  for (const DspLoggedCommand& c : board_DspCommands())
    for (const DspLoggedItem& item : c.items)
      if (Holds(item.data, key)) return "DSP command " + std::to_string(c.opcode);
  std::vector<uint8_t> words;
  for (const HalLogRecord& r : tk::Logs())
    for (uint32_t w : {r.aux1, r.aux2})
      for (int sh = 24; sh >= 0; sh -= 8) words.push_back(static_cast<uint8_t>(w >> sh));
  if (Holds(words, key)) return "fault log";
  for (uint32_t i = 0; i < LOG_SMLOG_COUNT; ++i) {
    FsFile* f = nullptr;
    if (fs_Open(&f, log_SmlogDescriptor(i)->path) != 0) continue;
    std::vector<uint8_t> bytes(fs_GetSize(f));
    const bool read = fs_Read(f, 0, static_cast<uint32_t>(bytes.size()), bytes.data()) == 0;
    fs_Close(&f);
    if (read && Holds(bytes, key)) return log_SmlogDescriptor(i)->name;
  }
  return "";
}

// A cipher run prints its result in lower-case hex, then the prompt; the
// run's streams are released and the console is free again. No key byte
// reaches the DSP model's command log or a log word.
TEST_F(CryptoConsoleTest, CipherRunPrintsItsResult) {
  EXPECT_EQ(Request("KEY = " + Hex(16, 0xC0)), kDone);
  EXPECT_EQ(Request("IV = " + Hex(16)), kDone);
  const std::string out = Request("PLAINTEXT = " + Hex(16, 0x30));
  ASSERT_EQ(out.size(), 32u + 3u) << out;
  EXPECT_TRUE(LowerHex(out.substr(0, 32))) << out;
  EXPECT_EQ(out.substr(32), "\r\r-");
  EXPECT_FALSE(crypto_Busy());
  EXPECT_EQ(Req().keyStream, nullptr);
  EXPECT_EQ(Req().dataStream, nullptr);
  EXPECT_EQ(Req().ivStream, nullptr);
  // The same key decrypts back.
  EXPECT_EQ(Request("CIPHERTEXT = " + out.substr(0, 32)), Hex(16, 0x30) + "\r\r-");
  EXPECT_EQ(Req().cipherDirection, 1);

  const std::vector<uint8_t> key = Bytes(16, 0xC0);
  for (const DspLoggedCommand& c : board_DspCommands())
    for (const DspLoggedItem& item : c.items) EXPECT_FALSE(Holds(item.data, key)) << "opcode " << c.opcode;
  std::vector<uint8_t> words;
  for (const HalLogRecord& r : tk::Logs())
    for (uint32_t w : {r.aux1, r.aux2})
      for (int sh = 24; sh >= 0; sh -= 8) words.push_back(static_cast<uint8_t>(w >> sh));
  EXPECT_FALSE(Holds(words, std::vector<uint8_t>(key.begin(), key.begin() + 4)));

  // Empty data is refused; with the RNG test selected a cipher line is 4.
  EXPECT_EQ(Request("PLAINTEXT = "), kBad);
  EXPECT_EQ(Request("RNGTEST = 1"), kDone);
  EXPECT_EQ(Request("PLAINTEXT = " + Hex(16)), kBusy);
  EXPECT_NE(Req().dataStream, nullptr);
  EXPECT_FALSE(crypto_Busy());
}

// Published vectors as a technician types them, each line through the
// console: what the last line prints. No key reaches a log (looked for after
// its own case: a later IV may hold the same bytes).
TEST_F(CryptoConsoleTest, PublishedVectorsThroughTheConsole) {
  const std::string aes128 = "000102030405060708090a0b0c0d0e0f";
  const std::string aes256 = aes128 + "101112131415161718191a1b1c1d1e1f";
  const std::string tdes = "0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123";
  const std::string cbc = "2b7e151628aed2a6abf7158809cf4f3c";
  const std::string hmac1 = HexOf(std::vector<uint8_t>(20, 0x0b));
  const std::string hmac5 = HexOf(std::vector<uint8_t>(20, 0x0c));
  struct Case {
    const char* what;
    std::vector<std::string> lines;  // all but the last answer the prompt alone
    std::string printed;
    std::string key;  // looked for in the logs once the case has run
  };
  const Case cases[] = {
      {"AES-128 ECB (FIPS-197 C.1)", {"KEY = " + aes128, "PLAINTEXT = 00112233445566778899aabbccddeeff"},
       "69c4e0d86a7b0430d8cdb78070b4c55a", aes128},
      {"AES-128 ECB deciphered", {"CIPHERTEXT = 69c4e0d86a7b0430d8cdb78070b4c55a"}, "00112233445566778899aabbccddeeff", aes128},
      {"AES-256 ECB (FIPS-197 C.3)", {"KEY = " + aes256, "PLAINTEXT = 00112233445566778899aabbccddeeff"},
       "8ea2b7ca516745bfeafc49904b496089", aes256},
      {"AES-256 ECB deciphered", {"CIPHERTEXT = 8ea2b7ca516745bfeafc49904b496089"}, "00112233445566778899aabbccddeeff", aes256},
      {"TDES ECB (SP 800-67)", {"KEY = " + tdes, "PLAINTEXT = 54686520717566636B2062726F776E20666F78206A756D70"},
       "a826fd8ce53b855fcce21c8112256fe668d5c05dd9b6b900", tdes},
      {"AES-128 CBC with the IV (SP 800-38A)",
       {"KEY = " + cbc, "MODE = 0", "IV = 000102030405060708090a0b0c0d0e0f",
        "PLAINTEXT = 6bc1bee22e409f96e93d7e117393172a"},
       "7649abac8119b246cee98e9b12e9197d", cbc},
      {"SHA-1 (FIPS 180)", {"HASHTEST = 0", "Len = 24", "Msg = 616263"}, "a9993e364706816aba3e25717850c26c9cd0d89d", ""},
      {"HMAC-SHA-1 (RFC 2202 case 1)",
       {"HASHTEST = 2", "Klen = 20", "Tlen = 20", "Key = " + hmac1, "Len = 64", "Msg = 4869205468657265"},
       "b617318655057264e28bc0b6fb378c8ef146be00", hmac1},
      {"HMAC-SHA-1 cut to 12 bytes (RFC 2202 case 5)",
       {"Tlen = 12", "Key = " + hmac5, "Len = 160", "Msg = 546573742057697468205472756e636174696f6e"},
       "4c1a03424b55e07fe7f27be1", hmac5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t i = 0; i + 1 < c.lines.size(); ++i) EXPECT_EQ(Request(c.lines[i]), kDone) << c.lines[i];
    EXPECT_EQ(Request(c.lines.back()), c.printed + "\r\r-");
    EXPECT_FALSE(crypto_Busy());
    if (!c.key.empty()) {
      EXPECT_EQ(Leak(FromHex(c.key)), "");
    }
  }
}

// The SHA-1 short-message rows in the request files' line form: "Len = 0"
// with the placeholder "Msg = 00" is the empty message (regression: the
// placeholder byte was hashed), "Len = 8" the one byte; a Msg without a Len
// hashes its bytes. HMAC follows the same rule.
TEST_F(CryptoConsoleTest, LenZeroHashesTheEmptyMessage) {
  const std::string hmac1 = HexOf(std::vector<uint8_t>(20, 0x0b));
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string printed;
  };
  const Case cases[] = {
      {"Len = 0", {"HASHTEST = 0", "Len = 0", "Msg = 00"}, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"Len = 8", {"Len = 8", "Msg = 36"}, "c1dfd96eea8cc2b62785275bca38ac261256e278"},
      {"no Len: the byte 00", {"Msg = 00"}, "5ba93c9db0cff93f52b521d7420e43f6eda2784f"},
      {"no Len: the byte 36", {"Msg = 36"}, "c1dfd96eea8cc2b62785275bca38ac261256e278"},
      {"Len = 0 again after a Msg", {"Len = 0", "Msg = 00"}, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"HMAC, Len = 0",
       {"HASHTEST = 2", "Klen = 20", "Tlen = 20", "Key = " + hmac1, "Len = 0", "Msg = 00"},
       "123fd78bda0100786ae86b76f50f01bd18e477f3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t i = 0; i + 1 < c.lines.size(); ++i) EXPECT_EQ(Request(c.lines[i]), kDone) << c.lines[i];
    EXPECT_EQ(Request(c.lines.back()), c.printed + "\r\r-");
    EXPECT_FALSE(crypto_Busy());
  }
}

// A 164-byte block of data, the most one line carries, read back as 11
// result blocks of 16 (the DSP's answers set) gives 176 result bytes: two
// texts of 170 and 6 bytes, then the prompt.
TEST_F(CryptoConsoleTest, LongResultPrintsInTwoTexts) {
  EXPECT_EQ(Request("MODE = 1"), kDone);  // OFB: data of any length
  ConsoleCommand cmd{};
  cmd.id = CRYPTO_CONSOLE_ID;
  cctm_ValueInit(&cmd.params, sidata_FLAVOUR_STRING);
  cctm_TextSet(&cmd.params, ("PLAINTEXT = " + Hex(164)).c_str());
  std::vector<uint8_t> block = {0, 0, 0, 16};  // each result block: 16 bytes of 0x44
  block.resize(20, 0x44);
  board_DspSetAnswer(118, block);
  ConsoleReply reply{};
  static std::vector<std::string> parts;  // what the console writes, whole (the port cuts to its space)
  parts.clear();
  cctm_SetOutputSink([](const char* bytes, uint32_t length, void*) { parts.emplace_back(bytes, length); }, nullptr);
  RunOnTask(TASK_CP, [&cmd, &reply] { cctm_Cmd740(&cmd, &reply); });
  tk::RunFor(200);
  cctm_SetOutputSink(nullptr, nullptr);
  EXPECT_EQ(reply.status, 0u);
  EXPECT_EQ(reply.final, 0);
  ASSERT_EQ(parts.size(), 3u) << ::testing::PrintToString(parts);
  EXPECT_EQ(parts[0], std::string(340, '4') + "\r");
  EXPECT_EQ(parts[1], std::string(12, '4') + "\r");
  EXPECT_EQ(parts[2], "\r-");
}

TEST_F(CryptoConsoleTest, FailedCipherRunAndBusyConsole) {
  board_DspCipherStatus(37, 5);
  EXPECT_EQ(Request("PLAINTEXT = " + Hex(16)), "crypto selftest failure\r\r-");
  EXPECT_FALSE(crypto_Busy());
  EXPECT_EQ(Req().dataStream, nullptr);
  EXPECT_EQ(Req().keyStream, nullptr);
  board_DspCipherStatus(37, 0);

  // A module that never answers: the console shows no prompt and the
  // interface stays busy; every line handed to the handler is 4 and changes
  // nothing.
  board_DspCipherSilent(37, true);
  EXPECT_EQ(Request("PLAINTEXT = " + Hex(16)), "");
  tk::RunFor(5000);
  EXPECT_TRUE(crypto_Busy());
  for (const char* line : {"COUNT = 1", "KEY = 0011223344556677", "MODE = 1", "bogus"}) {
    ConsoleCommand cmd{};
    cmd.id = CRYPTO_CONSOLE_ID;
    cctm_ValueInit(&cmd.params, sidata_FLAVOUR_STRING);
    cctm_TextSet(&cmd.params, line);
    ConsoleReply reply{};
    RunOnTask(TASK_CP, [&cmd, &reply] { cctm_Cmd740(&cmd, &reply); });
    EXPECT_EQ(reply.status, 4u) << line;
  }
  EXPECT_EQ(Req().cipherMode, 0);
  EXPECT_TRUE(crypto_Busy());
}

TEST_F(CryptoConsoleTest, RngRunAndSelfTest) {
  EXPECT_EQ(Request("RNGTEST = 1"), kDone);
  EXPECT_EQ(Request("DT = " + Hex(8)), kDone);
  const std::string out = Request("V = " + Hex(8, 0x50));
  ASSERT_EQ(out.size(), 16u + 3u) << out;  // the generator's 8 bytes
  EXPECT_TRUE(LowerHex(out.substr(0, 16)));
  EXPECT_EQ(Req().keyStream, nullptr);
  EXPECT_NE(Req().vStream, nullptr);  // V and DT stay for the next run
  EXPECT_NE(Req().dtStream, nullptr);

  // Self-test with no injected failure: the prompt and nothing else.
  EXPECT_EQ(Request("CAUSEFAIL = 0"), kDone);
  EXPECT_FALSE(crypto_Busy());
  // An injected failure the engine has not answered yet: its code went out.
  board_DspCipherSilent(40, true);
  EXPECT_EQ(Request("causefail = 3"), "");
  EXPECT_EQ(Req().failCode, 3);
  EXPECT_TRUE(crypto_Busy());
}

// A failed self-test stops the radio (the interface's error state): an
// injected failure code, and a failure the engine reports itself.
TEST_F(CryptoConsoleTest, FailedSelfTestStops) {
  EXPECT_FATAL({
    Request("CAUSEFAIL = 2");
    tk::RunFor(1000);
  }, 0u, 0u);
}

TEST_F(CryptoConsoleTest, EngineSelfTestFailureStops) {
  board_DspCipherStatus(40, 5);
  EXPECT_FATAL({
    Request("CAUSEFAIL = 0");
    tk::RunFor(1000);
  }, 0u, 0u);
}

// Hash in two parts: the module receives the bytes still to come before each
// part; a keyed hash needs a Key line before every Msg.
TEST_F(CryptoConsoleTest, HashInParts) {
  EXPECT_EQ(Request("HASHTEST = 0"), kDone);
  EXPECT_EQ(Request("Len = 256"), kDone);
  // The first part leaves bytes to come: no digest yet; the second ends
  // the message: SHA-1 of its 32 bytes.
  EXPECT_EQ(Request("Msg = " + Hex(16)), kDone);
  EXPECT_EQ(Request("Msg = " + Hex(16, 16)), HexOf(board_DspSha1(Bytes(32, 0))) + "\r\r-");
  std::vector<uint16_t> pending;
  for (const DspLoggedCommand& c : board_DspCommands())
    if (c.opcode == 128 && !c.items.empty()) {
      const auto& d = c.items.back().data;
      pending.push_back(static_cast<uint16_t>(d.at(4) << 8 | d.at(5)));
    }
  EXPECT_EQ(pending, (std::vector<uint16_t>{32, 16}));
  EXPECT_EQ(Req().messagePending, 16);
  EXPECT_EQ(Req().messageStream, nullptr);

  EXPECT_EQ(Request("HASHTEST = 2"), kDone);
  EXPECT_EQ(Request("Msg = " + Hex(3)), kBad);
  EXPECT_EQ(Request("Key = " + Hex(20, 0x0b)), kDone);
  EXPECT_NE(Request("Msg = " + Hex(3)), kBad);
  EXPECT_EQ(Req().keyStream, nullptr);
  EXPECT_EQ(Request("Msg = " + Hex(3)), kBad);
}

// GetSeed: parts of at most 10 values; the count is the third word.
TEST_F(CryptoConsoleTest, SeedsInParts) {
  struct Case {
    const char* line;
    size_t values;
  };
  for (const Case& c : {Case{"GetSeed = 25", 25}, Case{"GetSeed = x", 1}, Case{"GetSeed = 0", 0}}) {
    SCOPED_TRACE(c.line);
    const std::string out = Request(c.line, 500);
    size_t lines = 0;
    for (size_t at = 0; at + 17 <= out.size() && out[at + 16] == '\r'; at += 17) {
      EXPECT_EQ(out.substr(at, 16).find_first_not_of("0123456789ABCDEF"), std::string::npos);
      ++lines;
    }
    EXPECT_EQ(lines, c.values) << out;
  }
  EXPECT_EQ(board_DspCommands().size() > 0, true);
}

TEST_F(CryptoConsoleTest, VersionPrintsTheDspText) {
  EXPECT_EQ(Request("VERSION = "), "SIMULATED DSP PROGRAM 1.00\r\r-");
  // Each comma of the 26 characters becomes a line end.
  const std::string text = "DSP,BUILD 7,CRYPTO 2.10,X";
  std::vector<uint8_t> answer(text.begin(), text.end());
  answer.resize(26, 0);
  board_DspSetAnswer(143, answer);
  EXPECT_EQ(Request("VERSION = "), "DSP\rBUILD 7\rCRYPTO 2.10\rX\r\r-");
}

TEST_F(CryptoConsoleTest, Command741) {
  console_port::Type("741\r");
  EXPECT_EQ(console_port::Take(), "0\r\r-");
  console_port::Type("741 5\r");
  EXPECT_EQ(console_port::Take(), kBad);
}

}  // namespace crypto_console_test
