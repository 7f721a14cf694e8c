/*
 * Keeps a store error code for each thread and turns codes into Chinese texts. set_error
 * overwrites the thread's code, store_error_code reads it without clearing it, and
 * store_error_message looks up whatever code it is handed, leaving the thread's own untouched. On
 * the file side, file_system_code folds errno values into the same negative numbers but stores
 * nothing itself.
 */
#include <cerrno>
#include <unordered_map>

#include "store/record_store.h"
#include "store/store_errors.h"

namespace morvane {

namespace {
// Each thread starts at 0, meaning no error, and sees only its own code, so a failure on one
// thread can't overwrite another's.
thread_local int32_t thread_store_error = 0;

// The table is built on the first call and shared by all threads afterwards. If memory runs out
// during the build, it stays unbuilt and the next call tries again. There is no entry for -77, so
// that code gets the same text as -1.
const std::unordered_map<int32_t, const char*>& messages() {
    static const std::unordered_map<int32_t, const char*> table = {
        {-1, "未知错误"},
        {-2, "创建数据库失败"},
        {-3, "指定文件未找到"},
        {-4, "无效的路径"},
        {-5, "打开文件过多"},
        {-6, "指定文件不能被访问"},
        {-7, "无效的文件号"},
        {-8, "不能删除现行工作目录"},
        {-9, "创建目录过多"},
        {-10, "文件指针定位失败"},
        {-11, "访问文件时硬件产生故障"},
        {-12, "访问文件时产生共享冲突"},
        {-13, "加锁文件失败"},
        {-14, "磁盘空间不够"},
        {-15, "已经到达文件尾"},
        {-16, "字段数目必须大于 0 "},
        {-17, "无效的字段类型"},
        {-18, "无效的字段名称。名称首字符必须为全半角字母或汉字，其他字符必须为全半角字母、全半角数字或汉字。名称长度必须小于 16 字符"},
        {-19, "无效的字段尺寸"},
        {-20, "存在重复的字段名称"},
        {-21, "打开指定数据库失败"},
        {-22, "指定文件不是数据库文件"},
        {-23, "指定数据库文件版本太高，无法读入，请升级系统软件"},
        {-24, "无效的别名。别名首字符必须为全半角字母或汉字，其他字符必须为全半角字母、全半角数字或汉字"},
        {-25, "已经越过数据库的首记录"},
        {-26, "已经越过数据库的末记录"},
        {-27, "当前未打开数据库"},
        {-28, "加锁失败"},
        {-29, "解锁失败"},
        {-30, "打开指定索引文件失败"},
        {-31, "指定文件不是数据库索引文件或已被损坏"},
        {-32, "索引文件的版本与数据库本身不一致"},
        {-33, "索引文件已经被打开"},
        {-34, "为同一数据库打开索引文件过多"},
        {-35, "读入数据库辅助文件失败"},
        {-36, "数据库辅助文件的版本与数据库本身不一致"},
        {-37, "指定文件不是数据库辅助文件或已被损坏"},
        {-38, "指定数据库已经被打开"},
        {-39, "索引所使用的字段太多"},
        {-40, "未找到指定字段"},
        {-41, "创建数据库索引文件失败"},
        {-42, "索引所使用的字段不能为备注或者字节集类型"},
        {-43, "不能找到索引所使用的字段"},
        {-44, "指定记录不存在"},
        {-45, "分配内存空间失败"},
        {-46, "读指定字段失败"},
        {-47, "写指定字段失败"},
        {-48, "数据库文件尺寸错误"},
        {-49, "数据库索引文件尺寸错误"},
        {-50, "创建数据库辅助文件失败"},
        {-51, "加入索引项目失败"},
        {-52, "访问索引项目失败"},
        {-53, "索引所使用字段的尺寸与数据库内的字段不一致"},
        {-54, "索引所使用字段的类型与数据库内的字段不一致"},
        {-55, "内存不足"},
        {-56, "索引字段的尺寸过大"},
        {-57, "已到最后一个索引项"},
        {-58, "找不到指定记录的索引项"},
        {-59, "访问数据库的辅助文件失败"},
        {-60, "现行记录不存在"},
        {-61, "指定字段不存在"},
        {-62, "读记录失败"},
        {-63, "写记录失败"},
        {-64, "更改索引失败"},
        {-65, "取数据库记录数失败"},
        {-66, "未打开指定数据库"},
        {-67, "未设置当前数据库"},
        {-68, "找不到指定的索引"},
        {-69, "未设置当前索引"},
        {-70, "字段类型错误"},
        {-71, "未指定字段或者字段类型错误"},
        {-72, "所提供数据的类型与字段类型不匹配"},
        {-73, "所提供欲查找数据的数目与当前索引的索引字段数不相等"},
        {-74, "数据库的共享打开方式不是“#禁止读写”"},
        {-75, "计算表达式出错"},
        {-76, "表达式类型错误"},
        {-78, "未提供数据库访问密码或提供了错误的密码"},
        {-79, "修改访问密码时更新数据库数据失败"},
        {-80, "无效的密码文本"},
    };
    return table;
}
}  // namespace

int32_t store_error_code() { return thread_store_error; }

Text store_error_message(int32_t code) {
    if (code == 0) return Text();
    // The first lookup also builds the table, so it has to stay inside the try together with the
    // making of the text.
    try {
        auto found = messages().find(code);
        return found != messages().end() ? Text(found->second) : Text("未知错误");
    } catch (const std::bad_alloc&) {
        return Text();  // no room for the text; the code itself is still known to the caller
    }
}

namespace store {

void set_error(int32_t code) { thread_store_error = code; }

// Pass only the errno of a real failure: 0 has no case of its own and would come out as -1.
// Several errors share one code, for example ENOSPC, EDQUOT and EFBIG all give -14.
int32_t file_system_code(int error_number) {
    switch (error_number) {
        case ENOENT: return -3;
        case ENAMETOOLONG:
        case ENOTDIR:
        case ELOOP:
        case EISDIR: return -4;
        case EMFILE:
        case ENFILE: return -5;
        case EACCES:
        case EPERM:
        case EROFS: return -6;
        case EBADF: return -7;
        case EBUSY: return -8;
        case EMLINK: return -9;
        case ESPIPE:
        case EOVERFLOW: return -10;
        case EIO: return -11;
        case EWOULDBLOCK: return -13;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return -14;
        case ENOMEM: return -45;
        default: return -1;
    }
}

}  // namespace store
}  // namespace morvane
