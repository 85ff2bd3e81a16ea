/*
 * Creates an offscreen QGuiApplication on demand. argc and argv are static because Qt keeps
 * references to them for the application's life.
 */
#include "support/guiapplication.h"

#include <QGuiApplication>

namespace cdesk::test {

void ensureGuiApplication() {
    if (QCoreApplication::instance())
        return;
    // A platform already chosen in the environment is left as it is.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "captiondesk-tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

} // namespace cdesk::test
