#pragma once
// What the service answers to code 134 (its 4-byte status) about the caller's own settings
// hand-over, read the same way by both programs. Only kHandOverTaken means the settings are in
// force; every other value says why the caller's file was not taken. The numbers follow the
// service manager's error numbers, as the access refusal (5) does.
#include <cstdint>

namespace mirvale {

enum HandOverStatus : uint32_t {
  kHandOverTaken = 0,         // taken and written to Mirvale.ini: in force (a notice follows)
  kHandOverNothing = 2,       // no file of the caller's waited (none handed over, or withdrawn first)
  kHandOverRefused = 13,      // the caller's file was no settings the service may read: set aside
  kHandOverWriteFailed = 29,  // Mirvale.ini could not be written (an I/O error): unchanged, file set aside
  kHandOverNameHeld = 32,     // another account's file stood at the caller's name: set aside, the name kept
  kHandOverNoRoom = 112,      // Mirvale.ini could not be written, the disk is full: unchanged, file set aside
  kHandOverStopping = 1115,   // the service stops and took nothing
};

}  // namespace mirvale
