/*
 * Lets a test that depends on permission refusals still mean something when the suite runs as
 * root. OrRunAgain looks up nobody, finds this executable through /proc/self/exe and hands RunAs a
 * command line that runs only the current test. RunAs forks, and the child drops its groups, group
 * and user before exec. The child's stdout and stderr come back through one pipe, and RunAs
 * returns the exit status. The verdict is then read from the child's gtest output, not from its
 * status alone.
 */
#include "Unprivileged.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace unprivileged {

namespace {

// Runs `argv` as `user` with its output in `output`; the exit status, or -1
// when it did not run to an exit.
int RunAs(const passwd& user, const std::vector<std::string>& argv, std::string& output) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        output = std::string("pipe: ") + std::strerror(errno);
        return -1;
    }
    const pid_t child = fork();
    if (child < 0) {
        output = std::string("fork: ") + std::strerror(errno);
        close(pipeFds[0]);
        close(pipeFds[1]);
        return -1;
    }
    if (child == 0) {
        // Both streams go into the one pipe, so gtest's messages and this function's own error
        // lines alike reach output.
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        // The pointers point into argv's strings, which stay alive until execv replaces the
        // process image.
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // The groups go first, while this process may still change them.
        if (setgroups(0, nullptr) != 0 || setresgid(user.pw_gid, user.pw_gid, user.pw_gid) != 0 ||
            setresuid(user.pw_uid, user.pw_uid, user.pw_uid) != 0) {
            std::fprintf(stderr, "cannot become %s: %s\n", user.pw_name, std::strerror(errno));
            // 126 marks a failed switch of user and 127 a failed exec, as shells use them. _exit
            // leaves the stdio buffers copied from the parent unflushed.
            _exit(126);
        }
        execv(args[0], args.data());
        std::fprintf(stderr, "%s cannot run %s: %s\n", user.pw_name, args[0], std::strerror(errno));
        _exit(127);
    }
    // The parent closes its write end so that read sees end of file once the child has closed its
    // own; with it open, the loop below would never end.
    close(pipeFds[1]);
    std::array<char, 4096> buffer;
    ssize_t n;
    // Reads until end of file or a real error; EINTR only repeats the read.
    while ((n = read(pipeFds[0], buffer.data(), buffer.size())) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            output.append(buffer.data(), static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    // Retries on EINTR. A child killed by a signal is not WIFEXITED and gives -1.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

bool OrRunAgain() {
    // Not root: permissions already apply, so the caller runs the test body itself.
    if (geteuid() != 0)
        return true;
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) {
        ADD_FAILURE() << "running as root, and there is no user nobody to run the test as";
        return false;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    // readlink does not NUL-terminate, so the string is built from the returned length.
    std::vector<char> self(4096);
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0) {
        ADD_FAILURE() << "cannot find this test program: " << std::strerror(errno);
        return false;
    }
    const std::string program(self.data(), static_cast<size_t>(length));
    std::string output;
    const int status =
        RunAs(*nobody, {program, "--gtest_filter=" + name, "--gtest_brief=0"}, output);
    // The summary line proves the test ran there and was not skipped.
    const bool passed = status == 0 && output.find("[  PASSED  ] 1 test.") != std::string::npos &&
                        output.find("[  SKIPPED ]") == std::string::npos;
    EXPECT_TRUE(passed) << name << " run again as nobody (exit status " << status << "):\n"
                        << output;
    // Always false as root, so the caller returns without running the body in this process.
    return false;
}

} // namespace unprivileged
