// Shared pieces of the tests: a temporary folder, files, a settable clock, and a run of the
// program on the headless desktop.
#pragma once

#include <ctime>
#include <string>


// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void write_file(const std::string& path, const std::string& bytes);
// The whole file, or "<missing>" when it cannot be read.
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// A clock that shows whatever time the test sets.
class FixedClock {
public:
    FixedClock(int year, int month, int day, int hour = 9, int minute = 5);
    void Set(int year, int month, int day, int hour = 9, int minute = 5);
    std::tm LocalNow() const { return now_; }

private:
    std::tm now_{};
};

// Works in `dir` until destroyed (a relative log file lands there).
class ChangeDir {
public:
    explicit ChangeDir(const std::string& dir);
    ~ChangeDir();

private:
    std::string old_;
};

// A fresh headless desktop whose executable is `exe_path`.
void fresh_program(const std::string& exe_path);

// The headless desktop's local time, and so the event log's, comes from `clock` until the next
// fresh_program().
void use_clock(FixedClock& clock);

// Lines of a log file with their time stamps (the first 17 characters) taken off; each line
// without its CR LF.
std::string log_messages(const std::string& path);
