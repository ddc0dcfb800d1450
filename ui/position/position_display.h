// Position display (not built yet, marked PLACEHOLDER): the text of the
// current position page, empty meanwhile.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

void ui_PosPageText(char* out, uint32_t size);
