// Sequential tone signalling: the alphabet, the settings and DSP blocks, the
// encoder's symbols and transmit block, the decoder's collector and matcher,
// whole calls and the DSP model's timed transmission.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "calls/received_classify.h"
#include "cp/audio/audio_clients.h"
#include "cp/audio/tone_sequence_decoder.h"
#include "cp/channel/conv_requests.h"
#include "cp/cp_seq_services.h"
#include "cp/network/radio_state.h"
#include "radio_hw/dsp_incoming.h"
#include "radio_hw/dsp_service_slots.h"
#include "radio_hw/seq_tone_config.h"
#include "radio_hw/seq_tone_decoder.h"
#include "radio_hw/seq_tone_encoder.h"
#include "storage/codeplug_db.h"
#include "storage/factory_codeplug.h"
#include "tests/doubles/cp/conv_start_tap.h"
#include "tests/radio_hw/signalling_fixture.h"
#include "trunking/trk_seq_symbols.h"

namespace {

using Words = std::vector<uint32_t>;

// What reached the conventional request layer: starts through its tap,
// requests handed on without tones through its failure listener.
struct ConvSeen {
  std::vector<ConvRequest> starts;
  ConvCompletionFn done;
  uint32_t start_argument;
  struct Post {
    uint32_t kind;
    uint8_t flag_c;
    uint32_t bits;
  };
  std::vector<Post> posts;
};
ConvSeen g_conv;
void ConvTap(const ConvRequest* r, ConvCompletionFn done, uint32_t argument) {
  g_conv.starts.push_back(*r);
  g_conv.done = done;
  g_conv.start_argument = argument;
}
void ConvRefused(const ConvRequest* r, uint32_t bits) { g_conv.posts.push_back({r->kind, r->flag_c, bits}); }

class SeqToneTest : public SignallingTest {
 protected:
  void SetUp() override {
    SignallingTest::SetUp();
    g_conv = {};
    cp_ConvStartTap(ConvTap);
    cp_ConvFailureListenerSet(ConvRefused);
    cp_PendingChannelSet(1, 0);
    cp_SeqToneEnable(0);  // the client query answers 0 unless a test says otherwise
    Codeplug({});
  }
  void TearDown() override {
    cp_ConvStartTap(nullptr);
    cp_ConvFailureListenerSet(nullptr);
    SignallingTest::TearDown();
  }

  static bool IsArray(uint32_t id) {
    for (uint32_t a : {0x11D01u, 0x11D02u, 0x11D03u, 0x11D04u, 0x11D06u, 0x11E02u, 0x13102u, 0x13104u, 0x13106u,
                       0x13108u, 0x1310Au, 0x13001u, 0x13002u, 0x13003u, 0x13004u})
      if (id == a) return true;
    return false;
  }
  // Instance 1 rebuilt from the factory schema with these values replacing
  // (or adding) rows; word lists go into counted or fixed arrays.
  void Codeplug(const std::map<std::pair<uint32_t, uint16_t>, Words>& rows) {
    static std::vector<FcValue> values;
    static std::vector<Words> keep;
    keep.clear();
    keep.reserve(rows.size());
    FcInstance one = fc_FactoryInstance(1);
    values.assign(one.values, one.values + one.valueCount);
    for (const auto& [key, w] : rows) {
      FcValue v{key.first, key.second, 0, nullptr, nullptr, 0};
      if (!IsArray(key.first)) {
        v.number = w[0];
      } else {
        keep.push_back(w);
        v.words = keep.back().data();
        v.length = static_cast<uint16_t>(w.size());
        if (w.empty()) v.text = "";
      }
      bool replaced = false;
      for (FcValue& old : values)
        if (old.id == v.id && old.record == v.record) {
          old = v;
          replaced = true;
        }
      if (!replaced) values.push_back(v);
    }
    one.values = values.data();
    one.valueCount = static_cast<uint32_t>(values.size());
    uint32_t status = 99;
    InThread([&] { status = fc_BuildInstance(0, fc_FactoryInstance(0)) | fc_BuildInstance(1, one); }, 600'000);
    ASSERT_EQ(status, 0u);
  }

  static SeqSystemConfig Config() {
    SeqSystemConfig c{};
    c.length_a = 70;
    c.length_b = 100;
    c.group_symbol = 10;
    c.multiplier = 1;
    c.repeat_symbol = 14;
    c.channel_symbol = SEQ_SYM_NONE;
    return c;
  }

  // Enters a channel as call processing does, then applies the settings.
  void Start(const SeqSystemConfig& c = Config()) {
    static SeqSystemConfig cfg;
    cfg = c;
    OnCp([] {
      sig_SeqCompareBuffersInit();
      sig_SeqInit(nullptr, cp_SeqActivity, cp_SeqClientQuery);
      sig_SeqTemplateLoad(0);
      sig_SeqLayoutLoad(0);
      sig_SeqLoad(7);
      sig_SeqCompareReset();
      sig_SeqConfigApply(&cfg);
    });
  }
  void Template(Words w) {
    OnCp([&] { sig_SeqTemplateParse(w.data(), static_cast<uint32_t>(w.size())); });
  }
  void Feed(const Words& symbols, bool tone_end = true) {
    OnCp([&] {
      for (uint32_t s : symbols) sig_SeqSymbolIn(static_cast<uint16_t>(s));
      if (tone_end) sig_SeqToneEnd();
    });
  }
  static Words Symbols() {
    const SeqDecoderView v = sig_SeqDecoderView();
    return Words(v.symbols, v.symbols + v.symbol_count);
  }
  static Words Received() {
    const SeqDecoderView v = sig_SeqDecoderView();
    return Words(v.received, v.received + v.received_count);
  }
  // Block entries after the lead-in as (symbol, length ms) pairs.
  static std::vector<std::pair<uint32_t, uint32_t>> Entries(const std::vector<uint8_t>& b) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    if (b.size() != 86) return out;
    const uint32_t count = static_cast<uint32_t>(b[82] << 8 | b[83]);
    for (uint32_t p = 2; p < count; ++p) {
      const uint8_t e = b[(p & 1) != 0 ? p - 1 : p + 1];
      const uint32_t at = 66 + 2u * (e >> 5);
      out.push_back({e & 0x1Fu, static_cast<uint32_t>(b[at] << 8 | b[at + 1])});
    }
    return out;
  }
  // The request sent, granted, and the block that went to the DSP.
  std::vector<uint8_t> Send(const SeqTxRequest& r) {
    board_DspClearLogs();
    OnCp([&] {
      ioapas_RequestService(SEQ_SLOT_TX);
      ioapas_StartTransmitServices();
      sig_SeqTxRequest(&r);
      if (g_conv.done != nullptr && sig_SeqTxPending().count != 0) g_conv.done(1);
    });
    return Item(63);
  }
};

TEST_F(SeqToneTest, AlphabetMapsBothWaysAndRefusesLowerCase) {
  const char* chars = "0123456789ABCDEF-GVQX";
  for (uint32_t i = 0; i < 21; ++i) {
    EXPECT_EQ(sig_SeqCharToSymbol(chars[i]), i) << chars[i];
    EXPECT_EQ(cfg_SeqSymbolToChar(i), chars[i]);
  }
  for (char c : {'a', 'f', ' ', 'Z', '\0'}) EXPECT_EQ(sig_SeqCharToSymbol(c), SEQ_SYM_NONE) << int{c};
  EXPECT_EQ(cfg_SeqSymbolToChar(21), 0);
}

// The settings read from the codeplug and the two blocks built from them.
TEST_F(SeqToneTest, ConfigReadFillsTheSettingsAndBuildsTheBlocksByteExact) {
  Words low(16, 0), high(16, 0), rx(16, 0), tx(16, 0);
  low[0] = 500;            // equal to the reference: 0
  low[1] = 1500;           // 1000 above: 8191
  high[0] = 0;             // 500 below: (-500 x 33554) >> 12 = -4096
  high[1] = 0x8000 + 500;  // the difference wraps in 16 bits: -32768 -> -268432
  for (uint32_t s = 0; s < 16; ++s) {
    rx[s] = s + 1;
    tx[s] = 1000 + 10 * s;
  }
  Codeplug({{{0x11523, 0}, {1}},      {{0x11D00, 1}, {1}},
            {{0x11F00, 1}, {1}},      {{0x11F01, 1}, {14}},
            {{0x11F02, 1}, {12}},     {{0x11F03, 1}, {1}},
            {{0x11F04, 1}, {70}},     {{0x11F05, 1}, {100}},
            {{0x11F06, 1}, {6}},      {{0x11F07, 1}, {3}},
            {{0x11F08, 1}, {8}},      {{0x11F09, 1}, {200}},
            {{0x11F0A, 1}, {1}},      {{0x11D02, 1}, {0, 3, 3, 3, 1, 2}},
            {{0x11D0A, 1}, {1}},      {{0x11D09, 1}, {1}},
            {{0x11508, 0}, {1}},      {{0x11528, 0}, {0x35}},
            {{0x11536, 0}, {0x1234}}, {{0x1051A, 0}, {1}},
            {{0x1051B, 0}, {1}},      {{0x11E02, 1}, {11, 4}},
            {{0x13001, 1}, tx},       {{0x13002, 1}, rx},
            {{0x13003, 1}, high},     {{0x13004, 1}, low},
            {{0x13005, 1}, {77}},     {{0x13006, 1}, {500}}});
  SeqSystemConfig c{};
  OnCp([&] { sig_SeqConfigRead(0, 0, &c); });
  EXPECT_EQ(c.tone_table, 1u);
  EXPECT_EQ(c.length_a, 70);
  EXPECT_EQ(c.length_b, 100);
  EXPECT_EQ(c.group_symbol, 12);
  EXPECT_EQ(c.symbol_flags, 0x80 | 0x40 | (11 << 1));
  EXPECT_EQ(c.tx_flags, 0x80);
  EXPECT_EQ(c.multiplier, 3);
  EXPECT_EQ(c.call_flags, 0x80);
  EXPECT_EQ(c.repeat_symbol, 14);
  EXPECT_EQ(c.class5, 1);
  EXPECT_EQ(c.hold_enable, 1);
  EXPECT_EQ(c.hold_count, 0x35);
  EXPECT_EQ(c.longest_pause, 3);
  EXPECT_EQ(c.network_param, 0x1234);
  EXPECT_EQ(c.channel_symbol, 11u);
  EXPECT_EQ(c.channel_length, 200);

  Start(c);
  board_DspClearLogs();
  OnCp([] {
    ioapas_RequestService(SEQ_SLOT_RX);
    ioapas_StartRequestedServices();  // slot 6's start function sends 58 then 60
  });
  EXPECT_EQ(Ops({58, 59, 60}), (std::vector<uint16_t>{58, 60}));
  const std::vector<uint8_t> b = Item(58);
  ASSERT_EQ(b.size(), 106u);
  auto word = [&](uint32_t i) { return static_cast<uint16_t>(b[2 * i] << 8 | b[2 * i + 1]); };
  EXPECT_EQ(word(0), 70);
  EXPECT_EQ(word(1), 100);
  EXPECT_EQ(word(2), 300);
  EXPECT_EQ(word(3), 500);
  EXPECT_EQ(word(4), 77);
  for (uint32_t s = 0; s < 16; ++s) EXPECT_EQ(word(5 + s), s + 1);
  EXPECT_EQ(word(21), 0);
  EXPECT_EQ(word(22), 8191);
  EXPECT_EQ(word(23), static_cast<uint16_t>(-4096));  // 0 - 500
  EXPECT_EQ(word(37), static_cast<uint16_t>(-4096));
  EXPECT_EQ(word(38), static_cast<uint16_t>((-32768 * 33554) >> 12));
  EXPECT_EQ(sig_SeqHoldWord(), 0x8000 | 0x4000 | (5 << 10) | (3 << 6));
  board_DspClearLogs();
  OnCp([] {
    ioapas_RequestService(SEQ_SLOT_TX);
    ioapas_StartTransmitServices();
  });
  const std::vector<uint8_t> t = Item(59);
  ASSERT_EQ(t.size(), 34u);
  for (uint32_t s = 0; s < 16; ++s) EXPECT_EQ(t[2 * s] << 8 | t[2 * s + 1], static_cast<int>(1000 + 10 * s));
  EXPECT_EQ(t[32] << 8 | t[33], 0) << "the factory radio-wide level";
}

TEST_F(SeqToneTest, DurationsZeroLengthsAndStatusDigitCounts) {
  Codeplug({{{0x11D01, 0}, {0, 2, 2, 2, 4}}, {{0x11D02, 0}, {2, 2, 1}}});
  Start();
  tk::ClearLogs();
  uint32_t layout = 0, tmpl = 0, absent = 9;
  OnCp([&] {
    sig_SeqSetDurations(0, 0);
    layout = sig_SeqLayoutStatusDigits(0);
    tmpl = sig_SeqTemplateStatusDigits(0);
    absent = sig_SeqLayoutStatusDigits(0xFFFF);  // logged and still read: no values
  });
  EXPECT_TRUE(tk::Logged(SEQ_LOG_DURATION_A_ZERO));
  EXPECT_TRUE(tk::Logged(SEQ_LOG_DURATION_B_ZERO));
  EXPECT_EQ(Sent(66).size(), 1u);
  EXPECT_EQ(layout, 3u);
  EXPECT_TRUE(tk::Logged(SEQ_LOG_LAYOUT_DIGITS));
  EXPECT_EQ(tmpl, 2u);
  EXPECT_EQ(absent, 0u);
  EXPECT_TRUE(tk::Logged(SEQ_LOG_LAYOUT_NO_SYSTEM));
  SeqSystemConfig c = Config();
  c.length_a = 0;
  c.length_b = 0;
  tk::ClearLogs();
  OnCp([&] { sig_SeqConfigApply(&c); });
  EXPECT_TRUE(tk::Logged(SEQ_LOG_APPLY_A_ZERO));
  EXPECT_TRUE(tk::Logged(SEQ_LOG_APPLY_B_ZERO));
}

// ---- Encoder ------------------------------------------------------------------------------

TEST_F(SeqToneTest, TransmitBlockGoldenBytes) {
  Start();
  SeqTxRequest r{6, 0, 0, 5, 1, 0, "11-V", 0};
  const std::vector<uint8_t> b = Send(r);
  std::vector<uint8_t> want = {0x10, 0x10, 0x2E, 0x21, 0x45, 0x10};
  want.resize(66, 0);
  for (uint8_t x : {0x00, 0x64, 0x00, 0x46, 0x00, 0x8C}) want.push_back(x);
  want.resize(82, 0);
  for (uint8_t x : {0x00, 0x06, 0x00, 0x00}) want.push_back(x);
  EXPECT_EQ(b, want);
  EXPECT_EQ(sig_SeqTxPending().count, 0u) << "the sequence is freed";
}

struct TextCase {
  const char* text;
  uint8_t value, format;
  std::vector<std::pair<uint32_t, uint32_t>> entries;  // after the lead-in
};

TEST_F(SeqToneTest, TextRequestsGiveTheirEntries) {
  Start();
  const TextCase cases[] = {
      {"111", 0, 0, {{1, 70}, {14, 70}, {1, 70}}},
      {"--12", 0, 0, {{1, 70}, {2, 70}}},  // leading gaps are not sent
      {"12-3", 0, 0, {{1, 70}, {2, 70}, {16, 100}, {3, 70}}},
      {"1V", 11, 1, {{1, 70}, {11, 70}}},
      {"1-V", 100, 2, {{1, 70}, {16, 100}}},                   // no digits: the sequence shortens
      {"1-V", 42, 2, {{1, 70}, {16, 100}, {4, 70}, {2, 70}}},  // more digits lengthen it
      {"2G", 0, 0, {{2, 70}, {10, 70 + 140}}},                 // the first group symbol gains twice A
      {"1-V", 200, 2, {{1, 70}, {16, 100}, {18, 140}}},        // unconvertible: "V" kept, logged
  };
  for (const TextCase& c : cases) {
    tk::ClearLogs();
    SeqTxRequest r{6, 0, 0, c.value, c.format, 0, c.text, 0};
    EXPECT_EQ(Entries(Send(r)), c.entries) << c.text << " " << int{c.value};
  }
  EXPECT_TRUE(tk::Logged(SEQ_LOG_VALUE));
}

// 0x1814 as the remote session's N command builds it (the bytes
// ScpRemoteTest.NCarriesItsTextInTheMessage reads): a type-0 request then
// sends the message's own text, the symbols a text request of it gives (the
// override's elements keep one tone length). A length beyond the bytes the
// message holds takes only those.
TEST_F(SeqToneTest, OverrideTextFromTheRemoteSessionsBytes) {
  Start();
  const auto symbols = [](const std::vector<std::pair<uint32_t, uint32_t>>& entries) {
    std::vector<uint32_t> out;
    for (const auto& e : entries) out.push_back(e.first);
    return out;
  };
  std::vector<uint8_t> m = {0, 0, 0, 0, 0, 0, 0, 0, 1, 5, 0, 0, '1', '2', '-', '3', '4', 0, 0, 0, 0, 0, 0, 0};
  const TaskMessage head{SEQ_TEXT_OVERRIDE_BYTES, SEQ_MSG_TEXT_OVERRIDE, MSG_KIND_PLAIN};
  std::memcpy(m.data(), &head, sizeof head);
  ASSERT_EQ(m.size(), SEQ_TEXT_OVERRIDE_BYTES);
  OnCp([&] { sig_SeqSetTextOverride(reinterpret_cast<const TaskMessage*>(m.data())); });
  EXPECT_EQ(symbols(Entries(Send(SeqTxRequest{0, 0, 0, 0, 0, 0, nullptr, 0}))),
            symbols(Entries(Send(SeqTxRequest{6, 0, 0, 0, 0, 0, "12-34", 0}))));
  EXPECT_EQ(symbols(Entries(Send(SeqTxRequest{0, 0, 0, 0, 0, 0, nullptr, 0}))), (std::vector<uint32_t>{1, 2, 16, 3, 4}));
  // Cut after "12": the length byte says 12, the message holds two.
  std::vector<uint8_t> cut(m.begin(), m.begin() + 14);
  cut[9] = 12;
  reinterpret_cast<TaskMessage*>(cut.data())->size = 14;
  OnCp([&] { sig_SeqSetTextOverride(reinterpret_cast<const TaskMessage*>(cut.data())); });
  EXPECT_EQ(symbols(Entries(Send(SeqTxRequest{0, 0, 0, 0, 0, 0, nullptr, 0}))), (std::vector<uint32_t>{1, 2}));
  OnCp([] { sig_SeqClearTextOverride(); });
}

TEST_F(SeqToneTest, RefusedTextsSendNothingAndReachCallProcessing) {
  Start();
  const std::string long_text(65, '1');
  const char* texts[] = {"1a", "V1", "1VVV", long_text.c_str()};
  for (const char* t : texts) {
    g_conv.posts.clear();
    SeqTxRequest r{6, 0x55, 3, 0, 0, 0, t, 1u << 28};
    EXPECT_TRUE(Send(r).empty()) << t;
    ASSERT_EQ(g_conv.posts.size(), 1u) << t;
    EXPECT_EQ(g_conv.posts[0].bits, SEQ_FLAG_NOTHING);
    EXPECT_EQ(g_conv.posts[0].kind, 0x55u);
    EXPECT_EQ(g_conv.posts[0].flag_c, 1);
  }
  EXPECT_TRUE(tk::Logged(SEQ_LOG_TEXT_REFUSED));
}

// Regression: a type-6 text above 64 characters stopped the system.
TEST_F(SeqToneTest, TextAbove64CharactersIsRefusedNotFatal) {
  Start();
  const std::string t(200, '5');
  SeqTxRequest r{6, 0, 0, 0, 0, 0, t.c_str(), 0};
  EXPECT_TRUE(Send(r).empty());
  EXPECT_EQ(tk::LastFatal(), nullptr);
  EXPECT_EQ(g_conv.posts.back().bits, SEQ_FLAG_NOTHING);
}

TEST_F(SeqToneTest, PendingRequestAndNoToneTypesAreHandedOn) {
  SeqSystemConfig c = Config();
  Start(c);
  SeqTxRequest r{6, 1, 2, 0, 0, 0, "12", 0};
  OnCp([&] { sig_SeqTxRequest(&r); });
  ASSERT_EQ(g_conv.starts.size(), 1u);
  OnCp([&] {
    sig_SeqTxRequest(&r);  // pending
    SeqTxRequest none{8, 1, 2, 0, 0, 0, nullptr, 0};
    sig_SeqTxRequest(&none);
    SeqTxRequest channel{2, 1, 2, 0, 0, 0, nullptr, 0};  // no channel sequence configured
    sig_SeqTxDone(0);
    sig_SeqTxRequest(&channel);
  });
  ASSERT_EQ(g_conv.posts.size(), 3u);
  EXPECT_EQ(g_conv.posts[0].bits, SEQ_FLAG_PENDING);
  EXPECT_EQ(g_conv.posts[1].bits, SEQ_FLAG_NOTHING);
  EXPECT_EQ(g_conv.posts[2].bits, SEQ_FLAG_NOTHING);
  EXPECT_TRUE(Sent(63).empty()) << "not granted: nothing built";
}

// Call formats, call addresses and the stored-sequence list from the codeplug.
TEST_F(SeqToneTest, CodeplugListsGiveTheirEntries) {
  Codeplug({{{0x13102, 1}, {9}},
            {{0x13103, 1}, {1}},
            {{0x13104, 1}, {1, 1, 2}},
            {{0x1310A, 1}, {0}},
            {{0x11D01, 0}, {0, 0, 3, 2, 3, 1}},
            {{0x14C01, 1}, {1}},
            {{0x14C03, 1}, {0}},
            {{0x14C02, 1}, {0}},
            {{0x11E02, 1}, {1, 2, 20}},
            {{0x11D03, 0}, {7, 8, 9}},
            {{0x11522, 0}, {0}}});
  SeqSystemConfig c = Config();
  c.call_flags = 0x80;
  Start(c);
  // Type 3: element 0 (9, kind 3), one gap, 1 1 2 (first symbol kind 0), status 5.
  EXPECT_EQ(Entries(Send({3, 0, 0, 5, 1, 1, nullptr, 0})),
            (std::vector<std::pair<uint32_t, uint32_t>>{{9, 70}, {16, 100}, {1, 70}, {14, 70}, {2, 70}, {5, 70}}));
  EXPECT_EQ(g_conv.start_argument, 1u) << "a first element with 0x11D0A set";
  // Flag bit 30 leaves out kind 0; with the client query non-zero the block
  // leaves it out too; either way the gap after it is then a leading gap.
  const std::vector<std::pair<uint32_t, uint32_t>> without = {{1, 70}, {14, 70}, {2, 70}, {5, 70}};
  EXPECT_EQ(Entries(Send({3, 0, 0, 5, 1, 1, nullptr, 1u << 30})), without);
  cp_SeqToneEnable(1);
  EXPECT_EQ(Entries(Send({3, 0, 0, 5, 1, 1, nullptr, 0})), without);
  cp_SeqToneEnable(0);
  // The layout 0 0 3 2 3 1: called (1 2 X), a gap, status (none), a gap, calling (none).
  // Type 7: the text fills the X and must match elsewhere; a mismatch sends nothing.
  EXPECT_EQ(Entries(Send({7, 0, 0, 0, 0, 1, "127--", 0})),
            (std::vector<std::pair<uint32_t, uint32_t>>{{1, 70}, {2, 70}, {7, 70}, {16, 100}, {16, 100}}));
  g_conv.posts.clear();
  EXPECT_TRUE(Send({7, 0, 0, 0, 0, 1, "1277-", 0}).empty());
  EXPECT_EQ(g_conv.posts.at(0).bits, SEQ_FLAG_NOTHING);
  // Type 9: the stored kind 1 (7 8 9) fitted to the runs: 2 of value 0, 1 of value 1.
  EXPECT_EQ(Entries(Send({9, 0, 0, 0, 0, 0, nullptr, 0})),
            (std::vector<std::pair<uint32_t, uint32_t>>{{8, 70}, {9, 70}, {16, 100}, {16, 100}, {9, 70}}));
  char text[16];
  uint32_t n = 0;
  OnCp([&] { n = sig_SeqRenderText(0, 1, text, sizeof text); });
  EXPECT_EQ(n, 5u);
  EXPECT_STREQ(text, "12X--");
}

// Elements 0 = "12" (left out under the rule) and 2 = "23": left out, the
// previous symbol is none, so 2 is not a repeat; kept, the second 2 is.
TEST_F(SeqToneTest, LeaveOutRuleAndGroupSymbolEvent) {
  SeqSystemConfig c = Config();
  c.group_symbol = 3;
  Start(c);
  const uint32_t symbols[] = {1, 2, 2, 3};
  const uint32_t kinds[] = {3, 3, 0, 6};
  std::vector<uint8_t> blocks[2];
  uint32_t group[2] = {9, 9};
  for (uint32_t leave = 0; leave < 2; ++leave) {
    OnCp([&] {
      sig_SeqBuildTxBlock(symbols, kinds, 4, leave, &group[leave]);
      const uint8_t* b = sig_SeqTxBlock();
      blocks[leave].assign(b, b + SEQ_TX_BLOCK_BYTES);
    });
  }
  EXPECT_EQ(Entries(blocks[0]), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 70}, {2, 70}, {14, 70}, {3, 70}}));
  EXPECT_EQ(Entries(blocks[1]), (std::vector<std::pair<uint32_t, uint32_t>>{{2, 70}, {3, 70}}));
  EXPECT_EQ(group[0], 1u) << "a kind-6 entry carries the group symbol";
  EXPECT_EQ(group[1], 1u);
}

// Regression: flattening allocated for the total but wrote longer lists past
// it; lists of 9 full elements now stop at the block's 64 entries.
TEST_F(SeqToneTest, NineFullElementsFillTheBlockWithoutOverrun) {
  Words twelve = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  Codeplug({{{0x13102, 1}, twelve},
            {{0x13103, 1}, {12}},
            {{0x13104, 1}, twelve},
            {{0x13105, 1}, {12}},
            {{0x13106, 1}, twelve},
            {{0x13107, 1}, {12}},
            {{0x13108, 1}, twelve},
            {{0x13109, 1}, {12}},
            {{0x1310A, 1}, {0}}});
  Start();
  tk::ClearLogs();
  const std::vector<uint8_t> b = Send({3, 0, 0, 5, 2, 1, nullptr, 0});
  ASSERT_EQ(b.size(), 86u);
  EXPECT_EQ(b[82] << 8 | b[83], 66);
  EXPECT_TRUE(tk::Logged(SEQ_LOG_ENTRIES));
}

// ---- Decoder ------------------------------------------------------------------------------

TEST_F(SeqToneTest, CollectorStatesAndBuffers) {
  Start();
  Template({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Feed({1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2}, false);
  EXPECT_EQ(sig_SeqDecoderView().state, SEQ_RX_ABORTED) << "a 14th symbol aborts";
  Feed({}, true);
  EXPECT_EQ(sig_SeqDecoderView().state, SEQ_RX_RESTARTING);
  Feed({3}, false);
  EXPECT_EQ(Symbols(), (Words{3}));
  Feed({}, true);
  Feed({1, 1, 1}, false);
  EXPECT_EQ(Symbols(), (Words{1}));
  Feed({}, true);
  Feed({1, 2, 2}, false);
  EXPECT_EQ(sig_SeqDecoderView().state, SEQ_RX_ABORTED);
  Feed({}, true);
  Feed({5, 14, 5}, false);  // repeat symbol
  EXPECT_EQ(Symbols(), (Words{5, 5, 5}));
  Feed({}, true);
  EXPECT_EQ(Received(), (Words{5, 5, 5, 16})) << "the abort emptied the received buffer";
}

TEST_F(SeqToneTest, GroupSymbolRepeatIsIgnoredOnlyWithTheFlagClear) {
  SeqSystemConfig c = Config();
  c.group_symbol = 2;
  Start(c);
  Template(Words(20, 0));
  Feed({1, 2, 2}, false);
  EXPECT_EQ(sig_SeqDecoderView().state, SEQ_RX_COLLECTING);
  EXPECT_EQ(Symbols(), (Words{1, 2}));
  c.symbol_flags = 0x80;
  OnCp([&] { sig_SeqConfigApply(&c); });
  Feed({}, true);
  Feed({2, 2}, false);
  EXPECT_EQ(sig_SeqDecoderView().state, SEQ_RX_ABORTED);
}

TEST_F(SeqToneTest, HoldAndTimerValues) {
  SeqSystemConfig c = Config();
  c.hold_enable = 1;
  c.hold_count = 0xF3;  // low 4 bits used
  c.longest_pause = 2;
  Start(c);
  Template({0, 0, 0, 3, 3, 2, 2});        // stored 0 0 0 3 2 2: length 6, full 7, two status digits
  OnCp([] { cp_Inhibit7HoldStart(0); });  // the signal monitor's pending hold
  Feed({1, 2}, false);
  EXPECT_EQ(cp_AudioClientsView().inhibit7, 0u);
  Feed({3}, true);
  EXPECT_EQ(cp_AudioClientsView().inhibit7, 1u) << "the hold is taken";
  EXPECT_EQ(cp_AudioClientsView().hold_pending, 0u);
  EXPECT_TRUE(cp_AudioClientsView().event_timer) << "2 x 100 + 70 ms";
  const SeqDecoderView v = sig_SeqDecoderView();
  EXPECT_EQ(v.received_count, 4u);
  // A timer fires on the tick after its time: up to 10 ms more remain.
  EXPECT_GE(v.inter_digit_ms, (7 - 4 + 3) * 100u);
  EXPECT_LE(v.inter_digit_ms, (7 - 4 + 3) * 100u + 10);
  EXPECT_GE(v.end_ms, (2 + 1) * 100u);
  EXPECT_LE(v.end_ms, (2 + 1) * 100u + 10);
  OnCp([] { sig_SeqHoldExpired(); });
  EXPECT_EQ(sig_SeqDecoderView().hold_counter, 0u);
  EXPECT_EQ(cp_AudioClientsView().inhibit7, 0u) << "released";
  EXPECT_FALSE(cp_AudioClientsView().event_timer);
}

// Regression: after the channel was left a queued symbol, tone end, timer
// expiry or completion met freed buffers or a fatal check.
TEST_F(SeqToneTest, LateEventsAfterDeinitChangeNothing) {
  Start();
  Template({0, 0, 0});
  SeqTxRequest r{6, 0, 0, 0, 0, 0, "12", 0};
  OnCp([&] {
    sig_SeqTxRequest(&r);
    sig_SeqCompareBuffersFree();
    sig_SeqDeinit();
    sig_SeqStoredFree();
    sig_SeqSymbolIn(1);
    sig_SeqToneEnd();
    sig_SeqInterDigitExpired();
    sig_SeqEndExpired();
    sig_SeqTxDone(1);
  });
  EXPECT_EQ(tk::LastFatal(), nullptr);
  EXPECT_EQ(sig_SeqDecoderView().state, SEQ_RX_FINISHED);
  EXPECT_TRUE(tk::Logged(SEQ_LOG_NO_BLOCK));
  EXPECT_EQ(sig_SeqTxPending().count, 0u);
}

TEST_F(SeqToneTest, PassPatternsForOneTemplate) {
  Start();
  Template({0, 0, 3, 3, 1, 1, 3, 2});
  const std::vector<Words> want = {{0, 0, 3, 1, 1, 3, 2},
                                   {0, 0, 3, 1, 1},
                                   {0, 0, 5, 3, 1, 1, 3, 2},
                                   {0, 0, 3, 1, 1, 5, 3, 2},
                                   {0, 0, 5, 3, 1, 1},
                                   {0, 0, 3, 1, 1, 5},
                                   {0, 0},
                                   {0, 0},
                                   {0, 0, 5},
                                   {0, 0, 5}};
  for (uint32_t p = 0; p < 10; ++p) {
    uint32_t out[100];
    const uint32_t n = sig_SeqPassPattern(p, out);
    EXPECT_EQ(Words(out, out + n), want[p]) << "pass " << p;
  }
}

// Regression: a 49-value template without pauses left no room for its end
// mark, and markers grew "0 3 0 3 ... 0" past the buffers.
TEST_F(SeqToneTest, LongTemplatesRunEveryPassWithinTheBuffers) {
  SeqSystemConfig c = Config();
  c.ten_passes = 1;
  Start(c);
  Words alternating;
  for (uint32_t i = 0; i < 49; ++i) alternating.push_back(i % 2 == 0 ? 0 : 3);
  for (const Words& t : {Words(49, 0), alternating}) {
    Template(t);
    tk::ClearLogs();
    for (uint32_t k = 0; k < 17; ++k) Feed({1, 2});
    OnCp([] { sig_SeqEndExpired(); });
    EXPECT_EQ(sig_SeqDecoderView().state, SEQ_RX_FINISHED);
    EXPECT_TRUE(tk::Logged(SEQ_LOG_PATTERN_LONG));
    EXPECT_EQ(tk::LastFatal(), nullptr);
    OnCp([] { sig_SeqLoad(7); });
  }
}

// Symbols come from the air through the DSP: any stream of symbol codes, tone
// ends and expiries, over templates of every shape, stays within the buffers
// and never stops the radio.
TEST_F(SeqToneTest, RandomSymbolStreamsStayWithinTheBuffers) {
  SeqSystemConfig c = Config();
  c.ten_passes = 1;
  c.hold_enable = 1;
  c.hold_count = 2;
  c.call_flags = 0x40;
  Start(c);
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (uint32_t round = 0; round < 40; ++round) {
    Words t;
    const uint32_t n = next() % 60;
    for (uint32_t i = 0; i < n; ++i) t.push_back(next() % 6);
    OnCp([&] {
      sig_SeqTemplateParse(t.data(), static_cast<uint32_t>(t.size()));
      sig_SeqLoad(1);
      for (uint32_t k = 0; k < 300; ++k) {
        const uint32_t r = next();
        switch (r % 8) {
          case 0:
            sig_SeqToneEnd();
            break;
          case 1:
            sig_SeqInterDigitExpired();
            break;
          case 2:
            if (r % 5 == 0) sig_SeqEndExpired();
            break;
          default:
            sig_SeqSymbolIn(static_cast<uint16_t>(r >> 3));
            break;
        }
        ASSERT_LE(sig_SeqDecoderView().received_count, SEQ_RX_ENTRIES);
        ASSERT_LE(sig_SeqDecoderView().symbol_count, 13u);
      }
    });
  }
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

// ---- Whole calls ----------------------------------------------------------------------------

class SeqCallTest : public SeqToneTest {
 protected:
  void Call(SeqSystemConfig c, Words tmpl, Words stored) {
    Codeplug({{{0x11523, 0}, {1}},
              {{0x11D00, 0}, {1}},
              {{0x11D00, 1}, {1}},
              {{0x11D03, 0}, stored},
              {{0x11D03, 1}, {9, 9, 9}},
              {{0x11D02, 1}, tmpl}});
    Start(c);
  }
  std::vector<uint8_t> Report() {
    const uint8_t* r = sig_SeqLastReport();
    return std::vector<uint8_t>(r, r + SEQ_REPORT_BYTES);
  }
};

TEST_F(SeqCallTest, MatchedCallGivesTheReportBytes) {
  Call(Config(), {0, 0, 0, 3, 1, 1, 2}, {1, 2, 3});
  Feed({1, 2, 3});
  Feed({4, 5, 6});
  EXPECT_EQ(sig_SeqReportCount(), 1u);
  const std::vector<uint8_t> r = Report();
  EXPECT_EQ(r[0] | r[1] << 8, 72) << "native head";
  std::vector<uint8_t> body(r.begin() + 8, r.end());
  std::vector<uint8_t> want(64, 0);
  want[3] = 7;   // record
  want[15] = 1;  // class 1
  want[20] = 6;  // status digit
  want[22] = 4;  // calling 4 5
  want[23] = 5;
  want[35] = 1;  // called 1 2 3
  want[36] = 2;
  want[37] = 3;
  want[48] = 1;
  want[49] = 2;
  want[50] = 3;
  want[63] = 1;  // kind of the stored sequence
  EXPECT_EQ(body, want);
  // The received-message classification reads the calling digits as the
  // first number and the called as the second, each with its own count.
  ReceivedRecord rec{};
  ASSERT_TRUE(call_ParseReceivedRecord(r.data(), SEQ_REPORT_BYTES, &rec));
  EXPECT_EQ(std::vector<uint8_t>(rec.first, rec.first + rec.firstLength), (std::vector<uint8_t>{4, 5}));
  EXPECT_EQ(std::vector<uint8_t>(rec.second, rec.second + rec.secondLength), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(rec.thirdLength, 1) << "the status digits' count";
  EXPECT_EQ((std::vector<uint32_t>{rec.source, rec.flavour, rec.type, rec.result}), (std::vector<uint32_t>{7, 0, 1, 1}));
  EXPECT_EQ(Received(), Words{}) << "reset after the match";
}

TEST_F(SeqCallTest, LateMismatchClassesAndTheFirstSharedSystem) {
  struct Case {
    uint8_t late, class5;
    uint32_t want;
  } cases[] = {{1, 0, 4}, {0, 1, 5}, {0, 0, 6}};
  for (const Case& k : cases) {
    SeqSystemConfig c = Config();
    c.late_mismatch = k.late;
    c.class5 = k.class5;
    Call(c, {0, 0, 0, 0}, {1, 2, 3, 4});
    Feed({1, 2, 3, 5});
    ASSERT_EQ(sig_SeqReportCount(), 1u);
    EXPECT_EQ(Report()[23], k.want);
    OnCp([] {
      sig_SeqCompareBuffersFree();
      sig_SeqDeinit();
      sig_SeqStoredFree();
    });
    sig_SeqDecoderTestReset();
  }
}

TEST_F(SeqCallTest, OlderSequenceIsDroppedAndMarkersNeedTheFlag) {
  SeqSystemConfig c = Config();
  Call(c, {0, 0, 0}, {1, 2, 3});
  Feed({7, 8});     // shorter than the template: waits
  Feed({1, 2, 3});  // 7 8 - 1 2 3 -: no match at 7, the older one dropped
  EXPECT_EQ(sig_SeqReportCount(), 1u);
  EXPECT_EQ(Report()[58], 3);
  // A marker pass: 1 2 3 C matches pass 2 (marker after the called run) only.
  Feed({1, 2, 3, 12});
  OnCp([] { sig_SeqEndExpired(); });
  EXPECT_EQ(sig_SeqReportCount(), 1u) << "marked calls not reported without 0x11D08";
  c.call_flags = 0x40;
  OnCp([&] {
    sig_SeqConfigApply(&c);
    sig_SeqLoad(7);
  });
  Feed({1, 2, 3, 12});
  OnCp([] { sig_SeqEndExpired(); });
  ASSERT_EQ(sig_SeqReportCount(), 2u);
  EXPECT_EQ(Report()[27], 1) << "offset 24: the marker";
}

// Called digits alone against a called-pause-calling template: only pass 6
// (calling entries left out) matches, so five passes find nothing.
TEST_F(SeqCallTest, TenPassesReachTheLaterPatterns) {
  SeqSystemConfig c = Config();
  Call(c, {0, 0, 3, 1, 1}, {1, 2});
  Feed({1, 2});
  OnCp([] { sig_SeqEndExpired(); });
  EXPECT_EQ(sig_SeqReportCount(), 0u);
  c.ten_passes = 1;
  OnCp([&] {
    sig_SeqConfigApply(&c);
    sig_SeqLoad(7);
  });
  Feed({1, 2});
  OnCp([] { sig_SeqEndExpired(); });
  ASSERT_EQ(sig_SeqReportCount(), 1u);
  EXPECT_EQ(Report()[23], 1);
  EXPECT_EQ(Report()[58], 2);
}

// A whole call through the DSP: messages 10 and 11 forwarded to the decoder.
TEST_F(SeqCallTest, SymbolsFromTheDspReachTheDecoder) {
  Call(Config(), {0, 0, 0}, {1, 2, 3});
  static Words digits;
  digits.clear();
  cp_DigitConsumerPost([](const uint8_t* record) {
    uint32_t n;
    memcpy(&n, record, sizeof n);
    for (uint32_t i = 0; i < n; ++i) digits.push_back(record[sizeof n + i]);
  });
  OnCp([] { cp_DigitCollectLengthSet(2); });  // the third digit delivers all three
  dsp_MessageEntrySet(10, [](void* a) {
    const auto* p = static_cast<const uint8_t*>(a);
    sig_SeqSymbolIn(static_cast<uint16_t>(p[0] << 8 | p[1]));
    cp_DigitCollectorFeed(p[1]);
  });
  dsp_MessageEntrySet(11, [](void*) { sig_SeqToneEnd(); });
  for (uint8_t s : {1, 2, 3}) {
    const uint8_t payload[2] = {0, s};
    board_DspInjectUnsolicited(10, payload, 2);
  }
  const uint8_t zero[2] = {0, 0};
  board_DspInjectUnsolicited(11, zero, 2);
  ASSERT_EQ(tk::RunUntil([] { return sig_SeqReportCount() == 1; }, 500), KERN_RUN_CONDITION);
  EXPECT_EQ(digits, (Words{1, 2, 3}));
  OnCp([] { cp_DigitCollectLengthSet(0); });
}

// ---- Device model ---------------------------------------------------------------------------

TEST_F(SeqToneTest, ModelEndsATransmissionAfterItsToneLengths) {
  Start();
  static uint32_t ends;
  ends = 0;
  dsp_MessageEntrySet(12, [](void*) { ++ends; });
  SeqTxRequest r{6, 0, 0, 0, 0, 0, "123", 0};
  ASSERT_EQ(Send(r).size(), 86u);  // 100 + 100 + 3 x 70 = 410 ms
  const uint64_t t0 = kern_Now();
  OnCp([] { sig_SeqTxStart(); });
  ASSERT_EQ(tk::RunUntil([] { return ends == 1; }, 1'000), KERN_RUN_CONDITION);
  const uint64_t ms = (kern_Now() - t0) / KERN_COUNTS_PER_MS;
  EXPECT_GE(ms, 410u);
  EXPECT_LE(ms, 430u);
  OnCp([] { sig_SeqTxStart(); });
  OnCp([] { sig_SeqTxStop(); });
  tk::RunFor(1'000);
  EXPECT_EQ(ends, 1u) << "opcode 61 before the end sends none";
}

}  // namespace
