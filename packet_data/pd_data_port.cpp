#include "packet_data/pd_data_port.h"

#include "platform/hal/hal.h"

void pd_DataPortStart() { PLACEHOLDER("pd_DataPortStart"); }
