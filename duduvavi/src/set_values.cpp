/*
 * Checks the texts of a Set and turns them into block values that start with the qualifier bytes.
 * The character tests compare plain ASCII ranges, so the locale has no influence. A value grows
 * text by text and is dropped whole as soon as one text fails.
 */
#include "set_values.h"

#include <algorithm>

#include "protocol.h"
#include "unicode_text.h"
#include "utils.h"

namespace duduvavi {
namespace {

bool is_lower(char c) {
    return c >= 'a' && c <= 'z';
}
bool is_upper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Only the first letter has to be lower case: "plant-A" passes and "Plant-a" does not. The empty
// test must come first, since front() needs a character.
bool is_station_name(std::string_view name) {
    return !name.empty() && is_lower(name.front()) &&
           std::all_of(name.begin() + 1, name.end(), [](char c) {
               return is_lower(c) || is_upper(c) || is_digit(c) || c == '-' || c == '.';
           });
}

bool is_ipv4_number(std::string_view part) {
    // Three digits at most also keep the sum below 1000. Leading zeros are accepted, so "007"
    // counts as 7.
    if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), is_digit)) {
        return false;
    }
    int value = 0;
    for (char c : part) {
        value = value * 10 + (c - '0');
    }
    return value <= 255;
}

bool is_ipv4_text(std::string_view text) {
    for (int part = 0; part < 4; ++part) {
        // The first three parts end at a dot and the fourth takes all the rest, so "1.2.3.4.5"
        // fails on "4.5".
        auto end = part < 3 ? text.find('.') : text.size();
        if (end == std::string_view::npos || !is_ipv4_number(text.substr(0, end))) {
            return false;
        }
        text.remove_prefix(part < 3 ? end + 1 : end);
    }
    return true;
}

std::vector<std::uint8_t> with_qualifier() {
    return {protocol::kBlockQualifierPermanent.begin(), protocol::kBlockQualifierPermanent.end()};
}

}  // namespace

std::optional<std::vector<std::uint8_t>> name_of_station_value(std::string_view name) {
    // For a name that is empty or all NULs the search gives npos; the minimum turns that into the
    // full size, leaving an empty name that is refused below.
    name.remove_prefix(std::min(name.find_first_not_of('\0'), name.size()));
    name = trim_white_space(name);
    if (!is_station_name(name)) {
        return std::nullopt;
    }
    auto value = with_qualifier();
    for (char c : name) {
        value.push_back(static_cast<std::uint8_t>(is_upper(c) ? c - 'A' + 'a' : c));
    }
    return value;
}

std::optional<std::vector<std::uint8_t>> ip_parameter_value(std::string_view ip,
                                                            std::string_view netmask,
                                                            std::string_view gateway) {
    auto value = with_qualifier();
    for (auto text : {ip, netmask, gateway}) {
        if (!is_ipv4_text(text)) {
            return std::nullopt;
        }
        auto address = dotted_decimal_tobytes(text);
        if (!address) {
            return std::nullopt;
        }
        value.insert(value.end(), address->begin(), address->end());
    }
    return value;
}

}  // namespace duduvavi
