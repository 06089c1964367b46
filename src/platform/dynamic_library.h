// Modules loaded at run time (the plug-ins).
#pragma once

#include <functional>
#include <memory>
#include <string>

class DynamicLibrary {
  public:
    // Closes the module when it is open.
    virtual ~DynamicLibrary() = default;
    // Only an absolute path is taken: a bare name would be looked for along
    // the system's library search path, which is not where plug-ins live.
    // False on failure; Error() says why.
    virtual bool Open(const std::string& absolutePath) = 0;
    // The address of an exported symbol, or null (Error() says why).
    virtual void* Symbol(const char* name) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // The system's handle of the open module, for the module itself.
    virtual void* Handle() const = 0;
    // What the last failed operation reported.
    virtual const std::string& Error() const = 0;
};

using DynamicLibraryFactory = std::function<std::unique_ptr<DynamicLibrary>()>;
