#include "cli.h"
#include "fieldhelp.h"

#include "edges/devicecontext.h"
#include "edges/operator.h"
#include "fields/numberfield.h"
#include "graphics/graphicmessage.h"
#include "graphics/pictureparams.h"
#include "graphics/staticpicture.h"
#include "graphics/textraster.h"

#include <QFile>
#include <QGuiApplication>
#include <QStringDecoder>

namespace cdesk {

namespace {

using namespace graphics;

const QString kErrorTitle = QStringLiteral("错误");

// --kind temp|boot|logo: the image.
StaticImageKind takeKind(QStringList& args) {
    const QString kind = takeOption(args, QStringLiteral("--kind"));
    if (kind == QStringLiteral("temp"))
        return StaticImageKind::Temporary;
    if (kind == QStringLiteral("boot"))
        return StaticImageKind::Boot;
    if (kind == QStringLiteral("logo"))
        return StaticImageKind::Logo;
    throw UsageError{QStringLiteral("--kind 应为 temp|boot|logo")};
}

// A list choice given by the number printed on its entry: ⒈ is 1, index 0.
int takeListNumber(QStringList& args, const QString& name, const QString& fallback, int entries) {
    return parseIntArg(takeOption(args, name, fallback), 1, entries, name) - 1;
}

// Where and how the image is shown. Text boxes keep their text: the operation checks them with
// the panel's own messages; lists take their number.
void takeDisplayOptions(QStringList& args, PicturePanelFields& fields) {
    fields.offset = takeOption(args, QStringLiteral("--offset"), fields.offset);
    fields.position = takeOption(args, QStringLiteral("--position"), fields.position);
    fields.brightness = takeListNumber(args, QStringLiteral("--brightness"),
                                       QString::number(fields.brightness + 1), kBrightnessEntries);
    fields.background = takeListNumber(args, QStringLiteral("--background"),
                                       QString::number(fields.background + 1), kBackgroundEntries);
}

// --bold / --no-bold, on unless --no-bold.
bool takeBold(QStringList& args) {
    const bool bold = takeFlag(args, QStringLiteral("--bold"));
    const bool plain = takeFlag(args, QStringLiteral("--no-bold"));
    if (bold && plain)
        throw UsageError{QStringLiteral("--bold 与 --no-bold 只能选一个")};
    return !plain;
}

// A shift list of steps of `step` pixels from −range to +range, as its 0-based entry.
int takeShiftIndex(QStringList& args, int range, int step) {
    const QString name = QStringLiteral("--shift");
    const int shift = parseIntArg(takeOption(args, name, QStringLiteral("0")), -range, range, name);
    if (shift % step != 0)
        throw UsageError{QStringLiteral("--shift 应为 %1 的倍数：%2").arg(step).arg(shift)};
    return (shift + range) / step;
}

// Text is drawn with the installed fonts, which only a GUI application can reach.
bool canDrawText(Operator& op) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return true;
    op.message(QStringLiteral("无法绘制文字：需要图形界面程序（QGuiApplication）才能使用已安装的字体"),
               kErrorTitle, Operator::Icon::Error);
    return false;
}

// The installed font of that name (any case), or the default: the first that draws Chinese.
QString chooseFont(const QStringList& fonts, const QString& wanted) {
    if (wanted.isEmpty())
        return installedDefaultFamily(fonts);
    for (const QString& name : fonts) {
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return name;
    }
    throw UsageError{QStringLiteral("未安装的字体：") + wanted};
}

// The preview, made after the same checks as the download; false when the checks refused it
// (after their message) or the file cannot be written.
bool writePreview(Operator& op, const QString& path, const std::optional<QImage>& picture) {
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
    const StaticImageKind kind = takeKind(call.args);
    takeDisplayOptions(call.args, fields);
    fields.gray = takeOption(call.args, QStringLiteral("--gray"), fields.gray);
    fields.time = takeOption(call.args, QStringLiteral("--time"), fields.time);
    const QString preview = takeOption(call.args, QStringLiteral("--preview"));
    expectArgs(call.args, 1, 1);
    const QString file = call.args.first();

    Operator& op = call.ctx.op;
    if (!passesWhileTyping(FieldId::PicturePosition, fields.position, op) ||
        !passesWhileTyping(FieldId::PictureGray, fields.gray, op) ||
        !passesWhileTyping(FieldId::PictureDisplayTime, fields.time, op))
        return kExitRefused;
    if (!preview.isEmpty() && !writePreview(op, preview, previewStaticPicture(call.ctx, fields, file)))
        return kExitRefused;
    return exitOf(downloadStaticPicture(call.ctx, fields, kind, file));
}

int textPictureCommand(CommandCall& call) {
    PicturePanelFields fields;
    const StaticImageKind kind = takeKind(call.args);
    const QString font = takeOption(call.args, QStringLiteral("--font"));
    fields.fontSize = takeOption(call.args, QStringLiteral("--size"), fields.fontSize);
    fields.spacing = parseIntArg(takeOption(call.args, QStringLiteral("--spacing"), QStringLiteral("5")), 0,
                                 kSpacingEntries - 1, QStringLiteral("--spacing"));
    fields.extra = parseIntArg(takeOption(call.args, QStringLiteral("--extra"), QStringLiteral("0")), 0,
                               kExtraEntries - 1, QStringLiteral("--extra"));
    fields.shift = takeShiftIndex(call.args, kShiftEntries - 1, 2);
    fields.bold = takeBold(call.args);
    const bool vertical = takeFlag(call.args, QStringLiteral("--vertical"));
    takeDisplayOptions(call.args, fields);
    // The panel's gray box is checked here too, though text ink is every pixel that is not white.
    fields.gray = takeOption(call.args, QStringLiteral("--gray"), fields.gray);
    fields.time = takeOption(call.args, QStringLiteral("--time"), fields.time);
    const QString preview = takeOption(call.args, QStringLiteral("--preview"));
    const QString text = takeText(call.args);

    Operator& op = call.ctx.op;
    if (!canDrawText(op))
        return kExitRefused;
    fields.font = chooseFont(installedFontLists().threePass, font);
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

int displayParamsCommand(CommandCall& call) {
    PicturePanelFields fields;
    const StaticImageKind kind = takeKind(call.args);
    takeDisplayOptions(call.args, fields);
    expectArgs(call.args, 0, 0);
    if (!passesWhileTyping(FieldId::PicturePosition, fields.position, call.ctx.op))
        return kExitRefused;
    return exitOf(sendStaticDisplayParams(call.ctx, fields, kind));
}

int messageCommand(CommandCall& call) {
    MessagePanelFields fields;
    fields.slot = parseIntArg(takeOption(call.args, QStringLiteral("--slot")), 1, kMessageSlots,
                              QStringLiteral("--slot"));
    fields.small = takeFlag(call.args, QStringLiteral("--small"));
    const QString font = takeOption(call.args, QStringLiteral("--font"));
    // "缩放" and "字符垂直调整" list −20 … +20 pixels from entry 0.
    constexpr int kRange = 20;
    fields.zoom = parseIntArg(takeOption(call.args, QStringLiteral("--zoom"), QStringLiteral("0")), -kRange,
                              kRange, QStringLiteral("--zoom")) +
                  kRange;
    fields.shift = takeShiftIndex(call.args, kRange, 1);
    fields.bold = takeFlag(call.args, QStringLiteral("--bold"));
    fields.show = !takeFlag(call.args, QStringLiteral("--no-show"));
    const QString preview = takeOption(call.args, QStringLiteral("--preview"));
    const QString picture = takeOption(call.args, QStringLiteral("--picture"));

    Operator& op = call.ctx.op;
    if (!picture.isEmpty()) {
        expectArgs(call.args, 0, 0);
        if (!preview.isEmpty() &&
            !writePreview(op, preview, previewMessagePicture(call.ctx, fields, picture)))
            return kExitRefused;
        return exitOf(downloadMessagePicture(call.ctx, fields, picture).outcome);
    }
    fields.text = takeText(call.args);
    if (!canDrawText(op))
        return kExitRefused;
    fields.font = chooseFont(installedFontLists().sorted, font);
    if (!preview.isEmpty() && !writePreview(op, preview, previewMessageText(call.ctx, fields)))
        return kExitRefused;
    return exitOf(downloadMessageText(call.ctx, fields).outcome);
}

} // namespace

namespace {

// Help lines that several commands share; the ranges are the panel's field rules, the defaults
// what the panel shows at start.
const QString kKindHelp = QStringLiteral(
    "  --kind K        temp (the temporary picture), boot (the boot picture) or logo; required\n");

QString displayHelp() {
    const PicturePanelFields defaults;
    return QStringLiteral("  --offset N      horizontal offset, %1 (default %2)\n"
                          "  --position N    vertical position in scan lines, %3 (default %4)\n"
                          "  --brightness N  the brightness list's entry, 1..%5 (default %6)\n"
                          "  --background N  the background list's entry, 1..%7 (default %8)\n")
        .arg(fieldRange(FieldId::PictureOffset), defaults.offset, fieldRange(FieldId::PicturePosition),
             defaults.position, QString::number(kBrightnessEntries), QString::number(defaults.brightness + 1),
             QString::number(kBackgroundEntries), QString::number(defaults.background + 1));
}

QString downloadHelp() {
    const PicturePanelFields defaults;
    return QStringLiteral("  --gray N        gray level adjustment, %1 (default %2)\n"
                          "  --time S        how long it shows, %3 seconds (default %4)\n"
                          "  --preview PNG   also write the packed picture to PNG\n")
        .arg(fieldRange(FieldId::PictureGray), defaults.gray, fieldRange(FieldId::PictureDisplayTime),
             defaults.time);
}

// The display options of the usage line.
QString displayUsage() {
    return QStringLiteral("[--offset %1] [--position %2] [--brightness 1..%3] [--background 1..%4]")
        .arg(fieldRange(FieldId::PictureOffset), fieldRange(FieldId::PicturePosition),
             QString::number(kBrightnessEntries), QString::number(kBackgroundEntries));
}

QString pictureDefaults() {
    const PicturePanelFields defaults;
    return QStringLiteral("%1, %2, %3, %4")
        .arg(defaults.offset, defaults.position, QString::number(defaults.brightness + 1),
             QString::number(defaults.background + 1));
}

} // namespace

QList<CommandEntry> graphicsCommands() {
    const PicturePanelFields defaults;
    return {
        {QStringLiteral("picture"),
         QStringLiteral("--kind temp|boot|logo %1 [--gray %2] [--time S] [--preview OUT.png] FILE")
             .arg(displayUsage(), fieldRange(FieldId::PictureGray)),
         QStringLiteral("send a picture file (BMP, PNG, GIF, JPEG, ICO, …) as the temporary or boot picture "
                        "or the logo (defaults %1, %2, %3)")
             .arg(pictureDefaults(), defaults.gray, defaults.time),
         kKindHelp + displayHelp() + downloadHelp() +
             QStringLiteral(
                 "  FILE            a BMP, PNG, GIF, JPEG, ICO, PBM, PGM, PPM, XBM or XPM file, at most\n"
                 "                  896 pixels wide; read whole before anything is sent\n"
                 "Ctrl-C lets the picture's frame finish and stops (exit 130); a second Ctrl-C stops\n"
                 "at once, and the devices take what comes next as the rest of the picture.\n"),
         pictureCommand},
        {QStringLiteral("text-picture"),
         QStringLiteral("--kind temp|boot|logo [--font NAME] [--size N] [--spacing 0..16] [--extra 0..60] "
                        "[--shift -120..120] [--bold|--no-bold] [--vertical] %1 [--gray %2] "
                        "[--time S] [--preview OUT.png] TEXT|-")
             .arg(displayUsage(), fieldRange(FieldId::PictureGray)),
         QStringLiteral("draw a text in an installed font and send it as a static picture (defaults: first "
                        "font that draws Chinese, 32, 5, 0, 0, bold)"),
         kKindHelp +
             QStringLiteral(
                 "  --font NAME     an installed font family, in any case (default: the first that draws\n"
                 "                  Chinese)\n"
                 "  --size N        the character height in pixels, %1 (default %2)\n"
                 "  --spacing N     line spacing in pixels, 0..16 (default 5)\n"
                 "  --extra N       extra height in pixels, 0..60 (default 0)\n"
                 "  --shift N       move the characters down (+) or up (-), -120..120 in steps of 2\n"
                 "                  (default 0)\n"
                 "  --bold          bold strokes (the default)\n"
                 "  --no-bold       plain strokes\n"
                 "  --vertical      one character a line\n")
                 .arg(fieldRange(FieldId::PictureFontSize), defaults.fontSize) +
             displayHelp() + downloadHelp() +
             QStringLiteral("  TEXT|-          the text; - reads UTF-8 from stdin\n"),
         textPictureCommand},
        {QStringLiteral("display-params"), QStringLiteral("--kind temp|boot|logo ") + displayUsage(),
         QStringLiteral("change where and how a stored static picture is shown"), kKindHelp + displayHelp(),
         displayParamsCommand},
        {QStringLiteral("message"),
         QStringLiteral("--slot 1..30 [--small] [--font NAME] [--zoom -20..20] [--shift -20..20] [--bold] "
                        "[--no-show] [--preview OUT.png] (TEXT|- | --picture FILE)"),
         QStringLiteral("store a text or a small picture in a graphic message slot"),
         QStringLiteral(
             "  --slot N        the message slot, 1..30; required\n"
             "  --small         the small cells (default: large)\n"
             "  --font NAME     an installed font family, in any case (default: the first that draws\n"
             "                  Chinese)\n"
             "  --zoom N        the zoom list's entry in pixels, -20..20 (default 0)\n"
             "  --shift N       the vertical adjustment in pixels, -20..20 (default 0)\n"
             "  --bold          bold strokes (default: plain)\n"
             "  --no-show       store it without showing it (default: show)\n"
             "  --preview PNG   also write the packed picture to PNG\n"
             "  TEXT|-          the text; - reads UTF-8 from stdin\n"
             "  --picture FILE  a picture instead of a text, at most 48 pixels high for the large\n"
             "                  cells\n"),
         messageCommand},
    };
}

} // namespace cdesk
