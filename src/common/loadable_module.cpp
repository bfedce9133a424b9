#include "common/loadable_module.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace common {

namespace {

// The libraries the modules link, by the file name the dynamic loader reports, and the
// Debian packages that hold them.
const std::pair<const char*, const char*> packages[] = {
    {"libavformat.so", "libavformat59"}, {"libavcodec.so", "libavcodec59"}, {"libavutil.so", "libavutil57"},
    {"libswscale.so", "libswscale6"},    {"libwebpmux.so", "libwebpmux3"},  {"libwebp.so", "libwebp7"},
    {"libSDL2-2.0.so", "libsdl2-2.0-0"}, {"libunicorn.so", "libunicorn2"},  {"libcapstone.so", "libcapstone4"},
};

std::filesystem::path programFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path(".") : program.parent_path();
}

// The dynamic loader's message begins with the file it could not open when a library the
// module needs is missing: "libavformat.so.59: cannot open shared object file: ...".
std::string explain(const std::string& purpose, const std::filesystem::path& module, const std::string& message) {
    const std::string library = message.substr(0, message.find(':'));
    for (const auto& [prefix, package] : packages)
        if (library.starts_with(prefix))
            return purpose + " needs " + library + " (Debian package " + package + "): " + message;
    return purpose + " needs " + module.filename().string() + ", which cannot be loaded: " + message;
}

}  // namespace

const void* moduleEntry(const std::string& name, const char* entry, const std::string& purpose) {
    static std::mutex mutex;
    static std::map<std::string, void*> loaded;
    const std::lock_guard lock(mutex);
    void*& handle = loaded[name];
    const std::string file = "retrace-" + name + ".so";
    if (handle == nullptr) {
        const std::filesystem::path folder = programFolder();
        const std::vector<std::filesystem::path> places = {folder / file, folder / ".." / "lib" / "retrace" / file};
        std::error_code error;
        const auto found = std::find_if(places.begin(), places.end(),
                                        [&](const std::filesystem::path& place) { return exists(place, error); });
        if (found == places.end())
            throw MissingPart(purpose + " needs " + file + ", found neither at " + places[0].string() + " nor at " +
                              places[1].string());
        handle = dlopen(found->c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* message = dlerror();
            throw MissingPart(explain(purpose, *found, message ? message : "unknown error"));
        }
    }
    const void* address = dlsym(handle, entry);
    if (address == nullptr) throw MissingPart(purpose + ": " + file + " has no " + entry);
    return address;
}

}  // namespace common
