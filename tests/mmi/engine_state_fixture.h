// A booted radio on its factory settings instance with the local head in
// the start of operation (mode 4), its PERS and UIMMI_ENGINE tasks tapped,
// the indications raised and the popups posted recorded, and the
// persistent variables a test names forgotten again at its end.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "mmi/low/event_records.h"
#include "storage/nv_store.h"
#include "tests/doubles/mmi/event_record_tap.h"
#include "tests/doubles/ui/popups_tap.h"
#include "tests/mmi/mmi_fixture.h"
#include "ui/dialogs/popups.h"

class EngineStateTest : public BootedTest {
 protected:
  explicit EngineStateTest(std::initializer_list<uint16_t> nvItems) : nvItems_(nvItems) {}
  void SetUp() override {
    BootedTest::SetUp();
    BuildChangedInstance(2, [](FcValue&) {});
    LocalHeadOperating();
    Tap();
  }
  void TearDown() override {
    Untap();
    if (!nvItems_.empty()) {
      const std::vector<uint16_t> items = nvItems_;
      RunOnTask(TASK_UIMMI_ENGINE, [&items] {
        if (!nv_BeginUpdate()) return;
        for (const uint16_t i : items) nv_Invalidate(i);
        nv_EndUpdate(nullptr);
      });
      tk::RunFor(200);
    }
    BootedTest::TearDown();
  }
  // The taps, fresh (after a restart the test taps again).
  static void Tap() {
    TapBoth();
    Raised().clear();
    IndicationEvents().clear();
    Posted().clear();
    ui_PopupTapSet([](const PopupMessage& m, const char*) { Posted().push_back(m.request.textId); });
    mmi_EventRecordTap([](const MmiEventRecord& r) {
      if (r.kind != MMI_RECORD_INDICATION) return;
      if (r.on != 0) Raised().push_back(r.value);
      IndicationEvents().push_back("ind " + std::to_string(r.on) + " " + std::to_string(r.value) + " " +
                                   std::to_string(r.arg));
    });
  }
  static void Untap() {
    UntapBoth();
    ui_PopupTapSet(nullptr);
    mmi_EventRecordTap(nullptr);
  }
  // Runs fn on the engine task and lets what it sent arrive.
  static void OnEngine(std::function<void()> fn) {
    RunOnTask(TASK_UIMMI_ENGINE, std::move(fn));
    tk::RunFor(20);
  }
  // The indications turned on, every indication event ("ind on id arg") and
  // the popup texts posted, in order.
  static std::vector<uint32_t>& Raised() {
    static std::vector<uint32_t> raised;
    return raised;
  }
  static std::vector<std::string>& IndicationEvents() {
    static std::vector<std::string> events;
    return events;
  }
  static std::vector<uint32_t>& Posted() {
    static std::vector<uint32_t> posted;
    return posted;
  }
  static bool Contains(const std::vector<uint32_t>& list, uint32_t v) {
    return std::find(list.begin(), list.end(), v) != list.end();
  }

 private:
  std::vector<uint16_t> nvItems_;
};
