#include "service/shell_session/shell_login_questions.h"

#include <algorithm>
#include <array>
#include <string>

#include "service/shell_session/shell_session_text.h"

namespace mirvale {
namespace {

// Questions and banners are short; only the end of a longer line is looked at.
constexpr size_t kLookedAt = 160;
constexpr std::string_view kQuestionEnds = ":>#$%?";
constexpr std::array<std::string_view, 2> kSecretWords = {"pass", "secret"};
constexpr std::array<std::string_view, 2> kPressWords = {"press", "hit"};
constexpr std::array<std::string_view, 4> kKeyWords = {"key", "return", "enter", "space"};
// The last words of the questions logins ask with, and how long such a question is at most.
constexpr std::array<std::string_view, 8> kQuestionWords = {"login",    "user",     "username", "name",
                                                            "password", "passcode", "passwd",   "secret"};
constexpr size_t kLongestKnownQuestion = 40;

bool HasAny(const std::string& text, const auto& words) {
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view word) { return text.find(word) != std::string::npos; });
}

}  // namespace

LoginQuestion AskedFor(std::string_view shown) {
  const std::string lower = LowerCase(shown.substr(shown.size() - std::min(shown.size(), kLookedAt)));
  const bool question = !lower.empty() && kQuestionEnds.find(lower.back()) != std::string_view::npos;
  if (question && HasAny(lower, kSecretWords)) return LoginQuestion::Secret;
  if (HasAny(lower, kPressWords) && HasAny(lower, kKeyWords)) return LoginQuestion::Key;
  return LoginQuestion::Name;
}

bool IsKnownLoginQuestion(std::string_view shown) {
  if (shown.size() > kLongestKnownQuestion || !shown.ends_with(':')) return false;
  const std::string lower = LowerCase(shown.substr(0, shown.size() - 1));
  // The greeting after a login ("Last login: ...", "Last password change: ...") asks nothing.
  if (lower.starts_with("last ")) return false;
  // The question's last word names what it asks for ("router login:", "User Name:"), unlike a
  // banner's line ("Authorized users only:").
  const size_t space = lower.find_last_of(' ');
  const std::string last = space == std::string::npos ? lower : lower.substr(space + 1);
  return std::find(kQuestionWords.begin(), kQuestionWords.end(), last) != kQuestionWords.end();
}

}  // namespace mirvale
