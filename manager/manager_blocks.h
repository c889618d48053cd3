// Takes the manager's bytes apart as they come off a connection: its greeting line, then blocks
// of "Name: value" lines closed by an empty line. The manager connection hands them on to its
// conversation.
#pragma once

#include <cstddef>
#include <cstring>
#include <deque>
#include <string>

#include "manager/manager_conversation.h"

class ManagerBlocks {
public:
    // The longest line kept: a manager's lines are short, and a peer that sends more without a
    // line break is no manager.
    static constexpr std::size_t kMaxLine = 64 * 1024;
    // The largest block kept, its lines' bytes and their CR LF counted: far above any event a
    // manager sends. A larger one is dropped whole and reading goes on after its empty line, so
    // that another call's oversized event costs neither memory nor this call's outcome.
    static constexpr std::size_t kMaxBlock = 64 * 1024;

    void Feed(const std::string& bytes) {
        const char* at = bytes.data();
        const char* const end = at + bytes.size();
        while (at < end && !not_manager_) {
            const char* line_end = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
            const char* piece_end = line_end ? line_end : end;
            // A CR before the LF is no part of the line, so a line may take one byte more.
            if (partial_.size() + static_cast<std::size_t>(piece_end - at) > kMaxLine + 1) {
                not_manager_ = true;
                partial_.clear();
                return;
            }
            partial_.append(at, piece_end);
            if (!line_end) return;
            at = line_end + 1;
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
            if (!block_.fields.empty() && !oversized_) blocks_.push_back(std::move(block_));
            block_ = ManagerBlock();
            block_bytes_ = 0;
            oversized_ = false;
            return;
        }
        if (oversized_) return;
        block_bytes_ += line.size() + 2;
        if (block_bytes_ > kMaxBlock) {
            oversized_ = true;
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
    std::size_t block_bytes_ = 0;  // of block_, as sent
    bool oversized_ = false;       // the current block ran past kMaxBlock and is being dropped
    std::deque<ManagerBlock> blocks_;
};
