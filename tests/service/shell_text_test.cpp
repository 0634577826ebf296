#include <gtest/gtest.h>

#include "service/shell_session/shell_login_questions.h"
#include "service/shell_session/shell_output_lines.h"
#include "service/shell_session/shell_prompt_watch.h"
#include "service/shell_session/shell_session_text.h"

namespace mirvale {
namespace {

using Lines = std::vector<std::string>;
using namespace std::string_view_literals;

// The lines are the rows as the screen finishes them, however the output is split: what the
// device erased or wrote over before the line feed is no line, and the cursor's row comes last.
TEST(ShellOutputLines, AreTheRowsTheScreenFinished) {
  const struct {
    std::vector<std::string_view> chunks;
    Lines lines;
  } cases[] = {
      {{"abc\r\nde", "f\r\n"}, {"abc", "def", ""}},
      {{"one   \r\n\r\n\r\n  two\t\r\nRouter#"}, {"one", "  two\t", "Router#"}},
      {{"\b\b\b   \b\b\b ip address\r\n"}, {" ip address", ""}},
      {{"one\r\0\ntwo\0\r\0\n\0"sv}, {"one", "two", ""}},
      // A pager prompt erased by backspaces, by a return and blanks, by ESC[K or by ESC[2K.
      {{"!\r\n --More-- \0"sv, "\b\b\b\b\b\b\b\b\b\b          \b\b\b\b\b\b\b\b\b\b!\r\n"}, {"!", "!", ""}},
      {{"kept\r\n --More--\r          \rnext\r\nPress any key\r\x1b[", "Kthird\r\nover\rwritten\r\n"},
       {"kept", "next", "third", "written", ""}},
      {{"-- [Q quit|D dump|down]\x1b[2K interface Gi0/1\r\n"}, {" interface Gi0/1", ""}},
      // A prompt drawn on the bottom row by cursor positioning; positioning split anywhere.
      {{"\x1b[24;1H\x1b[2K\x1b[2", "4;1H\x1b[?25h\x1b[24;1Hrouter>\x1b[24;1H\x1b[24;9H\x1b[24;1H\x1b[?25h\x1b[24;9H"},
       {"router>"}},
      // Cursor moves apply: right over blanks, to a column, back and erase; a wide character
      // takes two columns.
      {{"\x1b[1Cdescription\r\ncol \x1b[10G umn\r\nR1x\x1b[1D \r\n\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\xe6\x96\x87\x1b[2D\x1b[K"},
       {" description", "col       umn", "R1", "\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad"}},
      // A progress line redrawn in place, by a return and by cursor-up, is one line.
      {{"Building configuration...\r\x1b[Kversion 15.2\r\n10%\r\n\x1b[A50%\r\n\x1b[A100%\r\nend\r\n"},
       {"version 15.2", "100%", "end", ""}},
      // The 8-bit CSI only where it continues no UTF-8 character.
      {{"a\x9b" "2K" "b\r\nd \xc4\x9b" "1H"}, {"b", "d \xc4\x9b" "1H"}},
  };
  for (const auto& c : cases) {
    OutputLines output;
    for (std::string_view chunk : c.chunks) output.Append(chunk);
    EXPECT_EQ(output.Fresh(), c.lines) << ::testing::PrintToString(c.chunks);
  }
}

// What arrives after a text was sent continues the line the output stood on: a read that ended
// early on it loses nothing. The fresh lines are those since the send, as the device's answer.
TEST(ShellOutputLines, AnswersContinueTheStandingLine) {
  OutputLines output;
  output.Append("end\r\nRouter#");
  Lines collected = output.Fresh();
  output.NextAnswer();
  EXPECT_EQ(output.StandingFresh(), "");
  output.Append("show clock\r\n --More-- ");
  EXPECT_EQ(output.Fresh(), (Lines{"show clock", " --More-- "}));
  AddAnswer(collected, output.SinceSend());
  output.NextAnswer();
  output.Append("\r          \rnext\r\nRouter#");
  AddAnswer(collected, output.SinceSend());
  output.NextAnswer();
  output.Append(" ");
  EXPECT_EQ(output.Standing(), "Router# ");
  AddAnswer(collected, output.SinceSend());
  EXPECT_EQ(collected, (Lines{"end", "Router#show clock", "next", "Router# "}));

  // A row the device draws anew (a progress line, a two-line prompt) is given again.
  output.NextAnswer();
  output.Append("\r\n50%\r\n");
  AddAnswer(collected, output.SinceSend());
  output.NextAnswer();
  output.Append("\x1b[A100%\r\nx");
  AddAnswer(collected, output.SinceSend());
  EXPECT_EQ(collected, (Lines{"end", "Router#show clock", "next", "Router#", "100%", "x"}));
}

// A shell that redraws its line goes back to the row's start and moves the cursor right along
// it: the row goes on, with its prompt, the command's echo and the answer's first part.
TEST(ShellOutputLines, AReturnThenACursorMoveRightKeepsTheRow) {
  OutputLines output;
  output.Append("\x1b[32mop\x1b(B\x1b[m@vm ~> \x1b[K\r\x1b[");
  Lines collected = output.Fresh();
  output.NextAnswer();
  output.Append("9Ccat \r\x1b[13Cf.txt\r\x1b[18C\x1b[30m\r\nline\r\nop@vm ~> \r\x1b[3G");
  AddAnswer(collected, output.SinceSend());
  EXPECT_EQ(collected, (Lines{"op@vm ~> cat f.txt", "line", "op@vm ~> "}));
  EXPECT_EQ(CleanShellLine("12345\r\x1b[2Cx"), "12x45");
}

TEST(ShellScript, PiecesSplitAtTheTwoCharacterSeparator) {
  EXPECT_EQ(ScriptPieces("show run\\r"), (Lines{"show run"}));
  EXPECT_EQ(ScriptPieces("terminal length 0\\r show run "), (Lines{"terminal length 0", "show run"}));
  EXPECT_EQ(ScriptPieces("a\\r\\rb"), (Lines{"a", "", "b"}));
  EXPECT_EQ(ScriptPieces(""), Lines{});
  // A real carriage return is no separator.
  EXPECT_EQ(ScriptPieces("a\rb"), (Lines{"a\rb"}));
}

TEST(ShellScript, ControlNotationBecomesControlCharacters) {
  EXPECT_EQ(ScriptPieces("CNTL/z"), (Lines{"\x1a"}));
  EXPECT_EQ(ScriptPieces("CNTL/Z"), (Lines{"\x1a"}));
  EXPECT_EQ(ScriptPieces("CNTL/a x"), (Lines{"\x01 x"}));
  EXPECT_EQ(ScriptPieces("CNTL/5"), (Lines{"5"}));
  EXPECT_EQ(ScriptPieces("end CNTL/"), (Lines{"end CNTL/"}));
}

TEST(ShellStoredLine, BackspacesAndTrailingBlanks) {
  EXPECT_EQ(CleanShellLine("abc\bd"), "abd");
  EXPECT_EQ(CleanShellLine("\b\bx"), "x");
  EXPECT_EQ(CleanShellLine("    "), "");
  EXPECT_EQ(CleanShellLine("  keep leading  \t"), "  keep leading");
}

// The stored form is what the screen shows: whole control sequences go (titles, colours, an
// erase), text that only looks like one stays, tabs stay where the screen shows their reach
// blank, a UTF-8 character is one column, and a line wraps at the width.
TEST(ShellStoredLine, AsTheScreenShowsIt) {
  EXPECT_EQ(CleanShellLine("\x1b]0;router\x07"), "");
  EXPECT_EQ(CleanShellLine("\x1b[0m"), "");
  EXPECT_EQ(CleanShellLine("\x1b[1mbold\x1b[0m "), "bold");
  EXPECT_EQ(CleanShellLine("Press [K]eep or [3D]elete [2J] \x07\0x"sv), "Press [K]eep or [3D]elete [2J] x");
  EXPECT_EQ(CleanShellLine(" ip\taddress\t10.0.0.1\x1b[m"), " ip\taddress\t10.0.0.1");
  EXPECT_EQ(CleanShellLine(std::string(79, 'x') + "\ty"), std::string(79, 'x') + "\ty");
  EXPECT_EQ(CleanShellLine("\tabc\x1b[8Dxy"), "   xy");
  EXPECT_EQ(CleanShellLine("gr\xc3\xbc\xc3\x9f"
                           "e\x1b[2Dxx"),
            "gr\xc3\xbcxx");
  EXPECT_EQ(CleanShellLine("\xc4\x9bx\x9b"
                           "Dy abc\x9b"
                           "2Dz"),
            "\xc4\x9by azc");
  EXPECT_EQ(CleanShellLine("old\x1b[3D\x1b[Jrouter#"), "router#");
  const std::string wrapped = std::string(85, 'x') + "\x1b[2Kend\x1b[9D!";
  EXPECT_EQ(CleanShellLine(wrapped), std::string(80, 'x') + "!");
  EXPECT_EQ(CleanShellLine(wrapped, 100), "!");
}

// A read may end early only where the device evidently waits: anything else, a line in
// transfer above all, waits out the time-out.
TEST(ShellPromptWatch, PagerPromptsAreAClosedList) {
  for (const char* pager : {"--More--", "-- More --", "<--- More --->", "---(more)---", "---(more 45%)---", "-MORE-"})
    EXPECT_TRUE(IsPagerPrompt(pager)) << pager;
  for (const char* line : {"! more details in ticket 42", "more", "--More-- or quit", "---(more 1234%)---",
                           "-- less --", "--", "description --more--"})
    EXPECT_FALSE(IsPagerPrompt(line)) << line;
}

TEST(ShellPromptWatch, LoginQuestionsThenTheLearnedPromptAndItsModesAndPagers) {
  PromptWatch watch;
  EXPECT_TRUE(watch.Waits("Username: ", "Username: "));
  EXPECT_TRUE(watch.Waits("Router>", "Router>"));
  EXPECT_FALSE(watch.Waits("Username: ", ""));  // the question came before the text was sent
  EXPECT_FALSE(watch.Waits("Last login: today", "Last login: today"));
  // Before a prompt is learned only a question in login words is surely where the device waits.
  EXPECT_TRUE(watch.WaitsSurely("Username: ", "Username: "));
  EXPECT_TRUE(watch.WaitsSurely(" --More-- ", " --More-- "));
  EXPECT_FALSE(watch.WaitsSurely("Router>", "Router>"));
  EXPECT_FALSE(watch.WaitsSurely("Last login:", "Last login:"));
  // The user mode's prompt, once the login's questions were answered, makes the privileged one sure.
  watch.LearnLoginPrompt("Router>");
  EXPECT_TRUE(watch.WaitsSurely("Router#", "Router#"));
  EXPECT_FALSE(watch.WaitsSurely("Router>enable", "enable"));
  EXPECT_FALSE(watch.WaitsSurely("Switch#", "Switch#"));

  watch.Learn("Router#  ");
  EXPECT_FALSE(watch.Waits("Password: ", "Password: "));
  EXPECT_TRUE(watch.Waits("Router#", "Router#"));
  EXPECT_TRUE(watch.Waits("Router# ", " "));  // the echo of a space typed at the prompt
  EXPECT_TRUE(watch.Waits("Router(config-if)#", "Router(config-if)#"));
  EXPECT_TRUE(watch.WaitsSurely("Router(config-if)#", "Router(config-if)#"));
  EXPECT_FALSE(watch.WaitsSurely("Username:", "Username:"));
  EXPECT_TRUE(watch.Waits("Router>", "Router>"));
  EXPECT_FALSE(watch.Waits("Router2#", "Router2#"));
  EXPECT_FALSE(watch.Waits("Router#show run", "show run"));
  EXPECT_FALSE(watch.Waits("Router(a)(b)#", "Router(a)(b)#"));
  EXPECT_FALSE(watch.Waits(" ip address 10.0.0", " ip address 10.0.0"));

  EXPECT_TRUE(watch.Waits(" --More-- ", " --More-- "));
  EXPECT_TRUE(watch.Waits("---(more 45%)---", "---(more 45%)---"));
  EXPECT_FALSE(watch.Waits("! more", "! more"));
  EXPECT_FALSE(watch.Waits("xRouter#", "xRouter#"));
  EXPECT_FALSE(watch.Waits("Password: Router#", "Password: Router#"));
  EXPECT_FALSE(watch.Waits(" --More--  ", " "));  // the echo of the key that answered it
  EXPECT_FALSE(watch.Waits(" --More-- \b\b\b\b\b\b\b\b\b\b", "\b\b\b\b\b\b\b\b\b\b"));
  EXPECT_FALSE(watch.Waits(" description more uplinks", " description more uplinks"));
}

// Text on a line that the device went back over or cleared, and what shows there after.
TEST(ShellPromptWatch, LearnedPagerPrompt) {
  PromptWatch watch;
  watch.Learn("Router#");
  EXPECT_FALSE(watch.Waits("Press any key", "Press any key"));
  watch.LearnPager("Press any key");
  EXPECT_TRUE(watch.Waits("Press any key", "Press any key"));
  EXPECT_FALSE(watch.Waits("Press any key", ""));
  EXPECT_TRUE(watch.AtPager("Press any key"));
  watch.LearnPager("Router#");
  EXPECT_FALSE(watch.AtPager("Router#"));
}

TEST(ShellPromptWatch, PromptWithoutMarkIsRecognisedOnlyAsItStands) {
  PromptWatch watch;
  watch.Learn("switch");
  EXPECT_TRUE(watch.Waits("switch", "switch"));
  EXPECT_FALSE(watch.Waits("switch(config)", "switch(config)"));
  watch.Learn("$ ");
  EXPECT_TRUE(watch.Waits("$ ", "$ "));
  EXPECT_FALSE(watch.Waits("$ ls", "ls"));
  watch.Learn("");
  EXPECT_FALSE(watch.Waits("", ""));
}

// Lines are judged as the device's screen shows them: colours, cursor display, bracketed-paste
// marks, titles and cursor moves make no prompt into words; a clock or a counter in the prompt
// leaves it the device's prompt, also when it is long.
TEST(ShellPromptWatch, PromptsAsTheScreenShowsThem) {
  EXPECT_EQ(ShownLine("\x1b[1;32mrouter>\x1b[0m"), "router>");
  EXPECT_EQ(ShownLine("router> \x1b[?25h"), "router>");
  EXPECT_EQ(ShownLine("\x1b[?2004hadmin@host:~$ "), "admin@host:~$");
  EXPECT_EQ(ShownLine("\x1b]0;admin@host\x07\x1b(B\x1b=router#"), "router#");
  EXPECT_EQ(ShownLine("old text\x1b[2Krouter#\x1b[K"), "router#");
  EXPECT_EQ(ShownLine("abc\x1b[2Dx\x1b[5C!"), "axc    !");

  PromptWatch watch;
  EXPECT_TRUE(watch.Waits("\x1b[1;32mrouter>\x1b[0m", "\x1b[1;32mrouter>\x1b[0m"));
  const std::string longPrompt = "core-" + std::string(294, 'x') + "#";
  EXPECT_TRUE(watch.Waits(longPrompt, longPrompt));
  watch.Learn("[12:00:00] admin@router:~$ ");
  EXPECT_TRUE(watch.Waits("\x1b[?2004h[12:00:07] admin@router:~$ ", "\x1b[?2004h[12:00:07] admin@router:~$ "));
  EXPECT_FALSE(watch.Waits("[12:00:07] other@router:~$ ", "[12:00:07] other@router:~$ "));
  watch.Learn("[9]router# ");
  EXPECT_TRUE(watch.Waits("[10]router# ", "[10]router# "));
}

TEST(ShellPromptWatch, FilePagerPromptsAndTheEndThatWaitsForQuit) {
  for (const char* pager : {":", "--More--(45%)"}) EXPECT_TRUE(IsPagerPrompt(pager)) << pager;
  for (const char* line : {"::", "interface (45%)", "--More--(4500%)", "--More--(%)"})
    EXPECT_FALSE(IsPagerPrompt(line)) << line;
  for (const char* end : {"(END)", "lines 4000-4022/4022 (END)"}) EXPECT_TRUE(IsPagerAtItsEnd(end)) << end;
  for (const char* line : {"end", "(END) of the banner", "(end)"}) EXPECT_FALSE(IsPagerAtItsEnd(line)) << line;
}

// A question is judged by its own last words, whole, in the languages logins are set up in: a
// host name holding "pass", "press" or "hit" asks nothing, a prompt of any mark is no question.
TEST(ShellLoginQuestions, ASecretGoesOnlyWhereItIsAskedFor) {
  const std::vector<std::pair<LoginQuestion, std::vector<const char*>>> rows = {
      {LoginQuestion::Secret,
       {"Password:", "Enter PASSCODE:", "admin@host's password:", "Password for admin:", "[sudo] password for admin@host:",
        "Secret?", "PassWord:", "password :", "Password", "PIN:", "Contraseña:", "CONTRASEÑA:", "Wachtwoord:", "Senha:",
        "Пароль:", "Passwort:", "Kennwort:", "Mot de passe :", "Hasło:", "Lösenord:"}},
      {LoginQuestion::Name,
       {"Username:", "login:", "User Name:", "compass login:", "FGT-bypass login:", "passau-gw login:",
        "wordpress-datacenter login:", "hitachi-keystone login:", "Benutzername:", "Nom d'utilisateur :", "Логин:"}},
      {LoginQuestion::Key,
       {"Press any key to continue", "Press RETURN to get started.", "Hit Enter", "Press <Enter> to continue:"}},
      {LoginQuestion::Question, {"Account:", "Identification?"}},
      {LoginQuestion::None,
       {"", "?", ":", "Router>", "compass-sw1>", "bypass-rtr>", "Passport-8610:5#", "pin-router>", "[router]",
        "router> (enable)", "Console> (enable)", "Rou", "Last login: Sun Dec 13 16:00:01 2026 from 10.0.0.1",
        "Login incorrect", "press-key-sw>"}},
  };
  for (const auto& [asked, lines] : rows)
    for (const char* line : lines) EXPECT_EQ(AskedFor(line), asked) << line;
}

TEST(ShellLoginQuestions, OnlyAQuestionInLoginWordsIsAnsweredWithoutAPause) {
  for (const char* known : {"Username:", "router login:", "User Name:", "Password:", "admin@host's password:",
                            "Enter PASSCODE:", "Contraseña:", "Пароль:", "compass login:"})
    EXPECT_TRUE(IsKnownLoginQuestion(known)) << known;
  for (const char* other : {"Last login:", "Last password change:", "Authorized users only:", "Router>",
                            "Password for the device named core-router-7 in rack 12:", "Password",
                            "compass-sw1:", "Account:"})
    EXPECT_FALSE(IsKnownLoginQuestion(other)) << other;
}

}  // namespace
}  // namespace mirvale
