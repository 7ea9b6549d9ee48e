#pragma once

#include <cstdio>
#include <string_view>

#include "app/dialogs.h"

namespace app {

// Draws a box: its title, icon, the text with each CR as a line break, and its
// buttons with the keys that answer them. A character of the text that a
// terminal would not show (a NUL, another control character) is written as
// its JSON escape, so that the whole text shows.
void DrawBox(std::FILE* out, const Box& box);

// The line after a box that says how it was answered: "→ OK", "→ Abbrechen"
// (the box's own buttons), followed by `how` in parentheses when not empty.
void DrawAnswer(std::FILE* out, int32_t answer, std::string_view how);

// Draws each box in the terminal (DrawBox) and reads its answer: Enter
// chooses the default button, Escape chooses Cancel where there is one, end
// of input counts as closing the box. On a terminal, keys are read one at a
// time; from a pipe or a file, one line per box. Each box ends with its
// answer (DrawAnswer) and a blank line.
class TerminalDialogs : public Dialogs {
 public:
  TerminalDialogs(std::FILE* in, std::FILE* out) : in_(in), out_(out) {}
  int32_t show(const Box& box) override;

 private:
  int32_t closed(const Box& box);

  std::FILE* in_;
  std::FILE* out_;
};

// The answer a line of input gives for a box: empty for the default button;
// "ok"/"o", "abbrechen"/"a"/"cancel"/"c" or the Escape character for those
// buttons. 0 when the line means nothing for this box.
int32_t AnswerForLine(std::string_view line, int32_t box_style);

}  // namespace app
