#include "tools/sim/scripted_dialogs.h"

#include <stdexcept>
#include <string>

namespace app {

std::vector<Reply> ParseReplies(std::string_view list) {
  std::vector<Reply> replies;
  if (list.empty()) return replies;
  size_t start = 0;
  while (true) {
    const size_t comma = list.find(',', start);
    const std::string_view word = list.substr(start, comma - start);
    if (word == "ok") {
      replies.push_back(Reply::kOk);
    } else if (word == "cancel") {
      replies.push_back(Reply::kCancel);
    } else if (word == "close") {
      replies.push_back(Reply::kClose);
    } else {
      throw std::invalid_argument("unknown answer \"" + std::string(word) +
                                  "\" (expected ok, cancel or close)");
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return replies;
}

int32_t AnswerFor(Reply reply, int32_t box_style) {
  switch (reply) {
    case Reply::kOk:
      return kAnswerOk;
    case Reply::kCancel:
    case Reply::kClose:
      break;
  }
  return CloseAnswer(box_style);
}

int32_t ScriptedDialogs::show(const Box& box) {
  const Reply reply = next_ < replies_.size() ? replies_[next_++] : Reply::kClose;
  const int32_t answer = AnswerFor(reply, box.style);
  shown_.push_back({box, answer});
  return answer;
}

int32_t RecordingDialogs::show(const Box& box) {
  const int32_t answer = inner_.show(box);
  shown_.push_back({box, answer});
  return answer;
}

}  // namespace app
