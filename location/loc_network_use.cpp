#include "location/loc_network_use.h"

uint8_t loc_QueryChannelFlagA() { return 0; }
uint8_t loc_QueryChannelFlagB() { return 0; }
