#pragma once

#include <string_view>

// The maker's web host and support address are build settings
// (VISTREL_WEB_HOST, VISTREL_SUPPORT_EMAIL in CMake) so that a rebranded or
// test build points elsewhere without a source change.
// The version is the project's version in the top-level CMakeLists.txt, so
// the programs and the package can never disagree.
#if !defined(VISTREL_WEB_HOST) || !defined(VISTREL_SUPPORT_EMAIL) || !defined(VISTREL_VERSION)
#error "VISTREL_VERSION, VISTREL_WEB_HOST and VISTREL_SUPPORT_EMAIL come from the build (src/CMakeLists.txt)"
#endif

namespace vistrel {

// The product's fixed identity. None of these changes at run time.
struct StageProductMeta {
    static constexpr std::string_view productId = "vistrel";  // key in the versions feed
    static constexpr std::string_view productName = "Vistrel";
    static constexpr std::string_view version = VISTREL_VERSION;
    static constexpr std::string_view webHost = VISTREL_WEB_HOST;
    static constexpr std::string_view versionsURL = "https://" VISTREL_WEB_HOST "/releases/versions.json";
    static constexpr std::string_view supportEmail = VISTREL_SUPPORT_EMAIL;
};

namespace detail {

// A bare host name: letters, digits, dots and hyphens, so that the feed
// address above is always a valid https address.
constexpr bool isPlainHostName(std::string_view host) {
    if (host.empty() || host.front() == '.' || host.back() == '.') return false;
    for (char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '-';
        if (!ok) return false;
    }
    return true;
}

constexpr bool looksLikeMailAddress(std::string_view address) {
    const auto at = address.find('@');
    return at != std::string_view::npos && at > 0 && at + 1 < address.size() &&
           address.find('@', at + 1) == std::string_view::npos && isPlainHostName(address.substr(at + 1));
}

}  // namespace detail

static_assert(detail::isPlainHostName(StageProductMeta::webHost),
              "VISTREL_WEB_HOST must be a bare host name such as vistrel.ostrand.app");
static_assert(detail::looksLikeMailAddress(StageProductMeta::supportEmail),
              "VISTREL_SUPPORT_EMAIL must be an address such as support@ostrand.app");

}  // namespace vistrel
