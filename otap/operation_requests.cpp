#include "otap/operation_requests.h"

#include <cstring>

#include "core/msg.h"
#include "core/node_id.h"
#include "core/post_value.h"
#include "core/task.h"
#include "otap/otap_test_hooks.h"
#include "otap/udp_bearer.h"
#include "platform/hal/hal.h"

namespace {

uint8_t g_permission;  // FS_CLIENT

void SetPermission(void* args) {
  otap_BearerListInit();
  g_permission = sys_ValueOf<uint8_t>(args);
}

void Head(uint8_t* m, uint16_t size, uint16_t id) {
  const TaskMessage head = {size, id, MSG_KIND_PLAIN};
  std::memcpy(m, &head, sizeof head);
  const uint8_t node = sys_LocalNodeId();
  const MessageAddress address = {node, 2, node, 2};
  std::memcpy(m + sizeof head, &address, sizeof address);
}

}  // namespace

void otap_SetOperationPermission(uint8_t value) { sys_PostValue(TASK_FS_CLIENT, SetPermission, value); }

uint8_t otap_OperationPermission() { return g_permission; }

bool otap_RequestOperation(bool, bool, uint32_t) {
  PLACEHOLDER("otap_RequestOperation");
  return false;
}

void otap_SendStatusToPers(bool) {
  PLACEHOLDER("otap_SendStatusToPers");
  otap_SendStatusMessage(0, 0, 0);
}

void otap_SendStatusMessage(uint8_t ready, uint8_t start_allowed, uint8_t rollback_possible) {
  alignas(8) uint8_t m[OTAP_MSG_STATUS_SIZE] = {};
  Head(m, sizeof m, OTAP_MSG_STATUS);
  m[12] = ready;
  m[13] = start_allowed;
  m[14] = rollback_possible;
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
}

void otap_SendUpdateNotice(const OtapUpdateNotice& notice) {
  alignas(8) uint8_t m[OTAP_MSG_UPDATE_NOTICE_SIZE] = {};
  Head(m, sizeof m, OTAP_MSG_UPDATE_NOTICE);
  std::memcpy(m + 12, &notice.operation, 4);
  m[16] = notice.forced;
  std::memcpy(m + 20, &notice.progress, 4);
  std::memcpy(m + 24, &notice.status, 4);
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
}

void otap_OperationsTestPowerUp() { g_permission = 0; }
