// A stand-in for a local service that shows how it was started: it writes
// "ENV name=value" for its whole environment, "ARG" for each argument and
// "CWD" for its working folder on standard output, one line on standard
// error, a line ended by CR LF, a line that is not UTF-8 and, last, a line
// without a line end. With a file "linger" beside it, it then stays until
// it is killed (or its parent goes), like a server would, and says it listens
// on the port of its first argument.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

extern char** environ;

int main(int argc, char** argv) {
  for (char** e = environ; *e; ++e) std::printf("ENV %s\n", *e);
  for (int i = 1; i < argc; ++i) std::printf("ARG %s\n", argv[i]);
  std::printf("CWD %s\n", std::filesystem::current_path().c_str());
  std::printf("crlf line\r\n");
  std::printf("bad \xff\xfe bytes\n");
  std::fflush(stdout);
  std::fprintf(stderr, "to stderr\n");
  const auto linger = std::filesystem::path(argv[0]).parent_path() / "linger";
  if (!std::filesystem::exists(linger)) {
    std::printf("last line without newline");
    return 0;
  }
  // Said the way the sidecar says it, so a starter waiting for that goes on.
  std::printf("lingering, listening on 127.0.0.1:%s\n", argc > 1 ? argv[1] : "");
  std::fflush(stdout);
  const pid_t parent = getppid();
  while (getppid() == parent) usleep(100 * 1000);
  return 0;
}
