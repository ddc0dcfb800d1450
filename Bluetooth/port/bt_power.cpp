#include "Bluetooth/port/bt_power.h"

#include <cstdio>
#include <cstring>

#include "Bluetooth/port/bsp_os.h"
#include "Bluetooth/port/bt_gap.h"
#include "Bluetooth/port/bt_kit_pool.h"
#include "Bluetooth/port/bt_session.h"
#include "Bluetooth/port/bt_vendor_images.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/identity.h"
#include "core/post_value.h"
#include "core/task.h"
#include "drivers/board_bringup.h"
#include "drivers/bt_module.h"
#include "storage/codeplug_db.h"

namespace {

// A chip's operations: start (download and reset) and the post-reset
// configuration the stack runs through its set-up hook.
struct BtChipOps {
  void (*start)();
  uint32_t (*configure)();
};

enum class Act : uint8_t { kIgnore, kInvalid, kTakeUart, kPowerUp, kStartController, kStartStack, kRunning };

struct Cell {
  Act act;
  uint8_t next;
};

constexpr Cell I = {Act::kIgnore, 0};
constexpr Cell X = {Act::kInvalid, 0};
// Columns: events 0..9 (1, 6, 7, 8 are no event of this machine: invalid).
constexpr Cell kTable[BT_POWER_STATE_ROWS][BT_POWER_EVENT_COLUMNS] = {
    {{Act::kTakeUart, 1}, X, X, X, X, X, X, X, X, X},
    {I, X, {Act::kPowerUp, 2}, X, X, X, X, X, X, I},
    {I, X, X, {Act::kStartController, 3}, X, X, X, X, X, X},
    {I, X, X, X, {Act::kStartStack, 4}, X, X, X, X, X},
    {I, X, X, X, X, {Act::kRunning, 5}, X, X, X, X},
    {I, X, X, X, X, X, X, X, X, X},
    {X, X, X, X, X, X, X, X, X, X},
    {X, X, X, X, X, X, X, X, X, X},
    {X, X, X, X, X, X, X, X, X, X},
    {X, X, X, X, X, X, X, X, X, X},
    {X, X, X, X, X, X, X, X, X, X},
    {X, X, X, X, X, X, X, X, X, X},
};

enum class Raw : uint8_t { kOk, kFailed, kTimedOut };

uint32_t g_state = BT_POWER_OFF;
BtPowerCallback g_callbacks[2];
const BtChipOps* g_chip;
const char* g_chipName = "";
char g_name[BT_NAME_MAX + 1];
uint32_t g_startFlag;
BthsHandle g_handle;
BthsParameters g_params;

/// Raw HCI exchange ///

Raw RawExchange(const uint8_t* cmd, uint16_t len, uint8_t* reply, uint16_t replyLen) {
  if (len < 2) bt_PortFatal(BT_POWER_FATAL_HCI_ARGS, 0, len);
  uint8_t packet[3 + 255 + 1];
  if (len > sizeof packet - 1) bt_PortFatal(BT_POWER_FATAL_HCI_ARGS, 0, len);
  packet[0] = 0x01;
  memcpy(packet + 1, cmd, len);
  const uint16_t total = static_cast<uint16_t>(len + 1);
  const uint16_t written = bt_UartWrite(0, packet, total);
  if (written != total) SYS_FATAL(BT_POWER_FATAL_HCI_WRITE, (static_cast<uint32_t>(total) << 16) | written);

  uint8_t head[7];
  const uint16_t n = bt_UartRead(0, head, sizeof head, BT_HCI_RAW_LIMIT_MS);
  if (n == 0) return Raw::kTimedOut;
  if (n != sizeof head) SYS_FATAL(BT_POWER_FATAL_HCI_READ, (7u << 16) | n);
  auto bad = [&](uint32_t i) { SYS_FATAL(BT_POWER_FATAL_HCI_EVENT, (i << 8) | head[i]); };
  if (head[0] != 0x04) bad(0);
  if (head[1] != 0x0E) bad(1);
  if (head[2] <= 3 || head[2] > replyLen + 4u) bad(2);
  if (head[3] != 1) bad(3);
  if (head[4] != cmd[0]) bad(4);
  if (head[5] != cmd[1]) bad(5);
  const uint16_t rest = static_cast<uint16_t>(head[2] - 4);
  if (reply != nullptr && rest != 0) {
    const uint16_t got = bt_UartRead(0, reply, rest, BT_HCI_RAW_LIMIT_MS);
    if (got != rest) SYS_FATAL(BT_POWER_FATAL_HCI_READ, (static_cast<uint32_t>(rest) << 16) | got);
  }
  return head[6] == 0 ? Raw::kOk : Raw::kFailed;
}

Raw CommandSend(const HciCommandRecord* r, uint8_t* reply, uint16_t replyLen) {
  if (r->ogf > 0x3F || r->ocf > 0x3FF || r->length > 255 || (r->length != 0 && r->params == nullptr)) {
    bt_PortFatal(BT_POWER_FATAL_HCI_ARGS, r->ogf, r->ocf);
  }
  uint8_t cmd[3 + 255];
  cmd[0] = static_cast<uint8_t>(r->ocf & 0xFF);
  cmd[1] = static_cast<uint8_t>((r->ocf >> 8) | (r->ogf << 2));
  cmd[2] = static_cast<uint8_t>(r->length);
  if (r->length != 0) memcpy(cmd + 3, r->params, r->length);
  return RawExchange(cmd, static_cast<uint16_t>(3 + r->length), reply, replyLen);
}

Raw Simple(uint16_t ogf, uint16_t ocf) {
  const HciCommandRecord r = {ogf, ocf, 0, nullptr};
  return CommandSend(&r, nullptr, 0);
}

void Require(uint16_t opcode, Raw r) {
  if (r != Raw::kOk) bt_PortFatal(BT_POWER_FATAL_COMMAND, opcode, static_cast<uint32_t>(r));
}

/// Chips ///

void CheckRecord(uint32_t offset, uint32_t length, uint32_t size) {
  if (offset + length > size) bt_PortFatal(BT_POWER_FATAL_IMAGE, offset, length);
}

void BcmStart() {
  Require(0xFC2E, Simple(0x3F, 0x2E));
  uint8_t mode[2];
  const uint16_t n = bt_UartRead(0, mode, sizeof mode, BT_HCI_RAW_LIMIT_MS);
  if (n != sizeof mode) SYS_FATAL(BT_POWER_FATAL_HCI_READ, (2u << 16) | n);
  // Records of opcode (2), length (1) and parameters, sent as they are.
  uint32_t offset = 0;
  while (offset <= BT_PATCH_IMAGE_SIZE - 1) {
    CheckRecord(offset, 3, BT_PATCH_IMAGE_SIZE);
    const uint32_t length = 3u + bt_PatchImage[offset + 2];
    CheckRecord(offset, length, BT_PATCH_IMAGE_SIZE);
    const Raw r = RawExchange(bt_PatchImage + offset, static_cast<uint16_t>(length), nullptr, 0);
    Require(static_cast<uint16_t>(bt_PatchImage[offset] | bt_PatchImage[offset + 1] << 8), r);
    offset += length;
  }
  sys_TaskDelayMs(BT_CHIP_RESET_PAUSE_MS);
  (void)Simple(3, 3);
}

void CcStart() {
  // Records of packet type (1), opcode (2), length (1) and parameters; the
  // type byte is not sent (the exchange adds its own).
  uint32_t offset = 0;
  while (offset <= BT_SCRIPT_IMAGE_SIZE - 1) {
    CheckRecord(offset, 4, BT_SCRIPT_IMAGE_SIZE);
    const uint32_t length = 3u + bt_ScriptImage[offset + 3];
    CheckRecord(offset + 1, length, BT_SCRIPT_IMAGE_SIZE);
    bool sent = false;
    for (uint32_t attempt = 0; attempt < BT_SCRIPT_ATTEMPTS && !sent; attempt++) {
      sent = bt_HciRawExchange(bt_ScriptImage + offset + 1, static_cast<uint16_t>(length), nullptr, 0);
    }
    if (!sent) return;  // the script ends here: no pause and no reset
    offset += 1 + length;
  }
  sys_TaskDelayMs(BT_CHIP_RESET_PAUSE_MS);
  (void)Simple(3, 3);
}

void ReadAddress(uint8_t address[6]) {
  if (!sys_BtAddressGet(address)) SYS_FATAL(BT_POWER_FATAL_ADDRESS, 0);
}

uint32_t BcmConfigure() {
  bt_HciCommand(nullptr, 0x0C03, nullptr, 0);
  uint8_t address[6];
  ReadAddress(address);
  io_BoardConfigSet(BT_BOARD_CONFIG_BCM);
  uint8_t reversed[6];
  for (int i = 0; i < 6; i++) reversed[i] = address[5 - i];
  bt_HciCommand(nullptr, 0xFC01, reversed, 6);
  static constexpr uint8_t kFc1c[5] = {0, 0, 0, 0, 0};
  bt_HciCommand(nullptr, 0xFC1C, kFc1c, sizeof kFc1c);
  static constexpr uint8_t kFc27[12] = {1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
  bt_HciCommand(nullptr, 0xFC27, kFc27, sizeof kFc27);
  return 1;
}

uint32_t CcConfigure() {
  bt_HciCommand(nullptr, 0x0C03, nullptr, 0);
  uint8_t address[6];
  ReadAddress(address);
  bt_HciCommand(nullptr, 0xFC06, address, 6);
  static constexpr uint8_t kFe10[5] = {0x00, 0x00, 0x00, 0x00, 0xFF};
  bt_HciCommand(nullptr, 0xFE10, kFe10, sizeof kFe10);
  static constexpr uint8_t kFd06[34] = {0x80, 0x00, 0x01, 0x40, 0x1F, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00,
                                        0x10, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x10,
                                        0x00, 0x11, 0x00, 0x00, 0x10, 0x00, 0x11, 0x00, 0x01, 0x00};
  bt_HciCommand(nullptr, 0xFD06, kFd06, sizeof kFd06);
  static constexpr uint8_t kFd5b[2] = {0x01, 0x01};
  bt_HciCommand(nullptr, 0xFD5B, kFd5b, sizeof kFd5b);
  return 1;
}

constexpr BtChipOps kBcm = {BcmStart, BcmConfigure};
constexpr BtChipOps kCc = {CcStart, CcConfigure};

/// Steps ///

void AnswerAll(uint32_t result) {
  const BtPowerCallback held[2] = {g_callbacks[0], g_callbacks[1]};
  g_callbacks[0] = nullptr;
  g_callbacks[1] = nullptr;
  for (BtPowerCallback cb : held) {
    if (cb != nullptr) cb(result);
  }
}

void DetectAndStart() {
  const Raw reset = Simple(3, 3);
  if (reset == Raw::kFailed) bt_PortFatal(BT_POWER_FATAL_COMMAND, 0x0C03, static_cast<uint32_t>(reset));
  uint8_t version[8] = {};
  const HciCommandRecord read = {4, 1, 0, nullptr};
  if (reset == Raw::kTimedOut || !bt_HciCommandSend(&read, version, sizeof version)) {
    AnswerAll(BT_POWER_RESULT_NO_CHIP);
    return;
  }
  const uint16_t manufacturer = static_cast<uint16_t>(version[4] | version[5] << 8);
  if (manufacturer == BT_MANUFACTURER_BCM4329) {
    g_chip = &kBcm;
    g_chipName = "BCM4329";
  } else if (manufacturer == BT_MANUFACTURER_CC2564) {
    g_chip = &kCc;
    g_chipName = "CC2564";
  } else {
    AnswerAll(BT_POWER_RESULT_NO_CHIP);
    return;
  }
  g_chip->start();
  bt_PowerPostEvent(BT_POWER_EV_CONTROLLER_READY);
}

void ComposeName() {
  char text[BT_NAME_MAX + 1] = {};
  const uint16_t n = db_ReadString(nullptr, BT_FIELD_NAME, 0, BT_NAME_MAX, 0, text, 0);
  text[n <= BT_NAME_MAX ? n : BT_NAME_MAX] = '\0';
  if (text[0] == '\0') snprintf(text, sizeof text, "%s", BT_NAME_DEFAULT);
  if (!db_IsInstanceOpen(1)) SYS_FATAL(BT_POWER_FATAL_CODEPLUG, 0);
  int formatted = 0;
  if (db_ReadField(nullptr, BT_FIELD_NAME_SERIAL, 0, 0, 1, 0, 0) != 0) {
    // %ld of the serial number: the cast keeps the host's long out of it.
    formatted = snprintf(g_name, sizeof g_name, "%s-%ld", text, static_cast<long>(db_GetRadioSerialNumber()));
  }
  if (formatted <= 0) snprintf(g_name, sizeof g_name, "%s", text);
}

void StartStack() {
  if (g_startFlag != 0) bt_PortFatal(BT_POWER_FATAL_START, g_startFlag, 0);
  g_startFlag = 1;
  bt_GapTimersCreate();
  bt_SessionStart();
  bt_PoolHooksInstall();
  g_params = BthsParameters{};
  g_params.profiles = 3;
  snprintf(g_params.localName, sizeof g_params.localName, "%s", g_name);
  g_params.maxLinks = 2;
  g_params.maxAudioLinks = 2;
  g_params.frameSize = 512;
  g_params.operationLimitMs = 30000;
  g_params.pairable = 1;
  g_params.discoverable = 1;
  const BthsError r = bt_KitStart(&g_params, bt_KitAppCallback, bt_KitExceptionCallback, g_chip->configure);
  if (r != BTHS_OK) bt_PortFatal(BT_POWER_FATAL_START, g_startFlag, r);
}

void Run(uint32_t event) {
  if (g_state >= BT_POWER_STATE_ROWS || event >= BT_POWER_EVENT_COLUMNS) bt_PortFatal(BT_POWER_FATAL_STATE, g_state, event);
  const Cell c = kTable[g_state][event];
  switch (c.act) {
    case Act::kIgnore:
      return;
    case Act::kInvalid:
      sys_TaskDelayMs(BT_INVALID_EVENT_PAUSE_MS);
      log_Error(BT_POWER_LOG_INVALID, HAL_HERE(), g_state, event);
      return;
    case Act::kTakeUart:
      g_state = c.next;
      (void)bt_UartAcquire();
      return;
    case Act::kPowerUp:
      g_state = c.next;
      io_BtModulePowerUp();
      bt_PowerPostEvent(BT_POWER_EV_MODULE_POWERED);
      return;
    case Act::kStartController:
      g_state = c.next;
      DetectAndStart();
      return;
    case Act::kStartStack:
      g_state = c.next;
      ComposeName();
      bt_KitUartHooksInstall();
      bt_KitStoreInit();
      StartStack();
      return;
    case Act::kRunning:
      g_state = c.next;
      return;
  }
}

void RunPosted(void* args) { Run(sys_ValueOf<uint32_t>(args)); }

void StackStarted(void* args) {
  const auto handle = sys_ValueOf<BthsHandle>(args);
  if (g_startFlag != 1 || g_handle != nullptr) bt_PortFatal(BT_POWER_FATAL_STARTED, g_startFlag, g_handle != nullptr);
  g_handle = handle;
  g_startFlag = 2;
  bt_PowerPostEvent(BT_POWER_EV_STACK_STARTED);
  const bool waited = g_callbacks[1] != nullptr;
  AnswerAll(BT_POWER_RESULT_ON);
  if (waited) bt_PairedListRequest();
}

}  // namespace

void bt_PowerRequest(uint32_t mode, BtPowerCallback cb) {
  if (mode == 0) {
    cb(BT_POWER_RESULT_MODE);
    return;
  }
  if (g_state == BT_POWER_RUNNING) {
    cb(BT_POWER_RESULT_ON);
    bt_PairedListRequest();
    return;
  }
  const bool waiting = g_callbacks[0] != nullptr || g_callbacks[1] != nullptr;
  if (g_state != BT_POWER_OFF && !waiting) {
    cb(BT_POWER_RESULT_BUSY);
    return;
  }
  if (mode > 1) bt_PortFatal(BT_POWER_FATAL_MODE, mode, g_state);
  g_callbacks[mode] = cb;
  if (g_state == BT_POWER_OFF) {
    io_BtModuleEnable();
    bt_GapClearPending();
    bt_SessionClearRequests();
    bt_PowerPostEvent(BT_POWER_EV_ON);
  }
}

const char* bt_ChipName() { return g_chipName; }

void bt_PowerPostEvent(BtPowerEvent event) {
  sys_PostValue(TASK_BLUETOOTH_MAIN, RunPosted, static_cast<uint32_t>(event));
}

BtPowerState bt_PowerState() { return static_cast<BtPowerState>(g_state); }

bool bt_HciRawExchange(const uint8_t* cmd, uint16_t len, uint8_t* reply, uint16_t replyLen) {
  return RawExchange(cmd, len, reply, replyLen) == Raw::kOk;
}

bool bt_HciCommandSend(const HciCommandRecord* record, uint8_t* reply, uint16_t replyLen) {
  return CommandSend(record, reply, replyLen) == Raw::kOk;
}

void bt_HciCommand(void*, uint16_t opcode, const uint8_t* params, uint16_t len) {
  const BthsError r = bths_HciCommand(bt_KitHandle(), static_cast<uint16_t>(opcode >> 10),
                                      static_cast<uint16_t>(opcode & 0x3FF), params, len, BT_HCI_COMMAND_LIMIT_MS);
  if (r != BTHS_OK) bt_PortFatal(BT_POWER_FATAL_COMMAND, opcode, r);
}

uint32_t bt_StackStartFlag() { return g_startFlag; }
BthsHandle bt_StackHandle() { return g_handle; }

void bt_PostStackStarted(BthsHandle handle) { sys_PostValue(TASK_BLUETOOTH_MAIN, StackStarted, handle); }

const char* bt_LocalName() { return g_name; }

void bt_PowerTestReset() {
  g_state = BT_POWER_OFF;
  g_callbacks[0] = nullptr;
  g_callbacks[1] = nullptr;
  g_chip = nullptr;
  g_chipName = "";
  memset(g_name, 0, sizeof g_name);
  g_startFlag = 0;
  g_handle = nullptr;
}
