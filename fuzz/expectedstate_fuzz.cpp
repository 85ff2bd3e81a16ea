// The expected display's state file ("ExpectedDisplay.dat") as a disk may hold it after anything:
// read into the model, and what it then saves reads back to the same state.
#include "device/expectedline.h"
#include "edges/clock.h"
#include "fuzzsupport.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    cdesk::fuzz::startGuiApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    cdesk::VirtualClock clock;
    cdesk::device::ExpectedLine model(clock);
    if (!model.loadState(bytes))
        return 0;
    const QByteArray saved = model.saveState();
    cdesk::device::ExpectedLine again(clock);
    if (!again.loadState(saved) || again.saveState() != saved)
        __builtin_trap();
    const cdesk::fuzz::FontCacheAllowance fonts;
    model.picture(0);
    return 0;
}
