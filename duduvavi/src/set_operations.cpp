/*
 * Sets the station name or the IP parameters, one block per request, in the same three steps:
 * build the value, send it, await the result. A text that gives no value ends the call before
 * anything is sent. What the device says comes back as text, and an Error is returned only when
 * sending or receiving fails.
 */
#include "collection_window.h"
#include "dcp.h"
#include "protocol.h"
#include "set_values.h"

namespace duduvavi {

Result<std::string> Dcphandler::set_name_of_station(std::string mac, std::string name) {
    using namespace protocol;
    auto value = name_of_station_value(name);
    if (!value) {
        return std::string("Invalid name");
    }
    auto sent = send_request(mac, frame_id::kSet, service_id::kSet, option::kDeviceProperties,
                             suboption::kNameOfStation, std::move(value), response_delay::kSet);
    if (!sent) {
        return sent.error();
    }
    return await_set_result(mac);
}

Result<std::string> Dcphandler::set_ip_configuration(std::string mac, std::string ip,
                                                     std::string netmask, std::string gateway) {
    using namespace protocol;
    auto value = ip_parameter_value(ip, netmask, gateway);
    if (!value) {
        return std::string("Invalid IP address format");
    }
    auto sent = send_request(mac, frame_id::kSet, service_id::kSet, option::kIp,
                             suboption::kIpParameter, std::move(value), response_delay::kSet);
    if (!sent) {
        return sent.error();
    }
    return await_set_result(mac);
}

// The first Set answer that the device at `mac` gives to this handler's request within the
// window, or the empty text.
Result<std::string> Dcphandler::await_set_result(std::string_view mac) {
    // The request went out, so the address converted.
    ExpectedPeer peer{*mac_address(mac), request_xid()};
    // Created only once the request is out, so that sending takes nothing from the time to answer.
    CollectionWindow window;
    while (!window.is_over()) {
        auto response = read_response(true, window.end(), peer);
        if (!response) {
            return response.error();
        }
        // A response without a SetResult, or with an empty text, is passed over and the wait goes
        // on.
        if (auto* result = std::get_if<SetResult>(&response.value());
            result && !result->text.empty()) {
            return std::move(result->text);
        }
    }
    return std::string();
}

}  // namespace duduvavi
