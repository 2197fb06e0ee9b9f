/*
 * Runs the built program, or a shell command, in a child process and gathers what it wrote and how
 * it ended into an Outcome. The output goes to files under /tmp and not through pipes, so the
 * parent can wait for the child first and read afterwards without a full pipe blocking either. The
 * child enters its folder, redirects its descriptors and execs; it exits with 126 when the folder
 * cannot be entered and 127 when the exec fails. A child ended by a signal gives status -1.
 */
#include "session/program.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/capture.h"

namespace test {

namespace {

std::string scratch_dir(const Files& files) {
  char pattern[] = "/tmp/zeva-session-XXXXXX";
  std::string dir = mkdtemp(pattern);
  for (const auto& [name, contents] : files) {
    const std::filesystem::path path = dir + "/" + name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
  }
  return dir;
}

}  // namespace

void exec_zeva(const std::vector<std::string>& arguments) {
  std::vector<std::string> words;
  // Split at white space, with no quoting: "valgrind -q" gives two words in front of the binary.
  if (const char* launcher = std::getenv("ZEVA_SESSION_LAUNCHER")) {
    std::istringstream split(launcher);
    for (std::string word; split >> word;) words.push_back(word);
  }
  words.emplace_back(ZEVA_BINARY);
  words.insert(words.end(), arguments.begin(), arguments.end());
  // The pointers lead into the strings of words, so words must not grow from here on.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

Outcome run_zeva(const std::string& input, const Files& files, const std::vector<std::string>& arguments,
                 const char* stdout_to) {
  const std::string dir = scratch_dir(files);
  const std::string in_path = dir + "/.stdin";
  const std::string out_path = dir + "/.stdout";
  const std::string err_path = dir + "/.stderr";
  std::ofstream(in_path, std::ios::binary) << input;
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int in = open(in_path.c_str(), O_RDONLY);
    const int out =
        open(stdout_to != nullptr ? stdout_to : out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    exec_zeva(arguments);
  }
  int status = 0;
  rusage usage{};
  // wait4 also gives the resource use of this one child; on Linux ru_maxrss is in KiB.
  wait4(child, &status, 0, &usage);
  Outcome run{test::read_file(out_path), WIFEXITED(status) ? WEXITSTATUS(status) : -1,
              test::read_file(err_path), usage.ru_maxrss};
  std::filesystem::remove_all(dir);
  return run;
}

Outcome run_shell(const std::string& command, const std::string& dir) {
  char pattern[] = "/tmp/zeva-shell-XXXXXX";
  const int out = mkstemp(pattern);
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const std::string path = std::filesystem::path(ZEVA_BINARY).parent_path().string() + ":" +
                             (std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin");
    setenv("PATH", path.c_str(), 1);  // NOLINT(concurrency-mt-unsafe): the child of fork has one thread
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    // Both streams share one open file and its offset, so their texts stand in the order they were
    // written.
    dup2(out, STDERR_FILENO);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  close(out);
  Outcome run{test::read_file(pattern), WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", 0};
  std::filesystem::remove(pattern);
  return run;
}

}  // namespace test
