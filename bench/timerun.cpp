// Runs one command and reports what it cost, for the timing script:
//
//   timerun [-C DIR] [-o FILE] -- COMMAND ARGS...
//
// runs COMMAND in DIR with standard output going to FILE (default
// /dev/null) and prints "wall_s user_s sys_s maxrss_kib exit_status
// page_faults" (minor faults: memory touched for the first time).
// Wall time comes from the monotonic clock around fork and wait, CPU time
// and peak resident memory from the rusage of the waited-for child.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

double seconds(const timeval& tv) {
  return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6;
}

double now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  const char* dir = nullptr;
  const char* out = "/dev/null";
  int i = 1;
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "-C") == 0 && i + 1 < argc) {
      dir = argv[++i];
    } else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else if (std::strcmp(argv[i], "--") == 0) {
      ++i;
      break;
    } else {
      break;
    }
  }
  if (i >= argc) {
    std::fprintf(stderr, "usage: timerun [-C DIR] [-o FILE] -- COMMAND ARGS...\n");
    return 2;
  }
  double start = now();
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    return 2;
  }
  if (pid == 0) {
    if (dir && chdir(dir) != 0) _exit(126);
    int fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) _exit(126);
    dup2(fd, 1);
    close(fd);
    execvp(argv[i], argv + i);
    _exit(127);
  }
  int status = 0;
  rusage ru;
  if (wait4(pid, &status, 0, &ru) != pid) {
    std::perror("wait4");
    return 2;
  }
  double wall = now() - start;
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("%.6f %.6f %.6f %ld %d %ld\n", wall, seconds(ru.ru_utime), seconds(ru.ru_stime),
              ru.ru_maxrss, code, ru.ru_minflt);
  return 0;
}
