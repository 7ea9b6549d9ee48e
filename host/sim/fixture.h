#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/sim/session.h"

// Loading a simulated session from a JSON fixture, and dumping a session and
// its call log as JSON.
//
// A fixture has the shape of a session dump, plus "running": false for no
// CATIA at all, "activeDocument": null for an ActiveDocument that fails and
// "empty" for one that yields Nothing, and "faults" for planned failures.
namespace host::sim {

// A fixture that cannot be loaded; what() names the file and the place in it.
class FixtureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Fills an empty session from `fixture`. `source` names the fixture in
// messages. Throws FixtureError.
void LoadFixture(Session& session, const nlohmann::json& fixture, std::string_view source);
// Reads and loads a fixture file. Throws FixtureError.
void LoadFixtureFile(Session& session, const std::string& path);
// Parses and loads fixture text. Throws FixtureError.
void LoadFixtureText(Session& session, std::string_view text, std::string_view source);

// Dumps keep their keys in a fixed order, the order a reader expects.
nlohmann::ordered_json DumpSession(const Session& session);
nlohmann::ordered_json DumpCalls(const std::vector<CallRecord>& calls);

}  // namespace host::sim
