#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "content_file.h"

namespace qlr {

// The page's files as the web view requests them.
class ContentTable {
  public:
    static constexpr std::string_view fallback_path = "/index.html";

    // Throws std::invalid_argument when `files` has no "/index.html".
    explicit ContentTable(std::span<const ContentFile> files);

    // The file at `path`, or the page itself for a path that is not in the table (the fall-back
    // of a single-page application).
    const ContentFile& resolve(std::string_view path) const;

    std::span<const ContentFile> files() const { return files_; }

  private:
    std::span<const ContentFile> files_;
    const ContentFile* page_;
};

// The file's bytes, or nothing when its stored data is not valid Brotli of the recorded size.
std::optional<std::vector<std::uint8_t>> decompress(const ContentFile& file);

}  // namespace qlr
