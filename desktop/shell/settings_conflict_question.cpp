/*
 * Builds the two user-facing texts for a commit that meets other members' edits: the keep-or-drop
 * question, and the refusal of a key that is already taken.
 */
#include "desktop/shell/settings_conflict_question.h"

#include <QStringList>

#include "desktop/shell/prompter.h"

namespace mirvale {

bool AskKeepMineOnTop(QWidget* parent, const std::vector<std::string>& conflicts) {
  QStringList named;
  for (const std::string& what : conflicts) named << QString::fromStdString(what);
  const QString text =
      QStringLiteral("Another member changed the settings since you opened them, also where you made changes: ") +
      named.join(QStringLiteral(", ")) +
      QStringLiteral(".\n\nYes: keep your changes on top of the current settings (theirs are replaced where both "
                     "changed).\nNo: drop your changes and show the current settings.");
  // Only an explicit Yes keeps this user's edit; any other answer counts as No.
  return Prompter::Current().Ask(parent, QMessageBox::Warning, text, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

std::string AlreadyExistsText(NamedRecord record) {
  switch (record) {
    case NamedRecord::Pool: return "Pool name already exists, please try again.";
    case NamedRecord::AutomaticScan: return "Pool already exists, please try again.";
    case NamedRecord::Action: return "Action name already exist, please use another name.";
  }
  // Reached only for a value outside the three named kinds, and gives an empty text.
  return {};
}

}  // namespace mirvale
