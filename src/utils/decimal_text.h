#pragma once
// Numbers as the program writes them into files, JSON, manifests and logs:
// always with a point. printf's "%f" and std::to_string take the decimal
// sign from the process's locale, which the window takes from the desktop.
#include <string>

namespace kestrova {

// `value` with exactly `decimals` digits after the point, rounded as printf
// rounds ("%.*f" in the C locale): 2.25 with 1 decimal is "2.2", 1536 / 1024.0 "1.5".
std::string decimal_text(double value, int decimals);

}  // namespace kestrova
