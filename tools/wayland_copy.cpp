// Copies a text to a Wayland seat's clipboard through data-control, as a password manager does:
// beside the text (text/plain;charset=utf-8 and text/plain) it can offer KDE's password hint.
// wl-copy offers one type at a time, so the tests use this to copy a marked password.
//
//   telquorin-wayland-copy [--hint VALUE] TEXT
//
// Stays until another copy replaces its own (or it is ended), answering every request to read it;
// prints "sent TYPE" for each, so that a test sees what a reader asked for.
#include <wayland-client.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "wlr-data-control-unstable-v1-client.h"

namespace {

struct State {
    std::string text, hint;
    wl_seat* seat = nullptr;
    zwlr_data_control_manager_v1* manager = nullptr;
    bool cancelled = false;
};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* s = static_cast<State*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !s->seat)
        s->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
        s->manager = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistry = {on_global, on_global_remove};

void write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
}

void on_send(void* data, zwlr_data_control_source_v1*, const char* type, int32_t fd) {
    auto* s = static_cast<State*>(data);
    std::printf("sent %s\n", type);
    std::fflush(stdout);
    write_all(fd, std::strcmp(type, "x-kde-passwordManagerHint") == 0 ? s->hint : s->text);
    ::close(fd);
}
void on_cancelled(void* data, zwlr_data_control_source_v1*) { static_cast<State*>(data)->cancelled = true; }
const zwlr_data_control_source_v1_listener kSource = {on_send, on_cancelled};

}  // namespace

int main(int argc, char** argv) {
    State s;
    int i = 1;
    if (i + 1 < argc && std::strcmp(argv[i], "--hint") == 0) {
        s.hint = argv[i + 1];
        i += 2;
    }
    if (i + 1 != argc) {
        std::fprintf(stderr, "usage: %s [--hint VALUE] TEXT\n", argv[0]);
        return 2;
    }
    s.text = argv[i];
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "no Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, &s);
    wl_display_roundtrip(display);
    if (!s.seat || !s.manager) {
        std::fprintf(stderr, "the compositor offers no seat or no zwlr_data_control_manager_v1\n");
        return 1;
    }
    zwlr_data_control_device_v1* device = zwlr_data_control_manager_v1_get_data_device(s.manager, s.seat);
    zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(s.manager);
    zwlr_data_control_source_v1_add_listener(source, &kSource, &s);
    if (!s.hint.empty()) zwlr_data_control_source_v1_offer(source, "x-kde-passwordManagerHint");
    zwlr_data_control_source_v1_offer(source, "text/plain;charset=utf-8");
    zwlr_data_control_source_v1_offer(source, "text/plain");
    zwlr_data_control_device_v1_set_selection(device, source);
    wl_display_flush(display);
    while (!s.cancelled && wl_display_dispatch(display) >= 0) {
    }
    zwlr_data_control_source_v1_destroy(source);
    zwlr_data_control_device_v1_destroy(device);
    wl_display_disconnect(display);
    return 0;
}
