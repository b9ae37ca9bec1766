#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "device_details.h"
#include "frame_channel.h"
#include "response_frame.h"
#include "result.h"

namespace duduvavi {

// One station that answered an Identify. `name_of_station` and `family` still start with the two
// BlockInfo bytes of their blocks; a text the answer did not carry stays empty.
struct Device {
    std::string mac;
    std::string name_of_station;
    std::string ip;
    std::string netmask;
    std::string gateway;
    std::string family;

    bool operator==(const Device&) const = default;
};

struct SetResult {
    std::string text;

    bool operator==(const SetResult&) const = default;
};

struct Ignored {
    bool operator==(const Ignored&) const = default;
};

// What one received frame turned out to be.
using DCPResponse = std::variant<Device, SetResult, Ignored>;

// The answer to one block of a Set request.
struct DCPBlockSetResponse {
    DCPResponse response;
    std::uint8_t option = 0;
    std::uint8_t suboption = 0;
};

// The text for a Control block's BlockError.
[[nodiscard]] std::string set_result_text(std::uint8_t block_error);

// The verdict on a Get, Signal or reset that the device answers as not supported.
inline constexpr std::string_view kRequestNotSupported = "Request not supported by the device";

struct WatchEvent;
class WatchState;

// The engine's handle on one interface: a raw channel, the interface's MAC and a transaction
// number. Made for one operation and then dropped, which closes the channel.
class Dcphandler {
  public:
    // Opens a raw channel on the interface of exactly this name.
    static Result<Dcphandler> open(std::string interface_name);

    Dcphandler(std::string own_mac, std::unique_ptr<FrameSender> sender,
               std::unique_ptr<FrameReceiver> receiver, std::uint32_t xid);

    // Sends one request carrying one block; its Xid is the handler's xid plus one.
    Status send_request(std::string destination, std::uint16_t frame_id, std::uint8_t service_id,
                        std::uint8_t option, std::uint8_t suboption,
                        std::optional<std::vector<std::uint8_t>> payload,
                        std::uint16_t response_delay);

    // Reads one frame, waiting no longer than `deadline`; a wait that ends without a frame is
    // Ignored. With `peer`, a frame from another station or for another request is Ignored.
    Result<DCPResponse> read_response(bool expect_set, Clock::time_point deadline,
                                      std::optional<ExpectedPeer> peer = std::nullopt);

    // Every station that answers one Identify All within the 2-second window, in arrival order.
    Result<std::vector<Device>> identify_all();

    Result<std::string> set_name_of_station(std::string mac, std::string name);
    Result<std::string> set_ip_configuration(std::string mac, std::string ip, std::string netmask,
                                             std::string gateway);
    Result<std::string> set_name_and_ip_configuration(std::string mac, std::string name,
                                                      std::string ip, std::string netmask,
                                                      std::string gateway);

    // What the device says about itself in answer to one Get; nothing when no answer came
    // within the 2-second window. A device that answers the Get as not supported ends it with
    // the error kRequestNotSupported.
    Result<std::optional<DeviceDetails>> get_device_details(std::string mac);

    // Asks the device to flash its LED; its verdict, kRequestNotSupported, or "No response
    // received".
    Result<std::string> flash_led(std::string mac);

    // Erases the device's name of station and IP parameters. A device that does not know
    // ResetToFactory is asked once more with the older FactoryReset. The verdict of the last
    // request, or "No response received".
    Result<std::string> reset_to_factory(std::string mac);

    // Watches the link until `stop` is set: an Identify All every `interval` (at least the
    // 2-second window), listening for Hellos all the while; each event goes to `report` at once.
    // Ends early only when the channel fails.
    Status watch(std::chrono::seconds interval, const std::atomic<bool>& stop,
                 const std::function<void(const WatchEvent&)>& report);

    [[nodiscard]] const std::string& own_mac() const { return own_mac_; }
    [[nodiscard]] std::uint32_t xid() const { return xid_; }

  private:
    [[nodiscard]] std::uint32_t request_xid() const { return xid_ + 1; }
    Status send_frame(std::string_view destination, const std::vector<std::uint8_t>& dcp_data,
                      std::uint16_t frame_id, std::uint8_t service_id,
                      std::uint16_t response_delay);
    Result<std::string> await_set_result(std::string_view mac);
    // The next response from `peer` to this handler's request, or nothing once `deadline` passes;
    // with `not_supported_too`, also an answer saying the request is not supported.
    Result<std::optional<ResponseFrame>> receive_answer(Clock::time_point deadline,
                                                        const ExpectedPeer& peer,
                                                        bool not_supported_too = false);
    // Takes the frames until `until` or `stop`: Hellos into `state`, the answers to this
    // handler's Identify into `answers` when given.
    Status listen(Clock::time_point until, const std::atomic<bool>& stop, WatchState& state,
                  const std::function<void(const WatchEvent&)>& report,
                  std::vector<Device>* answers);
    Result<std::string> control_request(std::string_view mac, std::uint8_t suboption,
                                        std::span<const std::uint8_t> value);

    std::string own_mac_;
    std::unique_ptr<FrameSender> sender_;
    std::unique_ptr<FrameReceiver> receiver_;
    std::uint32_t xid_;
};

}  // namespace duduvavi
