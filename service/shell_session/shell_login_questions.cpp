#include "service/shell_session/shell_login_questions.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace mirvale {
namespace {

// Questions and banners are short; only the end of a longer line is looked at.
constexpr size_t kLookedAt = 160;
constexpr std::string_view kQuestionEnds = ":>#$%?";
constexpr std::array<std::string_view, 2> kSecretWords = {"pass", "secret"};
constexpr std::array<std::string_view, 2> kPressWords = {"press", "hit"};
constexpr std::array<std::string_view, 4> kKeyWords = {"key", "return", "enter", "space"};

bool HasAny(const std::string& text, const auto& words) {
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view word) { return text.find(word) != std::string::npos; });
}

}  // namespace

LoginQuestion AskedFor(std::string_view shown) {
  std::string lower(shown.substr(shown.size() - std::min(shown.size(), kLookedAt)));
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  const bool question = !lower.empty() && kQuestionEnds.find(lower.back()) != std::string_view::npos;
  if (question && HasAny(lower, kSecretWords)) return LoginQuestion::Secret;
  if (HasAny(lower, kPressWords) && HasAny(lower, kKeyWords)) return LoginQuestion::Key;
  return LoginQuestion::Name;
}

}  // namespace mirvale
