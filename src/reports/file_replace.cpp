#include "reports/file_replace.h"

#include <cerrno>
#include <string>

#include "values/text_file.h"

namespace morvane {

int replace_file_whole(const Text& path, std::string_view bytes) { return replace_whole_file_telling(path, {bytes}); }

Text file_failure_reason(int error_number) {
    switch (error_number) {
        case 0: return "";
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return "磁盘空间不足";
        case EACCES:
        case EPERM: return "没有写入这个位置的权限";
        case ENOENT: return "文件夹不存在";
        case ENOTDIR: return "路径上的一个名字是文件，不是文件夹";
        case EROFS: return "磁盘是只读的";
        case EISDIR: return "这个名字是一个文件夹";
        case ENAMETOOLONG: return "文件名太长";
        // Another process holds the file, or is clearing the folder and has
        // held it longer than the program waits for another copy.
        case EWOULDBLOCK: return "文件正被另一个程序使用，请稍后再试";
        default: return "系统错误 " + std::to_string(error_number);
    }
}

}  // namespace morvane
