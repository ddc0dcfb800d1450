#include "tests/doubles/ui/screens_text_tap.h"

namespace {

UiScreenNotices g_tapped;

}  // namespace

void ui_ScreensTextTapSet(const UiTextTap& tap) {
  const UiScreenNotices& own = *ui_ScreenNoticesOwn();
  g_tapped = {tap.deliver != nullptr ? tap.deliver : own.deliver,
              tap.homeReturn != nullptr ? tap.homeReturn : own.homeReturn, tap.text != nullptr ? tap.text : own.text};
  const bool any = tap.deliver != nullptr || tap.homeReturn != nullptr || tap.text != nullptr;
  (void)ui_ScreenNoticesTestSet(any ? &g_tapped : nullptr);
}
