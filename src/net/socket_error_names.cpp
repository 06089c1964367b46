#include "net/socket_error_names.h"

#include <cctype>
#include <cstring>

#include "platform/socket_errors.h"

namespace {
// name points to a string literal, so the pointer handed out stays valid for the whole run and is
// not to be freed.
struct ErrorName {
    int code;
    const char* name;
};

// Every code the platform maps errors onto, in words: the numbers come from
// another system and tell the user nothing.
constexpr ErrorName kSocketErrorNames[] = {
    {SockErr::kAccess, "permission denied"},
    {SockErr::kFault, "bad address"},
    {SockErr::kInvalid, "invalid argument"},
    {SockErr::kTooManyFiles, "too many open files"},
    {SockErr::kWouldBlock, "operation would block"},
    {SockErr::kInProgress, "operation in progress"},
    {SockErr::kAlready, "operation already in progress"},
    {SockErr::kNotSocket, "not a socket"},
    {SockErr::kDestAddrRequired, "destination address required"},
    {SockErr::kMsgSize, "message too long"},
    {SockErr::kProtoType, "wrong protocol type for socket"},
    {SockErr::kNoProtoOpt, "protocol option not available"},
    {SockErr::kProtoNoSupport, "protocol not supported"},
    {SockErr::kSockTypeNoSupport, "socket type not supported"},
    {SockErr::kOpNotSupported, "operation not supported"},
    {SockErr::kAfNoSupport, "address family not supported"},
    {SockErr::kAddrInUse, "address in use"},
    {SockErr::kAddrNotAvail, "address not available"},
    {SockErr::kNetDown, "network is down"},
    {SockErr::kNetUnreachable, "network is unreachable"},
    {SockErr::kNetReset, "connection dropped by the network"},
    {SockErr::kConnAborted, "connection aborted"},
    {SockErr::kConnReset, "connection reset"},
    {SockErr::kNoBufs, "no buffer space available"},
    {SockErr::kIsConnected, "already connected"},
    {SockErr::kNotConnected, "not connected"},
    {SockErr::kShutdown, "connection shut down"},
    {SockErr::kTimedOut, "timed out"},
    {SockErr::kConnRefused, "connection refused"},
    {SockErr::kHostUnreachable, "host is unreachable"},
    {SockErr::kHostNotFound, "host not found"},
    {SockErr::kTryAgain, "name server did not answer, try again later"},
    {SockErr::kNoRecovery, "name lookup failed"},
    {SockErr::kNoData, "host has no address"},
    {SockErr::kTlsFailed, "TLS failed"},
    {10093, "network not initialised"},
};
}  // namespace

std::string SocketErrorName(int code) {
    for (const auto& e : kSocketErrorNames)
        if (e.code == code) return e.name;
    if (code == 0) return "unknown error";
    // An errno value without a counterpart is passed on as it is; its own
    // untranslated text, as a translation would not be Shift-JIS.
    if (const char* text = ::strerrordesc_np(code)) {
        std::string words(text);
        if (!words.empty())
            words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
        return words;
    }
    return "error " + std::to_string(code);
}

std::string SocketErrorText(int code) {
    return "Socket: " + SocketErrorName(code);
}
