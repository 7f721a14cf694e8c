// No plain copy of the password is left in memory given back to the heap
// after a delivery: the settings file's bytes, the settings and the login
// lines are all wiped first. This program's operator delete looks into
// every block it frees for the password while a delivery runs.
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "feedback/feedback_delivery.h"
#include "scripted_peer.h"
#include "temporary_directory.h"

namespace {

// Longer than a string's inner buffer, so that every copy lives on the heap.
constexpr char heap_password[] = "Heap-Secret-4c81d9e07a5b";

std::atomic<bool> watching{false};
std::atomic<int> freed_copies{0};

void look_into(void* block) {
    if (block == nullptr || !watching.load()) return;
    if (memmem(block, malloc_usable_size(block), heap_password, sizeof heap_password - 1) != nullptr) ++freed_copies;
}

}  // namespace

namespace {
// Kept apart from operator new, which GCC 12 then no longer takes for the
// block's allocator when it meets the std::free in operator delete.
void* allocate(size_t size) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(size_t size) { return allocate(size); }
void operator delete(void* block) noexcept {
    look_into(block);
    std::free(block);
}
void operator delete(void* block, size_t) noexcept { operator delete(block); }

namespace morvane {
namespace {

using testing::ScriptedPeer;
using testing::TemporaryDirectory;
using Steps = std::vector<ScriptedPeer::Step>;

// The file is written from fixed bytes: a string built here would itself
// leave freed copies of the password behind.
void write_settings(const std::string& path, int port) {
    static constexpr char password_line[] = "smtp_password=Heap-Secret-4c81d9e07a5b\r\n";
    const std::string rest = "smtp_server=127.0.0.1\r\nsmtp_port=" + std::to_string(port) +
                             "\r\nsmtp_tls=none\r\nsmtp_user=feedback@example.com\r\n"
                             "mail_from=feedback@example.com\r\nmail_to=author@example.com\r\n";
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, password_line, sizeof password_line - 1), ssize_t(sizeof password_line - 1));
    ASSERT_EQ(write(file, rest.data(), rest.size()), ssize_t(rest.size()));
    close(file);
}

Steps server_offering(const char* mechanisms, Steps login) {
    Steps steps = {ScriptedPeer::send("220 peer ESMTP\r\n"),
                   ScriptedPeer::line(std::string("250-peer\r\n250 AUTH ") + mechanisms + "\r\n")};
    steps.insert(steps.end(), login.begin(), login.end());
    for (const char* reply : {"250 Ok\r\n", "250 Ok\r\n", "354 go\r\n"}) steps.push_back(ScriptedPeer::line(reply));
    steps.push_back(ScriptedPeer::data("250 queued\r\n"));
    steps.push_back(ScriptedPeer::line("221 Bye\r\n"));
    return steps;
}

class PasswordHeapTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PasswordHeapTest, NoFreedBlockHoldsThePasswordAfterADelivery) {
    const bool plain = std::string(GetParam()) == "PLAIN";
    ScriptedPeer peer(plain ? server_offering("PLAIN", {ScriptedPeer::line("334 \r\n"), ScriptedPeer::line("235 ok\r\n")})
                            : server_offering("LOGIN", {ScriptedPeer::line("334 VXNlcm5hbWU6\r\n"),
                                                        ScriptedPeer::line("334 UGFzc3dvcmQ6\r\n"),
                                                        ScriptedPeer::line("235 ok\r\n")}));
    TemporaryDirectory directory;
    const std::string path = directory.file("mail.ini");
    write_settings(path, peer.port());

    freed_copies = 0;
    watching = true;
    Text result;
    {
        SmtpClient client;
        result = deliver_feedback_mail(client, path, "相关联系方式：QQ 1\r\n建议\\BUG：好");
        client.end_session();
    }
    watching = false;
    EXPECT_EQ(result, "");
    EXPECT_EQ(freed_copies.load(), 0);
    EXPECT_TRUE(peer.transcript().ends_with("QUIT\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Logins, PasswordHeapTest, ::testing::Values("LOGIN", "PLAIN"));

}  // namespace
}  // namespace morvane
