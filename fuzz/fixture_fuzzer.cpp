// A libFuzzer target for the fixture loader of the simulated CATIA. Any bytes
// either load or are refused with a FixtureError whose message is one line of
// UTF-8 of bounded length, naming the fixture. A session that loads dumps to
// JSON that loads back and dumps the same, before and after a whole run of
// the program on it, and the run gives back every reference it took. A
// breach aborts, which libFuzzer reports as a finding.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/main.h"
#include "host/sim/fixture.h"
#include "host/sim/session.h"
#include "host/text.h"
#include "tools/sim/scripted_dialogs.h"

namespace {

constexpr std::string_view kSource = "fuzz.json";
// Far above any message the loader writes, far below an echo of the input.
constexpr size_t kMaxMessageBytes = 2000;

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "finding: %s\n", what.c_str());
  std::abort();
}

void CheckMessage(const std::string& message) {
  if (!message.starts_with(std::string(kSource) + ": "))
    Finding("a message that does not name the fixture: " + message);
  if (message.size() > kMaxMessageBytes)
    Finding("a message of " + std::to_string(message.size()) + " bytes");
  for (const char c : message) {
    if (static_cast<unsigned char>(c) < 0x20) Finding("a control character in: " + message);
  }
  try {
    host::FromUtf8(message);
  } catch (const std::invalid_argument&) {
    Finding("malformed UTF-8 in: " + message);
  }
}

void CheckDumpLoadsBack(const nlohmann::ordered_json& dump, const std::string& when) {
  host::sim::Session again;
  try {
    host::sim::LoadFixtureText(again, dump.dump(), "dump");
  } catch (const host::sim::FixtureError& error) {
    Finding("the dump " + when + " does not load: " + error.what() + "\n" + dump.dump());
  }
  if (host::sim::DumpSession(again) != dump)
    Finding("the dump " + when + " loads as another session:\n" + dump.dump());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  host::sim::Session session;
  try {
    host::sim::LoadFixtureText(session, std::string_view(reinterpret_cast<const char*>(data), size),
                               kSource);
  } catch (const host::sim::FixtureError& error) {
    CheckMessage(error.what());
    return 0;
  }
  CheckDumpLoadsBack(host::sim::DumpSession(session), "of the fixture");

  // OK to the info box and to whatever box ends the run.
  app::ScriptedDialogs dialogs({app::Reply::kOk, app::Reply::kOk});
  app::Main([&session](std::u16string_view class_name) { return session.attach(class_name); },
            dialogs);
  if (session.liveReferences() != 0)
    Finding(std::to_string(session.liveReferences()) + " references held after the run");
  CheckDumpLoadsBack(host::sim::DumpSession(session), "after a run");
  return 0;
}
