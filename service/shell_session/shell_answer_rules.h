#pragma once
// What a device's answer to one text sent means: whether a login step ended at a prompt, whether
// the prompt came back in answer to a line break (the listing before it is then whole), whether
// the prompt stood after the listing when the device closed, and whether a whole listing is
// nothing but the device's error answer or its prompt. Lines are judged as the device's screen
// shows them (ShownLine).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/shell_session/shell_output_lines.h"
#include "service/shell_session/shell_prompt_watch.h"

namespace mirvale {

// A line by which a device refuses a login or a privileged step: an error line ("% Access
// denied") or one beginning with refusal words ("Access denied", "Invalid password", "Bad
// secrets", "Authentication failed", ...). shown: a line as ShownLine gives it.
bool IsRefusalLine(std::string_view shown);

// A login step (the last login text, or the privileged command's last text) succeeded only when
// its answer ends at a prompt on a live connection (a line that is no login question, banner or
// refusal, whatever its last character); a privileged step also only when no refusal
// line (IsRefusalLine) stands before that prompt; informational lines may. sent: the text sent,
// whose echo is no words of the device (and never shown, being perhaps a secret). The reason it
// failed, for the event log, or empty when it succeeded: the device's refusal or other words,
// shortened (they are never kept as output), or what came instead of a prompt.
std::string LoginStepRefusal(const OutputLines::Answer& answer, std::string_view sent, bool alive, bool privileged);

// The shown lines of an answer, lines the screen shows nothing of aside.
size_t ShownLineCount(const OutputLines::Answer& answer);

// The answer to a line break sent where `prompt` (a shown line) stood ends at a prompt of the
// same shape, on a line of its own (the line the device stood on shows nothing more than before,
// or that prompt again): the shown lines the device wrote between the prompt before it (or the
// line break) and that prompt, which belong to the prompt (a partial-line mark, an information
// line, a two-line prompt's first line). None when the answer does not end so.
std::optional<std::vector<std::string>> WrittenBeforeThePrompt(const OutputLines::Answer& answer,
                                                               std::string_view prompt);

// The shown lines standing right before the last line of the collected ones, as many as
// `written` holds, match it line by line, digits aside: the device wrote them before that prompt
// too.
bool WrittenBeforeTheLastLine(const std::vector<std::string>& collected, const std::vector<std::string>& written);

// Drops the device's prompts (of the shape of `prompt`, a shown line) from the end of the
// collected lines, and with each what the device writes before its prompts (`written`), lines
// the screen shows nothing of among them.
void DropFinalPrompts(std::vector<std::string>& collected, std::string_view prompt,
                      const std::vector<std::string>& written);

// The answer to a key sent where `standing` (a shown line) stood brought the listing on: it
// finished a line, and the device wrote on at that line, and not to a prompt, or it showed more
// lines than a prompt and what the device writes before it take, or it stopped at a pager prompt
// again (`atPager`). An answer that shows no more than that, whatever it holds (an echo, a
// redrawn prompt or right prompt, a clock on the cursor's line), is none.
bool ListingWentOn(const OutputLines::Answer& answer, std::string_view standing, bool atPager);

// The collected lines of a backup command are its echo and one error line of the device
// ("% Invalid input detected at '^' marker.", with or without the marker line above it): the
// command was refused, and nothing of a configuration came.
bool IsErrorAnswerOnly(const std::vector<std::string>& lines);

// A line in which a device says, in its own words, that what it was sent failed: an error line
// (IsDeviceErrorLine), one that begins (or, after a "name: " part, goes on) with "Can't",
// "Cannot" or "Invalid ", ends with "failed", or holds "No such file or directory", "Unknown
// command", "Permission denied" or "syntax error" (case aside). shown: a line as ShownLine gives
// it, never the echo of what was sent.
bool IsDeviceFailureLine(std::string_view shown);

// The first line of the answer to sent (a restored line, a mode change, a save) in which the
// device says it failed, as shown; the line that only echoes sent (alone, after the prompt, or
// the part of a long one that a narrow screen shows there) never counts but by an error line's
// own start. nullopt when none does.
std::optional<std::string> FailureInAnswer(const std::vector<std::string>& answer, std::string_view sent);

// The collected lines of a backup command, its final prompt gone, hold nothing but the echoes of
// the script's lines and the device's prompts: no configuration came.
bool IsEmptyListing(const std::vector<std::string>& lines, const std::vector<std::string>& pieces,
                    const PromptWatch& prompt);

// A listing read to the prompt that came back may hold, at its end, what the device wrote once it
// stood at its prompt after the listing: the prompt followed by a message (a program's log line,
// written where the cursor stood), or the prompt alone with console lines after it. The index of
// the first line, among the last few, that shows the device's prompt alone or followed by words
// that are no echo of the script's lines; lines.size() when there is none. The command's echo on
// the first line is the listing's.
size_t PromptAfterTheListing(const std::vector<std::string>& lines, const std::vector<std::string>& pieces,
                             const PromptWatch& prompt);

// The connection ended after the listing of a script that sent a line after the backup command
// (the "exit" of "show running-config\rexit"): the index of the line where the device's prompt
// stood, followed by the echo of the script's last line or alone at the very end, among the last
// few lines (what the device said while closing may follow); lines.size() when there is none.
size_t PromptBeforeClose(const std::vector<std::string>& lines, std::string_view lastPiece, const PromptWatch& prompt);

}  // namespace mirvale
