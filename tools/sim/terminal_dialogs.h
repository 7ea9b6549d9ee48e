#pragma once

#include <cstdio>

#include "app/dialogs.h"

namespace app {

// Draws each box in the terminal: title, icon, the text with each CR as a
// line break, and the buttons. Enter chooses the default button, Escape
// chooses Cancel where there is one, end of input counts as closing the box.
// On a terminal, keys are read one at a time; from a pipe, one line per box.
class TerminalDialogs : public Dialogs {
 public:
  TerminalDialogs(std::FILE* in, std::FILE* out) : in_(in), out_(out) {}
  int32_t show(const Box& box) override;

 private:
  std::FILE* in_;
  std::FILE* out_;
};

// The answer a line of input gives for a box: empty for the default button;
// "ok"/"o", "abbrechen"/"a"/"cancel"/"c" or the Escape character for those
// buttons. 0 when the line means nothing for this box.
int32_t AnswerForLine(std::string_view line, int32_t box_style);

}  // namespace app
