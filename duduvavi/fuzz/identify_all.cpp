#include "bodies.h"
#include "input_channel.h"
#include "require.h"

namespace duduvavi::fuzz {

void identify_all(std::span<const std::uint8_t> input) {
    auto frames = split_frames(input).size();
    auto handler = handler_on_input(input);
    auto devices = handler.identify_all();
    if (devices) {
        // Only when the window closed before the frames ran out, on a very slow run.
        require(devices.value().size() <= frames, "at most one device per frame");
        return;
    }
    require(devices.error().message == kInputUsedUp, "no frame ends discovery");
}

}  // namespace duduvavi::fuzz
