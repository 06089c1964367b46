// A folder of its own for a DCC test's files, and the Qt pieces of DCC the
// core is given; they outlive the core.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <system_error>

#include "platform/qt/posix_transfer_file.h"
#include "platform/qt/posix_listen_socket.h"

struct DccScene {
    DccScene() {
        char tmpl[] = "/tmp/seltr-dccgui-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    ~DccScene() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir;
    QtSocketFactory sockets;
    PosixTransferFiles transferFiles;
};
