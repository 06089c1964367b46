/*
 * Translates the platform's socket errors into the program's SockErr numbers with two stateless
 * switches, one for errno values and one for getaddrinfo results. They differ in what happens to a
 * value they do not list: the errno switch passes it through, the lookup switch folds it into one
 * general code. Zero stays zero in both.
 */
#include "platform/socket_errors.h"

#include <netdb.h>
#include <cerrno>

int ErrnoToSocketError(int err) {
    switch (err) {
        case EACCES:
            return SockErr::kAccess;
        case EFAULT:
            return SockErr::kFault;
        case EINVAL:
            return SockErr::kInvalid;
        case EMFILE:
            return SockErr::kTooManyFiles;
        case EAGAIN:
            return SockErr::kWouldBlock;
#if EWOULDBLOCK != EAGAIN
        // On Linux EWOULDBLOCK and EAGAIN are the same number, and two equal case labels do not
        // compile, so this label exists only where they differ.
        case EWOULDBLOCK:
            return SockErr::kWouldBlock;
#endif
        case EINPROGRESS:
            return SockErr::kInProgress;
        case EALREADY:
            return SockErr::kAlready;
        case ENOTSOCK:
            return SockErr::kNotSocket;
        case EDESTADDRREQ:
            return SockErr::kDestAddrRequired;
        case EMSGSIZE:
            return SockErr::kMsgSize;
        case EPROTOTYPE:
            return SockErr::kProtoType;
        case ENOPROTOOPT:
            return SockErr::kNoProtoOpt;
        case EPROTONOSUPPORT:
            return SockErr::kProtoNoSupport;
        case ESOCKTNOSUPPORT:
            return SockErr::kSockTypeNoSupport;
        case EOPNOTSUPP:
            return SockErr::kOpNotSupported;
        case EAFNOSUPPORT:
            return SockErr::kAfNoSupport;
        case EADDRINUSE:
            return SockErr::kAddrInUse;
        case EADDRNOTAVAIL:
            return SockErr::kAddrNotAvail;
        case ENETDOWN:
            return SockErr::kNetDown;
        case ENETUNREACH:
            return SockErr::kNetUnreachable;
        case ENETRESET:
            return SockErr::kNetReset;
        case ECONNABORTED:
            return SockErr::kConnAborted;
        case ECONNRESET:
            return SockErr::kConnReset;
        case ENOBUFS:
            return SockErr::kNoBufs;
        case EISCONN:
            return SockErr::kIsConnected;
        case ENOTCONN:
            return SockErr::kNotConnected;
        case ESHUTDOWN:
            return SockErr::kShutdown;
        // A write after the sending side is gone shares its code with ESHUTDOWN, so the mapping
        // cannot be turned back into an errno.
        case EPIPE:
            return SockErr::kShutdown;
        case ETIMEDOUT:
            return SockErr::kTimedOut;
        case ECONNREFUSED:
            return SockErr::kConnRefused;
        case EHOSTUNREACH:
            return SockErr::kHostUnreachable;
        default:
            // Linux errno values are far below 10000, so an unmapped one cannot be mistaken for a
            // SockErr code.
            return err;
    }
}

int LookupErrorToSocketError(int eaiError) {
    switch (eaiError) {
        case 0:
            return 0;
        case EAI_NONAME:
            return SockErr::kHostNotFound;
#ifdef EAI_NODATA
        case EAI_NODATA:
            return SockErr::kNoData;
#endif
        case EAI_ADDRFAMILY:
            return SockErr::kNoData;
        case EAI_AGAIN:
            return SockErr::kTryAgain;
        default:
            // EAI_FAIL, EAI_MEMORY and EAI_SYSTEM end here too, so no raw EAI_* number leaves this
            // function.
            return SockErr::kNoRecovery;
    }
}
