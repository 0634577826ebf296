/*
 * Builds and drives the Scan pane: a pool combo, a scan button with a menu, a stop button, a
 * progress bar and a counter above a sortable result list with search and export. Rows come from
 * three sources: the device database for the chosen pool (PoolRows), the scan database filtered by
 * status (ScanRows), or snapshots a ScanFollower posts while a started scan runs (ApplySnapshot).
 * StartScan commits the scan request and sends the start control before it creates the follower.
 * ScanEnded clears the request, announces the reloaded databases and commits again. The flags
 * busy_, requesting_, showsFollowedScan_ and shownFilter_ decide which source DatabaseReloaded and
 * the menu use, so they change together with the controls.
 */
#include "desktop/pools/scan_pane.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include "common/desktop_database_store.h"
#include "common/status_texts.h"
#include "desktop/pools/pool_properties_dialog.h"
#include "desktop/pools/scan_follower.h"
#include "desktop/pools/scan_list_item.h"
#include "desktop/pools/scan_pane_rules.h"
#include "desktop/pools/scan_pool_button.h"
#include "desktop/pools/scan_results_dialog.h"
#include "desktop/shell/color_list.h"
#include "desktop/shell/command_ids.h"
#include "desktop/shell/list_export.h"
#include "desktop/shell/manual_scan_state.h"
#include "desktop/shell/mirvale_app.h"
#include "desktop/shell/pane_background.h"
#include "desktop/shell/prompter.h"
#include "desktop/shell/wait_cursor.h"
#include "platform/operator_group.h"
#include "platform/service_control_codes.h"

namespace mirvale {
namespace {

// Shown when a control request to the service fails; starting and stopping a scan both use it.
constexpr char kServiceNotResponding[] = "Service not responding, please check your access permissions.";

// Places a label at a fixed pixel position and sizes it to its text; the top rows of the pane are
// laid out absolutely.
QLabel* MakeLabel(const QString& text, QWidget* parent, int x, int y) {
  auto* label = new QLabel(text, parent);
  label->move(x, y);
  label->adjustSize();
  return label;
}

// The pool combo reads the settings' pools again each time its list drops down, keeping the
// chosen pool (also while a scan is followed).
class RefreshingPoolCombo : public QComboBox {
 public:
  RefreshingPoolCombo(std::function<QStringList()> pools, QWidget* parent)
      : QComboBox(parent), pools_(std::move(pools)) {}
  // Refills the items just before the list opens. Signals are blocked so that clear() and
  // addItems() fire neither currentTextChanged, which would empty the result list, nor activated.
  // If the previous text is no longer a pool, findText returns -1 and the combo shows no choice.
  void showPopup() override {
    const QString current = currentText();
    {
      QSignalBlocker quiet(this);
      clear();
      addItems(pools_());
      setCurrentIndex(findText(current, Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
    QComboBox::showPopup();
  }

 private:
  std::function<QStringList()> pools_;
};

QPushButton* MakeButton(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->resize(125, 25);
  return button;
}

}  // namespace

// Geometry is absolute: the title, pool row, progress row and list label sit at fixed y positions
// (8, 52, 90, 122). The search controls, the list and the bottom buttons get their places in
// resizeEvent.
CConfigurationScanPane::CConfigurationScanPane(const PaneContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("Scan"));
  title_ = MakeLabel(QStringLiteral("Scan"), this, 15, 8);
  QFont titleFont(QStringLiteral("arial"));
  titleFont.setPixelSize(24);
  title_->setFont(titleFont);
  title_->setStyleSheet(QStringLiteral("color: rgb(1, 103, 204);"));
  title_->adjustSize();

  poolLabel_ = MakeLabel(QStringLiteral("Pool Name:"), this, 15, 56);
  // The combo asks for the names at each drop-down, reading the keys of the document's pool map,
  // so new pools appear without a settings reload.
  poolCombo_ = new RefreshingPoolCombo(
      [this] {
        QStringList names;
        for (const auto& [name, pool] : context_.app.Document().m_mapPools) names << QString::fromStdString(name);
        return names;
      },
      this);
  poolCombo_->setGeometry(95, 52, 220, 24);
  scanButton_ = new ScanPoolButton(QStringLiteral("Scan Pool"), this);
  scanButton_->setGeometry(325, 51, 125, 26);
  stopButton_ = new QPushButton(QStringLiteral("Stop Scan"), this);
  stopButton_->setGeometry(460, 51, 100, 26);

  progressLabel_ = MakeLabel(QStringLiteral("Scan Progress:"), this, 15, 92);
  progress_ = new QProgressBar(this);
  progress_->setGeometry(110, 90, 300, 18);
  progress_->setTextVisible(false);
  counter_ = new QLabel(this);
  counter_->setGeometry(420, 90, 260, 18);
  // stopLabel_ takes the progress row's place: StopScan shows it instead of the bar, and
  // ApplySnapshot adds a dot to it per snapshot while it is visible.
  stopLabel_ = new QLabel(this);
  stopLabel_->setGeometry(15, 90, 300, 18);

  listLabel_ = MakeLabel(QStringLiteral("Scan results (click any line for details):"), this, 15, 122);
  // The x of 0 is provisional; resizeEvent moves the search label to the right edge.
  searchLabel_ = MakeLabel(QStringLiteral("Search:"), this, 0, 122);
  QFont searchFont(QStringLiteral("arial"));
  searchFont.setPixelSize(14);
  searchFont.setUnderline(true);
  searchLabel_->setFont(searchFont);
  searchLabel_->setStyleSheet(QStringLiteral("color: rgb(0, 0, 128);"));
  searchLabel_->setCursor(Qt::PointingHandCursor);
  searchLabel_->adjustSize();
  // Clicks on the label reach eventFilter, which runs Search just as the button does.
  searchLabel_->installEventFilter(this);
  searchEdit_ = new QLineEdit(this);
  searchButton_ = new QPushButton(this);
  searchButton_->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  searchButton_->setToolTip(QStringLiteral("Search"));

  list_ = new CColorListCtrl(this);
  list_->setColumnCount(4);
  list_->setHeaderLabels({QStringLiteral("Device IP"), QStringLiteral("Device Name"), QStringLiteral("Last Scan"),
                          QStringLiteral("Last Status")});
  list_->setColumnWidth(0, 150);
  list_->setColumnWidth(1, 150);
  list_->setColumnWidth(2, 150);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setAlternatingRowColors(true);
  // The header is clickable but shows no indicator; SortByColumn chooses the direction itself.
  list_->header()->setSectionsClickable(true);
  list_->header()->setSortIndicatorShown(false);

  setButton_ = MakeButton(QStringLiteral("Set Devices..."), this);
  restoreButton_ = MakeButton(QStringLiteral("Restore Devices..."), this);
  compareButton_ = MakeButton(QStringLiteral("Compare Devices..."), this);
  exportButton_ = MakeButton(QStringLiteral("Export Results..."), this);

  // Start stays disabled until a pool is chosen; PoolSelected enables it.
  scanButton_->SetStartEnabled(false);
  stopButton_->setEnabled(false);
  progressLabel_->hide();
  progress_->hide();
  stopLabel_->hide();

  connect(poolCombo_, &QComboBox::activated, this, [this] { PoolSelected(); });
  connect(scanButton_, &QPushButton::clicked, this, [this] { StartScan(); });
  connect(scanButton_, &ScanPoolButton::arrowPressed, this, [this] { OpenScanMenu(); });
  connect(stopButton_, &QPushButton::clicked, this, [this] { StopScan(); });
  connect(searchButton_, &QPushButton::clicked, this, [this] { Search(); });
  connect(searchEdit_, &QLineEdit::returnPressed, this, [this] { Search(); });
  connect(exportButton_, &QPushButton::clicked, this, [this] { ExportDialog(); });
  connect(list_->header(), &QHeaderView::sectionClicked, this, [this](int column) { SortByColumn(column); });
  connect(list_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* row) { OpenResults(row); });
  // These three buttons do not act in the pane; each hands its command id to the shell's
  // dispatcher.
  const std::pair<QPushButton*, int> commands[] = {{setButton_, kCommandSetDevices},
                                                   {restoreButton_, kCommandRestoreDevices},
                                                   {compareButton_, kCommandCompareDevices}};
  for (const auto& [button, command] : commands)
    connect(button, &QPushButton::clicked, this, [this, command = command] { context_.dispatchCommand(command); });
  // An emptied combo text (after a clear or setCurrentIndex(-1)) disables Start and clears the
  // list, except while a followed scan runs, whose rows must stay.
  connect(poolCombo_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    if (text.isEmpty() && !busy_) {
      scanButton_->SetStartEnabled(false);
      list_->clear();
    }
  });
  // Database reloads refresh the rows; settings reloads only drop the pools that were deleted.
  connect(&context_.app, &CMirvaleApp::databaseReloaded, this, [this] { DatabaseReloaded(); });
  connect(&context_.app, &CMirvaleApp::settingsReloaded, this, [this] { DropDeletedPools(); });
}

// Walks the combo backwards so that removeItem does not shift indexes still to be visited.
// Example: items A, B, C with B deleted and A current: i=2 keeps C, i=1 removes B, i=0 keeps A;
// shownDropped stays false and nothing else changes.
void CConfigurationScanPane::DropDeletedPools() {
  const CMirvaleDoc& doc = context_.app.Document();
  bool shownDropped = false;
  {
    QSignalBlocker quiet(poolCombo_);
    for (int i = poolCombo_->count() - 1; i >= 0; --i) {
      // A followed scan keeps its pool until it ends.
      if (busy_ && i == poolCombo_->currentIndex()) continue;
      if (doc.m_mapPools.Contains(poolCombo_->itemText(i).toStdString())) continue;
      // Checked before the removal, because removing the current item moves the current index.
      shownDropped = shownDropped || i == poolCombo_->currentIndex();
      poolCombo_->removeItem(i);
    }
    // Removing the current item makes the combo select a neighbour; resetting to -1 stops another
    // pool from looking chosen next to the old pool's rows.
    if (shownDropped) poolCombo_->setCurrentIndex(-1);
  }
  // currentTextChanged was blocked, so the button, list and counter are reset here explicitly.
  if (shownDropped) {
    scanButton_->SetStartEnabled(false);
    list_->clear();
    counter_->clear();
  }
}

CConfigurationScanPane::~CConfigurationScanPane() = default;

// Adds the name when the combo lacks it (the combo fills only on drop-down), then selects it and
// loads its rows as a user's choice would. findText runs a second time because addItem may just
// have created the entry.
void CConfigurationScanPane::SelectPool(const QString& name) {
  if (poolCombo_->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) poolCombo_->addItem(name);
  poolCombo_->setCurrentIndex(poolCombo_->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive));
  PoolSelected();
}

// Choosing a pool resets the list to that pool's device rows: the status filter and the
// followed-scan view end, marks are dropped, and the sort returns to ascending by address. Start
// stays disabled while a scan is followed.
void CConfigurationScanPane::PoolSelected() {
  const QString pool = poolCombo_->currentText();
  if (pool.isEmpty()) return;
  WaitCursor wait;
  scanButton_->SetStartEnabled(!busy_);
  scanButton_->setFocus();
  shownFilter_ = kFilterNone;
  showsFollowedScan_ = false;
  list_->m_arrMarkedRows.clear();
  list_->clear();
  sortColumn_ = 0;
  ascending_ = true;
  // The list was just cleared, so ShowRows creates every row, and the selection and scroll it
  // restores are empty.
  ShowRows(PoolRows(pool), /*dropOthers=*/true);
}

// Reads a copy of the device database from the store and keeps the devices whose pool equals the
// name exactly; the scan time passes on as the stored string.
std::vector<ShownRow> CConfigurationScanPane::PoolRows(const QString& pool) const {
  std::vector<ShownRow> rows;
  DeviceDatabaseMap copy;
  context_.app.Store().CopyDatabaseMap(copy);
  const std::string poolName = pool.toStdString();
  for (const auto& [key, device] : copy)
    if (device->m_strPool == poolName)
      rows.push_back({QString::fromStdString(device->m_strAddress), QString::fromStdString(device->m_strName),
                      device->m_strScanTime, QString::fromStdString(device->m_strStatus)});
  return rows;
}

// Every row gets the scan header's start time rather than a time of its own. An empty pool matches
// records of any pool.
std::vector<ShownRow> CConfigurationScanPane::ScanRows(int filter, const QString& pool) const {
  std::vector<ShownRow> rows;
  ScanDatabaseMap copy;
  context_.app.Store().CopyScanMap(copy);
  const std::string start = context_.app.Store().ScanHeader().m_strScanStart;
  for (const auto& [key, record] : copy)
    if ((filter == kFilterNone || StatusMatchesFilter(record->m_strStatus, filter)) &&
        (pool.isEmpty() || record->m_strPool == pool.toStdString()))
      rows.push_back({QString::fromStdString(record->m_strAddress), QString::fromStdString(record->m_strName), start,
                      QString::fromStdString(record->m_strStatus)});
  return rows;
}

// Maps the address in column 0 to its row; if two rows share an address, the later one stays in
// the hash.
QHash<QString, ScanListItem*> CConfigurationScanPane::RowsByAddress() const {
  QHash<QString, ScanListItem*> rows;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    // The cast holds because every row this pane creates is a ScanListItem.
    auto* row = static_cast<ScanListItem*>(list_->topLevelItem(i));
    rows.insert(row->text(0), row);
  }
  return rows;
}

// Matches wanted rows to listed ones by address: a match is updated and a miss creates a row.
// rows.take removes each match, so what is left in the hash are the rows not wanted.
void CConfigurationScanPane::ShowRows(const std::vector<ShownRow>& wanted, bool dropOthers) {
  // Rows are updated in place, so the user's selection and scroll position survive a reload.
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  const QString chosen = selected.isEmpty() ? QString() : selected.front()->text(0);
  const int scrolled = list_->verticalScrollBar()->value();
  QHash<QString, ScanListItem*> rows = RowsByAddress();
  bool reshaped = false;
  list_->setUpdatesEnabled(false);
  for (const ShownRow& shown : wanted) {
    ScanListItem* row = rows.take(shown.address);
    if (!row) {
      row = new ScanListItem(list_);
      row->SetAddress(shown.address);
      reshaped = true;
    }
    row->SetCell(1, shown.name);
    row->SetScanTime(shown.scanTime);
    row->SetCell(3, shown.status);
  }
  // With dropOthers false the leftovers stay untouched and the loop breaks at once.
  for (ScanListItem* gone : rows) {
    if (!dropOthers) break;
    delete gone;
    reshaped = true;
  }
  // Marks are cleared only when rows were added or deleted; updates in place keep them.
  if (reshaped) list_->m_arrMarkedRows.clear();
  // Re-sorting by the pane's column and direction moves new rows into place.
  list_->sortItems(sortColumn_, ascending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
  for (int i = 0; i < list_->topLevelItemCount() && !chosen.isEmpty(); ++i)
    if (list_->topLevelItem(i)->text(0) == chosen) list_->topLevelItem(i)->setSelected(true);
  list_->setUpdatesEnabled(true);
  // The scroll value is restored after updates resume; on a shorter list the scroll bar clamps it
  // to its maximum.
  list_->verticalScrollBar()->setValue(scrolled);
}

void CConfigurationScanPane::DatabaseReloaded() {
  // A followed scan fills the list itself; a hidden pane reloads when it is shown.
  if (!isVisible() || busy_) return;
  if (showsFollowedScan_) {
    // A followed scan's rows come from the scan database and stay, as its follower left them;
    // a later scan of another pool adds none.
    ShowRows(ScanRows(kFilterNone, poolCombo_->currentText()), /*dropOthers=*/false);
    // The counter sets the rows listed against the scan header's total.
    counter_->setText(CounterText(list_->topLevelItemCount(), context_.app.Store().ScanHeader().m_strScanTotal));
  } else if (!poolCombo_->currentText().isEmpty()) {
    ShowRows(PoolRows(poolCombo_->currentText()), /*dropOthers=*/true);
  } else if (shownFilter_ != kFilterNone) {
    ShowRows(ScanRows(shownFilter_), /*dropOthers=*/true);
    counter_->setText(CounterText(list_->topLevelItemCount(), context_.app.Store().ScanHeader().m_strScanTotal));
  }
}

void CConfigurationScanPane::StartScan() {
  const QString pool = poolCombo_->currentText();
  if (pool.isEmpty() || busy_ || requesting_) return;
  CMirvaleApp& app = context_.app;
  // Records the pool, the current time and the start time the scan header holds now, in seconds;
  // an empty or non-numeric start gives 0 through toLongLong.
  RequestedScan requested{pool.toStdString(), static_cast<long long>(std::time(nullptr)),
                          QString::fromStdString(app.Store().ScanHeader().m_strScanStart).toLongLong()};
  app.WithDocument([&](CMirvaleDoc& doc) {
    doc.m_strScanPool = pool.toStdString();
    doc.m_strScanUser = app.UserName();
  });
  // A request that never reached the service is withdrawn, in a commit of its own so that no
  // edit is left pending (a commit the service did not take left nothing to withdraw).
  auto refused = [&](const QString& text, bool committed) {
    app.SetFollowingScan(false);
    // Only a committed request left a stored pool to withdraw.
    if (committed) {
      app.WithDocument([](CMirvaleDoc& doc) { doc.m_strScanPool.clear(); });
      app.Commit({this}, CMirvaleApp::OnConflict::KeepMine);
    }
    ShowInformation(this, text);
  };
  // The pane waits for the service's answers; the rest of the program stays in use meanwhile.
  // The request goes on top of the current settings, whatever another member changed.
  requesting_ = true;
  // Set before the commit so the app treats the scan as followed while the request travels; each
  // failure path turns it off again.
  app.SetFollowingScan(true);
  const bool committed = app.Commit({this}, CMirvaleApp::OnConflict::KeepMine);
  const bool started = committed && SendServiceRequest(app, platform::ControlStartScan, this);
  requesting_ = false;
  // A failed commit shows the app's reason; a committed request the service did not answer is
  // withdrawn and shows the generic notice.
  if (!committed) {
    refused(app.CommitFailure(), false);
    return;
  }
  if (!started) {
    refused(QString::fromLatin1(kServiceNotResponding), true);
    return;
  }
  // From here the pane is busy: Start and the menu refuse, Stop is live, and the list empties,
  // ready to be filled by snapshots.
  scanButton_->SetStartEnabled(false);
  busy_ = true;
  showsFollowedScan_ = true;
  scanButton_->SetBusy(true);
  counter_->clear();
  stopButton_->setEnabled(true);
  stopLabel_->hide();
  list_->m_arrMarkedRows.clear();
  list_->clear();
  // A range of 0..0 makes the bar an indeterminate busy indicator until the first snapshot sets
  // the scan total as its maximum.
  progress_->setRange(0, 0);
  progress_->setValue(0);
  progress_->show();
  progressLabel_->show();
  // follower_ owns the follower. It is connected before Start so that no snapshot or end signal is
  // missed.
  follower_ = std::make_unique<ScanFollower>(app.Store(), std::move(requested));
  connect(follower_.get(), &ScanFollower::snapshotRead, this,
          [this](std::shared_ptr<const ScanSnapshot> snapshot) { ApplySnapshot(*snapshot); });
  connect(follower_.get(), &ScanFollower::scanEnded, this, [this] { ScanEnded(); });
  follower_->Start();
}

// Merges one snapshot into the list by address and never removes rows, so rows seen earlier in the
// scan stay. Every row gets the snapshot header's start time, as display text and as seconds under
// kSecondsRole.
void CConfigurationScanPane::ApplySnapshot(const ScanSnapshot& snapshot) {
  const QString scanTime = FormatScanTime(snapshot.header.m_strScanStart);
  const qlonglong seconds = QString::fromStdString(snapshot.header.m_strScanStart).toLongLong();
  // The rows by address, so a pass over a large pool stays one look-up per record.
  QHash<QString, ScanListItem*> rows = RowsByAddress();
  bool appended = false;
  list_->setUpdatesEnabled(false);
  for (const auto& [key, record] : snapshot.map) {
    const QString address = QString::fromStdString(record->m_strAddress);
    // A reference into the hash: operator[] inserts a null entry for a new address, and assigning
    // row stores the new item there, so a repeated address in one snapshot reuses it.
    ScanListItem*& row = rows[address];
    if (!row) {
      row = new ScanListItem(list_);
      row->SetAddress(address);
      appended = true;
    }
    row->SetCell(1, QString::fromStdString(record->m_strName));
    row->setData(2, ScanListItem::kSecondsRole, seconds);
    row->SetCell(2, scanTime);
    row->SetCell(3, QString::fromStdString(record->m_strStatus));
  }
  // Only an added row forces a sort, back to ascending by address; updates in place keep the
  // order.
  if (appended) {
    list_->m_arrMarkedRows.clear();
    list_->sortItems(0, Qt::AscendingOrder);
  }
  list_->setUpdatesEnabled(true);
  const int count = list_->topLevelItemCount();
  // While the bar shows, its maximum follows the header total and its value the row count, capped
  // at the maximum. Example: ProgressTotal gives 40 and 45 rows are listed, so the value is 40.
  // After a stop request the stop label grows instead.
  if (progress_->isVisible()) {
    const int total = ProgressTotal(snapshot.header.m_strScanTotal);
    if (progress_->maximum() != total) progress_->setRange(0, total);
    if (progress_->value() != count) progress_->setValue(std::min(count, progress_->maximum()));
  } else if (stopLabel_->isVisible()) {
    stopLabel_->setText(stopLabel_->text() + QStringLiteral("."));
  }
  const QString counter = CounterText(count, snapshot.header.m_strScanTotal);
  // The text is set only when it changed, so identical snapshots leave the label alone.
  if (counter_->text() != counter) counter_->setText(counter);
}

// Runs from the follower's own signal, so the follower is released and deleted later instead of
// being destroyed while its signal is still being delivered.
void CConfigurationScanPane::ScanEnded() {
  follower_.release()->deleteLater();
  // Start returns only if a pool is still chosen. The list keeps the scan's rows and
  // showsFollowedScan_ stays set, so later reloads read the scan database.
  scanButton_->SetStartEnabled(!poolCombo_->currentText().isEmpty());
  busy_ = false;
  scanButton_->SetBusy(false);
  progress_->setValue(progress_->maximum());
  progressLabel_->hide();
  progress_->hide();
  stopButton_->setEnabled(false);
  stopLabel_->hide();
  CMirvaleApp& app = context_.app;
  // The request is cleared in the document, then the app stops following and announces the
  // reloaded databases. busy_ is already false, so this pane's DatabaseReloaded runs too.
  app.WithDocument([](CMirvaleDoc& doc) { doc.m_strScanPool.clear(); });
  // The follower reloaded both databases: every pane (Home too) shows the scan's end now.
  app.SetFollowingScan(false);
  app.AnnounceDatabaseReloaded();
  // Its result is not shown: the next commit carries the cleared request anyway. The pane takes
  // no start meanwhile, so this commit never overtakes a new request's.
  requesting_ = true;
  app.Commit({this}, CMirvaleApp::OnConflict::KeepMine);
  requesting_ = false;
  // Emitted last, after busy_ is false and the commit has returned.
  emit followingEnded();
}

// Sends only the stop control; the pane stays busy until the follower reports the end. On failure
// only the notice appears.
void CConfigurationScanPane::StopScan() {
  if (!SendServiceRequest(context_.app, platform::ControlStopScan, this)) {
    ShowInformation(this, QString::fromLatin1(kServiceNotResponding));
    return;
  }
  // The stop label replaces the progress bar; ApplySnapshot appends dots to it until ScanEnded
  // hides it.
  stopLabel_->show();
  progress_->hide();
  progressLabel_->hide();
  stopButton_->setEnabled(false);
  stopLabel_->setText(QStringLiteral("Wait while stop scanning..."));
}

// An empty name opens the dialog for a new pool. The dialog deletes itself on close, and only
// acceptance goes on to AfterPoolDialog with the name the dialog holds.
void CConfigurationScanPane::AddPool() {
  auto* dialog = new CConfigurationPoolProperties(context_.app, QString(), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::accepted, this, [this, dialog] { AfterPoolDialog(dialog->PoolName()); });
  dialog->open();
}

// The same dialog, given the chosen pool to edit; nothing opens without a choice.
void CConfigurationScanPane::ModifyPool() {
  const QString pool = poolCombo_->currentText();
  if (pool.isEmpty()) return;
  auto* dialog = new CConfigurationPoolProperties(context_.app, pool, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::accepted, this, [this, dialog] { AfterPoolDialog(dialog->PoolName()); });
  dialog->open();
}

void CConfigurationScanPane::AfterPoolDialog(const QString& poolName) {
  // A pool the settings no longer hold (another member deleted it meanwhile) has nothing to scan.
  if (!context_.app.Document().m_mapPools.Contains(poolName.toStdString())) return;
  // Selecting the pool first loads its rows into the combo and list, so a Yes scans this pool.
  SelectPool(poolName);
  const auto answer = Prompter::Current().Ask(
      this, QMessageBox::Question,
      QStringLiteral("Would you like to start Pool scan? By clicking 'Yes' you will start scanning your pool devices "
                     "now."),
      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  // No and Cancel both leave the pool selected and unscanned.
  if (answer == QMessageBox::Yes) StartScan();
}

// Removes the pool from the document's auto-scan and pool maps, empties the pane and commits the
// settings. Only after a successful commit are the pool's devices removed from the store and the
// service asked to prune.
void CConfigurationScanPane::DeletePool() {
  const std::string pool = poolCombo_->currentText().toStdString();
  CMirvaleApp& app = context_.app;
  if (pool.empty() || !app.Document().m_mapPools.Contains(pool)) return;
  const auto answer = Prompter::Current().Ask(
      this, QMessageBox::Information, QStringLiteral("Are you sure you would like to delete the selected pool?"),
      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  if (answer != QMessageBox::Yes) return;
  // The pane shows the busy cursor while the service is waited for (see AwaitWithoutFreezing).
  app.WithDocument([&](CMirvaleDoc& doc) {
    doc.m_mapAutoScan.Remove(pool);
    doc.m_mapPools.Remove(pool);
  });
  // The combo entry goes before the commit; a refused commit brings it back through SelectPool.
  poolCombo_->removeItem(poolCombo_->currentIndex());
  poolCombo_->setCurrentIndex(-1);
  list_->clear();
  scanButton_->SetStartEnabled(false);
  // The service prunes only what the stored settings no longer hold. A delete it did not take
  // left the pool in the settings, and it is shown again.
  if (!app.CommitSettings(this, {this})) {
    if (app.Document().m_mapPools.Contains(pool)) SelectPool(QString::fromStdString(pool));
    return;
  }
  DeviceDatabaseMap copy;
  app.Store().CopyDatabaseMap(copy);
  bool removed = false;
  for (const auto& [key, device] : copy)
    if (device->m_strPool == pool) removed = app.Store().RemoveDbItem(key) || removed;
  // A prune is requested only when at least one device was removed.
  if (removed) SendServiceRequest(app, platform::ControlPruneDatabase, this);
}

// Upper-cases both sides, so the match ignores case. The list keeps the text in m_strSearch and
// repaints, and the view scrolls to the first row with any column containing it. The edit is
// cleared either way; an empty search leaves m_strSearch as it was.
void CConfigurationScanPane::Search() {
  const QString text = searchEdit_->text().toUpper();
  if (!text.isEmpty()) {
    list_->m_strSearch = text;
    list_->viewport()->update();
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
      QTreeWidgetItem* row = list_->topLevelItem(i);
      bool found = false;
      // Stops at the first matching column, and the outer loop at the first matching row, so only
      // one row is scrolled to.
      for (int column = 0; column < list_->columnCount() && !found; ++column)
        found = row->text(column).toUpper().contains(text);
      if (found) {
        list_->scrollToItem(row);
        break;
      }
    }
  }
  searchEdit_->clear();
}

void CConfigurationScanPane::ExportDialog() {
  QString filter;
  const QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Export Results"), QString(),
      QStringLiteral("CSV (Comma delimited) (*.csv);;Text (Tab delimited) (*.txt)"), &filter);
  // Cancel gives an empty path, and nothing is exported.
  if (!path.isEmpty()) ExportTo(path, filter);
}

// Collects the header titles and every cell as text in the list's current order, so the file
// follows the sorted view.
bool CConfigurationScanPane::ExportTo(const QString& path, const QString& selectedFilter) {
  std::vector<std::string> titles;
  for (int column = 0; column < list_->columnCount(); ++column)
    titles.push_back(list_->headerItem()->text(column).toStdString());
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    std::vector<std::string>& cells = rows.emplace_back();
    for (int column = 0; column < list_->columnCount(); ++column)
      cells.push_back(list_->topLevelItem(i)->text(column).toStdString());
  }
  const std::string file = ExportPathFor(path.toStdString(), selectedFilter.toStdString());
  // When ExportPathReplacesUnasked holds for the final file name, a Yes/No question is put; No
  // returns false with no notice.
  if (ExportPathReplacesUnasked(path.toStdString(), file) &&
      !AskYesNo(this, QString::fromStdString(ReplaceQuestionFor(file))))
    return false;
  if (ExportListToFile(file, ExportTypeFor(file), titles, rows)) return true;
  ShowInformation(this, QString::fromLatin1(kExportFailedText));
  return false;
}

// The direction toggles on every header click, even when the column changes. Example: after
// PoolSelected (ascending), a click on column 2 sorts it descending and the next click ascending.
// Marks are cleared because rows move.
void CConfigurationScanPane::SortByColumn(int column) {
  sortColumn_ = column;
  ascending_ = !ascending_;
  list_->m_arrMarkedRows.clear();
  list_->sortItems(column, ascending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// Clears the search text first, even for a null row, then opens the details for the row's address,
// name and status. With no pool chosen, the pool comes from the scan header.
void CConfigurationScanPane::OpenResults(QTreeWidgetItem* row) {
  list_->m_strSearch.clear();
  list_->viewport()->update();
  if (!row) return;
  QString pool = poolCombo_->currentText();
  if (pool.isEmpty()) pool = QString::fromStdString(context_.app.Store().ScanHeader().m_strScanPool);
  OpenScanResults(context_.app, context_.detailPages, row->text(0), row->text(1), row->text(3), pool, this);
}

// Refused while busy or requesting. SetMenuOpen brackets exec, which blocks in its own event loop;
// a dismissed menu returns null and matches no action.
void CConfigurationScanPane::OpenScanMenu() {
  if (busy_ || requesting_) return;
  scanButton_->SetMenuOpen(true);
  const bool chosen = !poolCombo_->currentText().isEmpty();
  QMenu menu(this);
  QAction* start = menu.addAction(QStringLiteral("Start Scan"));
  menu.setDefaultAction(start);
  menu.addSeparator();
  QAction* modify = menu.addAction(QStringLiteral("Modify Pool"));
  QAction* remove = menu.addAction(QStringLiteral("Delete selected Pool"));
  // Adding stays enabled without a chosen pool.
  QAction* add = menu.addAction(QStringLiteral("Add Pool to the pools list"));
  start->setEnabled(chosen);
  modify->setEnabled(chosen);
  remove->setEnabled(chosen);
  QAction* picked = menu.exec(scanButton_->mapToGlobal(scanButton_->rect().bottomLeft()));
  scanButton_->SetMenuOpen(false);
  if (picked == start)
    StartScan();
  else if (picked == modify)
    ModifyPool();
  else if (picked == remove)
    DeletePool();
  else if (picked == add)
    AddPool();
}

// Only a mouse release on the search label is consumed; every other event passes on.
bool CConfigurationScanPane::eventFilter(QObject* watched, QEvent* event) {
  if (watched == searchLabel_ && event->type() == QEvent::MouseButtonRelease) {
    Search();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void CConfigurationScanPane::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  searchEdit_->clear();
  // An account outside the operators' group could never save the new pool: it is not offered.
  QTimer::singleShot(0, this, [this] {
    if (isVisible() && context_.app.Document().m_mapPools.empty() && platform::ProcessIsOperator()) AddPool();
  });
  // SetIdle empties the combo and the list, so a return to the pane starts with no pool chosen.
  if (!busy_ && !ManualScanUnderWay(context_.app.Document(), context_.app.Store().ScanHeader(),
                                    context_.app.FollowingScan()))
    SetIdle();
  // Runs after SetIdle so that the filtered rows are not cleared again.
  ApplyStatusFilter();
}

void CConfigurationScanPane::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  searchEdit_->clear();
}

// Clears the combo with its signals blocked, so currentTextChanged does not fire; the rest is
// reset directly.
void CConfigurationScanPane::SetIdle() {
  {
    QSignalBlocker quiet(poolCombo_);
    poolCombo_->clear();
  }
  counter_->clear();
  list_->clear();
  shownFilter_ = kFilterNone;
  showsFollowedScan_ = false;
  scanButton_->SetStartEnabled(false);
  busy_ = false;
  scanButton_->SetBusy(false);
}

// The filter is one-shot: none returns at once, otherwise the filtered scan rows are appended
// without clearing the list, sorted ascending by address, and m_nStatusFilter is reset at the end.
// shownFilter_ records the filter only with no pool chosen, which is the case where
// DatabaseReloaded reloads filtered rows.
void CConfigurationScanPane::ApplyStatusFilter() {
  if (m_nStatusFilter == kFilterNone) return;
  list_->m_arrMarkedRows.clear();
  const std::vector<ShownRow> rows = ScanRows(m_nStatusFilter);
  // While a manual scan is pending the rows already listed stay, the filtered ones follow them.
  for (const ShownRow& shown : rows) {
    auto* row = new ScanListItem(list_);
    row->SetAddress(shown.address);
    row->setText(1, shown.name);
    row->SetScanTime(shown.scanTime);
    row->setText(3, shown.status);
  }
  sortColumn_ = 0;
  ascending_ = true;
  list_->sortItems(0, Qt::AscendingOrder);
  // The counter uses the filtered count, not the list's row count, against the scan header's
  // total.
  counter_->setText(CounterText(static_cast<long>(rows.size()), context_.app.Store().ScanHeader().m_strScanTotal));
  if (poolCombo_->currentText().isEmpty()) shownFilter_ = m_nStatusFilter;
  m_nStatusFilter = kFilterNone;
}

void CConfigurationScanPane::paintEvent(QPaintEvent*) { PaintPaneBackground(*this); }

// Right-aligns the search label 180 px from the edge, with the edit and the button after it,
// centred on the label's middle. The list fills from just below them down to the bottom button
// row.
void CConfigurationScanPane::resizeEvent(QResizeEvent*) {
  const int cx = width();
  const int cy = height();
  const QRect label = searchLabel_->geometry();
  searchLabel_->move(cx - label.width() - 180, label.top());
  const int middle = label.center().y();
  searchEdit_->setGeometry(cx - 175, middle - 10, 150, 20);
  searchButton_->setGeometry(cx - 23, middle - 10, 20, 20);
  list_->setGeometry(10, middle + 12, cx - 35, cy - label.bottom() - 65);
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // Column 3 takes the width left after the three 150-pixel columns, the margins and the scroll
  // bar, never under 100. Example: width 1000 and a 17-pixel scroll bar give 1000-17-490-35 = 458.
  list_->setColumnWidth(3, std::max(100, cx - scrollBar - 490 - 35));
  // The four buttons sit 37 px above the bottom, 130 px apart, counted from the right edge.
  setButton_->move(cx - 540, cy - 37);
  restoreButton_->move(cx - 410, cy - 37);
  compareButton_->move(cx - 280, cy - 37);
  exportButton_->move(cx - 150, cy - 37);
}

void RegisterScanPane(PaneRegistry& registry) {
  // The factory builds a new pane for each context and parent it is called with.
  registry.RegisterPane(PaneSlot::Scan, [](const PaneContext& context, QWidget* parent) {
    return new CConfigurationScanPane(context, parent);
  });
}

}  // namespace mirvale
