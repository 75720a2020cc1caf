/*
 * Creates a uniquely named directory for a test and removes the whole tree in the destructor. An
 * empty path_ marks an object that owns nothing. Creating and writing report failure by throwing,
 * while clean-up ignores file system errors.
 */
#include "TemporaryDirectory.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace vistrel::testing {

namespace fs = std::filesystem;

TemporaryDirectory::TemporaryDirectory() {
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, which
    // afterwards holds the real name.
    std::string pattern = (fs::temp_directory_path() / "vistrel-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory");
    path_ = pattern;
}

TemporaryDirectory::TemporaryDirectory(TemporaryDirectory&& other) noexcept : path_(std::move(other.path_)) {
    // A moved-from path has no guaranteed value; clearing it keeps the other destructor from
    // deleting the directory.
    other.path_.clear();
}

TemporaryDirectory::~TemporaryDirectory() {
    if (path_.empty()) return;
    std::error_code ec;
    // Tests may have made parts read-only; give them back before removing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Changing permissions follows symbolic links, so links are skipped to leave targets
        // outside the tree alone. A directory is visited before it is entered, so its rights are
        // restored in time.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    fs::remove_all(path_, ec);
}

fs::path TemporaryDirectory::write(const fs::path& relative, std::string_view bytes) const {
    const fs::path target = path_ / relative;
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + target.string());
    return target;
}

std::string readFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vistrel::testing
