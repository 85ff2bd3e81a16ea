// A picture file as an operator may choose it (BMP, PNG, GIF, JPEG or anything else), read the
// way the static picture and the graphic message downloads read it and packed into what the
// devices receive. A file cut short must be refused, and what is packed must unpack to the same
// dots.
#include "fuzzsupport.h"
#include "graphics/dotmatrix.h"
#include "graphics/graphicmessage.h"
#include "graphics/picturefile.h"
#include "graphics/staticpicture.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    cdesk::fuzz::startGuiApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir folder;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString path = folder.filePath(QStringLiteral("picture"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        __builtin_trap();
    file.close();
    namespace graphics = cdesk::graphics;
    graphics::pictureDataShortfall(bytes);
    cdesk::fuzz::SilentOperator op;
    const int gray = bytes.isEmpty() ? 0 : static_cast<qint8>(bytes.back());
    if (const auto image = graphics::prepareStaticPicture(op, path, gray)) {
        if (image->width % 16 != 0 || image->rows.size() != qsizetype(image->width) * image->height / 8)
            __builtin_trap();
        // The dots the devices will show pack to the same bytes again.
        const QImage dots = graphics::rowImageToPicture(image->rows, image->width, image->height);
        if (graphics::packRowImage(dots, graphics::InkRule::StaticText) != image->rows)
            __builtin_trap();
    }
    graphics::MessagePanelFields fields;
    fields.small = !bytes.isEmpty() && (bytes.front() & 1);
    graphics::prepareMessagePicture(op, fields, path);
    return 0;
}
