#include "service/shell_session/shell_login_questions.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "common/text_trim.h"

namespace mirvale {
namespace {

// Questions and banners are short; only the end of a longer line is looked at.
constexpr size_t kLookedAt = 160;
constexpr size_t kLongestKnownQuestion = 40;

// The words that name what a login asks for, as the last words of its question, in the
// languages logins are set up in (lower case; several words where the name takes them).
constexpr std::array<std::string_view, 31> kUserWords = {
    "login",         "user",          "username",      "name",         "userid",      "benutzername",
    "benutzer",      "anmeldename",   "utilisateur",   "identifiant",  "usuario",     "usuário",
    "utente",        "gebruikersnaam", "gebruiker",    "логин",        "пользователь", "имя",
    "użytkownik",    "użytkownika",   "användarnamn",  "användare",    "käyttäjätunnus", "uživatel",
    "brukernavn",    "brugernavn",    "felhasználónév", "kullanıcı",   "用户名",      "ユーザー名",
    "사용자"};
constexpr std::array<std::string_view, 36> kSecretWords = {
    "password",  "passcode",   "passwd",    "passphrase", "secret",   "pin",      "passwort",   "kennwort",
    "contraseña", "contrasena", "senha",    "wachtwoord", "пароль",   "parola",   "hasło",      "haslo",
    "lösenord",  "salasana",   "heslo",     "adgangskode", "passord", "jelszó",   "şifre",      "sifre",
    "lozinka",   "geslo",      "parool",    "salasõna",   "κωδικός",  "密码",     "密碼",       "口令",
    "パスワード", "비밀번호",   "mot de passe", "pin code"};
// "Password for admin:": the question's word stands before the one it is for.
constexpr std::array<std::string_view, 9> kForWords = {"for", "für", "fur", "pour", "para", "voor", "для", "dla", "för"};
constexpr std::array<std::string_view, 8> kPressWords = {"press", "hit", "strike", "push", "type", "drücken", "appuyez", "presione"};
constexpr std::array<std::string_view, 12> kKeyWords = {"key",   "keys",   "enter", "return", "space", "spacebar",
                                                        "taste", "touche", "tecla", "toets",  "cr",    "ret"};

bool IsWordByte(unsigned char c) { return c >= 0x80 || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

// Upper-case letters of ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic in lower case.
char32_t Lowered(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB) || (c >= 0x410 && c <= 0x42F))
    return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x138 && c != 0x149 && c != 0x178) {
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if ((c % 2 == 1) == oddUpper) return c + 1;
  }
  return c;
}

// The text in lower case; other UTF-8 characters and bytes stay as they are.
std::string Folded(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      folded += static_cast<char>(Lowered(lead));
      continue;
    }
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if ((lead & 0xE0) != 0xC0 || (next & 0xC0) != 0x80) {
      folded += text[i];
      continue;
    }
    const char32_t c = Lowered(static_cast<char32_t>((lead & 0x1F) << 6 | (next & 0x3F)));
    folded += static_cast<char>(0xC0 | (c >> 6));
    folded += static_cast<char>(0x80 | (c & 0x3F));
    ++i;
  }
  return folded;
}

std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  for (size_t at = 0; at < text.size();) {
    while (at < text.size() && !IsWordByte(static_cast<unsigned char>(text[at]))) ++at;
    size_t end = at;
    while (end < text.size() && IsWordByte(static_cast<unsigned char>(text[end]))) ++end;
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

template <typename List>
bool OneOf(std::string_view word, const List& list) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

// The words end with one of the list's entries, each entry one or more words.
template <typename List>
bool EndsWithOneOf(const std::vector<std::string_view>& words, const List& list) {
  return std::any_of(list.begin(), list.end(), [&](std::string_view entry) {
    const std::vector<std::string_view> wanted = Words(entry);
    return !wanted.empty() && wanted.size() <= words.size() &&
           std::equal(wanted.begin(), wanted.end(), words.end() - static_cast<long>(wanted.size()));
  });
}

std::optional<LoginQuestion> Named(const std::vector<std::string_view>& words) {
  if (EndsWithOneOf(words, kSecretWords)) return LoginQuestion::Secret;
  if (EndsWithOneOf(words, kUserWords)) return LoginQuestion::Name;
  return std::nullopt;
}

// What the words of a question (the line without its final mark) name: by its last words, else
// by those before the last "for" ("[sudo] password for admin", "Password for admin@host").
std::optional<LoginQuestion> NamedByQuestion(std::string_view text) {
  const std::vector<std::string_view> words = Words(text);
  if (auto named = Named(words)) return named;
  for (size_t i = words.size(); i > 1; --i)
    if (OneOf(words[i - 1], kForWords)) return Named({words.begin(), words.begin() + static_cast<long>(i - 1)});
  return std::nullopt;
}

bool IsBanner(const std::vector<std::string_view>& words) {
  const auto press = std::find_if(words.begin(), words.end(), [](std::string_view w) { return OneOf(w, kPressWords); });
  return press != words.end() && std::any_of(press + 1, words.end(), [](std::string_view w) { return OneOf(w, kKeyWords); });
}

// The line's final mark, when it asks: ":" and "?", also as the wide forms East Asian logins use.
bool EndsInQuestionMark(std::string& text) {
  for (std::string_view mark : {":", "?", "\xEF\xBC\x9A", "\xEF\xBC\x9F"}) {
    if (text.ends_with(mark)) {
      text.resize(text.size() - mark.size());
      return true;
    }
  }
  return false;
}

}  // namespace

LoginQuestion AskedFor(std::string_view shown) {
  std::string text = Folded(TrimRight(shown.substr(shown.size() - std::min(shown.size(), kLookedAt))));
  if (text.empty()) return LoginQuestion::None;
  const bool asks = EndsInQuestionMark(text);
  // A mark alone (the file pager's ":") asks in no words.
  if (Words(text).empty()) return LoginQuestion::None;
  // A line ending in a word may be a question without its mark ("Password"); a line ending in
  // another mark ("bypass-rtr>", "[router]", "router> (enable)") is no question, whatever its words.
  if (asks || IsWordByte(static_cast<unsigned char>(text.back())))
    if (auto named = asks ? NamedByQuestion(text) : Named(Words(text))) return *named;
  const bool promptMark = std::string_view(">#$%").find(text.back()) != std::string_view::npos;
  if (!promptMark && IsBanner(Words(text))) return LoginQuestion::Key;
  return asks ? LoginQuestion::Question : LoginQuestion::None;
}

bool IsKnownLoginQuestion(std::string_view shown) {
  const std::string text = TrimRight(shown);
  if (text.size() > kLongestKnownQuestion || !(text.ends_with(':') || text.ends_with("\xEF\xBC\x9A"))) return false;
  // The greeting after a login ("Last login: ...", "Last password change: ...") asks nothing.
  if (Folded(text).starts_with("last ")) return false;
  const LoginQuestion question = AskedFor(text);
  return question == LoginQuestion::Name || question == LoginQuestion::Secret;
}

bool MayBeUnfinished(std::string_view shown) {
  const std::string text = TrimRight(shown);
  return text.empty() || IsWordByte(static_cast<unsigned char>(text.back()));
}

}  // namespace mirvale
