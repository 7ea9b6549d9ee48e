#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "app/dialogs.h"

namespace app {

// How a scripted user answers a box.
enum class Reply { kOk, kCancel, kClose };

// Parses a comma list of "ok", "cancel" and "close". Throws
// std::invalid_argument naming the first word it does not know.
std::vector<Reply> ParseReplies(std::string_view list);

// The word of ParseReplies for a reply: "ok", "cancel" or "close".
std::string_view ReplyWord(Reply reply);

// The answer code a box gives for a reply: OK 1; Cancel 2 where the box has
// a Cancel button; closing (also Escape) as the system's box answers it.
int32_t AnswerFor(Reply reply, int32_t box_style);

// Answers boxes from a list, in order, and records every box shown with its
// answer. When the list runs out, the user closes the box.
class ScriptedDialogs : public Dialogs {
 public:
  struct Shown {
    Box box;
    int32_t answer;
  };

  explicit ScriptedDialogs(std::vector<Reply> replies = {}) : replies_(std::move(replies)) {}
  int32_t show(const Box& box) override;
  const std::vector<Shown>& shown() const { return shown_; }
  // The reply that answered the last box; empty when the list had run out.
  std::optional<Reply> lastReply() const { return last_; }

 private:
  std::vector<Reply> replies_;
  size_t next_ = 0;
  std::optional<Reply> last_;
  std::vector<Shown> shown_;
};

// Records the boxes another dialog implementation shows, with their answers.
class RecordingDialogs : public Dialogs {
 public:
  explicit RecordingDialogs(Dialogs& inner) : inner_(inner) {}
  int32_t show(const Box& box) override;
  const std::vector<ScriptedDialogs::Shown>& shown() const { return shown_; }

 private:
  Dialogs& inner_;
  std::vector<ScriptedDialogs::Shown> shown_;
};

}  // namespace app
