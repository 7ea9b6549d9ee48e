#include "tools/sim/scripted_dialogs.h"

#include <stdexcept>
#include <string>

namespace app {

std::string_view ReplyWord(Reply reply) {
  switch (reply) {
    case Reply::kOk:
      return "ok";
    case Reply::kCancel:
      return "cancel";
    case Reply::kClose:
      break;
  }
  return "close";
}

std::vector<Reply> ParseReplies(std::string_view list) {
  std::vector<Reply> replies;
  if (list.empty()) return replies;
  size_t start = 0;
  while (true) {
    const size_t comma = list.find(',', start);
    const std::string_view word = list.substr(start, comma - start);
    const size_t before = replies.size();
    for (const Reply reply : {Reply::kOk, Reply::kCancel, Reply::kClose})
      if (word == ReplyWord(reply)) replies.push_back(reply);
    if (replies.size() == before) {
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
  last_ = next_ < replies_.size() ? std::optional(replies_[next_++]) : std::nullopt;
  const Reply reply = last_.value_or(Reply::kClose);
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
