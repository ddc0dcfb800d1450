// Shared supply switch.
#pragma once

void io_SupplyStart();
