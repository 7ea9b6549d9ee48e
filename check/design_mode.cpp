/*
 * Holds one CATIA setting at a wanted value around a callback and puts the user's value back on
 * every way out. The note is written before the setting changes and removed only after the old
 * value reads back, so an interrupted run leaves a trace that HealDesignMode can act on.
 * WithDesignMode ties a record to a hold, and the hold fills that record in as it goes. Failures
 * pass through FailureOf, which returns ordinary host errors but rethrows a lost connection.
 */
#include "check/design_mode.h"

#include <utility>

#include "check/probes.h"
#include "host/members.h"
#include "host/operations.h"

namespace check {
namespace {

using host::Ref;

Ref PartInfrastructure(const Ref& application) {
  return host::SettingControllerOf(application, host::setting_controller::kPartInfrastructure);
}

bool ReadMode(const Ref& controller) {
  const host::Value value = host::SettingValue(controller, host::member::kHybridDesignMode);
  // An answer that is no boolean becomes a host error, so hold() records it like a failed read and
  // leaves the setting alone.
  if (const auto* boolean = std::get_if<bool>(&value)) return *boolean;
  throw host::TypeMismatchError();
}

void PutMode(const Ref& controller, bool value) {
  host::SetSettingValue(controller, host::member::kHybridDesignMode, value);
}

}  // namespace

DesignModeHold::~DesignModeHold() { restore(); }

void DesignModeHold::hold(const Ref& application) {
  Ref controller;
  record_.failure = FailureOf([&] {
    controller = PartInfrastructure(application);
    record_.userValue = ReadMode(controller);
  });
  // Both early exits leave controller_ empty, so a later restore() does nothing. With the user's
  // value true and `wanted` true, neither note nor setting is touched.
  if (record_.failure || *record_.userValue == record_.wanted) return;
  try {
    // A note that a check before this one could not remove holds the user's
    // value from before that check: it stays.
    if (!note_.read()) note_.write(*record_.userValue);
  } catch (const host::Error& error) {
    record_.failure = error;
    throw;
  }
  // Set before the put, because restore() acts only when controller_ is set.
  controller_ = controller;
  record_.changed = true;
  try {
    PutMode(controller, record_.wanted);
  } catch (const host::Error& error) {
    record_.failure = error;
    // The put may have taken effect before it failed.
    restore();
    throw;
  }
}

void DesignModeHold::restore() {
  // Emptying controller_ first makes the destructor's call after an explicit restore() a no-op.
  const Ref controller = std::exchange(controller_, Ref());
  if (!controller) return;
  const bool user_value = *record_.userValue;
  const auto noted = [&](const host::Error& error) {
    record_.restoreFailures.push_back(error);
    // Nothing more reaches a CATIA that is gone; the note stays.
    return host::IsConnectionLost(error.number());
  };
  for (int tries = 0; tries < 2; ++tries) {
    try {
      PutMode(controller, user_value);
      break;
    } catch (const host::Error& error) {
      if (noted(error)) return;
    }
  }
  try {
    record_.readBack = ReadMode(controller);
  } catch (const host::Error& error) {
    if (noted(error)) return;
  }
  // An empty readBack equals neither true nor false, so a failed read also keeps the note.
  if (record_.readBack != user_value) return;
  try {
    // A note from an earlier check may hold another value: if it says true and this hold restored
    // false, it stays.
    if (note_.read() == user_value) note_.remove();
  } catch (const host::Error& error) {
    noted(error);
  }
}

void WithDesignMode(const Ref& application, DesignModeNote& note, DesignModeSwitch::For purpose,
                    bool wanted, std::vector<DesignModeSwitch>& switches,
                    const std::function<void()>& make) {
  DesignModeSwitch record;
  record.purpose = purpose;
  record.wanted = wanted;
  try {
    // Declared after the record and inside the try, so the hold is destroyed, and its restore
    // recorded, before the handler moves the record away.
    DesignModeHold hold(note, record);
    hold.hold(application);
    make();
    hold.restore();
  } catch (...) {
    switches.push_back(std::move(record));
    throw;
  }
  switches.push_back(std::move(record));
}

std::optional<DesignModeHeal> HealDesignMode(const Ref& application, DesignModeNote& note) {
  std::optional<bool> noted;
  try {
    noted = note.read();
  } catch (const host::Error& error) {
    return DesignModeHeal{std::nullopt, std::nullopt, error};
  }
  if (!noted) return std::nullopt;
  DesignModeHeal heal{noted, std::nullopt, std::nullopt};
  heal.failure = FailureOf([&] {
    const Ref controller = PartInfrastructure(application);
    PutMode(controller, *noted);
    heal.readBack = ReadMode(controller);
  });
  if (!heal.failure && heal.readBack == noted) {
    try {
      note.remove();
    } catch (const host::Error& error) {
      heal.failure = error;
    }
  }
  return heal;
}

}  // namespace check
