#pragma once
// What a telnet device waits for while logging in, judged by the question's own words, so that
// each login text answers only its own question: a password never goes where the device shows
// what is typed, nor to a host name that happens to hold "pass".
#include <string_view>

namespace mirvale {

enum class LoginQuestion {
  Secret,    // the last words name a password ("Password:", "Enter PASSCODE:", "Contraseña:", "PIN:")
  Name,      // the last words name the user ("Username:", "compass login:", "Benutzername:")
  Key,       // a banner waiting for a key ("Press any key to continue", "Press RETURN to get started.")
  Question,  // another line ending in ":" or "?": it asks, in words not known
  None,      // anything else: a prompt ("Router>", "[router]"), a line still arriving, nothing
};

// shown: the line the device stopped at, as ShownLine gives it. Words are whole words (letters,
// digits and any non-ASCII character), compared without case; only the words before the line's
// final mark are the question's ("bypass-rtr>" names nothing, "Password for admin:" a password).
LoginQuestion AskedFor(std::string_view shown);

// A short question in the words logins ask with, ending in a colon ("Username:", "router
// login:", "Password:", "Enter PASSCODE:", "Wachtwoord:"): the device certainly stands at it. A
// longer line ending in a colon may be a banner's line still arriving ("Last login:",
// "Authorized users only:").
bool IsKnownLoginQuestion(std::string_view shown);

// A line that ends in no mark ("Rou"): the device may still be writing it.
bool MayBeUnfinished(std::string_view shown);

}  // namespace mirvale
