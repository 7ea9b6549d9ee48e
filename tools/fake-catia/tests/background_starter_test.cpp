#include "tools/fake-catia/background_starter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ios>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "host/com/wide.h"
#include "host/error.h"
#include "host/members.h"
#include "host/text.h"

namespace fake_catia {
namespace {

// Started with this word first, the test program writes the arguments it
// sees (its own name first) into the file named next, each in UTF-8 and
// ended by a NUL, and exits 0: the child whose arguments the tests check.
constexpr wchar_t kEchoArguments[] = L"--echo-arguments";

int EchoArguments(int argc, wchar_t** argv) {
  std::ofstream out(argv[2], std::ios::binary);
  for (int i = 0; i < argc; ++i) {
    out << host::ToUtf8(host::com::TextView(argv[i]));
    out.put('\0');
  }
  return out ? 0 : 1;
}

struct ReadCase {
  std::u16string text;
  BackgroundCommand command;
};

TEST(ReadBackgroundCommandTest, ReadsThePathAndItsArgumentsAsTheReferenceWritesThem) {
  const ReadCase cases[] = {
      // The reference's own example.
      {u"'C:\\Program Files\\myApp\\myApp.exe' myArg",
       {u"C:\\Program Files\\myApp\\myApp.exe", {u"myArg"}}},
      {u"'C:\\Program Files\\Gliederwerk Prüfung\\Gliederwerk.exe'",
       {u"C:\\Program Files\\Gliederwerk Prüfung\\Gliederwerk.exe", {}}},
      {u"C:\\Werkzeuge\\start.exe", {u"C:\\Werkzeuge\\start.exe", {}}},
      {u"C:\\Werkzeuge\\start.exe -a  zwei", {u"C:\\Werkzeuge\\start.exe", {u"-a", u"zwei"}}},
      // Double quotes are no quotes: the path ends at the first blank.
      {u"\"C:\\Program Files\\Gliederwerk\\Gliederwerk.exe\"",
       {u"\"C:\\Program", {u"Files\\Gliederwerk\\Gliederwerk.exe\""}}},
      {u"\"C:\\Werkzeuge\\start.exe\"", {u"\"C:\\Werkzeuge\\start.exe\"", {}}},
      // Arguments read as the path is.
      {u"'C:\\a b\\c.exe' 'erstes Argument' it's '' \"x y\"",
       {u"C:\\a b\\c.exe", {u"erstes Argument", u"it's", u"", u"\"x", u"y\""}}},
      {u"'C:\\a b\\c.exe' ", {u"C:\\a b\\c.exe", {}}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(host::ToUtf8(c.text));
    const std::optional<BackgroundCommand> read = ReadBackgroundCommand(c.text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(host::ToUtf8(read->path), host::ToUtf8(c.command.path));
    EXPECT_EQ(read->arguments, c.command.arguments);
  }
}

TEST(ReadBackgroundCommandTest, RefusesWhatNamesNoPath) {
  const std::u16string refused[] = {
      u"",
      u"'C:\\Program Files\\Gliederwerk\\Gliederwerk.exe",  // the quote never closed
      u"'C:\\a b\\c.exe' 'Argument",
      u"'C:\\a b\\c.exe'x",  // the closing quote not followed by a blank
      u" C:\\Werkzeuge\\start.exe",
      u"''",
      u"'' Argument",
  };
  for (const std::u16string& text : refused) {
    SCOPED_TRACE(host::ToUtf8(text));
    EXPECT_FALSE(ReadBackgroundCommand(text).has_value());
  }
}

struct QuoteCase {
  std::vector<std::u16string> arguments;
  std::u16string line;
};

TEST(ChildCommandLineTest, QuotesWhatTheRuntimeWouldSplitOrUnescape) {
  const std::u16string path = u"C:\\Program Files\\Gliederwerk\\Gliederwerk.exe";
  const std::u16string program = u"\"" + path + u"\"";
  const QuoteCase cases[] = {
      {{}, program},
      {{u"eins", u"C:\\Ordner\\"}, program + u" eins C:\\Ordner\\"},
      {{u"zwei Wörter"}, program + u" \"zwei Wörter\""},
      {{u""}, program + u" \"\""},
      {{u"sag\"hallo\""}, program + u" \"sag\\\"hallo\\\"\""},
      {{u"C:\\mein Ordner\\"}, program + u" \"C:\\mein Ordner\\\\\""},
      {{u"a\\\\\"b"}, program + u" \"a\\\\\\\\\\\"b\""},
      {{u"tab\there"}, program + u" \"tab\there\""},
  };
  for (const QuoteCase& c : cases) {
    const std::u16string line = ChildCommandLine({path, c.arguments});
    EXPECT_EQ(host::ToUtf8(line), host::ToUtf8(c.line));
  }
}

std::u16string ModulePath() {
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  return std::u16string(host::com::TextView(std::wstring_view(buffer, length)));
}

// A copy of the test program in a folder of its own whose name holds a blank
// and an umlaut, as an administrator may install to; removed at the end.
class StartedCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, temp);
    ASSERT_GT(length, 0u);
    folder_ = std::u16string(host::com::TextView(std::wstring_view(temp, length))) +
              u"Gliederwerk Prüfung " + host::DecimalText(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(host::com::Wide(folder_), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    program_ = folder_ + u"\\Start Probe.exe";
    ASSERT_TRUE(CopyFileW(host::com::Wide(ModulePath()), host::com::Wide(program_), FALSE));
  }

  void TearDown() override {
    for (const std::u16string& file : files_) DeleteFileW(host::com::Wide(file));
    DeleteFileW(host::com::Wide(program_));
    RemoveDirectoryW(host::com::Wide(folder_));
  }

  // A file in the folder, removed at the end.
  std::u16string file(std::u16string_view name) {
    files_.push_back(folder_ + u"\\" + std::u16string(name));
    return files_.back();
  }

  // The arguments that the started copy wrote to `echo_file`, once it ended
  // with 0.
  static std::vector<std::u16string> EchoedArguments(const BackgroundStarter::Started& started,
                                                     const std::u16string& echo_file) {
    EXPECT_EQ(WaitForSingleObject(started.process.get(), 30000), WAIT_OBJECT_0);
    DWORD code = 1;
    EXPECT_TRUE(GetExitCodeProcess(started.process.get(), &code));
    EXPECT_EQ(code, 0u);
    std::ifstream in(host::com::Wide(echo_file), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::u16string> arguments;
    size_t at = 0;
    for (size_t end = bytes.find('\0'); end != std::string::npos; end = bytes.find('\0', at)) {
      arguments.push_back(host::FromUtf8(std::string_view(bytes).substr(at, end - at)));
      at = end + 1;
    }
    return arguments;
  }

  std::u16string folder_;
  std::u16string program_;
  std::vector<std::u16string> files_;
};

TEST_F(StartedCopy, StartsThePathInSimpleQuotesWithExactlyItsArguments) {
  const std::u16string echo_file = file(u"gesehene Argumente.txt");
  const std::u16string command_line = u"'" + program_ + u"' --echo-arguments '" + echo_file +
                                      u"' eins 'zwei Wörter' sag\"hallo\" C:\\Ordner\\ "
                                      u"'C:\\mein Ordner\\' ''";
  BackgroundStarter starter;
  starter.start(command_line);
  ASSERT_EQ(starter.started().size(), 1u);
  const BackgroundStarter::Started& started = starter.started()[0];
  EXPECT_EQ(started.command_line, command_line);
  EXPECT_EQ(started.command.path, program_);
  const std::vector<std::u16string> seen = {program_,        u"--echo-arguments",  echo_file,
                                            u"eins",         u"zwei Wörter",       u"sag\"hallo\"",
                                            u"C:\\Ordner\\", u"C:\\mein Ordner\\", u""};
  EXPECT_EQ(EchoedArguments(started, echo_file), seen);
}

TEST_F(StartedCopy, EachStartHasAProcessIdOfItsOwnAndNotZero) {
  const std::u16string first_file = file(u"erster.txt");
  const std::u16string second_file = file(u"zweiter.txt");
  BackgroundStarter starter;
  const int32_t first =
      starter.start(u"'" + program_ + u"' --echo-arguments '" + first_file + u"'");
  const int32_t second =
      starter.start(u"'" + program_ + u"' --echo-arguments '" + second_file + u"'");
  ASSERT_EQ(starter.started().size(), 2u);
  EXPECT_NE(starter.started()[0].process_id, 0u);
  EXPECT_NE(starter.started()[1].process_id, 0u);
  EXPECT_NE(starter.started()[0].process_id, starter.started()[1].process_id);
  // What ExecuteBackgroundProcessus answers: each start's process id.
  EXPECT_EQ(static_cast<uint32_t>(first), starter.started()[0].process_id);
  EXPECT_EQ(static_cast<uint32_t>(second), starter.started()[1].process_id);
  EXPECT_EQ(EchoedArguments(starter.started()[0], first_file).size(), 3u);
  EXPECT_EQ(EchoedArguments(starter.started()[1], second_file).size(), 3u);
}

// The number with which the system refuses a start, as an HRESULT.
constexpr int32_t SystemError(DWORD code) { return static_cast<int32_t>(HRESULT_FROM_WIN32(code)); }

struct RefusedCase {
  const char* what;
  std::u16string command_line;
  // E_INVALIDARG for a command line refused before any start is tried,
  // otherwise the system's error.
  int32_t number;
};

TEST_F(StartedCopy, RefusesWhatDoesNotNameAProgramAndStartsNothing) {
  const std::u16string text_file = file(u"kein Programm.txt");
  std::ofstream(host::com::Wide(text_file)) << "kein Programm\n";
  // Read to its first blank, the path names nothing; a double quote in it
  // makes it no valid name at all.
  const RefusedCase cases[] = {
      {"the path with its blanks in double quotes", u"\"" + program_ + u"\"",
       SystemError(ERROR_INVALID_NAME)},  // 0x8007007B
      {"the path with its blanks unquoted", program_,
       SystemError(ERROR_FILE_NOT_FOUND)},  // 0x80070002
      {"a file that is no program", u"'" + text_file + u"'",
       SystemError(ERROR_BAD_EXE_FORMAT)},  // 0x800700C1
      {"no such file", u"'" + folder_ + u"\\fehlt.exe'",
       SystemError(ERROR_FILE_NOT_FOUND)},  // 0x80070002
      {"no such folder", u"'" + folder_ + u"\\fehlt\\Gliederwerk.exe'",
       SystemError(ERROR_PATH_NOT_FOUND)},  // 0x80070003
      {"the simple quote not closed", u"'" + program_, host::hresult::kInvalidArg},
      {"nothing", u"", host::hresult::kInvalidArg},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    BackgroundStarter starter;
    std::optional<host::Error> refused;
    try {
      starter.start(c.command_line);
    } catch (const host::Error& error) {
      refused = error;
    }
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(static_cast<uint32_t>(refused->number()), static_cast<uint32_t>(c.number))
        << std::hex << "0x" << static_cast<uint32_t>(refused->number()) << " for 0x"
        << static_cast<uint32_t>(c.number);
    EXPECT_NE(refused->description().find(host::member::kExecuteBackgroundProcessus),
              std::u16string::npos);
    EXPECT_TRUE(starter.started().empty());
  }
}

}  // namespace
}  // namespace fake_catia

int wmain(int argc, wchar_t** argv) {
  if (argc >= 3 && std::wstring_view(argv[1]) == fake_catia::kEchoArguments)
    return fake_catia::EchoArguments(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
