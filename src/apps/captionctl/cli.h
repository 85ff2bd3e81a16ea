#pragma once

namespace cdesk {

int runCaptionCtl(int argc, char** argv);

} // namespace cdesk
