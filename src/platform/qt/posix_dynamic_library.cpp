/*
 * Loads one module at a time through dlopen and keeps the text of the last failure. Opening closes
 * whatever was open before, and the destructor closes too, so symbol addresses from a module must
 * not be used after either.
 */
#include "platform/qt/posix_dynamic_library.h"

#include <dlfcn.h>

namespace {
std::string LastDlError(const char* fallback) {
    // dlerror() clears its message as it hands it over, so it is called once and the result kept.
    const char* text = ::dlerror();
    return text ? std::string(text) : std::string(fallback);
}
}  // namespace

PosixDynamicLibrary::~PosixDynamicLibrary() {
    Close();
}

bool PosixDynamicLibrary::Open(const std::string& absolutePath) {
    Close();
    if (absolutePath.empty() || absolutePath.front() != '/') {
        error_ = "not an absolute path: " + absolutePath;
        return false;
    }
    ::dlerror();
    handle_ = ::dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        error_ = LastDlError("cannot be loaded");
        return false;
    }
    error_.clear();
    return true;
}

void* PosixDynamicLibrary::Symbol(const char* name) {
    if (!handle_) {
        error_ = "no module is open";
        return nullptr;
    }
    // A symbol may legitimately be null; only dlerror() tells a failure.
    ::dlerror();
    void* address = ::dlsym(handle_, name);
    if (!address) error_ = LastDlError("symbol not found");
    return address;
}

void PosixDynamicLibrary::Close() {
    if (!handle_) return;
    if (::dlclose(handle_) != 0) error_ = LastDlError("cannot be unloaded");
    // The handle is dropped even when dlclose fails, so it is never closed twice.
    handle_ = nullptr;
}

std::unique_ptr<DynamicLibrary> MakePosixDynamicLibrary() {
    return std::make_unique<PosixDynamicLibrary>();
}
