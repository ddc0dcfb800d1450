#include "pers/pers_dsp_service.h"

#include "platform/hal/hal.h"

void pers_DspService8Start() { PLACEHOLDER("pers_DspService8Start"); }
