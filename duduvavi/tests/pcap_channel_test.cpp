/*
 * Checks that opening a channel fails with a readable error, once because the process may open no
 * more descriptors and once because the interface does not exist.
 */
#include "pcap_channel.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Lowers the soft limit on open files to zero for its lifetime; raising it back to the hard
// limit needs no privilege.
class NoFreeDescriptors {
  public:
    NoFreeDescriptors() {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit none = saved_;
        // rlim_max stays as saved, which is what lets the destructor raise the soft limit again.
        // With the soft limit at 0, the next descriptor fails with EMFILE.
        none.rlim_cur = 0;
        setrlimit(RLIMIT_NOFILE, &none);
    }
    ~NoFreeDescriptors() { setrlimit(RLIMIT_NOFILE, &saved_); }
    NoFreeDescriptors(const NoFreeDescriptors&) = delete;
    NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;

  private:
    rlimit saved_{};
};

TEST(OpenPcapChannel, CreateFailureIsAnErrorNotACrash) {
    std::string message;
    {
        NoFreeDescriptors limit;
        auto channel = duduvavi::open_pcap_channel("lo");
        ASSERT_FALSE(channel.ok());
        // Copied out of the block so that the checks run with the limit already restored.
        message = channel.error().message;
    }
    // rfind from position 0 can match just at the start, so this tests the prefix.
    EXPECT_EQ(message.rfind("Error happened ", 0), 0U) << message;
    EXPECT_NE(message.find(std::strerror(EMFILE)), std::string::npos) << message;
}

TEST(OpenPcapChannel, UnknownInterfaceIsAnError) {
    auto channel = duduvavi::open_pcap_channel("qlr-no-such0");
    ASSERT_FALSE(channel.ok());
    EXPECT_EQ(channel.error().message.rfind("Error happened ", 0), 0U) << channel.error().message;
}

}  // namespace
