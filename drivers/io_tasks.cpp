#include "drivers/io_tasks.h"

#include "drivers/bt_serial_pipe.h"
#include "drivers/framed_link.h"
#include "drivers/serial_device.h"
#include "drivers/upcalls.h"
#include "platform/hal/hal.h"

void io_IoEarlyInit() { PLACEHOLDER("io_IoEarlyInit"); }

// Until the IO_HI start exists it runs only the serial start-up that the
// later tasks need, and the framed link's start after the DSP's.
void io_IoHiTaskStart() {
  PLACEHOLDER("io_IoHiTaskStart");
  io_BtSerialClearSink();
  io_SerialInit();
  dsp_StartSequence();
  io_FramedLinkStart();
}

void io_IoHiMessage(TaskMessage*) { PLACEHOLDER("io_IoHiMessage"); }
void io_HalTaskStart() { PLACEHOLDER("io_HalTaskStart"); }
void io_HalMessage(TaskMessage*) { PLACEHOLDER("io_HalMessage"); }
