#include "device_api/resources/notifications.h"

#include "device_api/api_service.h"
#include "platform/hal/hal.h"

void api_RegisterNotifications() {
  PLACEHOLDER("api_RegisterNotifications");
  api_ModuleTap("api_RegisterNotifications");
}

void api_NotificationPersHook(TaskMessage*) {
  PLACEHOLDER("api_NotificationPersHook");
  api_ModuleTap("api_NotificationPersHook");
}
