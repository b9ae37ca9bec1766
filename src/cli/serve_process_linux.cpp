#include "serve_process.h"

#include <sys/prctl.h>

#include <csignal>
#include <cstdlib>

namespace qlr {

void prepare_serve_process() {
    // The window ends it by closing its standard input; should the window die first, the kernel
    // ends it too.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    clearenv();
}

}  // namespace qlr
