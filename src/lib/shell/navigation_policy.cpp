/*
 * Judges an address by its text alone: whether the view may load it, hand it to the system or
 * download it. Each judgement starts from the scheme, and an address without a valid one passes no
 * test. The app's own origin is tried before the outside schemes, which count only after a user's
 * click.
 */
#include "navigation_policy.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace qlr {
namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    // Giving both ends compares the lengths too, so "http" does not match "https".
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// The scheme of an absolute URI (RFC 3986: a letter, then letters, digits, "+", "-", "."), or
// an empty view when `uri` has none.
std::string_view scheme_of(std::string_view uri) {
    auto colon = uri.find(':');
    if (colon == std::string_view::npos || colon == 0 ||
        !std::isalpha(static_cast<unsigned char>(uri[0]))) {
        return {};
    }
    std::string_view scheme = uri.substr(0, colon);
    bool valid = std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
    return valid ? scheme : std::string_view{};
}

bool is_own_origin(std::string_view uri, std::string_view scheme, const Origin& own) {
    if (!equal_ignoring_case(scheme, own.scheme)) {
        return false;
    }
    std::string_view rest = uri.substr(scheme.size() + 1);
    if (!rest.starts_with("//")) {
        return false;
    }
    rest.remove_prefix(2);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    return equal_ignoring_case(authority, own.host);
}

bool is_for_the_system(std::string_view scheme) {
    constexpr std::array<std::string_view, 4> opened{"http", "https", "mailto", "tel"};
    return std::any_of(opened.begin(), opened.end(),
                       [scheme](std::string_view s) { return equal_ignoring_case(s, scheme); });
}

}  // namespace

NavigationVerdict judge_navigation(std::string_view uri, const Origin& own_origin,
                                   bool user_clicked_link) {
    std::string_view scheme = scheme_of(uri);
    if (scheme.empty()) {
        return NavigationVerdict::refuse;
    }
    if (is_own_origin(uri, scheme, own_origin)) {
        return NavigationVerdict::allow;
    }
    if (user_clicked_link && is_for_the_system(scheme)) {
        return NavigationVerdict::open_externally;
    }
    return NavigationVerdict::refuse;
}

bool is_page_file_url(std::string_view uri, const Origin& own_origin) {
    std::string_view scheme = scheme_of(uri);
    // A data: address carries its content in itself, so there is no origin to compare.
    if (equal_ignoring_case(scheme, "data")) {
        return true;
    }
    if (!equal_ignoring_case(scheme, "blob")) {
        return false;
    }
    std::string_view inner = uri.substr(scheme.size() + 1);
    std::string_view inner_scheme = scheme_of(inner);
    return !inner_scheme.empty() && is_own_origin(inner, inner_scheme, own_origin);
}

bool is_page_download(std::string_view uri, const Origin& own_origin, bool link_followed) {
    return link_followed && is_page_file_url(uri, own_origin);
}

}  // namespace qlr
