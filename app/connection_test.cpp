// The settings window's connection test, carried for now by the blocking socket component: the
// window waits while it runs, at most the connect and two answer waits.
#include <cerrno>
#include <chrono>
#include <cstdint>

#include "app/main_form.h"
#include "dial/connection_test.h"
#include "dial/manager_blocks.h"
#include "platform/socket_api.h"
#include "settings/profile_file.h"

namespace {

// Carries `test` over `socket`, which is not open yet; what the connection ran into when the
// conversation could not tell.
ConnectionFinding run_test(TClientSocket& socket, ConnectionTest& test) {
    // No name is looked up by this socket: a name that is no address is reported as not found.
    if (socket_ipv4_address(socket.Address()) == 0xFFFFFFFFu && socket.Address() != "255.255.255.255")
        return ConnectionFinding::NameNotFound;
    try {
        socket.Open();
    } catch (const ESocketError&) {
        const int code = socket_last_error();
        return code == ECONNREFUSED || code == 10061 /* WSAECONNREFUSED */ ? ConnectionFinding::Refused
                                                                             : ConnectionFinding::NoAnswer;
    }
    ManagerBlocks blocks;
    bool started = false;
    auto deadline = std::chrono::steady_clock::now() + test.AnswerWait();
    while (!test.Finished()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        std::string bytes;
        if (left.count() <= 0 || socket.ReceiveText(bytes, static_cast<int>(left.count())) != TReceiveResult::rrData) break;
        blocks.Feed(bytes);
        if (blocks.NotManager()) return ConnectionFinding::NotManager;
        std::string say;
        if (blocks.Greeted() && !started) {
            started = true;
            say += test.Start();
        }
        while (blocks.HasBlock() && !test.Finished()) say += test.OnBlock(blocks.TakeBlock());
        if (!say.empty()) {
            socket.SendText(say);
            deadline = std::chrono::steady_clock::now() + test.AnswerWait();
        }
    }
    if (!test.Finished() && socket.Active()) {
        std::string bye = test.Abort();
        if (!bye.empty()) socket.SendText(bye);
    }
    return test.Known() ? test.Finding() : ConnectionFinding::NoAnswer;
}

}  // namespace

void TForm1::TestConnection(TSettingsForm& form) {
    const std::string host = form.FieldOf("asterisk_host")->Value();
    std::int32_t port = 0;  // the window has checked it
    parse_int32(form.FieldOf("asterisk_port")->Value(), port);
    std::string user = form.FieldOf("user")->Value();
    if (user.empty()) user = form.FieldOf("user")->rule.default_value;

    form.TestStarted();
    // A socket of its own: the dial's ClientSocket1 keeps its handlers and its address.
    TClientSocket socket(nullptr);
    socket.SetAddress(host);
    socket.SetPort(port);
    ConnectionTest test(user, form.Secret->Text());
    ConnectionFinding finding = ConnectionFinding::NoAnswer;
    try {
        finding = run_test(socket, test);
    } catch (const ESocketError&) {
        finding = test.Known() ? test.Finding() : ConnectionFinding::NoAnswer;
    }
    if (socket.Active()) socket.Close();
    form.TestEnded(connection_finding_text(finding, {host, port, user, form.German()}));
}
