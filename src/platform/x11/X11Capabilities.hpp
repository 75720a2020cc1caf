#pragma once

#include <string>
#include <vector>

namespace vistrel::x11 {

class XConnection;

// What the X server offers, probed once per process. The permission answers
// of the desktop come from here: on X11 nothing has to be granted, an
// extension is either present or not.
struct X11Capabilities {
    bool randr15 = false;
    bool composite = false;
    bool damage = false;
    bool xfixes5 = false;
    bool xtest = false;
    bool xinput22 = false;
    bool shm = false;
    bool shape = false;

    // Control of other windows and synthetic input need XTest and XInput 2.
    bool canControlInput() const { return xtest && xinput22; }
    // Capture that leaves Vistrel's own windows out needs these three.
    bool canCapture() const { return composite && damage && xfixes5; }

    // Names of the missing extensions the backend cannot work without, and of
    // those it works around.
    std::vector<std::string> missingRequired() const;
    // The same, split by what each is needed for.
    std::vector<std::string> missingForInput() const;
    std::vector<std::string> missingForCapture() const;
    std::vector<std::string> missingOptional() const;
    // One "[Vistrel] " line naming what is missing; empty when nothing is.
    std::string missingReport() const;

    static X11Capabilities probe(const XConnection& connection);
};

}  // namespace vistrel::x11
