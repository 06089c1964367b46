/*
 * Turns numeric socket error codes into display text through one fixed table, with the bare number
 * as the fallback when SocketErrorName finds no row.
 */
#include "net/socket_error_names.h"

namespace {
// name points to a string literal, so the pointer handed out stays valid for the whole run and is
// not to be freed.
struct ErrorName {
    int code;
    const char* name;
};

// Searched in this order.
constexpr ErrorName kSocketErrorNames[] = {
    {10093, "NOTINITIALISED"},
    {10050, "ENETDOWN"},
    {10013, "EACCES"},
    {10047, "EAFNOSUPPORT"},
    {10048, "EADDRINUSE"},
    {10049, "EADDRNOTAVAIL"},
    {10053, "connection aborted"},
    {10061, "connection refused"},
    {10054, "connection reset"},
    {10039, "EDESTADDRREQ"},
    {10014, "EFAULT"},
    {10036, "EINPROGRESS"},
    {10022, "EINVAL"},
    {10056, "EISCONN"},
    {10024, "EMFILE"},
    {10040, "EMSGSIZE"},
    {10051, "network is unreachable"},
    {10055, "ENOBUFS"},
    {10057, "ENOTCONN"},
    {10038, "ENOTSOCK"},
    {10045, "EOPNOTSUPP"},
    {10043, "EPROTONOSUPPORT"},
    {10041, "EPROTOTYPE"},
    {10052, "ENETRESET"},
    {10058, "ESHUTDOWN"},
    {10044, "ESOCKTNOSUPPORT"},
    {10060, "timed out"},
    {10035, "EWOULDBLOCK"},
    {10042, "ENOPROTOOPT"},
    {11001, "host not found"},
    {10065, "host is unreachable"},
    {11002, "TRY_AGAIN"},
    {11003, "NO_RECOVERY"},
    {11004, "NO_DATA"},
    {12001, "TLS failed"},
};
}  // namespace

const char* SocketErrorName(int code) {
    // No code appears twice, so the order affects only the number of comparisons.
    for (const auto& e : kSocketErrorNames)
        if (e.code == code) return e.name;
    return nullptr;
}

std::string SocketErrorText(int code) {
    // The std::string comes first because two char pointers cannot be added; 10061 gives "Socket:
    // connection refused".
    if (const char* name = SocketErrorName(code)) return std::string("Socket: ") + name;
    // Zero and negative codes also end here, as in "Socket: 0".
    return "Socket: " + std::to_string(code);
}
