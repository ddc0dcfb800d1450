// Programming protocol on the running radio: recognition and decoding of
// text and binary lines, the length checks, reply framing with checksums and
// escapes, error replies, block checks, the access challenge and answer, the
// session's life on its ports, '^' in the stream, the bit-rate command and
// the announcement rows of a radio without announcement slots.
#include "prog/prog_protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/boot_params.h"
#include "core/heap.h"
#include "core/identity.h"
#include "core/msg.h"
#include "core/reboot.h"
#include "core/time_base.h"
#include "drivers/key_slot.h"
#include "drivers/radio_inhibit.h"
#include "platform/board/dsp_model.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "prog/prog_commands.h"
#include "prog/prog_cursor.h"
#include "prog/prog_db_commands.h"
#include "radio_hw/va_slots.h"
#include "tests/prog/prog_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string S(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Reference TEA (32 cycles, delta 0x9E3779B9), independent of the firmware's.
void TeaRef(uint32_t v[2], const uint32_t k[4]) {
  uint32_t y = v[0], z = v[1], sum = 0;
  for (int i = 0; i < 32; i++) {
    sum += 0x9E3779B9u;
    y += ((z << 4) + k[0]) ^ (z + sum) ^ ((z >> 5) + k[1]);
    z += ((y << 4) + k[2]) ^ (y + sum) ^ ((y >> 5) + k[3]);
  }
  v[0] = y;
  v[1] = z;
}

constexpr uint32_t kKeyId = 0x11223344;
constexpr uint8_t kKey[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                              0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
const std::string kVanReply = "0010F0\r>";          // the DSP's 16 slots, checksum F0
const std::string kLdReply = "000401FF00FFFD\r>";  // platform variant 1

void StoreChallengeKey() { ASSERT_TRUE(io_KeySlotStore(IO_KEY_KIND_LOGIN, kKeyId, kKey, sizeof kKey)); }

uint32_t ParseHex8(const std::string& s) { return static_cast<uint32_t>(std::stoul(s, nullptr, 16)); }

bool UpperHex8(const std::string& s) {
  if (s.size() != 8) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// The answer a host holding kKey gives to a text challenge "ac...".
std::string AnswerFor(const std::string& challenge) {
  uint32_t k[4];
  for (int i = 0; i < 4; i++) {
    k[i] = static_cast<uint32_t>(kKey[4 * i]) << 24 | kKey[4 * i + 1] << 16 | kKey[4 * i + 2] << 8 | kKey[4 * i + 3];
  }
  uint32_t v[2] = {ParseHex8(challenge.substr(20, 8)), ParseHex8(challenge.substr(12, 8))};
  TeaRef(v, k);
  char text[17];
  snprintf(text, sizeof text, "%08X%08X", v[0], v[1]);
  return text;
}

// The one-time power event: the placeholder until the power-down sequence
// exists, then its message 0x2842 to the PERS task.
bool PowerEventSeen() {
  if (tk::PlaceholderReached("path_PostPowerEventOnce")) return true;
  for (uint32_t age = 0;; age++) {
    const MsgHistoryEntry* e = sys_MsgHistoryAt(age);
    if (e == nullptr) return false;
    if (e->handler == 0x2842) return true;
  }
}

class ProgProtocolTest : public ProgTest {};

// ---- Recognition and decoding -------------------------------------------------------

TEST(ProgCommandTable, RecognitionTakesTheFirstRowInTableOrder) {
  struct Case {
    Bytes line;
    const char* want;  // null: no row
  };
  const Case cases[] = {
      {B("varh1234"), "varh"}, {B("varm"), "varm"},     {B("var0001"), "var"},  {{0x9C, 0x12, 0x34}, "varh"},
      {B("rs"), "rs"},         {B("r05"), "r"},          {B("ws0102"), "ws"},    {B("w01020300"), "w"},
      {B("ld"), "ld"},         {B("lp"), "lp"},          {B("l"), "l"},          {B("cre0100"), "cre"},
      {B("cs05000100"), "cs"}, {B("c05"), "c"},          {{0x94, 0x05}, "c"},    {{0xA4, 0x01}, "cre"},
      {B("zz"), nullptr},      {B("R05"), nullptr},      {{0xAE}, nullptr},      {{0x86}, nullptr},
  };
  for (const Case& c : cases) {
    const ProgCommand* row = prog_FindCommand(c.line.data(), static_cast<uint32_t>(c.line.size()));
    if (c.want == nullptr) {
      EXPECT_EQ(row, nullptr) << Hex(c.line);
    } else {
      ASSERT_NE(row, nullptr) << Hex(c.line);
      EXPECT_STREQ(row->name, c.want) << Hex(c.line);
    }
  }
}

TEST_F(ProgProtocolTest, TextAndBinaryLinesDecodeToTheSameCommand) {
  Open(1);
  struct Case {
    Bytes line;
    Bytes reply;
  };
  // "varh" has no slot 0x1234 on this radio: 26, reported in the line's form.
  const Case cases[] = {
      {B("varh1234"), B("{C26}\r>")},
      {{0x9C, 0x12, 0x34}, {0xA2, 0x1A, 0x44, 0x0D, 0x3E}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Command(c.line), c.reply) << Hex(c.line);
    const ProgSession* s = prog_CurrentSession();
    EXPECT_EQ(Bytes(s->line, s->line + 3), (Bytes{0x9C, 0x12, 0x34})) << Hex(c.line);
    EXPECT_EQ(s->hex_chars, 4u) << Hex(c.line);
  }
}

TEST_F(ProgProtocolTest, LengthChecksAndErrorReplies) {
  Open(1);
  struct Case {
    Bytes line;
    Bytes reply;
  };
  const Case cases[] = {
      {B("c123"), B("{C05}\r>")},                       // odd number of hex characters
      {B("vac123"), B("{C05}\r>")},
      {B("var123"), B("{C05}\r>")},                     // shorter than the row's minimum
      {B("r"), B("{C05}\r>")},
      {B("van00"), B("{C08}\r>")},                      // longer than the row's maximum
      {B("st" + std::string(598, '0')), B("{C08}\r>")}, // 600 bytes: past the line
      {B("zz"), B("{C01}\r>")},                         // no row
      {B("st000000000000"), B("{C01}\r>")},             // "st" answers 1
      {{0xAE}, B("{C01}\r>")},                          // unknown opcode: text form
      {{0x9C, 0x12}, {0xA2, 0x05, 0x59, 0x0D, 0x3E}},   // binary too short
      {{0xA0, 0x00}, {0xA2, 0x08, 0x56, 0x0D, 0x3E}},   // binary too long
      {{}, B(">")},                                     // a lone carriage return
      {B("van"), B(kVanReply)},                         // the session still serves
  };
  for (const Case& c : cases) EXPECT_EQ(Command(c.line), c.reply) << S(c.line).substr(0, 16);
}

// Fault: escaped bytes were stored past the end of the line buffer.
TEST_F(ProgProtocolTest, EscapedBytesObeyTheLineBound) {
  Open(1);
  Bytes line = {0xAF};
  for (int i = 0; i < 600; i++) line.insert(line.end(), {0x10, 0x0D});
  EXPECT_EQ(Command(line, 60), (Bytes{0xA2, 0x08, 0x56, 0x0D, 0x3E}));
  EXPECT_EQ(Command(B("ld")), B(kLdReply));
}

TEST_F(ProgProtocolTest, LoneReturnReportsAResultStoredAfterThePrompt) {
  Open(1);
  OnTask([] { prog_SetResult(PROG_ERR_NO_WRITE); });
  EXPECT_EQ(Command(""), "{C07}\r>");
  EXPECT_EQ(Command(""), ">");
}

// ---- Replies --------------------------------------------------------------------------

TEST_F(ProgProtocolTest, GoldenReplies) {
  Open(1);
  EXPECT_EQ(Command("ld"), kLdReply);
  EXPECT_EQ(Command(Bytes{0x90}), (Bytes{0xA1, 0x00, 0x04, 0x01, 0xFF, 0x00, 0xFF, 0x5C, 0x0D, 0x3E}));
  EXPECT_EQ(Command("lp"), "000400010203F6\r>");

  struct Case {
    uint8_t binary;
    uint8_t opcode;
    Bytes data;
    Bytes want;
  };
  const Case cases[] = {
      // Framing bytes in the data go out escaped in binary, as hex in text.
      {1, 0xA1, {0x0D, 0x10, 0x3E, 0x5E, 0x41},
       {0xA1, 0x10, 0x0D, 0x10, 0x10, 0x10, 0x3E, 0x10, 0x5E, 0x41, 0x65, 0x0D}},
      {0, 0xA1, {0x0D, 0x10, 0x3E, 0x5E, 0x41}, B("0D103E5E4106\r")},
      {1, 0xA1, {0x52}, {0xA1, 0x52, 0x10, 0x0D, 0x0D}},  // the checksum itself escaped
      {1, 0xA0, {0x12, 0x34, 0x56, 0x78}, {0xA0, 0x12, 0x34, 0x56, 0x78, 0x0D}},  // no checksum
      {0, 0xA0, {0x12, 0x34, 0x56, 0x78}, B("12345678\r")},
      {0, 0xA2, B("{C05}"), B("{C05}\r")},
      {1, 0xA4, B("ac"), {0xA4, 'a', 'c', 0x0D}},
  };
  for (const Case& c : cases) {
    OnTask([&c] {
      ProgSession* s = prog_TestSession();
      s->binary = c.binary;
      prog_SendReply(s, c.opcode, static_cast<uint16_t>(c.data.size()), c.data.data());
      s->binary = 0;
    });
    EXPECT_EQ(Take(10), c.want) << Hex(c.data) << " binary " << int{c.binary};
  }
  EXPECT_FALSE(tk::Logged(PROG_LOG_REPLY_LONG));

  // A reply that would pass the transmit buffer is cut and still ended.
  OnTask([] {
    ProgSession* s = prog_TestSession();
    s->binary = 1;
    const Bytes data(600, 0x0D);
    prog_SendReply(s, 0xA1, 600, data.data());
    s->binary = 0;
  });
  const Bytes cut = Take(10);
  EXPECT_EQ(cut.size(), PROG_TX_MAX);  // opcode, 519 escaped pairs, no room for the checksum, 0x0D
  EXPECT_EQ(cut.back(), 0x0D);
  EXPECT_TRUE(tk::Logged(PROG_LOG_REPLY_LONG));
}

TEST_F(ProgProtocolTest, ExtendedErrorRepliesAfterTe) {
  Open(1);
  EXPECT_EQ(Command("zz"), "{C01}\r>");
  EXPECT_EQ(Command("te"), ">");
  EXPECT_EQ(Command("zz"), "{E01-}\r>");
  EXPECT_EQ(Command(Bytes{0x9C, 0x12}), (Bytes{0xA3, 0x05, 0x58, 0x0D, 0x3E}));
  EXPECT_TRUE(prog_ExtendedErrors());
}

// ---- Block checks ----------------------------------------------------------------------

TEST_F(ProgProtocolTest, BlockChecks) {
  Open(1);
  // A "w" block: opcode, sequence, table, length k, k data bytes, checksum.
  auto block = [](uint8_t seq, bool good_sum) {
    Bytes b = {0x89, seq, 0x05, 0x02, 0xAA, 0xBB};
    uint8_t sum = 0;
    for (size_t i = 1; i < b.size(); i++) sum = static_cast<uint8_t>(sum + b[i]);
    b.push_back(static_cast<uint8_t>(good_sum ? 0x100 - sum : 0x11));
    return b;
  };
  struct Step {
    Bytes line;
    uint32_t data_length;
    uint8_t start_seq;  // blockSeq before the check (0xFF: as left by the step before)
    uint32_t want;
    uint8_t seq_after;
  };
  const Step steps[] = {
      {block(0, true), 3, 0xFF, PROG_ERR_LENGTH, 0},      // k + fixed part + 1 = 8 > 7
      {block(0, true), 2, 0xFF, PROG_OK, 1},              // 0 starts a series
      {block(1, false), 2, 0xFF, PROG_ERR_CHECKSUM, 1},
      {block(1, true), 2, 0xFF, PROG_OK, 2},
      {block(0x82, false), 2, 0xFF, PROG_OK, 3},          // bit 7: checksum not checked
      {block(0x80, false), 2, 0xFF, PROG_OK, 1},          // 0x80: accepted, series restarted
      {block(1, true), 2, 0xFF, PROG_OK, 2},
      {block(2, true), 2, 0xFF, PROG_OK, 3},
      {block(3, true), 2, 0xFF, PROG_OK, 4},
      {block(5, true), 2, 0xFF, PROG_ERR_SEQUENCE, 4},    // 5 after 3
      {block(127, true), 2, 127, PROG_OK, 1},             // after 127 comes 1
  };
  const uint32_t failures = prog_ChecksumFailures();
  for (const Step& st : steps) {
    ProgSession* s = prog_TestSession();
    memcpy(s->line, st.line.data(), st.line.size());
    s->length = static_cast<uint32_t>(st.line.size());
    if (st.start_seq != 0xFF) s->block_seq = st.start_seq;
    EXPECT_EQ(prog_CheckBlock(s, st.line[1], st.data_length, 4), st.want) << Hex(st.line);
    EXPECT_EQ(s->block_seq, st.seq_after) << Hex(st.line);
  }
  EXPECT_EQ(prog_ChecksumFailures(), failures + 1);
}

// ---- Access ----------------------------------------------------------------------------

TEST_F(ProgProtocolTest, AccessMatrix) {
  enum Keys { kNone, kChallengeKey, kOtherKindOnly, kShortKey, kDamagedStore };
  enum Outcome { kRuns, kChallenge, kRefused };
  struct Case {
    Keys keys;
    uint8_t port;
    const char* line;
    const char* runs;  // reply when it runs
    Outcome want;
  };
  const Case cases[] = {
      {kNone, 1, "van", kVanReply.c_str(), kRuns},
      {kChallengeKey, 1, "ld", "000401FF00FFFD\r>", kRuns},  // exempt
      {kChallengeKey, 1, "lp", "000400010203F6\r>", kRuns},
      {kChallengeKey, 1, "d01", ">", kRuns},
      {kChallengeKey, 1, "p01", ">", kRuns},
      {kChallengeKey, 1, "ar", "{C25}\r>", kRuns},
      {kChallengeKey, 1, "van", nullptr, kChallenge},        // protected, untrusted
      {kChallengeKey, 1, "te", nullptr, kChallenge},
      {kChallengeKey, 2, "van", nullptr, kChallenge},
      {kChallengeKey, 3, "van", kVanReply.c_str(), kRuns},         // trusted ports
      {kChallengeKey, 4, "van", kVanReply.c_str(), kRuns},
      {kOtherKindOnly, 1, "van", nullptr, kRefused},         // no key to challenge with
      {kShortKey, 1, "van", nullptr, kRefused},
      {kDamagedStore, 1, "van", nullptr, kRefused},  // unread boot records may hold login keys
  };
  for (const Case& c : cases) {
    io_KeySlotClear();
    if (c.keys == kChallengeKey) StoreChallengeKey();
    if (c.keys == kOtherKindOnly) {
      ASSERT_TRUE(io_KeySlotStore(IO_KEY_KIND_LOGIN_ALT, 7, kKey, 16));
    }
    if (c.keys == kShortKey) {
      ASSERT_TRUE(io_KeySlotStore(IO_KEY_KIND_LOGIN, 7, kKey, 8));
    }
    if (c.keys == kDamagedStore) io_KeySlotMarkDamaged();
    Open(c.port);
    const std::string reply = Command(c.line);
    switch (c.want) {
      case kRuns:
        EXPECT_EQ(reply, c.runs) << c.line << " on port " << int{c.port};
        break;
      case kChallenge:
        EXPECT_EQ(reply.substr(0, 2), "ac") << c.line << " on port " << int{c.port};
        EXPECT_EQ(reply.size(), 28u + 2u) << reply;
        break;
      case kRefused:
        EXPECT_EQ(reply, "{C25}\r>") << c.line << " on port " << int{c.port};
        break;
    }
    Release();
    EXPECT_FALSE(prog_HasSession());
  }
}

TEST_F(ProgProtocolTest, ChallengeAndRightAnswer) {
  sys_BootInfoNumberSet(0x00BC614E);
  StoreChallengeKey();
  Open(1);
  const uint32_t serial = db_GetRadioSerialNumber();
  const uint64_t before_us = sys_NowUs();
  const std::string challenge = Command("van");
  ASSERT_EQ(challenge.size(), 30u) << challenge;
  EXPECT_EQ(challenge.substr(0, 12), "ac1122334401");
  EXPECT_TRUE(UpperHex8(challenge.substr(12, 8))) << challenge;
  EXPECT_TRUE(UpperHex8(challenge.substr(20, 8))) << challenge;
  EXPECT_EQ(ParseHex8(challenge.substr(12, 8)), serial);
  const uint32_t time = ParseHex8(challenge.substr(20, 8));
  EXPECT_GE(time, static_cast<uint32_t>(before_us));
  EXPECT_LE(time, static_cast<uint32_t>(sys_NowUs()));
  EXPECT_EQ(challenge.substr(28), "\r>");

  EXPECT_EQ(Command("ar" + AnswerFor(challenge)), ">");
  EXPECT_TRUE(prog_AccessPassed());
  EXPECT_EQ(Command("van"), kVanReply);
  // The next "ar" clears the passed state, right or not.
  EXPECT_EQ(Command("ar" + AnswerFor(challenge)), "{C25}\r>");
  EXPECT_EQ(Command("van").substr(0, 2), "ac");
}

TEST_F(ProgProtocolTest, BinaryChallengeStartsWithItsOpcode) {
  StoreChallengeKey();
  Open(1);
  const Bytes reply = Command(Bytes{0xA0});
  ASSERT_EQ(reply.size(), 1u + 28u + 2u);
  EXPECT_EQ(reply[0], 0xA4);
  EXPECT_EQ(S(Bytes(reply.begin() + 1, reply.begin() + 13)), "ac1122334401");
  EXPECT_EQ(reply[29], 0x0D) << "no checksum";
  EXPECT_EQ(reply[30], '>');
  // The answer may come in binary as well.
  const std::string answer = AnswerFor(S(Bytes(reply.begin() + 1, reply.end())));
  Bytes ar = {0x98};
  for (size_t i = 0; i < 16; i += 2) ar.push_back(static_cast<uint8_t>(std::stoul(answer.substr(i, 2), nullptr, 16)));
  Bytes escaped;
  for (uint8_t b : ar) {
    if (b == 0x0D || b == 0x10 || b == 0x3E || b == 0x5E) escaped.push_back(0x10);
    escaped.push_back(b);
  }
  EXPECT_EQ(Command(escaped), Bytes{'>'});
  EXPECT_TRUE(prog_AccessPassed());
}

TEST_F(ProgProtocolTest, WrongAnswerGives25AndThePowerEvent250MsLater) {
  StoreChallengeKey();
  Open(1);
  const std::string challenge = Command("van");
  ASSERT_EQ(challenge.substr(0, 2), "ac");
  std::string wrong = AnswerFor(challenge);
  wrong[15] = wrong[15] == '0' ? '1' : '0';
  tk::ClearLogs();
  Send("ar" + wrong + "\r");
  EXPECT_EQ(TakeText(20), "{C25}\r>");
  tk::RunFor(200);
  EXPECT_FALSE(PowerEventSeen()) << "not before 250 ms";
  tk::RunFor(60);
  EXPECT_TRUE(PowerEventSeen());
  EXPECT_FALSE(prog_AccessPassed());
  // No secret reaches the fault log: neither key words nor either answer.
  const std::string right = AnswerFor(challenge);
  std::vector<uint32_t> secrets = {ParseHex8(right.substr(0, 8)), ParseHex8(right.substr(8, 8)),
                                   ParseHex8(wrong.substr(0, 8)), ParseHex8(wrong.substr(8, 8))};
  for (int i = 0; i < 4; i++) {
    secrets.push_back(static_cast<uint32_t>(kKey[4 * i]) << 24 | kKey[4 * i + 1] << 16 | kKey[4 * i + 2] << 8 |
                      kKey[4 * i + 3]);
  }
  for (const HalLogRecord& r : tk::Logs()) {
    for (uint32_t secret : secrets) {
      EXPECT_NE(r.aux1, secret);
      EXPECT_NE(r.aux2, secret);
    }
  }
  // Without a challenge outstanding any answer is wrong.
  EXPECT_EQ(Command("ar" + right), "{C25}\r>");
}

TEST_F(ProgProtocolTest, KeyChangedToAnotherLengthStopsTheAnswer) {
  StoreChallengeKey();
  Open(1);
  const std::string challenge = Command("van");
  ASSERT_EQ(challenge.substr(0, 2), "ac");
  ASSERT_TRUE(io_KeySlotStore(IO_KEY_KIND_LOGIN, kKeyId, kKey, 8));
  Send("ar" + AnswerFor(challenge) + "\r");
  EXPECT_FATAL(tk::RunFor(20), 8, 16);
}

// Fault: the passed state outlived its session, so a later session (possibly
// on another port) inherited it.
TEST_F(ProgProtocolTest, ANewSessionStartsWithoutAccess) {
  StoreChallengeKey();
  Open(1);
  std::string challenge = Command("van");
  ASSERT_EQ(Command("ar" + AnswerFor(challenge)), ">");

  // A second port for the same owner keeps the session and its access.
  io_PortPostAssign(2, IO_PORT_OWNER_PROGRAMMING, &g_prog_PortOps);
  tk::RunFor(10);
  EXPECT_EQ(Command("van"), std::string(">") + kVanReply) << "the kept session prompts again";
  io_PortPostEvent(2);
  tk::RunFor(10);
  ASSERT_TRUE(prog_HasSession()) << "closing another device leaves the session";
  EXPECT_EQ(Command("van"), kVanReply);

  Release();
  Open(1);
  EXPECT_FALSE(prog_AccessPassed());
  challenge = Command("van");
  EXPECT_EQ(challenge.substr(0, 2), "ac");

  // An outstanding challenge ends with its session as well.
  Release();
  Open(1);
  EXPECT_EQ(Command("ar" + AnswerFor(challenge)), "{C25}\r>");
}

// Fault: the inhibit flag only follows reads of the state, so a session on a
// radio stunned since start saw it clear.
TEST_F(ProgProtocolTest, OpeningASessionRefreshesTheInhibitFlag) {
  OnTask([] { io_SetInhibitState(IO_INHIBIT_STUNNED, 0); });
  prog_SetInhibitFlag(false);
  Open(1);
  EXPECT_TRUE(prog_InhibitFlag());
}

// ---- The stream --------------------------------------------------------------------------

TEST_F(ProgProtocolTest, CaretRequestsTheBootLoaderWithoutTheChallenge) {
  StoreChallengeKey();
  Open(1);
  sys_SetNextBootLetter('Z');
  sys_RebootSetArgument(3);
  // Escaped, '^' is data: the line "^" has no row.
  EXPECT_EQ(Command(Bytes{0x10, 0x5E}), B("{C01}\r>"));
  EXPECT_EQ(sys_NextBootLetter(), 'Z');
  EXPECT_FALSE(PowerEventSeen());
  // Unescaped it is acted on and left out of the line.
  EXPECT_EQ(Command("l^d"), kLdReply);
  EXPECT_EQ(sys_NextBootLetter(), sys_BootImageLetter());
  EXPECT_EQ(sys_RebootArgument(), 0u);
  EXPECT_TRUE(PowerEventSeen());
}

TEST_F(ProgProtocolTest, SessionOpensOnceAndClosesWithItsDevice) {
  Open(1);
  const ProgSession* s = prog_CurrentSession();
  EXPECT_EQ(s->trusted, 0);
  EXPECT_FALSE(prog_IsTrustedPort());
  Release();
  EXPECT_FALSE(prog_HasSession());
  Open(3);
  EXPECT_TRUE(prog_IsTrustedPort());
  EXPECT_EQ(Command("ld"), kLdReply);
  Release();
  EXPECT_FATAL(prog_CurrentSession(), 0, 0);
}

TEST_F(ProgProtocolTest, TransferWithoutACursorEndsWith4) {
  Open(1);
  OnTask([] {
    ProgSession* s = prog_TestSession();
    prog_CursorRelease(s->cursor);
    s->cursor = nullptr;
    s->busy = 1;
    EXPECT_EQ(prog_StartTransfer(1), PROG_PENDING);
  });
  EXPECT_EQ(TakeText(), "{C04}\r>");
  EXPECT_FALSE(prog_CurrentSession()->transfer_active);
}

// Splits a binary transcript into its replies (escapes removed) and the rest
// after the last reply.
std::vector<Bytes> SplitReplies(const Bytes& in, Bytes* rest) {
  std::vector<Bytes> out;
  Bytes cur;
  for (size_t i = 0; i < in.size(); i++) {
    if (in[i] == 0x10 && i + 1 < in.size()) {
      cur.push_back(in[++i]);
    } else if (in[i] == 0x0D) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(in[i]);
    }
  }
  *rest = cur;
  return out;
}

// Table 0 (the information items) streams one item per chunk: reply 0xA1,
// the table number, the chunk sequence, the length, the data, the checksum.
TEST_F(ProgProtocolTest, ReadStreamsAsChunks) {
  Open(3);
  Bytes rest;
  const std::vector<Bytes> chunks = SplitReplies(Command(Bytes{0x85, 0x00}, 200), &rest);
  EXPECT_EQ(rest, Bytes{'>'});
  ASSERT_GE(chunks.size(), 2u);
  for (size_t i = 0; i < chunks.size(); i++) {
    const Bytes& c = chunks[i];
    ASSERT_GE(c.size(), 5u);
    EXPECT_EQ(c[0], 0xA1);
    EXPECT_EQ(c[1], 0x00) << "table number prefix";
    EXPECT_EQ(c[2], i) << "chunk sequence";
    EXPECT_EQ(c[3], c.size() - 5) << "data length";
    uint8_t sum = 0;
    for (uint8_t b : c) sum = static_cast<uint8_t>(sum + b);
    EXPECT_EQ(sum, 0) << "checksum of chunk " << i;
  }
  // The text form carries the same chunks as hex, without the opcode.
  const std::string text = Command("r00", 200);
  std::string want;
  for (const Bytes& c : chunks) {
    // Without the opcode the checksum is 0xA1 larger.
    want += Hex(Bytes(c.begin() + 1, c.end() - 1)) + Hex({static_cast<uint8_t>(c.back() + 0xA1)}) + "\r";
  }
  EXPECT_EQ(text, want + ">");
}

TEST_F(ProgProtocolTest, ChunkSequenceGoesFrom127To1) {
  Open(3);
  OnTask([] {
    ProgSession* s = prog_TestSession();
    s->line[0] = 0x85;
    s->line[1] = 0x00;
    s->length = 2;
    s->binary = 1;
    s->busy = 1;
    ASSERT_EQ(prog_CmdRead(s), PROG_PENDING);
    s->chunk_seq = 126;
  });
  Bytes rest;
  const std::vector<Bytes> chunks = SplitReplies(Take(200), &rest);
  ASSERT_GE(chunks.size(), 3u);
  EXPECT_EQ(chunks[0][2], 126);
  EXPECT_EQ(chunks[1][2], 127);
  EXPECT_EQ(chunks[2][2], 1);
}

// A chunk goes out only while 539 bytes or more are free on the port.
TEST_F(ProgProtocolTest, ChunksWaitForTransmitSpace) {
  Open(3);
  const Bytes free_run = Command(Bytes{0x85, 0x00}, 200);
  Send(S({0x85, 0x00, 0x0D}));
  tk::RunFor(200);
  const uint16_t held = io_DevGetRxCount(host_);
  EXPECT_GT(held, IO_PIPE_SIZE - PROG_CHUNK_TX_SPACE) << "sent while there was room";
  EXPECT_LT(held, free_run.size()) << "then waited";
  EXPECT_EQ(Take(200), free_run) << "and went on once the host read";
}

// ---- Platform and instance -------------------------------------------------------------

TEST_F(ProgProtocolTest, PlatformAndInstanceCommands) {
  struct Case {
    uint8_t port;
    const char* line;
    const char* reply;
  };
  const Case cases[] = {
      {1, "d01", ">"},       {1, "d00", "{C22}\r>"}, {1, "d02", "{C22}\r>"},  // 0 only on a trusted port
      {3, "d00", ">"},       {3, "d01", ">"},         {3, "d05", "{C22}\r>"},
      {1, "p03", ">"},       {1, "p04", "{C14}\r>"},
  };
  uint8_t port = 0;
  for (const Case& c : cases) {
    if (c.port != port) {
      if (port != 0) Release();
      Open(c.port);
      port = c.port;
    }
    EXPECT_EQ(Command(c.line), c.reply) << c.line << " on port " << int{c.port};
  }
  // "p" drops an open write, whatever its result.
  EXPECT_EQ(Command("p01"), ">");
  EXPECT_EQ(Command("b", 500), ">");
  EXPECT_EQ(Command("p04"), "{C14}\r>");
  EXPECT_EQ(Command("i05000000"), "{C07}\r>");
}

// ---- Bit rate ------------------------------------------------------------------------------

TEST_F(ProgProtocolTest, BitRateCommand) {
  Open(1);
  IoDevice* d = io_PortGetDevice(1);
  auto rate = [d] {
    SerialPortConfig c{};
    io_DevGetConfig(d, &c);
    return c.rate;
  };
  struct Case {
    const char* line;
    const char* reply;
    uint32_t code;  // rate code afterwards
  };
  const Case cases[] = {
      {"g0001C2003D", ">", 7},        // 115200 with its checksum
      {"g80007080", ">", 6},          // 28800, bit 7: no checksum
      {"g0001C20000", "{C02}\r>", 6}, // wrong checksum
      {"g80004B00", ">", 5},          // 19200
      {"g0001C200", "{C02}\r>", 5},   // no checksum byte: the last byte is taken as one
      {"g80070800", "{C12}\r>", 5},   // 460800 not on port 1
      {"g80002580", "{C12}\r>", 5},   // 9600 is no rate of the protocol
      {"g8001C20000", ">", 7},        // bit 7 with a checksum byte: ignored
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Command(c.line, 20), c.reply) << c.line;
    tk::RunFor(60);
    EXPECT_EQ(rate(), c.code) << c.line;
  }
  // The prompt goes out first; the rate changes 50 ms later.
  Send("g80004B00\r");
  EXPECT_EQ(TakeText(30), ">");
  EXPECT_EQ(rate(), 7u);
  tk::RunFor(40);
  EXPECT_EQ(rate(), 5u);
}

// The 50 ms wait lets the port manager close the session; the command then
// ends without touching the released session or its closed device.
TEST_F(ProgProtocolTest, PortTakenAwayDuringTheRateWait) {
  Open(1);
  EXPECT_EQ(Command("g0001C2003D", 20), ">");
  Release();
  tk::RunFor(60);
  EXPECT_FALSE(prog_HasSession());
  Open(1);
  EXPECT_EQ(Command("ld"), kLdReply);
}

// Fault: the port manager's task (more urgent than FS_CLIENT) released the
// session while a step of FS_CLIENT was using it, which then went on in freed
// memory. Here the host's end of the pipe takes the port away at the moment
// FS_CLIENT reads the line's last byte, or writes the first chunk of a read,
// as another task may at any kernel call.
TEST_F(ProgProtocolTest, PortTakenAwayInTheMiddleOfAStep) {
  struct Case {
    Bytes line;
    bool on_reply;   // taken away when the radio writes (else when it reads the carriage return)
    size_t replies;  // what the host still gets: nothing past the moment the port went
  };
  const Case cases[] = {
      {{0x90, 0x0D}, false, 0},       // "ld": no reply, no prompt
      {{0x85, 0x00, 0x0D}, true, 1},  // "r" of table 0: the first chunk only
  };
  for (const Case& c : cases) {
    Open(3);
    SendBytes(c.line);
    auto take_away = [](uint32_t) { io_PortPostEvent(3); };
    if (c.on_reply) {
      io_DevNotifyOnRx(host_, 1, 0, take_away);
    } else {
      io_DevNotifyOnTxSpace(host_, IO_PIPE_SIZE, take_away);
    }
    Bytes rest;
    const Bytes got = Take(100);
    EXPECT_EQ(SplitReplies(got, &rest).size(), c.replies) << Hex(got);
    EXPECT_EQ(rest, Bytes{}) << Hex(got);
    EXPECT_FALSE(prog_HasSession()) << Hex(c.line);
    // Push the released session out of the heap's quarantine, whose check
    // stops the system when anything wrote to a block after its release.
    OnTask([] {
      for (uint32_t bytes = 0; bytes <= 2 * SYS_HEAP_QUARANTINE_LIMIT; bytes += 4096) sys_Free(sys_Malloc(4096));
    });
    io_DevClose(&host_);
    // The radio goes on: the next session serves.
    Open(3);
    EXPECT_EQ(Command("ld"), kLdReply);
    Release();
  }
}

TEST_F(ProgProtocolTest, BitRate460800OnAPipe) {
  Open(3);
  EXPECT_EQ(Command("g80070800", 80), ">");
}

// ---- Announcement rows ------------------------------------------------------------------

// A "vaw" line: slot, sequence, length, data and the block checksum.
std::string VawLine(uint16_t slot, uint8_t seq, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> p = {static_cast<uint8_t>(slot >> 8), static_cast<uint8_t>(slot), seq,
                            static_cast<uint8_t>(data.size())};
  p.insert(p.end(), data.begin(), data.end());
  uint8_t sum = 0;
  for (uint8_t b : p) sum = static_cast<uint8_t>(sum + b);
  p.push_back(static_cast<uint8_t>(0x100 - sum));
  return "vaw" + Hex(p);
}

TEST_F(ProgProtocolTest, AnnouncementCommandsAgainstTheDspStore) {
  Open(1);
  board_DspVaSlot(1) = std::vector<uint8_t>(40, 0x5A);
  struct Case {
    const char* line;
    uint32_t check_mode;  // the store's answer to a check
    bool silent;
    uint64_t ms;
    const char* reply;
  };
  const Case cases[] = {
      {"van", 0, false, 30, "0010F0\r>"},
      {"varm0001", 0, false, 30, ">"},
      {"varm", 0, false, 30, ">"},                 // slot 0 only
      {"varm0001", 1, false, 30, "{C24}\r>"},      // check failed
      {"varm0001", 2, false, 30, "{C30}\r>"},      // DSP error
      {"varm0010", 0, false, 30, "{C26}\r>"},      // slot 16 of 16
      {"var0002", 0, false, 30, "{C28}\r>"},       // empty slot
      {"vac0003", 0, false, 30, ">"},
      {"vav", 0, false, 30, ">"},
      {"vaf0000", 0, false, 30, "{C30}\r>"},       // not programming
      {"vac0000", 0, true, 3100, "{C30}\r>"},      // no answer in 3000 ms
      {"vav", 0, true, 1100, "{C30}\r>"},          // no answer in 1000 ms
  };
  for (const Case& c : cases) {
    board_DspVaCheckMode(c.check_mode);
    board_DspVaSilent(c.silent);
    EXPECT_EQ(Command(c.line, c.ms), c.reply) << c.line;
    EXPECT_FALSE(ioapas_VaOwnerTaken()) << c.line;
  }
}

// With announcement slots present a granted write ends by the answer to the
// global state: set as asked -> 0; the DSP silent for 1000 ms -> 30. Either
// way the owner is given back and the write can be discarded.
TEST_F(ProgProtocolTest, BeginWithAnnouncementSlotsEndsByTheGlobalStateAnswer) {
  Open(3);
  EXPECT_EQ(Command("van", 30), "0010F0\r>");  // 16 slots
  const struct {
    bool silent;
    uint64_t ms;
    const char* reply;
  } cases[] = {{false, 500, ">"}, {true, 1500, "{C30}\r>"}};
  for (const auto& c : cases) {
    board_DspVaSilent(c.silent);
    EXPECT_EQ(Command("p01"), ">");
    EXPECT_EQ(Command("b", c.ms), c.reply) << c.silent;
    EXPECT_FALSE(ioapas_VaOwnerTaken()) << c.silent;
    EXPECT_EQ(Command("a"), ">") << c.silent;
  }
  board_DspVaSilent(false);
}

TEST_F(ProgProtocolTest, ReadStreamsTheSlotInChunksWithTheSlotAsPrefix) {
  Open(1);
  std::vector<uint8_t> data(300);
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * 7);
  board_DspVaSlot(2) = data;
  for (int round = 0; round < 2; round++) {  // a finished read leaves nothing behind
    const std::string out = Command("var0002", 200);
    // Chunks: prefix 0002, sequence, length, data, checksum; then the prompt.
    const std::string first = "00020" "0" "FF" + Hex(std::vector<uint8_t>(data.begin(), data.begin() + 255));
    EXPECT_EQ(out.substr(0, first.size()), first) << round;
    const std::string second = "000201" "2D" + Hex(std::vector<uint8_t>(data.begin() + 255, data.end()));
    EXPECT_NE(out.find(second), std::string::npos) << round;
    EXPECT_EQ(out.substr(out.size() - 1), ">") << round;
    EXPECT_EQ(out.find("{C"), std::string::npos) << round;
    EXPECT_FALSE(ioapas_VaOwnerTaken());
  }
}

TEST_F(ProgProtocolTest, ProgrammingRestartsWithSequenceZeroAfterItEndsButNotWhileItRuns) {
  Open(1);
  EXPECT_EQ(Command(VawLine(4, 0, {1, 2, 3, 4})), ">");
  EXPECT_EQ(Command(VawLine(4, 0, {1, 2})), "{C30}\r>") << "busy while the first runs";
  EXPECT_EQ(Command(VawLine(4, 1, {5, 6})), ">");
  EXPECT_EQ(Command("vaf0004", 50), ">");
  EXPECT_EQ(board_DspVaSlot(4), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  // After a finished programming, and after one the DSP refused.
  board_DspVaReject(true);
  EXPECT_EQ(Command(VawLine(4, 0, {9, 9})), ">");
  TakeText(50);
  EXPECT_FALSE(ioapas_VaOwnerTaken());
  board_DspVaReject(false);
  EXPECT_EQ(Command(VawLine(4, 0, {7, 8, 9})), ">");
  EXPECT_EQ(Command("vaf0004", 50), ">");
  EXPECT_EQ(board_DspVaSlot(4), (std::vector<uint8_t>{7, 8, 9, 0xFF}));
}

TEST_F(ProgProtocolTest, ClosingThePortMidProgrammingFreesTheAnnouncementOwner) {
  Open(3);
  EXPECT_EQ(Command(VawLine(0, 0, {1, 2})), ">");
  EXPECT_TRUE(ioapas_VaOwnerTaken());
  Release();
  tk::RunFor(20);
  EXPECT_FALSE(ioapas_VaOwnerTaken());
  EXPECT_EQ(ioapas_VaProgramState(), 0u);
}

}  // namespace
