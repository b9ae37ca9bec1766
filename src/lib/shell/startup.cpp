/*
 * Builds the context, hands it to the shell and turns each way of failing into one line on
 * standard error and the same exit status.
 */
#include "startup.h"

#include <cstdio>
#include <cstring>
#include <variant>

#include "context_thread.h"
#include "window_commands.h"

namespace qlr {

int run_application(const ContextBuilder& builder, const ShellOptions& options) {
    ContextOutcome outcome = build_context_on_large_stack(builder);
    if (const auto* refused = std::get_if<ContextThreadNotStarted>(&outcome)) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n",
                     std::strerror(refused->error));
        return startup_failure_status;
    }
    if (const auto* failed = std::get_if<ContextBuilderFailed>(&outcome)) {
        std::fprintf(stderr, "the generated context failed during creation: %s\n",
                     failed->reason.c_str());
        return startup_failure_status;
    }
    // Both failure types are ruled out above, so std::get finds the AppContext. The handler is
    // owned here and outlives run_shell, which only borrows it.
    auto handler = make_window_command_handler();
    if (auto error = run_shell(std::get<AppContext>(outcome), *handler, options)) {
        std::fprintf(stderr, "an error occurred while running the application: %s\n",
                     error->c_str());
        return startup_failure_status;
    }
    return 0;
}

}  // namespace qlr
