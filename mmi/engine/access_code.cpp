#include "mmi/engine/access_code.h"

#include <algorithm>
#include <iterator>

#include "core/bitfield.h"
#include "core/task.h"
#include "mmi/engine/app_services.h"
#include "mmi/engine/engine_helpers.h"
#include "mmi/engine/power_modes.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/low/event_records.h"
#include "mmi/low/user_feedback.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"
#include "ui/framework/screens.h"

namespace {

constexpr uint8_t kSettingsInstance = 2;
constexpr uint32_t kEmpty = 30;
constexpr uint32_t kNextMode = MMI_MODE_OPERATION;

struct AccessCode {
  uint16_t position;
  uint16_t length;
  uint16_t readCount;
  uint32_t nextMode = kNextMode;
  uint8_t lockedOut;
  uint8_t failures;
  uint8_t leftByPower;
  // The entered key codes and the code's digits plus 1, length entries each
  // (the count's 8 bits bound them).
  uint32_t entered[MMI_ACCESS_CODE_MAX];
  uint8_t expected[MMI_ACCESS_CODE_MAX];
};

enum LockState : int32_t { kReleased = 0, kLockedAtStart = 1, kLockedByReasons = 2 };

struct UserLock {
  int32_t lockState = kLockedAtStart;
  uint32_t lockReasons;
  uint8_t lockReported;
  uint8_t firstRelease;
};

AccessCode g;
UserLock g_lock;

uint8_t NvByte(uint16_t index) {
  uint8_t v = 0;
  (void)nv_Read(index, &v, 1);
  return v;
}

void NvByteWrite(uint16_t index, uint8_t value) {
  if (!nv_BeginUpdate()) return;  // the store is not loaded: nothing to keep yet
  nv_Write(index, &value, 1);
  nv_EndUpdate(nullptr);
}

bool CodeEnabled() { return db_ReadField(nullptr, MMI_FIELD_ACCESS_CODE_ON, 0, 0, 1, 0, 0) != 0; }
uint16_t CodeLength() {
  const uint16_t stored = db_GetElementCount(nullptr, MMI_FIELD_ACCESS_CODE, 0);
  return std::min<uint16_t>(stored, MMI_ACCESS_CODE_MAX);
}

void Load(const uint8_t* digits, uint16_t length, uint16_t readCount) {
  g.length = std::min<uint16_t>(length, MMI_ACCESS_CODE_MAX);
  g.readCount = std::min(readCount, g.length);
  mmi_AccessCodeReset();
  for (uint16_t i = 0; i < g.length; i++) g.expected[i] = i < g.readCount ? static_cast<uint8_t>(digits[i] + 1) : 0;
}

void LockOut() {
  g.lockedOut = 1;
  NvByteWrite(MMI_NV_LOCKED_OUT, 1);
  mmi_AccessCodeLockedPopup();
}

void ReportLock(uint32_t locked) {
  uint8_t* p = mmi_RequestBuild(MMI_USER_LOCK_SIZE);
  msg_RequestWordsPut(p, 1, locked != 0 ? 2 : 1);
  mmi_RequestSend(MSG_ID_USER_LOCK, p);
  g_lock.lockReported = locked != 0 ? 1 : 0;
}

void Release() {
  if (mmi_AccessCodeRequired()) {
    ReportLock(0);
  } else if (g_lock.firstRelease == 0) {
    g_lock.firstRelease = 1;
    mmi_EngineModeSet(MMI_MODE_OPERATION, false);
  } else {
    mmi_IndicateReject();
  }
  mmi_DisplayOptionSetOne();
  g_lock.lockState = kReleased;
  g_lock.lockReasons = 0;
}

void LockForReason(uint32_t bit) {
  if (g_lock.lockState == kLockedAtStart) return;
  ReportLock(1);
  g_lock.lockState = kLockedByReasons;
  g_lock.lockReasons |= bit;
}

void ClearReason(uint32_t bit) {
  if (g_lock.lockState != kLockedByReasons) return;
  g_lock.lockReasons &= ~bit;
  if (g_lock.lockReasons == 0) Release();
}

}  // namespace

// ---- Mode 5 ------------------------------------------------------------------------

void mmi_AccessCodeEnter(int32_t) {
  g.nextMode = kNextMode;
  g.length = 0;
  g.readCount = 0;
  g.position = 0;
  g.leftByPower = 0;
  const uint16_t length = db_IsInstanceOpen(kSettingsInstance) && CodeEnabled() ? CodeLength() : 0;
  if (length == 0) {
    mmi_EngineModeSet(g.nextMode, false);
    return;
  }
  uint8_t digits[MMI_ACCESS_CODE_MAX] = {};
  const uint16_t read = db_ReadArray(nullptr, MMI_FIELD_ACCESS_CODE, 0, length, DB_ARRAY_BYTES, digits, 0);
  Load(digits, length, read);
  g.lockedOut = NvByte(MMI_NV_LOCKED_OUT);
  g.failures = NvByte(MMI_NV_FAILURES);
  mmi_LockIndicationOn();
  if (g.lockedOut == 0) {
    sys_SendEvent(TASK_UIMMI_ENGINE, MSG_ID_CODE_ENTRY_OPEN, 0);
  } else {
    LockOut();
  }
}

// A mode 5 that found no code to ask for turned nothing on and started no
// code mode: its leave has nothing to end.
int32_t mmi_AccessCodeLeave() {
  const bool asked = g.length != 0;
  g.length = 0;
  g.readCount = 0;
  g.position = 0;
  if (!asked) return 0;
  if (g.leftByPower == 0) mmi_LockIndicationOff();
  return 0;
}

void mmi_AccessCodeKey(const KeyEvent& key) {
  if (key.code >= 1 && key.code <= 22) {
    if (key.held != 0) return;
    if (!mmi_PowerStateRunning()) {
      mmi_ReducedStateFeedback();
      return;
    }
    ui_KeyEventHandle(key);
    return;
  }
  switch (key.code) {
    case 23:
      if (key.action == 1) {
        ui_KeyEventHandle(key);
      } else {
        mmi_AccessCodeWrong(2);
      }
      return;
    case 24:
      if (mmi_PowerStateRunning() && mmi_DualSwitchUpdate(key.action, key.position)) {
        mmi_ApplySwitchSetting(4, key.extra, mmi_DualSwitchIdle() ? 1 : 0, 0);
      }
      return;
    case 25:
      g.leftByPower = 1;
      mmi_PowerOffRequest();
      return;
    case 26:
      return;
    case 27:
      g.leftByPower = 1;
      mmi_PowerKeyPressed();
      return;
    default:
      if (key.action == 0) mmi_AccessCodeWrong(1);
      return;
  }
}

uint32_t mmi_AccessCodeDigit(uint32_t keyCode) {
  if (g.lockedOut != 0) {
    mmi_IndicationEvent(1, MMI_INDICATION_LOCKED_OUT, 0);
    return MMI_ACCESS_LOCKED;
  }
  if (g.position < g.length) g.entered[g.position++] = keyCode;
  const uint16_t compareAt = std::min<uint16_t>(std::max<uint16_t>(g.readCount, 1), g.length);
  if (g.position < compareAt) {
    mmi_IndicationEvent(1, MMI_INDICATION_CLICK, 0);
    return MMI_ACCESS_TAKEN;
  }
  bool equal = g.readCount != 0;
  for (uint16_t i = 0; equal && i < g.readCount; i++) equal = g.entered[i] == g.expected[i];
  if (equal) {
    g.failures = 0;
    NvByteWrite(MMI_NV_FAILURES, 0);
    return MMI_ACCESS_CORRECT;
  }
  const uint8_t maximum = mmi_AccessCodeMaxFailures();
  if (maximum != 0) {
    if (g.failures < 0xFF) g.failures++;
    NvByteWrite(MMI_NV_FAILURES, g.failures);
  }
  if (maximum == 0 || NvByte(MMI_NV_FAILURES) < maximum) {
    mmi_AccessCodeWrong(1);
    mmi_AccessCodeReset();
    return MMI_ACCESS_WRONG;
  }
  LockOut();
  return MMI_ACCESS_LOCKED;
}

void mmi_AccessCodeReset() {
  std::fill(std::begin(g.entered), std::end(g.entered), kEmpty);
  g.position = 0;
}

uint8_t mmi_AccessCodeMaxFailures() {
  return static_cast<uint8_t>(db_ReadField(nullptr, MMI_FIELD_ACCESS_MAX_FAILURES, 0, 0, 8, 0, 0));
}

// A start without the settings instance has no code to ask for (as mode 5's
// enter finds), rather than a stop.
bool mmi_AccessCodeRequired() {
  return mmi_PowerStateRunning() && !mmi_DisplayOptionZero() && db_IsInstanceOpen(kSettingsInstance) &&
         CodeEnabled() && CodeLength() != 0;
}

bool mmi_AccessCodeHasKey(uint32_t keyCode) {
  if (!CodeEnabled()) return false;
  uint8_t digits[MMI_ACCESS_CODE_MAX] = {};
  const uint16_t read = db_ReadArray(nullptr, MMI_FIELD_ACCESS_CODE, 0, CodeLength(), DB_ARRAY_BYTES, digits, 0);
  return std::any_of(digits, digits + read, [keyCode](uint8_t d) { return d + 1u == keyCode; });
}

void mmi_AccessCodeStart() { mmi_EngineModeSet(MMI_MODE_ACCESS_CODE, false); }

void mmi_AccessCodeRejectFeedback() { mmi_IndicateReject(); }

void mmi_AccessCodeTestLoad(const uint8_t* digits, uint16_t length, uint16_t readCount) {
  Load(digits, length, readCount);
  g.lockedOut = NvByte(MMI_NV_LOCKED_OUT);
  g.failures = NvByte(MMI_NV_FAILURES);
}

// ---- User lock ---------------------------------------------------------------------

void mmi_LockInput(uint32_t input) {
  switch (input) {
    case 0:
      ReportLock(1);
      g_lock.lockState = kLockedAtStart;
      g_lock.lockReasons = 0;
      break;
    case 1:
    case 6:
      LockForReason(1);
      break;
    case 3:
      LockForReason(2);
      break;
    case 2:
      ClearReason(1);
      break;
    case 5:
      ClearReason(2);
      break;
    case 4:
      if (g_lock.lockReported == 0) Release();
      break;
    case 7:
    case 8:
    case 9:
      if (g_lock.lockState != kLockedByReasons) Release();
      break;
    default:
      break;
  }
}

void mmi_UserLockInit() {
  g_lock = UserLock{};
  g.lockedOut = 0;
  g.failures = 0;
  g.length = 0;
  g.readCount = 0;
  g.position = 0;
}

int32_t mmi_UserLockState() { return g_lock.lockState; }
