// A small blocking carrier for one conversation with the manager, for tests: connects with
// TClientSocket, hands the conversation the greeting and each block, sends what it answers, and
// keeps its answer wait. The program's own connection does the same without blocking.
#pragma once

#include <cerrno>
#include <chrono>
#include <string>

#include "dial/manager_blocks.h"
#include "dial/manager_conversation.h"
#include "platform/client_socket.h"
#include "platform/socket_api.h"

// Carries one manager conversation to its end on the calling thread and tells how it ended.
// Received bytes go into ManagerBlocks, which spots the greeting and then gives out blocks; the
// conversation's first text and its answers go back over the same socket. A single deadline bounds
// the waiting and moves only at the start and when an answer goes out. Each way out maps to one
// value of the enum, and only Finished means that the conversation itself said it was done.
enum class BlockingEnd { Finished, Refused, ConnectFailed, NoAnswer, Closed, NotManager };

inline const char* to_string(BlockingEnd e) {
    switch (e) {
        case BlockingEnd::Finished: return "Finished";
        case BlockingEnd::Refused: return "Refused";
        case BlockingEnd::ConnectFailed: return "ConnectFailed";
        case BlockingEnd::NoAnswer: return "NoAnswer";
        case BlockingEnd::Closed: return "Closed";
        case BlockingEnd::NotManager: return "NotManager";
    }
    return "?";
}

// `sent` receives every text sent, in order.
inline BlockingEnd run_blocking_conversation(const std::string& host, int port, ManagerConversation& conversation,
                                             std::string* sent = nullptr) {
    TClientSocket socket(nullptr);
    socket.SetAddress(host);
    socket.SetPort(port);
    try {
        socket.Open();
    } catch (const ESocketError&) {
        // The code is read first thing in the handler, before another call can change it. 10061 is
        // Winsock's "connection refused", which differs from ECONNREFUSED in <cerrno>.
        int code = socket_last_error();
        return code == ECONNREFUSED || code == 10061 ? BlockingEnd::Refused : BlockingEnd::ConnectFailed;
    }
    auto say = [&](const std::string& text) {
        // A conversation with nothing to say yields "", so `sent` gains only text that is handed
        // to the socket.
        if (text.empty()) return;
        if (sent) *sent += text;
        socket.SendText(text);
    };
    ManagerBlocks blocks;
    bool started = false;
    auto deadline = std::chrono::steady_clock::now() + conversation.AnswerWait();
    while (!conversation.Finished()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Rounded down to whole milliseconds, so ReceiveText gets a wait of at least 1 and the
        // last fraction counts as run out.
        if (left.count() <= 0) return BlockingEnd::NoAnswer;
        std::string bytes;
        TReceiveResult r = socket.ReceiveText(bytes, static_cast<int>(left.count()));
        if (r == TReceiveResult::rrTimedOut) return BlockingEnd::NoAnswer;
        if (r != TReceiveResult::rrData) return BlockingEnd::Closed;
        blocks.Feed(bytes);
        if (blocks.NotManager()) return BlockingEnd::NotManager;
        // The greeting is reported by state, not as an event, so `started` keeps Start() to one
        // call however many receives follow.
        if (blocks.Greeted() && !started) {
            started = true;
            say(conversation.Start());
            deadline = std::chrono::steady_clock::now() + conversation.AnswerWait();
        }
        // One receive may complete several blocks, or none. Blocks left over once the conversation
        // has finished are not handed on.
        while (blocks.HasBlock() && !conversation.Finished()) {
            std::string answer = conversation.OnBlock(blocks.TakeBlock());
            // Only an answer renews the deadline. Blocks that need none do not, so a manager that
            // keeps sending events still ends in NoAnswer when the wait is over.
            if (!answer.empty()) {
                say(answer);
                deadline = std::chrono::steady_clock::now() + conversation.AnswerWait();
            }
        }
    }
    return BlockingEnd::Finished;
}
