#pragma once

#include <istream>
#include <ostream>

#include "command_handler.h"

namespace qlr {

// quillora-dcp serve: the helper that opens raw channels for the desktop window. Reads one
// request line after another from `in` (see helper_protocol.h), hands each call to the handler
// at once and writes each answer to `out` as one line, whenever it comes and in any order. A
// line that is not a request is dropped with a note on `err`. Returns when `in` ends; answers
// still to come are then not written.
void serve(CommandHandler& handler, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace qlr
