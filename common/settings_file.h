#pragma once
// Mirvale.ini: the settings document in the archive format, and how each program loads and
// saves it. A file is always replaced whole (temporary file, then rename), and a load reads into
// a temporary document that replaces the caller's only when the whole file was read.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "common/handover_status.h"
#include "common/mirvale_doc.h"
#include "platform/handover_file.h"
#include "platform/retry.h"

namespace mirvale {

inline constexpr char kSettingsFileName[] = "Mirvale.ini";
// The service's version text, the title of a settings file it creates.
inline constexpr char kServiceVersionText[] = "2.1";

std::string EncodeSettings(const CMirvaleDoc& doc);
// Throws ArchiveError when the bytes are not a settings document.
CMirvaleDoc DecodeSettings(std::string_view bytes);
// Throws what DecodeSettings would, keeping none of the records (at most one of each level is
// built at a time).
void CheckSettings(std::string_view bytes);

// The service's defaults for a new file, applied over what the document holds.
void ApplyServiceDefaults(CMirvaleDoc& doc);

// Desktop start: reads <programFolder>/Mirvale.ini with the policy's attempts. On failure the
// document keeps what it held. Returns whether the file was read.
bool DesktopLoadSettings(CMirvaleDoc& doc, const std::string& programFolder,
                         const platform::RetryPolicy& policy = {});

// Desktop commit: hands the document over in dataFolder (creating it) under the account's own
// name, Mirvale.ini.<uid> (see platform/handover_file.h), and calls signalService (control code
// 134), which returns the service's answer (see common/handover_status.h) or none when none came.
// Up to the policy's attempts, each writing the file again, while the file could not be written,
// the service's answer did not come while the file still waited, or another account held the
// name (the request has the service give it back). A file the service did not take is withdrawn
// before the result is told, so that nothing told unsaved is carried out later; one it took and
// did not answer for is told by its fate (see platform::FateOf).
struct DesktopSave {
  enum class Outcome { Saved, NotSaved, NotKnownYet };
  Outcome outcome = Outcome::NotSaved;
  int fileError = 0;                              // errno of the last failed write of the hand-over file
  std::optional<uint32_t> answer;                 // the service's last answer; none when none came
  std::optional<platform::HandedOverFile> taken;  // NotKnownYet: the file the service took
};
DesktopSave DesktopSaveSettings(const CMirvaleDoc& doc, const std::string& dataFolder,
                                const std::function<std::optional<uint32_t>()>& signalService,
                                const platform::RetryPolicy& policy = {});

// Service load: reads <programFolder>/Mirvale.ini once. When it is missing or unreadable, the
// defaults are applied over the document and the file is written anew; a file that exists but
// cannot be read or parsed (also a link, a FIFO or an oversized file) is first moved aside to
// Mirvale.ini.bad-<time> and logged. A file that holds exactly the defaults (the one written
// here) loads as Defaults too. Failed only when the file can be neither read nor written.
enum class SettingsLoad { Read, Defaults, Failed };
SettingsLoad ServiceLoadSettings(CMirvaleDoc& doc, const std::string& programFolder);

// Service save: rewrites <programFolder>/Mirvale.ini with the policy's attempts.
bool ServiceSaveSettings(const CMirvaleDoc& doc, const std::string& programFolder,
                         const platform::RetryPolicy& policy = {});

// Service take-over (control code 134, the start and every tick): takes the file handed over at
// dataFolder/name (Mirvale.ini or an account's Mirvale.ini.<uid>) in one step, moving it to
// claimer's claim name (platform::ClaimHandedOverFile; claimed: a claim already made, which a
// killed service left), checks it whole without keeping any of its records and makes it the
// program folder's file. Its bytes, which DecodeSettings then reads (the caller may first drop
// the settings in use, so that the old and the new ones are never in memory together), come with
// kHandOverTaken; otherwise the settings stay as they are and the status says why: nothing stood
// there (withdrawn by its desktop first), the file is not account's (the one its name says) or
// cannot be read (set aside and logged), or Mirvale.ini could not be written (no room, an I/O
// error: left as it was, the file set aside, logged naming the cause and the file's owner).
struct SettingsTakeOver {
  HandOverStatus status = kHandOverNothing;
  std::optional<std::string> bytes;
  uid_t owner = 0;  // the owner of the file taken
  // Mirvale.ini not written: why (the system's words), and where the file was set aside.
  std::string writeError;
  std::optional<std::string> aside;
};
SettingsTakeOver ServiceTakeOverSettings(const std::string& programFolder, const std::string& dataFolder,
                                         const std::string& name, uid_t claimer, std::optional<uid_t> account,
                                         bool claimed = false);

// Sets what stands at a hand-over path aside, as the one copy kept of its owner's
// (platform::SetHandedOverFileAside), and returns the event text that says so and why; with
// expected, nothing is done (nullopt) once the path no longer stands for that file.
std::optional<std::string> SetHandOverAside(const std::string& path, std::string_view reason,
                                            const std::optional<platform::WaitingFile>& expected = std::nullopt);

// The event text for a file at path that was set aside to aside (nullopt: it could not be).
std::string SetAsideText(const std::string& path, std::string_view reason, const std::optional<std::string>& aside);

}  // namespace mirvale
