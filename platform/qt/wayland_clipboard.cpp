#include "platform/qt/wayland_clipboard.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <wayland-client.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "ext-data-control-v1-client.h"
#include "wlr-data-control-unstable-v1-client.h"

namespace {

// KeePassXC and other password managers put this type beside a copied password, holding
// "secret": clipboard watchers are to leave such a copy alone.
constexpr char kPasswordHint[] = "x-kde-passwordManagerHint";
constexpr int kMaxHint = 64;
// Text types in the order of preference: UTF-8 by name first, then what X11 programs running
// through XWayland offer.
constexpr const char* kTextTypes[] = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT", "STRING"};

bool wayland_session() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name && *name;
}

// The two protocols differ only in their names: one shape of code serves both.
#define TELQUORIN_DATA_CONTROL(Traits, p)                                                          \
    struct Traits {                                                                                \
        using Manager = p##_manager_v1;                                                            \
        using Device = p##_device_v1;                                                              \
        using Offer = p##_offer_v1;                                                                \
        using DeviceListener = p##_device_v1_listener;                                             \
        using OfferListener = p##_offer_v1_listener;                                               \
        static const wl_interface* manager_interface() { return &p##_manager_v1_interface; }     \
        static Device* get_device(Manager* m, wl_seat* s) { return p##_manager_v1_get_data_device(m, s); } \
        static void destroy(Manager* m) { p##_manager_v1_destroy(m); }                             \
        static void destroy(Device* d) { p##_device_v1_destroy(d); }                               \
        static void destroy(Offer* o) { p##_offer_v1_destroy(o); }                                 \
        static void listen(Device* d, const DeviceListener* l, void* data) { p##_device_v1_add_listener(d, l, data); } \
        static void listen(Offer* o, const OfferListener* l, void* data) { p##_offer_v1_add_listener(o, l, data); } \
        static void receive(Offer* o, const char* type, int fd) { p##_offer_v1_receive(o, type, fd); } \
    };
TELQUORIN_DATA_CONTROL(ExtProtocol, ext_data_control)
TELQUORIN_DATA_CONTROL(WlrProtocol, zwlr_data_control)
#undef TELQUORIN_DATA_CONTROL

// The globals this program cares about, as the registry announces them.
struct Globals {
    uint32_t ext = 0, wlr = 0, seat = 0;
    uint32_t wlr_version = 1;
};

void on_global(void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
    auto* g = static_cast<Globals*>(data);
    if (std::strcmp(interface, ext_data_control_manager_v1_interface.name) == 0) g->ext = name;
    else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0) {
        g->wlr = name;
        g->wlr_version = version;
    }
    // The first seat: a desktop session has one.
    else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !g->seat) g->seat = name;
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {on_global, on_global_remove};

WaylandClipboard::Protocol protocol_of(const Globals& g) {
    if (!g.seat) return WaylandClipboard::Protocol::None;
    if (g.ext) return WaylandClipboard::Protocol::Ext;
    if (g.wlr) return WaylandClipboard::Protocol::Wlr;
    return WaylandClipboard::Protocol::None;
}

}  // namespace

// The connection, the seat's data-control device, and the one read in progress.
class WaylandClipboard::Impl {
public:
    virtual ~Impl() {
        EndRead();
        delete connection_;
        if (registry_) wl_registry_destroy(registry_);
        if (seat_) wl_seat_destroy(seat_);
        if (display_) wl_display_disconnect(display_);
    }

    WaylandClipboard* owner = nullptr;
    std::function<void()> changed;

protected:
    // The selection's offer changed: read what it holds. `types` are the MIME types it offers.
    void Read(void* offer, const std::vector<std::string>& types) {
        EndRead();
        reading_ = offer;
        if (!offer) return Done({});
        if (std::find(types.begin(), types.end(), kPasswordHint) != types.end()) {
            step_ = Step::Hint;
            return Begin(kPasswordHint);
        }
        ReadText(types);
    }

    void ReadText(const std::vector<std::string>& types) {
        for (const char* type : kTextTypes) {
            if (std::find(types.begin(), types.end(), type) != types.end()) {
                step_ = Step::Text;
                return Begin(type);
            }
        }
        Done({});  // a picture, files: no text
    }

    // Asks the owner of the clipboard to write the content in `type` into a pipe, whose reading
    // end is watched from the event loop.
    void Begin(const char* type) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return Done({});
        Receive(reading_, type, fds[1]);
        ::close(fds[1]);  // the request carries its own copy
        wl_display_flush(display_);
        fd_ = fds[0];
        bytes_.clear();
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, owner);
        QObject::connect(notifier_, &QSocketNotifier::activated, owner, [this] { Readable(); });
        deadline_ = new QTimer(owner);
        deadline_->setSingleShot(true);
        QObject::connect(deadline_, &QTimer::timeout, owner, [this] { Done({}); });
        deadline_->start(kReadTimeoutMs);
    }

    void Readable() {
        const int cap = step_ == Step::Hint ? kMaxHint : kMaxText;
        char buf[16384];
        for (;;) {
            ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n > 0) {
                // Too long: no text (and a hint that long is no "secret").
                if (bytes_.size() + n > cap) return Done({});
                bytes_.append(buf, static_cast<int>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) return;  // more to come
            break;  // the end, or a broken pipe
        }
        if (step_ == Step::Hint) {
            if (bytes_ == "secret") {
                Content secret;
                secret.secret = true;
                return Done(secret);
            }
            // Marked, but not as a secret: an ordinary copy.
            CloseFd();
            return ReadText(types_of_reading_);
        }
        Content text;
        text.has_text = true;
        text.text = bytes_;
        Done(text);
    }

    void Done(const Content& content) {
        EndRead();
        owner->current_ = content;
        if (changed) changed();
    }

    // Later, not now: this may run inside the notifier's or the timer's own signal.
    void CloseFd() {
        if (notifier_) {
            notifier_->setEnabled(false);
            notifier_->deleteLater();
        }
        notifier_ = nullptr;
        if (deadline_) {
            deadline_->stop();
            deadline_->deleteLater();
        }
        deadline_ = nullptr;
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    void EndRead() {
        CloseFd();
        bytes_.clear();
    }

    // Reads what the compositor sent and runs our listeners; false once the connection is gone.
    bool Dispatch() {
        while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
        wl_display_flush(display_);
        if (wl_display_read_events(display_) != 0) return false;
        if (wl_display_dispatch_pending(display_) < 0) return false;
        wl_display_flush(display_);
        return true;
    }

    virtual void Receive(void* offer, const char* type, int fd) = 0;
    virtual bool ReadPrimary(QByteArray& text) = 0;

    // Reads what the owner writes into `fd` until it closes it, waiting at most kReadTimeoutMs
    // in all; false past the deadline or kMaxText bytes.
    static bool ReadAll(int fd, QByteArray& text) {
        QByteArray bytes;
        QElapsedTimer clock;
        clock.start();
        char buf[16384];
        for (;;) {
            const qint64 left = kReadTimeoutMs - clock.elapsed();
            if (left <= 0) return false;
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return false;
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) break;  // the end, or a broken pipe
            if (bytes.size() + n > kMaxText) return false;
            bytes.append(buf, static_cast<int>(n));
        }
        text = bytes;
        return true;
    }

    enum class Step { Hint, Text };

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    QSocketNotifier* connection_ = nullptr;
    void* reading_ = nullptr;
    std::vector<std::string> types_of_reading_;
    Step step_ = Step::Text;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* deadline_ = nullptr;
    QByteArray bytes_;

    friend class WaylandClipboard;
};

namespace {

template <class P>
class DataControl final : public WaylandClipboard::Impl {
public:
    DataControl(wl_display* display, wl_registry* registry, wl_seat* seat, typename P::Manager* manager) {
        display_ = display;
        registry_ = registry;
        seat_ = seat;
        manager_ = manager;
        device_ = P::get_device(manager_, seat_);
        P::listen(device_, &kDeviceListener, this);
        wl_display_flush(display_);
    }

    ~DataControl() override {
        EndRead();
        for (auto& offer : types_) P::destroy(offer.first);
        if (device_) P::destroy(device_);
        if (manager_) P::destroy(manager_);
        wl_display_flush(display_);
    }

    // The compositor's events arrive on the connection's socket, watched by the event loop.
    void Watch(WaylandClipboard& owner_object) {
        connection_ = new QSocketNotifier(wl_display_get_fd(display_), QSocketNotifier::Read, &owner_object);
        QObject::connect(connection_, &QSocketNotifier::activated, &owner_object, [this] {
            // The compositor went away (the session ends): nothing more will come.
            if (!Dispatch()) connection_->setEnabled(false);
        });
    }

private:
    void Receive(void* offer, const char* type, int fd) override {
        P::receive(static_cast<typename P::Offer*>(offer), type, fd);
    }

    // Asked for at a key press, and waited for: the owner is another program, which writes
    // without our event loop. A round trip first, so that a marking made just before counts.
    bool ReadPrimary(QByteArray& text) override {
        if (wl_display_roundtrip(display_) < 0 || !primary_) return false;
        const std::vector<std::string>& types = types_[primary_];
        if (std::find(types.begin(), types.end(), kPasswordHint) != types.end()) return false;
        const char* type = nullptr;
        for (const char* t : kTextTypes)
            if (!type && std::find(types.begin(), types.end(), t) != types.end()) type = t;
        if (!type) return false;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        P::receive(primary_, type, fds[1]);
        ::close(fds[1]);
        wl_display_flush(display_);
        const bool read = ReadAll(fds[0], text);
        ::close(fds[0]);
        return read;
    }

    void Forget(typename P::Offer* offer) {
        if (!offer) return;
        if (offer == reading_) {
            EndRead();
            reading_ = nullptr;
        }
        types_.erase(offer);
        P::destroy(offer);
    }

    static void OnDataOffer(void* data, typename P::Device*, typename P::Offer* offer) {
        auto* self = static_cast<DataControl*>(data);
        self->types_[offer];
        P::listen(offer, &kOfferListener, self);
    }
    static void OnOffer(void* data, typename P::Offer* offer, const char* type) {
        auto* self = static_cast<DataControl*>(data);
        auto it = self->types_.find(offer);
        if (it != self->types_.end()) it->second.emplace_back(type);
    }
    // Each new selection replaces the one before, whose offer is then of no use.
    static void OnSelection(void* data, typename P::Device*, typename P::Offer* offer) {
        auto* self = static_cast<DataControl*>(data);
        if (self->selection_ != offer) self->Forget(self->selection_);
        self->selection_ = offer;
        self->types_of_reading_ = offer ? self->types_[offer] : std::vector<std::string>();
        self->Read(offer, self->types_of_reading_);
    }
    // The primary selection that marking text makes is read only when the key asks for it.
    static void OnPrimarySelection(void* data, typename P::Device*, typename P::Offer* offer) {
        auto* self = static_cast<DataControl*>(data);
        if (self->primary_ != offer) self->Forget(self->primary_);
        self->primary_ = offer;
    }
    // The seat has gone: no more selections will come.
    static void OnFinished(void* data, typename P::Device* device) {
        auto* self = static_cast<DataControl*>(data);
        P::destroy(device);
        self->device_ = nullptr;
    }

    static constexpr typename P::DeviceListener kDeviceListener = {OnDataOffer, OnSelection, OnFinished,
                                                                   OnPrimarySelection};
    static constexpr typename P::OfferListener kOfferListener = {OnOffer};

    typename P::Manager* manager_ = nullptr;
    typename P::Device* device_ = nullptr;
    typename P::Offer* selection_ = nullptr;
    typename P::Offer* primary_ = nullptr;
    std::map<typename P::Offer*, std::vector<std::string>> types_;
};

}  // namespace

WaylandClipboard::Protocol WaylandClipboard::Offered() {
    if (!wayland_session()) return Protocol::None;
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return Protocol::None;
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &globals);
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return protocol_of(globals);
}

std::unique_ptr<WaylandClipboard> WaylandClipboard::Start(std::function<void()> changed) {
    if (!wayland_session()) return nullptr;
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return nullptr;
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &globals);
    if (wl_display_roundtrip(display) < 0 || protocol_of(globals) == Protocol::None) {
        wl_registry_destroy(registry);
        wl_display_disconnect(display);
        return nullptr;
    }
    // Version 1 of either has all this program uses but wlroots' primary selection, which came
    // with its version 2.
    auto* seat = static_cast<wl_seat*>(wl_registry_bind(registry, globals.seat, &wl_seat_interface, 1));
    std::unique_ptr<WaylandClipboard> clipboard;
    if (protocol_of(globals) == Protocol::Ext) {
        auto* manager = static_cast<ExtProtocol::Manager*>(
            wl_registry_bind(registry, globals.ext, ExtProtocol::manager_interface(), 1));
        auto impl = std::make_unique<DataControl<ExtProtocol>>(display, registry, seat, manager);
        auto* raw = impl.get();
        clipboard.reset(new WaylandClipboard(std::move(impl)));
        raw->Watch(*clipboard);
    } else {
        auto* manager = static_cast<WlrProtocol::Manager*>(
            wl_registry_bind(registry, globals.wlr, WlrProtocol::manager_interface(), std::min(globals.wlr_version, 2u)));
        auto impl = std::make_unique<DataControl<WlrProtocol>>(display, registry, seat, manager);
        auto* raw = impl.get();
        clipboard.reset(new WaylandClipboard(std::move(impl)));
        raw->Watch(*clipboard);
    }
    clipboard->impl_->owner = clipboard.get();
    clipboard->impl_->changed = std::move(changed);
    return clipboard;
}

bool WaylandClipboard::ReadPrimaryText(QByteArray& text) { return impl_->ReadPrimary(text); }

WaylandClipboard::WaylandClipboard(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WaylandClipboard::~WaylandClipboard() {
    // The notifiers and timers are our children and would go after the connection they watch.
    impl_.reset();
}
