// The LCD model's glass as text: 64 rows of "|" + 128 characters + "|",
// '#' black and '.' white, row 0 first (all white while the display is off),
// the picture the simulator's `display` command prints.
#pragma once

#include <string>
#include <vector>

namespace tk {

std::vector<std::string> DisplayRows();

}  // namespace tk
