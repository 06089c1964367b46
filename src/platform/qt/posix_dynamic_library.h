// Plug-in modules through dlopen.
#pragma once

#include <memory>
#include <string>

#include "platform/dynamic_library.h"

// Every symbol is resolved at once (a module with a missing dependency
// fails here, not in the middle of a call later), and the module's symbols
// stay out of the global namespace, so two plug-ins cannot clash.
class PosixDynamicLibrary : public DynamicLibrary {
  public:
    PosixDynamicLibrary() = default;
    ~PosixDynamicLibrary() override;
    PosixDynamicLibrary(const PosixDynamicLibrary&) = delete;
    PosixDynamicLibrary& operator=(const PosixDynamicLibrary&) = delete;

    bool Open(const std::string& absolutePath) override;
    void* Symbol(const char* name) override;
    void Close() override;
    bool IsOpen() const override { return handle_ != nullptr; }
    void* Handle() const override { return handle_; }
    const std::string& Error() const override { return error_; }

  private:
    void* handle_ = nullptr;
    std::string error_;
};

std::unique_ptr<DynamicLibrary> MakePosixDynamicLibrary();
