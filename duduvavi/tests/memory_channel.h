#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "bytes.h"
#include "dcp.h"

// An in-memory link: what the handler sends is recorded, what it receives is queued by the test.
// With the queue empty a receive waits out its deadline, as a quiet link does.
struct MemoryLink {
    std::vector<Bytes> sent;
    std::deque<Bytes> incoming;
    std::optional<std::string> send_error;
    std::optional<std::string> receive_error;
    // Called after every send, so that a test can answer the request it saw.
    std::function<void(const Bytes& frame, MemoryLink& link)> on_send;
};

class MemorySender final : public duduvavi::FrameSender {
  public:
    explicit MemorySender(std::shared_ptr<MemoryLink> link) : link_(std::move(link)) {}

    duduvavi::Status send(std::span<const std::uint8_t> frame) override {
        if (link_->send_error) {
            return duduvavi::Error{*link_->send_error};
        }
        link_->sent.emplace_back(frame.begin(), frame.end());
        if (link_->on_send) {
            link_->on_send(link_->sent.back(), *link_);
        }
        return duduvavi::Done{};
    }

  private:
    std::shared_ptr<MemoryLink> link_;
};

class MemoryReceiver final : public duduvavi::FrameReceiver {
  public:
    explicit MemoryReceiver(std::shared_ptr<MemoryLink> link) : link_(std::move(link)) {}

    duduvavi::Result<std::optional<std::span<const std::uint8_t>>> receive(
        duduvavi::Clock::time_point deadline) override {
        if (link_->receive_error) {
            return duduvavi::Error{*link_->receive_error};
        }
        if (link_->incoming.empty()) {
            std::this_thread::sleep_until(deadline);
            return std::optional<std::span<const std::uint8_t>>{};
        }
        current_ = std::move(link_->incoming.front());
        link_->incoming.pop_front();
        return std::optional{std::span<const std::uint8_t>(current_)};
    }

  private:
    std::shared_ptr<MemoryLink> link_;
    Bytes current_;
};

inline constexpr const char* kOwnMac = "02:00:00:00:aa:01";

inline duduvavi::Dcphandler handler_on(const std::shared_ptr<MemoryLink>& link, std::uint32_t xid) {
    return duduvavi::Dcphandler(kOwnMac, std::make_unique<MemorySender>(link),
                                std::make_unique<MemoryReceiver>(link), xid);
}
