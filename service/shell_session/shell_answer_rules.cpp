#include "service/shell_session/shell_answer_rules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "service/shell_session/shell_login_questions.h"
#include "service/shell_session/shell_session_text.h"

namespace mirvale {
namespace {

constexpr size_t kShownLength = 80;
// What a device writes before each prompt is short: a mark, an information line, a prompt's first
// lines. More lines before the prompt are listing.
constexpr size_t kLinesBeforeAPrompt = 4;
// What a device may say while it closes after the prompt and the echo ("logout").
constexpr size_t kLinesAfterTheLastPrompt = 3;
constexpr std::array<std::string_view, 10> kRefusalStarts = {
    "access denied",     "invalid password",   "bad secret", "bad password",   "authentication failed",
    "permission denied", "password incorrect", "incorrect",  "wrong password", "error"};

std::string Shortened(const std::string& shown) {
  return shown.size() > kShownLength ? shown.substr(0, kShownLength) + "..." : shown;
}

// The shown line is the device's prompt followed by the echo of `piece`, or the prompt alone
// when `piece` is empty.
bool IsPromptWith(const std::string& shown, std::string_view piece, const PromptWatch& prompt) {
  if (!shown.ends_with(piece)) return false;
  return prompt.IsDevicePrompt(Trim(std::string_view(shown).substr(0, shown.size() - piece.size())));
}

}  // namespace

bool IsRefusalLine(std::string_view shown) {
  if (IsDeviceErrorLine(shown)) return true;
  const std::string lower = LowerCase(shown.substr(0, 64));
  return std::any_of(kRefusalStarts.begin(), kRefusalStarts.end(),
                     [&](std::string_view start) { return lower.starts_with(start); });
}

std::string LoginStepRefusal(const OutputLines::Answer& answer, std::string_view sent, bool alive, bool privileged) {
  const std::vector<std::string>& lines = answer.lines;
  // lines[0] continues the line of the question: the echo of what was sent, nothing (a password),
  // the device's words on that line, or already the prompt.
  const std::string standing = lines.empty() ? std::string() : ShownLine(lines.back());
  std::string words;
  std::string refusal;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string shown = ShownLine(lines[i]);
    // The echo, which for a password would show the secret.
    if (shown.empty() || (i == 0 && !sent.empty() && shown.find(sent) != std::string::npos)) continue;
    if (words.empty()) words = shown;
    if (refusal.empty() && IsRefusalLine(shown)) refusal = shown;
  }
  // The device stands at its prompt, whatever its last character ("[router]", "Console> (enable)"),
  // when the line is neither a login question nor a banner, nor the refusal itself.
  const bool atPrompt = alive && !standing.empty() && AskedFor(standing) == LoginQuestion::None &&
                        !(IsRefusalLine(standing) && !LooksLikePrompt(standing));
  if (atPrompt && !(privileged && !refusal.empty())) return {};
  std::string reason = !refusal.empty() ? refusal : !words.empty() ? words : atPrompt ? std::string() : standing;
  if (reason == sent) reason.clear();
  if (alive) return reason.empty() ? "no prompt came" : Shortened(reason);
  return reason.empty() ? "the connection ended" : Shortened(reason) + " (the connection ended)";
}

size_t ShownLineCount(const OutputLines::Answer& answer) {
  return static_cast<size_t>(std::count_if(answer.lines.begin(), answer.lines.end(),
                                           [](const std::string& line) { return !ShownLine(line).empty(); }));
}

std::optional<std::vector<std::string>> WrittenBeforeThePrompt(const OutputLines::Answer& answer,
                                                               std::string_view prompt) {
  if (prompt.empty() || answer.lines.empty() || answer.dropsStanding) return std::nullopt;
  const std::string shape = PromptShape(prompt);
  const std::string same = ShownLine(answer.lines.front());
  // The echo of the line break leaves the prompt's line as it was; a device that echoes nothing
  // shows its prompt again there.
  if (!same.empty() && PromptShape(same) != shape) return std::nullopt;
  bool atPrompt = !same.empty();
  std::vector<std::string> written;  // before the last prompt
  std::vector<std::string> since;    // since the last prompt
  for (size_t i = 1; i < answer.lines.size(); ++i) {
    std::string shown = ShownLine(answer.lines[i]);
    if (shown.empty()) continue;
    atPrompt = PromptShape(shown) == shape;
    if (atPrompt)
      written = std::exchange(since, {});
    else
      since.push_back(std::move(shown));
  }
  if (!atPrompt || written.size() > kLinesBeforeAPrompt) return std::nullopt;
  return written;
}

namespace {

// Where the shown lines before `end` begin that match `written` line by line, digits aside.
std::optional<size_t> StartOfWritten(const std::vector<std::string>& collected, size_t end,
                                     const std::vector<std::string>& written) {
  size_t at = end;
  for (auto line = written.rbegin(); line != written.rend(); ++line) {
    std::string shown;
    while (at > 0 && (shown = ShownLine(collected[at - 1])).empty()) --at;
    if (at == 0 || PromptShape(shown) != PromptShape(*line)) return std::nullopt;
    --at;
  }
  return at;
}

}  // namespace

bool WrittenBeforeTheLastLine(const std::vector<std::string>& collected, const std::vector<std::string>& written) {
  return !collected.empty() && StartOfWritten(collected, collected.size() - 1, written).has_value();
}

void DropFinalPrompts(std::vector<std::string>& collected, std::string_view prompt,
                      const std::vector<std::string>& written) {
  const std::string shape = PromptShape(prompt);
  for (;;) {
    bool dropped = false;
    while (!collected.empty() && PromptShape(ShownLine(collected.back())) == shape) {
      collected.pop_back();
      dropped = true;
    }
    if (!dropped || written.empty()) return;
    const std::optional<size_t> start = StartOfWritten(collected, collected.size(), written);
    if (!start) return;
    collected.resize(*start);
  }
}

bool ListingWentOn(const OutputLines::Answer& answer, std::string_view standing, bool atPager) {
  // Only lines the screen finished bring the listing on: an echo, a prompt or a right prompt
  // drawn again, a clock, all on the line the cursor stands on, never do.
  if (answer.lines.size() < 2) return false;
  const std::string same = ShownLine(answer.lines.front());
  if (!answer.dropsStanding && !same.empty() && !LooksLikePrompt(std::string(standing) + same)) return true;
  return atPager || ShownLineCount(answer) > kLinesBeforeAPrompt + 1;
}

bool IsErrorAnswerOnly(const std::vector<std::string>& lines) {
  std::vector<std::string> words;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string shown = ShownLine(lines[i]);
    // The first line is the command's echo, or already the answer of a device that echoes nothing.
    if (i == 0 && !IsDeviceErrorLine(shown)) continue;
    if (shown.find_first_not_of('^') != std::string::npos) words.push_back(shown);
  }
  return words.size() == 1 && IsDeviceErrorLine(words.front());
}

bool IsEmptyListing(const std::vector<std::string>& lines, const std::vector<std::string>& pieces,
                    const PromptWatch& prompt) {
  return std::all_of(lines.begin(), lines.end(), [&](const std::string& line) {
    const std::string shown = ShownLine(line);
    if (shown.empty() || prompt.IsDevicePrompt(shown)) return true;
    return std::any_of(pieces.begin(), pieces.end(), [&](const std::string& piece) {
      return !piece.empty() && (shown == piece || IsPromptWith(shown, piece, prompt));
    });
  });
}

size_t PromptAfterTheListing(const std::vector<std::string>& lines, const std::vector<std::string>& pieces,
                             const PromptWatch& prompt) {
  // A one-character prompt ("$", "#") starts too many lines of a listing to tell a message by.
  constexpr size_t kShortestPromptWithWords = 2;
  constexpr size_t kLongestPrompt = 512;
  size_t at = lines.size();
  size_t seen = 0;
  for (size_t i = lines.size(); i > 1 && seen <= kLinesBeforeAPrompt; --i) {
    const std::string shown = ShownLine(lines[i - 1]);
    if (shown.empty()) continue;
    ++seen;
    const bool echo = std::any_of(pieces.begin(), pieces.end(), [&](const std::string& piece) {
      return !piece.empty() && IsPromptWith(shown, piece, prompt);
    });
    if (echo) continue;
    bool atPrompt = prompt.IsDevicePrompt(shown);
    for (size_t blank = shown.find(' '); !atPrompt && blank != std::string::npos && blank <= kLongestPrompt;
         blank = shown.find(' ', blank + 1))
      atPrompt = blank >= kShortestPromptWithWords && prompt.IsDevicePrompt(Trim(shown.substr(0, blank)));
    if (atPrompt) at = i - 1;
  }
  return at;
}

size_t PromptBeforeClose(const std::vector<std::string>& lines, std::string_view lastPiece, const PromptWatch& prompt) {
  const std::string piece = Trim(lastPiece);
  size_t seen = 0;
  for (size_t i = lines.size(); i > 0 && seen <= kLinesAfterTheLastPrompt; --i) {
    const std::string shown = ShownLine(lines[i - 1]);
    if (shown.empty()) continue;
    if (!piece.empty() && IsPromptWith(shown, piece, prompt)) return i - 1;
    // Closed in the same write as the prompt, before echoing anything.
    if (seen == 0 && prompt.IsDevicePrompt(shown)) return i - 1;
    ++seen;
  }
  return lines.size();
}

namespace {

// The forms a failure's words take, lowered: at the start of the line or of a part after ": ",
// at its end (a full stop or an exclamation mark aside), or anywhere.
constexpr std::array<std::string_view, 3> kFailureStarts = {"can't", "cannot", "invalid "};
constexpr std::string_view kFailureEnd = "failed";
constexpr std::array<std::string_view, 4> kFailureWords = {"no such file or directory", "unknown command",
                                                           "permission denied", "syntax error"};
// Parts after ": " looked at in one line: "vtysh: cd: /x: Can't ..." has three.
constexpr size_t kMostParts = 8;

// Whether a shown line (trimmed) is the echo of sent (trimmed), or the part of it a narrow screen
// shows: the whole, alone or after the prompt; its start after the prompt (a long line wrapped);
// its end after the prompt and a scroll mark ("R(config-if)#$ription uplink").
bool IsEcho(std::string_view text, std::string_view echo) {
  if (echo.empty()) return false;
  const auto prompt = [](std::string_view head) { return head.empty() || LooksLikePrompt(Trim(head)); };
  if (text.ends_with(echo) && prompt(text.substr(0, text.size() - echo.size()))) return true;
  const size_t start = text.find(echo.substr(0, 8));
  if (start != std::string_view::npos && echo.starts_with(text.substr(start)) && prompt(text.substr(0, start)))
    return true;
  const size_t mark = text.find('$');
  return mark != std::string_view::npos && mark + 1 < text.size() && echo.ends_with(text.substr(mark + 1)) &&
         prompt(text.substr(0, mark));
}

bool StartsAFailure(std::string_view lower) {
  return std::any_of(kFailureStarts.begin(), kFailureStarts.end(),
                     [&](std::string_view start) { return lower.starts_with(start); });
}

}  // namespace

bool IsDeviceFailureLine(std::string_view shown) {
  if (IsDeviceErrorLine(shown)) return true;
  const std::string lower = LowerCase(Trim(shown));
  if (std::any_of(kFailureWords.begin(), kFailureWords.end(),
                  [&](std::string_view words) { return lower.find(words) != std::string::npos; }))
    return true;
  std::string_view end = lower;
  while (!end.empty() && (end.back() == '.' || end.back() == '!')) end.remove_suffix(1);
  if (end.ends_with(kFailureEnd)) return true;
  std::string_view part = lower;
  for (size_t parts = 0; parts < kMostParts; ++parts) {
    if (StartsAFailure(part)) return true;
    const size_t colon = part.find(": ");
    if (colon == std::string_view::npos) return false;
    part.remove_prefix(colon + 2);
  }
  return false;
}

std::optional<std::string> FailureInAnswer(const std::vector<std::string>& answer, std::string_view sent) {
  const std::string echo = Trim(sent);
  for (const std::string& line : answer) {
    const std::string shown = ShownLine(line);
    if (IsDeviceErrorLine(shown)) return shown;
    const std::string text = Trim(shown);
    if (!IsEcho(text, echo) && IsDeviceFailureLine(text)) return shown;
  }
  return std::nullopt;
}

}  // namespace mirvale
