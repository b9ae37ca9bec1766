/*
 * Ends the process with the status that run_application gives.
 */
#include "run.h"

#include <cstdlib>

#include "startup.h"

namespace qlr {

void run() {
    std::exit(run_application(build_app_context, ShellOptions{}));
}

}  // namespace qlr
