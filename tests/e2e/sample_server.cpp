// Test-only stand-in for the fake CATIA server's process protocol, so the
// scenario runner's handling of it can be checked on its own:
//   sample_server.exe REPORT.json [--never-ready]
// prints "ready" (flushed), reads stdin lines until "stop" or end of input,
// then writes REPORT.json {"stopped_by": "stop"|"eof", "lines": N} and exits.
// With --never-ready it only waits for its input, as a server that fails
// to start would.
#include <cstdio>
#include <cstring>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fputs("usage: sample_server.exe REPORT.json [--never-ready]\n", stderr);
    return 2;
  }
  const bool never_ready = argc > 2 && std::wcscmp(argv[2], L"--never-ready") == 0;
  if (!never_ready) {
    std::puts("ready");
    std::fflush(stdout);
  }
  const char* stopped_by = "eof";
  int lines = 0;
  char line[256];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    ++lines;
    line[std::strcspn(line, "\r\n")] = '\0';
    if (std::strcmp(line, "stop") == 0) {
      stopped_by = "stop";
      break;
    }
  }
  std::FILE* report = _wfopen(argv[1], L"w");
  if (report == nullptr) return 1;
  std::fprintf(report, "{\"stopped_by\": \"%s\", \"lines\": %d}\n", stopped_by, lines);
  std::fclose(report);
  return 0;
}
