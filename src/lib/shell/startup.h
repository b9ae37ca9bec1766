#pragma once

#include "app_context.h"
#include "shell.h"

namespace qlr {

inline constexpr int startup_failure_status = 101;

// The program's startup with the given context builder: builds the context on a thread with an
// 8 MiB stack, then runs the shell with the command handler until its window is closed.
// Gives the exit status: 0 after the window was closed, 101 after a startup failure (reported on
// the standard error stream).
int run_application(const ContextBuilder& builder, const ShellOptions& options);

}  // namespace qlr
