#include "device_api/resources/versions.h"

#include <pb_encode.h>

#include <cstdio>
#include <cstring>

#include "core/fatal.h"
#include "core/flash_regions.h"
#include "core/identity.h"
#include "core/serial_flash.h"
#include "core/text.h"
#include "core/upcalls.h"
#include "cp/core/boot_identity.h"
#include "device_api.pb.h"
#include "device_api/api_response.h"
#include "device_api/api_service.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint8_t kInstanceMain = 1;
constexpr uint8_t kInstances[3] = {1, 0, 3};

// The texts of one answer, read once per request.
struct VersionTexts {
  char serial[11];
  char versions[3][5];
  char name[API_VERSIONS_NAME_BYTES + 1];
  char image[API_VERSIONS_TEXT_BYTES + 1];
  char flash[API_VERSIONS_TEXT_BYTES + 1];
  char platform[API_VERSIONS_BOOT_TEXT_BYTES + 1];
  char platform2[API_VERSIONS_BOOT_TEXT_BYTES + 1];
  bool has_platform;
  bool has_platform2;
};

CoapResource* g_versions;
VersionTexts g_texts;
uint16_t (*g_name_reader)(uint8_t, uint16_t, char*) = db_GetInstanceName;

void VersionsEntryChecks() {
  if (!api_IsServerUp() || g_versions == nullptr) SYS_FATAL(API_VERSIONS_FATAL_ENTRY, 0);
}

// A boot information text, at most 32 bytes, terminated here.
bool CopyBootText(const char* text, char* out) {
  if (text == nullptr) return false;
  std::memcpy(out, text, strnlen(text, API_VERSIONS_BOOT_TEXT_BYTES));
  out[strnlen(text, API_VERSIONS_BOOT_TEXT_BYTES)] = '\0';
  return true;
}

void ReadSources(VersionTexts* t) {
  *t = {};
  std::snprintf(t->serial, sizeof t->serial, "%lu", static_cast<unsigned long>(db_GetRadioSerialNumber()));
  for (uint32_t i = 0; i < 3; ++i) sys_FormatDecimalN(db_GetInstanceVersion(kInstances[i]), 4, t->versions[i]);
  g_name_reader(kInstanceMain, sizeof t->name, t->name);
  t->name[API_VERSIONS_NAME_BYTES] = '\0';
  const uint32_t bank = sys_ImageBank();
  sys_SpiFlashRead(sys_ImageSlotOffset(bank) + sys_ImageSlotSize() - API_VERSIONS_IMAGE_TRAILER, t->image,
                   API_VERSIONS_TEXT_BYTES);
  const uint32_t shift = sys_FlashRegionBlockShift(API_VERSIONS_FLASH_REGION);
  const int read = sys_FlashRead(API_VERSIONS_FLASH_REGION, API_VERSIONS_FLASH_OFFSET >> shift,
                                 API_VERSIONS_FLASH_OFFSET & ((1u << shift) - 1), API_VERSIONS_TEXT_BYTES, t->flash);
  if (read == 0) SYS_FATAL(API_VERSIONS_FATAL_FLASH, 0);
  const auto variant = static_cast<uint8_t>(io_GetPlatformVariant());
  t->has_platform = CopyBootText(sys_BootInfoEntryGet(variant), t->platform);
  t->has_platform2 = CopyBootText(cp_BootInfoEntryFind(variant), t->platform2);
}

}  // namespace

void api_RegisterVersions() {
  api_ModuleNotice("api_RegisterVersions");
  if (g_versions != nullptr) SYS_FATAL(API_VERSIONS_FATAL_REGISTERED, 0);
  g_versions = coap_CreateResource(API_VERSIONS_PATH, "", {API_CONTENT_FORMAT_OCTETS, COAP_ALLOW_GET, 0},
                                   HandleVersion, nullptr, 0);
  if (g_versions == nullptr) SYS_FATAL(API_VERSIONS_FATAL_REGISTERED, 1);
}

int HandleVersion(const CoapMessage* request, CoapMessage* response) {
  VersionsEntryChecks();
  if (request->code != COAP_CODE_GET) SYS_FATAL(API_VERSIONS_FATAL_ENTRY, request->code);
  return GetVersion(request, response);
}

int GetVersion(const CoapMessage* request, CoapMessage* response) {
  constexpr char kFunction[] = "GetVersion";
  if (cp_BootInfoValid() == 0) {
    api_SetResponseCode(response, COAP_CODE_SERVICE_UNAVAILABLE, "Device information incomplete", kFunction,
                        API_VERSIONS_LINE_INVALID);
    return COAP_HANDLER_FAILED;
  }
  ReadSources(&g_texts);
  pb_SystemVersions message = pb_SystemVersions_init_zero;
  message.component.funcs.encode = api_EncodeVersionEntries;
  return api_AnswerMessage(request, response, &pb_SystemVersions_msg, &message, "pb_SystemVersions", kFunction,
                           API_VERSIONS_LINE_SIZING, API_VERSIONS_LINE_ENCODING, API_VERSIONS_LINE_PAYLOAD);
}

bool api_EncodeVersionEntries(pb_ostream_t* stream, const pb_field_t* field, void* const*) {
  // api_EncodeStringCallback takes a pointer to a text pointer; null leaves
  // the field out.
  VersionTexts& t = g_texts;
  char* platform = t.has_platform ? t.platform : nullptr;
  char* image = t.image;
  char* platform2 = t.has_platform2 ? t.platform2 : nullptr;
  char* flash = t.flash;
  char* serial = t.serial;
  char* v1 = t.versions[0];
  char* v0 = t.versions[1];
  char* v3 = t.versions[2];
  char* name = t.name;
  pb_ComponentVersions entry = pb_ComponentVersions_init_zero;
  const struct {
    pb_callback_t* field;
    char** text;
  } fields[] = {{&entry.platform_text, &platform}, {&entry.image_version, &image},
                {&entry.platform_text2, &platform2}, {&entry.flash_version, &flash},
                {&entry.serial_number, &serial},    {&entry.database_version, &v1},
                {&entry.database_version0, &v0},    {&entry.database_version3, &v3},
                {&entry.database_name, &name}};
  for (const auto& f : fields) {
    f.field->funcs.encode = api_EncodeStringCallback;
    f.field->arg = f.text;
  }
  if (!pb_encode_tag_for_field(stream, field)) SYS_FATAL(API_VERSIONS_FATAL_ENTRY_WRITE, 1);
  if (!pb_encode_submessage(stream, &pb_ComponentVersions_msg, &entry)) SYS_FATAL(API_VERSIONS_FATAL_ENTRY_WRITE, 2);
  return true;
}

void api_VersionsTestNameReader(uint16_t (*reader)(uint8_t, uint16_t, char*)) {
  g_name_reader = reader != nullptr ? reader : db_GetInstanceName;
}

void api_VersionsTestReset() {
  g_versions = nullptr;
  api_VersionsTestNameReader(nullptr);
}
