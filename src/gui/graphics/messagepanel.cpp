/*
 * Builds the message editor: a text box, lists for size, vertical shift, zoom, slot and font, two
 * check boxes, two download buttons and a preview menu. fields() gathers the current choices into
 * one MessagePanelFields, which each download and preview hands to the graphics functions along
 * with the device context. Downloads run while an EscapeStop lives, so Esc can stop them, and
 * finish() keeps the last text a result reports and passes a rebuilt slot list on through
 * slotRecorded. The text box holds plain line feeds while everything outside the panel sees CR LF.
 */
#include "gui/graphics/messagepanel.h"

#include "edges/devicecontext.h"
#include "graphics/textraster.h"
#include "gui/graphics/escapestop.h"
#include "gui/graphics/panellists.h"
#include "gui/graphics/previewwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace cdesk {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr int kSteps = 20; // "上移20" … "下移20", "缩小20" … "放大20" (px)

} // namespace

MessagePanel::MessagePanel(DeviceContext& ctx, PreviewWindow& preview, QWidget* parent)
    : QGroupBox(QStringLiteral("编辑滚动图文短信"), parent)
    , m_ctx(ctx)
    , m_preview(preview) {
    setObjectName(QStringLiteral("Frame10"));
    // A default-constructed MessagePanelFields gives the starting choices; open() uses it again to
    // reset shift, zoom and slot.
    const graphics::MessagePanelFields defaults;

    m_textBox = new QPlainTextEdit(this);
    m_textBox->setObjectName(QStringLiteral("Text7"));
    setMessageText(defaults.text);

    // Size and slot are lists the operator cannot type into, so they always hold a valid choice.
    m_size = panellists::makeList({QStringLiteral("大号"), QStringLiteral("小号")},
                                  QStringLiteral("Combo10_0"), defaults.small ? 1 : 0, this);
    m_shift =
        panellists::makeList(panellists::stepEntries(QStringLiteral("上移"), QStringLiteral("下移"), kSteps),
                             QStringLiteral("Combo10_1"), defaults.shift, this);
    m_zoom =
        panellists::makeList(panellists::stepEntries(QStringLiteral("缩小"), QStringLiteral("放大"), kSteps),
                             QStringLiteral("Combo10_2"), defaults.zoom, this);
    // Slot numbers start at 1 and list indexes at 0: slot 1 is index 0, and fields() adds the 1
    // back.
    m_slot = panellists::makeList(panellists::numberEntries(1, graphics::kMessageSlots),
                                  QStringLiteral("Combo10_3"), defaults.slot - 1, this);
    // Empty with nothing selected until setFontList fills it.
    m_font = panellists::makeList({}, QStringLiteral("Combo11"), -1, this);
    m_bold = new QCheckBox(QStringLiteral("粗体"), this);
    m_bold->setObjectName(QStringLiteral("Check1"));
    m_bold->setChecked(defaults.bold);
    m_show = new QCheckBox(QStringLiteral("下载完毕立即显示"), this);
    m_show->setObjectName(QStringLiteral("Check3"));
    m_show->setChecked(defaults.show);

    m_textButton = new QPushButton(QStringLiteral("下载字符"), this);
    m_textButton->setObjectName(QStringLiteral("Command2"));
    m_pictureButton = new QPushButton(QStringLiteral("下载图片"), this);
    m_pictureButton->setObjectName(QStringLiteral("Command24"));
    connect(m_textButton, &QPushButton::clicked, this, &MessagePanel::downloadText);
    connect(m_pictureButton, &QPushButton::clicked, this, &MessagePanel::downloadPicture);
    m_previewButton =
        panellists::makePreviewButton(QStringLiteral("PreviewButton10"),
                                      {{QStringLiteral("下载字符"), QStringLiteral("PreviewText10")},
                                       {QStringLiteral("下载图片"), QStringLiteral("PreviewPicture10")}},
                                      this);
    // The two actions come back in the order of the pairs given to makePreviewButton: text first,
    // picture second.
    const QList<QAction*> previews = m_previewButton->menu()->actions();
    connect(previews.at(0), &QAction::triggered, this, &MessagePanel::previewText);
    connect(previews.at(1), &QAction::triggered, this, &MessagePanel::previewPicture);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    // Each pair takes two grid columns, label at column * 2 and field at column * 2 + 1; add(1, 1,
    // …) puts the font label at 2 and its list at 3, the column that stretches.
    auto add = [this, grid](int row, int column, const QString& label, QWidget* field) {
        grid->addWidget(new QLabel(label, this), row, column * 2, Qt::AlignRight);
        grid->addWidget(field, row, column * 2 + 1);
    };
    add(0, 0, QStringLiteral("字符大小"), m_size);
    add(0, 1, QStringLiteral("字符垂直调整"), m_shift);
    add(0, 2, QStringLiteral("缩放"), m_zoom);
    add(1, 0, QStringLiteral("保存位置"), m_slot);
    add(1, 1, QStringLiteral("字体"), m_font);
    grid->addWidget(m_bold, 1, 4);
    grid->addWidget(m_show, 1, 5);
    grid->setColumnStretch(3, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_textButton);
    buttons->addWidget(m_pictureButton);
    buttons->addWidget(m_previewButton);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    layout->addWidget(m_textBox, 1);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

// indexOf gives -1 when the default family is not in the list, which leaves no font selected; the
// cast narrows indexOf's size type for setCurrentIndex.
void MessagePanel::setFontList(const QStringList& fonts) {
    m_font->clear();
    m_font->addItems(fonts);
    // A face that can draw Chinese until a stored choice says otherwise.
    m_font->setCurrentIndex(static_cast<int>(fonts.indexOf(graphics::installedDefaultFamily(fonts))));
}

// The text is restored only once a download has reported one; size, font and both check boxes keep
// their current state.
void MessagePanel::open() {
    if (m_lastText)
        setMessageText(*m_lastText);
    const graphics::MessagePanelFields defaults;
    m_shift->setCurrentIndex(defaults.shift);
    m_zoom->setCurrentIndex(defaults.zoom);
    m_slot->setCurrentIndex(defaults.slot - 1);
}

void MessagePanel::setShiftAndZoomEnabled(bool enabled) {
    m_shift->setEnabled(enabled);
    m_zoom->setEnabled(enabled);
}

// Each line feed becomes CR LF: "a\nb" returns "a\r\nb". setMessageText undoes this; a lone CR is
// left as it is.
QString MessagePanel::messageText() const {
    QString text = m_textBox->toPlainText();
    text.replace(QLatin1Char('\n'), kCrLf);
    return text;
}

void MessagePanel::setMessageText(const QString& text) {
    QString shown = text;
    shown.replace(kCrLf, QStringLiteral("\n"));
    m_textBox->setPlainText(shown);
}

// Index 1 of the size list means small; the slot index gets its 1 back.
graphics::MessagePanelFields MessagePanel::fields() const {
    graphics::MessagePanelFields fields;
    fields.text = messageText();
    fields.small = m_size->currentIndex() == 1;
    fields.shift = m_shift->currentIndex();
    fields.zoom = m_zoom->currentIndex();
    fields.slot = m_slot->currentIndex() + 1;
    fields.font = m_font->currentText();
    fields.bold = m_bold->isChecked();
    fields.show = m_show->isChecked();
    return fields;
}

// A result without a last text leaves the kept one, and a result without a slot list emits
// nothing.
void MessagePanel::finish(const graphics::MessageResult& result, bool small) {
    if (result.lastText)
        m_lastText = result.lastText;
    if (result.slotList)
        emit slotRecorded(small, *result.slotList);
}

// The fields are read before the box is changed, so the download gets the values as they were when
// the button was clicked.
void MessagePanel::downloadText() {
    const graphics::MessagePanelFields current = fields();
    // The trailing line breaks go before drawing, and the box shows the text as it is drawn.
    const QString trimmed = graphics::trimMessageText(current.text);
    if (trimmed != current.text)
        setMessageText(trimmed);
    // Lives to the end of the function, so Esc raises the stop request for exactly this download,
    // and its destructor clears the request.
    const EscapeStop escape(m_ctx.link);
    finish(graphics::downloadMessageText(m_ctx, current), current.small);
}

void MessagePanel::downloadPicture() {
    const graphics::MessagePanelFields current = fields();
    const EscapeStop escape(m_ctx.link);
    finish(graphics::downloadMessagePicture(m_ctx, current), current.small);
}

// Nothing is shown when no image comes back.
void MessagePanel::previewText() {
    if (const auto image = graphics::previewMessageText(m_ctx, fields()))
        m_preview.showImage(*image, QStringLiteral("预览 — 下载字符"));
}

void MessagePanel::previewPicture() {
    if (const auto image = graphics::previewMessagePicture(m_ctx, fields()))
        m_preview.showImage(*image, QStringLiteral("预览 — 下载图片"));
}

} // namespace cdesk
