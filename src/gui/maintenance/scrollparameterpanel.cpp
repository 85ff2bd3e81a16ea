/*
 * Builds the scroll-parameter group box and moves values between its widgets and
 * ScrollParameterFields. Eleven rows each pair a caption label with a field: rows 1 and 9 are the
 * position and pause boxes, and the other nine rows take the nine lists in scrollparams::List
 * order. fields() and setFields() are the only bridge between the widgets and the data. open()
 * fills the captions and loads stored values, send() sends and writes back the two boxes, and
 * goBack() hides the panel and signals.
 */
#include "gui/maintenance/scrollparameterpanel.h"

#include "edges/devicecontext.h"
#include "edges/operator.h"
#include "gui/text/numberbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace cdesk {

namespace sp = scrollparams;

namespace {

// The rows of the two typed boxes; every other row holds the next list.
constexpr int kPositionRow = 1;
// With kPositionRow 1 and kPauseRow 9, rows 0, 2–8 and 10 take lists 0, 1–7 and 8, which uses
// exactly kLists lists.
constexpr int kPauseRow = 9;
// The first column holds this many rows; the rest, "保存" and the buttons go to the second.
constexpr int kLeftRows = 6;

} // namespace

ScrollParameterPanel::ScrollParameterPanel(DeviceContext& ctx, QWidget* parent)
    : QGroupBox(QStringLiteral("滚动参数设置"), parent)
    , m_ctx(ctx) {
    setObjectName(QStringLiteral("Frame15"));

    for (int i = 0; i < kLists; ++i) {
        auto* list = new QComboBox(this);
        list->setObjectName(QStringLiteral("Combo7_%1").arg(i));
        // List i is filled from scrollparams entry set i, so index i of m_lists stays aligned with
        // the enum that fields() and setFields() cast to.
        list->addItems(sp::entries(static_cast<sp::List>(i)));
        m_lists[i] = list;
    }
    m_position = new QLineEdit(this);
    m_position->setObjectName(QStringLiteral("Text16"));
    m_pause = new QLineEdit(this);
    m_pause->setObjectName(QStringLiteral("Text17"));
    m_save = new QCheckBox(QStringLiteral("保存"), this);
    m_save->setObjectName(QStringLiteral("Check6"));
    m_setButton = new QPushButton(QStringLiteral("设置"), this);
    m_setButton->setObjectName(QStringLiteral("SetScrollParameters"));
    m_backButton = new QPushButton(QStringLiteral("返回"), this);
    m_backButton->setObjectName(QStringLiteral("Command10"));

    // What the panel shows at program start.
    setFields(ScrollParameterFields{});
    checkEveryChange(m_position, FieldId::ScrollPosition, m_ctx.op);
    checkEveryChange(m_pause, FieldId::ScrollPause, m_ctx.op);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setVerticalSpacing(1);
    int nextList = 0;
    for (int row = 0; row < kRows; ++row) {
        // The captions come with the first opening.
        m_labels[row] = new QLabel(this);
        m_labels[row]->setObjectName(QStringLiteral("Label12_%1").arg(row));
        QWidget* field = nullptr;
        if (row == kPositionRow)
            field = m_position;
        else if (row == kPauseRow)
            field = m_pause;
        else
            field = m_lists[nextList++];
        // Rows 0–5 fill columns 0–1 at grid rows 0–5, and rows 6–10 go to columns 2–3 at grid rows
        // 0–4. For example, row 7 lands at grid row 1, in columns 2 and 3.
        const int gridRow = row < kLeftRows ? row : row - kLeftRows;
        const int column = row < kLeftRows ? 0 : 2;
        layout->addWidget(m_labels[row], gridRow, column);
        layout->addWidget(field, gridRow, column + 1);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_save);
    buttons->addStretch();
    buttons->addWidget(m_setButton);
    buttons->addWidget(m_backButton);
    // The button row goes at grid row 5 (11 − 6), under the right-hand column, spanning its two
    // columns.
    layout->addLayout(buttons, kRows - kLeftRows, 2, 1, 2);
    layout->setColumnStretch(1, 1);
    layout->setColumnStretch(3, 1);

    connect(m_setButton, &QPushButton::clicked, this, &ScrollParameterPanel::send);
    connect(m_backButton, &QPushButton::clicked, this, &ScrollParameterPanel::goBack);
}

void ScrollParameterPanel::open() {
    // rowCaptions() is indexed with at() for every row, so it must hold at least kRows captions.
    for (int row = 0; row < kRows; ++row)
        m_labels[row]->setText(sp::rowCaptions().at(row));
    // Setting the position runs its box's check, as any change does.
    setFields(openScrollParameters(m_ctx.store, fields()));
}

SendOutcome ScrollParameterPanel::send() {
    ScrollParameterFields shown = fields();
    // shown is passed by reference and may come back with changed position or pause text. Only
    // those two boxes are written back; the lists and "保存" are left as they are.
    const SendOutcome outcome = sendScrollParameters(m_ctx, shown);
    m_position->setText(shown.position);
    m_pause->setText(shown.pause);
    return outcome;
}

void ScrollParameterPanel::goBack() {
    hide();
    // Processing events between hiding and emitting lets the panel disappear from the screen
    // before the window shows the send panel.
    m_ctx.op.processEvents();
    emit backRequested();
}

ScrollParameterFields ScrollParameterPanel::fields() const {
    ScrollParameterFields out;
    for (int i = 0; i < kLists; ++i) {
        const auto which = static_cast<sp::List>(i);
        out.list(which) = m_lists[i]->currentIndex();
    }
    out.position = m_position->text();
    out.pause = m_pause->text();
    out.save = m_save->isChecked();
    return out;
}

void ScrollParameterPanel::setFields(const ScrollParameterFields& fields) {
    for (int i = 0; i < kLists; ++i)
        m_lists[i]->setCurrentIndex(fields.list(static_cast<sp::List>(i)));
    m_position->setText(fields.position);
    m_pause->setText(fields.pause);
    m_save->setChecked(fields.save);
}

} // namespace cdesk
