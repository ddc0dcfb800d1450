#include "mmi/engine/user_notices.h"

#include "core/bitfield.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/event_records.h"
#include "mmi/low/user_feedback.h"
#include "mmi/engine/start_notices.h"
#include "pers/core/pers_routing.h"
#include "ui/dialogs/popups.h"
#include "ui/home/home_content.h"

namespace {

struct Once {
  bool (*unmarked)();
  void (*mark)();
};

// Test, show, mark: a notice whose entry is marked shows nothing.
template <typename Show>
void ShowOnce(const Once& once, Show show) {
  if (!once.unmarked()) return;
  show();
  once.mark();
}

}  // namespace

void mmi_OnUserNotice(const TaskMessage* m) {
  if (!pers_MessageHas(m, USER_NOTICE_FIELDS)) return;
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  const uint32_t kind = sys_GetBe32(p + 12);
  const uint32_t flag = sys_GetBe32(p + 16) != 0 ? 1 : 0;
  switch (kind) {
    case 0:
      ShowOnce({mmi_OnceFlag2, mmi_OnceFlag2Mark}, mmi_GroupShowFirst);
      return;
    case 1:
      ShowOnce({mmi_OnceFlag3, mmi_OnceFlag3Mark}, mmi_GroupShowSecond);
      return;
    case 2:
      ShowOnce({mmi_OnceFlag4, mmi_OnceFlag4Mark}, [] { mmi_GroupShowThird(0); });
      return;
    case 3:
      mmi_GroupClear();
      return;
    case 4:
      ShowOnce({mmi_OnceFlag1, mmi_OnceFlag1Mark}, [m] {
        mmi_IndicationEvent(1, 182, 0);
        ui_ShowPopupText(268);
        ui_HomeNoticeFlagSet(1);
        ui_EventDeliver(m);
      });
      return;
    case 5:
      ui_HomeNoticeFlagSet(0);
      ui_EventDeliver(m);
      return;
    case 6:
      mmi_IndicationEvent(1, 135, 0);
      ui_ShowPopupText(287);
      return;
    case 7:
      ShowOnce({mmi_OnceFlag5, mmi_OnceFlag5Mark}, [flag] { mmi_NoticeCode(7, flag); });
      return;
    case 8:
    case 10:
    case 11:
    case 13:
    case 14:
      mmi_NoticeCode(kind, flag);
      return;
    default:
      return;
  }
}
