// The line protocol between the window and quillora-dcp serve.

#include <gtest/gtest.h>

#include "helper_protocol.h"

namespace qlr {
namespace {

TEST(HelperProtocol, LinesAreCompactJsonWithTheIdFirst) {
    // The comparison is byte for byte, so member order and the missing spaces count as well as the
    // values: id, command, arguments, then one newline to end the line.
    EXPECT_EQ(request_line(7, "scan_devices", Json{{"interface", "eth0"}}),
              "{\"id\":7,\"command\":\"scan_devices\",\"arguments\":{\"interface\":\"eth0\"}}\n");
    // The flag picks the member name: true writes the value under "value", false writes it under
    // "error". An empty array is still written out, so the reader can tell an empty result from no
    // result.
    EXPECT_EQ(answer_line(7, true, Json::array()), "{\"id\":7,\"value\":[]}\n");
    EXPECT_EQ(answer_line(8, false, Json("Scan failed: x")),
              "{\"id\":8,\"error\":\"Scan failed: x\"}\n");
    // An interface name is any bytes: it goes over as U+FFFD, never as a line that breaks.
    EXPECT_EQ(request_line(1, "scan_devices", Json{{"interface", "e\xff\n"}}),
              "{\"id\":1,\"command\":\"scan_devices\",\"arguments\":{\"interface\":\"e\xEF\xBF\xBD\\n\"}}\n");
}

TEST(HelperProtocol, RequestsRoundTrip) {
    // The id is 2^64 - 1, the largest a std::uint64_t holds. A detour through a signed integer or
    // a double would change it, and the comparison below would show that.
    auto line = request_line(18446744073709551615u, "set_ip", Json{{"mac", "02:00:00:00:00:01"}});
    // The parser is given the line without its newline, hence size() - 1. The view borrows the
    // text of `line`, which therefore has to be a named variable and not a temporary.
    auto request = parse_request_line(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->id, 18446744073709551615u);
    EXPECT_EQ(request->command, "set_ip");
    EXPECT_EQ(request->arguments, (Json{{"mac", "02:00:00:00:00:01"}}));
}

TEST(HelperProtocol, AnswerLines) {
    // In rows with good == false the last three members are fillers: the loop reads them only when
    // a parse gave an answer.
    struct Case {
        const char* line;
        bool good;
        std::uint64_t id;
        bool resolved;
        const char* value;  // compact JSON
    };
    // The good rows show that id 0 counts, that false and null are values like others, and that
    // member order and outer spaces are free. The bad rows change one thing at a time:
    // 18446744073709551616 is one above the largest id, {"id":1} has no outcome, a line with both
    // value and error has two, and a line with two objects is refused whole, not read up to the
    // first.
    const Case cases[] = {
        {R"({"id":3,"value":[{"mac":"02:00:00:00:00:01"}]})", true, 3, true,
         R"([{"mac":"02:00:00:00:00:01"}])"},
        {R"({"id":0,"value":false})", true, 0, true, "false"},
        {R"({"id":4,"error":"Scan timeout after 10 seconds"})", true, 4, false,
         R"("Scan timeout after 10 seconds")"},
        {R"(  {"value":null, "id":5}  )", true, 5, true, "null"},
        {"", false, 0, false, ""},
        {"not json", false, 0, false, ""},
        {R"({"id":3,"value":)", false, 0, false, ""},
        {R"([3,true])", false, 0, false, ""},
        {R"("an answer")", false, 0, false, ""},
        {R"({"value":1})", false, 0, false, ""},
        {R"({"id":-1,"value":1})", false, 0, false, ""},
        {R"({"id":1.5,"value":1})", false, 0, false, ""},
        {R"({"id":"1","value":1})", false, 0, false, ""},
        {R"({"id":18446744073709551616,"value":1})", false, 0, false, ""},
        {R"({"id":1})", false, 0, false, ""},
        {R"({"id":1,"answer":1})", false, 0, false, ""},
        {R"({"id":1,"value":1,"error":"x"})", false, 0, false, ""},
        {R"({"id":1,"value":1} {"id":2,"value":2})", false, 0, false, ""},
    };
    for (const auto& c : cases) {
        auto answer = parse_answer_line(c.line);
        // A mismatch ends the test here, with the line in the message, so the block below runs
        // only for rows that are meant to parse.
        ASSERT_EQ(answer.has_value(), c.good) << c.line;
        if (answer) {
            EXPECT_EQ(answer->id, c.id) << c.line;
            EXPECT_EQ(answer->resolved, c.resolved) << c.line;
            // Comparing the dumped text checks the type too: the value false dumps as false, while
            // the string would dump with quotes.
            EXPECT_EQ(answer->value.dump(), c.value) << c.line;
        }
    }
}

TEST(HelperProtocol, RequestLinesOfAnotherShapeAreRefused) {
    // A count of members would not be enough: the line with "extra" and no id has three, like a
    // good request, and the last line has all three good ones plus a fourth. Arguments must be
    // there and be an object, so [] is refused although it is empty.
    const char* lines[] = {
        "",
        "{}",
        R"({"id":1,"command":"scan_devices"})",
        R"({"id":1,"command":"scan_devices","arguments":[]})",
        R"({"id":1,"command":5,"arguments":{}})",
        R"({"id":-1,"command":"scan_devices","arguments":{}})",
        R"({"command":"scan_devices","arguments":{},"extra":1})",
        R"({"id":1,"command":"scan_devices","arguments":{},"extra":1})",
    };
    for (const char* line : lines) {
        EXPECT_FALSE(parse_request_line(line)) << line;
    }
}

TEST(HelperProtocol, EventAndStopLinesOfAStreamingCall) {
    Json event = {{"event", "appeared"}, {"device", {{"mac", "02:00:00:00:00:01"}}}};
    auto line = event_line(9, event);
    // The event is nested whole under the outer "event", so its own member of the same name does
    // not clash with that of the line.
    EXPECT_EQ(line, R"({"id":9,"event":{"event":"appeared","device":{"mac":"02:00:00:00:00:01"}}})"
                    "\n");
    auto read = parse_event_line(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->id, 9u);
    EXPECT_EQ(read->event, event);
    EXPECT_EQ(stop_line(9), "{\"id\":9,\"stop\":true}\n");
    // The result compares equal to 9 only if it holds an id, so this checks both that the line was
    // taken and which call it names. The members come in the reverse of the written order.
    EXPECT_EQ(parse_stop_line(R"({"stop":true,"id":9})"), 9u);
    // An event is no answer, and neither is a stop line a request: each side reads only its own.
    EXPECT_FALSE(parse_answer_line(R"({"id":9,"event":{}})"));
    EXPECT_FALSE(parse_request_line(R"({"id":9,"stop":true})"));

    // Each line misses in one way: the event is no object, a member is extra, the id is missing or
    // negative, or the line is an answer.
    const char* not_events[] = {R"({"id":9,"event":"appeared"})", R"({"id":9,"event":{},"x":1})",
                                R"({"event":{}})", R"({"id":-9,"event":{}})",
                                R"({"id":9,"value":{}})"};
    for (const char* other : not_events) {
        EXPECT_FALSE(parse_event_line(other)) << other;
    }
    // Only the boolean true stops a call: 1 is refused like false, and so is an id written as a
    // string.
    const char* not_stops[] = {R"({"id":9,"stop":false})", R"({"id":9,"stop":1})",
                               R"({"id":9,"stop":true,"x":1})", R"({"stop":true})",
                               R"({"id":"9","stop":true})"};
    for (const char* other : not_stops) {
        EXPECT_FALSE(parse_stop_line(other)) << other;
    }
}

}  // namespace
}  // namespace qlr
