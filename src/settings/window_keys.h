// Settings keys made of names the server sends (channel and nick names),
// for the window placements kept per channel.
#pragma once

#include <string>
#include <string_view>

// The name with ASCII letters folded to lower case (names that differ only
// so share a placement) and every byte a settings key cannot safely hold
// percent-encoded with upper-case hex: "/" and "\" (they would open a
// settings group), "%" itself, space, "=", ";", control and 8-bit bytes.
// Distinct names (ignoring ASCII case) give distinct keys.
std::string WindowPlacementKey(std::string_view name);
