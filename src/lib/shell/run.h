#pragma once

namespace qlr {

// Starts the application and runs it until its window is closed; then ends the process (status
// 0, or 101 when it could not start).
[[noreturn]] void run();

}  // namespace qlr
