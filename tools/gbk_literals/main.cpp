// morvane_gbk_literals SOURCE COPY: writes COPY, the C++ file SOURCE with its
// narrow literals in GBK (literal_converter.h) behind a #line directive, so
// that diagnostics, __FILE__ and debug information name SOURCE itself.
// A character GBK lacks is an error naming SOURCE and its line; COPY is then
// removed so that no stale copy is compiled.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "literal_converter.h"

namespace {

namespace fs = std::filesystem;

std::string quoted_path(const std::string& path) {
    std::string s = "\"";
    for (const char c : path) {
        if (c == '\\' || c == '"') s += '\\';
        s += c;
    }
    return s + "\"";
}

bool read_file(const fs::path& path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    content = buffer.str();
    return true;
}

// Writes beside the copy and renames, so that a compiler never reads half a file.
bool write_file(const fs::path& path, const std::string& content) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    const fs::path temporary = path.string() + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(content.data(), std::streamsize(content.size()))) return false;
    }
    fs::rename(temporary, path, error);
    return !error;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: morvane_gbk_literals SOURCE COPY\n";
        return 2;
    }
    const fs::path source = fs::absolute(argv[1]);
    const fs::path copy = argv[2];
    std::string content;
    if (!read_file(source, content)) {
        std::cerr << source.string() << ": error: cannot read the file\n";
        return 1;
    }
    const auto conversion = morvane::gbk_literals::convert_literals(content);
    if (!conversion.ok) {
        std::cerr << source.string() << ":" << conversion.failed_line << ": error: " << conversion.failure << "\n";
        std::error_code ignored;
        fs::remove(copy, ignored);
        return 1;
    }
    if (!write_file(copy, "#line 1 " + quoted_path(source.string()) + "\n" + conversion.text)) {
        std::cerr << copy.string() << ": error: cannot write the copy\n";
        return 1;
    }
    return 0;
}
