#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace vistrel {

// Why an operation did not happen, in words fit for a "[Vistrel] " line.
struct Failure {
    std::string message;
};

// A value or the reason there is none. Failures of the window system or the
// driver are ordinary outcomes on some machines, so they travel as values.
template <typename T>
class Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only valid when ok().
    T& value() & {
        assert(ok());
        return std::get<0>(state_);
    }
    const T& value() const& {
        assert(ok());
        return std::get<0>(state_);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(state_));
    }

    // Only valid when !ok().
    const Failure& error() const {
        assert(!ok());
        return std::get<1>(state_);
    }

private:
    std::variant<T, Failure> state_;
};

// The result of an operation that yields nothing but success.
struct Done {};
using Status = Result<Done>;

}  // namespace vistrel
