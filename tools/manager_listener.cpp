// A stand-in for a PBX's manager port on 127.0.0.1, for tests and demos. It speaks the manager
// protocol as far as a dial uses it, and acts as a real manager does where a dialling client
// can go wrong: it greets at once, it sends events unasked (one carries a Response line of its
// own and may come before the answer it resembles), and it drops a session as soon as a write
// to the client fails. It records each connection's bytes and prints each call it accepted.
// Logins may be plain or with the MD5 challenge; a session is sent call events only as its
// login's Events asked (every class when it names none), and none with --no-events.
//
//   telquorin-manager-listener [--port N] [--user NAME --secret TEXT] [--no-originate]
//                              [--record DIR] [--reason TEXT] [--no-events] [--no-challenge]
//                              [--flood-events MIB] [--huge-event MIB] [--silent-first]
//                              [--incoming CALL [--incoming-after MS]]
//                              [--refuse-login | --never-answer | --never-read | --reset | --flood]
//   telquorin-manager-listener --free-port
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/md5.h"

namespace {

const char kGreeting[] = "Asterisk Call Manager/11.0.0\r\n";

struct Options {
    int port = 5038;
    bool check_login = false;  // without a user and secret, every login is accepted
    std::string user;
    std::string secret;
    std::string record_dir;
    bool refuse_login = false;
    bool no_originate = false;  // the account lacks the originate write permission
    bool never_answer = false;
    bool free_port = false;  // print a port nothing listens on and end
    bool reset = false;
    bool flood = false;  // no manager at all: endless bytes without a line break
    bool never_read = false;  // greets, then reads nothing: the client's sends pile up
    std::string reason = "4";  // the Reason of every originate's outcome event, as sent
    bool no_events = false;    // the account may not read call events: no outcome event comes
    bool no_challenge = false;  // a manager without the MD5 challenge login
    // After an originate's answer and before its outcome: this many MiB of other calls' events
    // (0: without end, until the client goes), and one event of this many MiB of short lines.
    long flood_events_mib = -1;
    long huge_event_mib = -1;
    bool silent_first = false;  // the first connection is never greeted, as by a PBX too busy to accept
    // A call that rings a phone, played to every session that logs in for call events:
    // "CHANNEL|NUMBER|NAME|STATUS", STATUS as the DialEnd's DialStatus (ANSWER, NOANSWER, ...).
    std::vector<std::string> incoming;
    int incoming_after_ms = 1000;  // from the login to the call's ringing, and from there to its end
};

Options options;
std::mutex print_mutex;

void print(const std::string& line) {
    std::lock_guard<std::mutex> lock(print_mutex);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool same_ignoring_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// "Name <number>" as the manager reads a Callerid header: the number between the angle
// brackets, the name before them without its trailing blanks; without brackets, digits alone
// are a number and anything else a name.
void split_caller_id(const std::string& text, std::string& name, std::string& number) {
    name.clear();
    number.clear();
    std::size_t open = text.find('<');
    std::size_t close = open == std::string::npos ? std::string::npos : text.find('>', open);
    if (close != std::string::npos) {
        number = text.substr(open + 1, close - open - 1);
        name = text.substr(0, open);
        name.erase(name.find_last_not_of(" \t") + 1);
    } else if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
        number = text;
    } else {
        name = text;
    }
}

using Block = std::vector<std::pair<std::string, std::string>>;

// The channel technologies this stand-in has, as a PBX has its channel drivers. An originate on
// another is queued, and its outcome is a failure at once: nothing is created or rung.
bool known_technology(const std::string& channel) {
    const std::string tech = channel.substr(0, channel.find('/'));
    for (const char* known : {"Local", "PJSIP", "SIP", "IAX2", "DAHDI"})
        if (same_ignoring_case(tech, known)) return true;
    return false;
}

// Whether a login's Events header lets call events through, as the manager reads it: none
// given or on, every class; off, none; a number, its bits (call is 2); else a list of classes.
bool events_include_call(const std::string& events) {
    if (events.empty()) return true;
    if (events.find_first_not_of("0123456789") == std::string::npos) return (std::atol(events.c_str()) & 2) != 0;
    for (const char* off : {"off", "no", "false", "n", "f", "0"})
        if (same_ignoring_case(events, off)) return false;
    for (const char* on : {"on", "yes", "true", "y", "t", "1"})
        if (same_ignoring_case(events, on)) return true;
    std::string lower;
    for (char c : events) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string list = "," + lower + ",";
    return list.find(",call,") != std::string::npos || list.find(",all,") != std::string::npos;
}

// The first header of that name, names compared without regard to case.
std::string get(const Block& block, const std::string& name) {
    for (const auto& h : block)
        if (same_ignoring_case(h.first, name)) return h.second;
    return std::string();
}

class Session {
public:
    Session(int fd, int id) : fd_(fd), id_(id) {}

    void Run() {
        RunSession();
        stop_ = true;
        if (player_.joinable()) player_.join();
        if (!reset_) ::close(fd_);
        print(tag() + "closed, " + std::to_string(received_) + " bytes received");
    }

private:
    void RunSession() {
        print(tag() + "connected");
        if (!options.record_dir.empty()) {
            std::string path = options.record_dir + "/connection-" + std::to_string(id_) + ".bin";
            record_ = std::fopen(path.c_str(), "wb");
        }
        if (options.flood) {
            Flood();
            print(tag() + "flooded");
            return;
        }
        const bool silent = options.never_answer || (options.silent_first && id_ == 1);
        bool open = silent || Write(kGreeting);
        if (open && options.never_read) {
            // Holds the connection without reading until the client gives up and closes it.
            pollfd p{fd_, POLLRDHUP, 0};
            while (::poll(&p, 1, -1) >= 0 && !(p.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
            }
            open = false;
        }
        while (open) {
            char buffer[4096];
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            received_ += static_cast<std::size_t>(n);
            if (record_) {
                std::fwrite(buffer, 1, static_cast<std::size_t>(n), record_);
                std::fflush(record_);
            }
            if (silent) continue;
            open = Take(buffer, static_cast<std::size_t>(n));
        }
        if (record_) std::fclose(record_);
    }

    // Plays each incoming call as the PBX tells a session that reads calls: the dial to the phone
    // begins from a caller's channel, and ends after the ring time.
    void PlayIncoming() {
        auto pause = [this](int ms) {
            for (int waited = 0; waited < ms && !stop_; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return !stop_;
        };
        int n = 0;
        for (const std::string& call : options.incoming) {
            std::vector<std::string> part;
            std::size_t at = 0;
            for (std::size_t bar; (bar = call.find('|', at)) != std::string::npos; at = bar + 1)
                part.push_back(call.substr(at, bar - at));
            part.push_back(call.substr(at));
            part.resize(4);
            ++n;
            char dest[64], caller[64];
            std::snprintf(dest, sizeof dest, "%s-%08x%s", part[0].c_str(), 0x100 * id_ + n,
                          part[0].compare(0, 6, "Local/") == 0 ? ";1" : "");
            std::snprintf(caller, sizeof caller, "PJSIP/trunk-%08x", 0x100 * id_ + n);
            const std::string ids = "Uniqueid: 1700000100." + std::to_string(n) + "\r\nDestChannel: " + dest +
                                    "\r\nDestUniqueid: 1700000200." + std::to_string(n) + "\r\n";
            if (!pause(options.incoming_after_ms)) return;
            if (!Write("Event: DialBegin\r\nPrivilege: call,all\r\nChannel: " + std::string(caller) +
                       "\r\nCallerIDNum: " + part[1] + "\r\nCallerIDName: " + part[2] + "\r\n" + ids +
                       "DestConnectedLineNum: " + part[1] + "\r\nDialString: " + part[0] + "\r\n\r\n"))
                return;
            print(tag() + "incoming call to " + dest + " from " + part[1]);
            if (!pause(options.incoming_after_ms)) return;
            if (!Write("Event: DialEnd\r\nPrivilege: call,all\r\nChannel: " + std::string(caller) + "\r\n" + ids +
                       "DialStatus: " + part[3] + "\r\n\r\n"))
                return;
        }
    }

    std::string tag() const { return "[" + std::to_string(id_) + "] "; }

    // Splits the bytes into lines (LF or CR LF) and blocks; false once the session is over.
    bool Take(const char* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] != '\n') {
                line_ += data[i];
                continue;
            }
            if (!line_.empty() && line_.back() == '\r') line_.pop_back();
            std::string line;
            line.swap(line_);
            if (!line.empty()) {
                std::size_t colon = line.find(':');
                std::string name = line.substr(0, colon);
                std::string value;
                if (colon != std::string::npos) {
                    std::size_t begin = line.find_first_not_of(' ', colon + 1);
                    if (begin != std::string::npos) value = line.substr(begin);
                }
                block_.emplace_back(name, value);
                continue;
            }
            if (block_.empty()) continue;
            Block block;
            block.swap(block_);
            if (!Handle(block)) return false;
        }
        return true;
    }

    bool Handle(const Block& block) {
        if (options.reset) {
            // An abortive close: the client sees its connection reset.
            linger hard{1, 0};
            ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            ::close(fd_);
            reset_ = true;
            print(tag() + "connection reset");
            return false;
        }
        const std::string action = get(block, "Action");
        const std::string id = get(block, "ActionID");
        auto answer = [&](const std::string& response, const std::string& rest) {
            std::string text = "Response: " + response + "\r\n";
            if (!id.empty()) text += "ActionID: " + id + "\r\n";
            return Write(text + rest + "\r\n");
        };
        if (action.empty()) return answer("Error", "Message: Missing action in request\r\n");
        if (same_ignoring_case(action, "Challenge")) {
            if (options.no_challenge || !same_ignoring_case(get(block, "AuthType"), "MD5"))
                return answer("Error", "Message: Must specify AuthType\r\n");
            // Like the manager, one challenge per session, given again when asked again.
            if (challenge_.empty()) {
                std::random_device random;
                challenge_ = std::to_string(random() % 2147483647u);
            }
            return answer("Success", "Challenge: " + challenge_ + "\r\n");
        }
        if (same_ignoring_case(action, "Login")) {
            bool refused = options.refuse_login;
            if (same_ignoring_case(get(block, "AuthType"), "MD5")) {
                // Without a challenge of this session, or with a key of another, no login.
                const std::string& key = get(block, "Key");
                refused = refused || challenge_.empty() || key.empty() ||
                          (options.check_login && (get(block, "Username") != options.user ||
                                                   key != md5_hex(challenge_ + options.secret)));
            } else {
                refused = refused || (options.check_login && (get(block, "Username") != options.user ||
                                                              get(block, "Secret") != options.secret));
            }
            if (refused) {
                print(tag() + "login refused");
                answer("Error", "Message: Authentication failed\r\n");
                return false;
            }
            logged_in_ = true;
            const std::string events = get(block, "Events");
            call_events_ = !options.no_events && events_include_call(events);
            if (!options.incoming.empty() && !player_.joinable() &&
                (same_ignoring_case(events, "call") || same_ignoring_case(events, "on")))
                player_ = std::thread([this] { PlayIncoming(); });
            // No FullyBooted event follows: the manager sends it only to accounts that read
            // system events, and the account a dial needs reads only calls.
            return answer("Success", "Message: Authentication accepted\r\n");
        }
        if (same_ignoring_case(action, "Logoff")) {
            answer("Goodbye", "Message: Thanks for all the fish.\r\n");
            return false;
        }
        if (!logged_in_) return answer("Error", "Message: Permission denied\r\n");
        if (same_ignoring_case(action, "Originate") && options.no_originate) {
            print(tag() + "originate refused: no permission");
            return answer("Error", "Message: Permission denied\r\n");
        }
        if (same_ignoring_case(action, "Ping")) return answer("Success", "Ping: Pong\r\n");
        if (same_ignoring_case(action, "ListCommands")) return answer("Success", ListedCommands());
        if (same_ignoring_case(action, "Originate")) return Originate(block, answer);
        return answer("Error", "Message: Invalid/unknown command: " + action +
                                   ". Use Action: ListCommands to show available commands.\r\n");
    }

    // As the manager lists them: one "Name: Synopsis (Priv: ...)" line per action the account
    // may use, those needing no permission included; an account without the originate write
    // permission does not see Originate.
    std::string ListedCommands() const {
        std::string text = "Login: Login Manager. (Priv: <none>)\r\n"
                           "Logoff: Logoff Manager. (Priv: <none>)\r\n"
                           "Ping: Keepalive command. (Priv: <none>)\r\n"
                           "ListCommands: List available manager commands. (Priv: <none>)\r\n";
        if (!options.no_originate) text += "Originate: Originate a call. (Priv: originate,all)\r\n";
        return text;
    }

    template <class Answer>
    bool Originate(const Block& block, Answer& answer) {
        const std::string channel = get(block, "Channel");
        if (channel.empty()) return answer("Error", "Message: Channel not specified\r\n");
        const std::string context = get(block, "Context");
        const std::string exten = get(block, "Exten");
        const std::string callerid = get(block, "Callerid");
        const std::string action_id = get(block, "ActionID");
        std::string caller_name, caller_number;
        split_caller_id(callerid, caller_name, caller_number);
        if (channel.find('/') != std::string::npos && !known_technology(channel)) {
            // The manager's request for the channel fails before anything exists: its outcome
            // comes at once, a failure with reason 0, naming the channel as it was asked for.
            print(tag() + "nothing rung, no such technology: channel \"" + channel + "\"");
            std::string failed = "Event: OriginateResponse\r\nPrivilege: call,all\r\n" +
                                 (action_id.empty() ? std::string() : "ActionID: " + action_id + "\r\n") +
                                 "Response: Failure\r\nChannel: " + channel + "\r\nContext: " + context +
                                 "\r\nExten: " + exten + "\r\nReason: 0\r\nUniqueid: <unknown>\r\nCallerIDNum: " +
                                 (caller_number.empty() ? "<unknown>" : caller_number) + "\r\nCallerIDName: " +
                                 (caller_name.empty() ? "<unknown>" : caller_name) + "\r\n\r\n";
            return answer("Success", "Message: Originate successfully queued\r\n") && (!call_events_ || Write(failed));
        }
        print(tag() + "originate: channel \"" + channel + "\", context \"" + context + "\", exten \"" +
              exten + "\", caller id \"" + callerid + "\"");
        // The outcome events come first: a client that takes any Response line for the answer
        // to its action is caught out here, as it is by a busy PBX. Another call's outcome (a
        // busy phone, another ActionID) comes before this call's. The fields are those the
        // manager sends: the channel's own name (the requested one with a sequence number; a
        // local channel's first half adds ";1") and the caller id split as the manager splits it.
        char sequence[16];
        std::snprintf(sequence, sizeof sequence, "-%08x", id_);
        std::string name = channel + sequence + (channel.compare(0, 6, "Local/") == 0 ? ";1" : "");
        std::string other = "Event: OriginateResponse\r\nPrivilege: call,all\r\nActionID: other-" + action_id +
                            "\r\nResponse: Failure\r\nChannel: SIP/999\r\nContext: " + context +
                            "\r\nExten: 1\r\nReason: 5\r\nUniqueid: 1700000000.0\r\n\r\n";
        std::string event = "Event: OriginateResponse\r\nPrivilege: call,all\r\n" +
                            (action_id.empty() ? std::string() : "ActionID: " + action_id + "\r\n") +
                            "Response: " + (options.reason == "4" ? "Success" : "Failure") + "\r\n"
                            "Channel: " + name + "\r\nContext: " + context + "\r\nExten: " + exten +
                            "\r\nReason: " + options.reason + "\r\nUniqueid: 1700000000." + std::to_string(id_) +
                            "\r\nCallerIDNum: " + (caller_number.empty() ? "<unknown>" : caller_number) +
                            "\r\nCallerIDName: " + (caller_name.empty() ? "<unknown>" : caller_name) +
                            "\r\n\r\n";
        if (options.flood_events_mib >= 0 || options.huge_event_mib >= 0) {
            if (!answer("Success", "Message: Originate successfully queued\r\n")) return false;
            if (options.flood_events_mib >= 0 && !FloodEvents(options.flood_events_mib)) return false;
            if (options.huge_event_mib >= 0 && !HugeEvent(options.huge_event_mib)) return false;
            return !call_events_ || (Write(other) && Write(event));
        }
        if (!call_events_) return answer("Success", "Message: Originate successfully queued\r\n");
        return Write(other) && Write(event) && answer("Success", "Message: Originate successfully queued\r\n");
    }

    // Other calls' events as a busy PBX sends them to every session that reads calls, as fast as
    // the client takes them. False once the client has gone.
    bool FloodEvents(long mib) {
        std::string chunk;
        for (unsigned i = 0; chunk.size() < 65536; ++i) {
            const std::string channel = "PJSIP/3" + std::to_string(i % 100) + "-0000" + std::to_string(1000 + i);
            chunk += "Event: Newexten\r\nPrivilege: dialplan,all\r\nChannel: " + channel +
                     "\r\nChannelState: 6\r\nChannelStateDesc: Up\r\nCallerIDNum: 300\r\nContext: from-internal"
                     "\r\nExten: 0301234567\r\nPriority: 2\r\nUniqueid: 1700000000." + std::to_string(i) +
                     "\r\nApplication: Dial\r\nAppData: PJSIP/0301234567@provider,60\r\n\r\n";
        }
        unsigned long long sent = 0;
        const unsigned long long limit = static_cast<unsigned long long>(mib) << 20;
        bool open = true;
        while (open && (limit == 0 || sent < limit)) {
            open = Write(chunk, false);
            if (open) sent += chunk.size();
        }
        print(tag() + "flooded " + std::to_string(sent) + " bytes of events");
        return open;
    }

    // One event of short lines with no empty line for `mib` MiB, closed at last.
    bool HugeEvent(long mib) {
        std::string lines;
        while (lines.size() < 65536) lines += "Variable: X=" + std::to_string(lines.size()) + "\r\n";
        bool open = Write("Event: VarSet\r\nPrivilege: dialplan,all\r\n");
        for (unsigned long long sent = 0; open && sent < (static_cast<unsigned long long>(mib) << 20);
             sent += lines.size())
            open = Write(lines);
        return open && Write("\r\n");
    }

    // Sends up to 64 MiB of one endless line, until the client closes.
    void Flood() {
        const std::string chunk(65536, 'x');
        for (int i = 0; i < 1024; ++i)
            if (::send(fd_, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0 && errno != EINTR) return;
    }

    // Like the real manager, a session whose client cannot be written to is given up at once:
    // nothing more of it is read or done.
    bool Write(const std::string& text, bool tell_failure = true) {
        std::lock_guard<std::mutex> lock(write_mutex_);
        std::size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                if (tell_failure) print(tag() + "write failed (" + std::strerror(errno) + "), session dropped");
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    int fd_;
    int id_;
    std::FILE* record_ = nullptr;
    std::size_t received_ = 0;
    std::string line_;
    Block block_;
    bool logged_in_ = false;
    bool call_events_ = false;  // the login let call events through
    std::string challenge_;     // the session's MD5 challenge, once asked for
    bool reset_ = false;
    std::mutex write_mutex_;       // the session and its player both write
    std::atomic<bool> stop_{false};
    std::thread player_;           // plays the incoming calls
};

void usage() {
    std::fputs("usage: telquorin-manager-listener [--port N] [--user NAME --secret TEXT]\n"
               "                                  [--no-originate] [--record DIR]\n"
               "                                  [--reason TEXT] [--no-events] [--no-challenge]\n"
               "                                  [--flood-events MIB] [--huge-event MIB] [--silent-first]\n"
               "                                  [--incoming CALL [--incoming-after MS]]\n"
               "                                  [--refuse-login | --never-answer | --never-read | --reset | --flood]\n"
               "       telquorin-manager-listener --free-port\n"
               "  --port N        port on 127.0.0.1 (default 5038; 0 picks a free one)\n"
               "  --user, --secret  the only login accepted (default: any login)\n"
               "  --no-originate  the account may not originate: every originate is refused, and\n"
               "                  ListCommands leaves Originate out\n"
               "  --record DIR    write each connection's received bytes to DIR/connection-N.bin\n"
               "  --refuse-login  answer every login with an error and close\n"
               "  --reason TEXT   the Reason of each originate's outcome event (default 4, answered)\n"
               "  --no-events     send no outcome events, as to an account without read = call\n"
               "  --no-challenge  refuse the MD5 challenge, as a manager without that login\n"
               "  --flood-events MIB  after the originate's answer, MIB MiB of other calls' events\n"
               "                  (0: without end, as fast as the client takes them), then the outcome\n"
               "  --huge-event MIB    after the originate's answer, one event of MIB MiB of short lines\n"
               "  --silent-first  never greet the first connection (accept and read only)\n"
               "  --incoming CALL a call \"CHANNEL|NUMBER|NAME|STATUS\" that rings CHANNEL (PJSIP/201) and ends\n"
               "                  with DialStatus STATUS, played to each session that logs in with\n"
               "                  Events: call (may be given more than once)\n"
               "  --incoming-after MS  from the login to each ringing, and on to its end (default 1000)\n"
               "  --never-answer  accept and read, but send nothing at all\n"
               "  --never-read    greet, then read nothing until the client closes\n"
               "  --reset         reset the connection when the first action has arrived\n"
               "  --flood         send endless bytes without a line break: no manager at all\n"
               "  --free-port     print a port of 127.0.0.1 that the system just handed out and\n"
               "                  nothing listens on, and end (for a test that needs a closed port)\n",
               stderr);
}

bool parse(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--port" && value(v)) {
            char* end = nullptr;
            long port = std::strtol(v.c_str(), &end, 10);
            if (*end || port < 0 || port > 65535) return false;
            options.port = static_cast<int>(port);
        } else if (a == "--user" && value(options.user)) {
            options.check_login = true;
        } else if (a == "--secret" && value(options.secret)) {
            options.check_login = true;
        } else if (a == "--record" && value(options.record_dir)) {
        } else if (a == "--no-originate") {
            options.no_originate = true;
        } else if (a == "--refuse-login") {
            options.refuse_login = true;
        } else if (a == "--reason" && value(options.reason)) {
        } else if ((a == "--flood-events" || a == "--huge-event") && value(v)) {
            char* end = nullptr;
            long mib = std::strtol(v.c_str(), &end, 10);
            if (*end || mib < 0) return false;
            (a == "--flood-events" ? options.flood_events_mib : options.huge_event_mib) = mib;
        } else if (a == "--incoming" && value(v)) {
            options.incoming.push_back(v);
        } else if (a == "--incoming-after" && value(v)) {
            char* end = nullptr;
            long ms = std::strtol(v.c_str(), &end, 10);
            if (*end || ms < 0 || ms > 3600000) return false;
            options.incoming_after_ms = static_cast<int>(ms);
        } else if (a == "--silent-first") {
            options.silent_first = true;
        } else if (a == "--no-challenge") {
            options.no_challenge = true;
        } else if (a == "--no-events") {
            options.no_events = true;
        } else if (a == "--never-read") {
            options.never_read = true;
        } else if (a == "--free-port") {
            options.free_port = true;
        } else if (a == "--never-answer") {
            options.never_answer = true;
        } else if (a == "--reset") {
            options.reset = true;
        } else if (a == "--flood") {
            options.flood = true;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!parse(argc, argv)) {
        usage();
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);

    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        std::perror("socket");
        return 1;
    }
    int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (options.free_port) {
        // Bound to port 0 the system picks one no socket holds; let go unheard, it refuses
        // connections, which a well-known port such as the manager's own may not on this machine.
        socklen_t len = sizeof at;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &len) != 0) {
            std::perror("bind");
            return 1;
        }
        ::close(listener);
        std::printf("%d\n", ntohs(at.sin_port));
        return 0;
    }
    at.sin_port = htons(static_cast<std::uint16_t>(options.port));
    if (::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listener, 16) != 0) {
        std::perror("bind/listen");
        return 1;
    }
    socklen_t len = sizeof at;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &len);
    print("Listening on 127.0.0.1:" + std::to_string(ntohs(at.sin_port)));

    std::atomic<int> next_id{1};
    for (;;) {
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            std::perror("accept");
            return 1;
        }
        int id = next_id++;
        std::thread([fd, id] { Session(fd, id).Run(); }).detach();
    }
}
