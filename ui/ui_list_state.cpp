#include "ui/ui_list_state.h"

#include "core/bitfield.h"
#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

UiListFake g_fake;

void Record(const std::string& call) { sys_StandinRecord(g_fake, call); }

}  // namespace

UiListFake* ui_ListFake() { return &g_fake; }
void ui_ListFakeReset() { g_fake = {}; }

void ui_ListCursorClearC() {
  PLACEHOLDER("ui_ListCursorClearC");
  Record("ui_ListCursorClearC");
}
void ui_ListCursorSetMode(TaskMessage* m) {
  PLACEHOLDER("ui_ListCursorSetMode");
  Record("ui_ListCursorSetMode " + sys_StandinId(m));
  if (m->size < 16) return;
  const uint32_t mode = sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + 12);
  if (mode <= 2) g_fake.mode = mode;
  if (mode == 4) g_fake.mode = 2;
}
bool ui_ListModeNotIdle() {
  PLACEHOLDER("ui_ListModeNotIdle");
  return g_fake.mode != 2 && g_fake.mode != 4;
}

void ui_ListSlotsReset() { PLACEHOLDER("ui_ListSlotsReset"); }
void ui_ListCursorReset() { PLACEHOLDER("ui_ListCursorReset"); }
void ui_ListCursorSetA(uint16_t value) {
  PLACEHOLDER("ui_ListCursorSetA");
  Record("ui_ListCursorSetA " + std::to_string(value));
}
void ui_ListCursorSetB(uint16_t value) {
  PLACEHOLDER("ui_ListCursorSetB");
  Record("ui_ListCursorSetB " + std::to_string(value));
}
void ui_ListCursorSetFlag(uint8_t flag) {
  PLACEHOLDER("ui_ListCursorSetFlag");
  Record("ui_ListCursorSetFlag " + std::to_string(flag));
}
void ui_ListCursorSetEntry(TaskMessage* m) {
  PLACEHOLDER("ui_ListCursorSetEntry");
  Record("ui_ListCursorSetEntry " + sys_StandinId(m));
}
void ui_ListCursorOn2C0F(TaskMessage* m) {
  PLACEHOLDER("ui_ListCursorOn2C0F");
  Record("ui_ListCursorOn2C0F " + sys_StandinId(m));
}
void ui_ListCursorOn2C16(TaskMessage* m) {
  PLACEHOLDER("ui_ListCursorOn2C16");
  Record("ui_ListCursorOn2C16 " + sys_StandinId(m));
}
void ui_ListCursorOn2C17() {
  PLACEHOLDER("ui_ListCursorOn2C17");
  Record("ui_ListCursorOn2C17");
}
void ui_ListCursorOn2C19(TaskMessage* m) {
  PLACEHOLDER("ui_ListCursorOn2C19");
  Record("ui_ListCursorOn2C19 " + sys_StandinId(m));
}
void ui_ListCursorOn2C1D(TaskMessage* m) {
  PLACEHOLDER("ui_ListCursorOn2C1D");
  Record("ui_ListCursorOn2C1D " + sys_StandinId(m));
}
void ui_ListMessage1CED(TaskMessage* m) {
  PLACEHOLDER("ui_ListMessage1CED");
  Record("ui_ListMessage1CED " + sys_StandinId(m));
}
void ui_ListMessage2C35(TaskMessage* m) {
  PLACEHOLDER("ui_ListMessage2C35");
  Record("ui_ListMessage2C35 " + sys_StandinId(m));
}
void ui_ListProviderEvent(TaskMessage* m) {
  PLACEHOLDER("ui_ListProviderEvent");
  Record("ui_ListProviderEvent " + sys_StandinId(m) + " " + std::to_string(m->size));
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  sys_StandinKeep(ui_ListFake()->events, std::vector<uint8_t>(b, b + m->size));
}

const std::vector<std::vector<uint8_t>>& ui_ListStateEvents() { return ui_ListFake()->events; }
void ui_ListProviderEvent2C45(TaskMessage* m) {
  PLACEHOLDER("ui_ListProviderEvent2C45");
  Record("ui_ListProviderEvent2C45 " + sys_StandinId(m));
}
uint32_t ui_GroupAliasLookup(uint32_t group, uint16_t network, char*, uint32_t, uint32_t*, uint32_t*) {
  PLACEHOLDER("ui_GroupAliasLookup");
  Record("ui_GroupAliasLookup " + std::to_string(group) + " " + std::to_string(network));
  return 0;
}
