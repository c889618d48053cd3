// What a dial costs beyond the manager exchange itself: the whole dial, from the click to the
// closed connection, against the manager listener on 127.0.0.1, next to a bare client that
// sends the same script and reads the same answers. Medians of each, and their ratio, with the
// event log off and on.
//
//   telquorin-dial-bench [rounds]     (default 300)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "capture/number_field.h"
#include "dial/dial_script.h"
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

// The least a client can do: connect, send, read until the originate is answered, close.
bool bare_exchange(int port, const std::string& script) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
              ::send(fd, script.data(), script.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(script.size());
    std::string answers;
    const std::string last = "Message: Originate successfully queued\r\n\r\n";
    while (ok && answers.find(last) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        char buffer[4096];
        ssize_t n = 0;
        ok = ::poll(&p, 1, 10000) == 1 && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;
        if (ok) answers.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;

    std::string dir = (std::filesystem::temp_directory_path() / "telquorin-bench-XXXXXX").string();
    if (!::mkdtemp(&dir[0])) return 1;
    std::filesystem::current_path(dir);  // where a rotated log lands

    int failures = 0;
    {
        ListenerProcess listener(manager_listener_exe(), dir);
        std::FILE* ini = std::fopen((dir + "/telquorin.INI").c_str(), "wb");
        std::fprintf(ini,
                     "[Zorvek]\nasterisk_host=127.0.0.1\nasterisk_port=%d\nuser=dialer\nsecret=s3cret\n"
                     "logfile=%s/bench.log\n[TEL1]\ntel_buttonlabel=Desk\ntel_nr=201\ntel_from=SIP/201\n",
                     listener.port(), dir.c_str());
        std::fclose(ini);

        headless().exe_name = dir + "/telquorin";
        TApplication app;
        app.SetTitle("Telquorin");
        app.CreateForm(Form1);
        Form1->tel_selected = 1;
        Form1->tel_to = "49301234567";
        const s_cfg& cfg = Form1->cfg;
        const std::string script =
            build_dial_script({cfg.user, cfg.context}, Form1->SelectedProfile(), Form1->tel_to, cfg.secret);

        std::printf("%d dials each, median microseconds from the click to the closed connection\n", rounds);
        std::printf("%-12s %12s %12s %8s\n", "event log", "dial", "bare", "ratio");
        for (int logging = 0; logging <= 1; ++logging) {
            Form1->Log.Configure(logging, Form1->cfg.logfile);
            std::vector<double> dial, bare;
            // Taking turns at going first, so that neither always meets the listener still busy
            // with the other's connection. The first tenth warms up.
            for (int i = -rounds / 10; i < rounds; ++i) {
                for (int turn = 0; turn < 2; ++turn) {
                    bool ours = (turn == 0) == (i % 2 == 0);
                    auto t0 = Clock::now();
                    if (ours)
                        headless().Click(*Form1->Button2);
                    else if (!bare_exchange(listener.port(), script))
                        ++failures;
                    double took = micros(Clock::now() - t0);
                    if (i >= 0) (ours ? dial : bare).push_back(took);
                }
            }
            double d = median(dial), b = median(bare);
            std::printf("%-12s %12.1f %12.1f %8.2f\n", logging ? "on" : "off", d, b, d / b);
        }
        failures += static_cast<int>(headless().error_boxes.size());
    }
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
    if (failures) std::printf("%d exchanges failed\n", failures);
    return failures ? 1 : 0;
}
