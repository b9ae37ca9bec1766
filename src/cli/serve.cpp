#include "serve.h"

#include <iterator>
#include <memory>
#include <mutex>
#include <string>

#include "helper_protocol.h"

namespace qlr {
namespace {

// The answers come from worker and timer threads: one line at a time, each flushed at once.
// The state outlives serve() in the replies of calls still running when it returns.
struct AnswerWriter {
    std::mutex mutex;
    std::ostream* out;
    bool open = true;

    void write(std::uint64_t id, bool resolved, const Json& value) {
        std::string line = answer_line(id, resolved, value);
        std::lock_guard lock(mutex);
        if (open) {
            *out << line << std::flush;
        }
    }
};

// The next line without its '\n'; nothing at the end of the input. `too_long` tells of a line
// over the limit, of which nothing is kept.
std::optional<std::string> next_line(std::istream& in, bool& too_long) {
    std::string line;
    too_long = false;
    std::istreambuf_iterator<char> it(in);
    std::istreambuf_iterator<char> end;
    if (it == end) {
        return std::nullopt;
    }
    for (; it != end; ++it) {
        char c = *it;
        if (c == '\n') {
            ++it;
            break;
        }
        if (line.size() < max_helper_line) {
            line.push_back(c);
        } else {
            too_long = true;
        }
    }
    if (too_long) {
        line.clear();
    }
    return line;
}

}  // namespace

void serve(CommandHandler& handler, std::istream& in, std::ostream& out, std::ostream& err) {
    auto writer = std::make_shared<AnswerWriter>();
    writer->out = &out;
    bool too_long = false;
    while (auto line = next_line(in, too_long)) {
        auto request = too_long ? std::nullopt : parse_request_line(*line);
        if (!request) {
            err << "quillora-dcp serve: dropped a line that is not a request\n" << std::flush;
            continue;
        }
        auto id = request->id;
        handler.handle(request->command, request->arguments,
                       Reply{[writer, id](Json value) { writer->write(id, true, value); },
                             [writer, id](Json value) { writer->write(id, false, value); }});
    }
    std::lock_guard lock(writer->mutex);
    writer->open = false;
}

}  // namespace qlr
