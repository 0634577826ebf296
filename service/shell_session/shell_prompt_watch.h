#pragma once
// Whether a device's output has certainly stopped where the device waits for input, so that a
// read need not sit out the whole time-out: the device's own prompt (learned once logged in) or
// the same name in another mode, standing alone on the last line; a pager prompt; or, while
// logging in, a question. Lines are taken as the device's screen shows them (ShownLine): control
// sequences, colours, cursor moves and bracketed-paste marks make no prompt into words. Whatever
// ends a read early, the next read continues the line (OutputLines), so a line that only looked
// like a prompt costs a stray key, never a byte.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/shell_session/shell_screen.h"

namespace mirvale {

// A line as the device's screen shows it (ScreenLine), blanks trimmed on both sides.
std::string ShownLine(std::string_view line, size_t width = kAnnouncedWidth);

// A shown prompt with every run of digits as one "0": prompts of one device that differ only in
// a clock or a counter ("[12:00:01] admin@router:~$", "[7]router#") have one shape.
std::string PromptShape(std::string_view shown);

// The pager prompts recognised: the word "more" in any case, alone or with a percentage,
// between dashes, angle brackets, parentheses or blanks, with at least one dash, bracket or
// parenthesis: "--More--", " -- More -- ", "<--- More --->", "---(more)---",
// "---(more 45%)---", "--More--(45%)"; also such a prompt followed by its keys' hints after a
// comma ("-- MORE --, next page: Space, next line: Enter, quit: Control-C"); and a colon alone,
// as a file pager shows between pages. shown: a line as ShownLine gives it.
bool IsPagerPrompt(std::string_view shown);

// The key that pages on, and the one that quits a pager standing at the end of the output.
inline constexpr const char* kPagerKey = " ";
inline constexpr const char* kPagerQuitKey = "q";

// A pager prompt that waits at the end of the output until it is quit: "(END)", alone or after
// the pager's words on where it stands ("lines 4000-4022/4022 (END)"). A key other than its quit
// key only shows the end again. shown: a line as ShownLine gives it.
bool IsPagerAtItsEnd(std::string_view shown);

// A shown line that ends as prompts do ("Router>", "Router#", "$", "%"), short as they are.
bool LooksLikePrompt(std::string_view shown);

class PromptWatch {
 public:
  // What arrived on the last line since the last text sent, once logged in, is the prompt.
  void Learn(std::string_view fresh);
  // What arrived on the last line once the login's questions were answered, before the privileged
  // step: the prompt of the user mode, whose name with another mark ("Router#" for "Router>") is
  // then surely where the device waits.
  void LearnLoginPrompt(std::string_view fresh);

  // Whether the output stands where the device waits for input. standing: the line the output
  // stands on (with what it showed before the last text was sent: its prompt, followed by the
  // echo of a space typed there). fresh: its part that arrived since the send. A pager prompt or
  // a question must be fresh, so that an echo of what answered the previous one is not taken for
  // it. afterNewLines: the fresh output brought lines before the one it stands on, so that the
  // suspected pager prompt shown again is one. keysTypedAhead: keys sent before that no pager
  // prompt was seen to take, which the device takes at the next pager prompt it shows without
  // waiting: a pager prompt is then no wait at all until the device stays at it.
  //   Surely: the screen leaves no doubt, so the device gets its answer at once: a pager prompt
  //   (also the suspected one, after new lines), the learned prompt or its name in another mode,
  //   or a login question in known words.
  //   Maybe: before a prompt is learned, another line ending as a question does, which may be a
  //   line still growing, or the first prompt, whose end is not known yet.
  enum class Waiting { No, Maybe, Surely };
  Waiting Judge(std::string_view standing, std::string_view fresh, bool afterNewLines = false,
                bool keysTypedAhead = false) const;
  bool Waits(std::string_view standing, std::string_view fresh) const { return Judge(standing, fresh) != Waiting::No; }
  bool WaitsSurely(std::string_view standing, std::string_view fresh) const {
    return Judge(standing, fresh) == Waiting::Surely;
  }
  // The output stands at a pager prompt that arrived since the send: a known one, one at the end
  // of the output, or the one this device showed before.
  bool AtPager(std::string_view fresh) const;
  // The same for a pager prompt at the end of the output.
  bool AtPagerEnd(std::string_view fresh) const;
  // A line the device stopped at, which it erased once it got a key, was its pager prompt.
  void LearnPager(std::string_view shown);
  // A line the device stopped at for a whole time-out and got a space at, not known as a pager
  // prompt yet: where the device stops again once it went on past it, as pagers do.
  void SuspectPager(std::string_view shown);
  // The output stands at the learned prompt or the same name in another mode; `exactly`: at the
  // learned prompt itself.
  bool AtPrompt(std::string_view standing, bool exactly = false) const;
  // The same for a shown line: the learned prompt or the same name in another mode.
  bool IsDevicePrompt(std::string_view shown) const;
  // The learned prompt itself, in its shape.
  bool IsLearnedPrompt(std::string_view shown) const;
  // The beginning of the learned prompt, not yet all of it: a device pausing inside its prompt.
  bool StartsLearnedPrompt(std::string_view shown) const;

 private:
  bool IsPrompt(const std::string& shown) const;
  // The prompt of this shape, or the same stem with another mark and maybe a mode.
  static bool SamePrompt(const std::string& prompt, const std::string& shown);

  bool IsLearnedPager(const std::string& shown) const;
  // A pager prompt known by its words, one at the end of the output, or the learned one.
  bool IsAnyPager(const std::string& shown) const;

  std::optional<std::string> prompt_;       // the learned prompt's shape; none while logging in
  std::optional<std::string> loginPrompt_;  // the user mode's, once the login's questions were answered
  std::string pager_;                       // none learned while empty
  std::string suspectedPager_;              // none while empty
};

}  // namespace mirvale
