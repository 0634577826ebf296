#pragma once
// What a telnet device waits for while logging in, so that each login text answers only its
// own question: a password never goes where the device shows what is typed.
#include <string_view>

namespace mirvale {

enum class LoginQuestion {
  Secret,  // a question naming a password ("Password:", "Enter PASSCODE:"): its answer is hidden
  Key,     // a banner waiting for a key ("Press any key to continue", "Press RETURN to get started")
  Name,    // anything else: a question whose answer is shown ("Username:", "login:")
};

// shown: the line the device stopped at, as ShownLine gives it.
LoginQuestion AskedFor(std::string_view shown);

// A short question in the words logins ask with ("Username:", "router login:", "Password:",
// "Enter PASSCODE:"): the device certainly stands at it. A longer line ending in a colon may be
// a banner's line still arriving ("Last login:", "Authorized users only:").
bool IsKnownLoginQuestion(std::string_view shown);

}  // namespace mirvale
