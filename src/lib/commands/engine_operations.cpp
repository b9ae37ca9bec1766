// The command layer on the real DCP engine: each operation opens its own Dcphandler on the
// interface, runs one engine operation and drops the handler, which closes the raw channel.

#include <thread>
#include <utility>

#include "command_handler.h"
#include "device_operations.h"
#include "raw_capability.h"
#include "read_identification.h"
#include "read_topology.h"

namespace qlr {
namespace {

// Closing a raw channel waits for the kernel to retire the socket, tens of milliseconds on a
// busy machine. The device actions answer first and close their channel on a thread of its
// own, so that a call resolves as soon as the device has answered.
void close_in_background(duduvavi::Dcphandler&& handler) {
    try {
        std::thread([closing = std::move(handler)] {}).detach();
    } catch (...) {
        // No thread (std::system_error, or no memory for it): the handler closes here, on return.
    }
}

// The one place where the raw-channel right is used: opening the channel.
duduvavi::Result<duduvavi::Dcphandler> open_handler(const std::string& interface_name) {
    RaisedRawCapability raised;
    return duduvavi::Dcphandler::open(interface_name);
}

template <typename T>
duduvavi::Result<T> run_then_close(
    duduvavi::Result<duduvavi::Dcphandler>&& handler,
    duduvavi::Result<T> (duduvavi::Dcphandler::*operation)(std::string), const std::string& mac) {
    if (!handler) {
        return handler.error();
    }
    auto result = (handler.value().*operation)(mac);
    close_in_background(std::move(handler).value());
    return result;
}

class EngineOperations final : public DeviceOperations {
public:
    duduvavi::Result<std::vector<duduvavi::Device>> identify_all(
        const std::string& interface_name) override {
        auto handler = open_handler(interface_name);
        if (!handler) {
            return handler.error();
        }
        return handler.value().identify_all();
    }

    duduvavi::Result<std::string> set_ip_configuration(const std::string& interface_name,
                                                       const std::string& mac,
                                                       const std::string& ip,
                                                       const std::string& netmask,
                                                       const std::string& gateway) override {
        auto handler = open_handler(interface_name);
        if (!handler) {
            return handler.error();
        }
        return handler.value().set_ip_configuration(mac, ip, netmask, gateway);
    }

    duduvavi::Result<std::string> set_name_of_station(const std::string& interface_name,
                                                      const std::string& mac,
                                                      const std::string& name) override {
        auto handler = open_handler(interface_name);
        if (!handler) {
            return handler.error();
        }
        return handler.value().set_name_of_station(mac, name);
    }

    duduvavi::Result<std::string> set_name_and_ip_configuration(
        const std::string& interface_name, const std::string& mac, const std::string& name,
        const std::string& ip, const std::string& netmask, const std::string& gateway) override {
        auto handler = open_handler(interface_name);
        if (!handler) {
            return handler.error();
        }
        return handler.value().set_name_and_ip_configuration(mac, name, ip, netmask, gateway);
    }

    duduvavi::Result<std::optional<duduvavi::DeviceDetails>> get_device_details(
        const std::string& interface_name, const std::string& mac) override {
        return run_then_close(open_handler(interface_name),
                              &duduvavi::Dcphandler::get_device_details, mac);
    }

    duduvavi::Result<std::string> flash_led(const std::string& interface_name,
                                            const std::string& mac) override {
        return run_then_close(open_handler(interface_name),
                              &duduvavi::Dcphandler::flash_led, mac);
    }

    duduvavi::Result<std::string> reset_to_factory(const std::string& interface_name,
                                                   const std::string& mac) override {
        return run_then_close(open_handler(interface_name),
                              &duduvavi::Dcphandler::reset_to_factory, mac);
    }

    duduvavi::Result<duduvavi::Identification> read_identification(
        const std::string& interface_name, const std::string& ip) override {
        // Ends a second before the command's limit, so that its own verdict is the answer.
        return duduvavi::read_identification(interface_name, ip,
                                             CommandHandler::product_time_limit -
                                                 std::chrono::seconds(1));
    }

    duduvavi::Result<std::vector<duduvavi::PortData>> read_topology(
        const std::string& interface_name, const std::string& ip) override {
        return duduvavi::read_topology(interface_name, ip,
                                       CommandHandler::product_time_limit -
                                           std::chrono::seconds(1));
    }
};

}  // namespace

std::shared_ptr<DeviceOperations> make_engine_operations() {
    return std::make_shared<EngineOperations>();
}

InterfaceLister engine_interface_lister() {
    return [] { return duduvavi::list_host_interfaces(); };
}

CommandHandler::CommandHandler()
    : CommandHandler(make_engine_operations(), engine_interface_lister(), product_time_limit) {}

}  // namespace qlr
