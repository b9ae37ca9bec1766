// The ends of a failed startup: exit status 101 and one line on standard error.
#include "startup.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace qlr {
namespace {

using testing::ExitedWithCode;

[[noreturn]] void start(const ContextBuilder& builder) {
    std::exit(run_application(builder, ShellOptions{}));
}

AppContext failing_builder() {
    throw std::runtime_error("no window settings");
}

// Reports, by failing, the thread the builder ran on.
AppContext thread_reporting_builder() {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    std::size_t stack = 0;
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    bool main_thread = getpid() == gettid();
    throw std::runtime_error(std::string(stack >= 8 * 1024 * 1024 ? "8 MiB stack" : "small stack") +
                             (main_thread ? " on the main thread" : " on ") + name);
}

// Leaves no room in the address space for another 8 MiB thread stack.
void limit_address_space() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long kib = 0;
    while (status >> key) {
        if (key == "VmSize:") {
            status >> kib;
            break;
        }
    }
    const rlim_t limit = static_cast<rlim_t>(kib + 2048) * 1024;
    const rlimit address_space{limit, limit};
    setrlimit(RLIMIT_AS, &address_space);
}

TEST(StartupDeathTest, AFailingContextBuilderEndsWithStatus101) {
    EXPECT_EXIT(start(failing_builder), ExitedWithCode(101),
                "^the generated context failed during creation: no window settings\n$");
}

TEST(StartupDeathTest, TheContextIsBuiltOnANamedThreadWithAn8MiBStack) {
    EXPECT_EXIT(start(thread_reporting_builder), ExitedWithCode(101),
                "failed during creation: 8 MiB stack on create-context\n$");
}

TEST(StartupDeathTest, AContextThreadThatCannotStartEndsWithStatus101) {
    // A fresh process: a forked one may reuse the stack of a thread it did not inherit.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            limit_address_space();
            start(failing_builder);
        },
        ExitedWithCode(101), "^unable to create thread with 8MiB stack: .+\n$");
}

TEST(StartupDeathTest, AnApplicationThatCannotBeBuiltEndsWithStatus101) {
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            start(build_app_context);
        },
        ExitedWithCode(101), "^an error occurred while running the application: .+\n$");
}

}  // namespace
}  // namespace qlr
