// The factory codeplug's screen texts against factory_texts.csv, the list of
// every text, label and title id the screens can show: each listed id reads
// its listed words from a factory database without a missing-text fault,
// within its table's width, and every factory record is listed. Then the
// lookups on a factory database for ids of each kind of source, the label
// fonts, and the formatted texts with sample values.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "mmi/texts/ui_texts.h"
#include "storage/factory_codeplug.h"
#include "tests/mmi/mmi_fixture.h"
#include "ui/framework/format_text.h"

namespace {

struct ListedText {
  std::string kind;  // text, label or title
  uint32_t id;
  std::string usedBy;
  std::string words;
};

// One CSV field from at, quoted ("" a quote) or plain; at moves past the comma.
std::string CsvField(const std::string& line, size_t& at) {
  std::string out;
  if (at < line.size() && line[at] == '"') {
    for (at++; at < line.size(); at++) {
      if (line[at] == '"') {
        if (at + 1 < line.size() && line[at + 1] == '"') {
          out += '"';
          at++;
        } else {
          at++;
          break;
        }
      } else {
        out += line[at];
      }
    }
  } else {
    while (at < line.size() && line[at] != ',') out += line[at++];
  }
  if (at < line.size() && line[at] == ',') at++;
  return out;
}

std::vector<ListedText> FactoryTextList() {
  const std::string here = __FILE__;
  std::ifstream in(here.substr(0, here.rfind('/')) + "/factory_texts.csv");
  std::vector<ListedText> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line.rfind("kind,", 0) == 0) continue;
    size_t at = 0;
    ListedText r;
    r.kind = CsvField(line, at);
    r.id = static_cast<uint32_t>(std::stoul(CsvField(line, at)));
    r.usedBy = CsvField(line, at);
    r.words = CsvField(line, at);
    rows.push_back(r);
  }
  return rows;
}

std::vector<uint32_t> MissingFaults() {
  std::vector<uint32_t> out;
  for (const HalLogRecord& r : tk::Logs())
    if (r.line == UI_LOG_TEXT_MISSING || r.line == UI_LOG_LABEL_MISSING || r.line == UI_LOG_TITLE_MISSING)
      out.push_back(r.aux1);
  return out;
}

// What a screen gets for the id: the text of its kind, read with room for
// more than the table holds.
std::string Lookup(const std::string& kind, uint32_t id, UiFontStyle* font = nullptr) {
  if (kind == "label") {
    UiLabel label{};
    ui_LabelTextGet(id, &label);
    if (font != nullptr) *font = label.font;
    return label.text;
  }
  char buffer[UI_TEXT_CHARS + 8] = {};
  if (kind == "title") return ui_TitleTextGet(id, buffer, sizeof buffer);
  return ui_TextGet(id, buffer, sizeof buffer);
}

class FactoryTextsTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    BuildChangedInstance(2, [](FcValue&) {});
    tk::ClearLogs();
  }
};

TEST_F(FactoryTextsTest, EveryListedIdReadsItsFactoryWords) {
  const std::vector<ListedText> rows = FactoryTextList();
  ASSERT_GT(rows.size(), 600u) << "the list was not read";
  const std::map<std::string, size_t> widths = {
      {"text", UI_TEXT_CHARS}, {"label", UI_LABEL_CHARS}, {"title", UI_TITLE_CHARS}};
  std::set<std::pair<std::string, uint32_t>> listed;
  for (const ListedText& r : rows) {
    ASSERT_EQ(widths.count(r.kind), 1u) << r.kind << " " << r.id;
    EXPECT_TRUE(listed.insert({r.kind, r.id}).second) << r.kind << " " << r.id << " listed twice";
    EXPECT_FALSE(r.words.empty()) << r.kind << " " << r.id;
    EXPECT_LE(r.words.size(), widths.at(r.kind)) << r.kind << " " << r.id << " \"" << r.words << "\"";
    EXPECT_FALSE(r.usedBy.empty()) << r.kind << " " << r.id;
    tk::ClearLogs();
    EXPECT_EQ(Lookup(r.kind, r.id), r.words) << r.kind << " " << r.id << " (" << r.usedBy << ")";
    EXPECT_EQ(MissingFaults(), std::vector<uint32_t>{}) << r.kind << " " << r.id;
  }
  // Every factory record of the three tables is a listed id.
  const std::map<uint32_t, std::string> tables = {
      {UI_FIELD_TEXTS, "text"}, {UI_FIELD_LABELS, "label"}, {UI_FIELD_TITLES, "title"}};
  const FcInstance& factory = fc_FactoryInstance(2);
  for (uint32_t i = 0; i < factory.valueCount; i++) {
    const FcValue& v = factory.values[i];
    if (const auto t = tables.find(v.id); t != tables.end()) {
      EXPECT_EQ(listed.count({t->second, v.record}), 1u) << t->second << " " << v.record << " not listed";
    }
  }
}

// A row of ids from each source of ids: literal popups, the screen item
// table's titles and labels, the popup text gate, menu entry codes (which
// are also the choice values' texts), the home screen's modes, the boot's
// call record and button texts, the lock popups.
TEST_F(FactoryTextsTest, IdsOfEachSourceGiveFactoryWordsWithoutFault) {
  struct Case {
    const char* source;
    const char* kind;
    uint32_t id;
    const char* words;
  };
  const Case cases[] = {
      {"transmit key release: call-state popup", "text", 471, "Data on"},
      {"call-state off popup", "text", 472, "Data off"},
      {"item table title of item 12", "title", 53, "Zones"},
      {"item table title of item 119", "title", 7, "Settings"},
      {"item table label 1 of item 71", "label", 8, "Stop"},
      {"item table label 2 of item 71", "label", 26, "Retry"},
      {"popup text gate", "text", 148, "Priority on"},
      {"popup icon kind 4", "text", 125, "Error"},
      {"menu entry code 3", "text", 732, "Auto"},
      {"menu entry code 27 (a choice value)", "text", 543, "Enabled"},
      {"home screen mode 3", "text", 115, "Receiving"},
      {"home screen locked-key label", "label", 49, "Locked"},
      {"home screen talkgroup key", "label", 35, "Group"},
      {"home screen ringing call key", "label", 12, "Answer"},
      {"call record caller without alias", "text", 320, "Unknown"},
      {"call record called party without alias", "text", 319, "Unknown"},
      {"programmable button without name", "text", 262, "Unused"},
      {"keypad locked popup", "text", 284, "Locked"},
      {"keypad unlocked popup", "text", 285, "Unlocked"},
      {"call result dialog label", "label", 45, "Retry"},
      {"level dialog label", "label", 28, "Save"},
      {"request dialog label", "label", 21, "Send"},
  };
  for (const Case& c : cases) {
    tk::ClearLogs();
    EXPECT_EQ(Lookup(c.kind, c.id), c.words) << c.source;
    EXPECT_EQ(MissingFaults(), std::vector<uint32_t>{}) << c.source;
  }
}

TEST_F(FactoryTextsTest, LabelFontFollowsTheLabelIdAndLabelZeroStaysEmpty) {
  const std::vector<std::pair<uint32_t, uint32_t>> fonts = {
      {5, 13}, {6, 13}, {8, 13}, {37, 13}, {12, 12}, {26, 12}, {27, 12}, {64, 12}, {1, 11}, {4, 11}, {49, 11}, {63, 11}};
  for (const auto& [id, style] : fonts) {
    UiFontStyle font{};
    (void)Lookup("label", id, &font);
    EXPECT_EQ(font.id, style) << "label " << id;
    EXPECT_EQ(font.font, ui_FontGet(style).font) << "label " << id;
  }
  tk::ClearLogs();
  UiFontStyle font{};
  EXPECT_EQ(Lookup("label", 0, &font), "");
  EXPECT_EQ(font.id, 11u);
  EXPECT_EQ(MissingFaults(), std::vector<uint32_t>{}) << "label 0 is no label, not a missing one";
}

// Each factory text that holds a conversion, formatted as its caller formats
// it: the conversions take exactly the caller's arguments, so every sample
// shows and no conversion is left over. Every factory text with a '%' is in
// this table, so a new format cannot go untested.
TEST_F(FactoryTextsTest, FormattedTextsTakeTheirCallersArguments) {
  enum Args { kNumber, kText, kTwoTexts, kTextNumber };
  const std::map<uint32_t, Args> formats = {
      {158, kText},   {315, kNumber}, {317, kNumber}, {323, kNumber}, {327, kNumber}, {346, kNumber},
      {347, kNumber}, {385, kNumber}, {387, kText},   {388, kText},   {389, kText},   {390, kText},
      {392, kNumber}, {393, kNumber}, {394, kNumber}, {395, kNumber}, {396, kNumber}, {397, kNumber},
      {405, kText},   {502, kText},   {503, kText},   {504, kText},   {505, kText},   {581, kText},
      {582, kText},   {585, kNumber}, {595, kText},   {596, kText},   {597, kText},   {599, kText},
      {600, kText},   {601, kText},   {609, kText},   {612, kText},   {613, kText},   {618, kText},
      {861, kNumber}, {874, kText},   {900, kText},   {901, kText},   {902, kText},   {904, kText},
      {906, kText},   {939, kNumber}, {940, kText},   {943, kText},   {944, kText},   {956, kText},
      {957, kNumber}, {964, kTextNumber}, {968, kTwoTexts},
  };
  const FcInstance& factory = fc_FactoryInstance(2);
  for (uint32_t i = 0; i < factory.valueCount; i++) {
    const FcValue& v = factory.values[i];
    if (v.id == UI_FIELD_TEXTS && v.text != nullptr && std::string(v.text).find('%') != std::string::npos) {
      EXPECT_EQ(formats.count(v.record), 1u) << "text " << v.record << " \"" << v.text << "\" has no case";
    }
  }
  for (const auto& [id, args] : formats) {
    char format[UI_TEXT_CHARS + 1] = {};
    ui_TextGet(id, format, sizeof format);
    char out[128] = {};
    std::vector<std::string> want;
    switch (args) {
      case kNumber:
        // Texts with two numbers (392, 393) show the same sample twice.
        ui_FormatText(out, sizeof out, format, {4321u, 4321u});
        want = {"4321"};
        break;
      case kText:
        ui_FormatText(out, sizeof out, format, {"Able"});
        want = {"Able"};
        break;
      case kTwoTexts:
        ui_FormatText(out, sizeof out, format, {"Able", "Baker"});
        want = {"Able", "Baker"};
        break;
      case kTextNumber:
        ui_FormatText(out, sizeof out, format, {"Able", 4321u});
        want = {"Able", "4321"};
        break;
    }
    const std::string shown = out;
    EXPECT_EQ(shown.find('%'), std::string::npos) << id << " \"" << format << "\" -> \"" << shown << "\"";
    for (const std::string& w : want) EXPECT_NE(shown.find(w), std::string::npos) << id << " \"" << shown << "\"";
  }
}

}  // namespace
