/*
 * Runs one Set of name and IP configuration on a handler fed from the fuzz input, then checks how
 * it ended: with a verdict listed in kVerdicts, or with the error that the input is used up.
 */
#include <algorithm>
#include <array>
#include <string_view>

#include "bodies.h"
#include "input_channel.h"
#include "require.h"
#include "set_target.h"

namespace duduvavi::fuzz {
namespace {

// Compared as whole strings, so a reworded or added verdict of the Set has to be entered here too.
constexpr std::array<std::string_view, 5> kVerdicts = {
    "Set successful",
    "Failed to set name of the station",
    "Failed to set IP configuration",
    "Incomplete response received",
    // Only when the window closes before the frames run out, on a very slow run.
    "No response received",
};

}  // namespace

void set_answer_walk(std::span<const std::uint8_t> input) {
    auto handler = handler_on_input(input);
    auto verdict = handler.set_name_and_ip_configuration(kDeviceMac, "plc-1", "192.168.0.10",
                                                         "255.255.255.0", "192.168.0.1");
    if (!verdict) {
        // Running out of input is the one error accepted here.
        require(verdict.error().message == kInputUsedUp, "no frame ends the Set");
        return;
    }
    require(std::ranges::find(kVerdicts, verdict.value()) != kVerdicts.end(),
            "the verdict is one of the Set's texts");
}

}  // namespace duduvavi::fuzz
