/*
 * Starts real IRC daemons, a services package and a bouncer as child processes for the tests, each
 * configured from text built here. The server constructors share one path: find the unpacked
 * package, fill in a Launch, and hand Start a callback that takes a port, writes the configuration
 * into dir_ and returns the command line. A failure leaves its reason in error_, and a callback
 * that fails returns an empty command line. Order matters between them: Atheme needs a running
 * InspIRCd with a link port, and ircd-hybrid and ircd-irc2 need their LoopbackDns answering first.
 */
#include "irc_servers.h"

#include <QCryptographicHash>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "ngircd_fixture.h"

// The environment wins over the compiled-in folder. A variable that is set but empty counts as
// unset, so it cannot turn package paths into ones under "/".
std::string ServersDir() {
    if (const char* env = std::getenv("SELTR_SERVERS_DIR"); env && *env) return env;
    return SELTR_SERVERS_DIR;
}

namespace {

// The unpacked package's folder, or "" with error set when its file is not
// there.
std::string Unpacked(const std::string& package, const std::string& file, std::string& error) {
    // The file argument brings its own leading slash: package "znc" and file "/usr/bin/znc" give
    // <folder>/znc/usr/bin/znc.
    const std::string root = ServersDir() + "/" + package;
    // X_OK asks for more than existence: a binary that lost its execute bit is reported as not
    // unpacked too.
    if (access((root + file).c_str(), X_OK) != 0) {
        error = package + " is not unpacked in " + ServersDir() +
                " (scripts/fetch-servers.sh fetches it)";
        return {};
    }
    // On success error is left untouched. Callers tell the two outcomes apart by the returned
    // string being empty.
    return root;
}

// A file that does not exist yet reads as empty text and gives false, so this can be polled before
// the log is created. The whole file is read again on each call.
bool FileContains(const std::string& path, const std::string& text) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str().find(text) != std::string::npos;
}

}  // namespace

// withServicesLink adds a listener for servers, which AthemeServices needs. An empty tlsCertDir
// means no TLS listener; otherwise the folder must hold server.pem and server.key.
InspircdServer::InspircdServer(bool withServicesLink, const std::string& tlsCertDir)
    : ServerProcess("inspircd") {
    const std::string root = Unpacked("inspircd", "/usr/sbin/inspircd", error_);
    if (root.empty()) return;
    Launch launch;
    // The callback captures root and the constructor's parameters by reference, so it may run only
    // while the constructor does. Keeping it for a later restart would leave those references
    // dangling.
    Start(launch, [&](uint16_t port) -> std::vector<std::string> {
        std::ostringstream c;
        c << "<path configdir=\"" << dir_ << "\" datadir=\"" << dir_ << "\" logdir=\"" << dir_
          << "\" moduledir=\"" << root << "/usr/lib/inspircd/modules\">\n"
          << "<pid file=\"" << dir_ << "/inspircd.pid\">\n"
          << "<server name=\"" << kName
          << "\" description=\"Seltra test\" network=\"SeltraTest\">\n"
          << "<admin name=\"test\" nick=\"test\" email=\"test@example.invalid\">\n"
          << "<bind address=\"127.0.0.1\" port=\"" << port
          << "\" type=\"clients\">\n"
          // Many clients from one address, as fast as a test goes; no host
          // or ident lookups.
          << "<connect name=\"main\" allow=\"*\" maxchans=\"50\" timeout=\"20\" pingfreq=\"120\" "
             "hardsendq=\"1M\" softsendq=\"64k\" recvq=\"16k\" threshold=\"1000\" "
             "commandrate=\"100000\" fakelag=\"off\" localmax=\"1000\" globalmax=\"1000\" "
             "useident=\"no\" limit=\"5000\" resolvehostnames=\"no\" usednsbl=\"no\">\n"
          << "<dns timeout=\"1\">\n"
          << "<options prefixquit=\"\" hostintopic=\"no\">\n"
          << "<performance clonesonconnect=\"no\" quietbursts=\"yes\">\n"
          << "<security hideserver=\"\" announceinvites=\"dynamic\">\n"
          << "<limits maxnick=\"30\" maxchan=\"64\" maxmodes=\"20\" maxident=\"11\" "
             "maxquit=\"255\" maxtopic=\"307\" maxkick=\"255\" maxreal=\"128\" maxaway=\"200\">\n"
          << "<log method=\"file\" type=\"*\" level=\"default\" target=\"ircd.log\">\n";
        // The customprefix module has to be in this list for the three customprefix tags below to
        // mean anything. In those tags the & prefix is written &amp; because values in this
        // configuration format are escaped as in XML.
        for (const char* module :
             {"cap", "ircv3", "ircv3_accounttag", "ircv3_batch", "ircv3_capnotify", "ircv3_chghost",
              "ircv3_ctctags", "ircv3_echomessage", "ircv3_invitenotify", "ircv3_msgid",
              "ircv3_servertime", "namesx", "uhnames", "setname", "services_account",
              "customprefix"})
            c << "<module name=\"" << module << "\">\n";
        // The ranks above and below the operator's, which an operator may
        // give (on a real network only the founder gives ~ and &).
        c << "<customprefix name=\"founder\" letter=\"q\" prefix=\"~\" rank=\"50000\" "
             "ranktoset=\"30000\" ranktounset=\"30000\" depriv=\"yes\">\n"
          << "<customprefix name=\"admin\" letter=\"a\" prefix=\"&amp;\" rank=\"40000\" "
             "ranktoset=\"30000\" ranktounset=\"30000\" depriv=\"yes\">\n"
          << "<customprefix name=\"halfop\" letter=\"h\" prefix=\"%\" rank=\"20000\" "
             "ranktoset=\"30000\" ranktounset=\"30000\" depriv=\"yes\">\n";
        if (!tlsCertDir.empty()) {
            // The port is picked inside the callback, so it is known before the bind tag that
            // carries it is written. It is separate from the plain-text port that Start passes in,
            // and both listeners take clients.
            tlsPort_ = FreeLoopbackPort();
            c << "<module name=\"ssl_gnutls\">\n"
              << "<sslprofile name=\"test\" provider=\"gnutls\" certfile=\"" << tlsCertDir
              << "/server.pem\" keyfile=\"" << tlsCertDir << "/server.key\" hash=\"sha256\">\n"
              << "<bind address=\"127.0.0.1\" port=\"" << tlsPort_
              << "\" type=\"clients\" ssl=\"test\">\n";
        }
        // The link name, the uline and the SASL target must all be the same kServicesName, or the
        // services could link and still not be the server that SASL requests go to. AthemeServices
        // writes its side from the same constants, and one password serves both directions.
        if (withServicesLink) {
            linkPort_ = FreeLoopbackPort();
            c << "<module name=\"spanningtree\">\n<module name=\"sasl\">\n"
              << "<bind address=\"127.0.0.1\" port=\"" << linkPort_ << "\" type=\"servers\">\n"
              << "<link name=\"" << kServicesName << "\" ipaddr=\"127.0.0.1\" port=\"" << linkPort_
              << "\" allowmask=\"127.0.0.1\" sendpass=\"" << kLinkPassword << "\" recvpass=\""
              << kLinkPassword << "\">\n"
              << "<uline server=\"" << kServicesName << "\" silent=\"yes\">\n"
              << "<sasl target=\"" << kServicesName << "\">\n";
        }
        // The file has to be complete before the command line is returned, since the server reads
        // it as it starts.
        if (!WriteTextFile(dir_ + "/inspircd.conf", c.str())) {
            error_ = "writing the InspIRCd configuration failed";
            return {};
        }
        // With --nofork the process that was started stays the server itself, instead of a parent
        // that exits and leaves a daemon behind.
        std::vector<std::string> argv{root + "/usr/sbin/inspircd", "--nofork",
                                      "--config=" + dir_ + "/inspircd.conf"};
        // InspIRCd refuses to run as root unless it is told to, which matters in containers where
        // the tests run as root.
        if (geteuid() == 0) argv.push_back("--runasroot");
        return argv;
    });
}

// Links to the given InspIRCd, then makes one account through NickServ. When running() is true
// after construction, that account exists and can be used to log in. The uplink must have been
// built with its services link.
AthemeServices::AthemeServices(const InspircdServer& uplink, std::string account,
                               std::string password)
    : ServerProcess("atheme"), account_(std::move(account)), password_(std::move(password)) {
    const std::string root = Unpacked("atheme-services", "/usr/bin/atheme-services", error_);
    if (root.empty()) return;
    // Without a link port there is nothing for Atheme to dial. The uplink's own error is appended
    // because it is usually the real cause.
    if (!uplink.running() || !uplink.linkPort()) {
        error_ = "no InspIRCd to link to: " + uplink.error();
        return;
    }
    // The package is unpacked and not installed, so its shared libraries are outside the loader's
    // normal search path. The same folder also holds the modules, which are loaded by full name
    // below.
    const std::string lib = root + "/usr/lib/x86_64-linux-gnu";
    const std::string modules = lib + "/atheme/modules/";
    Launch launch;
    // Atheme opens no listener in this configuration. The port is the InspIRCd link port, and the
    // callback writes it into the uplink block as the one to connect to.
    launch.port = uplink.linkPort();
    // A connectable port would say nothing about Atheme, as that port belongs to InspIRCd.
    // Readiness is read from the log instead: the line appears once the link is up and the two
    // servers have exchanged their state.
    launch.ready = [this] { return FileContains(dir_ + "/atheme.log", "finished synching"); };
    Start(launch, [&](uint16_t port) -> std::vector<std::string> {
        std::ostringstream c;
        // Atheme looks for what a module needs in the folder it was built
        // for: what is loaded first by its full name is not looked for.
        for (const char* module :
             {"transport/rfc1459", "protocol/base36uid", "protocol/inspircd", "backend/corestorage",
              "backend/opensex", "crypto/pbkdf2v2", "nickserv/main", "nickserv/register",
              "nickserv/identify", "saslserv/main", "saslserv/plain"})
            c << "loadmodule \"" << modules << module << "\";\n";
        // The name must equal the one in InspIRCd's link tag, and the uplink block must name
        // InspIRCd by its own kName, or the link is refused. Both passwords are the same constant,
        // matching sendpass and recvpass on the other side.
        c << "serverinfo {\n name = \"" << InspircdServer::kServicesName
          << "\";\n desc = \"Seltra test services\";\n numeric = \"00A\";\n recontime = 1;\n"
             " netname = \"SeltraTest\";\n hidehostsuffix = \"users.test\";\n"
             " adminname = \"test\";\n adminemail = \"test@example.invalid\";\n"
             " registeremail = \"test@example.invalid\";\n auth = none;\n"
             " casemapping = rfc1459;\n loglevel = { error; info; admin; network; };\n"
             " maxlogins = 5;\n maxusers = 5;\n mdlimit = 30;\n emaillimit = 10;\n"
             " emailtime = 300;\n};\n"
          << "uplink \"" << InspircdServer::kName
          << "\" {\n host = \"127.0.0.1\";\n port = " << port << ";\n send_password = \""
          << InspircdServer::kLinkPassword << "\";\n receive_password = \""
          << InspircdServer::kLinkPassword << "\";\n};\n"
          << "pbkdf2v2 { };\n"
          << "nickserv {\n nick = \"NickServ\";\n user = \"NickServ\";\n host = \""
          << InspircdServer::kServicesName
          << "\";\n real = \"Nickname Services\";\n maxnicks = 5;\n expire = 30;\n};\n"
          << "saslserv {\n nick = \"SaslServ\";\n user = \"SaslServ\";\n host = \""
          << InspircdServer::kServicesName << "\";\n real = \"SASL Authentication Agent\";\n};\n"
          << "logfile \"" << dir_
          << "/atheme.log\" { error; info; admin; network; register; };\n"
          // No limits on how fast accounts are made: every test makes one.
          << "general {\n flood_msgs = 0;\n flood_time = 10;\n ratelimit_uses = 0;\n"
             " ratelimit_period = 60;\n kline_time = 7;\n commit_interval = 5;\n"
             " uplink_sendq_limit = 1048576;\n language = \"en\";\n immune_level = immune;\n};\n";
        if (!WriteTextFile(dir_ + "/atheme.conf", c.str())) {
            error_ = "writing the Atheme configuration failed";
            return {};
        }
        // env sets the library path for this one process and then replaces itself with Atheme, so
        // the process started is still the one to stop. The -n option keeps it in the foreground,
        // and -l names the log that the readiness check reads.
        return {"env",
                "LD_LIBRARY_PATH=" + lib,
                root + "/usr/bin/atheme-services",
                "-n",
                "-c",
                dir_ + "/atheme.conf",
                "-D",
                dir_,
                "-l",
                dir_ + "/atheme.log",
                "-p",
                dir_ + "/atheme.pid"};
    });
    // This uses the client port, not the link port, because the account is made by an ordinary IRC
    // client. If that fails the services are stopped again, with error_ already holding the
    // reason.
    if (running() && !RegisterAccount(uplink.port())) Stop();
}

// NickServ registers the nick that is speaking, so the temporary client has to connect under the
// account's own name.
bool AthemeServices::RegisterAccount(uint16_t ircPort) {
    RawClient raw(ircPort);
    if (!RegisterRaw(raw, account_)) {
        error_ = "registering on InspIRCd to make the account failed";
        return false;
    }
    raw.Send("PRIVMSG NickServ :REGISTER " + password_ + " " + account_ + "@example.invalid");
    if (!WaitUntil([&] { return !raw.Find(" is now registered").empty(); }, 10000, {&raw})) {
        error_ = "NickServ did not register " + account_;
        return false;
    }
    // Quitting gives the nick back, so that a test's client can connect under the account's name.
    raw.Send("QUIT");
    return true;
}

// The server is started only after its packaged binary is found and the private DNS responder is
// running; the responder is a member, so it lasts as long as this object.
HybridServer::HybridServer() : ServerProcess("hybrid") {
    const std::string root = Unpacked("ircd-hybrid", "/usr/sbin/ircd-hybrid", error_);
    if (root.empty()) return;
    if (!dns_.running()) {
        error_ = "ircd-hybrid would hold each client for its host lookup: " + dns_.error();
        return;
    }
    Launch launch;
    launch.unprivileged = true;  // "This server won't run as root"
    Start(launch, [&](uint16_t port) -> std::vector<std::string> {
        std::ostringstream c;
        c << "serverinfo {\n name = \"hybrid.test\";\n sid = \"0HY\";\n"
             " description = \"Seltra test\";\n network_name = \"SeltraTest\";\n"
             " network_description = \"Seltra test\";\n hub = no;\n"
             " default_max_clients = 512;\n max_nick_length = 30;\n max_topic_length = 300;\n};\n"
             "admin {\n name = \"test\";\n description = \"test\";\n"
             " email = \"<test@example.invalid>\";\n};\n"
             "class {\n name = \"users\";\n ping_time = 5 minutes;\n"
             " number_per_ip_local = 1000;\n number_per_ip_global = 1000;\n max_number = 1000;\n"
             " number_per_cidr = 1000;\n cidr_bitlen_ipv4 = 32;\n cidr_bitlen_ipv6 = 128;\n"
             " sendq = 1 megabyte;\n recvq = 8000 bytes;\n};\n"
          << "listen {\n host = \"127.0.0.1\";\n port = " << port << ";\n};\n"
          << "auth {\n user = \"*@*\";\n class = \"users\";\n flags = exceed_limit, "
             "can_flood;\n};\n"
             "channel {\n max_channels = 100;\n default_join_flood_count = 1000;\n"
             " default_join_flood_time = 1 second;\n};\n"
             // As many connections from one address as the tests make, at
             // once; no ident.
             "general {\n throttle_count = 1000;\n throttle_time = 0;\n disable_auth = yes;\n"
             " ping_cookie = no;\n anti_nick_flood = no;\n pace_wait = 0 seconds;\n"
             " pace_wait_simple = 0 seconds;\n default_floodcount = 1000;\n"
             " invisible_on_connect = yes;\n short_motd = yes;\n max_targets = 20;\n};\n"
             "log {\n use_logging = no;\n};\n";
        std::error_code ec;
        // The modules are linked into dir_ instead of copied. The error_code overload reports a
        // failure through ec, which is checked together with the file writes below.
        std::filesystem::create_directory_symlink(root + "/usr/lib/ircd-hybrid/modules",
                                                  dir_ + "/modules", ec);
        if (ec || !WriteTextFile(dir_ + "/ircd.conf", c.str()) ||
            !WriteTextFile(dir_ + "/resolv.conf", "nameserver " + dns_.address() + "\n")) {
            error_ = "writing the ircd-hybrid configuration failed";
            return {};
        }
        // The ban, log and pid files are all pointed into dir_, so a run neither reads nor changes
        // such files elsewhere on the system.
        return {root + "/usr/sbin/ircd-hybrid",
                "-foreground",
                "-configfile",
                dir_ + "/ircd.conf",
                "-klinefile",
                dir_ + "/kline.db",
                "-dlinefile",
                dir_ + "/dline.db",
                "-xlinefile",
                dir_ + "/xline.db",
                "-resvfile",
                dir_ + "/resv.db",
                "-logfile",
                dir_ + "/ircd.log",
                "-pidfile",
                dir_ + "/ircd.pid"};
    });
}

// Answers DNS queries on a loopback address with "no such name", so a server's host lookup ends at
// once instead of timing out. It must be port 53, since a nameserver line in resolv.conf cannot
// give a port; the address is what varies between instances.
LoopbackDns::LoopbackDns() {
    std::random_device random;
    for (int attempt = 0; attempt < 20 && fd_ < 0; ++attempt) {
        const unsigned bits = random();
        address_ = "127." + std::to_string(1 + bits % 250) + "." +
                   std::to_string((bits >> 8) & 255) + "." + std::to_string(1 + (bits >> 16) % 250);
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(53);
        inet_pton(AF_INET, address_.c_str(), &sa.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
            fd_ = fd;
            break;
        }
        // errno is saved first because close may overwrite it.
        const int err = errno;
        ::close(fd);
        // Only an address already in use is worth another draw. Lacking the right to bind port 53,
        // for example, would fail the same way on all of them.
        if (err != EADDRINUSE) {
            error_ = std::string("no loopback port 53 to answer it on (") + strerror(err) + ")";
            return;
        }
    }
    if (fd_ < 0 || pipe2(stopPipe_, O_CLOEXEC) != 0) {
        error_ = "no loopback port 53 to answer it on";
        return;
    }
    // The thread starts last, when the socket and the pipe are both open. Neither descriptor
    // changes again until the destructor has joined the thread, so no lock is needed.
    thread_ = std::thread([this] {
        for (;;) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
            // The stop pipe is looked at before the socket, so a queued query does not delay
            // shutdown.
            if (fds[1].revents) return;
            unsigned char msg[512];
            sockaddr_storage from{};
            socklen_t len = sizeof from;
            const ssize_t n =
                recvfrom(fd_, msg, sizeof msg, 0, reinterpret_cast<sockaddr*>(&from), &len);
            // A DNS header is 12 bytes. Anything shorter has no flags to answer with, and the test
            // also catches the -1 of a failed receive.
            if (n < 12) continue;
            // The question back, marked as an answer: no such name.
            msg[2] |= 0x80;
            // A usual query has the flag bytes 01 00 and goes back as 81 83: the answer bit in the
            // first, "recursion available" and code 3, no such name, in the second. The mask
            // clears the old code and keeps the bits between.
            msg[3] = (msg[3] & 0x70) | 0x80 | 3;
            // The same n bytes go back, so the query's id and question are unchanged and the
            // resolver can match the answer to what it asked.
            sendto(fd_, msg, size_t(n), 0, reinterpret_cast<sockaddr*>(&from), len);
        }
    });
}

// The thread waits in poll without a timeout, so a byte in the pipe is what wakes it. It must be
// joined before the descriptors are closed, or it could use a number that has since been given to
// another file.
LoopbackDns::~LoopbackDns() {
    if (thread_.joinable()) {
        const char stop = 1;
        (void)!write(stopPipe_[1], &stop, 1);
        thread_.join();
    }
    for (int fd : {fd_, stopPipe_[0], stopPipe_[1]})
        if (fd >= 0) ::close(fd);
}

Irc2Server::Irc2Server() : ServerProcess("irc2") {
    const std::string root = Unpacked("ircd-irc2", "/usr/sbin/ircd", error_);
    if (root.empty()) return;
    if (!dns_.running()) {
        error_ =
            "ircd-irc2 would hold each client half a minute for its host lookup: " + dns_.error();
        return;
    }
    Launch launch;
    Start(launch, [&](uint16_t port) -> std::vector<std::string> {
        // Its files are the ones named relative to the folder it runs in.
        std::ostringstream c;
        // Fields are recognised by their position between the % signs, so the empty ones must
        // stay. The port from Start goes into the P line, next to the loopback address to listen
        // on.
        c << "M%irc2.test%%Seltra test%%001A\n"
             "A%Seltra test%test%test%%SeltraTest\n"
             "Y%1%90%%1000%512000%100.100%1000.1000\n"
             "I%127.0.0.1%%%0%1\n"
          << "P%127.0.0.1%%%" << port << "%\n";
        std::error_code ec;
        // The m4 file comes from the package because the server looks for it beside its
        // configuration. Overwriting makes the copy succeed even if one is already there.
        std::filesystem::copy_file(root + "/etc/ircd/ircd.m4", dir_ + "/ircd.m4",
                                   std::filesystem::copy_options::overwrite_existing, ec);
        if (ec || !WriteTextFile(dir_ + "/ircd.conf", c.str()) ||
            !WriteTextFile(dir_ + "/ircd.motd", "Seltra test\n") ||
            !WriteTextFile(dir_ + "/resolv.conf", "nameserver " + dns_.address() + "\n")) {
            error_ = "writing the ircd-irc2 configuration failed";
            return {};
        }
        // -s: no iauth (the server asks for ident itself).
        return {root + "/usr/sbin/ircd", "-t", "-s"};
    });
}

// Runs ZNC with one user and one network, connected to the IRC server on upstreamPort and joined
// to channel. That server should already be listening, or ZNC has nothing to connect to.
ZncBouncer::ZncBouncer(uint16_t upstreamPort, const std::string& channel) : ServerProcess("znc") {
    const std::string root = Unpacked("znc", "/usr/bin/znc", error_);
    if (root.empty()) return;
    Launch launch;
    launch.unprivileged = true;  // as root it waits half a minute before it starts
    Start(launch, [&](uint16_t port) -> std::vector<std::string> {
        const std::string salt = "seltrsalt";
        // ZNC checks a login by hashing the password followed by the salt, so the order here
        // matters. The digest is written as 64 hex digits, with the salt in clear beside it.
        const std::string hash =
            QCryptographicHash::hash(QByteArray::fromStdString(kPassword + salt),
                                     QCryptographicHash::Sha256)
                .toHex()
                .toStdString();
        std::ostringstream c;
        // ZNC will not run without a global module.
        c << "Version = 1.8.2\nLoadModule = adminlog\n"
          << "<Listener l>\n Host = 127.0.0.1\n Port = " << port
          << "\n IPv4 = true\n IPv6 = false\n SSL = false\n</Listener>\n"
          << "<User seltr>\n <Pass password>\n  Method = sha256\n  Hash = " << hash
          << "\n  Salt = " << salt << "\n </Pass>\n"
          << " Nick = " << kNick << "\n AltNick = " << kNick << "_\n Ident = " << kNick
          << "\n RealName = ZNC test\n"
          // What the channel said while nobody was attached comes back to
          // every client that attaches.
          << " Buffer = 100\n AutoClearChanBuffer = false\n AutoClearQueryBuffer = false\n"
          << " <Network up>\n  Server = 127.0.0.1 " << upstreamPort << "\n  <Chan " << channel
          << ">\n  </Chan>\n </Network>\n</User>\n";
        std::error_code ec;
        std::filesystem::create_directories(dir_ + "/configs", ec);
        // The link is attempted only if the folder was made; otherwise its result would replace
        // the first error in ec. One check below then covers both steps.
        if (!ec)
            std::filesystem::create_directory_symlink(root + "/usr/lib/znc", dir_ + "/modules", ec);
        if (ec || !WriteTextFile(dir_ + "/configs/znc.conf", c.str())) {
            error_ = "writing the ZNC configuration failed";
            return {};
        }
        return {root + "/usr/bin/znc", "--foreground", "--no-color", "--datadir=" + dir_};
    });
}

// Leaves a line in the bouncer's channel buffer for a later client to receive. The peer must
// already be registered on the upstream server and no client attached to the bouncer. False means
// that a wait of ten seconds ran out.
bool SayWhileNobodyIsAttached(RawClient& peer, const std::string& channel,
                              const std::string& text) {
    peer.Send("JOIN " + channel);
    const std::string bouncer = ZncBouncer::kNick;
    if (!WaitUntil(
            [&] {
                // Either side may join first. If the peer was there already, it sees the bouncer's
                // JOIN with the prefix ":nick!"; if the bouncer was, its nick is in the 353 names
                // reply to the peer's own JOIN.
                return !peer.Find(":" + bouncer + "!").empty() ||
                       peer.Find(" 353 ").find(bouncer) != std::string::npos;
            },
            10000, {&peer}))
        return false;
    // ZNC keeps a channel's lines once it has the channel's names and
    // modes, a moment after its JOIN.
    usleep(1000000);
    // The server handles one client's lines in order, so the PONG shows that the message before it
    // has been processed.
    peer.Send("PRIVMSG " + channel + " :" + text);
    peer.Send("PING :sync");
    return WaitUntil([&] { return !peer.Find("PONG").empty(); }, 10000, {&peer});
}
