/*
 * Builds the "其它" maintenance panel and the label that opens and closes it. The constructor lays
 * out a header row (last-operation label, rule, help entry in its rounded frame) above a menu
 * frame of four rounded groups, each holding five entry labels in kGroups order, and routes every
 * entry label and background frame through eventFilter. Hovering an entry turns it red, and
 * m_menuHover records which one, offset by kHoverBase. A left release calls runEntry, which
 * updates the last-operation text and then either sends the menu command itself or emits a signal
 * for the window. OtherPanelToggle reads its own caption to decide whether to open or close,
 * swapping the panel with the widgets it replaces.
 */
#include "gui/maintenance/otherpanel.h"

#include "edges/devicecontext.h"
#include "edges/operator.h"
#include "maintenance/displaycontrol.h"

#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace cdesk {

namespace {

// The entries of each group, by control index, in numbering order (⒈ … ⒛).
constexpr int kGroups[4][5] = {
    {10, 5, 6, 7, 9},
    {11, 8, 2, 3, 4},
    {0, 1, 12, 13, 14},
    {15, 16, 17, 18, 19},
};

// The design's offsets in pixels (15 twips each): the drop-down lists open a little above the
// entry, 150 twips in from the entry or the group.
constexpr int kListInset = 10;
constexpr int kSpeedListRise = 5;
constexpr int kDisplayListRise = 3;

// The design's rounded group frame: orange border (33023 is BGR 0x0080FF).
const QString kRoundedFrame = QStringLiteral("border: 1px solid #ff8000; border-radius: 6px;");

// Line break placed between the paragraphs of speedWarning.
const QString kCrLf = QStringLiteral("\r\n");

// Text of the first of the two questions that confirmSpeedChange asks; the paragraphs are joined
// with CR LF, and a blank line comes before the closing question.
QString speedWarning() {
    return QStringLiteral(
               "警告：修改波特率操作只能在有线通信的情况下进行，使用无线数传模块时，修改波特率会导致"
               "通信暂时失效。") +
           kCrLf +
           QStringLiteral("因为这个操作只修改字幕机的通信波特率，而无线数传模块的波特率并没改变，这样字幕机的"
                          "通信波特率与") +
           kCrLf +
           QStringLiteral("无线数传模块的波特率不一致，将导致通信失效，除非之后重新逐一设置修改无线数传模块的"
                          "波特率") +
           kCrLf + kCrLf + QStringLiteral("您确定要修改吗？");
}

} // namespace

OtherPanel::OtherPanel(DeviceContext& ctx, QWidget* parent)
    : QWidget(parent)
    , m_ctx(ctx) {
    setObjectName(QStringLiteral("OtherPanel"));
    // makeEntry stores each label at m_entries[index], so the list must be sized before any entry
    // is built; every index in kGroups, and kHelpEntryIndex, has to be below
    // kMaintenanceEntryCount.
    m_entries.resize(kMaintenanceEntryCount);

    // The row above the frame: the last operation on the left, the help entry on the right, the
    // rule Line5 between them.
    m_lastOperation = new QLabel(QStringLiteral("其它功能"), this);
    m_lastOperation->setObjectName(QStringLiteral("Label19"));
    m_lastOperation->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont bold = m_lastOperation->font();
    bold.setBold(true);
    m_lastOperation->setFont(bold);
    m_headerRule = new QFrame(this);
    m_headerRule->setObjectName(QStringLiteral("Line5"));
    m_headerRule->setFrameShape(QFrame::HLine);
    m_headerRule->setFrameShadow(QFrame::Plain);
    m_helpFrame = new QFrame(this);
    m_helpFrame->setObjectName(QStringLiteral("Shape3"));
    m_helpFrame->setStyleSheet(QStringLiteral("QFrame#Shape3 { %1 }").arg(kRoundedFrame));
    auto* helpLayout = new QHBoxLayout(m_helpFrame);
    helpLayout->setContentsMargins(8, 2, 8, 2);
    // The help entry is built here, before the groups, and sits in the header row rather than in
    // the menu frame.
    helpLayout->addWidget(makeEntry(kHelpEntryIndex, m_helpFrame));
    auto* header = new QHBoxLayout;
    header->addWidget(m_lastOperation);
    header->addWidget(m_headerRule, 1);
    header->addWidget(m_helpFrame);

    m_menuFrame = new QFrame(this);
    m_menuFrame->setObjectName(QStringLiteral("Frame1"));
    m_menuFrame->setFrameShape(QFrame::NoFrame);
    m_menuFrame->setAutoFillBackground(true);
    m_menuFrame->setBackgroundRole(QPalette::Window);
    auto* groups = new QHBoxLayout(m_menuFrame);
    groups->setContentsMargins(4, 6, 4, 6);
    // Group g goes into m_groups at position g, and runEntry uses m_groups.at(1) to place the
    // display-items list. Each group is a plain frame that holds a rounded shape, which in turn
    // holds the five labels.
    for (int g = 0; g < 4; ++g) {
        auto* frame = new QFrame(m_menuFrame);
        frame->setObjectName(QStringLiteral("Frame3_%1").arg(g));
        frame->setFrameShape(QFrame::NoFrame);
        auto* frameLayout = new QVBoxLayout(frame);
        frameLayout->setContentsMargins(0, 0, 0, 0);
        auto* shape = new QFrame(frame);
        shape->setObjectName(QStringLiteral("Shape1_%1").arg(g));
        shape->setStyleSheet(QStringLiteral("QFrame#Shape1_%1 { %2 }").arg(g).arg(kRoundedFrame));
        auto* entries = new QVBoxLayout(shape);
        entries->setContentsMargins(8, 4, 8, 4);
        entries->setSpacing(2);
        for (int index : kGroups[g])
            entries->addWidget(makeEntry(index, shape));
        frameLayout->addWidget(shape);
        groups->addWidget(frame);
        m_groups.append(frame);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(header);
    layout->addWidget(m_menuFrame, 1);

    // The background under the entries: moving over it clears the highlight.
    for (QWidget* background : findChildren<QFrame*>()) {
        // QLabel derives from QFrame, so findChildren also returns the entry labels; those already
        // have the filter from makeEntry and are skipped here, as are the help frame and the rule.
        // What remains is the menu frame, the group frames and their shapes.
        if (background == m_helpFrame || background == m_headerRule || qobject_cast<QLabel*>(background))
            continue;
        // Mouse tracking makes these frames receive MouseMove without a button held, which
        // eventFilter needs in order to clear the highlight.
        background->setMouseTracking(true);
        background->installEventFilter(this);
    }

    // Closed at startup; the toggle opens it.
    setPanelShown(false);
}

QLabel* OtherPanel::makeEntry(int index, QWidget* parent) {
    const auto entry = maintenanceEntry(index);
    // An index with no maintenance entry still gets a label, with an empty caption.
    auto* label = new QLabel(entry ? entry->caption : QString(), parent);
    label->setObjectName(QStringLiteral("Label2_%1").arg(index));
    label->setCursor(Qt::PointingHandCursor);
    label->installEventFilter(this);
    m_entries[index] = label;
    return label;
}

bool OtherPanel::eventFilter(QObject* watched, QEvent* event) {
    // entryIndex is the watched object's slot in m_entries. Enter and Leave on an entry highlight
    // and clear it; a MouseMove on any other watched frame clears the highlight.
    const int entryIndex = m_entries.indexOf(qobject_cast<QLabel*>(watched));
    if (entryIndex >= 0 && event->type() == QEvent::Enter)
        highlightMenuEntry(entryIndex);
    else if (entryIndex >= 0 && event->type() == QEvent::Leave)
        clearMenuHighlight();
    else if (entryIndex < 0 && event->type() == QEvent::MouseMove) {
        // A move over a group reaches the frame too; only the frame's own background counts.
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        // childAt returns null only where no child widget covers pos, so a move over a group or
        // its labels emits nothing; the highlight is cleared in either case.
        if (watched == m_menuFrame && !m_menuFrame->childAt(pos))
            emit backgroundHovered();
        clearMenuHighlight();
    }
    // A left release on an entry is consumed (returns true), so the label does not process it
    // further; other events, and releases elsewhere, go on to the base filter.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const int index = m_entries.indexOf(qobject_cast<QLabel*>(watched));
        if (index >= 0) {
            runEntry(index);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OtherPanel::setEntryColour(int index, const QColor& colour) {
    // QList::value returns nullptr for an index outside the list, so an unknown index does
    // nothing.
    QLabel* label = m_entries.value(index);
    if (!label)
        return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->update();
}

void OtherPanel::highlightMenuEntry(int index) {
    // Entering the entry that is already highlighted returns early, so the colours are not set
    // again.
    if (index < 0 || index >= m_entries.size() || m_menuHover == kHoverBase + index)
        return;
    // The new entry turns red before the previous one gets its colour back. For example, moving
    // from entry 3 (m_menuHover 131) to entry 5 restores entry 3 and leaves m_menuHover at 133.
    setEntryColour(index, QColor(Qt::red));
    if (m_menuHover >= kHoverBase)
        setEntryColour(m_menuHover - kHoverBase, palette().color(QPalette::ButtonText));
    m_menuHover = kHoverBase + index;
}

void OtherPanel::clearMenuHighlight() {
    if (m_menuHover < kHoverBase)
        return;
    // Subtracting kHoverBase leaves the last index below 128. A second call then returns early,
    // and the next highlight finds no previous entry to restore. For example, 133 becomes 5 and
    // entry 5 gets the button-text colour back.
    m_menuHover -= kHoverBase;
    setEntryColour(m_menuHover, palette().color(QPalette::ButtonText));
}

void OtherPanel::arrange() {
    m_lastOperation->hide();
}

void OtherPanel::setPanelShown(bool shown) {
    m_menuFrame->setVisible(shown);
    m_headerRule->setVisible(shown);
    m_helpFrame->setVisible(shown);
    m_entries[kHelpEntryIndex]->setVisible(shown);
    m_lastOperation->setVisible(shown);
    setVisible(shown);
}

bool OtherPanel::confirmSpeedChange() {
    // && short-circuits: the final question is asked only after a yes to the warning, and a no to
    // either question cancels the speed change.
    return m_ctx.op.ask(speedWarning(), QString(), Operator::Icon::Question) &&
           m_ctx.op.ask(QStringLiteral("最后一次确定，真的要修改吗？"), QString(), Operator::Icon::Question);
}

void OtherPanel::runEntry(int index) {
    const auto entry = maintenanceEntry(index);
    if (!entry)
        return;
    // The cdesk:: prefix is needed because the member lastOperationLabel() would otherwise hide
    // this free function. An entry with no label text leaves the last-operation label unchanged.
    if (const auto text = cdesk::lastOperationLabel(index))
        m_lastOperation->setText(*text);
    QLabel* label = m_entries.at(index);

    switch (entry->action) {
    case MaintenanceAction::DisplayControl:
    case MaintenanceAction::SwitchCaptions:
    case MaintenanceAction::Reboot:
        // "操作完成" shows from inside, once the frame has gone out.
        sendMenuCommand(m_ctx, *entry);
        break;
    case MaintenanceAction::WriteAddress:
        emit writeAddressRequested();
        break;
    case MaintenanceAction::ChangeSpeed:
        // The speed list opens 10 px in from the entry's left edge and 5 px above its top, in
        // global coordinates.
        if (confirmSpeedChange())
            emit speedListRequested(label->mapToGlobal(QPoint(kListInset, -kSpeedListRise)));
        break;
    case MaintenanceAction::StaticCaption:
        emit staticCaptionRequested();
        break;
    case MaintenanceAction::ReadChannels:
        emit readChannelParametersRequested();
        break;
    case MaintenanceAction::StatusReport:
        emit statusReportRequested();
        break;
    case MaintenanceAction::FactoryReset:
        emit factoryResetRequested();
        break;
    case MaintenanceAction::DisplayItems:
        // x comes from the second group's left edge and y from the entry's top. For example, group
        // 1 at global x 300 and the entry at global y 200 open the list at (310, 197).
        emit displayItemListRequested(QPoint(m_groups.at(1)->mapToGlobal(QPoint(kListInset, 0)).x(),
                                             label->mapToGlobal(QPoint(0, -kDisplayListRise)).y()));
        break;
    case MaintenanceAction::Help:
        emit helpRequested(QString::fromUtf8(kHelpFile), QString::fromUtf8(kHelpTopic));
        break;
    }
}

// The start caption differs from the close caption, so the first toggle opens the panel.
OtherPanelToggle::OtherPanelToggle(OtherPanel& panel, QWidget* parent)
    : QLabel(QString::fromUtf8(kStartCaption), parent)
    , m_panel(panel) {
    setObjectName(QStringLiteral("Label8"));
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
    // The rounded rectangle Shape2 it sits on.
    setStyleSheet(QStringLiteral("QLabel#Label8 { border: 1px solid palette(mid); border-radius: 6px; "
                                 "padding: 2px 10px; }"));
}

void OtherPanelToggle::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left release toggles; the base handler still receives every release.
    if (event->button() == Qt::LeftButton)
        toggle();
    QLabel::mouseReleaseEvent(event);
}

void OtherPanelToggle::toggle() {
    const QString closeCaption = QString::fromUtf8(kCloseCaption);
    // Whether the panel is open is read from the caption, not from m_open.
    if (text() != closeCaption) {
        setText(closeCaption);
        // Order on opening: arrange hides the last-operation label, the replaced widgets are
        // hidden, arranging lets the window tidy up, and only then does setPanelShown(true) show
        // the panel together with that label.
        m_panel.arrange();
        for (QWidget* widget : std::as_const(m_replaced))
            widget->hide();
        emit arranging();
        m_panel.setPanelShown(true);
        m_open = true;
    } else {
        setText(QString::fromUtf8(kOpenCaption));
        for (QWidget* widget : std::as_const(m_replaced))
            widget->show();
        m_panel.setPanelShown(false);
        m_open = false;
    }
    // openChanged fires on both branches, after the panel has been shown or hidden.
    emit openChanged(m_open);
}

} // namespace cdesk
