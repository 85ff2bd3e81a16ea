#include "service/captiondprogram.h"

#include "commands/runclock.h"
#include "station/stationparts.h"

#ifdef CAPTIONDESK_HAVE_SIM
#include "device/simport.h"
#include "device/virtualline.h"
#endif

#include <QCoreApplication>
#include <memory>

int main(int argc, char** argv) {
    QCoreApplication::setApplicationVersion(QStringLiteral(CAPTIONDESK_VERSION));
    return cdesk::service::runCaptiond(argc, argv, [](cdesk::RunClock& clock) {
#ifdef CAPTIONDESK_HAVE_SIM
        // Each line its own virtual line: "sim:" on two lines is two lines of devices.
        cdesk::StationParts parts =
            cdesk::device::virtualLineParts(std::make_shared<cdesk::device::SimLines>());
        clock.followSchemes(parts);
        return parts;
#else
        Q_UNUSED(clock);
        return cdesk::StationParts{};
#endif
    });
}
