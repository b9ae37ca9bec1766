#include "navigation_policy.h"

#include <gtest/gtest.h>

#include <utility>

namespace qlr {
namespace {

struct Case {
    const char* uri;
    bool clicked;
    NavigationVerdict verdict;
};

constexpr Origin own{"app", "localhost"};

TEST(NavigationPolicy, KeepsFramesOnTheOwnOriginAndHandsClickedLinksToTheSystem) {
    using enum NavigationVerdict;
    const Case cases[] = {
        {"app://localhost/index.html", false, allow},
        {"app://localhost", false, allow},
        {"app://localhost?page=2", false, allow},
        {"app://localhost#top", false, allow},
        {"APP://LocalHost/index.html", true, allow},
        {"app://localhost.example.com/", false, refuse},
        {"app://localhost:8080/", false, refuse},
        {"app://user@localhost/", false, refuse},
        {"app://other/index.html", false, refuse},
        {"app:localhost/index.html", false, refuse},
        {"app:///index.html", false, refuse},
        {"https://example.com/", true, open_externally},
        {"HTTP://example.com/", true, open_externally},
        {"mailto:someone@example.com", true, open_externally},
        {"tel:+49301234567", true, open_externally},
        {"https://example.com/", false, refuse},
        {"mailto:someone@example.com", false, refuse},
        {"javascript:alert(1)", true, refuse},
        {"file:///etc/passwd", true, refuse},
        {"data:text/html,<p>x</p>", true, refuse},
        {"about:blank", true, refuse},
        {"ftp://example.com/", true, refuse},
        {"https-evil://example.com/", true, refuse},
        {"//example.com/", true, refuse},
        {"1http://example.com/", true, refuse},
        {"", true, refuse},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(judge_navigation(c.uri, own, c.clicked), c.verdict)
            << c.uri << (c.clicked ? " (clicked)" : "");
    }
}

TEST(NavigationPolicy, TakesOnlyLinksToThePagesOwnBlobAndDataUrlsAsDownloads) {
    const std::pair<const char*, bool> cases[] = {
        {"blob:app://localhost/4f0c6a52-0a4e-4b6b-9d3e-1d2f3a4b5c6d", true},
        {"BLOB:APP://LOCALHOST/4f0c6a52", true},
        {"data:text/csv;charset=utf-8,a%2Cb", true},
        {"DATA:application/json;base64,W10=", true},
        {"blob:app://other/4f0c6a52", false},
        {"blob:app://localhost.example.com/4f0c6a52", false},
        {"blob:app://localhost:1420/4f0c6a52", false},
        {"blob:https://example.com/4f0c6a52", false},
        {"blob:null/4f0c6a52", false},
        {"blob:", false},
        {"blob:blob:app://localhost/4f0c6a52", false},
        {"app://localhost/index.html", false},
        {"https://example.com/list.csv", false},
        {"file:///tmp/list.csv", false},
        {"xdata:text/csv,a", false},
        {"", false},
    };
    for (const auto& [uri, download] : cases) {
        EXPECT_EQ(is_page_file_url(uri, own), download) << uri;
        EXPECT_EQ(is_page_download(uri, own, true), download) << uri << " (link)";
        // A script that sets the location is not a download link: such a URL is refused as
        // any other navigation away from the page.
        EXPECT_FALSE(is_page_download(uri, own, false)) << uri;
    }
}

}  // namespace
}  // namespace qlr
