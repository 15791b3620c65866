#pragma once

#include <string_view>

namespace platform {

enum class ComparisonResult { OrderedAscending = -1, OrderedSame = 0, OrderedDescending = 1 };

// Numeric text comparison of `receiver` against `other`: runs of decimal digits
// at the same place compare by value (any length; leading zeros do not count),
// other characters by their code, case-sensitively; a text that is the
// beginning of the other is the smaller. "1.10" > "1.9", "1.0" < "1.0.1".
ComparisonResult compareNumeric(std::string_view receiver, std::string_view other);

} // namespace platform
