#pragma once

#include <ostream>
#include <span>
#include <string_view>

#include "command_handler.h"

namespace qlr {

// Exit statuses of quillora-dcp.
inline constexpr int exit_resolved = 0;
inline constexpr int exit_rejected = 1;
inline constexpr int exit_usage = 2;

// The reason and the short usage text on `err`; returns exit_usage.
int usage_error(std::ostream& err, std::string_view reason);

// quillora-dcp <command> ['<json arguments>'] (`words` without the program's name): calls the
// handler once and waits for the answer. A resolved value goes to `out` (exit 0), a rejection
// to `err` (exit 1), each as the compact JSON the web page would receive, on one line. A wrong
// number of words, arguments that are not JSON or not an object: a short usage text on `err`,
// exit 2, and the handler is not called. --help: the commands and their arguments on `out`.
int run_cli(std::span<const std::string_view> words, CommandHandler& handler, std::ostream& out,
            std::ostream& err);

}  // namespace qlr
