// Prints the monotonic clock ("exec at <ms> ms") on standard error, then executes the
// command given in its arguments in the same process, so that the figure marks the
// moment the measured program starts and /usr/bin/time sees that program's memory.
#include <time.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  std::fprintf(stderr, "exec at %.3f ms\n", static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6);
  std::fflush(stderr);
  execvp(argv[1], argv + 1);
  std::perror(argv[1]);
  return 127;
}
