#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bytes.h"
#include "datagram_channel.h"

// An in-memory datagram channel: what is sent is recorded, what is received is queued by the
// test (from `on_send`, which sees every request). With the queue empty a receive returns
// nothing at once, as a silent device does at its deadline.
class DatagramLink final : public duduvavi::DatagramChannel {
  public:
    std::vector<Bytes> sent;
    std::deque<Bytes> incoming;
    std::optional<std::string> send_error;
    std::function<void(const Bytes& request, DatagramLink& link)> on_send;

    duduvavi::Status send(std::span<const std::uint8_t> datagram) override {
        if (send_error) {
            return duduvavi::Error{*send_error};
        }
        sent.emplace_back(datagram.begin(), datagram.end());
        if (on_send) {
            on_send(sent.back(), *this);
        }
        return duduvavi::Done{};
    }

    duduvavi::Result<std::optional<std::span<const std::uint8_t>>> receive(
        duduvavi::Clock::time_point) override {
        if (incoming.empty()) {
            return std::optional<std::span<const std::uint8_t>>{};
        }
        current_ = std::move(incoming.front());
        incoming.pop_front();
        return std::optional<std::span<const std::uint8_t>>(current_);
    }

  private:
    Bytes current_;
};
