/*
 * Serves the service's shell requests with fresh conversations: a collection keeps only lines that
 * show something on the device's terminal, its failure is named by a status text, and a restore
 * request is sent again while no attempt drew an answer.
 */
#include "service/shell_session/shell_session_channels.h"

#include <algorithm>

#include "common/status_texts.h"
#include "service/shell_session/shell_session_text.h"

namespace mirvale {

// Only a complete collection with lines is no failure (null); otherwise a refused login names the
// logon failure and anything else no response.
const char* ShellFailureStatus(const StoredShellLines& stored) {
  if (stored.complete && !stored.lines.empty()) return nullptr;
  return stored.logonFailed ? kStatusLogonFailed : kStatusNoResponse;
}

StoredShellLines CollectStoredShellLines(ShellConversations& conversations, const std::string& address,
                                         const CPoolItem& pool) {
  return CollectStoredShellLines(conversations, address, ShellSettingsFromPool(pool));
}

StoredShellLines CollectStoredShellLines(ShellConversations& conversations, const std::string& address,
                                         const ShellSettings& settings, const ManualEvent* scanStop) {
  ShellCollection collected = CollectShellConfiguration(conversations, address, settings, {}, scanStop);
  StoredShellLines stored;
  stored.logonFailed = collected.logonFailed;
  stored.complete = collected.complete;
  stored.cutShort = collected.cutShort;
  stored.cut = collected.cut;
  stored.lines.reserve(collected.lines.size());
  for (const auto& line : collected.lines) {
    // A line of nothing but control sequences (a terminal mode switched before the listing) shows
    // nothing on the device's screen: it is no configuration line.
    std::string shown = CleanShellLine(line, collected.terminalWidth);
    if (!shown.empty()) stored.lines.push_back(std::move(shown));
  }
  return stored;
}

bool SendShellRequestToDevice(ShellConversations& conversations, const std::string& address, const CPoolItem& pool,
                              const std::string& command, const std::string& value,
                              std::vector<std::string>* rejected) {
  ShellSettings settings = ShellSettingsFromPool(pool);
  // Lines that brought no answer are sent again; lines the device rejected are not.
  auto outcome = ShellRequestOutcome::Unanswered;
  // At least one attempt even when retries is zero or less; a rejected or incomplete outcome ends
  // the loop, so with 3 retries up to 3 sessions run only while each stays unanswered.
  for (int attempt = 0; attempt < std::max(1, settings.m_nRetries) && outcome == ShellRequestOutcome::Unanswered;
       ++attempt) {
    CShellSession session(conversations);
    if (session.Stopping()) break;
    // Each attempt's rejected texts replace the previous attempt's.
    if (rejected) rejected->clear();
    if (session.Open(address, settings) && session.Login())
      outcome = SendShellRequest(session, command, value, rejected);
    // Close follows every Open, whether it succeeded or not.
    session.Close();
  }
  return outcome == ShellRequestOutcome::Answered;
}

}  // namespace mirvale
