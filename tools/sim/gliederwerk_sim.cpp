// gliederwerk-sim: one whole Gliederwerk run against the simulated CATIA.
//
//   gliederwerk-sim [FIXTURE.json] [--answers LIST] [--stop-after K] [--json]
//
// Without a fixture it runs on the bundled sample session. The boxes are
// shown in the terminal, or answered from LIST (a comma list of ok, cancel
// and close). With --stop-after K a stop is asked for from the moment K open
// bodies have been transferred, as a second start of Gliederwerk.exe asks.
// Afterwards it prints the session as a tree, or with --json one JSON report
// of the run. Its own messages are English; the boxes are the program's, in
// German.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/main.h"
#include "host/sim/fixture.h"
#include "host/sim/session.h"
#include "samples/sample_session.h"
#include "tools/sim/report.h"
#include "tools/sim/scripted_dialogs.h"
#include "tools/sim/stop_after.h"
#include "tools/sim/terminal_dialogs.h"
#include "tools/sim/tree.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

struct Options {
  std::optional<std::string> fixture;
  std::optional<std::vector<app::Reply>> answers;
  std::optional<int32_t> stopAfter;
  bool json = false;
};

// An option, allowed once. One with a value takes the next argument.
struct Option {
  std::string_view name;
  std::string_view value;  // the value's name in the usage; empty for none
  std::string_view help;
  // Applies the option; returns a complaint about its value, or nothing.
  std::optional<std::string> (*apply)(Options& options, const char* value);
};

constexpr Option kOptions[] = {
    {"--answers", "LIST", "the answers to the boxes, separated by commas: ok, cancel, close",
     [](Options& options, const char* value) -> std::optional<std::string> {
       try {
         options.answers = app::ParseReplies(value);
       } catch (const std::invalid_argument& error) {
         return error.what();
       }
       return std::nullopt;
     }},
    {"--stop-after", "K", "ask for a stop once K open bodies are transferred",
     [](Options& options, const char* value) -> std::optional<std::string> {
       char* end = nullptr;
       const long k = std::strtol(value, &end, 10);
       if (end == value || *end != '\0' || k < 0 || k > INT32_MAX) return "needs a count from 0";
       options.stopAfter = static_cast<int32_t>(k);
       return std::nullopt;
     }},
    {"--json", "", "print one JSON report of the run instead of the tree",
     [](Options& options, const char*) -> std::optional<std::string> {
       options.json = true;
       return std::nullopt;
     }},
};

void Usage(std::FILE* out) {
  std::string usage = "Usage: gliederwerk-sim [FIXTURE.json]";
  std::string lines =
      "  FIXTURE.json    the simulated CATIA session (without: the bundled sample)\n";
  for (const Option& option : kOptions) {
    std::string call(option.name);
    if (!option.value.empty()) {
      call += ' ';
      call += option.value;
    }
    usage += " [" + call + "]";
    call.resize(std::max(call.size() + 2, size_t{16}), ' ');
    lines += "  " + call + std::string(option.help) + "\n";
  }
  std::fprintf(out, "%s\n%s", usage.c_str(), lines.c_str());
}

// The runner's own complaint about its command line; the usage follows.
std::nullopt_t Refuse(const std::string& complaint) {
  std::fprintf(stderr, "gliederwerk-sim: %s\n", complaint.c_str());
  return std::nullopt;
}

std::optional<Options> Parse(int argc, char** argv) {
  Options options;
  std::set<std::string_view> given;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      std::exit(kExitOk);
    }
    if (arg.empty() || arg[0] != '-') {
      if (options.fixture) return Refuse("only one fixture file");
      options.fixture = arg;
      continue;
    }
    const Option* option = nullptr;
    for (const Option& known : kOptions) {
      if (known.name == arg) option = &known;
    }
    if (option == nullptr) return Refuse("unknown option " + std::string(arg));
    if (!given.insert(option->name).second) return Refuse(std::string(arg) + " given twice");
    const char* value = nullptr;
    if (!option->value.empty()) {
      if (++i == argc) return Refuse(std::string(arg) + " needs " + std::string(option->value));
      value = argv[i];
    }
    if (const auto complaint = option->apply(options, value))
      return Refuse(std::string(arg) + ": " + *complaint);
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = Parse(argc, argv);
  if (!options) {
    Usage(stderr);
    return kExitUsage;
  }

  host::sim::Session session;
  try {
    if (options->fixture) {
      host::sim::LoadFixtureFile(session, *options->fixture);
    } else {
      host::sim::LoadFixtureText(session, samples::kSampleSession, samples::kSampleSessionName);
    }
  } catch (const host::sim::FixtureError& error) {
    std::fprintf(stderr, "gliederwerk-sim: %s\n", error.what());
    return kExitUsage;
  }

  // With --json the report owns standard output, so boxes drawn for a person
  // go to standard error.
  app::TerminalDialogs terminal(stdin, options->json ? stderr : stdout);
  app::ScriptedDialogs scripted(options->answers.value_or(std::vector<app::Reply>{}));
  app::RecordingDialogs recorded(terminal);
  app::Dialogs& dialogs = options->answers ? static_cast<app::Dialogs&>(scripted) : recorded;

  tools::StopAfter stop_requests(session, options->stopAfter);
  const app::RunResult result =
      app::Main([&session](std::u16string_view class_name) { return session.attach(class_name); },
                dialogs, stop_requests);
  const auto& boxes = options->answers ? scripted.shown() : recorded.shown();

  if (options->json) {
    std::cout << tools::RunReport(result, boxes, session).dump(2) << "\n";
  } else {
    std::printf("\nErgebnis: %s\n\n%s", std::string(tools::OutcomeName(result.outcome)).c_str(),
                tools::SessionTree(session).c_str());
  }
  return result.outcome == app::Outcome::kFailed ? kExitFailed : kExitOk;
}
