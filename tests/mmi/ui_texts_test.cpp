// UI texts, labels, titles and item texts read from codeplug instance 2 on a
// booted machine: first with the instance closed, then built from fixture
// texts, the built-in texts, the error markers with their faults, the cut to
// the caller's size, the menu entry codes and the icon suffix of line texts.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "mmi/texts/ui_texts.h"
#include "storage/codeplug_db.h"
#include "tests/mmi/mmi_fixture.h"
#include "ui/menus/menu_screens.h"
#include "tests/ui/ui_taps.h"

namespace {

const std::string k30 = "abcdefghijklmnopqrstuvwxyz0123";

// Instance 2 as the factory builds it, with these fixture values added
// (text, label, title and item text fields) and, when withoutLabels, no
// label table at all.
void BuildFixture(bool withoutLabels) {
  static const std::vector<std::pair<uint32_t, std::pair<uint16_t, std::string>>> rows = {
      {UI_FIELD_TEXTS, {94, "Programming"}}, {UI_FIELD_TEXTS, {100, "Hello"}},
      {UI_FIELD_TEXTS, {200, k30}},          {UI_FIELD_TEXTS, {187, "Zones"}},
      {UI_FIELD_TEXTS, {713, "Groups"}},     {UI_FIELD_TEXTS, {938, "Last"}},
      {UI_FIELD_LABELS, {12, "Scan"}},       {UI_FIELD_LABELS, {5, "Exactly8"}},
      {UI_FIELD_TITLES, {7, "Settings"}},    {UI_FIELD_TITLES, {8, k30.substr(0, 20)}},
      {UI_FIELD_ITEM_TEXTS, {278, "Item278"}}, {UI_FIELD_ITEM_TEXTS, {382, k30.substr(0, 20)}},
  };
  // Menu records 278 and 382 name items 278 and 382 (function indexes 141
  // and 156), so the items' titles come from those records.
  static const std::vector<std::pair<uint16_t, uint32_t>> functions = {{278, 141}, {382, 156}};
  static std::vector<FcValue> values;
  static std::vector<FcTable> tables;
  static FcInstance built;
  built = fc_FactoryInstance(2);
  values.assign(built.values, built.values + built.valueCount);
  for (const auto& [field, row] : rows) values.push_back({field, row.first, 0, row.second.c_str(), nullptr, 0});
  for (const auto& [record, index] : functions) values.push_back({0x20500, record, index, nullptr, nullptr, 0});
  tables.assign(built.tables, built.tables + built.tableCount);
  if (withoutLabels) {
    std::erase_if(tables, [](const FcTable& t) { return t.table == 0x52; });
    std::erase_if(values, [](const FcValue& v) { return ((v.id >> 8) & 0xFF) == 0x52; });
  }
  built.values = values.data();
  built.valueCount = static_cast<uint32_t>(values.size());
  built.tables = tables.data();
  built.tableCount = static_cast<uint32_t>(tables.size());
  ASSERT_EQ(BuildCodeplugInstance(2, built), 0u);
}

// The aux words of the faults logged with code since the last clear.
std::vector<uint32_t> FaultAux(uint32_t code) {
  std::vector<uint32_t> out;
  for (const HalLogRecord& r : tk::Logs())
    if (r.line == code) out.push_back(r.aux1);
  return out;
}

class UiTextsTest : public BootedTest {};

struct TextCase {
  uint32_t id;
  uint32_t size;
  std::string closed;  // instance 2 closed
  std::string open;    // built from the fixture
};

TEST_F(UiTextsTest, TextsByIdClosedAndOpen) {
  const TextCase cases[] = {
      {181, 64, "Test mode", "Test mode"},             // built-in, no database text
      {94, 64, "Prog Mode", "Programming"},            // a database text wins over the built-in
      {424, 64, "Prog Mode", "Prog Mode"},             // the second id of the same built-in
      {253, 8, "FW mism", "FW mism"},                  // built-in cut to the size
      {100, 64, "Err3", "Hello"},                      // no built-in
      {200, 21, "Err3", k30.substr(0, 20)},            // 30 characters at size 21
      {200, 64, "Err3", k30},                          //
      {5, 64, "Err3", "Err3"},                         // no text in either
      {100, 3, "Er", "He"},                            // marker and text cut alike
      {5000, 64, "Err3", "Err3"},                      // beyond the table
      {0x12345, 64, "Err3", "Err3"},                   // beyond a record number
  };
  ASSERT_FALSE(db_IsInstanceOpen(2)) << "the fixture starts with instance 2 closed";
  for (int open = 0; open < 2; open++) {
    if (open == 1) BuildFixture(false);
    for (const TextCase& c : cases) {
      tk::ClearLogs();
      std::string buf(c.size + 4, 'Z');
      char* r = ui_TextGet(c.id, buf.data(), c.size);
      const std::string& want = open ? c.open : c.closed;
      EXPECT_EQ(r, buf.data());
      EXPECT_EQ(std::string(buf.c_str()), want) << c.id << " open " << open;
      EXPECT_EQ(buf[c.size], 'Z') << c.id << ": wrote past size";
      const bool marker = want.rfind("Er", 0) == 0;
      EXPECT_EQ(FaultAux(UI_LOG_TEXT_MISSING), marker ? std::vector<uint32_t>{c.id} : std::vector<uint32_t>{})
          << c.id << " open " << open;
    }
  }
  char none[8] = "xxxxxxx";
  ui_LabelTextNone(none, sizeof none);
  EXPECT_STREQ(none, " ") << "the factory's empty-label text";
  char one = 'Z';
  ui_TextGet(100, &one, 0);
  EXPECT_EQ(one, 'Z') << "size 0 writes nothing";
}

TEST_F(UiTextsTest, LabelsAndTitles) {
  struct LabelCase {
    uint32_t id;
    std::string closed, open;
    uint32_t style;
  };
  const LabelCase labels[] = {
      {0, "", "", 11},        {37, "Err4", "Stop", 13}, {12, "Err4", "Scan", 12},
      {5, "Err4", "Exactly8", 13}, {64, "Err4", "Err4", 12}, {99, "Err4", "Err4", 11},
  };
  struct TitleCase {
    uint32_t id;
    uint32_t size;
    std::string closed, open;
  };
  const TitleCase titles[] = {
      {0, 32, "", ""}, {7, 32, "Err2 ", "Settings"}, {8, 32, "Err2 ", k30.substr(0, 20)},
      {8, 6, "Err2 ", "abcde"}, {9, 32, "Err2 ", "Err2 "}, {9, 4, "Err", "Err"},
  };
  for (int open = 0; open < 2; open++) {
    if (open == 1) BuildFixture(false);
    for (const LabelCase& c : labels) {
      tk::ClearLogs();
      UiLabel label;
      memset(&label, 'Z', sizeof label);
      ui_LabelTextGet(c.id, &label);
      const std::string& want = open ? c.open : c.closed;
      EXPECT_EQ(std::string(label.text), want) << "label " << c.id << " open " << open;
      EXPECT_EQ(label.font.id, c.style) << "label " << c.id;
      EXPECT_EQ(label.font.font, ui_FontGet(c.style).font);
      EXPECT_EQ(FaultAux(UI_LOG_LABEL_MISSING), want == "Err4" ? std::vector<uint32_t>{c.id} : std::vector<uint32_t>{})
          << "label " << c.id;
      EXPECT_TRUE(ui_LabelTextEquals(c.id, &label));
    }
    for (const TitleCase& c : titles) {
      tk::ClearLogs();
      std::string buf(c.size + 4, 'Z');
      ui_TitleTextGet(c.id, buf.data(), c.size);
      const std::string& want = open ? c.open : c.closed;
      EXPECT_EQ(std::string(buf.c_str()), want) << "title " << c.id << " open " << open;
      EXPECT_EQ(buf[c.size], 'Z');
      EXPECT_EQ(FaultAux(UI_LOG_TITLE_MISSING).size(), want.rfind("Err", 0) == 0 ? 1u : 0u) << "title " << c.id;
    }
  }
  UiLabel other{};
  memcpy(other.text, "Scan", 5);
  EXPECT_FALSE(ui_LabelTextEquals(37, &other));
  EXPECT_TRUE(ui_LabelTextEquals(12, &other));
}

TEST_F(UiTextsTest, CodeplugWithoutLabelTableShowsMarker) {
  BuildFixture(true);
  tk::ClearLogs();
  UiLabel label;
  ui_LabelTextGet(12, &label);
  EXPECT_STREQ(label.text, "Err4");
  EXPECT_EQ(FaultAux(UI_LOG_LABEL_MISSING), std::vector<uint32_t>{12});
  char text[16];
  EXPECT_STREQ(ui_TextGet(100, text, sizeof text), "Hello") << "the other tables still read";
}

TEST_F(UiTextsTest, ItemTextsAndMenuEntries) {
  BuildFixture(false);
  // Item texts: size characters and a terminator, nothing replaces an empty text.
  struct ItemCase {
    uint32_t record, size;
    std::string want;
  };
  for (const ItemCase& c : std::vector<ItemCase>{{278, 20, "Item278"}, {382, 20, k30.substr(0, 20)},
                                                 {382, 5, "abcde"}, {382, 0, ""}, {279, 20, ""}, {9999, 20, ""}}) {
    std::string buf(c.size + 4, 'Z');
    ui_ItemTextGet(c.record, buf.data(), c.size);
    EXPECT_EQ(std::string(buf.c_str()), c.want) << c.record;
    EXPECT_EQ(buf[c.size + 1], 'Z') << c.record << ": wrote past size + 1";
  }
  // The item's title through its menu record (the menus' item-to-record
  // map, built afresh for this codeplug).
  ui_MenuScreensBootReset();
  char title[21] = "unchanged";
  EXPECT_EQ(ui_ItemTitle(278, title, 20), 278u);
  EXPECT_STREQ(title, "Item278");
  strcpy(title, "unchanged");
  EXPECT_EQ(ui_ItemTitle(0, title, 20), 0u);
  EXPECT_STREQ(title, "unchanged") << "no menu record: left as it was";

  // Every code 0..86: codes with a text id read it (fixture texts for 187,
  // 713 and 938, the factory's for the others, cut to 7 characters), 73/74
  // the item titles of 278/382, the rest log and stay empty.
  const std::vector<uint32_t> noText = {0, 16, 29, 30, 31, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55,
                                        67, 68, 69, 70, 75, 76, 77, 78, 86};
  for (uint32_t code = 0; code <= 86; code++) {
    tk::ClearLogs();
    char buf[12];
    memset(buf, 'Z', sizeof buf);
    ui_MenuEntryText(code, buf, 8);
    std::string want = "Err3";
    if (code == 1) want = "Zones";
    if (code == 41 || code == 42 || code == 43 || code == 66) want = "Groups";
    if (code == 85) want = "Last";
    // The factory texts of the other codes.
    const std::map<uint32_t, std::string> factory = {
        {2, "On"},       {3, "Auto"},     {4, "Low"},      {5, "Medium"},   {6, "High"},     {7, "Maximum"},
        {8, "Normal"},   {9, "Quiet"},    {10, "Short"},   {11, "Long"},    {12, "Slow"},    {13, "Fast"},
        {14, "Private"}, {15, "Group"},   {17, "Manual"},  {18, "12 hour"}, {19, "24 hour"}, {20, "Metric"},
        {21, "Imperia"}, {22, "Call"},    {23, "Message"}, {24, "Status"},  {25, "Left"},    {26, "Right"},
        {27, "Enabled"}, {28, "Disable"}, {32, "Deg min"}, {33, "Deg min"}, {34, "Degrees"}, {35, "Grid"},
        {36, "None"},    {37, "All"},     {38, "Selecte"}, {39, "Selecte"}, {40, "Current"}, {56, "Normal"},
        {57, "Standar"}, {58, "Slow"},    {59, "Small"},   {60, "Medium"},  {61, "Large"},   {62, "Inside"},
        {63, "Outside"}, {64, "Default"}, {65, "All"},     {71, "Enabled"}, {72, "Disable"}, {79, "Mode 1"},
        {80, "Mode 2"},  {81, "Mode 3"},  {82, "Mode 5"},  {83, "Mode 4"},  {84, "Timed"}};
    if (const auto f = factory.find(code); f != factory.end()) want = f->second;
    if (code == 73) want = "Item278";
    if (code == 74) want = "abcdefg";
    const bool none = std::find(noText.begin(), noText.end(), code) != noText.end();
    if (none) want = "";
    EXPECT_EQ(std::string(buf), want) << "code " << code;
    EXPECT_EQ(buf[8], 'Z') << "code " << code;
    EXPECT_EQ(FaultAux(UI_LOG_MENU_ENTRY), none ? std::vector<uint32_t>{code} : std::vector<uint32_t>{})
        << "code " << code;
  }
}

TEST_F(UiTextsTest, AppendIconByTypeAndActivity) {
  struct IconCase {
    uint32_t type;
    char active, inactive;
  };
  const IconCase cases[] = {{0, 0, 0},       {1, '\xA2', '\xA3'}, {2, '\xA4', '\xA5'}, {3, '\xA8', '\xA9'},
                            {4, '\xA6', '\xA7'}, {5, '\xAA', '\xAB'}, {6, 0, 0}};
  for (const IconCase& c : cases) {
    for (uint32_t active = 0; active < 2; active++) {
      char out[54];
      ui_TextAppendIcon(1, "Line", c.type, active, out, sizeof out);
      std::string want = "Line";
      if (c.active != 0) want += std::string{UI_ICON_SEPARATOR, active ? c.active : c.inactive};
      EXPECT_EQ(std::string(out), want) << c.type << " " << active;
    }
  }
  char out[8] = "xxxxxxx";
  EXPECT_STREQ(ui_TextAppendIcon(0, "Line", 1, 1, out, sizeof out), "") << "not shown";
  EXPECT_STREQ(ui_TextAppendIcon(1, "Line", 1, 1, out, 6), "Line") << "no room for separator and icon";
  EXPECT_EQ(std::string(ui_TextAppendIcon(1, "Line", 1, 1, out, 7)), std::string("Line\x13\xA2"));
  EXPECT_STREQ(ui_TextAppendIcon(1, "LongerLine", 2, 0, out, sizeof out), "LongerL") << "cut text, no icon";
}

}  // namespace
