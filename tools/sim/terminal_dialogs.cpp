#include "tools/sim/terminal_dialogs.h"

#include <termios.h>
#include <unistd.h>

#include <string>

#include "app/texts.h"
#include "host/text.h"
#include "tools/sim/tree.h"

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

void Write(std::FILE* out, std::string_view text) { std::fwrite(text.data(), 1, text.size(), out); }

// The keys that answer a box, as the prompt after its buttons names them.
std::string_view Keys(int32_t box_style) {
  return HasCancel(box_style) ? "Enter: OK, Esc or a: Abbrechen" : "Enter: OK";
}

}  // namespace

void DrawBox(std::FILE* out, const Box& box) {
  const std::u16string_view icon = IconName(box.style);
  Write(out, "┌─ " + tools::Printable(box.title) + "\n");
  if (!icon.empty()) Write(out, "│ [" + host::ToUtf8(icon) + "]\n");
  Write(out, "│\n");
  const std::u16string_view text = box.text;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find_first_of(u"\r\n", start);
    Write(out, "│ " + tools::Printable(text.substr(start, end - start)) + "\n");
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  std::string buttons = "│\n└─ [ " + host::ToUtf8(texts::kButtonOk) + " ]";
  if (HasCancel(box.style)) buttons += "  [ " + host::ToUtf8(texts::kButtonCancel) + " ]";
  Write(out, buttons + "   (" + std::string(Keys(box.style)) + ")\n");
  std::fflush(out);
}

void DrawAnswer(std::FILE* out, int32_t answer, std::string_view how) {
  std::string line = "→ ";
  if (answer == kAnswerOk) {
    line += host::ToUtf8(texts::kButtonOk);
  } else if (answer == kAnswerCancel) {
    line += host::ToUtf8(texts::kButtonCancel);
  } else {
    line += "answer " + std::to_string(answer);
  }
  if (!how.empty()) line += " (" + std::string(how) + ")";
  Write(out, line + "\n\n");
  std::fflush(out);
}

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
  DrawBox(out_, box);
  const bool terminal = isatty(fileno(in_)) != 0;
  while (true) {
    std::string line;
    if (terminal) {
      const int key = ReadKey(in_);
      if (key == EOF) return closed(box);
      if (key == '\n' || key == '\r') {
        line.clear();
      } else {
        line.assign(1, static_cast<char>(key));
      }
    } else {
      int c = 0;
      while ((c = std::fgetc(in_)) != EOF && c != '\n') line += static_cast<char>(c);
      if (c == EOF && line.empty()) return closed(box);
      if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    if (const int32_t answer = AnswerForLine(line, box.style); answer != 0) {
      DrawAnswer(out_, answer, "");
      return answer;
    }
    Write(out_, "? " + std::string(Keys(box.style)) + "\n");
  }
}

int32_t TerminalDialogs::closed(const Box& box) {
  const int32_t answer = CloseAnswer(box.style);
  DrawAnswer(out_, answer, "closed: end of input");
  return answer;
}

}  // namespace app
