#include "service/shell_session/shell_answer_rules.h"

#include <gtest/gtest.h>

namespace mirvale {
namespace {

using Lines = std::vector<std::string>;

// The answer to a text sent where the output of `before` stood.
OutputLines::Answer AnswerAfter(std::string_view before, std::string_view answer, Lines* collected = nullptr) {
  OutputLines output;
  output.Append(before);
  if (collected) *collected = output.Fresh();
  output.NextAnswer();
  output.Append(answer);
  return output.SinceSend();
}

// What a device writes before each prompt (an information line here) is the prompt's: the end is
// where it stood before the prompt the line break answered too, and neither is stored.
TEST(ShellAnswerRules, LinesWrittenBeforeEachPromptBelongToIt) {
  Lines collected;
  const auto answer =
      AnswerAfter("show run\r\n!\r\nend\r\nInfo: 3 open\r\nRouter#", "\r\nInfo: 4 open\r\nRouter#", &collected);
  const auto written = WrittenBeforeThePrompt(answer, "Router#");
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, Lines{"Info: 4 open"});
  EXPECT_TRUE(WrittenBeforeTheLastLine(collected, *written));
  DropFinalPrompts(collected, "Router#", *written);
  EXPECT_EQ(collected, (Lines{"show run", "!", "end"}));
  // Keys typed ahead: only what stands before the last prompt.
  EXPECT_EQ(WrittenBeforeThePrompt(AnswerAfter("Router#", "\r\nRouter#\r\nnote\r\nRouter#"), "Router#"), Lines{"note"});
  // More lines than a prompt takes are listing; so is an answer that ends elsewhere.
  EXPECT_FALSE(WrittenBeforeThePrompt(AnswerAfter("Router#", "\r\n1\r\n2\r\n3\r\n4\r\n5\r\nRouter#"), "Router#"));
  EXPECT_FALSE(WrittenBeforeThePrompt(AnswerAfter("Router#", "\r\nRouter#\r\nend"), "Router#"));
  EXPECT_FALSE(WrittenBeforeThePrompt(AnswerAfter("Router#", "show clock\r\nRouter#"), "Router#"));
}

// Only an answer that brings the listing on restarts the bounds on the end.
TEST(ShellAnswerRules, ListingWentOnOnlyWithMoreListing) {
  EXPECT_TRUE(ListingWentOn(AnswerAfter("Router#", "show clock\r\nRouter#"), "Router#", false));
  EXPECT_FALSE(ListingWentOn(AnswerAfter("Rout", "er#"), "Rout", false));
  EXPECT_FALSE(ListingWentOn(AnswerAfter("Router#", "\r\nnote a\r\nRout"), "Router#", false));
  EXPECT_TRUE(ListingWentOn(AnswerAfter("Router#", "\r\n1\r\n2\r\n3\r\n4\r\n5\r\nRouter#"), "Router#", false));
  EXPECT_TRUE(ListingWentOn(AnswerAfter(" --More-- ", "\r          \r!\r\n --More-- "), "--More--", true));
  EXPECT_FALSE(ListingWentOn(AnswerAfter("", " \r\x1b[12C"), "", false));
}

// What the device wrote at its prompt once the listing ended is not the listing's: a log line
// after the prompt, console lines after it; the echoes of the script are.
TEST(ShellAnswerRules, WhatStandsAtThePromptAfterTheListingIsNotTheListing) {
  PromptWatch prompt;
  prompt.Learn("vm# ");
  const Lines script = {"terminal length 0", "show run"};
  const Lines logLine = {"vm# terminal length 0", "vm# show run", "!", "end", "vm# 2026/12/13 STARVATION: task ran"};
  EXPECT_EQ(PromptAfterTheListing(logLine, script, prompt), 4u);
  const Lines console = {"vm# show run", "!", "end", "vm#", "%SYS-5-CONFIG_I: Configured"};
  EXPECT_EQ(PromptAfterTheListing(console, script, prompt), 3u);
  const Lines whole = {"vm# terminal length 0", "vm# show run", "!", "hostname vm", "end"};
  EXPECT_EQ(PromptAfterTheListing(whole, script, prompt), whole.size());
  // A one-character prompt starts listing lines too.
  PromptWatch dollar;
  dollar.Learn("$ ");
  EXPECT_EQ(PromptAfterTheListing({"$ cat f", "a", "$ echo b"}, {"cat f"}, dollar), 3u);
}

// What a device answers to a restored line, a mode change or a save: its own words of failure
// fail it, wherever they stand after the echo; the echo alone, or words that report it done,
// do not.
TEST(ShellAnswerRules, ADevicesWordsOfFailureFailWhatWasSent) {
  struct Row {
    Lines answer;
    std::string sent;
    std::optional<std::string> failure;
  };
  const Row rows[] = {
      {{"router# write memory", "Building Configuration...", "Can't open configuration file /etc/frr/bgpd.conf.IVMsRY.",
        "router# "},
       "write memory",
       "Can't open configuration file /etc/frr/bgpd.conf.IVMsRY."},
      {{"> cd /nonexistent", "/nonexistent: No such file or directory.", "> "},
       "cd /nonexistent",
       "/nonexistent: No such file or directory."},
      {{"bird> configure check \"/x.conf\"", "8002 /x.conf: No such file or directory"},
       "configure check \"/x.conf\"",
       "8002 /x.conf: No such file or directory"},
      {{"$ cd /x", "sh: 1: cd: can't cd to /x", "$ "}, "cd /x", "sh: 1: cd: can't cd to /x"},
      {{"R(config)# x", "Cannot apply the change", "R(config)# "}, "x", "Cannot apply the change"},
      {{"R(config)# x", "Commit failed.", "R(config)# "}, "x", "Commit failed."},
      {{"R(config)# x", "Unknown command 'x'"}, "x", "Unknown command 'x'"},
      {{"R(config)# x", "Invalid value for x"}, "x", "Invalid value for x"},
      {{"$ cat /etc/shadow", "cat: /etc/shadow: Permission denied"},
       "cat /etc/shadow",
       "cat: /etc/shadow: Permission denied"},
      {{"> set x", "syntax error, unexpected end of line"}, "set x", "syntax error, unexpected end of line"},
      {{"R(config)# bogus", "% Invalid input detected at '^' marker."},
       "bogus",
       "% Invalid input detected at '^' marker."},
      {{"Error: no such interface"}, "interface x", "Error: no such interface"},
      // The echo alone, also of words that would be a failure's, and words that report it done.
      {{"R(config-if)# description Invalid link failed", "R(config-if)# "},
       "description Invalid link failed",
       std::nullopt},
      {{"description cannot fail"}, "description cannot fail", std::nullopt},
      {{"R(config-if)# description Permission denied to gue", "sts on this port", "R(config-if)# "},
       "description Permission denied to guests on this port",
       std::nullopt},
      {{"R(config-if)#$ription uplink to the core whose last test failed"},
       "description uplink to the core whose last test failed",
       std::nullopt},
      {{"R# write memory", "Can't write memory"}, "write memory", "Can't write memory"},
      {{"R# write memory", "Building configuration...", "[OK]", "R# "}, "write memory", std::nullopt},
      {{"R# copy run start", "Configuration saved to startup", "R# "}, "copy run start", std::nullopt},
      {{"%SYS-5-CONFIG_I: Configured from console", "R# "}, "end", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(FailureInAnswer(row.answer, row.sent), row.failure) << row.sent;
}

}  // namespace
}  // namespace mirvale
