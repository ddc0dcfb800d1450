// Test-only view of the home content: a tap that sees the engine's calls
// of the home state ("name args" as the engine's callers make them).
#pragma once

#include <string>

#include "ui/home/home_content.h"

using HomeTapFn = void (*)(const std::string& call);
void ui_HomeTapSet(HomeTapFn fn);
