// Our description of zwlr-data-control-unstable-v1 (platform/qt/protocols/) must say on the
// wire exactly what compositors say: a request or event out of order, a wrong argument type or
// a missing since-attribute would make the compositor end the connection, or our listeners
// read garbage. wlroots carries its own copy of the protocol, compiled into libwlroots (which
// sway brings): this compares the interfaces wayland-scanner made from our file with those, as
// they sit in the loaded library. The library exports no symbol for them, so they are found by
// their names.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>
#include <wayland-util.h>

#include <cstring>
#include <string>
#include <vector>

#include "ext-data-control-v1-client.h"
#include "wlr-data-control-unstable-v1-client.h"

namespace {

constexpr char kLibrary[] = "libwlroots.so.10";  // Debian 12's wlroots 0.15, sway 1.7's

struct Segment {
    const char* begin;
    const char* end;
};

std::vector<Segment> library_segments() {
    std::vector<Segment> segments;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (!info->dlpi_name || !std::strstr(info->dlpi_name, "libwlroots")) return 0;
            auto* out = static_cast<std::vector<Segment>*>(data);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& p = info->dlpi_phdr[i];
                if (p.p_type != PT_LOAD) continue;
                const char* begin = reinterpret_cast<const char*>(info->dlpi_addr + p.p_vaddr);
                out->push_back({begin, begin + p.p_memsz});
            }
            return 1;
        },
        &segments);
    return segments;
}

// The library's wl_interface named `name`: a record whose name points at that text and whose
// counts are sane.
const wl_interface* find_interface(const std::vector<Segment>& segments, const std::string& name) {
    std::vector<const char*> texts;
    for (const Segment& s : segments)
        for (const char* p = s.begin; p + name.size() < s.end; ++p)
            if (p[name.size()] == '\0' && (p == s.begin || p[-1] == '\0') && std::memcmp(p, name.data(), name.size()) == 0)
                texts.push_back(p);
    for (const Segment& s : segments) {
        for (const char* p = s.begin; p + sizeof(wl_interface) <= s.end; p += alignof(wl_interface)) {
            const auto* candidate = reinterpret_cast<const wl_interface*>(p);
            for (const char* text : texts)
                if (candidate->name == text && candidate->version > 0 && candidate->version < 100 &&
                    candidate->method_count >= 0 && candidate->method_count < 64 &&
                    candidate->event_count >= 0 && candidate->event_count < 64)
                    return candidate;
        }
    }
    return nullptr;
}

// One message as "name signature type type ...", the types named ("-" for none).
std::string describe(const wl_message& m) {
    std::string out = std::string(m.name) + " \"" + m.signature + "\"";
    int argument = 0;
    for (const char* c = m.signature; *c; ++c) {
        if (!std::strchr("iufsoahn", *c)) continue;
        const wl_interface* type = m.types[argument++];
        out += std::string(" ") + (type ? type->name : "-");
    }
    return out;
}

std::vector<std::string> describe(const wl_interface& i) {
    std::vector<std::string> out{std::string(i.name) + " version " + std::to_string(i.version)};
    for (int k = 0; k < i.method_count; ++k) out.push_back("request " + describe(i.methods[k]));
    for (int k = 0; k < i.event_count; ++k) out.push_back("event " + describe(i.events[k]));
    return out;
}

struct Row {
    const char* name;
    const wl_interface* ours;
};
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

class WlrDataControl : public testing::TestWithParam<Row> {
protected:
    static void SetUpTestSuite() { library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL); }
    static void* library;
};
void* WlrDataControl::library = nullptr;

TEST_P(WlrDataControl, IsWhatTheCompositorSpeaks) {
    if (!library) GTEST_SKIP() << kLibrary << " is not installed (sway brings it)";
    const wl_interface* theirs = find_interface(library_segments(), GetParam().name);
    ASSERT_NE(theirs, nullptr) << GetParam().name << " not found in " << kLibrary;
    EXPECT_EQ(describe(*GetParam().ours), describe(*theirs));
}

INSTANTIATE_TEST_SUITE_P(Interfaces, WlrDataControl,
                         testing::Values(Row{"zwlr_data_control_manager_v1", &zwlr_data_control_manager_v1_interface},
                                         Row{"zwlr_data_control_device_v1", &zwlr_data_control_device_v1_interface},
                                         Row{"zwlr_data_control_source_v1", &zwlr_data_control_source_v1_interface},
                                         Row{"zwlr_data_control_offer_v1", &zwlr_data_control_offer_v1_interface}),
                         [](const testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

// No compositor here offers ext-data-control-v1. wayland-protocols made it from wlroots'
// version 2: the same messages in the same order, renamed, with everything at version 1.
std::vector<std::string> as_ext(std::vector<std::string> lines) {
    for (std::string& line : lines) {
        for (std::size_t at; (at = line.find("zwlr_data_control")) != std::string::npos;)
            line.replace(at, 17, "ext_data_control");
        for (std::size_t at; (at = line.find("\"2")) != std::string::npos;) line.erase(at + 1, 1);
        for (std::size_t at; (at = line.find("version 2")) != std::string::npos;) line.replace(at, 9, "version 1");
    }
    return lines;
}

TEST(ExtDataControl, IsWlrVersionTwoRenamed) {
    const std::pair<const wl_interface*, const wl_interface*> pairs[] = {
        {&ext_data_control_manager_v1_interface, &zwlr_data_control_manager_v1_interface},
        {&ext_data_control_device_v1_interface, &zwlr_data_control_device_v1_interface},
        {&ext_data_control_source_v1_interface, &zwlr_data_control_source_v1_interface},
        {&ext_data_control_offer_v1_interface, &zwlr_data_control_offer_v1_interface}};
    for (const auto& pair : pairs) EXPECT_EQ(describe(*pair.first), as_ext(describe(*pair.second)));
}

}  // namespace
