#include "pers/pers_task.h"

#include "core/console_reply.h"
#include "drivers/serial_port_manager.h"
#include "drivers/socket_device.h"
#include "platform/hal/hal.h"
#include "radio_hw/event_listeners.h"
#include "storage/codeplug_db.h"
#include "test_console/console_transport.h"

// Until the task's start-up codeplug check exists: the check passes once
// every instance validated at start. The serial ports start here, after the
// IO_HI start has brought up the serial driver, then the radio event
// listener list.
void pers_TaskStart() {
  if (db_AreAllInstancesOpen()) db_MarkValidated();
  io_SocketRegistryStart();
  io_PortManagerInit();
  path_EventListenersInit();
  PLACEHOLDER("pers_TaskStart");
}

void pers_TaskMessage(TaskMessage* m) {
  if (m->id == CCTM_MSG_REPLY) {
    cctm_ReplyReceive(m);
    return;
  }
  PLACEHOLDER("pers_TaskMessage");
}

// Messages other than deferred calls have no meaning on this task: dropped.
void pers_IgnoreMessage(TaskMessage*) {}
