// What the DCC send benchmarks share: a transfer on real sockets in the Qt
// event loop, the file it sends and the CPU time it costs.
#pragma once

#include <QCoreApplication>

#include <sys/resource.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "frames/dcc_transfer.h"
#include "platform/qt/posix_listen_socket.h"
#include "platform/qt/posix_transfer_file.h"
#include "platform/qt/qt_platform.h"

namespace dcc_bench {

constexpr uint32_t kLoopback = 0x7F000001;
constexpr size_t kFileSize = size_t(200) << 20;

// A transfer window nobody looks at, but for its state line.
struct View : DccTransferView {
    void SetCaption(std::string_view) override {}
    void SetPath(std::string_view) override {}
    void SetStateLine(std::string_view t) override { state = t; }
    void SetByteCountLine(std::string_view) override {}
    void SetProgress(int) override {}
    void SetCancelLabel(std::string_view) override {}
    void RequestDestroy() override {}
    std::string state;
};

// The one application of the process, made on the first call.
inline QCoreApplication& App(const char* name) {
    static int argc = 1;
    static std::string program = name;
    static char* argv[] = {program.data(), nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// User and system time of this process.
inline double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// kFileSize bytes that do not compress, the same on every run.
inline void WriteSourceFile(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    std::string chunk(1 << 20, '\0');
    uint32_t x = 12345;
    for (size_t done = 0; done < kFileSize; done += chunk.size()) {
        for (char& c : chunk) c = char((x = x * 1103515245 + 12345) >> 24);
        out.write(chunk.data(), std::streamsize(chunk.size()));
    }
}

// Real sockets, timers and files, offers announced on loopback; the
// benchmark says where an offer goes.
struct QtDcc {
    QtDcc() {
        env.sockets = &sockets;
        env.timers = &timers;
        env.files = &files;
        env.announcedAddress = [] { return kLoopback; };
    }
    QtDcc(const QtDcc&) = delete;
    QtDcc& operator=(const QtDcc&) = delete;

    QtSocketFactory sockets;
    QtTimers timers;
    PosixTransferFiles files;
    DccEnv env;
};

// The DCC settings with this block size, on any free port.
inline AppSettings::DccSection Settings(int64_t sendPackets) {
    AppSettings::DccSection dcc;
    dcc.DccSendPackets = int32_t(sendPackets);
    dcc.Port = 0;
    return dcc;
}

}  // namespace dcc_bench
