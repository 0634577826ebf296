// Screenshots of the Home pane over a stored scan and of the settings panes with content, on a
// private Xvfb display against a real MirvaleSrv, kept as <build>/screenshots/settings-*.png.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <csignal>

#include <gtest/gtest.h>

#include "common/database_files.h"
#include "common/settings_file.h"
#include "desktop/shell/action_properties_page.h"
#include "desktop/shell/command_ids.h"
#include "desktop/shell/email_server_page.h"
#include "desktop/shell/save_cancel_bar.h"
#include "platform/atomic_file.h"
#include "tests/desktop/support/desktop_harness.h"
#include "tests/desktop/support/qt_environment.h"

namespace mirvale {
namespace {

using testing_support::DesktopHarness;
using testing_support::SaveScreenshot;
using testing_support::ServiceProcess;

// Created during static initialization, one Qt application on a private Xvfb display serves every
// test in this file.
static auto* const qt = testing_support::UseQtApplication(testing_support::Display::Xvfb);

// SetUp writes the settings file and the scan database into the service's program folder before
// the service starts. The service and the desktop then both load this content.
class SettingsScreenshots : public ::testing::Test {
 protected:
  void SetUp() override {
    CMirvaleDoc doc;
    // Defaults come first so that the fields set below override them and every other field stays
    // valid.
    ApplyServiceDefaults(doc);
    for (const char* name : {"office", "lab"}) {
      CPoolItem& pool = doc.m_mapPools.FindOrAdd(name);
      pool.m_bSnmpV1 = 1;
    }
    doc.m_bAutoScan = 1;
    doc.m_mapAutoScan.Set("office", CAutoScanItem{1, "office", 7, 0});
    doc.m_mapAutoScan.Set("lab", CAutoScanItem{0, "lab", 22, 5});
    doc.m_bScanLog = 1;
    doc.m_bLogCsv = 1;
    doc.m_strLogFile = "/var/log/mirvale/audit.log";
    doc.m_nLogKeep = 30;
    doc.m_nLogKeepUnit = 2;
    CActionItem& action = doc.m_mapActions.FindOrAdd("Mail on change");
    action = CActionItem{1, "office", "10.0.0.0", "8", "*", "*", 1, "", "noc@example.net;", ""};
    doc.m_mapActions.Set("Trap all", CActionItem{0, "lab", "0.0.0.0", "0", "*", "*", 0, "", "", "127.0.0.1;"});
    doc.m_bExportCsv = 1;
    doc.m_strExportFolder = "/srv/exports";
    ASSERT_TRUE(platform::WriteFileAtomically(service_.ProgramFile("Mirvale.ini"), EncodeSettings(doc)));
    // By the Home summary's grouping, these five statuses give one changed, two unchanged, one
    // unreachable and one failed device.
    ScanDatabaseHeader header{"1765260000", "office", "Finished", "5"};
    ScanDatabaseMap scan;
    const char* statuses[] = {"Finished with changes", "Finished without changes", "Finished without changes",
                              "Device unreachable", "No response from device"};
    for (int i = 0; i < 5; ++i) {
      std::string address = "10.0.0." + std::to_string(i + 1);
      scan.Set(DeviceKey("office", address), CScanDbItem{"office", address, "dev" + std::to_string(i), statuses[i]});
    }
    ASSERT_TRUE(platform::WriteFileAtomically(service_.ProgramFile("Mirvale.sdb"), EncodeScanDatabase(header, scan)));
    // The harness takes the running service, so the service must start first. The frame is sized
    // before Start and placed at the origin after it.
    ASSERT_TRUE(service_.Start());
    desktop_ = std::make_unique<DesktopHarness>(service_);
    desktop_->Frame().resize(1000, 680);
    ASSERT_TRUE(desktop_->Start());
    desktop_->Frame().move(0, 0);
  }

  // Runs a command and saves the frame. An empty path is a non-fatal failure that carries the
  // name, and the saved file is loaded back for checks.
  QImage Shot(int command, const std::string& name) {
    desktop_->Command(command);
    std::string path = SaveScreenshot(desktop_->Frame(), "settings-" + name);
    EXPECT_FALSE(path.empty()) << name;
    return QImage(QString::fromStdString(path));
  }

  ServiceProcess service_;
  std::unique_ptr<DesktopHarness> desktop_;
};

// The message a Save gets from a hung service, as its box shows it.
TEST_F(SettingsScreenshots, SaveTheHungServiceDidNotAnswer) {
  // The fixture's desktop is replaced by one whose control requests give up after 300 ms, so a
  // stopped service times out quickly.
  desktop_.reset();
  AppOptions quick = testing_support::QuickAppOptions();
  quick.controlTimeout = std::chrono::milliseconds(300);
  desktop_ = std::make_unique<DesktopHarness>(service_, quick);
  ASSERT_TRUE(desktop_->Start());
  desktop_->Command(kCommandOptions);
  auto& bar = dynamic_cast<CConfigurationToolsSave&>(*desktop_->View().Pane(PaneSlot::SaveBar));
  // Save is enabled without any edit, so the bar can be driven directly.
  bar.EnableSave();
  std::string shot;
  QString text;
  QTimer look;
  // Polls every 50 ms for a modal message box. The box is handled once, guarded by text, and its
  // first button is clicked so that the blocking Save can return.
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !text.isEmpty()) return;
    text = box->text();
    shot = SaveScreenshot(*box, "settings-save-not-answered");
    box->buttons().front()->click();
  });
  look.start(50);
  // Install returns the prompter it replaces, and that prompter is put back after the Save.
  std::unique_ptr<Prompter> expecting = Prompter::Install(nullptr);  // real message boxes
  // SIGSTOP freezes the service so the save request runs into the timeout. SIGCONT lets it run
  // again for the tests that follow.
  ASSERT_EQ(kill(service_.Pid(), SIGSTOP), 0);
  bar.Save();
  ASSERT_EQ(kill(service_.Pid(), SIGCONT), 0);
  Prompter::Install(std::move(expecting));
  EXPECT_EQ(text, "The service did not answer in time; nothing was saved.");
  EXPECT_FALSE(shot.empty());
}

TEST_F(SettingsScreenshots, HomeToolsOptionsActionsExport) {
  QImage home = Shot(kCommandHome, "home");
  ASSERT_FALSE(home.isNull());
  Shot(kCommandTools, "tools");
  Shot(kCommandOptions, "options");
  Shot(kCommandActions, "actions");
  Shot(kCommandExport, "export");
}

// At the smallest window the settings panes keep every control whole: none overlaps another,
// and a pane taller than the view scrolls.
TEST_F(SettingsScreenshots, SettingsPanesAtTheSmallestWindowScrollWithoutOverlaps) {
  desktop_->Frame().resize(790, 560);
  for (const auto& [command, name] : {std::pair{kCommandOptions, "options"}, std::pair{kCommandActions, "actions"},
                                      std::pair{kCommandExport, "export"}}) {
    SCOPED_TRACE(name);
    Shot(command, std::string("small-") + name);
    QWidget* pane = desktop_->View().Pane(command == kCommandOptions   ? PaneSlot::Options
                                          : command == kCommandActions ? PaneSlot::Actions
                                                                       : PaneSlot::Export);
    // The pane's grandparent is expected to be the scroll area. A null result ends this pass.
    auto* scroller = qobject_cast<QScrollArea*>(pane->parentWidget()->parentWidget());
    ASSERT_TRUE(scroller);
    if (pane->minimumHeight() > scroller->viewport()->height()) {
      // The scroll range must cover the overflow. For example, a minimum height of 700 in a
      // 500-pixel viewport needs a maximum of at least 200.
      EXPECT_GE(scroller->verticalScrollBar()->maximum(), pane->minimumHeight() - scroller->viewport()->height());
    }
    std::vector<std::pair<QWidget*, QRect>> controls;
    for (QWidget* child : pane->findChildren<QWidget*>()) {
      const bool control = qobject_cast<QAbstractButton*>(child) || qobject_cast<QLineEdit*>(child) ||
                           qobject_cast<QComboBox*>(child) || qobject_cast<QAbstractSpinBox*>(child) ||
                           qobject_cast<QAbstractItemView*>(child) || qobject_cast<QLabel*>(child);
      // Only direct, visible children are compared. Nested controls have geometry in another
      // parent's coordinates.
      if (!control || !child->isVisibleTo(pane) || child->parentWidget() != pane) continue;
      controls.emplace_back(child, child->geometry());
    }
    // Each pair is checked once. A failure names both classes and texts.
    for (size_t i = 0; i < controls.size(); ++i)
      for (size_t j = i + 1; j < controls.size(); ++j)
        EXPECT_FALSE(controls[i].second.intersects(controls[j].second))
            << controls[i].first->metaObject()->className() << " '"
            << controls[i].first->property("text").toString().toStdString() << "' overlaps "
            << controls[j].first->metaObject()->className() << " '"
            << controls[j].first->property("text").toString().toStdString() << "'";
  }
}

TEST_F(SettingsScreenshots, ActionPropertiesAndEmailServerSheets) {
  // A local copy of the document, so the action sheet works on this copy's action map.
  CMirvaleDoc doc = desktop_->App().Document();
  CConfigurationToolsAction action(desktop_->App(), doc.m_mapActions, "Mail on change", &desktop_->Frame());
  action.show();
  action.move(0, 0);
  EXPECT_FALSE(SaveScreenshot(action, "settings-action-properties").empty());
  PaneContext context{desktop_->App(), [](int) {}, [] { return kCommandHome; }, nullptr, {}};
  CConfigurationToolsActionsServer server(context, &desktop_->Frame());
  server.show();
  server.move(0, 0);
  EXPECT_FALSE(SaveScreenshot(server, "settings-email-server").empty());
}

}  // namespace
}  // namespace mirvale
