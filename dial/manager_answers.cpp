#include "dial/manager_answers.h"

#include <cctype>

namespace {

bool same_text_ignoring_case(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && !b[i];
}

// Splits "Name: value"; the manager's names are not case-sensitive, and blanks around the
// value are no part of it.
bool header(const std::string& line, std::string& name, std::string& value) {
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) return false;
    name = line.substr(0, colon);
    std::size_t begin = line.find_first_not_of(" \t", colon + 1);
    std::size_t end = line.find_last_not_of(" \t");
    value = begin == std::string::npos ? std::string() : line.substr(begin, end + 1 - begin);
    return true;
}

}  // namespace

void ManagerAnswers::Feed(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size && !Done(); ++i) {
        if (data[i] != '\n') {
            if (partial_.size() > kMaxLine) {  // room for the CR that may end the longest line
                not_manager_ = true;
                partial_.clear();
                partial_.shrink_to_fit();
                return;
            }
            partial_ += data[i];
            continue;
        }
        if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
        std::string line;
        line.swap(partial_);
        Line(line);
    }
}

void ManagerAnswers::Line(const std::string& line) {
    if (!greeted_) {
        greeted_ = true;  // one line naming the manager and its protocol version
        return;
    }
    if (line.empty()) {
        if (in_block_) EndBlock();
        return;
    }
    std::string name, value;
    bool is_header = header(line, name, value);
    if (!in_block_) {
        in_block_ = true;
        block_is_answer_ = is_header && same_text_ignoring_case(name, "Response");
        block_is_error_ = block_is_answer_ && same_text_ignoring_case(value, "Error");
        block_has_message_ = false;
        block_message_.clear();
        return;
    }
    if (block_is_answer_ && is_header && !block_has_message_ && same_text_ignoring_case(name, "Message")) {
        block_has_message_ = true;
        block_message_ = value;
    }
}

void ManagerAnswers::EndBlock() {
    in_block_ = false;
    if (!block_is_answer_) return;
    ++answers_;
    if (block_is_error_) error_ = block_message_.empty() ? "Response: Error" : block_message_;
    if (answers_ == 2) originate_answered_ = true;
}
