// quillora-dcp serve: request lines in, answer lines out, with the calls answered inline.
// (Answers from worker threads, a real helper and its window: tests/helper.)

#include "serve.h"

#include <sstream>

#include <gtest/gtest.h>

#include "fake_engine.h"
#include "helper_protocol.h"

namespace qlr {
namespace {

TEST(Serve, AnswersEachRequestByItsIdAndDropsLinesThatAreNotRequests) {
    auto engine = std::make_shared<testing::FakeEngine>();
    CommandHandler handler(engine, [] {
        return duduvavi::Result<std::vector<duduvavi::HostInterface>>(
            std::vector<duduvavi::HostInterface>{});
    });
    std::istringstream in(
        "{\"id\":4,\"command\":\"get_interfaces\",\"arguments\":{}}\n"
        "not a request\n"
        "{\"id\":-1,\"command\":\"get_interfaces\",\"arguments\":{}}\n"
        "{\"id\":5,\"command\":\"scan_devices\",\"arguments\":{\"iface\":\"eth0\"}}\n"
        "\n" +
        std::string(max_helper_line + 10, 'x') + "\n" +
        "{\"id\":6,\"command\":\"window.close\",\"arguments\":{}}");  // the last line unended
    std::ostringstream out;
    std::ostringstream err;
    serve(handler, in, out, err);
    EXPECT_EQ(out.str(),
              "{\"id\":4,\"value\":[]}\n"
              "{\"id\":5,\"error\":\"invalid args `interface` for command `scan_devices`: command "
              "scan_devices missing required key interface\"}\n"
              "{\"id\":6,\"error\":\"Command window.close not found\"}\n");
    std::string note = "quillora-dcp serve: dropped a line that is not a request\n";
    EXPECT_EQ(err.str(), note + note + note + note);
    EXPECT_EQ(engine->calls(), 0);
}

}  // namespace
}  // namespace qlr
