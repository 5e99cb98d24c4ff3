#pragma once
#include <string>

namespace config {

// The built-in default of a configuration key, compared byte for byte (case
// matters); empty for a key without one.
std::string builtInDefault(const std::string& key);

}  // namespace config
