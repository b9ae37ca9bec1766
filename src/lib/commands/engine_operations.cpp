// The command layer on the real DCP engine: each operation opens its own Dcphandler on the
// interface, runs one engine operation and drops the handler, which closes the raw channel.

#include <utility>

#include "command_handler.h"
#include "device_operations.h"

namespace qlr {
namespace {

class EngineOperations final : public DeviceOperations {
public:
    duduvavi::Result<std::vector<duduvavi::Device>> identify_all(
        const std::string& interface_name) override {
        auto handler = duduvavi::Dcphandler::open(interface_name);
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
        auto handler = duduvavi::Dcphandler::open(interface_name);
        if (!handler) {
            return handler.error();
        }
        return handler.value().set_ip_configuration(mac, ip, netmask, gateway);
    }

    duduvavi::Result<std::string> set_name_of_station(const std::string& interface_name,
                                                      const std::string& mac,
                                                      const std::string& name) override {
        auto handler = duduvavi::Dcphandler::open(interface_name);
        if (!handler) {
            return handler.error();
        }
        return handler.value().set_name_of_station(mac, name);
    }

    duduvavi::Result<std::string> set_name_and_ip_configuration(
        const std::string& interface_name, const std::string& mac, const std::string& name,
        const std::string& ip, const std::string& netmask, const std::string& gateway) override {
        auto handler = duduvavi::Dcphandler::open(interface_name);
        if (!handler) {
            return handler.error();
        }
        return handler.value().set_name_and_ip_configuration(mac, name, ip, netmask, gateway);
    }

    duduvavi::Result<std::optional<duduvavi::DeviceDetails>> get_device_details(
        const std::string& interface_name, const std::string& mac) override {
        auto handler = duduvavi::Dcphandler::open(interface_name);
        if (!handler) {
            return handler.error();
        }
        return handler.value().get_device_details(mac);
    }

    duduvavi::Result<std::string> flash_led(const std::string& interface_name,
                                            const std::string& mac) override {
        auto handler = duduvavi::Dcphandler::open(interface_name);
        if (!handler) {
            return handler.error();
        }
        return handler.value().flash_led(mac);
    }

    duduvavi::Result<std::string> reset_to_factory(const std::string& interface_name,
                                                   const std::string& mac) override {
        auto handler = duduvavi::Dcphandler::open(interface_name);
        if (!handler) {
            return handler.error();
        }
        return handler.value().reset_to_factory(mac);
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
