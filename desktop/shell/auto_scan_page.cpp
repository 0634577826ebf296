/*
 * A dialog that picks a pool, a frequency and a time for one automatic scan, either a new one or
 * an edited existing row. The result is handed back in row_ once the dialog is accepted.
 */
#include "desktop/shell/auto_scan_page.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <algorithm>

#include "desktop/shell/settings_conflict_question.h"
#include "desktop/shell/settings_widgets.h"

namespace mirvale {

// existingPools are the pools that already have an automatic scan; a null editing means a new row.
CConfigurationToolsOptionsScan::CConfigurationToolsOptionsScan(const QStringList& pools,
                                                               const QStringList& existingPools,
                                                               const AutoScanRow* editing, QWidget* parent)
    : QDialog(parent),
      existingPools_(existingPools),
      editing_(editing != nullptr),
      pool_(new QComboBox(this)),
      frequency_(new QComboBox(this)),
      time_(new QComboBox(this)) {
  setWindowTitle(QStringLiteral("Automatic Scanning"));
  QStringList sorted = pools;
  sorted.sort();
  pool_->addItems(sorted);
  // No pool is chosen for a new row, and accept refuses an empty pool.
  pool_->setCurrentIndex(-1);
  frequency_->addItems(FrequencyTexts());
  time_->addItems(TimeTexts());
  if (editing) {
    // An edited row keeps its pool, which is locked. A frequency or time that is not in the lists
    // falls back to the first entry, because findText gives -1 for it.
    pool_->setCurrentIndex(pool_->findText(editing->pool));
    pool_->setEnabled(false);
    frequency_->setCurrentIndex(std::max(0, frequency_->findText(editing->frequency)));
    time_->setCurrentIndex(std::max(0, time_->findText(editing->time)));
  }
  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("Select pool:"), pool_);
  form->addRow(QStringLiteral("Select frequency:"), frequency_);
  form->addRow(QStringLiteral("Select time:"), time_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
  // The window manager cuts a title wider than the window: room for it, its icon and buttons.
  setMinimumWidth(std::max(minimumSizeHint().width(), fontMetrics().horizontalAdvance(windowTitle()) + 160));
}

void CConfigurationToolsOptionsScan::accept() {
  const QString pool = pool_->currentText();
  if (pool.isEmpty()) {
    ShowRefusal(this, QStringLiteral("Pool not selected, please try again."));
    return;
  }
  // Only a new row is checked against the existing pools, so an edited row does not clash with
  // itself.
  if (!editing_ && existingPools_.contains(pool)) {
    ShowRefusal(this, QString::fromStdString(AlreadyExistsText(NamedRecord::AutomaticScan)));
    return;
  }
  // row_ is filled here, after both checks have passed.
  row_ = AutoScanRow{pool, frequency_->currentText(), time_->currentText(), true};
  QDialog::accept();
}

}  // namespace mirvale
