/*
 * Sets the station name and the IP parameters with one Set request that carries two blocks, and
 * judges the answer as a whole. Both values are built before anything is sent. The Control blocks
 * of the answer are then collected into a list and reduced to one sentence. Unacceptable texts,
 * silence and a device's refusal come back as plain text, while an Error stands for a block that
 * cannot be compiled or a failure to send or receive.
 */
#include "collection_window.h"
#include "dcp.h"
#include "dcpblock.h"
#include "dcpblockrequest.h"
#include "protocol.h"
#include "set_values.h"

namespace duduvavi {
namespace {

constexpr std::size_t kMinimumWalk = 5;
constexpr std::size_t kControlBlockSize = 7;

// One answer per Control block that DCPDataLength covers, in frame order; nothing when a block
// is malformed, so that a half-read frame is never judged.
std::optional<std::vector<DCPBlockSetResponse>> control_answers(const DCPPacket& packet) {
    std::vector<DCPBlockSetResponse> answers;
    std::span<const std::uint8_t> buffer = packet.payload;
    // Two limits apply: the length that the DCP header declares, counted down here, and the bytes
    // really present in the buffer.
    std::size_t remaining = packet.dcp_data_length;
    while (remaining >= kMinimumWalk) {
        auto block = DCPBlock::parse(buffer);
        if (!block) {
            return std::nullopt;
        }
        if (block->option == protocol::option::kControl && buffer.size() >= kControlBlockSize) {
            // Bytes 4 and 5 name the option and suboption being answered and byte 6 is the block
            // error, hence the minimum of seven bytes.
            answers.push_back({SetResult{set_result_text(buffer[6])}, buffer[4], buffer[5]});
        }
        auto step = block_step(block->block_length);
        if (buffer.size() < step) {
            break;
        }
        buffer = buffer.subspan(step);
        // The count is unsigned, so it must not drop below zero: with 7 left and a step of 8 it
        // ends at 0.
        remaining -= std::min(step, remaining);
    }
    return answers;
}

// An answer for this option and suboption that carries no SetResult counts as failed too.
bool failed(const DCPBlockSetResponse& answer, std::uint8_t option, std::uint8_t suboption) {
    const auto* result = std::get_if<SetResult>(&answer.response);
    bool success = result && result->text == set_result_text(0);
    return answer.option == option && answer.suboption == suboption && !success;
}

std::string verdict(const std::vector<DCPBlockSetResponse>& answers) {
    using namespace protocol;
    // The request holds two blocks, so one answer alone can never pass as success.
    if (answers.size() != 2) {
        return "Incomplete response received";
    }
    // All answers are searched for the name first, so when both settings fail the name is
    // reported, whatever order the device used.
    for (const auto& answer : answers) {
        if (failed(answer, option::kDeviceProperties, suboption::kNameOfStation)) {
            return "Failed to set name of the station";
        }
    }
    for (const auto& answer : answers) {
        if (failed(answer, option::kIp, suboption::kIpParameter)) {
            return "Failed to set IP configuration";
        }
    }
    return "Set successful";
}

}  // namespace

Result<std::string> Dcphandler::set_name_and_ip_configuration(std::string mac, std::string name,
                                                              std::string ip, std::string netmask,
                                                              std::string gateway) {
    using namespace protocol;
    auto name_value = name_of_station_value(name);
    if (!name_value) {
        return std::string("Invalid station name");
    }
    auto ip_value = ip_parameter_value(ip, netmask, gateway);
    if (!ip_value) {
        return std::string("Invalid IP address format");
    }
    auto name_block = DCPBlockRequest{option::kDeviceProperties, suboption::kNameOfStation,
                                      std::move(*name_value)}
                          .compile();
    auto ip_block =
        DCPBlockRequest{option::kIp, suboption::kIpParameter, std::move(*ip_value)}.compile();
    if (!name_block || !ip_block) {
        return Error{"The request block is too long to send"};
    }
    std::vector<std::uint8_t> dcp_data = std::move(*name_block);
    dcp_data.insert(dcp_data.end(), ip_block->begin(), ip_block->end());
    auto sent = send_frame(mac, dcp_data, frame_id::kSet, service_id::kSet, response_delay::kSet);
    if (!sent) {
        return sent.error();
    }

    // The dereference needs a mac that converts, so this must stay behind the successful send.
    ExpectedPeer peer{*mac_address(mac), request_xid()};
    CollectionWindow window;
    while (true) {
        auto answer = receive_answer(window.end(), peer);
        if (!answer) {
            return answer.error();
        }
        if (!answer.value()) {
            return std::string("No response received");
        }
        auto answers = control_answers(answer.value()->packet);
        // A malformed response, or one without a usable Control block, does not end the wait; the
        // next frame may still bring the answer.
        if (answers && !answers->empty()) {
            return verdict(*answers);
        }
    }
}

}  // namespace duduvavi
