/*
 * A recipients page that saves the entered test recipients into the settings and then asks the
 * service to send a test mail.
 */
#include "desktop/shell/email_test_page.h"

#include "desktop/shell/await_without_freezing.h"
#include "desktop/shell/mirvale_app.h"
#include "platform/service_control.h"

namespace mirvale {

CConfigurationToolsActionsTest::CConfigurationToolsActionsTest(const PaneContext& context, QWidget* parent)
    : EntryListPage(Kind::TestRecipients, QStringLiteral("Email Test"), QString(), parent), context_(context) {}

void CConfigurationToolsActionsTest::Confirmed() {
  const std::string recipients = Text().toStdString();
  context_.app.WithDocument([&](CMirvaleDoc& doc) { doc.m_strTestRecipients = recipients; });
  // CommitSettings has already shown any failure text, so a failed commit just skips the test
  // mail.
  if (!context_.app.CommitSettings(this)) return;
  const auto timeout = context_.app.ControlTimeout();
  AwaitWithoutFreezing(
      [timeout] {
        return platform::SendServiceControl(platform::ControlSendTestMail, platform::ControlSocketPath(), timeout);
      },
      {window()});
}

}  // namespace mirvale
