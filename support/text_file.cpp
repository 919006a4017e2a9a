// Reading the programs' small text files.
#include "support/text_file.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "support/pending_file.hpp"
#include "support/user_error.hpp"

namespace glintara {

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string readTextFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    // errno is saved at once, before refuseFolder's filesystem call can change it; a folder is
    // then reported as "is a directory" instead.
    if (!file || !(text << file.rdbuf())) {
        const int reason = errno;
        refuseFolder(path);
        throw UsageMistake(path + ": " + (reason != 0 ? std::strerror(reason) : "cannot be read"));
    }
    return text.str();
}

void forEachLine(std::string_view text, const std::string& name,
                 const std::function<void(std::string_view line, const std::string& where)>& take) {
    int number = 0;
    while (!text.empty()) {
        // A last line without a newline ends at the text's end, since npos is clamped to the size.
        const std::size_t end = std::min(text.find('\n'), text.size());
        // Everything from the first '#' on is cut, even inside a value, so no setting can hold a
        // '#'.
        const std::string_view line = trimmed(text.substr(0, std::min(end, text.find('#'))));
        text.remove_prefix(std::min(end + 1, text.size()));
        // Blank and comment lines are counted too, so the number in "where" matches the line an
        // editor shows.
        ++number;
        if (!line.empty()) {
            take(line, name + ":" + std::to_string(number));
        }
    }
}

}  // namespace glintara
