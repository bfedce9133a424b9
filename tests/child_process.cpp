#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace child_process {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && access((fs::path(folder) / program).c_str(), X_OK) == 0) return true;
    return false;
}

pid_t spawn(const Spawn& what) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    for (const auto& [name, value] : what.environment) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    const int output = open(what.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errors = open(what.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(output, STDOUT_FILENO);
    dup2(errors, STDERR_FILENO);
    const int input = open("/dev/null", O_RDONLY);
    dup2(input, STDIN_FILENO);
    std::vector<char*> argv;
    for (const std::string& argument : what.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

std::optional<int> waitFor(pid_t pid, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    do {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
}

void finish(pid_t pid) {
    // A child already waited for is no child of ours any more (ECHILD), and its number may
    // be another process's by now: only a child still running is killed.
    int status = 0;
    const pid_t waited = waitpid(pid, &status, WNOHANG);
    if (waited == pid || (waited < 0 && errno == ECHILD)) return;
    kill(pid, SIGKILL);
    waitFor(pid, 5s);
}

Ran runToEnd(Spawn what, std::chrono::milliseconds timeout) {
    static std::atomic<int> count = 0;
    const std::string stem = "retrace-child-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    what.output = fs::temp_directory_path() / (stem + ".out");
    what.errors = fs::temp_directory_path() / (stem + ".err");
    Ran ran;
    const pid_t pid = spawn(what);
    ran.code = waitFor(pid, timeout);
    if (!ran.code) finish(pid);
    ran.output = readFile(what.output);
    ran.errors = readFile(what.errors);
    fs::remove(what.output);
    fs::remove(what.errors);
    return ran;
}

std::string runForOutput(Spawn what, std::chrono::milliseconds timeout) {
    return runToEnd(std::move(what), timeout).output;
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace child_process
