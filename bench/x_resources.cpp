// What one process holds in the X server, from the X-Resource extension:
//
//   x_resources PID
//
// prints one line, the counts over every connection whose client is that
// local process: "connections N windows N pixmaps N pictures N gcs N
// cursors N other N pixmap-bytes N". Exits 1 when the server does not
// answer or has no X-Resource 1.2 (which names a client's process).
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

std::string atomName(xcb_connection_t* c, xcb_atom_t atom) {
    Reply<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
    if (!name) return "?";
    return std::string(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
}

// The client ids (resource bases) of the connections of the process.
std::vector<std::uint32_t> clientsOf(xcb_connection_t* c, std::uint32_t pid) {
    xcb_res_client_id_spec_t everyPid{XCB_NONE, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    Reply<xcb_res_query_client_ids_reply_t> ids(
        xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &everyPid), nullptr));
    std::vector<std::uint32_t> clients;
    if (!ids) return clients;
    for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem; xcb_res_client_id_value_next(&it)) {
        if (xcb_res_client_id_value_value_length(it.data) < 1) continue;
        if (*xcb_res_client_id_value_value(it.data) == pid) clients.push_back(it.data->spec.client);
    }
    return clients;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: x_resources PID\n");
        return 2;
    }
    const auto pid = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    Reply<xcb_res_query_version_reply_t> version(
        xcb_res_query_version_reply(c, xcb_res_query_version(c, 1, 2), nullptr));
    if (!version || (version->server_major == 1 && version->server_minor < 2)) return 1;

    std::map<std::string, std::uint64_t> counts;
    std::uint64_t pixmapBytes = 0;
    const auto clients = clientsOf(c, pid);
    for (std::uint32_t client : clients) {
        Reply<xcb_res_query_client_resources_reply_t> resources(
            xcb_res_query_client_resources_reply(c, xcb_res_query_client_resources(c, client), nullptr));
        if (resources) {
            for (auto it = xcb_res_query_client_resources_types_iterator(resources.get()); it.rem;
                 xcb_res_type_next(&it)) {
                counts[atomName(c, it.data->resource_type)] += it.data->count;
            }
        }
        Reply<xcb_res_query_client_pixmap_bytes_reply_t> bytes(
            xcb_res_query_client_pixmap_bytes_reply(c, xcb_res_query_client_pixmap_bytes(c, client), nullptr));
        if (bytes) pixmapBytes += bytes->bytes;
    }
    std::uint64_t other = 0;
    for (const auto& [type, count] : counts) {
        if (type != "WINDOW" && type != "PIXMAP" && type != "PICTURE" && type != "GC" && type != "CURSOR") {
            other += count;
        }
    }
    std::printf("connections %zu windows %llu pixmaps %llu pictures %llu gcs %llu cursors %llu other %llu "
                "pixmap-bytes %llu\n",
                clients.size(), static_cast<unsigned long long>(counts["WINDOW"]),
                static_cast<unsigned long long>(counts["PIXMAP"]), static_cast<unsigned long long>(counts["PICTURE"]),
                static_cast<unsigned long long>(counts["GC"]), static_cast<unsigned long long>(counts["CURSOR"]),
                static_cast<unsigned long long>(other), static_cast<unsigned long long>(pixmapBytes));
    xcb_disconnect(c);
    return 0;
}
