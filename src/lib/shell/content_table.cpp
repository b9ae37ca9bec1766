/*
 * Finds a request path by a linear scan and unpacks the Brotli data of a file. The constructor
 * looks the fallback page up once, so resolve() has a file to return for every path.
 */
#include "content_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <stdexcept>

namespace qlr {
namespace {

const ContentFile* find(std::span<const ContentFile> files, std::string_view path) {
    auto found = std::find_if(files.begin(), files.end(),
                              [path](const ContentFile& file) { return file.path == path; });
    return found == files.end() ? nullptr : &*found;
}

}  // namespace

// page_ points into the array behind `files`, which must outlive the table.
ContentTable::ContentTable(std::span<const ContentFile> files)
    : files_(files), page_(find(files, fallback_path)) {
    if (page_ == nullptr) {
        throw std::invalid_argument("the content table has no /index.html");
    }
}

const ContentFile& ContentTable::resolve(std::string_view path) const {
    const ContentFile* file = find(files_, path);
    return file != nullptr ? *file : *page_;
}

std::optional<std::vector<std::uint8_t>> decompress(const ContentFile& file) {
    // The buffer has exactly the recorded size: longer data fails to decode, and shorter data is
    // caught by comparing `decoded`.
    std::vector<std::uint8_t> bytes(file.size);
    std::size_t decoded = bytes.size();
    auto result =
        BrotliDecoderDecompress(file.brotli.size(), file.brotli.data(), &decoded, bytes.data());
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != file.size) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace qlr
