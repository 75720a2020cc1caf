/*
 * Finds out which extensions the X server has, and in which versions, and turns the result into
 * name lists and one line of text. probe sends its version requests in one pass and collects the
 * replies in a second, and the same has flags guard both. The missing functions read only the
 * finished flags: missingRequired builds on the input and capture lists, and missingReport joins
 * the required names with the optional ones.
 */
#include "x11/X11Capabilities.hpp"

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include "x11/XConnection.hpp"
#include "x11/XReply.hpp"

namespace vistrel::x11 {

namespace {

bool present(xcb_connection_t* c, xcb_extension_t* ext) {
    // The data belongs to xcb's own cache and must not be freed here.
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, ext);
    return data && data->present;
}

bool atLeast(std::uint32_t major, std::uint32_t minor, std::uint32_t wantMajor, std::uint32_t wantMinor) {
    // The minor number counts only when the majors are equal: against 1.5, both 2.0 and 1.10 pass,
    // while 1.4 does not.
    return major > wantMajor || (major == wantMajor && minor >= wantMinor);
}

void appendJoined(std::string& out, const std::vector<std::string>& names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += names[i];
    }
}

}  // namespace

X11Capabilities X11Capabilities::probe(const XConnection& connection) {
    xcb_connection_t* c = connection.get();
    X11Capabilities caps;
    // Ask every version at once, then read the answers: one round trip in all.
    const bool hasRandr = present(c, &xcb_randr_id);
    const bool hasComposite = present(c, &xcb_composite_id);
    const bool hasDamage = present(c, &xcb_damage_id);
    const bool hasXfixes = present(c, &xcb_xfixes_id);
    const bool hasXtest = present(c, &xcb_test_id);
    const bool hasXinput = present(c, &xcb_input_id);
    const bool hasShm = present(c, &xcb_shm_id);
    const bool hasShape = present(c, &xcb_shape_id);

    // A cookie stays zero, and must not be waited on, unless its extension is present.
    xcb_randr_query_version_cookie_t randr{};
    xcb_composite_query_version_cookie_t composite{};
    xcb_damage_query_version_cookie_t damage{};
    xcb_xfixes_query_version_cookie_t xfixes{};
    xcb_test_get_version_cookie_t xtest{};
    xcb_input_xi_query_version_cookie_t xinput{};
    xcb_shm_query_version_cookie_t shm{};
    xcb_shape_query_version_cookie_t shape{};
    // Each request is guarded because xcb shuts the whole connection down when a request is sent
    // for an extension the server does not have. The numbers passed are the version asked for; the
    // server may answer with a lower one, which is why some replies are compared again below.
    if (hasRandr) randr = xcb_randr_query_version(c, 1, 5);
    if (hasComposite) composite = xcb_composite_query_version(c, 0, 4);
    if (hasDamage) damage = xcb_damage_query_version(c, 1, 1);
    if (hasXfixes) xfixes = xcb_xfixes_query_version(c, 5, 0);
    if (hasXtest) xtest = xcb_test_get_version(c, 2, 2);
    if (hasXinput) xinput = xcb_input_xi_query_version(c, 2, 2);
    if (hasShm) shm = xcb_shm_query_version(c);
    if (hasShape) shape = xcb_shape_query_version(c);

    if (hasRandr) {
        // A failed request gives no reply and leaves the flag false, as if the extension were
        // absent.
        if (auto r = fetchReply(c, xcb_randr_query_version_reply, randr))
            caps.randr15 = atLeast(r->major_version, r->minor_version, 1, 5);
    }
    // No minimum version is asked of this one, so getting a reply is enough; the same holds for
    // DAMAGE, XTEST, MIT-SHM and SHAPE.
    if (hasComposite) caps.composite = fetchReply(c, xcb_composite_query_version_reply, composite) != nullptr;
    if (hasDamage) caps.damage = fetchReply(c, xcb_damage_query_version_reply, damage) != nullptr;
    if (hasXfixes) {
        if (auto r = fetchReply(c, xcb_xfixes_query_version_reply, xfixes))
            caps.xfixes5 = r->major_version >= 5;
    }
    if (hasXtest) caps.xtest = fetchReply(c, xcb_test_get_version_reply, xtest) != nullptr;
    if (hasXinput) {
        if (auto r = fetchReply(c, xcb_input_xi_query_version_reply, xinput))
            caps.xinput22 = atLeast(r->major_version, r->minor_version, 2, 2);
    }
    if (hasShm) caps.shm = fetchReply(c, xcb_shm_query_version_reply, shm) != nullptr;
    if (hasShape) caps.shape = fetchReply(c, xcb_shape_query_version_reply, shape) != nullptr;
    return caps;
}

std::vector<std::string> X11Capabilities::missingForInput() const {
    std::vector<std::string> out;
    if (!xinput22) out.emplace_back("XInputExtension 2.2");
    if (!xtest) out.emplace_back("XTEST");
    return out;
}

std::vector<std::string> X11Capabilities::missingForCapture() const {
    std::vector<std::string> out;
    if (!composite) out.emplace_back("Composite");
    if (!damage) out.emplace_back("DAMAGE");
    if (!xfixes5) out.emplace_back("XFIXES 5");
    return out;
}

std::vector<std::string> X11Capabilities::missingRequired() const {
    std::vector<std::string> out = missingForInput();
    const auto capture = missingForCapture();
    out.insert(out.end(), capture.begin(), capture.end());
    // MIT-SHM is in neither the input nor the capture list, so it is added here and shows up only
    // in the full list.
    if (!shm) out.emplace_back("MIT-SHM");
    return out;
}

std::vector<std::string> X11Capabilities::missingOptional() const {
    std::vector<std::string> out;
    // The remark in brackets is part of the name and is printed in the report as it stands.
    if (!randr15) out.emplace_back("RANDR 1.5 (one screen the size of the root window is assumed)");
    if (!shape) out.emplace_back("SHAPE");
    return out;
}

std::string X11Capabilities::missingReport() const {
    const auto required = missingRequired();
    const auto optional = missingOptional();
    // The empty string tells the caller that there is nothing to print.
    if (required.empty() && optional.empty()) return {};
    // Without XTEST and SHAPE the line reads "[Vistrel] X server lacks required extensions: XTEST;
    // optional extensions: SHAPE".
    std::string line = "[Vistrel] X server lacks";
    if (!required.empty()) {
        line += " required extensions: ";
        appendJoined(line, required);
        // The semicolon is written only when an optional part follows, so a line with required
        // names alone ends after the last name.
        if (!optional.empty()) line += ";";
    }
    if (!optional.empty()) {
        line += " optional extensions: ";
        appendJoined(line, optional);
    }
    return line;
}

}  // namespace vistrel::x11
