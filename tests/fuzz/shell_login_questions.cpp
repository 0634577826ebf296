// The service's judgement of a telnet login's questions, on lines a device controls: whatever
// stands before a question's last words (a host name holding "pass", "press", "hit"), the last
// words decide; a line ending in a prompt's mark never gets a login text; a question answered at
// once is one of the login's own; and the judgement of a login step's answer takes any output.
// Input: the line (at most 4 KiB), as the device wrote it.
#include <string>
#include <string_view>

#include "service/shell_session/shell_answer_rules.h"
#include "service/shell_session/shell_login_questions.h"
#include "service/shell_session/shell_output_lines.h"
#include "service/shell_session/shell_prompt_watch.h"
#include "service/shell_session/shell_session_text.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  using namespace mirvale;
  if (size > 4096) return 0;
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const std::string shown = ShownLine(raw);
  const LoginQuestion asked = AskedFor(shown);
  (void)MayBeUnfinished(shown);
  if (IsKnownLoginQuestion(shown) && asked != LoginQuestion::Name && asked != LoginQuestion::Secret) __builtin_trap();
  // The last words decide, whatever stands before them.
  if (AskedFor(shown + " login:") != LoginQuestion::Name) __builtin_trap();
  if (AskedFor(shown + " Password:") != LoginQuestion::Secret) __builtin_trap();
  // A prompt asks for nothing a login gives.
  for (const char* mark : {">", "#", "$", "%", "> ", "# "}) {
    const LoginQuestion prompt = AskedFor(shown + mark);
    if (prompt == LoginQuestion::Secret || prompt == LoginQuestion::Name || prompt == LoginQuestion::Question)
      __builtin_trap();
  }
  OutputLines lines;
  lines.Append(raw);
  (void)LoginStepRefusal(lines.SinceSend(), "secret", true, false);
  (void)LoginStepRefusal(lines.SinceSend(), "", false, true);
  return 0;
}
