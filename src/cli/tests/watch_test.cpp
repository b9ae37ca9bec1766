// quillora-dcp watch: its lines, its usage errors and a channel that does not open.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli.h"
#include "watch.h"

using namespace std::string_literals;

namespace {

// What one call of run_watch left behind: its exit status, both streams, and the interface name
// the opener received. An empty `opened` means the opener was never reached.
struct Outcome {
    int status;
    std::string out;
    std::string err;
    std::string opened;
};

// Runs run_watch with the text as its single word and an opener that notes the name and then
// fails, so no test here needs a network interface. Because that failure returns before any
// watching starts, the value of `stop` plays no part in the outcome.
Outcome watch(std::string_view arguments) {
    Outcome outcome{};
    std::ostringstream out;
    std::ostringstream err;
    std::atomic<bool> stop{true};
    std::string_view words[] = {arguments};
    outcome.status = qlr::run_watch(
        words,
        [&](const std::string& name) -> duduvavi::Result<duduvavi::Dcphandler> {
            outcome.opened = name;
            return duduvavi::Error{"No interface named " + name};
        },
        stop, out, err);
    outcome.out = out.str();
    outcome.err = err.str();
    return outcome;
}

}  // namespace

TEST(WatchCli, BadArgumentsExitWithTheUsageTextAndOpenNothing) {
    // Each text fails a different check: 1 and 3601 lie just outside the range, 2.5 and "5" are
    // not JSON integers, [] parses but is no object, and the last does not parse.
    for (const char* arguments :
         {"{}", R"({"interface": 3})", R"({"interface": "eth0", "interval_s": 1})",
          R"({"interface": "eth0", "interval_s": 3601})",
          R"({"interface": "eth0", "interval_s": 2.5})",
          R"({"interface": "eth0", "interval_s": "5"})", "[]", "not json"}) {
        auto outcome = watch(arguments);
        EXPECT_EQ(outcome.status, qlr::exit_usage) << arguments;
        EXPECT_NE(outcome.err.find("usage: quillora-dcp"), std::string::npos) << arguments;
        EXPECT_EQ(outcome.opened, "") << arguments;
    }
}

TEST(WatchCli, AChannelThatDoesNotOpenExitsWithTheScansFailureText) {
    // The default interval and both inclusive bounds, 2 and 3600, pass validation, which is shown
    // by the opener receiving the name.
    for (const char* arguments :
         {R"({"interface": "nope"})", R"({"interface": "nope", "interval_s": 2})",
          R"({"interface": "nope", "interval_s": 3600})"}) {
        auto outcome = watch(arguments);
        EXPECT_EQ(outcome.status, qlr::exit_rejected) << arguments;
        EXPECT_EQ(outcome.err, "\"Scan failed: No interface named nope\"\n");
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.opened, "nope");
    }
}

TEST(WatchCli, AnEventIsOneLineWithTheScanRecordsAndAMillisecondTime) {
    using namespace std::chrono;
    // The s suffix keeps the leading zero bytes in the string; a plain literal would end at the
    // first one and give an empty name. The expected lines show the text without those two bytes.
    const duduvavi::Device before{.mac = "02:00:00:00:00:01",
                                  .name_of_station = "\0\0a"s,
                                  .ip = "10.0.0.1",
                                  .netmask = "255.0.0.0",
                                  .gateway = "0.0.0.0",
                                  .family = "\0\0io"s};
    auto now = before;
    now.name_of_station = "\0\0b"s;
    auto time = sys_days{2026y / 12 / 16} + 15h + 4min + 5s + 7ms;
    EXPECT_EQ(qlr::watch_event_line({duduvavi::WatchEventKind::changed, now, before}, time),
              R"({"event":"changed","time":"2026-12-16T15:04:05.007Z",)"
              R"("device":{"mac":"02:00:00:00:00:01","nameofstation":"b","ip":"10.0.0.1",)"
              R"("netmask":"255.0.0.0","gateway":"0.0.0.0","family":"io"},)"
              R"("before":{"mac":"02:00:00:00:00:01","nameofstation":"a","ip":"10.0.0.1",)"
              R"("netmask":"255.0.0.0","gateway":"0.0.0.0","family":"io"}})");
    // Without an earlier state the line has no "before" key at all, rather than a null.
    EXPECT_EQ(qlr::watch_event_line({duduvavi::WatchEventKind::silent, now, std::nullopt},
                                    sys_days{1999y / 1 / 1}),
              R"({"event":"silent","time":"1999-01-01T00:00:00.000Z",)"
              R"("device":{"mac":"02:00:00:00:00:01","nameofstation":"b","ip":"10.0.0.1",)"
              R"("netmask":"255.0.0.0","gateway":"0.0.0.0","family":"io"}})");
}
