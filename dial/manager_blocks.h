// Takes the manager's bytes apart as they come off a connection: its greeting line, then blocks
// of "Name: value" lines closed by an empty line. The manager connection hands them on to its
// conversation.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "dial/manager_conversation.h"

class ManagerBlocks {
public:
    // The longest line kept: a manager's lines are short, and a peer that sends more without a
    // line break is no manager.
    static constexpr std::size_t kMaxLine = 64 * 1024;

    void Feed(const std::string& bytes) {
        for (char c : bytes) {
            if (not_manager_) return;
            if (c != '\n') {
                if (partial_.size() > kMaxLine) not_manager_ = true;
                partial_ += c;
                continue;
            }
            if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
            Line(partial_);
            partial_.clear();
        }
    }
    bool Greeted() const { return greeted_; }
    // The greeting was no manager's ("Asterisk Call Manager/..."), or a line ran past kMaxLine.
    bool NotManager() const { return not_manager_; }
    bool HasBlock() const { return !blocks_.empty(); }
    ManagerBlock TakeBlock() {
        ManagerBlock b = std::move(blocks_.front());
        blocks_.pop_front();
        return b;
    }

private:
    void Line(const std::string& line) {
        if (!greeted_) {
            greeted_ = true;
            if (line.find("Call Manager") == std::string::npos) not_manager_ = true;
            return;
        }
        if (line.empty()) {
            if (!block_.fields.empty()) blocks_.push_back(std::move(block_));
            block_ = ManagerBlock();
            return;
        }
        std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            block_.fields.emplace_back(line, std::string());
            return;
        }
        std::size_t begin = line.find_first_not_of(" \t", colon + 1);
        std::size_t end = line.find_last_not_of(" \t");
        block_.fields.emplace_back(line.substr(0, colon),
                                   begin == std::string::npos ? std::string() : line.substr(begin, end + 1 - begin));
    }

    std::string partial_;
    bool greeted_ = false;
    bool not_manager_ = false;
    ManagerBlock block_;
    std::deque<ManagerBlock> blocks_;
};
