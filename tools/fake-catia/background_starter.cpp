#include "tools/fake-catia/background_starter.h"

#include <algorithm>
#include <utility>

#include "host/com/wide.h"
#include "host/error.h"
#include "host/members.h"
#include "host/sim/objects.h"
#include "host/text.h"

namespace fake_catia {
namespace {

constexpr char16_t kBlank = u' ';
constexpr char16_t kSimpleQuote = u'\'';

// One word from `at` on, and `at` moved past it: in simple quotes, the text up
// to the closing quote, which a blank or the end must follow; otherwise the
// text up to the next blank. Nothing when the word cannot be read.
std::optional<std::u16string> ReadWord(std::u16string_view text, size_t& at) {
  if (at < text.size() && text[at] == kSimpleQuote) {
    const size_t close = text.find(kSimpleQuote, at + 1);
    if (close == std::u16string_view::npos) return std::nullopt;
    if (close + 1 < text.size() && text[close + 1] != kBlank) return std::nullopt;
    std::u16string word(text.substr(at + 1, close - at - 1));
    at = close + 1;
    return word;
  }
  const size_t end = std::min(text.find(kBlank, at), text.size());
  std::u16string word(text.substr(at, end - at));
  at = end;
  return word;
}

// Appends `argument` so that the C runtime reads it back as it is: as it
// stands when it holds no blank, tab, line break or double quote; otherwise
// in double quotes, where a double quote is escaped with a backslash and the
// backslashes right before a double quote (its own or the closing one) are
// doubled. Backslashes anywhere else stand for themselves.
void AppendArgument(std::u16string& line, std::u16string_view argument) {
  if (!argument.empty() && argument.find_first_of(u" \t\n\v\"") == std::u16string_view::npos) {
    line += argument;
    return;
  }
  line += u'"';
  size_t backslashes = 0;
  for (const char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == u'"' ? 2 * backslashes + 1 : backslashes, u'\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, u'\\');
  line += u'"';
}

}  // namespace

std::optional<BackgroundCommand> ReadBackgroundCommand(std::u16string_view text) {
  size_t at = 0;
  std::optional<std::u16string> path = ReadWord(text, at);
  if (!path || path->empty()) return std::nullopt;
  BackgroundCommand command{std::move(*path), {}};
  for (;;) {
    while (at < text.size() && text[at] == kBlank) ++at;
    if (at == text.size()) return command;
    std::optional<std::u16string> argument = ReadWord(text, at);
    if (!argument) return std::nullopt;
    command.arguments.push_back(std::move(*argument));
  }
}

std::u16string ChildCommandLine(const BackgroundCommand& command) {
  // The runtime reads the program's own name up to the next double quote,
  // without escapes; a Windows path holds no double quote.
  std::u16string line = u"\"" + command.path + u"\"";
  for (const std::u16string& argument : command.arguments) {
    line += kBlank;
    AppendArgument(line, argument);
  }
  return line;
}

int32_t BackgroundStarter::start(const std::u16string& command_line) {
  std::optional<BackgroundCommand> command = ReadBackgroundCommand(command_line);
  if (!command) {
    throw host::sim::MethodFailed(
        host::member::kExecuteBackgroundProcessus,
        u"cannot read " + command_line + u" as a program's path and its arguments",
        host::hresult::kInvalidArg);
  }
  // CreateProcessW may write into the command line it is given.
  std::u16string child_line = ChildCommandLine(*command);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(host::com::Wide(command->path),
                      const_cast<wchar_t*>(host::com::Wide(child_line)), nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup, &process)) {
    const DWORD code = GetLastError();
    throw host::sim::MethodFailed(
        host::member::kExecuteBackgroundProcessus,
        u"cannot start " + command->path + u" (system error " + host::DecimalText(code) + u")",
        static_cast<int32_t>(HRESULT_FROM_WIN32(code)));
  }
  const host::com::UniqueHandle thread(process.hThread);
  started_.push_back({command_line, std::move(*command), process.dwProcessId,
                      host::com::UniqueHandle(process.hProcess)});
  return static_cast<int32_t>(process.dwProcessId);
}

}  // namespace fake_catia
