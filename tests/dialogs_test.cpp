#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "app/texts.h"
#include "tools/sim/scripted_dialogs.h"
#include "tools/sim/terminal_dialogs.h"

namespace app {
namespace {

constexpr int32_t kOkCancelInfo = 65;
constexpr int32_t kOkWarning = 48;
constexpr int32_t kYesNoQuestion = 292;  // No the default

TEST(RepliesTest, ParsesCommaList) {
  EXPECT_EQ(ParseReplies("ok,cancel,close"),
            (std::vector<Reply>{Reply::kOk, Reply::kCancel, Reply::kClose}));
  EXPECT_TRUE(ParseReplies("").empty());
  for (const char* bad : {"OK", "ok,", "ok,,cancel", "yes", " ok"})
    EXPECT_THROW(ParseReplies(bad), std::invalid_argument) << bad;
}

TEST(RepliesTest, AnswerCodesFollowTheSystemBox) {
  const struct {
    Reply reply;
    int32_t style, answer;
  } cases[] = {
      {Reply::kOk, kOkCancelInfo, kAnswerOk},
      {Reply::kCancel, kOkCancelInfo, kAnswerCancel},
      {Reply::kClose, kOkCancelInfo, kAnswerCancel},
      {Reply::kOk, kOkWarning, kAnswerOk},
      {Reply::kClose, kOkWarning, kAnswerOk},
      {Reply::kCancel, 16, kAnswerOk},
      // A Yes/No box closed answers as Windows does (tests/e2e/README.md): never Yes.
      {Reply::kClose, kYesNoQuestion, kAnswerCancel},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AnswerFor(c.reply, c.style), c.answer)
        << "reply " << static_cast<int>(c.reply) << " on style " << c.style;
}

TEST(ScriptedDialogsTest, RecordsBoxesAndClosesWhenScriptRunsOut) {
  ScriptedDialogs dialogs({Reply::kOk});
  EXPECT_EQ(dialogs.show({u"A", u"a", kOkCancelInfo}), kAnswerOk);
  EXPECT_EQ(dialogs.show({u"B", u"b", kOkCancelInfo}), kAnswerCancel);
  ASSERT_EQ(dialogs.shown().size(), 2u);
  EXPECT_EQ(dialogs.shown()[1].box.title, u"B");
  EXPECT_EQ(dialogs.shown()[1].answer, kAnswerCancel);
}

// Runs one terminal box with `input` piped in; returns answer and output.
std::pair<int32_t, std::string> RunTerminal(const std::string& input, const Box& box) {
  std::FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
  if (input.empty()) in = std::fopen("/dev/null", "r");
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  TerminalDialogs dialogs(in, out);
  const int32_t answer = dialogs.show(box);
  std::fclose(out);
  std::fclose(in);
  std::string text(buffer, size);
  std::free(buffer);
  return {answer, text};
}

TEST(TerminalDialogsTest, KeysAndEndOfInput) {
  const Box info{u"Info zu Gliederwerk", u"Zeile 1\rZeile 2", kOkCancelInfo};
  const Box warning{u"Gliederwerk", u"CATIA ist nicht gestartet!", kOkWarning};
  const Box question{u"Gliederwerk", u"Anhalten?", kYesNoQuestion};
  const struct {
    std::string input;
    const Box* box;
    int32_t answer;
  } cases[] = {
      {"\n", &info, kAnswerOk},          // Enter: the default button
      {"\x1b\n", &info, kAnswerCancel},  // Escape
      {"", &info, kAnswerCancel},        // end of input closes the box
      {"a\n", &info, kAnswerCancel},    {"abbrechen\n", &info, kAnswerCancel},
      {"OK\n", &info, kAnswerOk},       {"x\n\n", &info, kAnswerOk},  // asks again
      {"", &warning, kAnswerOk},        {"\x1b\n", &warning, kAnswerOk},
      {"a\nok\n", &warning, kAnswerOk},  // no Cancel on an OK-only box
      {"", &question, kAnswerCancel},   {"\x1b\n", &question, kAnswerCancel},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunTerminal(c.input, *c.box).first, c.answer)
        << "input \"" << c.input << "\" on style " << c.box->style;
  }
}

TEST(TerminalDialogsTest, DrawsTitleIconLinesAndButtons) {
  const auto [answer, out] =
      RunTerminal("\n", {u"Info zu Gliederwerk", u"Zeile 1\rZeile 2", kOkCancelInfo});
  EXPECT_EQ(answer, kAnswerOk);
  EXPECT_NE(out.find("Info zu Gliederwerk"), std::string::npos);
  EXPECT_NE(out.find("[Information]"), std::string::npos);
  EXPECT_NE(out.find("│ Zeile 1\n│ Zeile 2\n"), std::string::npos);
  EXPECT_NE(out.find("[ OK ]  [ Abbrechen ]"), std::string::npos);
  EXPECT_EQ(out.find('\r'), std::string::npos);

  const auto [ok, warning] = RunTerminal("\n", {u"Gliederwerk", u"CATIA", kOkWarning});
  EXPECT_EQ(ok, kAnswerOk);
  EXPECT_NE(warning.find("[Warnung]"), std::string::npos);
  EXPECT_EQ(warning.find("Abbrechen ]"), std::string::npos);
}

}  // namespace
}  // namespace app
