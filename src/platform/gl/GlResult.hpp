#pragma once

#include <cassert>
#include <utility>
#include <variant>

#include "platform/gl/GlError.hpp"

namespace vistrel {

// A value or the reason there is none. GL and EGL failures are ordinary
// outcomes on machines without a usable driver, so they travel as values.
template <typename T>
class GlResult {
public:
    GlResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    GlResult(GlError error) : state_(std::in_place_index<1>, std::move(error)) {}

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
    const GlError& error() const {
        assert(!ok());
        return std::get<1>(state_);
    }

private:
    std::variant<T, GlError> state_;
};

// The result of an operation that yields nothing but success.
struct GlDone {};
using GlStatus = GlResult<GlDone>;

}  // namespace vistrel
