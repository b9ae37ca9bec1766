#pragma once

// The values of the two Set blocks, made from the texts a user typed. Nothing when a text is
// not acceptable, in which case nothing may be sent.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace duduvavi {

// BlockQualifier, then the name without leading NULs and surrounding white space, lower-cased.
// Nothing unless that name is a lower-case letter followed by letters, digits, '-' and '.'.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> name_of_station_value(std::string_view name);

// BlockQualifier, then four bytes each of address, mask and gateway. Nothing unless each is
// four dot-separated decimal numbers of one to three digits, none above 255.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> ip_parameter_value(std::string_view ip,
                                                                          std::string_view netmask,
                                                                          std::string_view gateway);

}  // namespace duduvavi
