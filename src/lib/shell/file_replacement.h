#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qlr {

// The name of the temporary file written beside `base`: ".<base>.XXXXXX", the base cut short
// (on a whole UTF-8 character) so that the name still fits in one directory entry.
std::string temporary_name_pattern(std::string_view base);

// Copies everything readable from `source` into the file `target` names, atomically: a temporary
// file beside it (mkstemp's, kept open), written and flushed through that descriptor, given the mode
// of the file it replaces, checked to be still the file at its name, renamed over the target, and
// the folder flushed. Nothing is opened or written by name, so a link put in the way is replaced,
// never followed. Gives the reason for a failure, which leaves nothing of its own behind.
[[nodiscard]] std::optional<std::string> replace_file(const std::string& target, int source);

}  // namespace qlr
