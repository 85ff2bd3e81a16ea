/*
 * Edits a static picture or text together with its display parameters, and sends them through the
 * graphics:: operations. The constructor builds the widgets, the buttons and the layout, then
 * wires use tracking last. fields() takes a snapshot of the widgets. Each operation passes that
 * copy to a graphics:: call, which may change it, and writeBack then puts changed box text back.
 * m_programmatic marks changes made by the program, so that markUsed counts only the operator's
 * changes, and m_persistence decides whether saveAtExit writes anything. m_textField keeps the
 * text with CR LF line ends, while the box shows LF.
 */
#include "gui/graphics/picturepanel.h"

#include "edges/devicecontext.h"
#include "edges/operator.h"
#include "graphics/textraster.h"
#include "gui/graphics/escapestop.h"
#include "gui/graphics/panellists.h"
#include "gui/graphics/previewwindow.h"
#include "gui/text/autoclosecountdown.h"
#include "gui/text/numberbox.h"
#include "settings/settingsstore.h"
#include "text/sendmode.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace cdesk {

namespace {

// The text field stores CR LF line ends and the plain-text box uses LF. setBoxText and
// onTextEdited convert between the two.
const QString kCrLf = QStringLiteral("\r\n");
constexpr int kShiftSteps = 60;     // "上移60" … "下移60" (2 px a step)
// stepEntries puts "原形" at index N, so this must stay equal to kShiftSteps.
constexpr int kShiftOrigin = 60;    // "原形"
constexpr int kExtraSteps = 60;     // "+1" … "+60" (px)
constexpr int kSpacingLast = 16;    // "0" … "16" (px)
constexpr int kNumberBoxWidth = 52; // px

QLineEdit* numberBox(const QString& text, const QString& name, QWidget* parent) {
    auto* box = new QLineEdit(text, parent);
    box->setObjectName(name);
    box->setMaximumWidth(kNumberBoxWidth);
    return box;
}

} // namespace

// Build order matters: the widgets must exist before layOut and connectUse reach them. Because
// connectUse runs last, the defaults set while building never call markUsed.
PicturePanel::PicturePanel(DeviceContext& ctx, AutoCloseCountdown& countdown, PreviewWindow& preview,
                           QWidget* parent)
    : QGroupBox(sendmode::panelCaption(sendmode::kStaticTempPicture), parent)
    , m_ctx(ctx)
    , m_countdown(countdown)
    , m_preview(preview) {
    setObjectName(QStringLiteral("Frame12"));
    setToolTip(QStringLiteral("编辑静止图文台标"));
    buildFields();
    buildButtons();
    layOut();
    connectUse();
}

void PicturePanel::buildFields() {
    m_textBox = new QPlainTextEdit(this);
    m_textBox->setObjectName(QStringLiteral("RichTextBox4"));
    // The text is filled in before textChanged is connected, so the first fill is not taken as an
    // edit.
    m_textBox->setPlainText(m_textField.shown());
    connect(m_textBox, &QPlainTextEdit::textChanged, this, &PicturePanel::onTextEdited);

    m_horizontal = new QRadioButton(QStringLiteral("文字横排"), this);
    m_horizontal->setObjectName(QStringLiteral("Option5_0"));
    m_horizontal->setChecked(true);
    m_vertical = new QRadioButton(QStringLiteral("文字纵排"), this);
    m_vertical->setObjectName(QStringLiteral("Option5_1"));
    // clicked fires only on the operator's clicks, not on setChecked, so changing the checks from
    // code does not call setVertical.
    connect(m_horizontal, &QRadioButton::clicked, this, [this] { setVertical(false); });
    connect(m_vertical, &QRadioButton::clicked, this, [this] { setVertical(true); });

    // A default-constructed field set supplies the starting value of each field.
    const graphics::PicturePanelFields defaults;
    m_fontSize = numberBox(defaults.fontSize, QStringLiteral("Text12"), this);
    m_spacing = panellists::makeList(panellists::numberEntries(0, kSpacingLast), QStringLiteral("Combo4"),
                                     defaults.spacing, this);
    // The list starts empty with no selection until setFontList fills it.
    m_font = panellists::makeList({}, QStringLiteral("Combo16"), -1, this);
    m_shift = panellists::makeList(
        panellists::stepEntries(QStringLiteral("上移"), QStringLiteral("下移"), kShiftSteps),
        QStringLiteral("Combo15"), kShiftOrigin, this);
    m_extra = panellists::makeList(panellists::extraEntries(kExtraSteps), QStringLiteral("Combo17"),
                                   defaults.extra, this);
    m_bold = new QCheckBox(QStringLiteral("粗体"), this);
    m_bold->setObjectName(QStringLiteral("Check4"));
    m_bold->setChecked(defaults.bold);
    m_offset = numberBox(defaults.offset, QStringLiteral("Text22"), this);
    m_position = numberBox(defaults.position, QStringLiteral("Text9"), this);
    m_background = panellists::makeList(panellists::backgroundEntries(), QStringLiteral("Combo13"),
                                        defaults.background, this);
    m_gray = numberBox(defaults.gray, QStringLiteral("Text23"), this);
    m_brightness = panellists::makeList(panellists::brightnessEntries(), QStringLiteral("Combo27"),
                                        defaults.brightness, this);
    m_time = numberBox(defaults.time, QStringLiteral("Text15"), this);

    // Only these four boxes are wired to a check on each change. writeBack writes only changed
    // text, so the checks do not rerun on values that stay the same.
    checkEveryChange(m_fontSize, FieldId::PictureFontSize, m_ctx.op);
    checkEveryChange(m_time, FieldId::PictureDisplayTime, m_ctx.op);
    checkEveryChange(m_gray, FieldId::PictureGray, m_ctx.op);
    checkEveryChange(m_position, FieldId::PicturePosition, m_ctx.op);
}

void PicturePanel::buildButtons() {
    m_pictureButton = new QPushButton(QStringLiteral("图片下载"), this);
    m_pictureButton->setObjectName(QStringLiteral("Command30"));
    m_textButton = new QPushButton(QStringLiteral("字符下载"), this);
    m_textButton->setObjectName(QStringLiteral("Command31"));
    m_paramsButton = new QPushButton(QStringLiteral("修改显示参数"), this);
    m_paramsButton->setObjectName(QStringLiteral("Command14"));
    connect(m_pictureButton, &QPushButton::clicked, this, &PicturePanel::downloadPicture);
    connect(m_textButton, &QPushButton::clicked, this, &PicturePanel::downloadText);
    connect(m_paramsButton, &QPushButton::clicked, this, &PicturePanel::sendDisplayParams);

    // The preview follows either download: of a picture file or of the text.
    m_previewButton =
        panellists::makePreviewButton(QStringLiteral("PreviewButton12"),
                                      {{QStringLiteral("图片下载"), QStringLiteral("PreviewPicture12")},
                                       {QStringLiteral("字符下载"), QStringLiteral("PreviewText12")}},
                                      this);
    // Index 0 is the picture-download preview and index 1 the text one, in the order given above.
    // Reordering that list means swapping these two connects.
    const QList<QAction*> previews = m_previewButton->menu()->actions();
    connect(previews.at(0), &QAction::triggered, this, &PicturePanel::previewPicture);
    connect(previews.at(1), &QAction::triggered, this, &PicturePanel::previewText);
}

void PicturePanel::layOut() {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    // Each logical column takes two grid columns: the label goes in 2c, aligned right, and the
    // field in 2c + 1. For example, column 2 puts its label in grid column 4 and its field in 5.
    auto add = [this, grid](int row, int column, const QString& label, QWidget* field) {
        grid->addWidget(new QLabel(label, this), row, column * 2, Qt::AlignRight);
        grid->addWidget(field, row, column * 2 + 1);
    };
    add(0, 0, QStringLiteral("字符点阵"), m_fontSize);
    add(0, 1, QStringLiteral("行距"), m_spacing);
    add(0, 2, QStringLiteral("字体"), m_font);
    add(1, 0, QStringLiteral("增高"), m_extra);
    add(1, 1, QStringLiteral("字符垂直调整"), m_shift);
    // The bold box spans grid columns 4–5, the slot of logical column 2 on row 1.
    grid->addWidget(m_bold, 1, 4, 1, 2);
    add(2, 0, QStringLiteral("水平偏移"), m_offset);
    add(2, 1, QStringLiteral("垂直位移"), m_position);
    add(2, 2, QStringLiteral("背景"), m_background);
    add(3, 0, QStringLiteral("灰度调整"), m_gray);
    add(3, 2, QStringLiteral("亮度"), m_brightness);
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(m_time);
    timeRow->addWidget(new QLabel(QStringLiteral("秒"), this));
    // The display time is laid out by hand so that "秒" follows its box. It takes logical column 1
    // of row 3, which is grid columns 2–3.
    grid->addWidget(new QLabel(QStringLiteral("显示时间"), this), 3, 2, Qt::AlignRight);
    grid->addLayout(timeRow, 3, 3);
    // The empty stretch after the last field column takes any extra width.
    grid->setColumnStretch(5, 1);

    auto* options = new QVBoxLayout;
    options->addWidget(m_horizontal);
    options->addWidget(m_vertical);
    options->addStretch();
    auto* textRow = new QHBoxLayout;
    textRow->addWidget(m_textBox, 1);
    textRow->addLayout(options);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pictureButton);
    buttons->addWidget(m_textButton);
    buttons->addWidget(m_paramsButton);
    buttons->addWidget(m_previewButton);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    // Stretch 1 makes the text box, not the grid or the buttons, take the spare height.
    layout->addLayout(textRow, 1);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

void PicturePanel::connectUse() {
    // Any change by the operator counts as use: the fields are then worth storing at exit.
    for (QLineEdit* box : {m_fontSize, m_offset, m_position, m_gray, m_time})
        connect(box, &QLineEdit::textChanged, this, &PicturePanel::markUsed);
    // The font list counts too. setFontList and setFields fill it with m_programmatic set, so
    // those fills do not count as use.
    for (QComboBox* list : {m_spacing, m_font, m_shift, m_extra, m_background, m_brightness})
        connect(list, &QComboBox::currentIndexChanged, this, &PicturePanel::markUsed);
    connect(m_bold, &QCheckBox::toggled, this, &PicturePanel::markUsed);
}

// While m_programmatic is set, nothing is marked, and the flag stays true once it is set.
void PicturePanel::markUsed() {
    if (!m_programmatic)
        m_persistence.used = true;
}

// Any value other than the two picture modes, including an unknown one, selects the station logo.
void PicturePanel::setSendMode(int mode) {
    if (mode == sendmode::kStaticTempPicture)
        m_imageKind = graphics::StaticImageKind::Temporary;
    else if (mode == sendmode::kStaticBootPicture)
        m_imageKind = graphics::StaticImageKind::Boot;
    else
        m_imageKind = graphics::StaticImageKind::Logo;
}

void PicturePanel::setFontList(const QStringList& fonts) {
    // The old flag is saved and put back, not cleared, so a call made inside another programmatic
    // change leaves the outer one still quiet.
    const bool wasProgrammatic = std::exchange(m_programmatic, true);
    m_fonts = fonts;
    m_font->clear();
    m_font->addItems(fonts);
    // A face that can draw Chinese until a stored choice says otherwise.
    m_font->setCurrentIndex(static_cast<int>(fonts.indexOf(graphics::installedDefaultFamily(fonts))));
    m_programmatic = wasProgrammatic;
}

graphics::PicturePanelFields PicturePanel::fields() const {
    graphics::PicturePanelFields fields;
    // The text shown may be the vertical layout, not the horizontal text that is saved.
    fields.text = m_textField.shown();
    fields.fontSize = m_fontSize->text();
    fields.spacing = m_spacing->currentIndex();
    fields.font = m_font->currentText();
    fields.shift = m_shift->currentIndex();
    fields.extra = m_extra->currentIndex();
    fields.bold = m_bold->isChecked();
    fields.offset = m_offset->text();
    fields.position = m_position->text();
    fields.background = m_background->currentIndex();
    fields.gray = m_gray->text();
    fields.brightness = m_brightness->currentIndex();
    fields.time = m_time->text();
    // Text is drawn for the screen the panel is on.
    fields.dotsPerInch = screen()->logicalDotsPerInchX();
    return fields;
}

// fields.text is not applied here. A font missing from m_fonts leaves the current choice as it is.
// The combo indices are set directly, and the line edits go through writeBack.
void PicturePanel::setFields(const graphics::PicturePanelFields& fields) {
    const bool wasProgrammatic = std::exchange(m_programmatic, true);
    m_spacing->setCurrentIndex(fields.spacing);
    const qsizetype font = m_fonts.indexOf(fields.font);
    if (font >= 0)
        m_font->setCurrentIndex(static_cast<int>(font));
    m_shift->setCurrentIndex(fields.shift);
    m_extra->setCurrentIndex(fields.extra);
    m_bold->setChecked(fields.bold);
    m_background->setCurrentIndex(fields.background);
    m_brightness->setCurrentIndex(fields.brightness);
    writeBack(fields);
    m_programmatic = wasProgrammatic;
}

// An unchanged box is not set again, so no textChanged fires for it.
void PicturePanel::writeBack(const graphics::PicturePanelFields& fields) {
    // Only what changed is written, so a field's check runs only on a new value.
    const std::pair<QLineEdit*, QString> boxes[] = {{m_fontSize, fields.fontSize},
                                                    {m_offset, fields.offset},
                                                    {m_position, fields.position},
                                                    {m_gray, fields.gray},
                                                    {m_time, fields.time}};
    for (const auto& [box, text] : boxes) {
        if (box->text() != text)
            box->setText(text);
    }
}

// Starts from the current fields, so anything loadPictureParams does not read keeps its value.
// Whatever the panel showed before, the text is rebuilt from the store and the box is left
// editable, horizontal and with its normal colours. setChecked on m_horizontal emits no clicked,
// so setVertical is not called.
void PicturePanel::loadSaved(const SettingsStore& store) {
    graphics::PicturePanelFields loaded = fields();
    const bool paramsRead = graphics::loadPictureParams(store, m_fonts, loaded);
    if (paramsRead)
        setFields(loaded);
    // This is read before the load, and it only feeds the persistence flag.
    const bool textRead = graphics::pictureTextStored(store);
    m_textField = graphics::PictureTextField(graphics::loadPictureText(store));
    // setBoxText is programmatic, so loading does not count as use.
    setBoxText(m_textField.shown());
    m_textBox->setReadOnly(false);
    m_textBox->setPalette(QPalette());
    m_horizontal->setChecked(true);
    m_vertical->setEnabled(true);
    // Once set, loaded stays true for the rest of the run.
    m_persistence.loaded = m_persistence.loaded || paramsRead || textRead;
}

// The saved text is always the horizontal one, even while the vertical layout is shown.
void PicturePanel::saveAtExit(SettingsStore& store) const {
    if (!m_persistence.shouldSave())
        return;
    graphics::savePictureParams(store, m_fonts, fields());
    graphics::savePictureText(store, m_textField.horizontalText());
}

// Example: "a\r\nb" is shown as "a\nb". The programmatic flag keeps onTextEdited from taking this
// as an operator edit.
void PicturePanel::setBoxText(const QString& text) {
    const bool wasProgrammatic = std::exchange(m_programmatic, true);
    QString shown = text;
    shown.replace(kCrLf, QStringLiteral("\n"));
    m_textBox->setPlainText(shown);
    m_programmatic = wasProgrammatic;
}

// Reverses setBoxText: "a\nb" becomes "a\r\nb" before it reaches the text field, and the edit
// counts as use.
void PicturePanel::onTextEdited() {
    if (m_programmatic)
        return;
    QString text = m_textBox->toPlainText();
    text.replace(QLatin1Char('\n'), kCrLf);
    m_textField.edit(text);
    markUsed();
}

// Choosing the orientation already in force does nothing, so a repeated click does not reset the
// box.
void PicturePanel::setVertical(bool vertical) {
    if (vertical == m_textField.vertical())
        return;
    m_textField.setVertical(vertical);
    setBoxText(m_textField.shown());
    // Vertical text is derived from the horizontal one: it cannot be edited, only switched back.
    m_textBox->setReadOnly(vertical);
    // The vertical layout gets the inactive Mid colour as its background, and horizontal gets the
    // default Base colour back.
    QPalette palette = m_textBox->palette();
    palette.setColor(QPalette::Base, vertical ? palette.color(QPalette::Inactive, QPalette::Mid)
                                              : QPalette().color(QPalette::Base));
    m_textBox->setPalette(palette);
    // While the text is vertical, its option is disabled, so the only way out is "文字横排".
    m_vertical->setEnabled(!vertical);
    {
        // The blockers stop both buttons from emitting while their checks are set together. They
        // are released at the closing brace.
        const QSignalBlocker blockHorizontal(m_horizontal);
        const QSignalBlocker blockVertical(m_vertical);
        m_horizontal->setChecked(!vertical);
        m_vertical->setChecked(vertical);
    }
    // When a programmatic change calls this, it does not count as use, because markUsed checks
    // m_programmatic.
    markUsed();
}

// Only a completed send is reported to the operator object, and any other outcome leaves it
// untouched.
void PicturePanel::finishDownload(SendOutcome outcome) {
    if (outcome == SendOutcome::Sent)
        m_ctx.op.moment(Operator::Moment::SendEnded);
}

void PicturePanel::endOwnCountdown() {
    // A countdown in the display-time box gives the box back its value before a download reads it;
    // one in another box (the auto-close seconds) runs on until a new countdown takes over.
    if (m_countdown.box() == m_time)
        m_countdown.end();
}

// The starter captures this, so the download can start a countdown in this panel's time box.
CountdownStarter PicturePanel::countdownStarter() {
    return [this](int seconds) { m_countdown.start(seconds, m_time); };
}

// Order matters here. The countdown ends before fields() so that the time box holds its real
// value. The EscapeStop on the link lives until the method returns. writeBack then shows any field
// the download changed.
void PicturePanel::downloadPicture() {
    markUsed();
    endOwnCountdown();
    graphics::PicturePanelFields current = fields();
    const EscapeStop escape(m_ctx.link);
    const SendOutcome outcome =
        graphics::downloadStaticPicture(m_ctx, current, m_imageKind, QString(), countdownStarter());
    writeBack(current);
    finishDownload(outcome);
}

void PicturePanel::downloadText() {
    markUsed();
    endOwnCountdown();
    graphics::PicturePanelFields current = fields();
    const EscapeStop escape(m_ctx.link);
    const SendOutcome outcome = graphics::downloadStaticText(m_ctx, current, m_imageKind, countdownStarter());
    writeBack(current);
    finishDownload(outcome);
}

// Unlike the downloads, this ends no countdown, holds no EscapeStop and ignores the result.
void PicturePanel::sendDisplayParams() {
    markUsed();
    graphics::PicturePanelFields current = fields();
    graphics::sendStaticDisplayParams(m_ctx, current, m_imageKind);
    writeBack(current);
}

// If the preview gives no image, nothing is shown, but any corrected fields are still written
// back.
void PicturePanel::previewPicture() {
    markUsed();
    graphics::PicturePanelFields current = fields();
    const auto image = graphics::previewStaticPicture(m_ctx, current);
    writeBack(current);
    if (image)
        m_preview.showImage(*image, QStringLiteral("预览 — 图片下载"));
}

void PicturePanel::previewText() {
    markUsed();
    graphics::PicturePanelFields current = fields();
    const auto image = graphics::previewStaticText(m_ctx, current);
    writeBack(current);
    if (image)
        m_preview.showImage(*image, QStringLiteral("预览 — 字符下载"));
}

} // namespace cdesk
