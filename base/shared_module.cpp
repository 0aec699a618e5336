#include "base/shared_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <mutex>

namespace orv {

namespace {

// The folder of the running program, from the kernel's link to it.
std::string ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string s(path, size_t(n));
    const size_t slash = s.rfind('/');
    return slash == std::string::npos ? "." : s.substr(0, slash);
}

}  // namespace

void* SharedModuleFunction(const char* name, const char* function, std::string* error) {
    static std::mutex mutex;
    static std::map<std::string, void*> loaded;  // handles kept for the life of the process
    const std::lock_guard<std::mutex> lock(mutex);
    void*& handle = loaded[name];
    if (!handle) {
        const std::string path = ProgramFolder() + "/../lib/orvelle/liborvelle_" + name + ".so";
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            if (error) *error = dlerror();
            loaded.erase(name);
            return nullptr;
        }
    }
    void* f = dlsym(handle, function);
    if (!f && error) *error = std::string("no ") + function + " in " + name;
    return f;
}

}  // namespace orv
