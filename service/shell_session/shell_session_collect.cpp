#include "service/shell_session/shell_session_collect.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <optional>

#include "service/shell_session/shell_answer_rules.h"
#include "service/shell_session/shell_prompt_watch.h"
#include "service/shell_session/shell_session_text.h"

namespace mirvale {
namespace {

constexpr const char* kEnterKey = "\r";
// Line breaks in a row at the end of a listing whose answers bring no listing and no prompt
// alike: a device whose prompt never comes back as it was ends within a handful.
constexpr int kMostLineBreaksAtTheEnd = 5;
// From the moment the output stops, the listing ends within this many time-outs, unless an answer
// brings it on: whatever a device answers, the conversation ends in bounded time.
constexpr int kTimeOutsAtTheEnd = 10;

// The configuration lines read, without the command's echo, for the event log.
std::string LinesRead(const std::vector<std::string>& lines, size_t end) {
  size_t count = 0;
  for (size_t i = 1; i < end; ++i)
    if (!ShownLine(lines[i]).empty()) ++count;
  return std::to_string(count) + (count == 1 ? " line" : " lines");
}

// The answer to a line break stops at the start of the prompt (a device pausing inside it): the
// rest comes without a key, so the answer is read on while it grows.
void ReadSplitPrompt(CShellSession& session, OutputLines::Answer& answer, const std::string& prompt) {
  for (;;) {
    const std::string part = ShownLine(answer.lines.back());
    if (part.empty() || part.size() >= prompt.size() || !prompt.starts_with(part) || !session.Alive()) return;
    OutputLines::Answer more = session.ReadAnswer();
    if (more.lines.size() == answer.lines.size() && more.lines.back() == answer.lines.back()) return;
    answer = std::move(more);
  }
}

// The standing line shows the beginning of the device's prompt: the rest comes without a key, so
// the output is read on once while it grows. `reread` reads all since the last send again.
template <typename Reread>
void ReadInsidePrompt(CShellSession& session, Reread reread) {
  for (int more = 0; more < kMostLineBreaksAtTheEnd && session.Alive(); ++more) {
    const CShellSession::Standing standing = session.Stands();
    if (standing.pager || !standing.promptStart) return;
    if (!reread()) return;
  }
}

// Pager prompts are short: a longer line is listing.
constexpr size_t kLongestPagerLine = 256;

// How the device's listing ended.
enum class ListingEnd { AtPrompt, Ended, Silent, Cut, Bounds, Unsteady, Overtime };

// Reads the listing of the backup command to its end: the device's prompt standing alone at the
// end of the output and shown again, alike, in answer to a line break (or, from a device that
// takes a line break in silence, the learned prompt standing alone at the end). What the device
// writes between the line break and that prompt (a partial-line mark, an information line, a
// two-line prompt's first line) belongs to the prompt when it stood before the prompt the line
// break answered too. Until then a pager prompt the device waits at gets a space; the learned
// prompt, or a line ending as prompts do, gets a line break, whose answer either shows the prompt
// again (the end) or continues the listing (a device that only paused there); output that stopped
// anywhere else gets a space (a pager prompt not known as one; answered by its echo alone, it was
// where the device takes commands, and a line break follows). An answer that brings nothing
// within the time-out and its retries, a connection that ends and a cut are no end: the listing
// is not whole. Neither is one whose end takes more than a handful of line breaks at prompts,
// whatever their answers hold, or more than a fixed number of time-outs from the moment the
// output stopped, unless an answer brought the listing on. On the end the prompt lines go.
// Each key sent is taken by the first pager prompt from where the output stood on: a line the
// device erased after it (so a line the device stopped at and erased is a pager prompt, whatever
// its words, and one whose words are known), and a key typed ahead where the device only paused
// by a pager further on that the device erased. A line that stays on the screen is the
// listing's, whatever it reads like; the pager prompts found go once the listing is read.
// The key a turn sent, what it was chosen by, and what taking its answer changed: when output
// came after the read the key was chosen by, the key is not sent (the device went on without it)
// and that answer is taken again, read on, as if the read had ended later.
struct ListingTurn {
  CShellSession::Standing standing;
  std::string shown;  // the line the output stood on, its pager prompts erased
  bool atPrompt = false;
  int keysAhead = 0;  // typed ahead before the key
};
struct TakenAnswer {
  size_t kept = 0;                     // the collected lines the answer left as they were
  std::vector<std::string> following;  // and those after them as they were
  int keysAhead = 0;
  int breaksAtTheEnd = 0;
  bool echoedKey = false;
};

ListingEnd ReadListing(CShellSession& session, std::vector<std::string>& collected, const ShellPagingLimits& limits) {
  using Clock = std::chrono::steady_clock;
  // Keys typed ahead are this listing's own: reads after it judge the screen alone.
  struct TypedAheadEnds {
    CShellSession& session;
    ~TypedAheadEnds() { session.KeysTypedAhead(0); }
  } typedAheadEnds{session};
  session.ReadLines(collected);
  const auto readAgain = [&] {
    const size_t before = collected.size();
    const std::string last = collected.empty() ? std::string() : collected.back();
    collected.clear();
    session.ReadLines(collected);
    return collected.size() != before || (!collected.empty() && collected.back() != last);
  };
  ReadInsidePrompt(session, readAgain);
  bool echoedKey = false;
  int keysAhead = 0;
  int breaksAtTheEnd = 0;
  std::string lastPager;  // the known pager prompt the device stood at last
  const auto endWithin = std::chrono::seconds(std::max(1, session.Settings().m_nTimeout)) * kTimeOutsAtTheEnd;
  std::optional<Clock::time_point> endBy;  // set while the output stands still
  const auto overtime = [&] { return endBy && Clock::now() >= *endBy; };
  ListingTurn sent;
  std::optional<TakenAnswer> taken;  // none before the first key
  for (int turn = 0;; ++turn) {
    if (session.Cut() != ShellCut::None || session.Interrupted()) return ListingEnd::Cut;
    if (collected.empty()) return session.Alive() ? ListingEnd::Silent : ListingEnd::Ended;
    if (turn == limits.pages || collected.size() > limits.lines) return ListingEnd::Bounds;
    if (breaksAtTheEnd == kMostLineBreaksAtTheEnd) return ListingEnd::Unsteady;
    if (overtime()) return ListingEnd::Overtime;
    ListingTurn now;
    now.standing = session.Stands();
    if (!session.Alive()) return ListingEnd::Ended;
    now.shown = ShownLine(collected.back());
    now.atPrompt = !now.standing.pager && (now.standing.prompt || echoedKey || LooksLikePrompt(now.shown));
    if (!endBy) {
      endBy = Clock::now() + endWithin;
      session.EndReadsBy(endBy);
    }
    const bool quitsPager = !now.atPrompt && now.standing.pagerEnd;
    if (!now.atPrompt && !now.standing.pager) session.SuspectPager(now.shown);
    const std::string key = now.atPrompt ? kEnterKey : quitsPager ? kPagerQuitKey : kPagerKey;
    now.keysAhead = keysAhead;
    session.KeysTypedAhead(keysAhead);
    OutputLines::Answer answer;
    switch (session.SendKeyAfterRead(key)) {
      case CShellSession::KeySent::NotTaken: return ListingEnd::Ended;
      case CShellSession::KeySent::OutputWentOn:
        if (!taken) {
          readAgain();  // the command's own answer
          continue;
        }
        collected.resize(taken->kept);
        std::move(taken->following.begin(), taken->following.end(), std::back_inserter(collected));
        keysAhead = taken->keysAhead;
        breaksAtTheEnd = taken->breaksAtTheEnd;
        echoedKey = taken->echoedKey;
        now = sent;
        session.KeysTypedAhead(now.keysAhead);
        answer = session.ReadAnswer();
        break;
      case CShellSession::KeySent::Sent:
        ++keysAhead;
        answer = session.ReadAnswer();
        break;
    }
    sent = now;
    if (answer.lines.empty()) {
      // A device that takes a line break in silence waited at its prompt.
      if (now.atPrompt && now.standing.learnedPrompt && session.Alive() && session.Cut() == ShellCut::None &&
          !session.Interrupted()) {
        DropFinalPrompts(collected, now.shown, {});
        return ListingEnd::AtPrompt;
      }
      if (overtime() && session.Alive()) return ListingEnd::Overtime;
      return session.Alive() ? ListingEnd::Silent : ListingEnd::Ended;
    }
    if (now.atPrompt) {
      ReadSplitPrompt(session, answer, now.shown);
      ReadInsidePrompt(session, [&] {
        OutputLines::Answer more = session.ReadAnswer();
        const bool grew = more.lines.size() != answer.lines.size() || more.lines.back() != answer.lines.back();
        if (grew) answer = std::move(more);
        return grew;
      });
      // The prompt came back, after what the device writes before it each time.
      if (auto written = WrittenBeforeThePrompt(answer, now.shown);
          written && (written->empty() || WrittenBeforeTheLastLine(collected, *written))) {
        DropFinalPrompts(collected, now.shown, *written);
        return ListingEnd::AtPrompt;
      }
    }
    // An answer changes at most the line it continues and those it draws anew (AddAnswer).
    const size_t kept = collected.size() - std::min<size_t>(2 + answer.redrawn, collected.size());
    taken = TakenAnswer{.kept = kept,
                        .following = {collected.begin() + static_cast<long>(kept), collected.end()},
                        .keysAhead = keysAhead,
                        .breaksAtTheEnd = breaksAtTheEnd,
                        .echoedKey = echoedKey};
    if (ListingWentOn(answer, now.shown, session.Stands().pager)) {
      // The output had only paused: the end is still to come, and a read the bound ended goes on.
      const bool readEnded = overtime();
      endBy.reset();
      session.EndReadsBy(std::nullopt);
      if (readEnded) answer = session.ReadAnswer();
      breaksAtTheEnd = 0;
    } else if (now.atPrompt) {
      ++breaksAtTheEnd;
    }
    const size_t standingLine = collected.size() - 1 - std::min(collected.size() - 1, answer.redrawn);
    // What the answer left of the standing line's text: all of it (blanks after it aside), or not.
    const std::string& before = collected.back();
    const bool standingStays = !answer.dropsStanding &&
                               before.size() - std::min(answer.cut, before.size()) >= before.find_last_not_of(' ') + 1;
    AddAnswer(collected, answer);
    // The device wrote over or erased what stood where it stopped once it got the key: it
    // waited there, at a pager prompt, whatever its words; keys typed ahead before went elsewhere.
    const bool standingWasPager = !now.atPrompt && now.standing.freshLength > 0 && !standingStays;
    if (standingWasPager) {
      keysAhead = 0;
      if (!now.standing.pager) session.LearnPager(now.shown);
    }
    // A known pager prompt the device stood at and, once it got the key, ended with a line break;
    // and, while keys typed before went untaken, the lines showing the pager prompt the device
    // stands at or last stood at, which it ended so: each took a key. Any other line the device
    // went on past is the listing's, whatever it reads.
    const bool endedByLineBreak =
        standingStays && answer.lines.size() > 1 && answer.lines.front().empty() && standingLine < collected.size();
    std::vector<size_t> pagersGone;
    if (now.standing.pager && !now.atPrompt) {
      lastPager = now.shown;
      if (endedByLineBreak) {
        pagersGone.push_back(standingLine);
        --keysAhead;  // a key typed before may have gone to it, and the one sent now further on
      }
    }
    if (const std::string standing = ShownLine(collected.back()); IsPagerPrompt(standing)) lastPager = standing;
    for (size_t line = standingLine + 1; line + 1 < collected.size() && keysAhead > 0 && !lastPager.empty(); ++line)
      if (collected[line].size() <= kLongestPagerLine && ShownLine(collected[line]) == lastPager) {
        pagersGone.push_back(line);
        --keysAhead;
      }
    for (auto line = pagersGone.rbegin(); line != pagersGone.rend(); ++line)
      collected.erase(collected.begin() + static_cast<long>(*line));
    echoedKey =
        !now.atPrompt && !standingWasPager && answer.lines.size() == 1 && ShownLine(answer.lines.front()).empty();
  }
}

// The script's lines that say something, whose echo may stand in the listing.
std::vector<std::string> SentPieces(const std::vector<std::string>& pieces) {
  std::vector<std::string> sent;
  for (const std::string& piece : pieces)
    if (!piece.empty()) sent.push_back(piece);
  return sent;
}

// The index of the last shown line when it is the learned prompt itself; lines.size() otherwise.
size_t LearnedPromptAtTheEnd(const std::vector<std::string>& lines, const PromptWatch& prompt) {
  for (size_t i = lines.size(); i > 0; --i) {
    const std::string shown = ShownLine(lines[i - 1]);
    if (!shown.empty()) return prompt.IsLearnedPrompt(shown) ? i - 1 : lines.size();
  }
  return lines.size();
}

// Why a listing that did not end at the prompt is not stored, for the event log.
std::string IncompleteText(ListingEnd end, const std::vector<std::string>& lines, const ShellSettings& settings,
                           const PromptWatch& prompt) {
  const bool closedAtPrompt =
      end == ListingEnd::Ended && !lines.empty() && prompt.IsDevicePrompt(ShownLine(lines.back()));
  const std::string read = LinesRead(lines, lines.size() - (closedAtPrompt ? 1 : 0));
  const int silence = std::max(1, settings.m_nTimeout) * std::max(1, settings.m_nRetries);
  switch (end) {
    case ListingEnd::Ended:
      return "The connection ended after " + read +
             (closedAtPrompt ? ", right after the prompt" : ", before the prompt");
    case ListingEnd::Silent:
      return "The device sent nothing for " + std::to_string(silence) + " s after " + read + ", before the prompt";
    case ListingEnd::Bounds: return "The listing went on beyond the paging limits after " + read;
    case ListingEnd::Unsteady:
      return "The device's prompt did not come back alike after " + std::to_string(kMostLineBreaksAtTheEnd) +
             " line breaks, after " + read;
    case ListingEnd::Overtime:
      return "The listing did not end at the device's prompt within " +
             std::to_string(std::max(1, settings.m_nTimeout) * kTimeOutsAtTheEnd) +
             " s of its output stopping, after " + read;
    default: return {};
  }
}

}  // namespace

bool ShellAnswers(ShellConversations& conversations, const std::string& address, const ShellSettings& settings,
                  const ManualEvent* scanStop) {
  CShellSession session(conversations, scanStop);
  bool answered = session.Open(address, settings, CShellSession::Reach::Connection);
  session.Close();
  return answered;
}

ShellCollection CollectShellConfiguration(ShellConversations& conversations, const std::string& address,
                                          const ShellSettings& settings, ShellPagingLimits limits,
                                          const ManualEvent* scanStop) {
  ShellCollection result;
  int attempts = std::max(1, settings.m_nRetries);
  for (int attempt = 0; attempt < attempts && result.cut == ShellCut::None; ++attempt) {
    CShellSession session(conversations, scanStop);
    if (session.Interrupted()) break;
    if (!session.Open(address, settings)) {
      result.cut = session.Cut();
      session.Close();
      continue;
    }
    bool loggedIn = session.Login();
    if (session.LoggedIn()) result.logonFailed = false;
    if (!loggedIn) {
      result.cut = session.Cut();
      session.Close();
      continue;
    }
    session.SendScript(settings.m_strBackupCommand);
    ListingEnd end = ReadListing(session, result.lines, limits);
    session.EndReadsBy(std::nullopt);
    const PromptWatch prompt = session.LearnedPrompt();
    const std::vector<std::string> pieces = ScriptPieces(settings.m_strBackupCommand);
    const std::vector<std::string> sent = SentPieces(pieces);
    // A script with a line after the backup command ("exit") may end the session, and a device may
    // close right after the prompt: the prompt stood after the listing, and the lines before it
    // are the configuration.
    if (end == ListingEnd::Ended) {
      const size_t at = sent.size() >= 2 ? PromptBeforeClose(result.lines, sent.back(), prompt)
                                         : LearnedPromptAtTheEnd(result.lines, prompt);
      if (at > 0 && at < result.lines.size()) {
        result.lines.resize(at);
        end = ListingEnd::AtPrompt;
      }
    }
    if (end == ListingEnd::AtPrompt) result.lines.resize(PromptAfterTheListing(result.lines, sent, prompt));
    if (end == ListingEnd::AtPrompt && IsErrorAnswerOnly(result.lines)) {
      session.ReportFailure("The device answered the backup command with an error: " + ShownLine(result.lines.back()));
    } else if (end == ListingEnd::AtPrompt && IsEmptyListing(result.lines, sent, prompt)) {
      session.ReportFailure("The device answered the backup command with its prompt alone");
    } else if (end == ListingEnd::AtPrompt) {
      result.complete = true;
    } else if (end != ListingEnd::Cut) {
      session.ReportFailure(IncompleteText(end, result.lines, settings, prompt));
    }
    result.cutShort = end == ListingEnd::Bounds || session.CutShort();
    session.Close();
    result.cut = session.Cut();
    result.terminalWidth = session.TerminalWidth();
    // Only a whole configuration is kept; one cut short, or by a stop, ends the attempts.
    if (!result.complete) result.lines.clear();
    if (result.complete || result.cutShort || result.cut != ShellCut::None) break;
  }
  // A stop that came before the login completed refused nothing: no logon failure is told.
  if (result.cut == ShellCut::ScanStop || result.cut == ShellCut::ServiceStop) result.logonFailed = false;
  return result;
}

ShellRequestOutcome SendShellRequest(CShellSession& session, const std::string& command, const std::string& value,
                                     std::vector<std::string>* rejectedTexts) {
  // Of a device's error line, the event log keeps this much.
  constexpr size_t kShownErrorLimit = 200;
  const ShellSettings& settings = session.Settings();
  std::vector<std::string> lines;
  for (size_t start = 0; start <= value.size();) {
    size_t end = value.find_first_of("\r\n", start);
    if (end == std::string::npos) end = value.size();
    std::string line = Trim(std::string_view(value).substr(start, end - start));
    start = end + 1;
    if (!line.empty()) lines.push_back(std::move(line));
  }
  bool answered = false;
  bool rejected = false;
  // The restore reached its end only when every text was sent and the conversation was still
  // there for its answer; the last text answered names where it ended otherwise.
  bool ended = false;
  std::string lastAnswered = "the login";
  // Each text is sent alone and its answer read, so that an error line is seen whichever text
  // the device refused: the mode change, the command path, a restored line, the end or the save.
  // The last read also waits for the save's answer, which a device drops when the line hangs up.
  auto send = [&](const std::string& text, const std::string& what) {
    if (ended) return;
    std::vector<std::string> answer;
    if (!session.SendText(text + "\r") || (session.ReadLines(answer) == 0 && !session.Alive())) {
      ended = true;
      return;
    }
    if (answer.empty()) return;
    answered = true;
    lastAnswered = what;
    const std::optional<std::string> error = FailureInAnswer(answer, text);
    if (!error) return;
    rejected = true;
    session.ReportFailure("The device rejected \"" + text + "\": " + error->substr(0, kShownErrorLimit));
    if (rejectedTexts) rejectedTexts->push_back(text);
  };
  auto sendScript = [&send](std::string_view script, const std::string& what) {
    for (const std::string& piece : ScriptPieces(script)) send(piece, what);
  };
  sendScript(settings.m_strRestoreStart, "the restore start");
  sendScript(OneLineScript(command), "the command path");
  for (size_t i = 0; i < lines.size(); ++i)
    send(lines[i], "restored line " + std::to_string(i + 1) + " of " + std::to_string(lines.size()));
  sendScript(settings.m_strRestoreEnd, "the restore end");
  sendScript(settings.m_strRestoreSave, "the restore save");
  if (ended) {
    const char* how = session.Cut() == ShellCut::None ? "the connection ended" : "the conversation was cut off";
    session.ReportFailure("The restore did not reach its end: " + std::string(how) + " after " + lastAnswered);
    return ShellRequestOutcome::Incomplete;
  }
  if (rejected) return ShellRequestOutcome::Rejected;
  return answered ? ShellRequestOutcome::Answered : ShellRequestOutcome::Unanswered;
}

}  // namespace mirvale
