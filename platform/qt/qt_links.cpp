// Numbers handed over by later starts of the program, through the per-user local socket: the
// listener's own thread reads them, so the window never waits on a sender, and each number that
// the sender let go of arrives at the taking form as WM_COPYDATA, as on Windows.
#include "platform/number_socket.h"
#include "platform/qt/qt_desktop.h"

bool QtDesktop::HandOverNumber(const std::string& number) { return !number.empty() && number_socket_send(number); }

// An empty line on the socket: a start without a number.
bool QtDesktop::ShowRunningCopy() { return number_socket_send(""); }

bool QtDesktop::AcceptNumbers(WindowHandle form) {
    if (number_listener_ && number_listener_->Listening()) return false;
    auto listener = std::make_unique<NumberSocketListener>();
    // On the listener's thread: the number goes to the window's thread to be taken there.
    auto taken = [this](int connection, std::string number) {
        PostCall([this, connection, number = std::move(number)] { NumberArrived(connection, number); });
    };
    if (!listener->Start(taken)) return false;
    number_listener_ = std::move(listener);
    number_taker_ = form;
    return true;
}

void QtDesktop::NumberArrived(int connection, const std::string& number) {
    if (!number_taker_) {
        number_socket_answer(connection, false);  // nobody takes it here: the sender may dial
        return;
    }
    number_connection_ = connection;
    CopyDataStruct data;
    data.dwData = number.empty() ? kShowWindowCopyData
                  : number == kDialSelectionRequest ? kDialSelectionCopyData
                                                    : kNumberCopyData;
    data.cbData = static_cast<std::uint32_t>(number.size());
    data.lpData = number.data();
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
    number_listener_.reset();  // its thread ends before the socket file goes
    number_taker_ = 0;
}
