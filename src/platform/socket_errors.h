// Socket error codes as the program reports them. The numbers are the ones
// users and the error texts have always known; the platform maps its own
// error values onto them (see ErrnoToSocketError).
#pragma once

namespace SockErr {
constexpr int kAccess = 10013;
constexpr int kFault = 10014;
constexpr int kInvalid = 10022;
constexpr int kTooManyFiles = 10024;
constexpr int kWouldBlock = 10035;
constexpr int kInProgress = 10036;
constexpr int kAlready = 10037;
constexpr int kNotSocket = 10038;
constexpr int kDestAddrRequired = 10039;
constexpr int kMsgSize = 10040;
constexpr int kProtoType = 10041;
constexpr int kNoProtoOpt = 10042;
constexpr int kProtoNoSupport = 10043;
constexpr int kSockTypeNoSupport = 10044;
constexpr int kOpNotSupported = 10045;
constexpr int kAfNoSupport = 10047;
constexpr int kAddrInUse = 10048;
constexpr int kAddrNotAvail = 10049;
constexpr int kNetDown = 10050;
constexpr int kNetUnreachable = 10051;
constexpr int kNetReset = 10052;
constexpr int kConnAborted = 10053;
constexpr int kConnReset = 10054;
constexpr int kNoBufs = 10055;
constexpr int kIsConnected = 10056;
constexpr int kNotConnected = 10057;
constexpr int kShutdown = 10058;
constexpr int kTimedOut = 10060;
constexpr int kConnRefused = 10061;
constexpr int kHostUnreachable = 10065;
constexpr int kHostNotFound = 11001;
constexpr int kTryAgain = 11002;
constexpr int kNoRecovery = 11003;
constexpr int kNoData = 11004;
// The TLS handshake or a TLS record failed; the socket says why.
constexpr int kTlsFailed = 12001;
}  // namespace SockErr

// errno values with a counterpart above map to it; any other value is
// returned unchanged (and shown by its number).
int ErrnoToSocketError(int err);
// getaddrinfo's EAI_* results.
int LookupErrorToSocketError(int eaiError);
