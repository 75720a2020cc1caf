#pragma once

#include <string>

namespace vistrel::testing {

// The stage's two drawers, as a desktop test forces and recognises them.
enum class Drawer { cpu, gl };

// The value of VISTREL_STAGE_BACKEND that forces the drawer: "cpu" or "gl".
inline std::string backendName(Drawer drawer) { return drawer == Drawer::cpu ? "cpu" : "gl"; }

// The environment entry that forces the drawer on the application.
inline std::string forcedDrawerEnvironment(Drawer drawer) { return "VISTREL_STAGE_BACKEND=" + backendName(drawer); }

// How the application's "Stage drawing:" line names the drawer.
inline std::string loggedDrawerName(Drawer drawer) { return drawer == Drawer::cpu ? "CPU executor" : "OpenGL"; }

}  // namespace vistrel::testing
