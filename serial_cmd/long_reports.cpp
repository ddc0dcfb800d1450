#include "serial_cmd/long_reports.h"

#include "platform/hal/hal.h"

void scp_TextReport(ScpSession*, const TaskMessage*) { PLACEHOLDER("scp_TextReport"); }
void scp_StatusTextReport(ScpSession*, const TaskMessage*) { PLACEHOLDER("scp_StatusTextReport"); }
void scp_CallReport(ScpSession*, const TaskMessage*) { PLACEHOLDER("scp_CallReport"); }
void scp_TextDeliveryStart(ScpSession*, const TaskMessage*) { PLACEHOLDER("scp_TextDeliveryStart"); }
void scp_LongReportsActivationReset() { PLACEHOLDER("scp_LongReportsActivationReset"); }
