// The Bluetooth controllers' start-up images, kept as the firmware's data:
// the BCM4329's firmware patch (17,514 bytes, 100 HCI command records of u16
// opcode little-endian, u8 parameter length and the parameters: 99 with
// opcode 0xFC4C, the last with 0xFC4E) and the CC2564's initialisation script
// (8,931 bytes, 48 records of u8 packet type 1, u16 opcode, u8 length and the
// parameters). The contents are synthetic stand-ins with those record
// formats, not the chip vendors' data; the test kit's generator
// (platform/testkit/bt_vendor_gen.h) makes them and a test compares.
#pragma once

#include <cstdint>

constexpr uint32_t BT_PATCH_IMAGE_SIZE = 17514;
constexpr uint32_t BT_SCRIPT_IMAGE_SIZE = 8931;

extern const uint8_t bt_PatchImage[BT_PATCH_IMAGE_SIZE];
extern const uint8_t bt_ScriptImage[BT_SCRIPT_IMAGE_SIZE];
