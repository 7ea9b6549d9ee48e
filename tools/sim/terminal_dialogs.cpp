#include "tools/sim/terminal_dialogs.h"

#include <termios.h>
#include <unistd.h>

#include <string>

#include "app/texts.h"
#include "host/text.h"

namespace app {
namespace {

constexpr char kEscape = '\x1b';

bool HasCancel(int32_t box_style) { return (box_style & style::kButtonMask) == style::kOkCancel; }

std::u16string_view IconName(int32_t box_style) {
  switch (box_style & style::kIconMask) {
    case style::kIconStop:
      return texts::kIconError;
    case style::kIconQuestion:
      return texts::kIconQuestion;
    case style::kIconExclamation:
      return texts::kIconWarning;
    case style::kIconInformation:
      return texts::kIconInformation;
    default:
      return {};
  }
}

void Draw(std::FILE* out, const Box& box) {
  std::string text = host::ToUtf8(box.text);
  for (char& c : text)
    if (c == '\r') c = '\n';
  const std::u16string_view icon = IconName(box.style);
  std::fprintf(out, "\n┌─ %s\n", host::ToUtf8(box.title).c_str());
  if (!icon.empty()) std::fprintf(out, "│ [%s]\n", host::ToUtf8(icon).c_str());
  std::fprintf(out, "│\n");
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    std::fprintf(out, "│ %s\n", text.substr(start, end - start).c_str());
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::fprintf(out, "│\n└─ [ %s ]", host::ToUtf8(texts::kButtonOk).c_str());
  if (HasCancel(box.style))
    std::fprintf(out, "  [ %s ]", host::ToUtf8(texts::kButtonCancel).c_str());
  std::fprintf(out, "   (Eingabe: %s%s)\n", host::ToUtf8(texts::kButtonOk).c_str(),
               HasCancel(box.style) ? ", Esc: Abbrechen" : "");
  std::fflush(out);
}

// Reads one key from a terminal without waiting for a line. Returns EOF at
// end of input.
int ReadKey(std::FILE* in) {
  const int fd = fileno(in);
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) return std::fgetc(in);
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &raw);
  unsigned char key = 0;
  const ssize_t got = read(fd, &key, 1);
  tcsetattr(fd, TCSANOW, &saved);
  if (got != 1 || key == 4) return EOF;  // Ctrl-D ends input as well
  return key;
}

}  // namespace

int32_t AnswerForLine(std::string_view line, int32_t box_style) {
  const auto is = [line](std::string_view word) {
    return host::EqualsIgnoringAsciiCase(line, word);
  };
  if (line.empty() || line == "\r" || line == "\n") return kAnswerOk;  // OK is the default button
  if (line.front() == kEscape) return CloseAnswer(box_style);
  if (is("ok") || is("o")) return kAnswerOk;
  if (HasCancel(box_style) && (is("abbrechen") || is("a") || is("cancel") || is("c")))
    return kAnswerCancel;
  return 0;
}

int32_t TerminalDialogs::show(const Box& box) {
  Draw(out_, box);
  const bool terminal = isatty(fileno(in_)) != 0;
  while (true) {
    std::string line;
    if (terminal) {
      const int key = ReadKey(in_);
      if (key == EOF) return CloseAnswer(box.style);
      if (key == '\n' || key == '\r') {
        line.clear();
      } else {
        line.assign(1, static_cast<char>(key));
      }
    } else {
      int c = 0;
      while ((c = std::fgetc(in_)) != EOF && c != '\n') line += static_cast<char>(c);
      if (c == EOF && line.empty()) return CloseAnswer(box.style);
      if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    if (const int32_t answer = AnswerForLine(line, box.style); answer != 0) {
      std::fprintf(
          out_, "→ %s\n",
          host::ToUtf8(answer == kAnswerOk ? texts::kButtonOk : texts::kButtonCancel).c_str());
      return answer;
    }
    std::fprintf(
        out_, "? %s\n",
        HasCancel(box.style) ? "Eingabe = OK, a = Abbrechen, Esc = Abbrechen" : "Eingabe = OK");
  }
}

}  // namespace app
