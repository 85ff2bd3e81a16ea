/*
 * Shows the context's address book as a two-column checkable list, with boxes and buttons that
 * edit it and a button that scans the devices. The book is the model: every edit from the panel
 * goes through an AddressBook call, and the book's rowsChanged, selectionChanged and
 * captionChanged signals redraw the rows, the highlight and the title. Clicking a row selects it
 * in the book and copies it into the boxes, a tick is written back with setChecked, and a
 * right-button release on the list deletes the highlighted row. While scan() runs, an
 * application-wide event filter swallows this window's input and turns Esc into a cancel that the
 * scan's hook reads between polls.
 */
#include "gui/addressbook/addressbookpanel.h"

#include "addressbook/addressbook.h"
#include "addressbook/addressing.h"
#include "edges/devicecontext.h"
#include "edges/operator.h"
#include "gui/addressbook/groupchoice.h"
#include "settings/settingsstore.h"

#include <QApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QStyle>
#include <QTreeWidget>

namespace cdesk {

namespace {
// Tool tip set on both columns of every row the book reports as not usable; such rows get no check
// box.
const QString kUnusableTip = QStringLiteral("地址码不是0-254的数字，不能勾选；选中后用“修改”改正");
constexpr int kShownRows = 5;        // rows the list shows without scrolling
constexpr int kButtonPaddingPx = 24; // around a button's caption
constexpr int kBoxPaddingPx = 14;    // a line edit's frame and margins, with some air
} // namespace

// Measures one real row: a stack item carrying a check box, the warning icon and text is added,
// measured and taken back, so the height covers the tallest kind of row rebuildRows draws. It
// takes row 0 back, so the list must be empty when this runs, and the item must never stay in the
// list past this call. Example: a header of 24, rows of 20 and a frame of 1 give 24 + 5 * 20 + 2 =
// 126 for kShownRows.
int AddressBookPanel::listHeightFor(int rows) const {
    // A row as the list draws it: check box, icon and text.
    QTreeWidgetItem probe({QStringLiteral("0"), QStringLiteral("地址")});
    probe.setCheckState(0, Qt::Unchecked);
    probe.setIcon(0, style()->standardIcon(QStyle::SP_MessageBoxWarning));
    m_list->addTopLevelItem(&probe);
    const int rowHeight = m_list->sizeHintForRow(0);
    m_list->takeTopLevelItem(0);
    return m_list->header()->sizeHint().height() + rows * rowHeight + 2 * m_list->frameWidth();
}

// The book and the operator are held as references into the context, so the context must outlive
// the panel; the book's caption is only the first title, captionChanged keeps it current.
AddressBookPanel::AddressBookPanel(DeviceContext& context, QWidget* parent)
    : QGroupBox(context.addressing.book()->caption(), parent)
    , m_book(*context.addressing.book())
    , m_operator(context.op)
    , m_context(context) {
    setObjectName(QStringLiteral("Frame13"));

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("ListView1"));
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({QStringLiteral("地址码"), QStringLiteral("设备地址说明")});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->header()->resizeSection(0, 80);
    // The filter on the viewport is what turns a right-button release on the list into a delete;
    // see eventFilter.
    m_list->viewport()->installEventFilter(this);

    auto* addressLabel = new QLabel(QStringLiteral("地址码"), this);
    addressLabel->setObjectName(QStringLiteral("Label9"));
    m_addressBox = new QLineEdit(QStringLiteral("0"), this);
    m_addressBox->setObjectName(QStringLiteral("Text8_0"));
    m_addressBox->setAlignment(Qt::AlignCenter);
    auto* descriptionLabel = new QLabel(QStringLiteral("地址说明"), this);
    descriptionLabel->setObjectName(QStringLiteral("Label10"));
    m_descriptionBox = new QLineEdit(QStringLiteral("欢乐歌阁8楼705客房"), this);
    m_descriptionBox->setObjectName(QStringLiteral("Text8_1"));
    m_addButton = new QPushButton(QStringLiteral("添加"), this);
    m_addButton->setObjectName(QStringLiteral("Command19"));
    m_modifyButton = new QPushButton(QStringLiteral("修改"), this);
    m_modifyButton->setObjectName(QStringLiteral("Command22"));
    m_scanButton = new QPushButton(QStringLiteral("扫描连接的设备"), this);
    m_scanButton->setObjectName(QStringLiteral("Command28"));

    // Tight buttons leave the description box room for its pre-filled example, and the box takes
    // at least that much: no character is cut at its edge.
    for (QPushButton* button : {m_addButton, m_modifyButton}) {
        button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->text()) + kButtonPaddingPx);
    }
    // Four characters plus frame is the most the address box ever takes, leaving the spare width
    // to the description column.
    m_addressBox->setMaximumWidth(m_addressBox->fontMetrics().horizontalAdvance(QStringLiteral("0000")) +
                                  kBoxPaddingPx);
    m_descriptionBox->setMinimumWidth(
        m_descriptionBox->fontMetrics().horizontalAdvance(m_descriptionBox->text()) + kBoxPaddingPx);
    // Measured here, before rebuildRows fills the list, because listHeightFor needs the list
    // empty.
    m_list->setMinimumHeight(listHeightFor(kShownRows));

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    m_helpButton = new QPushButton(QStringLiteral("帮助"), this);
    m_helpButton->setObjectName(QStringLiteral("Command23"));
    m_helpButton->setFixedWidth(m_helpButton->fontMetrics().horizontalAdvance(m_helpButton->text()) +
                                kButtonPaddingPx);
    connect(m_helpButton, &QPushButton::clicked, this, &AddressBookPanel::helpRequested);
    m_groupChoice = new GroupChoice(context.store.programFolder(), m_book, m_operator, this);
    // The list spans all nine columns above the row of fields; column 3, the description box,
    // takes every extra pixel.
    layout->addWidget(m_list, 0, 0, 1, 9);
    layout->addWidget(addressLabel, 1, 0);
    layout->addWidget(m_addressBox, 1, 1);
    layout->addWidget(descriptionLabel, 1, 2);
    layout->addWidget(m_descriptionBox, 1, 3);
    layout->addWidget(m_addButton, 1, 4);
    layout->addWidget(m_modifyButton, 1, 5);
    layout->addWidget(m_groupChoice, 1, 6);
    layout->addWidget(m_scanButton, 1, 7);
    layout->addWidget(m_helpButton, 1, 8);
    layout->setColumnStretch(3, 1);

    connect(m_list, &QTreeWidget::itemClicked, this, &AddressBookPanel::onRowClicked);
    connect(m_list, &QTreeWidget::itemChanged, this, &AddressBookPanel::onItemChanged);
    // Both boxes feed onBoxEdited, but it only checks and corrects the address box.
    connect(m_addressBox, &QLineEdit::textChanged, this, &AddressBookPanel::onBoxEdited);
    connect(m_descriptionBox, &QLineEdit::textChanged, this, &AddressBookPanel::onBoxEdited);
    connect(m_addButton, &QPushButton::clicked, this, &AddressBookPanel::onAdd);
    connect(m_modifyButton, &QPushButton::clicked, this, &AddressBookPanel::onModify);
    // The lambda drops the ScanResult that scan() returns; only the signals reach the rest of the
    // window.
    connect(m_scanButton, &QPushButton::clicked, this, [this] { scan(); });
    connect(&m_book, &AddressBook::rowsChanged, this, &AddressBookPanel::rebuildRows);
    connect(&m_book, &AddressBook::selectionChanged, this, &AddressBookPanel::showSelection);
    connect(&m_book, &AddressBook::captionChanged, this, &QGroupBox::setTitle);
    rebuildRows();
}

// Refilling sets check states, which fires itemChanged for every usable row; m_rebuilding makes
// onItemChanged ignore those so the book is never written back from its own redraw.
void AddressBookPanel::rebuildRows() {
    m_rebuilding = true;
    m_list->clear();
    for (int i = 0; i < m_book.rows().size(); ++i) {
        const AddressRow& row = m_book.rows().at(i);
        auto* item = new QTreeWidgetItem(m_list, {row.address, row.description});
        if (m_book.isUsable(i)) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, row.checked ? Qt::Checked : Qt::Unchecked);
            continue;
        }
        // No check box: the row can be selected and mended with "修改", never ticked.
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        item->setIcon(0, style()->standardIcon(QStyle::SP_MessageBoxWarning));
        for (int column = 0; column < 2; ++column) {
            // The disabled text brush greys both columns so an unusable row stands apart from rows
            // that can be ticked.
            item->setForeground(column, palette().brush(QPalette::Disabled, QPalette::Text));
            item->setToolTip(column, kUnusableTip);
        }
    }
    m_rebuilding = false;
    // clear() dropped the highlight, so the book's selected row is shown again once the rows
    // exist.
    showSelection(m_book.selectedRow());
}

// The list's signals are blocked while the highlight is moved from code. A row of -1 or past the
// end finds no item, which leaves nothing selected.
void AddressBookPanel::showSelection(int row) {
    const QSignalBlocker blocker(m_list);
    m_list->clearSelection();
    if (QTreeWidgetItem* item = m_list->topLevelItem(row)) {
        item->setSelected(true);
        m_list->setCurrentItem(item);
        m_list->scrollToItem(item);
    }
}

// Uses the current item rather than the clicked one; with no current item the row is -1 and
// nothing happens. Setting the boxes fires onBoxEdited, so the copied address goes through
// validateBox.
void AddressBookPanel::onRowClicked() {
    const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
    if (row < 0)
        return;
    m_book.selectRow(row);
    const AddressRow& selected = m_book.rows().at(row);
    m_addressBox->setText(selected.address);
    m_descriptionBox->setText(selected.description);
}

// Only column 0 carries the check box. itemChanged also fires for text or icon changes, so the
// book is written only when the tick really differs from what the book holds.
void AddressBookPanel::onItemChanged(QTreeWidgetItem* item, int column) {
    if (m_rebuilding || column != 0)
        return;
    const int row = m_list->indexOfTopLevelItem(item);
    const bool checked = item->checkState(0) == Qt::Checked;
    if (row >= 0 && row < m_book.rows().size() && m_book.rows().at(row).checked != checked)
        m_book.setChecked(row, checked);
}

// Setting the corrected text fires textChanged again and re-enters this slot; it stops there only
// if validateBox returns an already corrected text unchanged.
void AddressBookPanel::onBoxEdited() {
    const QString corrected = AddressBook::validateBox(m_addressBox->text(), m_operator);
    if (corrected != m_addressBox->text())
        m_addressBox->setText(corrected);
}

// The locals are handed to add() and then written back to the boxes, so whatever add() leaves in
// them is what the boxes show.
void AddressBookPanel::onAdd() {
    QString address = m_addressBox->text();
    QString description = m_descriptionBox->text();
    m_book.add(address, description);
    m_addressBox->setText(address);
    m_descriptionBox->setText(description);
}

// A current item that is not selected, as after clearSelection, counts as no row and gives -1.
int AddressBookPanel::highlightedRow() const {
    QTreeWidgetItem* item = m_list->currentItem();
    return item && item->isSelected() ? m_list->indexOfTopLevelItem(item) : -1;
}

void AddressBookPanel::onModify() {
    QString address = m_addressBox->text();
    QString description = m_descriptionBox->text();
    // The row the list shows highlighted, wherever the arrow keys or a right click left it.
    m_book.selectRow(highlightedRow());
    m_book.modify(address, description);
    m_addressBox->setText(address);
    m_descriptionBox->setText(description);
}

// A call while a scan runs, as from an event handled inside processEvents, returns Cancelled at
// once and touches none of the flags. A stale Esc from an earlier scan is cleared before polling
// starts.
ScanResult AddressBookPanel::scan() {
    ScanResult refused;
    if (m_scanning) {
        refused.outcome = SendOutcome::Cancelled;
        return refused;
    }
    ScanResult result;
    {
        m_scanning = true;
        m_cancelRequested = false;
        // The window keeps painting between the polls; its input goes through filterScanInput.
        qApp->installEventFilter(this);
        // The guard removes the filter and resets both flags when the block ends, even if
        // scanDevices throws, and before scanEnded is emitted.
        const auto done = qScopeGuard([this] {
            qApp->removeEventFilter(this);
            m_scanning = false;
            m_cancelRequested = false;
        });
        ScanHooks hooks;
        hooks.cancelRequested = [this] {
            // An Esc pressed (or a close asked for) while the address was polled is waiting: take it now.
            m_context.op.processEvents();
            return m_cancelRequested;
        };
        hooks.showReport = [this](const ScanResult& shown) { emit reportReady(shown.report); };
        result = scanDevices(m_context, hooks);
    }
    // Emitted outside the block, so listeners see m_scanning false and ordinary input flowing
    // again.
    emit scanEnded();
    return result;
}

// Outside a scan this does nothing, so a late Esc cannot cancel the next scan before it starts.
void AddressBookPanel::cancelScan() {
    if (m_scanning)
        m_cancelRequested = true;
}

// Only the input types listed here are eaten; paint, timer and other events pass so the window
// keeps drawing. Input to other top-level windows passes untouched. The Esc press itself is eaten
// after it sets the cancel.
bool AddressBookPanel::filterScanInput(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        break;
    default:
        return false;
    }
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window())
        return false;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        cancelScan();
    return true;
}

// The filter on qApp sees every object's events, so the scan check comes first and lets nothing
// through to the delete below. On empty space the current item stays where it was, and with no
// rows the release goes on to the list. Returning true keeps the release from reaching the list.
bool AddressBookPanel::eventFilter(QObject* watched, QEvent* event) {
    if (m_scanning && filterScanInput(watched, event))
        return true;
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton && !m_book.rows().isEmpty()) {
            // The row under the pointer becomes the highlighted one, and that is the row the
            // question names and the delete removes.
            if (QTreeWidgetItem* item = m_list->itemAt(mouse->position().toPoint()))
                m_list->setCurrentItem(item);
            m_book.selectRow(highlightedRow());
            m_book.deleteSelected();
            return true;
        }
    }
    return QGroupBox::eventFilter(watched, event);
}

} // namespace cdesk
