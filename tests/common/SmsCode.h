#pragma once
// The newest SMS code sent to a number, from the lines of the operator's `sms list`.
#include <regex>
#include <sstream>
#include <string>

namespace quillo_test {

inline std::string newestSmsCode(const std::string& smsList, const std::string& number) {
    std::string code;
    std::istringstream lines(smsList);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("\t" + number + "\t") == std::string::npos) continue;
        std::smatch m;
        if (std::regex_search(line, m, std::regex("\\b[0-9]{6}\\b"))) code = m.str();
    }
    return code;
}

}  // namespace quillo_test
