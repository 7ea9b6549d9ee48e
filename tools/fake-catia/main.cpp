// fake-catia.exe: the simulated CATIA served over COM, for the end-to-end
// tests of Gliederwerk.exe (test-only; Windows and Wine).
//
//   fake-catia.exe FIXTURE.json --report REPORT.json [--pause-at-call N]...
//                  [--span-leaves-out N]
//
// Loads the fixture into a simulated session, registers "CATIA.Application"
// for its class, puts its application object into the running object table,
// prints "ready" and serves until the line "stop" arrives on stdin (or stdin
// closes). Then it revokes the object, writes REPORT.json and exits 0.
// The application's SystemService starts programs for real (CreateProcess,
// without waiting), reading its argument as CATIA's reference describes it (a
// path with blanks in simple quotes), and answers a good start with the
// process id; the report lists each one started ("started"): the command line
// as passed, the path and arguments read from it, the process id, and its
// exit code, or null while it still runs.
// Exit codes: 2 for a fixture that cannot be loaded or bad arguments, 1 for a
// failure of the server itself, 3 when an exit fault of the fixture ends it.
//
// --pause-at-call N: prints "paused" right before serving the N-th member call
// (from 1, over all member calls of all clients) and holds its client in that
// call until the line "go" arrives (or stdin ends). Given more than once, it
// pauses at each of the calls, one "go" each.
// --span-leaves-out N: the served span of the report begins after the first N
// member calls (a client's calls before it shows a box, say).

#include <windows.h>

#include <objbase.h>
#include <oleauto.h>
#include <wrl/client.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/com/attach.h"
#include "host/com/message_filter.h"
#include "host/com/unique_any.h"
#include "host/com/wide.h"
#include "host/members.h"
#include "host/sim/fixture.h"
#include "host/sim/objects.h"
#include "host/sim/session.h"
#include "host/text.h"
#include "tools/fake-catia/background_starter.h"
#include "tools/fake-catia/busy_filter.h"
#include "tools/fake-catia/server.h"
#include "tools/fake-catia/type_library.h"

namespace {

using Microsoft::WRL::ComPtr;

constexpr UINT kStopMessage = WM_APP + 1;
// What the end of stdin releases the resume semaphore by: every pause to come.
constexpr LONG kResumeForGood = 1 << 20;
// The registry keys of the application class: HKCR\<class> and its CLSID.
const std::wstring kClassKey(host::com::WideView(host::kApplicationClass));
const std::wstring kClassIdKey = kClassKey + L"\\CLSID";

struct Failure {
  std::string what;
  HRESULT hr;
};

void Check(HRESULT hr, const char* what) {
  if (FAILED(hr)) throw Failure{what, hr};
}

// HKCR\CATIA.Application\CLSID = the server's class while the server runs;
// removed again when it ends normally.
class ClassRegistration {
 public:
  explicit ClassRegistration(const CLSID& clsid) {
    wchar_t text[64] = {};
    if (StringFromGUID2(clsid, text, 64) == 0) throw Failure{"StringFromGUID2", E_FAIL};
    host::com::UniqueHkey key;
    LSTATUS status = RegCreateKeyExW(HKEY_CLASSES_ROOT, kClassIdKey.c_str(), 0, nullptr, 0,
                                     KEY_SET_VALUE, nullptr, key.put(), nullptr);
    if (status != ERROR_SUCCESS) throw Failure{"RegCreateKeyExW", HRESULT_FROM_WIN32(status)};
    const DWORD bytes = static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t));
    status =
        RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
    if (status != ERROR_SUCCESS) throw Failure{"RegSetValueExW", HRESULT_FROM_WIN32(status)};
  }
  ClassRegistration(const ClassRegistration&) = delete;
  ClassRegistration& operator=(const ClassRegistration&) = delete;
  ~ClassRegistration() {
    RegDeleteKeyW(HKEY_CLASSES_ROOT, kClassIdKey.c_str());
    RegDeleteKeyW(HKEY_CLASSES_ROOT, kClassKey.c_str());
  }
};

// The application object in the running object table (a strong entry).
class ActiveObject {
 public:
  ActiveObject(IUnknown* object, const CLSID& clsid) {
    Check(RegisterActiveObject(object, clsid, ACTIVEOBJECT_STRONG, &cookie_),
          "RegisterActiveObject");
  }
  ActiveObject(const ActiveObject&) = delete;
  ActiveObject& operator=(const ActiveObject&) = delete;
  ~ActiveObject() { revoke(); }
  void revoke() {
    if (cookie_ != 0) RevokeActiveObject(cookie_, nullptr);
    cookie_ = 0;
  }

 private:
  DWORD cookie_ = 0;
};

// Reads stdin on its own thread: the line "go" releases `resume` once; the
// line "stop", or the end of stdin, releases it for good and tells the
// serving thread to stop.
class StopReader {
 public:
  StopReader(DWORD serving_thread, HANDLE resume)
      : thread_([serving_thread, resume] {
          HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
          std::string line;
          char buffer[256];
          DWORD read = 0;
          bool stop = false;
          while (!stop && ReadFile(input, buffer, sizeof buffer, &read, nullptr) && read > 0) {
            for (DWORD i = 0; i < read && !stop; ++i) {
              if (buffer[i] == '\n') {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                stop = line == "stop";
                if (line == "go") ReleaseSemaphore(resume, 1, nullptr);
                line.clear();
              } else {
                line += buffer[i];
              }
            }
          }
          ReleaseSemaphore(resume, kResumeForGood, nullptr);
          PostThreadMessageW(serving_thread, kStopMessage, 0, 0);
        }) {}
  StopReader(const StopReader&) = delete;
  StopReader& operator=(const StopReader&) = delete;
  // The thread ends by itself after posting; a stdin that never ends nor says
  // "stop" leaves it blocked in ReadFile, and process exit ends it.
  ~StopReader() { thread_.detach(); }

 private:
  std::thread thread_;
};

// A semaphore without a name, closed with its owner: each "go" lets one
// paused call go on.
class ResumeEvent {
 public:
  ResumeEvent() : event_(CreateSemaphoreW(nullptr, 0, kResumeForGood, nullptr)) {
    if (!event_) throw Failure{"CreateSemaphoreW", HRESULT_FROM_WIN32(GetLastError())};
  }
  HANDLE get() const { return event_.get(); }

 private:
  host::com::UniqueHandle event_;
};

void Serve() {
  MSG message;
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0 || got == -1) return;
    if (message.hwnd == nullptr && message.message == kStopMessage) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// The programs the application's SystemService started, each with its exit
// code, or null while it still runs.
nlohmann::ordered_json StartedReport(const fake_catia::BackgroundStarter& starter) {
  nlohmann::ordered_json started = nlohmann::ordered_json::array();
  for (const fake_catia::BackgroundStarter::Started& process : starter.started()) {
    DWORD code = STILL_ACTIVE;
    nlohmann::ordered_json exit_code = nullptr;
    if (GetExitCodeProcess(process.process.get(), &code) && code != STILL_ACTIVE) exit_code = code;
    nlohmann::ordered_json arguments = nlohmann::ordered_json::array();
    for (const std::u16string& argument : process.command.arguments)
      arguments.push_back(host::ToUtf8(argument));
    started.push_back({{"commandLine", host::ToUtf8(process.command_line)},
                       {"path", host::ToUtf8(process.command.path)},
                       {"arguments", std::move(arguments)},
                       {"processId", process.process_id},
                       {"exitCode", exit_code}});
  }
  return started;
}

nlohmann::ordered_json Report(fake_catia::Server& server, fake_catia::TypeLibrary& types,
                              const fake_catia::BackgroundStarter& starter) {
  const fake_catia::Counters& c = server.counters();
  nlohmann::ordered_json counters = {
      {"GetIDsOfNames", c.get_ids_of_names}, {"Invoke", c.invoke},
      {"GetTypeInfo", c.get_type_info},      {"GetTypeInfoCount", c.get_type_info_count},
      {"typeInfo", types.calls()},           {"QueryInterface", c.query_interface},
      {"incomingCalls", c.incoming_calls},   {"busyRejections", c.busy_rejections}};
  nlohmann::ordered_json busy = nlohmann::ordered_json::array();
  for (const fake_catia::BusyState& state : server.busy()) {
    busy.push_back({{"call", state.fault.call},
                    {"busy", state.fault.busy},
                    {"rejected", state.rejected},
                    {"rejectedWhenServed", state.rejected_when_served}});
  }
  nlohmann::ordered_json made = nlohmann::ordered_json::array();
  for (const auto& [name, info] : types.madeTypes()) made.push_back(host::ToUtf8(name));
  host::sim::Session& session = server.session();
  return {{"calls", host::sim::DumpCalls(session.calls())},
          {"session", host::sim::DumpSession(session)},
          {"liveReferences", server.liveReferences()},
          {"liveObjects", server.liveObjects()},
          {"counters", std::move(counters)},
          {"servedSpanMs", server.span().milliseconds()},
          {"busy", std::move(busy)},
          {"madeTypes", std::move(made)},
          {"started", StartedReport(starter)}};
}

struct Options {
  std::string fixture;
  std::string report;
  std::vector<int64_t> pause_at_calls;
  int64_t span_leaves_out = 0;  // member calls before the span
};

int Run(const Options& options) {
  fake_catia::BackgroundStarter starter;
  host::sim::Session session;
  session.setProcessStarter(&starter);
  try {
    host::sim::LoadFixtureFile(session, options.fixture);
  } catch (const host::sim::FixtureError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }

  // The message queue first, so that the stop message cannot come too early.
  MSG peek;
  PeekMessageW(&peek, nullptr, WM_USER, WM_USER, PM_NOREMOVE);

  const host::com::Apartment apartment;
  Check(apartment.result(), "CoInitializeEx");
  nlohmann::ordered_json report;
  {
    fake_catia::TypeLibrary types;
    fake_catia::Server server(session, types);
    const ResumeEvent resume;
    server.leaveOutOfSpan(options.span_leaves_out);
    if (!options.pause_at_calls.empty()) {
      server.pauseBefore(options.pause_at_calls, [&resume] {
        std::fputs("paused\n", stdout);
        std::fflush(stdout);
        WaitForSingleObject(resume.get(), INFINITE);
      });
    }
    fake_catia::BusyFilter filter(server);
    const host::com::MessageFilterScope filter_registration(&filter);
    Check(filter_registration.result(), "CoRegisterMessageFilter");
    {
      const ClassRegistration registration(types.applicationClass());
      ComPtr<IDispatch> application = server.serve(session.application());
      ActiveObject active(application.Get(), types.applicationClass());
      application.Reset();

      std::fputs("ready\n", stdout);
      std::fflush(stdout);
      const StopReader reader(GetCurrentThreadId(), resume.get());
      Serve();
      active.revoke();
    }
    report = Report(server, types, starter);
    server.disconnectAll();
  }

  std::ofstream out(options.report, std::ios::binary);
  out << report.dump(2) << "\n";
  out.close();
  if (!out) {
    std::fprintf(stderr, "fake-catia: cannot write %s\n", options.report.c_str());
    return 1;
  }
  return 0;
}

int Usage() {
  std::fputs(
      "usage: fake-catia.exe FIXTURE.json --report REPORT.json [--pause-at-call N]..."
      " [--span-leaves-out N]\n",
      stderr);
  return 2;
}

// A count from `min` on; nothing for any other text.
std::optional<int64_t> Count(const char* text, int64_t min) {
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || value < min) return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--report" && has_value) {
      options.report = argv[++i];
    } else if ((arg == "--pause-at-call" || arg == "--span-leaves-out") && has_value) {
      const std::optional<int64_t> count = Count(argv[++i], arg == "--pause-at-call" ? 1 : 0);
      if (!count) return Usage();
      if (arg == "--pause-at-call") {
        options.pause_at_calls.push_back(*count);
      } else {
        options.span_leaves_out = *count;
      }
    } else if (!arg.empty() && arg[0] != '-' && options.fixture.empty()) {
      options.fixture = arg;
    } else {
      return Usage();
    }
  }
  if (options.fixture.empty() || options.report.empty()) return Usage();
  try {
    return Run(options);
  } catch (const Failure& failure) {
    std::fprintf(stderr, "fake-catia: %s failed: 0x%08lX\n", failure.what.c_str(),
                 static_cast<unsigned long>(failure.hr));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "fake-catia: %s\n", error.what());
  }
  return 1;
}
