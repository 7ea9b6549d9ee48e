// gliederwerk-sim: one whole Gliederwerk run against the simulated CATIA.
//
//   gliederwerk-sim [FIXTURE.json] [--answers LIST] [--stop-after K] [--json]
//
// Without a fixture it runs on the bundled sample session. The boxes are
// shown in the terminal and answered there, or answered from LIST (a comma
// list of ok, cancel and close) and printed with their answers. With
// --stop-after K a stop is asked for from the moment K open bodies have been
// transferred, as a second start of Gliederwerk.exe asks. Afterwards it
// prints the result and the session as a tree, or with --json one JSON report
// of the run. A planned fault that never fired is named on standard error.
// Its own words are English; the boxes are the program's, in German.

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
    {"--json", "", "print one JSON report of the run instead of the boxes and the tree",
     [](Options& options, const char*) -> std::optional<std::string> {
       options.json = true;
       return std::nullopt;
     }},
};

// What --help says after the options.
constexpr const char* kAbout = R"(
Runs Gliederwerk once against the simulated CATIA, then prints every box it
showed with its answer, the result, and the session afterwards as a tree
(its symbols: ▣ a product that is a document of its own, ▢ a product in
another product's document, ■ a body, ◇ an open body with its elements).

The boxes: without --answers each box is answered from standard input. On a
terminal one key answers it (Enter: OK, Esc or a: Abbrechen); from a pipe or
a file one line per box (empty: OK; a, cancel or Esc: Abbrechen). At the end
of input every further box is closed as with Esc, so input from /dev/null
closes the info box and cancels the run. Output redirected to a file gets the
boxes too, and the runner still waits for their keys: to run without a
person, give --answers.

The fixture: a session of the simulated CATIA in JSON, in UTF-8: its
documents, parts, bodies and open bodies, planned "faults" (a call that fails,
a paste that is lost) and "deviations" (the ways a CATIA may differ from our
model). Its format is described at the top of host/sim/fixture.h; examples
lie in samples/ (werkzeug.json is the bundled sample). A fault that never
fired is named on standard error and, with --json, under "faultsNotFired".

Exit codes: 0 the run ended as the program ends a run (converted, cancelled,
stopped, CATIA missing, the wrong active document); 1 an error ended it (the
error report was shown); 2 the command line or the fixture was refused (the
reason on standard error).
)";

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
  lines += "  --help          this text\n";
  std::fprintf(out, "%s\n%s%s", usage.c_str(), lines.c_str(), kAbout);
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

// Prints each box that the scripted answers answer, as the terminal draws it.
class PrintedDialogs : public app::Dialogs {
 public:
  PrintedDialogs(app::ScriptedDialogs& scripted, std::FILE* out) : scripted_(scripted), out_(out) {}
  int32_t show(const app::Box& box) override {
    const int32_t answer = scripted_.show(box);
    app::DrawBox(out_, box);
    const auto reply = scripted_.lastReply();
    app::DrawAnswer(out_, answer,
                    reply ? "--answers: " + std::string(app::ReplyWord(*reply))
                          : std::string("closed: --answers ran out"));
    return answer;
  }

 private:
  app::ScriptedDialogs& scripted_;
  std::FILE* out_;
};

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
  PrintedDialogs printed(scripted, stdout);
  app::RecordingDialogs recorded(terminal);
  app::Dialogs& dialogs = !options->answers ? static_cast<app::Dialogs&>(recorded)
                          : options->json   ? static_cast<app::Dialogs&>(scripted)
                                            : printed;

  tools::StopAfter stop_requests(session, options->stopAfter);
  const app::RunResult result =
      app::Main([&session](std::u16string_view class_name) { return session.attach(class_name); },
                dialogs, stop_requests);
  const auto& boxes = options->answers ? scripted.shown() : recorded.shown();

  std::fflush(stdout);
  for (const std::string& note : tools::FaultNotes(session))
    std::fprintf(stderr, "gliederwerk-sim: %s\n", note.c_str());
  if (options->json) {
    std::cout << tools::RunReport(result, boxes, session).dump(2) << "\n";
  } else {
    std::cout << "Result: " << tools::OutcomeName(result.outcome) << "\n\n"
              << tools::SessionTree(session);
  }
  return result.outcome == app::Outcome::kFailed ? kExitFailed : kExitOk;
}
