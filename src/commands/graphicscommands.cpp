/*
 * Runs the commands that send static pictures and graphic messages: a picture file, text drawn in
 * an installed font, display parameters alone, and a message slot holding text or a small picture.
 * Each run copies its options into the panel's field structs as the window holds them: text boxes
 * as typed text, lists as 0-based entries. It then runs the panel's passesWhileTyping checks,
 * optionally writes a preview PNG after the same checks, sends, and maps the SendOutcome to an
 * exit code. The option builders take their ranges from the field rules and list sizes, and their
 * defaults from a default-constructed PicturePanelFields, so help, checks and the panel's starting
 * values match.
 */
#include "commandcall.h"
#include "commandtable.h"

#include "edges/devicecontext.h"
#include "edges/operator.h"
#include "fields/numberfield.h"
#include "graphics/graphicmessage.h"
#include "graphics/pictureparams.h"
#include "graphics/staticpicture.h"
#include "graphics/textraster.h"

#include <QFile>
#include <QGuiApplication>

namespace cdesk {

namespace {

using namespace graphics;

// The title of every error message shown from this file.
const QString kErrorTitle = QStringLiteral("错误");

// The text picture's "字符垂直调整" lists −120 … +120 pixels in steps of 2; the message panel's
// "缩放" and "字符垂直调整" list −20 … +20 pixels in steps of 1, each from entry 0.
constexpr int kTextShiftRange = kShiftEntries - 1;
// The text picture's list moves by two pixels per entry; checkTextPicture refuses odd shifts, so
// the division in shiftIndex never drops a remainder.
constexpr int kTextShiftStep = 2;
// The message panel's zoom and shift lists both span this many pixels each way, one pixel per
// entry.
constexpr int kMessageRange = 20;

// A shift in pixels as the 0-based entry of its list.
int shiftIndex(const CommandArgs& args, int range, int step) {
    // Adding the range moves the lowest pixel value to entry 0. With the message list (range 20,
    // step 1), −20 gives entry 0, 0 gives 20 and +20 gives 40.
    return (args.number(QStringLiteral("shift")) + range) / step;
}

// --kind temp|boot|logo: the image.
StaticImageKind kindOf(const CommandArgs& args) {
    // oneOf allows only the three words, so only "temp" reaches the last return.
    const QString kind = args.value(QStringLiteral("kind"));
    if (kind == QStringLiteral("boot"))
        return StaticImageKind::Boot;
    if (kind == QStringLiteral("logo"))
        return StaticImageKind::Logo;
    return StaticImageKind::Temporary;
}

// Where and how the image is shown. Text boxes keep their text: the operation checks them with
// the panel's own messages; lists take the number printed on their entry (⒈ is 1, index 0).
void takeDisplayOptions(const CommandArgs& args, PicturePanelFields& fields) {
    fields.offset = args.value(QStringLiteral("offset"));
    fields.position = args.value(QStringLiteral("position"));
    // Lists are 1-based on the command line and 0-based in the fields, so --brightness 1 is entry
    // 0; the option defaults add the 1 back.
    fields.brightness = args.number(QStringLiteral("brightness")) - 1;
    fields.background = args.number(QStringLiteral("background")) - 1;
}

// The gray and time boxes of a download, kept as typed for the panel's own checks.
void takeDownloadOptions(const CommandArgs& args, PicturePanelFields& fields) {
    fields.gray = args.value(QStringLiteral("gray"));
    fields.time = args.value(QStringLiteral("time"));
}

// Text is drawn with the installed fonts, which only a GUI application can reach.
bool canDrawText(Operator& op) {
    // qobject_cast gives null both for a plain QCoreApplication and when no application instance
    // exists.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return true;
    op.message(QStringLiteral("无法绘制文字：需要图形界面程序（QGuiApplication）才能使用已安装的字体"),
               kErrorTitle, Operator::Icon::Error);
    return false;
}

// The installed font of that name (any case), or the default: the first that draws Chinese.
QString chooseFont(const QStringList& fonts, const QString& wanted) {
    // No --font means the default family, chosen from the same list that is searched below.
    if (wanted.isEmpty())
        return installedDefaultFamily(fonts);
    // The list's own spelling is returned, so the field gets the installed name whatever case was
    // typed. An unknown name throws UsageError from run, after the entry's check has already
    // passed.
    for (const QString& name : fonts) {
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return name;
    }
    throw UsageError{QStringLiteral("未安装的字体：") + wanted};
}

// The preview, made after the same checks as the download; false when the checks refused it
// (after their message) or the file cannot be written.
bool writePreview(Operator& op, const QString& path, const std::optional<QImage>& picture) {
    // An empty picture means the checks refused and already showed their message, so none is added
    // here.
    if (!picture)
        return false;
    if (writePreviewPng(*picture, path))
        return true;
    op.message(QStringLiteral("无法写入预览图片：") + path, kErrorTitle, Operator::Icon::Error);
    return false;
}

int exitOf(SendOutcome outcome) {
    return outcome == SendOutcome::Sent ? kExitOk : kExitRefused;
}

int pictureCommand(CommandCall& call) {
    PicturePanelFields fields;
    const StaticImageKind kind = kindOf(call.args);
    takeDisplayOptions(call.args, fields);
    takeDownloadOptions(call.args, fields);
    const QString preview = call.args.value(QStringLiteral("preview"));
    const QString file = call.args.value(QStringLiteral("file"));

    Operator& op = call.ctx.op;
    // The checks stop at the first refusal, so only the first bad box is reported.
    if (!passesWhileTyping(FieldId::PicturePosition, fields.position, op) ||
        !passesWhileTyping(FieldId::PictureGray, fields.gray, op) ||
        !passesWhileTyping(FieldId::PictureDisplayTime, fields.time, op))
        return kExitRefused;
    // The preview is written before the download, and a failed preview stops the send.
    if (!preview.isEmpty() && !writePreview(op, preview, previewStaticPicture(call.ctx, fields, file)))
        return kExitRefused;
    return exitOf(downloadStaticPicture(call.ctx, fields, kind, file));
}

int textPictureCommand(CommandCall& call) {
    const CommandArgs& args = call.args;
    PicturePanelFields fields;
    const StaticImageKind kind = kindOf(args);
    const QString font = args.value(QStringLiteral("font"));
    fields.fontSize = args.value(QStringLiteral("size"));
    fields.spacing = args.number(QStringLiteral("spacing"));
    fields.extra = args.number(QStringLiteral("extra"));
    // The pixel shift becomes the list entry, as the panel stores it.
    fields.shift = shiftIndex(args, kTextShiftRange, kTextShiftStep);
    // Bold is on unless --no-bold is given; --bold only takes part in the clash check.
    fields.bold = !args.flag(QStringLiteral("no-bold"));
    const bool vertical = args.flag(QStringLiteral("vertical"));
    takeDisplayOptions(args, fields);
    // The panel's gray box is checked here too, though text ink is every pixel that is not white.
    takeDownloadOptions(args, fields);
    const QString preview = args.value(QStringLiteral("preview"));
    const QString text = args.text();

    Operator& op = call.ctx.op;
    // This comes before chooseFont, so a run without a GUI application refuses before any font
    // name is looked up.
    if (!canDrawText(op))
        return kExitRefused;
    // The text picture picks from the threePass list, while messages use the sorted list.
    fields.font = chooseFont(installedFontLists().threePass, font);
    // With --vertical the text is split into lines and rebuilt one character a line before
    // drawing.
    fields.text = vertical ? makeVerticalText(textLines(text)) : text;
    // The same command gives the same bytes on any machine, whatever its screen.
    fields.dotsPerInch = kStandardDotsPerInch;
    if (!passesWhileTyping(FieldId::PictureFontSize, fields.fontSize, op) ||
        !passesWhileTyping(FieldId::PicturePosition, fields.position, op) ||
        !passesWhileTyping(FieldId::PictureGray, fields.gray, op) ||
        !passesWhileTyping(FieldId::PictureDisplayTime, fields.time, op))
        return kExitRefused;
    if (!preview.isEmpty() && !writePreview(op, preview, previewStaticText(call.ctx, fields)))
        return kExitRefused;
    return exitOf(downloadStaticText(call.ctx, fields, kind));
}

// Only the position box is checked: this command sends the display fields and no picture.
int displayParamsCommand(CommandCall& call) {
    PicturePanelFields fields;
    const StaticImageKind kind = kindOf(call.args);
    takeDisplayOptions(call.args, fields);
    if (!passesWhileTyping(FieldId::PicturePosition, fields.position, call.ctx.op))
        return kExitRefused;
    return exitOf(sendStaticDisplayParams(call.ctx, fields, kind));
}

int messageCommand(CommandCall& call) {
    const CommandArgs& args = call.args;
    MessagePanelFields fields;
    fields.slot = args.number(QStringLiteral("slot"));
    fields.small = args.flag(QStringLiteral("small"));
    const QString font = args.value(QStringLiteral("font"));
    // Zoom goes the same way as the shift. For example, −20 gives entry 0 and +5 gives entry 25.
    fields.zoom = args.number(QStringLiteral("zoom")) + kMessageRange;
    fields.shift = shiftIndex(args, kMessageRange, 1);
    fields.bold = args.flag(QStringLiteral("bold"));
    // Showing is on unless --no-show is given.
    fields.show = !args.flag(QStringLiteral("no-show"));
    const QString preview = args.value(QStringLiteral("preview"));
    const QString picture = args.value(QStringLiteral("picture"));

    Operator& op = call.ctx.op;
    // checkMessage ensures there is no text when a picture is given, so this path needs no font
    // and no GUI application.
    if (!picture.isEmpty()) {
        if (!preview.isEmpty() &&
            !writePreview(op, preview, previewMessagePicture(call.ctx, fields, picture)))
            return kExitRefused;
        return exitOf(downloadMessagePicture(call.ctx, fields, picture).outcome);
    }
    // The text is read before the GUI check, so stdin is read even when drawing is then refused.
    fields.text = args.text();
    if (!canDrawText(op))
        return kExitRefused;
    fields.font = chooseFont(installedFontLists().sorted, font);
    if (!preview.isEmpty() && !writePreview(op, preview, previewMessageText(call.ctx, fields)))
        return kExitRefused;
    // Both message downloads return a result whose outcome alone decides the exit.
    return exitOf(downloadMessageText(call.ctx, fields).outcome);
}

} // namespace

namespace {

// Options that several commands share; the ranges are the panel's field rules and lists, the
// defaults what the panel shows at start.
Param kindOption() {
    // Mandatory: no default kind is assumed.
    return Param::option(QStringLiteral("kind"), ValueKind::Choice)
        .placeholder(QStringLiteral("K"))
        .oneOf({QStringLiteral("temp"), QStringLiteral("boot"), QStringLiteral("logo")})
        .mandatory()
        .describe(QStringLiteral("temp (the temporary picture), boot (the boot picture) or logo"));
}

QList<Param> displayOptions() {
    // The defaults are the values of a fresh field struct. The list entries are stored 0-based,
    // hence the +1 in the shown default.
    const PicturePanelFields defaults;
    return {Param::option(QStringLiteral("offset"), ValueKind::Field)
                .numberField(FieldId::PictureOffset)
                .defaultValue(defaults.offset)
                .describe(QStringLiteral("horizontal offset, {range}")),
            Param::option(QStringLiteral("position"), ValueKind::Field)
                .numberField(FieldId::PicturePosition)
                .defaultValue(defaults.position)
                .describe(QStringLiteral("vertical position in scan lines, {range}")),
            Param::option(QStringLiteral("brightness"), ValueKind::Integer)
                .range(1, kBrightnessEntries)
                .defaultValue(QString::number(defaults.brightness + 1))
                .describe(QStringLiteral("the brightness list's entry, {range}")),
            Param::option(QStringLiteral("background"), ValueKind::Integer)
                .range(1, kBackgroundEntries)
                .defaultValue(QString::number(defaults.background + 1))
                .describe(QStringLiteral("the background list's entry, {range}"))};
}

Param previewOption() {
    return Param::option(QStringLiteral("preview"), ValueKind::OutputFile)
        .placeholder(QStringLiteral("PNG"))
        .describe(QStringLiteral("also write the packed picture to PNG"));
}

// Includes the preview option, so every command that downloads pictures accepts --preview.
QList<Param> downloadOptions() {
    const PicturePanelFields defaults;
    return {Param::option(QStringLiteral("gray"), ValueKind::Field)
                .numberField(FieldId::PictureGray)
                .defaultValue(defaults.gray)
                .describe(QStringLiteral("gray level adjustment, {range}")),
            Param::option(QStringLiteral("time"), ValueKind::Field)
                .placeholder(QStringLiteral("S"))
                .numberField(FieldId::PictureDisplayTime)
                .defaultValue(defaults.time)
                .describe(QStringLiteral("how long it shows, {range} seconds")),
            previewOption()};
}

Param fontOption() {
    return Param::option(QStringLiteral("font"), ValueKind::Word)
        .describe(QStringLiteral("an installed font family, in any case (default: the first that draws\n"
                                 "Chinese)"));
}

Param textArgument() {
    return Param::argument(QStringLiteral("text"), QStringLiteral("TEXT|-"), ValueKind::Text)
        .describe(QStringLiteral("the text; - reads UTF-8 from stdin"));
}

QList<Param> textPictureOptions() {
    // The shift default is the inverse of shiftIndex: entry × step − range, so parsing it back
    // gives defaults.shift.
    const PicturePanelFields defaults;
    return {fontOption(),
            Param::option(QStringLiteral("size"), ValueKind::Field)
                .numberField(FieldId::PictureFontSize)
                .defaultValue(defaults.fontSize)
                .describe(QStringLiteral("the character height in pixels, {range}")),
            Param::option(QStringLiteral("spacing"), ValueKind::Integer)
                .range(0, kSpacingEntries - 1)
                .defaultValue(QString::number(defaults.spacing))
                .describe(QStringLiteral("line spacing in pixels, {range}")),
            Param::option(QStringLiteral("extra"), ValueKind::Integer)
                .range(0, kExtraEntries - 1)
                .defaultValue(QString::number(defaults.extra))
                .describe(QStringLiteral("extra height in pixels, {range}")),
            Param::option(QStringLiteral("shift"), ValueKind::Integer)
                .range(-kTextShiftRange, kTextShiftRange)
                .defaultValue(QString::number(defaults.shift * kTextShiftStep - kTextShiftRange))
                .describe(QStringLiteral("move the characters down (+) or up (-), {range} in steps of %1\n"
                                         "(default {default})")
                              .arg(kTextShiftStep)),
            Param::option(QStringLiteral("bold")).describe(QStringLiteral("bold strokes (the default)")),
            Param::option(QStringLiteral("no-bold")).describe(QStringLiteral("plain strokes")),
            Param::option(QStringLiteral("vertical")).describe(QStringLiteral("one character a line"))};
}

// --bold and --no-bold, one at most; --shift on its list's steps.
void checkTextPicture(const CommandArgs& args) {
    // --bold alone changes nothing, since bold is the default; it exists only for this clash
    // check.
    if (args.flag(QStringLiteral("bold")) && args.flag(QStringLiteral("no-bold")))
        throw UsageError{QStringLiteral("--bold 与 --no-bold 只能选一个")};
    // Both 3 and −3 are refused, because C++ % keeps the sign (−3 % 2 is −1).
    const int shift = args.number(QStringLiteral("shift"));
    if (shift % kTextShiftStep != 0)
        throw UsageError{QStringLiteral("--shift 应为 %1 的倍数：%2").arg(kTextShiftStep).arg(shift)};
}

// A text, or a picture in its place: one of the two.
void checkMessage(const CommandArgs& args) {
    // TEXT is declared optional in the table, so this check requires exactly one of TEXT and
    // --picture.
    const bool picture = args.has(QStringLiteral("picture"));
    if (picture && args.has(QStringLiteral("text")))
        throw UsageError{QStringLiteral("多余的参数：") + args.value(QStringLiteral("text"))};
    if (!picture && !args.has(QStringLiteral("text")))
        throw UsageError{QStringLiteral("缺少参数：TEXT|-")};
}

} // namespace

// Only text-picture and message have a check step; picture and display-params rely on the table's
// ranges and the panel checks in run.
QList<CommandEntry> graphicsCommands() {
    return {
        {.name = QStringLiteral("picture"),
         .summary = QStringLiteral("send a picture file (BMP, PNG, GIF, JPEG, ICO, …) as the temporary or "
                                   "boot picture or the logo"),
         .params = QList<Param>{kindOption()} + displayOptions() + downloadOptions() +
                   QList<Param>{
                       Param::argument(QStringLiteral("file"), QStringLiteral("FILE"), ValueKind::InputFile)
                           .describe(QStringLiteral(
                               "a BMP, PNG, GIF, JPEG, ICO, PBM, PGM, PPM, XBM or XPM file, at most\n"
                               "896 pixels wide; read whole before anything is sent"))},
         .notes = QStringLiteral(
             "Ctrl-C lets the picture's frame finish and stops (exit 130); a second Ctrl-C stops\n"
             "at once, and the devices take what comes next as the rest of the picture.\n"),
         .run = pictureCommand},
        {.name = QStringLiteral("text-picture"),
         .summary = QStringLiteral("draw a text in an installed font and send it as a static picture"),
         .params = QList<Param>{kindOption()} + textPictureOptions() + displayOptions() + downloadOptions() +
                   QList<Param>{textArgument()},
         .check = checkTextPicture,
         .run = textPictureCommand},
        {.name = QStringLiteral("display-params"),
         .summary = QStringLiteral("change where and how a stored static picture is shown"),
         .params = QList<Param>{kindOption()} + displayOptions(),
         .run = displayParamsCommand},
        {.name = QStringLiteral("message"),
         .summary = QStringLiteral("store a text or a small picture in a graphic message slot"),
         .params =
             {Param::option(QStringLiteral("slot"), ValueKind::Integer)
                  .range(1, kMessageSlots)
                  .mandatory()
                  .describe(QStringLiteral("the message slot, {range}")),
              Param::option(QStringLiteral("small"))
                  .describe(QStringLiteral("the small cells (default: large)")),
              fontOption(),
              Param::option(QStringLiteral("zoom"), ValueKind::Integer)
                  .range(-kMessageRange, kMessageRange)
                  .defaultValue(QStringLiteral("0"))
                  .describe(QStringLiteral("the zoom list's entry in pixels, {range}")),
              Param::option(QStringLiteral("shift"), ValueKind::Integer)
                  .range(-kMessageRange, kMessageRange)
                  .defaultValue(QStringLiteral("0"))
                  .describe(QStringLiteral("the vertical adjustment in pixels, {range}")),
              Param::option(QStringLiteral("bold")).describe(QStringLiteral("bold strokes (default: plain)")),
              Param::option(QStringLiteral("no-show"))
                  .describe(QStringLiteral("store it without showing it (default: show)")),
              previewOption(),
              Param::option(QStringLiteral("picture"), ValueKind::InputFile)
                  .describe(
                      QStringLiteral("a picture instead of a text, at most 48 pixels high for the large\n"
                                     "cells")),
              textArgument().optional()},
         .check = checkMessage,
         .run = messageCommand},
    };
}

} // namespace cdesk
