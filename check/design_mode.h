#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "host/error.h"
#include "host/object.h"

// HybridDesignMode (Tools > Options > Infrastructure > Part Infrastructure)
// decides whether Bodies.Add makes a standard body, which holds open bodies,
// or a hybrid body, which holds none. The site check builds its test part of
// standard bodies, as the parts that Gliederwerk converts are built, and one
// hybrid body of its own for the hybridBody point: each time it sets the
// value just for its Bodies.Add calls and puts the user's value back. The
// value changes in CATIA's memory only; the check never saves the settings.
// Gliederwerk itself never touches it.
namespace check {

// The check's own note of the user's HybridDesignMode while the check holds
// another value in CATIA: written before the check changes the value, removed
// once the user's value is back. A check that was killed in between finds the
// note at its next start, and HealDesignMode puts the value back.
class DesignModeNote {
 public:
  virtual ~DesignModeNote() = default;
  // The user's value noted; nothing when no note is kept. Throws host::Error
  // when a note is there but cannot be read.
  virtual std::optional<bool> read() = 0;
  // Keeps `user_value`, in place of any note before. Throws host::Error when
  // it cannot.
  virtual void write(bool user_value) = 0;
  // Removes the note; nothing to do when there is none. Throws host::Error
  // when it cannot.
  virtual void remove() = 0;
};

// A note in memory: for the simulated CATIA's runs, whose session ends with
// the check.
class MemoryDesignModeNote final : public DesignModeNote {
 public:
  std::optional<bool> read() override { return value_; }
  void write(bool user_value) override { value_ = user_value; }
  void remove() override { value_.reset(); }

 private:
  std::optional<bool> value_;
};

// What the check did with HybridDesignMode for one set of Bodies.Add calls:
// what the report's settings section says.
struct DesignModeSwitch {
  enum class For { kTestPart, kHybridBody };
  For purpose = For::kTestPart;
  bool wanted = false;            // the value the Bodies.Add calls needed
  std::optional<bool> userValue;  // as read before; empty when it could not be read
  // Why it could not be read, or why the note or the put of `wanted` failed
  // (then the Bodies.Add calls were not made).
  std::optional<host::Error> failure;
  bool changed = false;  // `wanted` was put, the user's value differing
  // The puts of the user's value and the reads back that failed.
  std::vector<host::Error> restoreFailures;
  std::optional<bool> readBack;  // the value read back after the user's was put
  bool back() const { return !changed || readBack == userValue; }
};

// Holds HybridDesignMode at one value for a few Bodies.Add calls. The hold
// has one end: restore() puts the user's value back at most once, and what
// has not ended by destruction is restored then.
class DesignModeHold {
 public:
  DesignModeHold(DesignModeNote& note, DesignModeSwitch& record) : note_(note), record_(record) {}
  DesignModeHold(const DesignModeHold&) = delete;
  DesignModeHold& operator=(const DesignModeHold&) = delete;
  ~DesignModeHold();

  // Reads HybridDesignMode through the part infrastructure's controller;
  // when it differs from the record's `wanted`, notes the user's value (a
  // note already kept, of a check that could not put its value back, stays)
  // and puts `wanted`. A value that cannot be read is left alone (a CATIA
  // without the controller or the member has no hybrid design to turn off).
  // Throws host::Error when the note cannot be written or `wanted` cannot be
  // put, after noting it in the record: then the Bodies.Add calls must not be
  // made. REQUIRES: not held.
  void hold(const host::Ref& application);

  // Puts the user's value back, tried twice, and reads it back; once it is
  // back, the note is removed. Every failure is noted in the record, and a
  // value that is not back keeps the note for the next start. A lost
  // connection ends it without a further call. Never throws.
  void restore();

 private:
  DesignModeNote& note_;
  DesignModeSwitch& record_;
  host::Ref controller_;  // set while `wanted` may be held
};

// Runs `make` (a few Bodies.Add calls) with HybridDesignMode held at
// `wanted`, as DesignModeHold holds it, and appends what was done to
// `switches`, whatever ends it. Throws what hold() or `make` throws, after
// the user's value is back.
void WithDesignMode(const host::Ref& application, DesignModeNote& note,
                    DesignModeSwitch::For purpose, bool wanted,
                    std::vector<DesignModeSwitch>& switches, const std::function<void()>& make);

// What HealDesignMode did at the check's start.
struct DesignModeHeal {
  std::optional<bool> value;           // the user's value that the note held; empty when unread
  std::optional<bool> readBack;        // the value read back after it was put
  std::optional<host::Error> failure;  // why the note or a call failed
  // The note's value is back and the note is gone; otherwise the note stays.
  bool back() const { return !failure && value && readBack == value; }
};

// At the check's start, right after attaching: a note kept by a check that
// was killed (or could not put the value back) puts the user's value back
// and is removed once the value reads back so. Nothing when no note is kept:
// then no call is made. A lost connection is thrown on.
std::optional<DesignModeHeal> HealDesignMode(const host::Ref& application, DesignModeNote& note);

}  // namespace check
