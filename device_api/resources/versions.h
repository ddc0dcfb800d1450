// System versions resource "system/v0/versions" (GET; not observable). The
// answer is pb_SystemVersions with exactly one pb_ComponentVersions entry:
// the platform texts of the boot information entry of this platform variant
// (tags 2 and 5, absent without such an entry), the running image's version
// text (31 bytes at the image slot of the boot bank + slot size - 246 in the
// serial flash), the text at byte 10 of flash region 8 (31 bytes), the radio
// serial number ("%lu"), the versions of database instances 1, 0 and 3 as
// their low four digits, and the name of instance 1 (at most 100
// characters). Bytes from 0x80 up are sent as '_'.
//
// Every source is read once per request into this module's buffers before
// the sizing pass; both encoding passes write those buffers, so a source
// that changes meanwhile (the DATABASE task renaming an instance) cannot
// make the second pass outgrow the block the first one sized. The boot
// texts carry no guaranteed terminator: at most 32 bytes are copied and
// terminated here. PERS task only.
#pragma once

#include <cstdint>

#include <pb.h>

#include "device_api/coap/coap_resource.h"

constexpr char API_VERSIONS_PATH[] = "system/v0/versions";
constexpr uint32_t API_VERSIONS_IMAGE_TRAILER = 246;  // the image text's distance back from the slot's end
constexpr uint32_t API_VERSIONS_FLASH_REGION = 8;
constexpr uint32_t API_VERSIONS_FLASH_OFFSET = 10;
constexpr uint32_t API_VERSIONS_TEXT_BYTES = 31;      // the image and flash texts
constexpr uint32_t API_VERSIONS_BOOT_TEXT_BYTES = 32;  // a boot information text at most
constexpr uint32_t API_VERSIONS_NAME_BYTES = 100;      // instance 1's name at most

enum : long {
  API_VERSIONS_LINE_INVALID = 1331,
  API_VERSIONS_LINE_SIZING = 1332,
  API_VERSIONS_LINE_ENCODING = 1333,
  API_VERSIONS_LINE_PAYLOAD = 1334,
};

enum : uint32_t {
  API_VERSIONS_FATAL_REGISTERED = 15415,  // a second registration (0), or the resource not made (1)
  API_VERSIONS_FATAL_ENTRY = 15416,       // a handler before the service or registration, or not GET (code)
  API_VERSIONS_FATAL_FLASH = 15417,       // flash region 8 could not be read (0, 0)
  API_VERSIONS_FATAL_ENTRY_WRITE = 15418, // the entry's tag (1) or sub-message (2) could not be written
};

void api_RegisterVersions();
int HandleVersion(const CoapMessage* request, CoapMessage* response);
int GetVersion(const CoapMessage* request, CoapMessage* response);
// nanopb call-back of pb_SystemVersions.component: the one entry from the
// texts the request read.
bool api_EncodeVersionEntries(pb_ostream_t* stream, const pb_field_t* field, void* const* arg);

// ---- Test support ----------------------------------------------------------------------

// A stand-in for db_GetInstanceName; null restores it.
void api_VersionsTestNameReader(uint16_t (*reader)(uint8_t index, uint16_t size, char* buffer));
void api_VersionsTestReset();
