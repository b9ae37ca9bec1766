#pragma once

namespace qlr {

// Readies this process to serve the window: it ends with the window, and reads nothing from the
// environment it was started in. Call it in main before anything else runs.
void prepare_serve_process();

}  // namespace qlr
