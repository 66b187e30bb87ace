#pragma once
// The engine log: info, warning and error lines to stderr, to a file in the data directory,
// and to an in-memory buffer that tests and the automation driver read.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qe {

enum class LogLevel { Info, Warning, Error };
const char* logLevelName(LogLevel level);

struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
  public:
    static void info(std::string_view text);
    static void warning(std::string_view text);
    static void error(std::string_view text);
    static void write(LogLevel level, std::string_view text);

    // Opens (appending) the log file; empty path closes it.
    static void setFile(const std::string& path);
    static void setStderr(bool on);
    // Lines written since the last take (kept for the driver and tests).
    static std::vector<LogLine> take();
    static std::vector<LogLine> all();
    static void clear();
};

}  // namespace qe
