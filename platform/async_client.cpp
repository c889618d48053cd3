#include "platform/async_client.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/desktop.h"
#include "platform/socket_api.h"

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct AsyncClient::Shared {
    std::mutex mutex;
    std::condition_variable finished;
    SocketWaker waker;
    // Requests of the GUI thread, under the mutex.
    std::string outgoing;
    bool wait_set = false;               // a new answer wait (or none) was asked for
    std::optional<milliseconds> wait;    // that wait; none: nothing awaited
    unsigned wait_id = 0;
    bool close_requested = false;
    bool owner_gone = false;  // nothing more is posted
    bool done = false;        // the worker has ended
    // Bytes posted to OnData and not yet taken by it: while kMaxUntaken are, the worker does not
    // read, and the GUI thread wakes it once it has caught up.
    std::atomic<std::size_t> untaken{0};
    // Read on the GUI thread only.
    AsyncClient* owner = nullptr;

    // Runs `report` on the GUI thread while the owner is there. The post happens under the
    // mutex, so it cannot race the owner's going.
    template <class F>
    void Post(const std::shared_ptr<Shared>& self, F report) {
        std::lock_guard<std::mutex> lock(mutex);
        if (owner_gone || close_requested) return;
        desktop().PostCall([self, report] {
            if (self->owner) report(*self->owner);
        });
    }
    bool Stopping() {
        std::lock_guard<std::mutex> lock(mutex);
        return owner_gone && !close_requested;
    }
    // Before a connection stands there is nothing to send, so a close ends the worker too.
    bool StoppingUnconnected() {
        std::lock_guard<std::mutex> lock(mutex);
        return owner_gone || close_requested;
    }
    // Hands received bytes to OnData on the GUI thread and counts them until it has taken them.
    void PostData(const std::shared_ptr<Shared>& self, std::string bytes) {
        std::lock_guard<std::mutex> lock(mutex);
        if (owner_gone || close_requested) return;
        const std::size_t size = bytes.size();
        untaken += size;
        desktop().PostCall([self, size, bytes = std::move(bytes)] {
            if (self->owner) {
                auto report = self->owner->events_.OnData;  // the owner may go inside the call
                if (report) report(bytes);
            }
            const std::size_t before = self->untaken.fetch_sub(size);
            if (before >= kMaxUntaken && before - size < kMaxUntaken) self->waker.Wake();
        });
    }
    void Done() {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        finished.notify_all();
    }
};

namespace {

int left_ms(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > 0x7fffffff ? 0x7fffffff : static_cast<int>(left);
}

ClientTrouble connect_trouble(int code) {
    switch (socket_error_kind(code)) {
    case SocketErrorKind::Refused:
        return ClientTrouble::Refused;
    case SocketErrorKind::Unreachable:
        return ClientTrouble::Unreachable;
    case SocketErrorKind::TimedOut:
        return ClientTrouble::ConnectTimeout;
    default:
        return ClientTrouble::ConnectFailed;
    }
}

}  // namespace

// The TLS handshake on the connected socket `s`, by `deadline`: a server that takes the
// connection and then says nothing, or too little, is given up then.
TlsFailure AsyncClient::Handshake(Shared& sh, SocketHandle s, TlsEngine& engine, Clock::time_point deadline) {
    auto failed = [](TlsProblem problem, std::string detail) {
        TlsFailure f;
        f.problem = problem;
        f.detail = std::move(detail);
        return f;
    };
    std::string sending;
    std::vector<char> buffer(16384);
    for (;;) {
        const TlsEngine::Step step = engine.Handshake();
        sending += engine.TakeOutgoing();
        if (step == TlsEngine::Step::Failed) {
            // The alert that says why, if the socket takes it at once.
            if (!sending.empty()) socket_send_some(s, sending.data(), sending.size());
            return engine.Failure();
        }
        if (step == TlsEngine::Step::Done) {
            if (sending.empty()) return TlsFailure();
        }
        while (!sending.empty()) {
            const long n = socket_send_some(s, sending.data(), sending.size());
            if (n < 0) return failed(TlsProblem::Failed, socket_error_text(socket_last_error()));
            sending.erase(0, static_cast<std::size_t>(n));
            if (sending.empty()) break;
            if (left_ms(deadline) == 0) return failed(TlsProblem::Stalled, std::string());
            SocketReady ready = socket_wait_on(s, false, true, sh.waker, left_ms(deadline));
            if (ready.woken) sh.waker.Drain();
            if (sh.StoppingUnconnected()) return failed(TlsProblem::Failed, std::string());
        }
        if (step == TlsEngine::Step::Done) return TlsFailure();
        for (;;) {
            if (left_ms(deadline) == 0) return failed(TlsProblem::Stalled, std::string());
            SocketReady ready = socket_wait_on(s, true, false, sh.waker, left_ms(deadline));
            if (ready.woken) sh.waker.Drain();
            if (sh.StoppingUnconnected()) return failed(TlsProblem::Failed, std::string());
            if (ready.failed) return failed(TlsProblem::Failed, socket_error_text(socket_last_error()));
            if (!ready.readable) continue;
            const long n = socket_receive_some(s, buffer.data(), buffer.size());
            if (n == -2) continue;
            if (n < 0) return failed(TlsProblem::Failed, socket_error_text(socket_last_error()));
            if (n == 0) return failed(TlsProblem::Failed, "the server closed the connection during the handshake");
            engine.Feed(buffer.data(), static_cast<std::size_t>(n));
            break;
        }
    }
}

AsyncClient::AsyncClient(Events events) : shared_(std::make_shared<Shared>()), events_(std::move(events)) {
    shared_->owner = this;
}

AsyncClient::~AsyncClient() {
    shared_->owner = nullptr;
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->owner_gone = true;
    shared_->waker.Wake();
    if (started_ && shared_->close_requested)
        shared_->finished.wait_for(lock, milliseconds(500), [&] { return shared_->done; });
}

void AsyncClient::Start(const std::string& host, int port, milliseconds connect_wait, milliseconds send_wait,
                        milliseconds start_delay, const TlsSettings& tls) {
    if (started_) return;
    started_ = true;
    // Detached: a name lookup cannot be cut short, and the program must not wait for one.
    std::thread(&AsyncClient::Run, shared_, host, port, connect_wait, send_wait, start_delay, tls).detach();
}

void AsyncClient::Send(const std::string& text, std::optional<milliseconds> wait, unsigned wait_id) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->outgoing += text;
    shared_->wait_set = true;
    shared_->wait = wait;
    shared_->wait_id = wait_id;
    shared_->waker.Wake();
}

void AsyncClient::Close() {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->close_requested = true;
    shared_->waker.Wake();
}

void AsyncClient::Run(std::shared_ptr<Shared> sh, std::string host, int port, milliseconds connect_wait,
                      milliseconds send_wait, milliseconds start_delay, TlsSettings tls) {
    struct Ending {
        Shared& sh;
        ~Ending() { sh.Done(); }
    } ending{*sh};
    auto trouble = [&](ClientTrouble t, int code, std::string text) {
        sh->Post(sh, [t, code, text](AsyncClient& c) {
            auto report = c.events_.OnTrouble;  // the owner may go inside the call
            if (report) report(t, code, text);
        });
    };

    const Clock::time_point start_at = Clock::now() + start_delay;
    while (left_ms(start_at) > 0) {
        // Without a waker there is nothing to wait on (Winsock's select refuses empty sets).
        if (!sh->waker.Ok()) std::this_thread::sleep_for(milliseconds(left_ms(start_at)));
        SocketReady ready = socket_wait_on(kNoSocket, false, false, sh->waker, left_ms(start_at));
        if (ready.woken) sh->waker.Drain();
        if (sh->StoppingUnconnected()) return;
    }

    std::vector<SocketAddress> addresses;
    std::string lookup_error;
    SocketLookup found = socket_lookup(host, port, addresses, lookup_error);
    if (sh->Stopping()) return;
    if (found != SocketLookup::Found) {
        trouble(found == SocketLookup::NotFound ? ClientTrouble::NameNotFound : ClientTrouble::LookupFailed, 0,
                lookup_error);
        return;
    }

    // All addresses share one deadline: a name with a dead IPv6 address before a working IPv4
    // one still connects, and none makes the user wait longer.
    const Clock::time_point connect_deadline = Clock::now() + connect_wait;
    SocketHandle s = kNoSocket;
    std::string connected_to;
    int last_error = 0;
    bool timed_out = false;
    for (const SocketAddress& a : addresses) {
        s = socket_create_nonblocking(a.family);
        if (s == kNoSocket) {
            last_error = socket_last_error();
            continue;
        }
        int started = socket_connect_start(s, a);
        if (started < 0) last_error = socket_last_error();
        while (started == 0) {
            if (left_ms(connect_deadline) == 0) {
                timed_out = true;
                break;
            }
            SocketReady ready = socket_wait_on(s, false, true, sh->waker, left_ms(connect_deadline));
            if (sh->Stopping()) {
                socket_close(s);
                return;
            }
            if (ready.woken) sh->waker.Drain();
            if (ready.writable) {
                last_error = socket_connect_error(s);
                started = last_error == 0 ? 1 : -1;
            }
        }
        if (started == 1) {
            connected_to = a.text;
            break;
        }
        socket_close(s);
        s = kNoSocket;
        if (timed_out) break;
    }
    if (s == kNoSocket) {
        if (timed_out)
            trouble(ClientTrouble::ConnectTimeout, 0, std::string());
        else if (last_error == 0)
            trouble(ClientTrouble::NoSocket, 0, std::string());
        else
            trouble(connect_trouble(last_error), last_error, socket_error_text(last_error));
        return;
    }
    std::unique_ptr<TlsEngine> engine;
    if (tls.on) {
        TlsFailure failure;
        engine = TlsEngine::Make(tls, host, failure);
        if (engine) failure = Handshake(*sh, s, *engine, Clock::now() + connect_wait);
        if (sh->Stopping()) {
            socket_close(s);
            return;
        }
        if (failure.problem != TlsProblem::None) {
            socket_close(s);
            sh->Post(sh, [failure](AsyncClient& c) {
                auto report = c.events_.OnTlsTrouble;
                if (report) report(failure);
            });
            return;
        }
    }
    sh->Post(sh, [connected_to](AsyncClient& c) {
        auto report = c.events_.OnConnected;
        if (report) report(connected_to);
    });

    std::string sending;  // taken from `outgoing` (encrypted, with TLS), not yet all sent
    Clock::time_point send_deadline{};
    Clock::time_point last_sent = Clock::now();
    std::optional<milliseconds> wait;  // the answer wait that runs, if any
    bool wait_reported = false;
    unsigned wait_id = 0;
    std::vector<char> buffer(65536);
    // Hands on all that the TLS engine holds of the server's text; false once the connection
    // has ended.
    auto take_decrypted = [&]() {
        std::string plain;
        if (!engine->Decrypt(plain)) {
            trouble(ClientTrouble::Lost, 0, "TLS: the server's data could not be read");
            return false;
        }
        // What TLS itself answers (a key update, say) goes out with the rest.
        const std::string answer = engine->TakeOutgoing();
        if (!answer.empty()) {
            if (sending.empty()) send_deadline = Clock::now() + send_wait;
            sending += answer;
        }
        if (!plain.empty()) sh->PostData(sh, std::move(plain));
        if (engine->PeerClosed()) {
            sh->Post(sh, [](AsyncClient& c) {
                auto report = c.events_.OnPeerClosed;
                if (report) report();
            });
            return false;
        }
        return true;
    };
    // The server's last handshake record and its first text (a manager's greeting) often come
    // in one read: that text is in the engine already, and no further read may ever come for it.
    if (engine && !take_decrypted()) {
        socket_close(s);
        return;
    }
    for (;;) {
        bool close_now = false, stop = false;
        {
            std::lock_guard<std::mutex> lock(sh->mutex);
            if (!sh->outgoing.empty()) {
                if (sending.empty()) send_deadline = Clock::now() + send_wait;
                if (engine) {
                    engine->Encrypt(sh->outgoing);
                    sending += engine->TakeOutgoing();
                } else {
                    sending += sh->outgoing;
                }
                sh->outgoing.clear();
            }
            if (sh->wait_set) {
                wait_reported = false;
                wait = sh->wait;
                wait_id = sh->wait_id;
                sh->wait_set = false;
            }
            stop = sh->owner_gone && !sh->close_requested;
            close_now = sh->close_requested && sending.empty();
        }
        if (stop) break;
        if (close_now) {
            // The close_notify, if the socket takes it at once; the server learns of the close
            // from the connection's end all the same.
            if (engine) {
                engine->Shutdown();
                const std::string last = engine->TakeOutgoing();
                if (!last.empty()) socket_send_some(s, last.data(), last.size());
            }
            break;
        }

        if (!sending.empty()) {
            long n = socket_send_some(s, sending.data(), sending.size());
            if (n < 0) {
                int code = socket_last_error();
                trouble(ClientTrouble::Lost, code, socket_error_text(code));
                break;
            }
            sending.erase(0, static_cast<std::size_t>(n));
            if (sending.empty()) {
                last_sent = Clock::now();
                continue;  // a close may be waiting for this
            }
            if (left_ms(send_deadline) == 0) {
                trouble(ClientTrouble::SendTimeout, 0, std::string());
                break;
            }
        }

        Clock::time_point next = Clock::now() + milliseconds(60000);
        if (!sending.empty() && send_deadline < next) next = send_deadline;
        const bool waiting = wait && !wait_reported;
        const Clock::time_point answer_deadline = waiting ? last_sent + *wait : next;
        if (waiting && answer_deadline < next) next = answer_deadline;
        if (waiting && Clock::now() >= answer_deadline) {
            wait_reported = true;
            sh->Post(sh, [wait_id](AsyncClient& c) {
                auto report = c.events_.OnWaitOver;
                if (report) report(wait_id);
            });
            continue;
        }

        // Held back, the socket is not watched at all unless a send waits: a peer that has
        // hung up would otherwise wake the wait again and again until the GUI thread catches up.
        // Only the waker can end a hold, so without one nothing is held back.
        const bool held_back = sh->waker.Ok() && sh->untaken.load() >= kMaxUntaken;
        SocketReady ready = socket_wait_on(held_back && sending.empty() ? kNoSocket : s, !held_back,
                                           !sending.empty(), sh->waker, left_ms(next));
        if (ready.woken) sh->waker.Drain();
        if (ready.failed) {
            int code = socket_last_error();
            trouble(ClientTrouble::Lost, code, socket_error_text(code));
            break;
        }
        if (!ready.readable) continue;
        long n = socket_receive_some(s, buffer.data(), buffer.size());
        if (n == -2) continue;
        if (n < 0) {
            int code = socket_last_error();
            trouble(ClientTrouble::Lost, code, socket_error_text(code));
            break;
        }
        if (n == 0) {
            sh->Post(sh, [](AsyncClient& c) {
                auto report = c.events_.OnPeerClosed;
                if (report) report();
            });
            break;
        }
        if (!engine) {
            sh->PostData(sh, std::string(buffer.data(), static_cast<std::size_t>(n)));
            continue;
        }
        engine->Feed(buffer.data(), static_cast<std::size_t>(n));
        if (!take_decrypted()) break;
    }
    socket_close(s);
}
