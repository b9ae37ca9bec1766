/*
 * Turns the block error of a Set answer into its text by using the code as the table index.
 */
#include <array>

#include "dcp.h"

namespace duduvavi {

std::string set_result_text(std::uint8_t block_error) {
    static constexpr std::array<const char*, 7> kTexts = {
        "Code 00: Set successful",
        "Code 01: Option unsupported",
        "Code 02: Suboption unsupported or no DataSet available",
        "Code 03: Suboption not set",
        "Code 04: Resource Error",
        "Code 05: SET not possible by local reasons",
        "Code 06: In operation, SET not possible",
    };
    // The seven entries cover codes 0 to 6; 7 is the first code to give "unknown".
    if (block_error < kTexts.size()) {
        return kTexts[block_error];
    }
    return "unknown";
}

}  // namespace duduvavi
