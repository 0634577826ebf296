#pragma once
// The question a commit asks when another member (or the service) changed the settings since
// this desktop loaded them, in the same places as this user's edit, and its refusal of a record
// another member added meanwhile under the key this user chose.
#include <string>
#include <vector>

#include "desktop/shell/settings_merge.h"

class QWidget;

namespace mirvale {

// Names what both changed; true: keep this user's edit on top of the current settings, false:
// drop it.
bool AskKeepMineOnTop(QWidget* parent, const std::vector<std::string>& conflicts);

// What the dialog adding such a record says when the key is already taken.
std::string AlreadyExistsText(NamedRecord record);

}  // namespace mirvale
