// gliederwerk-sim: one whole Gliederwerk run against the simulated CATIA.
//
//   gliederwerk-sim [FIXTURE.json] [--answers LIST] [--stop-after K] [--json]
//
// Without a fixture it runs on the bundled sample session. The boxes are
// shown in the terminal, or answered from LIST (a comma list of ok, cancel
// and close). With --stop-after K a stop is asked for from the moment K open
// bodies have been transferred, as a second start of Gliederwerk.exe asks. Afterwards it prints the
// session as a tree, or with --json one JSON report of the run.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "app/main.h"
#include "app/scripted_dialogs.h"
#include "app/terminal_dialogs.h"
#include "convert/stop_request.h"
#include "host/sim/fixture.h"
#include "host/sim/session.h"
#include "samples/sample_session.h"
#include "tools/sim/report.h"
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

void Usage(std::FILE* out) {
  std::fprintf(
      out,
      "Aufruf: gliederwerk-sim [FIXTURE.json] [--answers LISTE] [--json]\n"
      "  FIXTURE.json   simulierte CATIA-Sitzung (ohne: mitgeliefertes Beispiel)\n"
      "  --answers      Antworten auf die Meldungen: ok, cancel, close, durch Kommas getrennt\n"
      "  --stop-after K ask for a stop once K open bodies are transferred\n"
      "  --json         statt des Baums einen JSON-Bericht ausgeben\n");
}

std::optional<Options> Parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--json") {
      options.json = true;
    } else if (arg == "--answers") {
      if (++i == argc) {
        std::fprintf(stderr, "gliederwerk-sim: --answers braucht eine Liste\n");
        return std::nullopt;
      }
      try {
        options.answers = app::ParseReplies(argv[i]);
      } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "gliederwerk-sim: --answers: %s\n", error.what());
        return std::nullopt;
      }
    } else if (arg == "--stop-after") {
      char* end = nullptr;
      const long k = ++i < argc ? std::strtol(argv[i], &end, 10) : -1;
      if (i == argc || end == argv[i] || *end != '\0' || k < 0 || k > INT32_MAX) {
        std::fprintf(stderr, "gliederwerk-sim: --stop-after needs a count from 0\n");
        return std::nullopt;
      }
      options.stopAfter = static_cast<int32_t>(k);
    } else if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      std::exit(kExitOk);
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "gliederwerk-sim: unbekannte Option %s\n", arg.c_str());
      return std::nullopt;
    } else if (options.fixture) {
      std::fprintf(stderr, "gliederwerk-sim: nur eine Fixture-Datei\n");
      return std::nullopt;
    } else {
      options.fixture = arg;
    }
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

  convert::StopAfter stop_requests(options->stopAfter);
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
