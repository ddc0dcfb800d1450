// The serial data port's session machines. Not built yet.
#pragma once

void pd_DataPortStart();  // the last step of the CP start-up
