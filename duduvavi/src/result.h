#pragma once

#include <string>
#include <utility>
#include <variant>

namespace duduvavi {

// A fatal condition of an engine operation: the operation cannot go on and ends with this.
struct Error {
    std::string message;
};

// The value of an operation, or the fatal error that ended it.
template <typename T>
class [[nodiscard]] Result {
  public:
    Result(T value) : outcome_(std::move(value)) {}
    Result(Error error) : outcome_(std::move(error)) {}

    [[nodiscard]] bool ok() const { return std::holds_alternative<T>(outcome_); }
    explicit operator bool() const { return ok(); }

    [[nodiscard]] T& value() & { return std::get<T>(outcome_); }
    [[nodiscard]] const T& value() const& { return std::get<T>(outcome_); }
    [[nodiscard]] T&& value() && { return std::get<T>(std::move(outcome_)); }
    [[nodiscard]] const Error& error() const { return std::get<Error>(outcome_); }

  private:
    std::variant<T, Error> outcome_;
};

// The value of an operation that has nothing to return but may fail.
struct Done {};
using Status = Result<Done>;

}  // namespace duduvavi
