#include "service/shell_session/shell_prompt_watch.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "common/text_trim.h"
#include "service/shell_session/shell_login_questions.h"
#include "service/shell_session/shell_session_text.h"

namespace mirvale {
namespace {

// Prompts and pager prompts are short; a longer line is output in transfer, and only the end
// of a long line is looked at, so that each look costs the same however long the line grows. A
// prompt may hold a long path or host name.
constexpr size_t kLongestPrompt = 512;
constexpr size_t kLongestPager = 80;
constexpr size_t kLookedAt = 4096;
// The marks that end a prompt or a login question ("Router>", "Router#", "$", "Password:").
constexpr std::string_view kPromptMarks = ">#$%";
constexpr std::string_view kQuestionMarks = ":>#$%";
constexpr std::string_view kPagerFrame = " -<>()";

std::string_view Tail(std::string_view text) { return text.substr(text.size() - std::min(text.size(), kLookedAt)); }

bool EndsWithOneOf(const std::string& line, std::string_view marks) {
  return !line.empty() && line.size() <= kLongestPrompt && marks.find(line.back()) != std::string_view::npos;
}

// A prompt without its mark and without a mode in parentheses before it: "Router" for
// "Router#", "Router>" and "Router(config)#".
std::string_view Stem(std::string_view prompt) {
  prompt.remove_suffix(1);
  if (!prompt.empty() && prompt.back() == ')') {
    if (size_t open = prompt.rfind('('); open != std::string_view::npos) prompt = prompt.substr(0, open);
  }
  return prompt;
}

}  // namespace

std::string ShownLine(std::string_view line, size_t width) { return Trim(ScreenLine(line, width)); }

std::string PromptShape(std::string_view shown) {
  std::string shape;
  shape.reserve(shown.size());
  for (char c : shown) {
    // Only digits give '0', so a '0' before means the run goes on.
    if (!std::isdigit(static_cast<unsigned char>(c)))
      shape += c;
    else if (shape.empty() || shape.back() != '0')
      shape += '0';
  }
  return shape;
}

bool IsPagerPrompt(std::string_view shown) {
  if (shown == ":") return true;  // between pages of a file pager
  if (shown.empty() || shown.size() > kLongestPager) return false;
  // A file pager's place after its prompt: "--More--(45%)".
  if (size_t open = shown.rfind('('); open != std::string_view::npos && open > 0 && shown.ends_with("%)")) {
    std::string_view percent = shown.substr(open + 1, shown.size() - open - 3);
    if (!percent.empty() && percent.size() <= 3 &&
        std::all_of(percent.begin(), percent.end(), [](unsigned char c) { return std::isdigit(c); }) &&
        IsPagerPrompt(shown.substr(0, open)))
      return true;
  }
  size_t first = shown.find_first_not_of(kPagerFrame);
  if (first == std::string_view::npos) return false;
  size_t last = shown.find_last_not_of(kPagerFrame);
  std::string_view frame = shown.substr(0, first);
  std::string_view after = shown.substr(last + 1);
  if (frame.find_first_not_of(' ') == std::string_view::npos && after.find_first_not_of(' ') == std::string_view::npos)
    return false;
  // The HP-style long pager: the prompt, then what the keys do.
  if (size_t comma = shown.find(','); comma != std::string_view::npos) {
    const std::string hints = LowerCase(shown.substr(comma + 1));
    return hints.find("next page") != std::string::npos && IsPagerPrompt(Trim(shown.substr(0, comma)));
  }
  const std::string core = LowerCase(shown.substr(first, last + 1 - first));
  if (core == "more") return true;
  // "more 45%"
  if (!core.starts_with("more ") || core.back() != '%') return false;
  std::string_view percent = std::string_view(core).substr(5, core.size() - 6);
  return !percent.empty() && percent.size() <= 3 &&
         std::all_of(percent.begin(), percent.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool IsPagerAtItsEnd(std::string_view shown) { return shown.size() <= kLongestPager && shown.ends_with("(END)"); }

bool LooksLikePrompt(std::string_view shown) { return EndsWithOneOf(std::string(shown), kPromptMarks); }

void PromptWatch::Learn(std::string_view fresh) { prompt_ = PromptShape(ShownLine(Tail(fresh))); }

void PromptWatch::LearnLoginPrompt(std::string_view fresh) {
  std::string shape = PromptShape(ShownLine(Tail(fresh)));
  if (EndsWithOneOf(shape, kPromptMarks)) loginPrompt_ = std::move(shape);
}

bool PromptWatch::IsPrompt(const std::string& shown) const { return SamePrompt(*prompt_, shown); }

// The prompt itself (in its shape: a clock or a counter in it changes), or the same stem with
// another mark and maybe a mode: the prompt changes with the privilege level and the
// configuration mode.
bool PromptWatch::SamePrompt(const std::string& prompt, const std::string& shown) {
  if (prompt.empty()) return false;
  const std::string line = PromptShape(shown);
  if (line == prompt) return true;
  if (!EndsWithOneOf(prompt, kPromptMarks) || !EndsWithOneOf(line, kPromptMarks)) return false;
  std::string_view stem = Stem(prompt);
  if (stem.empty() || !line.starts_with(stem)) return false;
  std::string_view mode = std::string_view(line).substr(stem.size(), line.size() - stem.size() - 1);
  return mode.empty() ||
         (mode.front() == '(' && mode.back() == ')' && mode.find(')') == mode.size() - 1 && mode.size() > 2);
}

bool PromptWatch::IsLearnedPager(const std::string& shown) const { return !pager_.empty() && shown == pager_; }

bool PromptWatch::IsAnyPager(const std::string& shown) const {
  return IsPagerPrompt(shown) || IsPagerAtItsEnd(shown) || IsLearnedPager(shown);
}

bool PromptWatch::AtPager(std::string_view fresh) const { return IsAnyPager(ShownLine(Tail(fresh))); }

bool PromptWatch::AtPagerEnd(std::string_view fresh) const { return IsPagerAtItsEnd(ShownLine(Tail(fresh))); }

void PromptWatch::SuspectPager(std::string_view shown) {
  if (shown.size() <= kLongestPrompt && !(prompt_ && IsPrompt(std::string(shown)))) suspectedPager_ = shown;
}

void PromptWatch::LearnPager(std::string_view shown) {
  if (shown.size() <= kLongestPrompt && !(prompt_ && IsPrompt(std::string(shown)))) pager_ = shown;
}

bool PromptWatch::AtPrompt(std::string_view standing, bool exactly) const {
  if (!prompt_) return false;
  const std::string shown = ShownLine(Tail(standing));
  return exactly ? IsLearnedPrompt(shown) : IsPrompt(shown);
}

bool PromptWatch::IsDevicePrompt(std::string_view shown) const { return prompt_ && IsPrompt(std::string(shown)); }

bool PromptWatch::IsLearnedPrompt(std::string_view shown) const {
  return prompt_ && !prompt_->empty() && PromptShape(shown) == *prompt_;
}

bool PromptWatch::StartsLearnedPrompt(std::string_view shown) const {
  if (!prompt_ || shown.empty()) return false;
  const std::string shape = PromptShape(shown);
  return shape.size() < prompt_->size() && prompt_->starts_with(shape);
}

PromptWatch::Waiting PromptWatch::Judge(std::string_view standing, std::string_view fresh, bool afterNewLines,
                                        bool keysTypedAhead) const {
  const std::string freshShown = ShownLine(Tail(fresh));
  if (IsAnyPager(freshShown) || (afterNewLines && !suspectedPager_.empty() && freshShown == suspectedPager_))
    return keysTypedAhead ? Waiting::No : Waiting::Surely;
  if (prompt_) return AtPrompt(standing) ? Waiting::Surely : Waiting::No;
  if (IsKnownLoginQuestion(freshShown) ||
      (loginPrompt_ && EndsWithOneOf(freshShown, kPromptMarks) && SamePrompt(*loginPrompt_, freshShown)))
    return Waiting::Surely;
  return EndsWithOneOf(freshShown, kQuestionMarks) ? Waiting::Maybe : Waiting::No;
}

}  // namespace mirvale
