// What a dial costs beyond the manager exchange itself: from the click to the call queued
// (the "Calling ..." notice), against the manager listener on 127.0.0.1, next to a bare client
// that has the same exchange (greeting, login, originate, its answer). Medians of each, and
// their ratio, with the event log off and on. Then how long the window goes without its loop
// turning during a dial that cannot get anywhere: against a manager that never answers, and
// against a port whose accept queue is full, so that nothing answers the connection.
//
// The same with the challenge login (md5) and over TLS (the listener behind the TLS front, its
// certificate pinned), each against a bare client of that exchange.
//
//   telquorin-dial-bench [rounds]     (default 300)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "calls/dial_script.h"
#include "common/fingerprint.h"
#include "common/md5.h"
#include "manager/login_blocks.h"
#include "capture/number_field.h"
#include "platform/application.h"
#include "platform/headless/headless_desktop.h"
#include "settings/settings.h"
#include "tools/listener_process.h"

namespace {

using Clock = std::chrono::steady_clock;

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One connection of the bare client, in plain text or through TLS (OpenSSL, the certificate
// checked against the pin as the program checks it).
class BareLink {
public:
    BareLink(int port, const std::string& pin) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval wait{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(port));
        ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
        if (!ok_ || pin.empty()) return;
        ctx_ = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, fd_);
        ok_ = SSL_connect(ssl_) == 1;
        if (!ok_) return;
        X509* cert = SSL_get1_peer_certificate(ssl_);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        ok_ = cert && X509_digest(cert, EVP_sha256(), digest, &length) == 1 &&
              std::string(reinterpret_cast<char*>(digest), length) == pin;
        X509_free(cert);
    }
    ~BareLink() {
        if (ssl_) SSL_free(ssl_);
        if (ctx_) SSL_CTX_free(ctx_);
        ::close(fd_);
    }
    bool Ok() const { return ok_; }
    bool Send(const std::string& text) {
        if (ssl_) return SSL_write(ssl_, text.data(), static_cast<int>(text.size())) == static_cast<int>(text.size());
        return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }
    // Reads until `text` has arrived after `from`; false on a close, a failure or ten seconds
    // without it.
    bool ReadUntil(const std::string& text, std::size_t from = 0) {
        while (answers.find(text, from) == std::string::npos) {
            char buffer[4096];
            const long n = ssl_ ? SSL_read(ssl_, buffer, sizeof buffer) : ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            answers.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }
    std::string answers;

private:
    int fd_ = -1;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    bool ok_ = false;
};

// The least a client can do for the same exchange: connect (and shake hands, with a pin), wait
// for the greeting, log in (with the challenge, for md5), ask for the call, read until it is
// queued, close.
bool bare_exchange(int port, const std::string& pin, bool md5, const std::string& login, const std::string& originate,
                   const std::string& user, const std::string& secret) {
    BareLink link(port, pin);
    if (!link.Ok() || !link.ReadUntil("\r\n")) return false;
    if (md5) {
        const std::size_t at = link.answers.size();
        if (!link.Send(challenge_block("")) || !link.ReadUntil("\r\n\r\n", at)) return false;
        const std::size_t c = link.answers.find("Challenge: ", at);
        if (c == std::string::npos) return false;
        const std::string challenge = link.answers.substr(c + 11, link.answers.find('\r', c) - c - 11);
        if (!link.Send(md5_login_block("Login", "", user, md5_hex(challenge + secret)))) return false;
    } else if (!link.Send(login)) {
        return false;
    }
    return link.ReadUntil("Authentication accepted\r\n\r\n") && link.Send(originate) &&
           link.ReadUntil("Message: Originate successfully queued\r\n\r\n");
}

// The longest time the GUI thread was held at once from the click until the dial is over: the
// click itself and every turn of the loop that ran the connection's reports.
double longest_gap_ms() {
    Clock::time_point t0 = Clock::now();
    headless().Click(*Form1->Button2);
    Clock::duration longest = Clock::now() - t0;
    while (RunningProgram->Dialing()) {
        t0 = Clock::now();
        headless().RunPosted();
        longest = std::max(longest, Clock::now() - t0);
        ::usleep(1000);
    }
    return std::chrono::duration<double, std::milli>(longest).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;

    std::string dir = (std::filesystem::temp_directory_path() / "telquorin-bench-XXXXXX").string();
    if (!::mkdtemp(&dir[0])) return 1;
    std::filesystem::current_path(dir);  // where a rotated log lands

    int failures = 0;
    {
        ListenerProcess listener(manager_listener_exe(), dir, {"--user", "dialer", "--secret", "s3cret"});
        std::filesystem::create_directory(dir + "/front");
        std::FILE* ini = std::fopen((dir + "/telquorin.INI").c_str(), "wb");
        std::fprintf(ini,
                     "[Zorvek]\nasterisk_host=127.0.0.1\nasterisk_port=%d\nuser=dialer\nsecret=s3cret\n"
                     "logfile=%s/bench.log\n[TEL1]\ntel_buttonlabel=Desk\ntel_nr=201\ntel_from=SIP/201\n",
                     listener.port(), dir.c_str());
        std::fclose(ini);

        headless().exe_name = dir + "/telquorin";
        TApplication app;
        app.SetTitle("Telquorin");
        Program program(app);
        Form1->tel_selected = 1;
        Form1->tel_to = "49301234567";
        const s_cfg& cfg = RunningProgram->cfg;
        std::string login, originate;
        split_dial_script(build_dial_script({cfg.user, cfg.context}, RunningProgram->SelectedProfile(), Form1->tel_to,
                                            cfg.secret, "bench-1"),
                          login, originate);

        // The TLS front with a certificate of its own before the same listener.
        std::string pin;
        {
            const std::string command = tls_front_exe() + " --make-cert " + dir;
            std::FILE* made = ::popen(command.c_str(), "r");
            char line[256] = "";
            if (made && std::fgets(line, sizeof line, made) && std::string(line).rfind("Fingerprint ", 0) == 0)
                parse_fingerprint(std::string(line).substr(12, 95), pin);
            if (made) ::pclose(made);
        }
        ListenerProcess front(tls_front_exe(), dir + "/front",
                              {"--cert", dir + "/cert.pem", "--key", dir + "/key.pem", "--to",
                               std::to_string(listener.port())});
        struct Mode {
            const char* name;
            bool logging;
            bool md5;
            bool tls;
        };
        const Mode modes[] = {{"plain", false, false, false},
                              {"plain, log on", true, false, false},
                              {"md5", false, true, false},
                              {"tls", false, false, true},
                              {"tls and md5", false, true, true}};

        std::printf("%d dials each, median microseconds from the click to the call queued\n", rounds);
        std::printf("%-16s %12s %12s %8s\n", "login", "dial", "bare", "ratio");
        for (const Mode& mode : modes) {
            RunningProgram->Log.Configure(mode.logging, RunningProgram->cfg.logfile);
            RunningProgram->cfg.auth = mode.md5 ? "md5" : "plain";
            RunningProgram->cfg.tls = mode.tls;
            RunningProgram->cfg.tls_fingerprint = fingerprint_text(pin);
            const int port = mode.tls ? front.port() : listener.port();
            RunningProgram->cfg.asterisk_port = port;
            std::vector<double> dial, bare;
            // Taking turns at going first, so that neither always meets the listener still busy
            // with the other's connection. The first tenth warms up.
            for (int i = -rounds / 10; i < rounds; ++i) {
                for (int turn = 0; turn < 2; ++turn) {
                    bool ours = (turn == 0) == (i % 2 == 0);
                    const std::size_t notices = headless().balloons.size();
                    auto t0 = Clock::now();
                    if (ours) {
                        headless().Click(*Form1->Button2);
                        // The loop as the program runs it: it sleeps until a report comes.
                        while (headless().balloons.size() == notices && RunningProgram->Dialing()) headless().RunPosted(1000);
                    } else if (!bare_exchange(port, mode.tls ? pin : std::string(), mode.md5, login, originate, cfg.user,
                                              cfg.secret)) {
                        ++failures;
                    }
                    double took = micros(Clock::now() - t0);
                    if (ours) {
                        if (headless().balloons.size() == notices) ++failures;
                        // The rest of the dial (outcome, logoff, close) is not timed.
                        headless().PumpUntil([] { return !RunningProgram->Dialing(); }, 20000);
                    }
                    if (i >= 0) (ours ? dial : bare).push_back(took);
                }
            }
            double d = median(dial), b = median(bare);
            std::printf("%-16s %12.1f %12.1f %8.2f\n", mode.name, d, b, d / b);
        }
        RunningProgram->cfg.auth = "plain";
        RunningProgram->cfg.tls = 0;
        failures += static_cast<int>(headless().error_boxes.size());

        // Nothing the dial waits for may hold the window: aim at most 50 ms.
        RunningProgram->Log.Configure(0, RunningProgram->cfg.logfile);
        std::printf("\nlongest time the window's loop did not turn during a dial, in milliseconds\n");
        {
            ListenerProcess silent(manager_listener_exe(), dir, {"--never-answer"});
            RunningProgram->cfg.asterisk_port = silent.port();
            std::printf("%-40s %8.1f\n", "manager that never answers (10 s)", longest_gap_ms());
        }
        {
            FullAcceptQueue queue;
            RunningProgram->cfg.asterisk_port = queue.port();
            std::printf("%-40s %8.1f\n", "accept queue full, no answer (5 s)", longest_gap_ms());
        }
    }
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
    if (failures) std::printf("%d exchanges failed\n", failures);
    return failures ? 1 : 0;
}
