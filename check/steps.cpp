#include "check/steps.h"

#include <algorithm>
#include <functional>

#include "app/main.h"
#include "check/texts.h"
#include "host/members.h"
#include "host/operations.h"

namespace check {
namespace {

using host::Ref;

bool Contains(const std::vector<std::u16string>& names, const std::u16string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::vector<DocumentEntry> ListDocuments(const Ref& application) {
  const Ref documents = host::Documents(application);
  std::vector<DocumentEntry> entries;
  const int32_t count = host::Count(documents);
  for (int32_t i = 1; i <= count; ++i) {
    const Ref document = host::Item(documents, i);
    entries.push_back({host::Name(document), host::TypeNameOf(document)});
  }
  return entries;
}

std::vector<std::u16string> NamesOf(const std::vector<DocumentEntry>& entries) {
  std::vector<std::u16string> names;
  for (const auto& entry : entries) names.push_back(entry.name);
  return names;
}

// A setting that an older CATIA may lack: empty when the member is unknown.
template <typename T>
std::optional<T> Setting(const std::function<T()>& read) {
  try {
    return read();
  } catch (const host::Error& error) {
    if (error.number() == host::hresult::kUnknownName) return std::nullopt;
    throw;
  }
}

void ThrowIfLost(const host::Error& error) {
  if (host::IsConnectionLost(error.number())) throw error;
}

// The check's own cleanup, which never ends on an error: each failing call
// is noted and, where it puts something back, tried once more.
class Cleanup {
 public:
  Cleanup(const Ref& application, const UserState& user, StepsResult& result)
      : application_(application), user_(user), result_(result) {}

  // Runs `call`; a failure is noted and the call tried again `tries` - 1
  // times. True when it succeeded.
  bool attempt(const std::function<void()>& call, int tries = 1) {
    for (int i = 0; i < tries; ++i) {
      try {
        call();
        return true;
      } catch (const host::Error& error) {
        ThrowIfLost(error);
        note(error);
      }
    }
    return false;
  }

  void note(const host::Error& error) {
    result_.faults.push_back(std::u16string(texts::kCleanupHeading) + u": " +
                             texts::ErrorText(error.number(), error.description()));
  }

  // Closes every document that the user did not have open, those the check
  // saw appear in the order it saw them, in two passes at most.
  void closeOwn(const std::vector<std::u16string>& made) {
    const std::vector<std::u16string> users = NamesOf(user_.documents);
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<DocumentEntry> open;
      if (!attempt([&] { open = ListDocuments(application_); })) continue;
      std::vector<DocumentEntry> own;
      const auto add = [&](const std::u16string& name) {
        for (const DocumentEntry& entry : open)
          if (entry.name == name && std::find(own.begin(), own.end(), entry) == own.end())
            own.push_back(entry);
      };
      for (const auto& name : made) add(name);
      for (const auto& entry : open)
        if (!Contains(users, entry.name)) add(entry.name);
      if (own.empty()) return;
      attempt([&] { host::SetDisplayFileAlerts(application_, false); });
      std::vector<std::u16string> still = NamesOf(open);
      for (const DocumentEntry& entry : own) {
        if (!Contains(still, entry.name)) continue;
        attempt([&] { host::Close(host::Item(host::Documents(application_), entry.name)); });
        // A product's close may take the documents of its tree with it.
        if (entry.type == host::kind::kProductDocument)
          attempt([&] { still = NamesOf(ListDocuments(application_)); });
      }
    }
  }

  void giveBack() {
    if (user_.displayFileAlerts)
      attempt([&] { host::SetDisplayFileAlerts(application_, *user_.displayFileAlerts); }, 2);
    if (user_.refreshDisplay)
      attempt([&] { host::SetRefreshDisplay(application_, *user_.refreshDisplay); }, 2);
    if (user_.statusBar) attempt([&] { host::SetStatusBar(application_, *user_.statusBar); }, 2);
    if (user_.activeWindow) attempt([&] { host::Activate(user_.activeWindow); }, 2);
  }

  void readEnd() {
    EndState& end = result_.end;
    if (!attempt([&] { end.documents = ListDocuments(application_); })) return;
    const std::vector<std::u16string> now = NamesOf(end.documents);
    const std::vector<std::u16string> users = NamesOf(user_.documents);
    for (const auto& name : now)
      if (!Contains(users, name)) result_.stillOpen.push_back(name);
    for (const auto& name : users)
      if (!Contains(now, name)) result_.missing.push_back(name);
    if (!end.documents.empty())
      attempt([&] { end.activeDocument = host::Name(host::ActiveDocument(application_)); });
    attempt([&] {
      end.refreshDisplay = Setting<bool>([&] { return host::RefreshDisplay(application_); });
    });
    attempt([&] {
      end.statusBar = Setting<std::u16string>([&] { return host::StatusBar(application_); });
    });
    attempt([&] {
      end.displayFileAlerts = Setting<bool>([&] { return host::DisplayFileAlerts(application_); });
    });
  }

 private:
  const Ref& application_;
  const UserState& user_;
  StepsResult& result_;
};

}  // namespace

UserState Record(const Ref& application) {
  UserState user;
  user.documents = ListDocuments(application);
  if (!user.documents.empty()) {
    // With documents open, CATIA has an active one, and it has a window.
    user.activeDocument = host::Name(host::ActiveDocument(application));
    user.activeWindow = host::ActiveWindow(application);
  }
  user.refreshDisplay = Setting<bool>([&] { return host::RefreshDisplay(application); });
  user.statusBar = Setting<std::u16string>([&] { return host::StatusBar(application); });
  user.displayFileAlerts = Setting<bool>([&] { return host::DisplayFileAlerts(application); });
  return user;
}

StepsResult RunSteps(const Ref& application, const UserState& user, CallMeter& meter,
                     DesignModeNote& note, std::optional<size_t> only) {
  StepsResult result;
  const std::vector<Point>& points = Points();
  result.seen.resize(points.size());
  ProbeEnv env{application, meter, {}, note, {}};
  const std::vector<std::u16string> users = NamesOf(user.documents);
  // The documents the check made, in the order it saw them appear.
  std::vector<std::u16string> made;
  const auto look = [&] {
    try {
      for (const auto& name : NamesOf(ListDocuments(application)))
        if (!Contains(users, name) && !Contains(made, name)) made.push_back(name);
    } catch (const host::Error& error) {
      // The cleanup looks again.
      ThrowIfLost(error);
      result.faults.push_back(std::u16string(texts::kListingFailed) + u": " +
                              texts::ErrorText(error.number(), error.description()));
    }
  };
  try {
    for (size_t i = 0; i < points.size(); ++i) {
      if (only && i != 0 && i != *only) continue;
      Observation seen;
      try {
        points[i].run(env, seen);
      } catch (const host::Error& error) {
        ThrowIfLost(error);
        seen.note(u"Fehler", texts::ErrorText(error.number(), error.description()));
      } catch (const std::exception& exception) {
        // Whatever else a probe throws ends that probe alone, noted as
        // Gliederwerk would report it.
        const host::Error error = app::ExceptionError(exception);
        seen.note(u"Fehler", texts::ErrorText(error.number(), error.description()));
      } catch (...) {
        seen.note(u"Fehler", texts::ErrorText(host::hresult::kUnexpected, u""));
      }
      result.seen[i] = seen.text();
      look();
    }
  } catch (const host::Error& error) {
    result.connectionLost = true;
    result.faults.push_back(texts::ErrorText(error.number(), error.description()));
    result.conversion = env.conversion;
    result.designModes = env.designModes;
    return result;
  }
  result.conversion = env.conversion;
  result.designModes = env.designModes;
  Cleanup cleanup(application, user, result);
  try {
    cleanup.closeOwn(made);
    cleanup.giveBack();
    cleanup.readEnd();
  } catch (const host::Error& error) {
    result.connectionLost = true;
    result.faults.push_back(texts::ErrorText(error.number(), error.description()));
  }
  return result;
}

}  // namespace check
