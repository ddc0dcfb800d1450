// The real record of a dialog as one line for the call lists of the engine
// tests: "dialog item parameter owner displayTimeMs textId iconKind", then
// " handler" when a handler is installed.
#pragma once

#include <string>

#include "ui/dialogs/popups.h"

inline std::string DialogSummary(const QwWindow* dialog) {
  const ScreenRecord* r = ui_ScreenRecord(dialog);
  if (r == nullptr || r->kind != 7) return "no dialog";
  const auto* d = reinterpret_cast<const DialogRecord*>(r);
  return "dialog " + std::to_string(r->item) + " " + std::to_string(r->value) + " " + std::to_string(r->owner) + " " +
         std::to_string(d->displayTimeMs) + " " + std::to_string(d->textId) + " " + std::to_string(d->iconKind) +
         (d->handler != nullptr ? " handler" : "");
}
