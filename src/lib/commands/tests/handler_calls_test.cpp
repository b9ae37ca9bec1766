// Calls that the handler answers before handle() returns: unknown names, bad arguments and the
// interface listing.

#include <stdexcept>

#include <gtest/gtest.h>

#include "command_handler.h"
#include "fake_engine.h"
#include "interface_flags.h"

namespace qlr {
namespace {

using testing::FakeEngine;
using testing::ReplyProbe;

// Sends calls to a CommandHandler that must be answered before handle() returns, and compares each
// answer's JSON text. The handler gets a fake engine and a listing function that counts its runs
// and returns whatever the fixture holds at that moment, so a test can swap the listing after the
// handler is built. One helper makes the call with a fresh probe and checks that exactly one
// answer came, with the expected outcome and on the calling thread. The counters then show whether
// a call reached the listing or the engine.
class HandlerCalls : public ::testing::Test {
protected:
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    duduvavi::Result<std::vector<duduvavi::HostInterface>> interfaces =
        std::vector<duduvavi::HostInterface>{};
    int listings = 0;
    // Members are built in the order of declaration, so the engine must stay above the handler
    // that takes it. The lambda reads the fixture through this at each listing, not when the
    // handler is built.
    CommandHandler handler{engine,
                           [this] {
                               ++listings;
                               return interfaces;
                           },
                           std::chrono::seconds(10)};

    // The call's answer, which must be there when handle() returns.
    std::string call(const std::string& name, const Json& arguments, bool expect_resolved) {
        ReplyProbe probe;
        handler.handle(name, arguments, probe.reply());
        EXPECT_EQ(probe.answers(), 1) << name;
        EXPECT_EQ(probe.resolved(), expect_resolved) << name;
        // An answer from a worker could also arrive in time by luck; the thread id shows that it
        // was given inline.
        EXPECT_EQ(probe.thread(), std::this_thread::get_id());
        // This is the answer as JSON text, so a string comes back with its quotes and escapes.
        return probe.text();
    }
};

// Names must match byte for byte: a capital letter, a trailing space or an empty name is not
// found, and the text repeats the name without trimming it.
TEST_F(HandlerCalls, UnknownNamesAreRejectedWithTheNameAsSent) {
    EXPECT_EQ(call("Get_interfaces", Json::object(), false), R"("Command Get_interfaces not found")");
    EXPECT_EQ(call("get_interfaces ", Json::object(), false), R"("Command get_interfaces  not found")");
    EXPECT_EQ(call("window.minimize", Json::object(), false), R"("Command window.minimize not found")");
    EXPECT_EQ(call("", Json::object(), false), R"("Command  not found")");
    // The byte FF is not valid UTF-8 and comes back as U+FFFD, the bytes EF BF BD. The space after
    // \xBD also ends that escape, which would otherwise take in further hex digits.
    EXPECT_EQ(call("scan\xff", Json::object(), false), "\"Command scan\xEF\xBF\xBD not found\"");
    EXPECT_EQ(listings, 0);
    EXPECT_EQ(engine->calls(), 0);
}

TEST_F(HandlerCalls, MissingOrNonStringArgumentsAreRejectedBeforeAnyWork) {
    EXPECT_EQ(call("scan_devices", Json::object(), false),
              R"("invalid args `interface` for command `scan_devices`: )"
              R"(command scan_devices missing required key interface")");
    EXPECT_EQ(call("scan_devices", Json{{"interface", 5}}, false),
              R"("invalid args `interface` for command `scan_devices`: )"
              R"(invalid type: number, expected a string")");
    // A null value counts as present with the wrong type, not as a missing key.
    EXPECT_EQ(call("scan_devices", Json{{"interface", nullptr}}, false),
              R"("invalid args `interface` for command `scan_devices`: )"
              R"(invalid type: null, expected a string")");
    // An array has no keys, so the answer is the one for a missing key although "eth0" is in it.
    EXPECT_EQ(call("scan_devices", Json::array({"eth0"}), false),
              R"("invalid args `interface` for command `scan_devices`: )"
              R"(command scan_devices missing required key interface")");
    EXPECT_EQ(call("scan_devices", Json{{"Interface", "eth0"}}, false),
              R"("invalid args `interface` for command `scan_devices`: )"
              R"(command scan_devices missing required key interface")");
    EXPECT_EQ(engine->calls(), 0);
}

// Each key in turn is made the first bad one, once missing and once of the wrong type. The cases
// hold 1 + 5 + 3 + 6 = 15 keys, so 30 calls are made and none may reach the engine.
TEST_F(HandlerCalls, TheFirstBadKeyInDecodingOrderIsNamed) {
    const Json all = {{"interface", "eth0"}, {"mac", "02:00:00:00:00:01"}, {"name", "plc"},
                      {"ip", "10.0.0.5"},    {"netmask", "255.0.0.0"},       {"gateway", "0.0.0.0"}};
    struct Case {
        const char* command;
        std::vector<const char*> keys;
    };
    // The keys stand in the order in which the handler must check them; a changed decoding order
    // has to be changed here too.
    const Case cases[] = {
        {"scan_devices", {"interface"}},
        {"set_ip", {"interface", "mac", "ip", "netmask", "gateway"}},
        {"set_name_of_station", {"interface", "mac", "name"}},
        {"set_name_and_ip_configuration", {"interface", "mac", "name", "ip", "netmask", "gateway"}},
    };
    for (const auto& c : cases) {
        for (std::size_t bad = 0; bad < c.keys.size(); ++bad) {
            // this key missing and every later one a number: the missing one is named
            Json arguments = all;
            arguments.erase(c.keys[bad]);
            // With set_ip and bad = 2, "ip" is erased while "netmask" and "gateway" become 1; the
            // answer must name "ip" and not the wrong types after it.
            for (std::size_t later = bad + 1; later < c.keys.size(); ++later) {
                arguments[c.keys[later]] = 1;
            }
            EXPECT_EQ(call(c.command, arguments, false),
                      std::string("\"invalid args `") + c.keys[bad] + "` for command `" + c.command +
                          "`: command " + c.command + " missing required key " + c.keys[bad] + "\"");
            // Starting again from the full set leaves this key as the only bad one, now with a
            // type error.
            arguments = all;
            arguments[c.keys[bad]] = Json::array();
            EXPECT_EQ(call(c.command, arguments, false),
                      std::string("\"invalid args `") + c.keys[bad] + "` for command `" + c.command +
                          "`: invalid type: array, expected a string\"");
        }
    }
    EXPECT_EQ(engine->calls(), 0);
}

// The description stays empty, which is why the expected listing shows "description":"".
duduvavi::HostInterface host(std::string name, unsigned flags,
                             std::optional<std::array<std::uint8_t, 6>> mac,
                             std::vector<duduvavi::InterfaceAddress> addresses) {
    return {std::move(name), "", mac, std::move(addresses), flags};
}

TEST_F(HandlerCalls, GetInterfacesListsAllButLoopbackInline) {
    interfaces = std::vector<duduvavi::HostInterface>{
        host("lo", IFF_UP | IFF_LOOPBACK | IFF_MULTICAST, std::nullopt, {{"127.0.0.1", 8}}),
        host("en0", IFF_UP, std::array<std::uint8_t, 6>{0x3c, 0x22, 0xfb, 0x0a, 0x0b, 0xff},
             {{"192.168.1.20", 24}}),
    };
    // The loopback entry is left out by its flag. MAC bytes are written as two lower-case hex
    // digits, so 0x0a gives "0a", and the prefix length follows the address, so 24 gives "/24".
    const std::string expected =
        R"([{"name":"en0","description":"","mac":"3c:22:fb:0a:0b:ff","ips":["192.168.1.20/24"]}])";
    EXPECT_EQ(call("get_interfaces", Json::object(), true), expected);
    // arguments are ignored, whatever they are
    EXPECT_EQ(call("get_interfaces", Json{{"interface", 5}, {"x", "y"}}, true), expected);
    EXPECT_EQ(call("get_interfaces", Json(nullptr), true), expected);
    EXPECT_EQ(listings, 3);  // anew for every call
    EXPECT_EQ(engine->calls(), 0);
}

// A failed listing resolves just like a machine without interfaces; the page is not told of the
// error.
TEST_F(HandlerCalls, GetInterfacesGivesAnEmptyArrayWhenTheSystemRefuses) {
    interfaces = duduvavi::Error{"getifaddrs: Operation not permitted"};
    EXPECT_EQ(call("get_interfaces", Json::object(), true), "[]");
    interfaces = std::vector<duduvavi::HostInterface>{};
    EXPECT_EQ(call("get_interfaces", Json::object(), true), "[]");
}

TEST(HandlerListing, AnEnumerationThatThrowsGivesAnEmptyArray) {
    CommandHandler handler{std::make_shared<testing::FakeEngine>(),
                           []() -> duduvavi::Result<std::vector<duduvavi::HostInterface>> {
                               // The lambda needs its written return type: a body that only throws
                               // would be deduced as void.
                               throw std::runtime_error("no");
                           }};
    ReplyProbe probe;
    handler.handle("get_interfaces", Json::object(), probe.reply());
    EXPECT_TRUE(probe.resolved());
    EXPECT_EQ(probe.text(), "[]");
}

TEST(HandlerLimit, TheProductLimitIsTenSeconds) {
    EXPECT_EQ(CommandHandler::product_time_limit, std::chrono::nanoseconds(10'000'000'000));
}

}  // namespace
}  // namespace qlr
