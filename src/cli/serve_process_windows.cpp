#include "serve_process.h"

namespace qlr {

// Windows has no parent-death signal: a window there would start the helper in a job object
// that ends it when the window's handle closes, and would hand it an empty environment when it
// creates it. Both belong to the starting side, so nothing is left to do here.
void prepare_serve_process() {}

}  // namespace qlr
