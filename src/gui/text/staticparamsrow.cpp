/*
 * Builds a horizontal row of widgets for a static text's parameters and converts between those
 * widgets and a StaticTextParams value. setParams keeps the whole value in m_stored and then
 * pushes each shown field into its widget. params() starts from that stored copy and overwrites
 * only the widget-backed fields, so fields the row has no widget for pass through unchanged. The
 * constructor creates every widget before its setParams call, and it connects the two line edits
 * to checkEveryChange only after the defaults are in place.
 */
#include "gui/text/staticparamsrow.h"

#include "gui/text/numberbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace cdesk {

namespace {

// The items are the decimal strings "0" through last, inclusive, so an item's index equals its
// value. params() and setParams rely on this by using currentIndex as the number itself. For
// example, last = 3 gives four items, "0" to "3", and index 2 means 2. A negative last gives an
// empty list.
QComboBox* numberList(int last, const QString& name, QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    for (int value = 0; value <= last; ++value)
        list->addItem(QString::number(value));
    return list;
}

QLabel* label(const QString& text, QWidget* parent) {
    return new QLabel(text, parent);
}

} // namespace

StaticParamsRow::StaticParamsRow(Operator& op, QWidget* parent)
    : QGroupBox(parent)
    , m_operator(op) {
    setObjectName(QStringLiteral("Frame7"));

    // The maximum constants are the last selectable values, so each list holds one item more than
    // its constant.
    m_lineSpacing = numberList(kMaxLineSpacing, QStringLiteral("Combo5"), this);
    m_horizontalOffset = numberList(kMaxHorizontalOffset, QStringLiteral("Combo25"), this);
    m_verticalPosition = new QLineEdit(this);
    m_verticalPosition->setObjectName(QStringLiteral("Text21"));
    m_verticalPosition->setMaximumWidth(48);
    m_brightness = new QComboBox(this);
    m_brightness->setObjectName(QStringLiteral("Combo26"));
    m_brightness->addItems(brightnessEntries());
    m_background = new QComboBox(this);
    m_background->setObjectName(QStringLiteral("Combo21"));
    m_background->addItems(backgroundEntries());
    m_bold = new QCheckBox(QStringLiteral("粗体"), this);
    m_bold->setObjectName(QStringLiteral("Check2"));
    // The bold box and the dot-size box stay hidden but still exist, so params() and setParams
    // carry their values like any shown field.
    m_bold->hide();
    m_dotSize = new QLineEdit(this);
    m_dotSize->setObjectName(QStringLiteral("Text19"));
    m_dotSize->hide();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(3);
    layout->addWidget(label(QStringLiteral("行距"), this));
    layout->addWidget(m_lineSpacing);
    layout->addWidget(label(QStringLiteral("水平偏移"), this));
    layout->addWidget(m_horizontalOffset);
    layout->addWidget(label(QStringLiteral("垂直位置"), this));
    layout->addWidget(m_verticalPosition);
    layout->addWidget(label(QStringLiteral("亮度"), this));
    layout->addWidget(m_brightness, 1);
    layout->addWidget(label(QStringLiteral("背景"), this));
    layout->addWidget(m_background, 1);
    layout->addWidget(m_bold);
    layout->addWidget(m_dotSize);

    // This fills every widget from a default-constructed value before the change checks are
    // connected on the next two lines.
    setParams(StaticTextParams{});
    checkEveryChange(m_verticalPosition, FieldId::StaticTextPosition, m_operator);
    checkEveryChange(m_dotSize, FieldId::StaticTextDotSize, m_operator);
}

StaticTextParams StaticParamsRow::params() const {
    StaticTextParams params = m_stored;
    params.lineSpacing = m_lineSpacing->currentIndex();
    params.horizontalOffset = m_horizontalOffset->currentIndex();
    params.verticalPosition = m_verticalPosition->text();
    params.brightness = m_brightness->currentIndex();
    params.background = m_background->currentIndex();
    params.bold = m_bold->isChecked();
    params.dotSize = m_dotSize->text();
    return params;
}

void StaticParamsRow::setParams(const StaticTextParams& params) {
    // The stored copy is taken first, so the fields params() does not read from a widget come back
    // exactly as given here.
    m_stored = params;
    m_lineSpacing->setCurrentIndex(params.lineSpacing);
    m_horizontalOffset->setCurrentIndex(params.horizontalOffset);
    m_brightness->setCurrentIndex(params.brightness);
    m_background->setCurrentIndex(params.background);
    m_bold->setChecked(params.bold);
    // The boxes check what they are given, as on any other change.
    m_dotSize->setText(params.dotSize);
    m_verticalPosition->setText(params.verticalPosition);
}

} // namespace cdesk
