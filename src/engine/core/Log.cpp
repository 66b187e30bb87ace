/*
 * Sends each line to stderr, to an optional file and to two bounded in-memory lists, all under one
 * mutex so that threads can log at the same time. take() empties the unread list, while all()
 * copies the recent history and leaves it in place.
 */
#include "engine/core/Log.h"

#include <cstdio>
#include <deque>
#include <mutex>

#include "engine/core/ProcessState.h"

namespace qe {
namespace {
struct LogState {
    std::mutex m;
    FILE* file = nullptr;
    bool toStderr = true;
    std::vector<LogLine> unread;
    std::deque<LogLine> recent;  // bounded history for all()
};
LogState& state() {
    // Built on first use, so static initialisers elsewhere can already log.
    static LogState s;
    return s;
}
constexpr size_t kRecentMax = 4096;
// When unread is full, new lines are left out of it until take() empties it; recent instead drops
// its oldest line.
constexpr size_t kUnreadMax = 20000;
}  // namespace

const char* logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    // Reached only by a value outside the enum.
    return "info";
}

void Log::info(std::string_view text) {
    write(LogLevel::Info, text);
}
void Log::warning(std::string_view text) {
    write(LogLevel::Warning, text);
}
void Log::error(std::string_view text) {
    write(LogLevel::Error, text);
}

void Log::write(LogLevel level, std::string_view text) {
    auto& s = state();
    // The mutex is not recursive, so nothing called while it is held may log.
    std::lock_guard lock(s.m);
    const char* tag = logLevelName(level);
    // The explicit length is needed because a string_view need not end in a zero byte.
    if (s.toStderr) std::fprintf(stderr, "[%s] %.*s\n", tag, int(text.size()), text.data());
    if (s.file) {
        std::fprintf(s.file, "[%s] %.*s\n", tag, int(text.size()), text.data());
        // Flushed per line, so the lines already written survive a crash of the process.
        std::fflush(s.file);
    }
    LogLine line{level, std::string(text)};
    if (s.unread.size() < kUnreadMax) s.unread.push_back(line);
    s.recent.push_back(std::move(line));
    if (s.recent.size() > kRecentMax) s.recent.pop_front();
}

void Log::setFile(const std::string& path) {
    auto& s = state();
    std::lock_guard lock(s.m);
    if (s.file) std::fclose(s.file);
    // Appends to an existing file. An empty path, or one that cannot be opened, leaves file output
    // off.
    s.file = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
}

void Log::setStderr(bool on) {
    auto& s = state();
    std::lock_guard lock(s.m);
    s.toStderr = on;
}

std::vector<LogLine> Log::take() {
    auto& s = state();
    std::lock_guard lock(s.m);
    std::vector<LogLine> out;
    out.swap(s.unread);
    return out;
}

std::vector<LogLine> Log::all() {
    auto& s = state();
    std::lock_guard lock(s.m);
    return {s.recent.begin(), s.recent.end()};
}

void Log::clear() {
    auto& s = state();
    std::lock_guard lock(s.m);
    s.unread.clear();
    s.recent.clear();
}

namespace {
// The log file closes and stderr is written again, as at program start.
[[maybe_unused]] const bool kReset = ProcessState::onReset(ResetStage::Registries, "log", [] {
    Log::clear();
    Log::setFile({});
    Log::setStderr(true);
});
}  // namespace

}  // namespace qe
