#pragma once

#include "platform/MotionPreference.hpp"

namespace vistrel::x11 {

class XConnection;

// The desktop's animation switch as its settings daemon publishes it over
// XSETTINGS (GNOME's, Xfce's and KDE's daemons all do): "Gtk/EnableAnimations"
// at 0 asks for reduced motion. No daemon, no such setting, or a block that
// does not parse asks for nothing.
class X11MotionPreference final : public MotionPreference {
public:
    explicit X11MotionPreference(const XConnection& connection) : connection_(connection) {}
    bool prefersReducedMotion() override;

private:
    const XConnection& connection_;  // outlives this
};

}  // namespace vistrel::x11
