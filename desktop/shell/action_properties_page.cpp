#include "desktop/shell/action_properties_page.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "desktop/shell/action_texts.h"
#include "desktop/shell/command_tree.h"
#include "desktop/shell/settings_conflict_question.h"
#include "desktop/shell/entry_list_page.h"
#include "desktop/shell/mirvale_app.h"
#include "desktop/shell/run_command_page.h"
#include "desktop/shell/settings_widgets.h"

namespace mirvale {

namespace {
// A combo box whose drop-down is the page's command tree.
class TreeComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  // Called instead of showing the list, so the combo box never opens its own drop-down; if this is
  // left unset, the arrow does nothing.
  std::function<void()> onPopup;
  void showPopup() override {
    if (onPopup) onPopup();
  }
};

// Joins the segments of a shell command path in m_strQueryPath; other paths are kept as one
// segment.
const QString kPathSeparator = QStringLiteral("\\r");

void AddNodes(QTreeWidgetItem* parent, QTreeWidget* tree, const std::vector<CommandTreeNode>& nodes) {
  for (const CommandTreeNode& node : nodes) {
    auto* item = parent ? new QTreeWidgetItem(parent, {node.text}) : new QTreeWidgetItem(tree, {node.text});
    AddNodes(item, tree, node.children);
  }
}

// Row order matters: TextOfRow maps rows 0, 1 and 2 to the run command, the mail recipients and
// the trap managers.
const char* const kTodoRows[3] = {"Run Command", "Send Email Message", "Snmp Trap Notification"};

QHBoxLayout* WithUseAll(QWidget* field, QWidget* extra, QPushButton* useAll) {
  auto* row = new QHBoxLayout();
  row->addWidget(field, 1);
  if (extra) row->addWidget(extra);
  row->addWidget(useAll);
  return row;
}
}  // namespace

CConfigurationToolsAction::CConfigurationToolsAction(CMirvaleApp& app, RecordMap<CActionItem>& work,
                                                     const QString& editName, QWidget* parent)
    : QDialog(parent),
      name(new QLineEdit(this)),
      pool(new QComboBox(this)),
      address(new QLineEdit(this)),
      mask(new QLineEdit(this)),
      command(new TreeComboBox(this)),
      value(new QLineEdit(this)),
      changesOnly(new QCheckBox(QStringLiteral("On changes only."), this)),
      todo(new QListWidget(this)),
      app_(app),
      tree_(new QTreeWidget(this)),
      work_(work),
      editName_(editName) {
  setWindowTitle(QStringLiteral("Action Properties"));
  mask->setMaxLength(2);
  mask->setFixedWidth(40);
  // Accepts up to four dot-separated parts of 0 to 255, and the last part may be empty, so partial
  // addresses such as "10.1." can be typed.
  address->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("^((25[0-5]|2[0-4]\\d|1?\\d?\\d)\\.){0,3}(25[0-5]|2[0-4]\\d|1?\\d?\\d)?$")),
      address));
  command->setEditable(true);
  for (const auto& entry : app.Document().m_mapPools) pool->addItem(QString::fromStdString(entry.first));
  tree_->setWindowFlags(Qt::Popup);
  tree_->setHeaderHidden(true);
  tree_->hide();
  // The popup tree stands in for the drop-down and is rebuilt from the chosen pool each time it
  // opens.
  static_cast<TreeComboBox*>(command)->onPopup = [this] { ShowCommandTree(); };
  connect(tree_, &QTreeWidget::itemClicked, this, &CConfigurationToolsAction::ChooseCommand);
  // No pool is chosen at first, and accept refuses an empty pool.
  pool->setCurrentIndex(-1);

  auto* useAllAddress = new QPushButton(QStringLiteral("Use All"), this);
  auto* useAllCommand = new QPushButton(QStringLiteral("Use All"), this);
  auto* useAllValue = new QPushButton(QStringLiteral("Use All"), this);
  auto* slash = new QWidget(this);
  auto* slashRow = new QHBoxLayout(slash);
  slashRow->setContentsMargins(0, 0, 0, 0);
  slashRow->addWidget(new QLabel(QStringLiteral("/"), slash));
  slashRow->addWidget(mask);

  auto* form = new QFormLayout();
  form->addRow(QStringLiteral("Action Name:"), name);
  form->addRow(QStringLiteral("Action Pool:"), pool);
  form->addRow(QStringLiteral("Device Ip:"), WithUseAll(address, slash, useAllAddress));
  form->addRow(QStringLiteral("Command/Query:"), WithUseAll(command, nullptr, useAllCommand));
  form->addRow(QStringLiteral("Parameters/Value:"), WithUseAll(value, nullptr, useAllValue));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(new QLabel(QStringLiteral("Note: Use * as wild card character."), this));
  layout->addWidget(changesOnly);
  todo->setObjectName(QStringLiteral("actionTodo"));
  todo->setFixedHeight(70);
  layout->addWidget(todo);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  connect(useAllAddress, &QPushButton::clicked, this, [this] {
    address->setText(QStringLiteral("0.0.0.0"));
    mask->setText(QStringLiteral("0"));
  });
  connect(useAllCommand, &QPushButton::clicked, this, [this] {
    command->setEditText(QStringLiteral("*"));
    m_strQueryPath = QStringLiteral("*");
  });
  connect(useAllValue, &QPushButton::clicked, this, [this] { value->setText(QStringLiteral("*")); });
  // A typed command or query stands for the whole path.
  connect(command, &QComboBox::editTextChanged, this, [this](const QString& text) {
    if (text != LastPathSegment(m_strQueryPath)) m_strQueryPath = text;
  });

  changesOnly->setChecked(true);
  address->setText(QStringLiteral("0.0.0.0"));
  mask->setText(QStringLiteral("0"));
  value->setText(QStringLiteral("*"));
  command->addItem(QStringLiteral("*"));
  m_strQueryPath = QStringLiteral("*");
  // An empty editName, or one not in the map, leaves the new-action defaults set above.
  const CActionItem* action = editName.isEmpty() ? nullptr : work.Find(editName.toStdString());
  if (action) {
    name->setText(editName);
    name->setEnabled(false);
    // findText gives -1 when the stored pool no longer exists, which leaves no pool chosen; accept
    // then refuses.
    pool->setCurrentIndex(pool->findText(QString::fromStdString(action->m_strPool)));
    if (!action->m_strQuery.empty()) {
      m_strQueryPath = QString::fromStdString(action->m_strQuery);
      // The path is stored before the edit text is set, so the text equals its last segment and
      // the edit handler keeps the whole path.
      command->setEditText(LastPathSegment(m_strQueryPath));
    }
    address->setText(QString::fromStdString(action->m_strAddress));
    mask->setText(QString::fromStdString(action->m_strMaskBits));
    value->setText(QString::fromStdString(action->m_strValue));
    changesOnly->setChecked(action->m_bChangesOnly != 0);
    m_strTrapManagers = QString::fromStdString(action->m_strTrapManagers);
    m_strMailRecipients = QString::fromStdString(action->m_strMailRecipients);
    m_strRunCommand = QString::fromStdString(action->m_strRunCommand);
  } else {
    name->setText(QStringLiteral("New Action"));
  }
  for (int row = 0; row < 3; ++row) {
    auto* item = new QListWidgetItem(QString::fromLatin1(kTodoRows[row]), todo);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(TextOfRow(row).isEmpty() ? Qt::Unchecked : Qt::Checked);
  }
  // Clicks on the list are taken over in eventFilter, so the page, not the list, sets the check
  // boxes.
  todo->viewport()->installEventFilter(this);
}

// Returns a reference, so callers write the member directly; any row other than 0 or 1 maps to the
// trap managers.
QString& CConfigurationToolsAction::TextOfRow(int row) {
  return row == 0 ? m_strRunCommand : row == 1 ? m_strMailRecipients : m_strTrapManagers;
}

bool CConfigurationToolsAction::eventFilter(QObject* watched, QEvent* event) {
  if (watched == todo->viewport() && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    QListWidgetItem* item = todo->itemAt(mouse->position().toPoint());
    if (!item) return false;
    const QRect rect = todo->visualItemRect(item);
    // The first 22 pixels of a row, measured from its left edge, count as the check box; a click
    // farther right opens the row's editor.
    const bool onCheckBox = mouse->position().x() - rect.left() < 22;
    OpenRow(todo->row(item), onCheckBox);
    return true;  // the page decides the check state
  }
  return QDialog::eventFilter(watched, event);
}

void CConfigurationToolsAction::OpenRow(int row, bool onCheckBox) {
  QListWidgetItem* item = todo->item(row);
  // A click on a checked box only unchecks it. The text stays, but accept drops it unless the row
  // is checked again.
  if (onCheckBox && item->checkState() == Qt::Checked) {
    item->setCheckState(Qt::Unchecked);
    return;
  }
  QString& text = TextOfRow(row);
  bool confirmed = false;
  if (row == 0) {
    CConfigurationToolsActionCmdRun page(text, this);
    page.setWindowTitle(item->text());
    // Only an accepted page replaces the row's text; a cancelled page keeps it.
    if ((confirmed = RunDialog(page) == QDialog::Accepted)) text = page.Text();
  } else {
    EntryListPage page(row == 1 ? EntryListPage::Kind::MailRecipients : EntryListPage::Kind::TrapManagers, item->text(),
                       text, this);
    if ((confirmed = RunDialog(page) == QDialog::Accepted)) text = page.Text();
  }
  // After a click on the check box, the row ends checked exactly when it has text, so cancelling
  // on an empty row leaves it unchecked. After a click on the label, a confirmed edit checks the
  // row and a cancelled one changes nothing.
  if (onCheckBox)
    item->setCheckState(text.isEmpty() ? Qt::Unchecked : Qt::Checked);
  else if (confirmed)
    item->setCheckState(Qt::Checked);
}

void CConfigurationToolsAction::ShowCommandTree() {
  WaitCursorScope wait;
  tree_->clear();
  // The tree comes from the pool named in the combo box and a copy of the device database. With no
  // such pool, or one that is neither a shell nor an SNMP pool, an empty tree still opens.
  const CPoolItem* chosen = app_.Document().m_mapPools.Find(pool->currentText().toStdString());
  if (chosen) {
    DeviceDatabaseMap devices;
    app_.Store().CopyDatabaseMap(devices);
    const std::string poolName = pool->currentText().toStdString();
    shellTree_ = chosen->IsShellPool();
    if (shellTree_)
      AddNodes(nullptr, tree_, ShellCommandTree(devices, poolName));
    else if (chosen->IsSnmpPool())
      AddNodes(nullptr, tree_, QueryTree(*chosen, devices, poolName));
  }
  tree_->setGeometry(QRect(command->mapToGlobal(QPoint(0, command->height())), QSize(command->width(), 250)));
  tree_->show();
  tree_->setFocus();
  if (!m_strQueryPath.isEmpty() && m_strQueryPath != QStringLiteral("*")) {
    // For shell trees the stored path is followed segment by segment from the top level; other
    // paths are matched as one top-level item.
    const QStringList segments = shellTree_ ? m_strQueryPath.split(kPathSeparator) : QStringList{m_strQueryPath};
    QTreeWidgetItem* found = nullptr;
    for (const QString& segment : segments) {
      QTreeWidgetItem* next = nullptr;
      const int count = found ? found->childCount() : tree_->topLevelItemCount();
      for (int i = 0; i < count && !next; ++i) {
        QTreeWidgetItem* item = found ? found->child(i) : tree_->topLevelItem(i);
        if (item->text(0) == segment) next = item;
      }
      // The walk stops at the first segment with no match and selects the deepest item found: for
      // A, B, C with C missing, B is selected.
      if (!next) break;
      found = next;
    }
    if (found) {
      tree_->setCurrentItem(found);
      tree_->scrollToItem(found);
    }
  }
}

void CConfigurationToolsAction::ChooseCommand(QTreeWidgetItem* item) {
  tree_->hide();
  if (!item) return;
  QString path = item->text(0);
  // For shell trees each ancestor's text is put in front with the separator, so C under B under A
  // gives A, B and C joined by kPathSeparator.
  if (shellTree_)
    for (QTreeWidgetItem* up = item->parent(); up; up = up->parent()) path = up->text(0) + kPathSeparator + path;
  command->setEditText(item->text(0));
  // This must come after setEditText. The edit handler may first replace the path with the bare
  // item text when that differs from the old path's last segment, and this line restores the full
  // path.
  m_strQueryPath = path;
}

void CConfigurationToolsAction::accept() {
  const QString actionName = name->text();
  if (actionName.isEmpty() || pool->currentText().isEmpty()) {
    ShowRefusal(this, QStringLiteral("Invalid action properties, please set appropriate name and pool."));
    return;
  }
  // A new action may not reuse a name already in the map; an edited action keeps its disabled
  // name.
  if (editName_.isEmpty() && work_.Contains(actionName.toStdString())) {
    ShowRefusal(this, QString::fromStdString(AlreadyExistsText(NamedRecord::Action)));
    return;
  }
  WaitCursorScope wait;
  // Writes straight into the caller's map, adding the record when the name is new.
  CActionItem& action = work_.FindOrAdd(actionName.toStdString());
  action.m_strPool = pool->currentText().toStdString();
  action.m_strAddress = address->text().toStdString();
  action.m_strMaskBits = mask->text().toStdString();
  action.m_strQuery = m_strQueryPath.toStdString();
  action.m_strValue = value->text().toStdString();
  action.m_bChangesOnly = changesOnly->isChecked() ? 1 : 0;
  auto checked = [this](int row) { return todo->item(row)->checkState() == Qt::Checked; };
  // An unchecked row stores empty text, so only checked rows keep their run command, recipients or
  // trap managers.
  action.m_strRunCommand = checked(0) ? m_strRunCommand.toStdString() : std::string();
  action.m_strMailRecipients = checked(1) ? m_strMailRecipients.toStdString() : std::string();
  action.m_strTrapManagers = checked(2) ? m_strTrapManagers.toStdString() : std::string();
  QDialog::accept();
}

}  // namespace mirvale
