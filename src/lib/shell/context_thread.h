#pragma once

#include <string>
#include <variant>

#include "app_context.h"

namespace qlr {

// The system refused to start the context thread; `error` is its errno value.
struct ContextThreadNotStarted {
    int error;
};

// The context builder failed on its thread.
struct ContextBuilderFailed {
    std::string reason;
};

using ContextOutcome = std::variant<AppContext, ContextThreadNotStarted, ContextBuilderFailed>;

inline constexpr std::size_t context_thread_stack_size = 8 * 1024 * 1024;

// Runs `builder` on a new thread with an 8 MiB stack and waits until that thread has ended.
ContextOutcome build_context_on_large_stack(const ContextBuilder& builder);

}  // namespace qlr
