// Helpers of the programmable button tests: the current head's button
// functions set directly, and the posted popups recorded.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "mmi/heads/buttons.h"
#include "mmi/heads/control_heads.h"
#include "tests/doubles/ui/popups_tap.h"
#include "ui/dialogs/popups.h"

// Records every popup posted into calls as "popup <item> <text>" (until
// ui_PopupTapSet(nullptr)).
inline void TapPopupsInto(std::vector<std::string>* calls) {
  static std::vector<std::string>* into;
  into = calls;
  ui_PopupTapSet([](const PopupMessage& m, const char*) {
    into->push_back("popup " + std::to_string(m.itemId) + " " + std::to_string(m.request.textId));
  });
}

// Slot -> the functions of press kinds 0..3, and optionally slot -> the
// paramA of all four press entries; every other button is cleared.
inline void SetButtonSlots(const std::map<uint32_t, std::array<uint32_t, 4>>& slots,
                           const std::map<uint32_t, uint16_t>& paramA = {}) {
  ControlHead* h = mmi_HeadRecord(mmi_CurrentHeadIndex());
  if (h == nullptr || h->buttons == nullptr) return;
  for (uint32_t i = 0; i < MMI_BUTTONS_PER_HEAD; ++i) {
    ButtonRecord& b = h->buttons[i];
    b.press0 = b.press1 = b.press2 = b.press3 = PressEntry{};
  }
  for (const auto& [slot, f] : slots) {
    ButtonRecord& b = h->buttons[slot];
    b.press0.function = f[0];
    b.press1.function = f[1];
    b.press2.function = f[2];
    b.press3.function = f[3];
  }
  for (const auto& [slot, a] : paramA) {
    ButtonRecord& b = h->buttons[slot];
    b.press0.paramA = b.press1.paramA = b.press2.paramA = b.press3.paramA = a;
  }
}
