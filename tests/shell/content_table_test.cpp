/*
 * Checks the compiled content table against the web build's output folder, and decompression
 * against a few bytes of Brotli data. The first test walks the folder and compares path, type and
 * bytes of every regular file. The others cover the fallback to the page, damaged data and a table
 * that lacks the page.
 */
#include "content_table.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "content_file.h"

namespace qlr {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the web view needs for each kind of file the web build makes.
std::string expected_mime(const fs::path& file) {
    static const std::map<std::string, std::string> by_extension = {
        {".html", "text/html"},    {".js", "text/javascript"}, {".css", "text/css"},
        {".svg", "image/svg+xml"}, {".png", "image/png"},      {".ttf", "font/ttf"},
        {".woff2", "font/woff2"},
    };
    // An unknown extension gives a text that is no MIME type, so a new kind of file fails the
    // comparison until it is listed above.
    auto found = by_extension.find(file.extension().string());
    return found == by_extension.end() ? "unexpected file type" : found->second;
}

TEST(CompiledContent, ServesEveryBuiltFileWithItsBytesAndType) {
    const ContentTable table(compiled_content_files());
    const fs::path dist = QLR_WEB_DIST;
    std::size_t built = 0;
    for (const auto& item : fs::recursive_directory_iterator(dist)) {
        if (!item.is_regular_file()) {
            continue;
        }
        ++built;
        // Turns a file such as assets/app.js below the build folder into the table's form,
        // "/assets/app.js".
        const std::string path = "/" + item.path().lexically_relative(dist).generic_string();
        SCOPED_TRACE(path);
        const ContentFile& file = table.resolve(path);
        // The path is compared too because resolve answers an unknown path with the page instead
        // of failing.
        EXPECT_EQ(file.path, path);
        EXPECT_EQ(file.mime, expected_mime(item.path()));
        EXPECT_EQ(decompress(file), read_file(item.path()));
    }
    // Every built file was found above, so equal counts show that the table holds nothing extra.
    EXPECT_EQ(table.files().size(), built);
    EXPECT_GE(built, 6u);  // page, script, style sheet, two fonts, logo
}

TEST(CompiledContent, PathsNotInTheTableGetThePage) {
    const ContentTable table(compiled_content_files());
    // Lookup is by exact path: another letter case, a trailing slash or a "./" is not normalised
    // and gets the page.
    for (const char* path : {"/", "", "/missing.js", "/assets", "/assets/", "/INDEX.HTML",
                             "/index.html/", "/./index.html", "/devices/42"}) {
        EXPECT_EQ(table.resolve(path).path, "/index.html") << path;
    }
}

// "hello" compressed with Brotli, and variations of it.
constexpr std::array<std::uint8_t, 9> hello = {0x0b, 0x02, 0x80, 0x68, 0x65,
                                               0x6c, 0x6c, 0x6f, 0x03};

TEST(ContentTable, DecompressesOnlyDataOfTheRecordedSize) {
    const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(decompress({"/a", "text/plain", 5, hello}), text);

    // The data unpacks to 5 bytes, so recorded sizes of 4 and 6 are both wrong. The third entry
    // has the right size but only 6 of the 9 compressed bytes, and the last has none.
    const std::array<ContentFile, 4> damaged = {{
        {"/short", "text/plain", 4, hello},
        {"/long", "text/plain", 6, hello},
        {"/truncated", "text/plain", 5, std::span(hello).first(6)},
        {"/empty", "text/plain", 5, {}},
    }};
    for (const auto& file : damaged) {
        EXPECT_EQ(decompress(file), std::nullopt) << file.path;
    }
}

TEST(ContentTable, NeedsThePage) {
    // Without "/index.html" there would be nothing to answer unknown paths with, so the
    // constructor throws.
    const std::array<ContentFile, 1> files = {{{"/app.js", "text/javascript", 5, hello}}};
    EXPECT_THROW(ContentTable{files}, std::invalid_argument);
}

}  // namespace
}  // namespace qlr
