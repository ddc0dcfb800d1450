// Comms selectors in a booted radio against the real list service: the
// service entry and its Location, the summary, entries and blocks with their
// errors, selections (0x1C56 with the list index, the 999 ms rule), the id
// (TEA under NV record 21) across zone changes, the deferred restart, and
// list replies that make no sense handled as a list change.
#include <gtest/gtest.h>

#include "core/tea.h"
#include "device_api/resources/comms_selectors.h"
#include "storage/nv_store.h"
#include "tests/device_api/ui_resources_fixture.h"
#include "ui/lists/list_slots.h"

namespace comms_selectors_test {

using namespace uitest;
using namespace msgtest;

class CommsTest : public UiResourcesTest {
 protected:
  void SetUp() override {
    UiResourcesTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    Mode(2);
    tk::RunFor(500);
  }
  // The radio mode event as the hook hands it over (the message itself would
  // also reach the user interface's mode handling).
  static void Mode(uint32_t mode) {
    uint8_t m[36] = {};
    m[10] = Node();
    m[15] = static_cast<uint8_t>(mode);
    RunOnTask(TASK_PERS, [&m] { api_CommsOnModeEvent(m); });
    tk::RunFor(20);
  }
  static CommsSelector View() {
    CommsSelector c;
    RunOnTask(TASK_PERS, [&c] { c = api_CommsView(); });
    return c;
  }
  static std::string Selector() { return Until(COAP_CODE_GET, "comms/v0").location; }
};

TEST_F(CommsTest, RequestsOverTheListService) {
  const Answer service = Until(COAP_CODE_GET, "comms/v0");
  EXPECT_EQ(service.code, 69u);
  ASSERT_EQ(service.location.rfind("comms/v0/", 0), 0u) << service.location;
  const std::string sel = service.location;
  const CommsSelector c = View();
  ASSERT_EQ(c.kind, COMMS_KIND_CHANNELS);
  ASSERT_EQ(c.list_state, COMMS_READY);
  uint32_t count = 0;
  RunOnTask(TASK_PERS, [&] { count = ui_ListSlotCount(c.slot); });
  ASSERT_GE(count, 3u);
  EXPECT_EQ(c.total_count, static_cast<int32_t>(count));

  const auto summary = Parse(Until(COAP_CODE_GET, sel).payload);
  EXPECT_EQ(summary.Num(2), count);
  EXPECT_EQ(summary.Str(1), "<absent>");  // no zone information yet

  struct Case {
    std::string query;
    uint32_t code;
    std::string text;
  };
  const std::string n = std::to_string(count);
  for (const Case& k : std::vector<Case>{{"?index=" + n, 128, "Selector index out of bound"},
                                         {"?index=0&blocks=0", 128, "Request count invalid"},
                                         {"?index=0&blocks=6", 128, "Request count invalid"}}) {
    const Answer a = Until(COAP_CODE_GET, sel + k.query);
    EXPECT_EQ(a.code, k.code) << k.query;
    EXPECT_TRUE(Says(a, k.text)) << k.query << " " << a.payload;
  }
  // A block of five at count - 2 holds the two last entries.
  const Answer tail = Until(COAP_CODE_GET, sel + "?index=" + std::to_string(count - 2) + "&blocks=5");
  EXPECT_EQ(tail.code, 69u);
  EXPECT_EQ(Parse(tail.payload).All(1).size(), 2u);
  // One entry: category 2 and the entry's text as the alias.
  const Answer one = Until(COAP_CODE_GET, sel + "?index=1");
  const auto address = Parse(Parse(one.payload).Str(1));
  EXPECT_EQ(address.Num(1), 2u);
  char text[40] = {};
  RunOnTask(TASK_PERS, [&] { std::memcpy(text, api_CommsView().block[0] + 3, 37); });
  EXPECT_EQ(address.Str(2), std::string(text));

  // A PUT reads its entry first, then sends 0x1C56 with the list index.
  Clear();
  const Answer put = Until(COAP_CODE_PUT, sel + "?index=2");
  EXPECT_EQ(put.code, 68u);
  const std::vector<Bytes> selects = Of(0x1C56);
  ASSERT_EQ(selects.size(), 1u);
  const Bytes golden = {0x00, 0x18, 0x1C, 0x56, 0x00, 0x00, 0x00, 0x00, Node(), 6, Node(), 6, c.slot, 0, 0, 2,
                        0,    0,    0,    0,    0,    0,    0,    0};
  EXPECT_EQ(selects[0], golden);
  tk::RunFor(100);
  // The list service took it: its result goes back to port 6.
  const std::vector<Bytes> results = Of(0x1C58);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0][9], 6);
  EXPECT_EQ(results[0][12], c.slot);
  EXPECT_EQ(View().pending_index, 2);

  const Answer again = Call(COAP_CODE_PUT, sel + "?index=2");
  EXPECT_EQ(again.code, 163u);
  EXPECT_TRUE(Says(again, "Req. too soon since last action"));
  tk::RunFor(1000);
  EXPECT_EQ(Until(COAP_CODE_PUT, sel + "?index=2").code, 68u);
}

TEST_F(CommsTest, ZoneWorkgroupSelectionSendsItsRequest) {
  // Mode 1 asks for kind 46, which the list service refuses: no Location.
  Mode(1);
  tk::RunFor(500);
  EXPECT_EQ(View().kind, COMMS_KIND_ZONE_WORKGROUPS);
  const Answer a = Until(COAP_CODE_GET, "comms/v0");
  EXPECT_EQ(a.code, 69u);
  EXPECT_EQ(a.location, "");
  // A list of zone-workgroup pairs as a list service holding one would
  // answer (replies handed to the module in one PERS turn), then a PUT.
  Clear();
  uint32_t code = 0;
  RunOnTask(TASK_PERS, [&code] {
    api_CommsOpenList();
    uint8_t open[28] = {};
    open[9] = 6;
    open[12] = 1;
    open[13] = 9;
    api_CommsOnListOpened(open);
    auto block = [](uint32_t tag, int16_t asked, int16_t moved) {
      uint8_t b[272] = {};
      b[9] = 6;
      b[12] = 9;
      b[19] = static_cast<uint8_t>(tag);
      b[20] = static_cast<uint8_t>(asked >> 8);
      b[21] = static_cast<uint8_t>(asked);
      b[22] = static_cast<uint8_t>(moved >> 8);
      b[23] = static_cast<uint8_t>(moved);
      b[31] = 1;
      const uint8_t entry[] = {0, 0, 2, 'Z', '7', 0};
      std::memcpy(b + 32, entry, sizeof entry);
      const uint8_t value[] = {0x00, 0x07, 0x00, 0x05};  // zone 7, workgroup 5
      std::memcpy(b + 32 + 44, value, sizeof value);
      api_CommsOnListBlock(b);
    };
    block(0, -32768, 0);
    block(1, 32767, 2);
    EXPECT_EQ(api_CommsView().total_count, 3);
    CoapMessage* req = coap_NewMessage(COAP_TYPE_CON, COAP_CODE_PUT, 7, nullptr, 0, 64, 0x2A, 1);
    const std::string path = std::string(api_CommsView().selector_path) + "?index=2";
    ASSERT_EQ(coap_AddPathOptions(&req->options, path.c_str()), COAP_OK);
    CoapMessage* resp = coap_NewResponse(req, 0, COAP_RESPONSE_BUFFER);
    api_CommsView().selector->handler(req, resp);
    code = resp->code;
    coap_FreeMessage(resp);
    coap_FreeMessage(req);
  });
  EXPECT_EQ(code, 68u);
  tk::RunFor(50);
  const std::vector<Bytes> selects = Of(API_MSG_ZONE_WORKGROUP_SELECT);
  ASSERT_EQ(selects.size(), 1u);
  const Bytes golden = {0x00, 0x28, 0x1C, 0xD6, 0, 0, 0, 0, Node(), 6, Node(), 6, 0, 0, 0, 7, 0, 0, 0, 2,
                        0,    0,    0,    7,    0, 5, 0, 0, 0,      0, 0,      1, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(selects[0], golden);
}

TEST_F(CommsTest, IdFollowsKindAndZoneUnderTheStoredKey) {
  // The stored key: a random word, the uptime's halves and the fill word.
  uint8_t key[16] = {};
  ASSERT_TRUE(nv_Read(API_NV_COMMS_KEY, key, sizeof key));
  EXPECT_EQ(Be32(Bytes(key, key + 16), 12), API_COMMS_KEY_FILL);
  const std::string first = Selector();
  // Another zone: the selector goes (its path answers nothing) and a new id comes.
  Inject(API_MSG_ZONE_INFO, 104, {{64, 7}}, {{17, "North"}});
  tk::RunFor(500);
  const std::string second = Selector();
  EXPECT_NE(second, first);
  EXPECT_FALSE(Exists(first));
  EXPECT_EQ(Parse(Until(COAP_CODE_GET, second).payload).Str(1), "North");
  // Back to the same kind and zone: the same id again.
  Inject(API_MSG_ZONE_INFO, 104, {{64, 0xFFFF}}, {{17, "Home"}});
  tk::RunFor(500);
  EXPECT_EQ(Selector(), first);
  // Equal zone number: nothing changes, not even the name.
  Inject(API_MSG_ZONE_INFO, 104, {{64, 0xFFFF}}, {{17, "Other"}});
  EXPECT_EQ(Parse(Until(COAP_CODE_GET, first).payload).Str(1), "Home");
  // With a key of zeros the id of {0, 0} is TEA's known answer.
  uint32_t id[2];
  RunOnTask(TASK_PERS, [&] {
    const uint8_t zero[16] = {};
    ASSERT_TRUE(nv_BeginUpdate());
    nv_Write(API_NV_COMMS_KEY, zero, sizeof zero);
    nv_EndUpdate(nullptr);
    api_CommsSelectorId(0, 0, id);
  });
  EXPECT_EQ(id[0], 0x41EA3A0Au);
  EXPECT_EQ(id[1], 0x94BAA940u);

}

TEST_F(CommsTest, RestartWhileOpeningIsDeferred) {
  Clear();
  RunOnTask(TASK_PERS, [] {
    api_CommsRestart();  // closes the ready list
    api_CommsOpenList();
    EXPECT_EQ(api_CommsView().list_state, COMMS_OPENING);
    api_CommsRestart();
    EXPECT_EQ(api_CommsView().restart_pending, 1);
  });
  tk::RunFor(500);
  const CommsSelector c = View();
  EXPECT_EQ(c.restart_pending, 0);
  EXPECT_EQ(c.list_state, COMMS_READY);
  // The first open's slot was closed on its reply, then the list opened again.
  EXPECT_EQ(Of(0x1C50).size(), 2u);
  EXPECT_EQ(Of(0x1C54).size(), 2u);
  uint32_t open = 0;
  RunOnTask(TASK_PERS, [&] {
    for (uint8_t s = 0; s < LIST_SLOT_COUNT; ++s) open += ui_ListSlotActive(s) && ui_ListSlotKind(s) == 1 ? 1 : 0;
  });
  EXPECT_EQ(open, 1u);
}

TEST_F(CommsTest, SenselessListRepliesReopenTheList) {
  const std::string sel = Selector();
  const CommsSelector before = View();
  struct Case {
    const char* what;
    uint16_t id;
    std::map<uint32_t, uint32_t> words;
    std::map<uint32_t, uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"a block outside fetching", 0x1C53, {}, {{12, before.slot}, {30, 1}}},
      {"an open reply while a slot is open", 0x1C51, {}, {{12, 1}, {13, 9}}},
      {"a list change", 0x1C55, {}, {{12, before.slot}}},
  };
  for (const Case& k : cases) {
    Clear();
    Inject(k.id, k.id == 0x1C55 ? 16 : (k.id == 0x1C51 ? 28 : 272), k.words, {}, 6, {}, k.bytes);
    tk::RunFor(500);
    const CommsSelector c = View();
    EXPECT_EQ(c.list_state, COMMS_READY) << k.what;
    EXPECT_EQ(c.total_count, before.total_count) << k.what;
    EXPECT_EQ(Of(0x1C50).size(), 1u) << k.what;
    // The count was probed again.
    bool probed = false;
    for (const Bytes& b : Of(0x1C52)) probed = probed || Be32(b, 16) == 1;
    EXPECT_TRUE(probed) << k.what;
    EXPECT_EQ(Selector(), sel) << k.what;
  }
  // Another client's reply (port 5) changes nothing.
  Clear();
  Inject(0x1C53, 272, {}, {}, 5, {}, {{12, View().slot}});
  EXPECT_TRUE(Of(0x1C50).empty());
}

}  // namespace comms_selectors_test
