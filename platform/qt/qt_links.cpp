// Numbers handed over by later starts of the program, through the per-user local socket: each
// arrives at the taking form as WM_COPYDATA, as on Windows.
#include "platform/number_socket.h"
#include "platform/qt/qt_desktop.h"

namespace {
// A running program that is in the middle of a dial answers only once the dial is over, which
// its deadlines bound; past this the later start gives up and starts on its own.
constexpr int kAnswerWaitMs = 15000;
// The sender writes as soon as it is connected: a peer that does not gets this long.
constexpr int kSendWaitMs = 1000;
}  // namespace

bool QtDesktop::HandOverNumber(const std::string& number) { return number_socket_send(number, kAnswerWaitMs); }

bool QtDesktop::AcceptNumbers(WindowHandle form) {
    if (number_listener_ >= 0) return false;
    number_listener_ = number_socket_listen();
    if (number_listener_ < 0) return false;
    number_taker_ = form;
    number_notifier_ = new QSocketNotifier(number_listener_, QSocketNotifier::Read, this);
    connect(number_notifier_, &QSocketNotifier::activated, this, [this] { NumberArriving(); });
    return true;
}

void QtDesktop::NumberArriving() {
    std::string bytes;
    int connection = number_socket_accept(number_listener_, bytes, kSendWaitMs);
    if (connection < 0) return;
    number_connection_ = connection;
    CopyDataStruct data;
    data.dwData = kNumberCopyData;
    data.cbData = static_cast<std::uint32_t>(bytes.size());
    data.lpData = bytes.data();
    std::intptr_t result = 0;
    run_guarded([&] { result = deliver_message(number_taker_, WM_COPYDATA, 0, reinterpret_cast<std::intptr_t>(&data)); });
    ReplyMessage(result);  // unless the form answered already
}

void QtDesktop::ReplyMessage(std::intptr_t result) {
    if (number_connection_ < 0) return;
    number_socket_answer(number_connection_, result != 0);
    number_connection_ = -1;
}

void QtDesktop::StopAcceptingNumbers() {
    delete number_notifier_;
    number_notifier_ = nullptr;
    number_socket_close(number_listener_);
    number_listener_ = -1;
    number_taker_ = 0;
}
