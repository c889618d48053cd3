// The per-user local socket through which a later start of the Linux program hands a number to
// the one that runs: $XDG_RUNTIME_DIR/telquorin.socket, mode 0600, in a folder that is the
// user's alone.
//
// A link must be dialled once, by one copy, even when the running copy is stopped or slow and
// the later start gives up waiting for it. So the number changes hands in two steps:
//   later start:  NUMBER "\n"
//   running copy: "1"            it holds the number (answered at once, beside the window)
//   later start:  "1"            it lets go: from now on only the running copy may dial it
//   running copy: "1" or "0"     what the window made of it (a "0" gives the number back)
// An empty NUMBER is a start without one, which asks the running copy to show its window;
// kDialSelectionRequest asks it to dial the selected text, as its key does.
// The later start lets go only after it heard the running copy; a start that heard nothing
// within its deadline closes the connection and dials on its own, and the running copy, which
// never heard it let go, drops the number. The one case left open, a later start stopped
// between hearing "1" and letting go for longer than the running copy waits, costs a dial
// (neither copy dials), never a second one.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

// The line of a start with --dial-selection: no number, since a number is a plus and digits.
constexpr char kDialSelectionRequest[] = "selection";

// Bytes a hand-over may carry before its "\n"; more and the connection is dropped unread.
constexpr int kNumberSocketMaxBytes = 64;

// How long each step may take. The running copy answers from its own thread, whatever its
// window does, so none of these is waited for in practice unless that copy is stopped or hung.
struct NumberSocketDeadlines {
    int connect_ms = 2000;      // a full queue of waiting starts is waited on no longer than this
    int answer_ms = 5000;       // the running copy's "1" (the later start's write included)
    int let_go_ms = 2000;       // the running copy waits this long for the later start to let go
    int send_ms = 1000;         // a later start writes its number at once: a peer that does not
    int window_ms = 2000;       // the window's verdict, after which the number is the runner's anyway
};

// The user's runtime folder: $XDG_RUNTIME_DIR when set, else a folder of the user's own under
// /tmp named by the user's id, made when missing, as Qt makes one in that case. "" when the
// folder is not the user's alone, and so no place for the socket.
std::string user_runtime_dir();
// True when `path` is a folder of this user's alone: made with mode 0700 when it does not exist;
// refused when it is a link or no folder, belongs to someone else, or others may enter it.
bool private_folder(const std::string& path);

// The socket's path, or "" when there is no runtime folder.
std::string number_socket_path();

// Hands `number` over; true once the running copy took it (the later start then must not dial),
// false when nobody listens, the listener is another user's, no "1" came in time, or the
// window gave it back.
bool number_socket_send(const std::string& number, const NumberSocketDeadlines& deadlines = {});

// The running copy's side: a thread of its own accepts and reads every hand-over, each with its
// deadlines, so that neither a silent peer nor a crowd of them holds up the window.
class NumberSocketListener {
public:
    // Runs on the listener's thread for each number that was let go of: `connection` is to be
    // answered (and closed) with number_socket_answer, from any thread.
    using Taken = std::function<void(int connection, std::string number)>;

    NumberSocketListener() = default;
    NumberSocketListener(const NumberSocketListener&) = delete;
    NumberSocketListener& operator=(const NumberSocketListener&) = delete;
    ~NumberSocketListener() { Stop(); }

    // Listens at the path; false when there is no runtime folder or a running program listens
    // there already. A socket file that nobody listens at any more (a crash) is replaced.
    bool Start(Taken taken, const NumberSocketDeadlines& deadlines = {});
    // Stops listening, drops the hand-overs in progress and removes the socket file.
    void Stop();
    bool Listening() const { return listen_fd_ >= 0; }

private:
    void Run();

    NumberSocketDeadlines deadlines_;
    Taken taken_;
    int listen_fd_ = -1;
    int wake_[2] = {-1, -1};  // a byte here ends the thread
    std::thread thread_;
};

// The window's verdict on a number that was let go of; closes the connection.
void number_socket_answer(int connection, bool taken);
