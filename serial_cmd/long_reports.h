// Call, message and text reports of the serial command protocol: the long
// reports the translator hands over. Not built yet: stand-ins with their
// final names.
#pragma once

#include "core/msg.h"
#include "serial_cmd/scp_session.h"

void scp_TextReport(ScpSession* session, const TaskMessage* m);        // 0x1C20
void scp_StatusTextReport(ScpSession* session, const TaskMessage* m);  // 0x1C42, 0x2C4F
void scp_CallReport(ScpSession* session, const TaskMessage* m);        // 0x2C49
void scp_TextDeliveryStart(ScpSession* session, const TaskMessage* m); // 0x2C39, 0x2C41
// A not-ready report clears the one-shot mark of report 48.
void scp_LongReportsActivationReset();
