#pragma once

// The seam between the command layer and the engine: the device operations, each opening its
// own handler (or UDP channel) on the interface and running exactly one engine operation. The real
// implementation (make_engine_operations) uses duduvavi::Dcphandler; the tests use a fake.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dcp.h"
#include "host_interfaces.h"
#include "im_records.h"
#include "port_data.h"

namespace qlr {

// Called from several worker threads at once; implementations keep no state between calls.
class DeviceOperations {
public:
    virtual ~DeviceOperations() = default;

    virtual duduvavi::Result<std::vector<duduvavi::Device>> identify_all(
        const std::string& interface_name) = 0;
    virtual duduvavi::Result<std::string> set_ip_configuration(const std::string& interface_name,
                                                               const std::string& mac,
                                                               const std::string& ip,
                                                               const std::string& netmask,
                                                               const std::string& gateway) = 0;
    virtual duduvavi::Result<std::string> set_name_of_station(const std::string& interface_name,
                                                              const std::string& mac,
                                                              const std::string& name) = 0;
    virtual duduvavi::Result<std::string> set_name_and_ip_configuration(
        const std::string& interface_name, const std::string& mac, const std::string& name,
        const std::string& ip, const std::string& netmask, const std::string& gateway) = 0;
    virtual duduvavi::Result<std::optional<duduvavi::DeviceDetails>> get_device_details(
        const std::string& interface_name, const std::string& mac) = 0;
    virtual duduvavi::Result<std::string> flash_led(const std::string& interface_name,
                                                    const std::string& mac) = 0;
    virtual duduvavi::Result<std::string> reset_to_factory(const std::string& interface_name,
                                                           const std::string& mac) = 0;
    // Over UDP to the device's IPv4 address, on the interface's link; no raw channel.
    virtual duduvavi::Result<duduvavi::Identification> read_identification(
        const std::string& interface_name, const std::string& ip) = 0;
    virtual duduvavi::Result<std::vector<duduvavi::PortData>> read_topology(
        const std::string& interface_name, const std::string& ip) = 0;
};

// The host's interface enumeration, as duduvavi::list_host_interfaces gives it.
using InterfaceLister = std::function<duduvavi::Result<std::vector<duduvavi::HostInterface>>()>;

// The real engine (library qlr_commands, which links duduvavi).
[[nodiscard]] std::shared_ptr<DeviceOperations> make_engine_operations();
[[nodiscard]] InterfaceLister engine_interface_lister();

}  // namespace qlr
