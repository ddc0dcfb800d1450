#include "core/identity.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/flash_regions.h"
#include "core/serial_flash.h"
#include "core/text.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kSlotSize = 0x80000;
constexpr uint32_t kSlotOffsets[3] = {0, 0x80000, 0x100000};
constexpr uint32_t kMarkerBack = 257;  // slot 0 marker: slot end - 257
constexpr uint32_t kTextBack = 246;    // slot 0 image text: slot end - 246
constexpr uint32_t kAltRegion = 5;
constexpr uint32_t kAltOffset = 0x100A;

constexpr uint32_t kCfgCommand = 0x80000220;
constexpr uint32_t kCfgResult = 0x80000224;
constexpr uint32_t kCfgControl = 0x80000228;
constexpr uint32_t kCfgBusy = 0x80000000;
constexpr uint32_t kCfgValue = 0x1FFFFFFF;
constexpr uint32_t kCfgPolls = 100000;
constexpr uint32_t kSelectSettle = 100;

constexpr uint32_t kInfoMagic0 = 0x2A2F6942;
constexpr uint32_t kInfoMagic1 = 0x6262456C;
constexpr uint32_t kInfoVersionTag = 0x2F2A;
constexpr uint32_t kDeliverableAt = 10;
constexpr uint32_t kDeliverableSize = 34;
constexpr uint32_t kVersionAt = 20;

const char kInstanceTag[] = "instance_";
const char kMissing[] = "Missing";

char g_platform[SYS_IDENTITY_TEXT_MAX + 1];
char g_deliverable[SYS_IDENTITY_TEXT_MAX + 1];
char g_instance[SYS_IDENTITY_TEXT_MAX + 1];
char g_version[SYS_IDENTITY_TEXT_MAX + 1];
uint32_t g_unit_number;
char g_serial[SYS_SERIAL_NUMBER_MAX + 1];
char g_build_date[SYS_BUILD_DATE_MAX + 1];
uint8_t g_bt_address[6];

bool g_ctrl_present;
uint32_t g_ctrl_bank;
bool g_ctrl_flag;
uint32_t g_bank;
bool g_slot0_marked;
char g_slot0_text[SYS_IMAGE_TEXT_SIZE];
char g_alt_text[SYS_IMAGE_TEXT_SIZE];

bool g_defaults_set;

void EnsureDefaults() {
  if (!g_defaults_set) sys_IdentityDefaults();
}


uint32_t CtrlWait() {
  uint32_t r = kCfgBusy;
  for (uint32_t n = 0; n < kCfgPolls; n++) {
    r = hal_Read32(kCfgResult);
    if ((r & kCfgBusy) == 0) break;
    hal_CpuRelax();
  }
  return r & kCfgValue;
}

uint32_t CtrlCommand(uint32_t command) {
  hal_Write32(kCfgCommand, command);
  return CtrlWait();
}

// An image text: the 64 bytes read, terminated at the 64th; "Missing" unless
// it begins with 'Q'.
void TakeImageText(char* dst, const uint8_t* raw) {
  if (raw[0] != 'Q') {
    sys_StrlCpy(dst, kMissing, SYS_IMAGE_TEXT_SIZE);
    return;
  }
  std::memcpy(dst, raw, SYS_IMAGE_TEXT_SIZE);
  dst[SYS_IMAGE_TEXT_SIZE - 1] = '\0';
}

bool BankStrap() { return (hal_Read32(SYS_BOARD_CONFIG) & SYS_BOARD_BANK_STRAP) != 0; }

}  // namespace

void sys_IdentityDefaults() {
  g_defaults_set = true;
  sys_StrlCpy(g_platform, "ZADA4", sizeof g_platform);
  sys_StrlCpy(g_deliverable, "Q", sizeof g_deliverable);
  sys_StrlCpy(g_instance, "QUnknown", sizeof g_instance);
  sys_StrlCpy(g_version, "Unknown", sizeof g_version);
  g_unit_number = 0;
  g_serial[0] = '\0';
  g_build_date[0] = '\0';
  std::memset(g_bt_address, 0, sizeof g_bt_address);
  g_ctrl_present = false;
  g_ctrl_bank = 0;
  g_ctrl_flag = false;
  g_bank = 0;
  g_slot0_marked = false;
  sys_StrlCpy(g_slot0_text, kMissing, sizeof g_slot0_text);
  sys_StrlCpy(g_alt_text, kMissing, sizeof g_alt_text);
}

/// Identity texts ///

const char* sys_PlatformName() {
  EnsureDefaults();
  return g_platform;
}

void sys_PlatformNameSet(const char* text) {
  EnsureDefaults();
  sys_StrlCpy(g_platform, text, sizeof g_platform);
}

const char* sys_DeliverableName() {
  EnsureDefaults();
  return g_deliverable;
}

const char* sys_FirmwareVersion() {
  EnsureDefaults();
  return g_version;
}

const char* sys_InstanceName() {
  EnsureDefaults();
  return g_instance;
}

void sys_IdentitySet(const char* deliverable, const char* version) {
  EnsureDefaults();
  sys_StrlCpy(g_deliverable, deliverable, sizeof g_deliverable);
  sys_StrlCpy(g_instance, deliverable, sizeof g_instance);
  sys_StrlCat(g_instance, kInstanceTag, sizeof g_instance);
  sys_StrlCat(g_instance, version, sizeof g_instance);
  // The tail after the tag; empty when the bound cut into the tag itself.
  const size_t tail = std::strlen(deliverable) + sizeof kInstanceTag - 1;
  sys_StrlCpy(g_version, tail <= std::strlen(g_instance) ? g_instance + tail : "", sizeof g_version);
}

/// Unit fields ///

uint32_t sys_BootInfoNumber() { return g_unit_number; }
void sys_BootInfoNumberSet(uint32_t number) { g_unit_number = number; }

int sys_SerialNumberGet(char* buffer) {
  if (g_serial[0] == '\0') return 0;
  sys_StrlCpy(buffer, g_serial, SYS_SERIAL_NUMBER_MAX + 1);
  return 1;
}

void sys_SerialNumberSet(const char* text) { sys_StrlCpy(g_serial, text, sizeof g_serial); }

bool sys_BuildDateGet(char* buffer) {
  if (g_build_date[0] == '\0') return false;
  sys_StrlCpy(buffer, g_build_date, SYS_BUILD_DATE_MAX + 1);
  return true;
}

void sys_BuildDateSet(const char* text) { sys_StrlCpy(g_build_date, text, sizeof g_build_date); }

bool sys_BtAddressGet(uint8_t out[6]) {
  std::memcpy(out, g_bt_address, sizeof g_bt_address);
  for (uint8_t b : g_bt_address) {
    if (b != 0) return true;
  }
  return false;
}

void sys_BtAddressSet(const uint8_t value[6]) { std::memcpy(g_bt_address, value, sizeof g_bt_address); }

uint32_t sys_LocalUnitIndex() { return 0; }

/// Image slots ///

void sys_ImageSlotInit() {
  // The first identity step of a boot: everything starts from its default.
  sys_IdentityDefaults();
  (void)CtrlWait();
  const uint32_t r = CtrlCommand(0);
  g_ctrl_present = r != 0;
  if (g_ctrl_present) {
    g_ctrl_bank = CtrlCommand(0x24000000) >> 19;
  } else {
    g_ctrl_flag = (CtrlCommand(0x17000000) & 0x1F) == 1;
    g_ctrl_bank = 0;
  }
}

void sys_BootFlagsRead() {
  EnsureDefaults();
  uint8_t marker = 0;
  sys_SpiFlashRead(kSlotOffsets[0] + kSlotSize - kMarkerBack, &marker, 1);
  if (marker == 1) {
    g_slot0_marked = true;
  } else if (marker == 0xFF) {
    g_slot0_marked = false;
  } else {
    SYS_FATAL(marker, 0);
  }
  uint8_t raw[SYS_IMAGE_TEXT_SIZE];
  sys_SpiFlashRead(kSlotOffsets[0] + kSlotSize - kTextBack, raw, sizeof raw);
  TakeImageText(g_slot0_text, raw);
  sys_StrlCpy(g_alt_text, kMissing, sizeof g_alt_text);
  if (!g_slot0_marked) {
    sys_FlashReadOrDie(kAltRegion, 0, kAltOffset, sizeof raw, raw);
    TakeImageText(g_alt_text, raw);
  }
  g_bank = g_ctrl_bank != 0 ? g_ctrl_bank : BankStrap() ? 2 : 1;
}

void sys_ImageInfoRead() {
  EnsureDefaults();
  uint8_t b[SYS_IMAGE_INFO_SIZE];
  sys_SpiFlashRead(BankStrap() ? SYS_IMAGE_INFO_ADDR_BANK2 : SYS_IMAGE_INFO_ADDR, b, sizeof b);
  if (sys_GetBe32(b) != kInfoMagic0 || sys_GetBe32(b + 4) != kInfoMagic1 || (sys_GetBe32(b + 8) >> 16) != kInfoVersionTag) return;
  if (std::memchr(b + kDeliverableAt, '\0', kDeliverableSize) == nullptr) return;
  // The deliverable's 34 bytes overlap the version text at byte 20, so the
  // version is taken from there on its own, bounded by the block's end.
  char version[SYS_IMAGE_INFO_SIZE - kVersionAt + 1];
  std::memcpy(version, b + kVersionAt, sizeof version - 1);
  version[sizeof version - 1] = '\0';
  sys_IdentitySet(reinterpret_cast<const char*>(b + kDeliverableAt), version);
}

uint32_t sys_ImageSlotSize() { return kSlotSize; }

uint32_t sys_ImageSlotOffset(uint32_t slot) {
  if (slot >= 3) SYS_FATAL(slot, 0);
  return kSlotOffsets[slot];
}

uint32_t sys_ImageBank() { return g_bank; }

void sys_ImageSlotSelect(uint32_t slot) {
  if (!g_ctrl_present) return;
  CtrlCommand(0x84000000u | ((sys_ImageSlotOffset(slot) >> 2) & 0x1BFFFFFF));
  CtrlCommand(0x81000001u);
  CtrlCommand(0x83000000u);
  CtrlCommand(0x86000001u);
  for (uint32_t i = 0; i < kSelectSettle; i++) hal_CpuRelax();
  hal_Write32(kCfgControl, 0);
}

int sys_ImageSlot0Marked() { return g_slot0_marked ? 1 : 0; }

const char* sys_ImageSlot0Text() {
  EnsureDefaults();
  return g_slot0_text;
}

const char* sys_ImageAltText() {
  EnsureDefaults();
  return g_alt_text;
}

